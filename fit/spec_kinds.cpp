// spec_kinds.cpp -- the table of spectrum kinds and the questions asked of a stored code.
#include "spec_kinds.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Indexed by code: row k holds code k (tested).
constexpr std::array<SpecKind, 5> kinds = {{
    // code slots build                   counts renorm rotating halves
    {0, 1, SpecBuild::raw, true, false, false, 1, "raw N(t)", "N(t)"},
    {1, 1, SpecBuild::single, true, true, false, 1, "[N(t)-B]/N0expt - 1", "A(t)"},
    {2, 2, SpecBuild::difference, false, false, false, 1, "(A-B)/(A+B)", "(B-F)/(B+F)"},
    {3, 2, SpecBuild::ratio, false, false, false, 1, "A/B", "B/F"},
    {4, 4, SpecBuild::rotating, false, true, true, 2, "Complex [RRF]", "RRF"},
}};

constexpr int last_code = static_cast<int>(kinds.size()) - 1;

}  // namespace

std::span<const SpecKind> spec_kinds() { return kinds; }

bool spec_code_known(int code) { return code >= 0 && code <= last_code; }

const SpecKind& spec_kind(int code)
{
    if (code < -last_code) return kinds.front();
    return kinds[static_cast<std::size_t>(std::min(std::abs(code), last_code))];
}

bool spec_imaginary(int code) { return code < 0 && spec_kind(code).halves == 2; }

int spec_half_code(int code, bool imaginary) { return imaginary ? -code : code; }

int spec_step(int code) { return code < 0 ? 1 : spec_kind(code).halves; }
