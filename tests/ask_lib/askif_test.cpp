// askif_test.cpp -- yes/no questions, replacement questions with their shown values, and
// file-name questions, answered through a pipe.

#include <gtest/gtest.h>

#include "ask_run.h"

namespace {

// One run of the driver: the steps go on its command line, the input is piped in whole, and want
// is everything it prints, standard output and standard error together, so the prompt and the
// answer as the driver echoes it both appear.
struct IfCase {
    const char* what;
    std::vector<std::string> steps;
    const char* input;
    std::string want;
};

// Each "=> " line is the driver's print for that step: ifd shows the returned flag and then the
// updated one, and replace writes list-directed, so a real gets a wider leading field than an
// integer. With empty input the pipe closes at once, and the yes/no question reads that end of
// input as no.
const IfCase if_cases[] = {
    {"yes", {"if:Plot? "}, "yes\n", "Plot? yes\n=> T\n"},
    {"Yes", {"if:Plot? "}, "Yes\n", "Plot? Yes\n=> T\n"},
    {"n", {"if:Plot? "}, "n\n", "Plot? n\n=> F\n"},
    {"empty is no", {"if:Plot? "}, "\n", "Plot? \n=> F\n"},
    {"end of input is no", {"if:Plot? "}, "", "Plot? \n=> F\n"},
    {"asked again", {"if:Plot? "}, "1\nno\n", "Plot? 1\n Please answer Y or N.\nPlot? no\n=> F\n"},
    {"default kept", {"ifd:T:Log? "}, "\n", "Log? {Y} \n=> T T\n"},
    {"default replaced", {"ifd:T:Log? "}, "n\n", "Log? {Y} n\n=> F F\n"},
    {"quoted blank keeps", {"ifd:F:Log? "}, "' '\n", "Log? {N} ' '\n=> F F\n"},
    {"default asked again", {"ifd:F:Log? "}, "x\ny\n",
     "Log? {N} x\n Please answer Y or N.\nLog? {N} y\n=> T T\n"},
    {"replace integer", {"replace:I:123:Bins"}, "7\n", " Bins [123]: 7\n => 7\n"},
    {"replace empty takes the default", {"replace:I:123:Bins"}, "\n", " Bins [123]: \n => 0\n"},
    {"replace real", {"replace:R:0.078125:Width"}, "2.5\n", " Width [0.078125]: 2.5\n =>  2.5\n"},
    {"replace unknown type", {"replace:X:5:Bins"}, "",
     " Bins*** UNDEFINED TYPE \"X\" ***\n => 5\n"},
    {"creplace keeps", {"creplace:old.ans:Answer file is?"}, "\n",
     "Answer file is? [old.ans] > \n=> [old.ans]\n"},
    {"creplace takes", {"creplace:old.ans:Answer file is?"}, "new.ans\n",
     "Answer file is? [old.ans] > new.ans\n=> [new.ans]\n"},
    {"askfile empty", {"askfile:R:DB file: "}, "\n", "DB file: \n=> istat=1 open=F\n"},
};

TEST(AskIf, Answers)
{
    for (const IfCase& c : if_cases) {
        // A fresh scratch directory for each case keeps one case's files away from the next;
        // c.what names the failing row.
        Scratch s;
        const RunResult r = run_piped(s, c.steps, c.input);
        EXPECT_EQ(r.out, c.want) << c.what;
    }
}

// A file name is the whole answer: delimiters belong to it, nothing of a long one is cut, and
// quotes keep what they hold. A control character could not be written back: refused.
TEST(AskName, WholeAnswer)
{
    const std::string long_name = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                                  std::string(54, 'r') + ".zog";  // 300 characters
    struct NameCase {
        const char* what;
        std::string input;
        std::string want;
    };
    // The number after the bracket is the answer's length without its trailing blanks, not the
    // stored name's: "my run, 5 K.zog  " gives 15, and the quoted row gives 13, the length of '
    // lead,q''s' as typed, while the stored name has 10 characters.
    const NameCase cases[] = {
        {"comma", "comma,x.ans\n", "F: comma,x.ans\n=> [comma,x.ans] 11\n"},
        {"blanks inside", "my run, 5 K.zog  \n", "F: my run, 5 K.zog  \n=> [my run, 5 K.zog] 15\n"},
        {"quoted", "'  lead,q''s'\n", "F: '  lead,q''s'\n=> [  lead,q's] 13\n"},
        {"300 characters", long_name + "\n", "F: " + long_name + "\n=> [" + long_name + "] 300\n"},
        {"TAB refused", "a\tb.zog\nplain\n",
         "F: a\tb.zog\n *** ASK:  Name refused: a file name with a TAB or another control character "
         "cannot be written back into an answer file\nF: plain\n=> [plain] 5\n"},
    };
    for (const NameCase& c : cases) {
        Scratch s;
        const RunResult r = run_piped(s, {"name:F: "}, c.input);
        EXPECT_EQ(r.out, c.want) << c.what;
    }
}

TEST(AskFile, OpensByMode)
{
    Scratch s;
    s.write("there", "x\n");
    // All three steps use unit 40 in one run, inside the scratch directory the driver changes
    // into: mode R opens the existing file and fails on a missing one with the system's reason,
    // while mode U opens a name not yet there, which then exists on disk.
    const RunResult r = run_piped(s, {"askfile:R:F: ", "askfile:R:F: ", "askfile:U:F: "},
                                  "there\nmissing\nnew\n");
    EXPECT_EQ(r.out, "F: there\n=> istat=0 open=T\nF: missing\n"
                     "  Could not open file missing (No such file or directory) \n"
                     "=> istat=-1 open=F\nF: new\n=> istat=0 open=T\n");
    EXPECT_TRUE(std::filesystem::exists(s.dir / "new"));
}

// A file written whole (the DB files) that cannot be opened says why.
TEST(AskFile, WholeFileFailureGivesTheReason)
{
    Scratch s;
    const RunResult r = run_piped(s, {"askfile:W:F: "}, "no_folder/x.db\n");
    EXPECT_EQ(r.out, "F: no_folder/x.db\n"
                     "  Could not open file no_folder/x.db (No such file or directory) \n"
                     "=> istat=-1 open=F\n");
}

// A mode other than "R" or "U" opens nothing and reports the failure.
TEST(AskFile, UnknownModeFails)
{
    Scratch s;
    s.write("there", "x\n");
    const RunResult r = run_piped(s, {"askfile:Q:F: "}, "there\n");
    // Here the failure line has no reason in parentheses, unlike the missing-file cases.
    EXPECT_EQ(r.out, "F: there\n  Could not open file there \n=> istat=-1 open=F\n");
}

}  // namespace
