// command_table_test.cpp -- the table of commands against the rules it replaces: the
// engine's choice by the word's first three characters (four for MINOS), and what the fit's
// loop makes of a word by its leading characters, each written here as the rule reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minuit.h"

namespace {

bool starts(const std::string& w, const char* head) { return w.rfind(head, 0) == 0; }

// The command the engine runs for a word; empty for an unknown one.
std::string engine_rule(const std::string& w)
{
    const std::string k = w.substr(0, 3);
    if (k == "MIN" && !starts(w, "MINO")) return "MINIMIZE";
    if (starts(w, "MINO")) return "MINOS";
    const char* names[] = {"MIGRAD", "SIMPLEX", "HESSE", "SET", "SHOW", "SAVE", "SCAN", "SEEK",
                           "IMPROVE", "CONTOUR", "MNCONTOUR", "FIX", "RELEASE", "RESTORE",
                           "CALL", "CLEAR", "END", "EXIT", "STOP", "RETURN"};
    for (const char* n : names)
        if (k.size() == 3 && k == std::string(n).substr(0, 3)) return n;
    return "";
}

struct LoopRule {
    bool minimises, simplex_first, hesse_after;
    MnReport report;
    MnMoves moves;
};

LoopRule loop_rule(const std::string& w)
{
    const bool minimize = starts(w, "MIN") && !starts(w, "MINO");
    LoopRule r{};
    for (const char* h : {"MIG", "MIN", "SIM", "SEE", "IMP", "MNC"}) r.minimises |= starts(w, h);
    r.simplex_first = minimize;
    r.hesse_after = minimize || starts(w, "MIG");
    if (starts(w, "SHO")) r.report = MnReport::printout;
    if (starts(w, "HES")) r.report = MnReport::matrix;
    if (starts(w, "IMP") || starts(w, "MINO") || starts(w, "MNC")) r.report = MnReport::new_minimum;
    if (starts(w, "MIG") || starts(w, "SIM") || starts(w, "SCA") || starts(w, "SEE") || minimize)
        r.report = MnReport::outcome;
    if (starts(w, "MIG") || minimize || starts(w, "SIM") || starts(w, "IMP"))
        r.moves = MnMoves::always;
    else if (starts(w, "SEE") || starts(w, "SCA") || starts(w, "MINO") || starts(w, "MNC"))
        r.moves = MnMoves::when_lower;
    return r;
}

// Every row's name and each of its abbreviations, a few longer words and some near misses.
std::vector<std::string> words()
{
    std::vector<std::string> all = {"MI", "MIN", "MINO", "MINOTAUR", "MINIMUM", "QUI", "QUIT",
                                    "SHOEPS", "SETSTRAT", "SHOWEPS", "ENDX", "CAL", "XYZ",
                                    "MIGRATE", "HES", "SCANNER", "S", ""};
    for (const MnCommand& c : mn_commands())
        for (std::size_t len = c.key; len <= c.name.size(); ++len)
            all.emplace_back(c.name.substr(0, len));
    return all;
}

TEST(CommandTable, EngineRunsTheCommandTheWordSelects)
{
    for (const std::string& w : words()) {
        const MnCommand* c = mn_command(w);
        const std::string ran = c != nullptr && c->run != nullptr ? std::string(c->name) : "";
        EXPECT_EQ(ran, engine_rule(w)) << w;
    }
}

TEST(CommandTable, LoopReadsWhatItsRulesSay)
{
    for (const std::string& w : words()) {
        const MnCommand* c = mn_command(w);
        const LoopRule r = loop_rule(w);
        const MnCommand none{};
        const MnCommand& got = c != nullptr ? *c : none;
        EXPECT_EQ(got.minimises, r.minimises) << w;
        EXPECT_EQ(got.simplex_first, r.simplex_first) << w;
        EXPECT_EQ(got.hesse_after, r.hesse_after) << w;
        EXPECT_EQ(got.report, r.report) << w;
        EXPECT_EQ(got.moves, r.moves) << w;
    }
}

}  // namespace
