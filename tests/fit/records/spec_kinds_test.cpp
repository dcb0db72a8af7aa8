// spec_kinds_test.cpp -- the table of spectrum kinds against the comparisons it replaces,
// for every code a setting or a fitted spectrum can hold: each rule is written here as the
// readers once wrote it on the bare number, not as the table holds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_records.h"
#include "spec_kinds.h"

namespace {

// The stored codes of fitted spectra: each kind's real half, and the rotating frame's
// imaginary half.
constexpr int stored_codes[] = {0, 1, 2, 3, 4, -4};

int slots_rule(int code) { return code <= 1 ? 1 : code <= 3 ? 2 : 4; }

}  // namespace

// The construction and the dialog, on a setting of 0..4.
TEST(SpecKinds, SettingRows)
{
    const char* menus[] = {"raw N(t)", "[N(t)-B]/N0expt - 1", "(A-B)/(A+B)", "A/B",
                           "Complex [RRF]"};
    const char* labels[] = {"N(t)", "A(t)", "(B-F)/(B+F)", "B/F", "RRF"};
    ASSERT_EQ(spec_kinds().size(), 5u);
    for (int code = 0; code <= 4; ++code) {
        SCOPED_TRACE(code);
        const SpecKind& k = spec_kind(code);
        EXPECT_EQ(&k, &spec_kinds()[static_cast<std::size_t>(code)]);
        EXPECT_EQ(k.code, code);
        EXPECT_TRUE(spec_code_known(code));
        EXPECT_EQ(k.slots, slots_rule(code));
        EXPECT_EQ(k.build == SpecBuild::raw, code == 0);  // no background measured
        EXPECT_EQ(k.renormalised, code == 1 || code == 4);
        EXPECT_EQ(k.build == SpecBuild::difference, code == 2);
        EXPECT_EQ(k.build == SpecBuild::ratio, code == 3);
        EXPECT_EQ(k.build == SpecBuild::single, code == 1);
        EXPECT_EQ(k.build == SpecBuild::rotating, code == 4);
        EXPECT_EQ(k.rotating, code == 4);  // the RRF questions, empty slots after the first
        EXPECT_EQ(k.halves, code == 4 ? 2 : 1);
        EXPECT_EQ(std::string(k.menu), menus[code]);
        EXPECT_EQ(std::string(k.label), labels[code]);
    }
}

// The theory, the reports and the storing, on the stored code of either half.
TEST(SpecKinds, StoredCodes)
{
    for (int code : stored_codes) {
        SCOPED_TRACE(code);
        const SpecKind& k = spec_kind(code);
        EXPECT_EQ(k.counts, std::abs(code) <= 1);       // Norm and Bkgd slots
        EXPECT_EQ(k.rotating, std::abs(code) > 3);
        EXPECT_EQ(k.build == SpecBuild::raw, code == 0);
        EXPECT_EQ(spec_imaginary(code), code < -3);
        EXPECT_EQ(spec_step(code), code > 3 ? 2 : 1);
    }
    EXPECT_EQ(spec_half_code(4, false), 4);
    EXPECT_EQ(spec_half_code(4, true), -4);
    EXPECT_EQ(spec_half_code(2, false), 2);
}

// A setting outside 0..4 is refused by the construction, but the dialog still counts the
// slots of its HIST_# line: a missing previous spectrum's as one, a code above 4 as four.
TEST(SpecKinds, CodesOutside)
{
    for (int code : {-5, 5, no_previous_spectrum}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(spec_code_known(code));
        EXPECT_EQ(spec_kind(code).slots, slots_rule(code));
    }
    EXPECT_FALSE(spec_imaginary(no_previous_spectrum));
}
