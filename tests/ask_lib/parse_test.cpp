// parse_test.cpp -- answer parsing: type strings, tokens, field reading, conversions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>

#include "eval.h"
#include "parse.h"

namespace {

// Every test starts from the process's initial parse settings.
class Parse : public testing::Test {
protected:
    void SetUp() override
    {
        // Comma as the only delimiter and square brackets as ignored characters are what the cases
        // below assume; for example, "[1.5, -2.5]" reads as two numbers.
        parse_set_delims(",");
        parse_set_ignore("[]");
        // An empty numeric field then stores 0, as the ",5" case in NumericFields relies on.
        parse_set_default(0.0);
    }
    // Resetting again after each fixture test matters because the plain TEST cases in this file
    // get no SetUp of their own and see whatever parse settings the last test left behind.
    void TearDown() override { SetUp(); }
};

// Reads one field of line into v; returns the error flag.
int read1(std::string_view line, const Val& v, bool keep = false)
{
    // parse takes the whole line, and each later parsevalue call consumes the next fields from it
    // in order; the multi-field tests depend on this.
    parse(line);
    // Seeded with -1, so a returned 0 shows that parsevalue itself wrote the flag.
    int error = -1;
    // With keep true, an empty field leaves the variable as it was instead of blanking or
    // defaulting it.
    parsevalue(v, keep, error);
    return error;
}

// full() yields all four characters, trailing blanks included, so padding such as "[x] " is
// compared too.
std::string text(const FText<4>& f) { return std::string(f.full()); }

TEST(ParseType, CountAndCode)
{
    struct TypeCase { const char* type; int code; int count; };
    // Count 0 ("0A") stays zero, while a missing count gives 1. An unknown letter ("3x") or an
    // empty string gets code 0. Text after the letter ("2Rxyz") is ignored, and an oversized count
    // is clamped to 1<<30.
    const TypeCase cases[] = {
        {"I", 6, 1}, {"  I", 6, 1}, {"12A", 2, 12}, {"22d", 8, 22}, {"3x", 0, 3},
        {"0A", 2, 0}, {"10W", 10, 10}, {"S", 1, 1}, {"c", 9, 1}, {"2Rxyz", 7, 2}, {"", 0, 1},
        {"99999999999999I", 6, 1 << 30},
    };
    for (const auto& c : cases) {
        int code = -1, count = -1;
        gettype(c.type, code, count);
        EXPECT_EQ(code, c.code) << c.type;
        EXPECT_EQ(count, c.count) << c.type;
    }
}

TEST(ParseToken, SplitsAtDelimitersKeepsInnerBlanks)
{
    // Three tokens are always read, so a trailing "|" marks an empty third token. Doubled quotes
    // stay doubled in the token ("it''s"), and a closing quote ends a token even without a
    // delimiter ("'ab'cd").
    struct TokCase { const char* line; const char* delims; const char* tokens; };
    // tokens: the successive token texts joined by "|"
    const TokCase cases[] = {
        {"1 2, 3", ",", "1 2|3|"},
        {",5", ",", "|5|"},
        {"'a, b' c,d", ",", "a, b|c|d"},
        {"'it''s',x", ",", "it''s|x|"},
        {"'ab'cd", ",", "ab|cd|"},
        {"a;b,c", ",;", "a|b|c"},
        {"MIGRAD 1000,0.1", " ", "MIGRAD|1000,0.1|"},
    };
    for (const auto& c : cases) {
        std::array<char, 40> buf;
        put_text(buf, c.line);
        std::string got;
        // pos is 1-based, and gettoken moves it past each token and its delimiter.
        int pos = 1;
        for (int t = 0; t < 3; ++t) {
            int first = 0, last = 0;
            gettoken(buf, c.delims, "", pos, first, last);
            if (t > 0) got += '|';
            // first and last are 1-based and inclusive, so the token starts at data()+first-1 and
            // has last-first+1 characters. An empty token must give a length of 0 here.
            got.append(buf.data() + first - 1, static_cast<std::size_t>(last - first + 1));
        }
        EXPECT_EQ(got, c.tokens) << c.line;
    }
}

TEST(ParseToken, NulEndsTheLineForGood)
{
    std::array<char, 12> buf;
    put_text(buf, std::string_view("a,b\0,c", 6));
    int pos = 1, first = 0, last = 0;
    std::string got;
    for (int t = 0; t < 4; ++t) {
        gettoken(buf, ",", "", pos, first, last);
        got += std::string(buf.data() + first - 1, static_cast<std::size_t>(last - first + 1)) + "|";
    }
    // After the NUL, the remaining ",c" is never reached: the third and fourth tokens are both
    // empty.
    EXPECT_EQ(got, "a|b|||");

    // A closing quote in the line's last position closes the token.
    std::array<char, 5> q;
    // The buffer is exactly five characters, so the closing quote sits in its last position.
    put_text(q, "'abc'");
    pos = 1;
    gettoken(q, ",", "", pos, first, last);
    EXPECT_EQ(std::string(q.data() + first - 1, static_cast<std::size_t>(last - first + 1)), "abc");
}

TEST(ParseDeathTest, CountBeyondTheVariableStoresNothingOutside)
{
    // guard is placed right after the two-element array, so an unchanged 7 shows that no third
    // value was stored beyond it.
    struct { std::int32_t v[2]; std::int32_t guard; } s{{0, 0}, 7};
    // In a debug build the over-long count must end the process. In other builds the statement
    // just runs, and the guard check below is what applies.
    EXPECT_DEBUG_DEATH(read1("1,2,3", Val{"3I", s.v}), "");   // the caller's error
    EXPECT_EQ(s.guard, 7);
}

TEST_F(Parse, TextFields)
{
    FText<4> a("zzzz");
    // The quotes are removed and the doubled quote collapses to one, giving exactly four
    // characters.
    EXPECT_EQ(read1("'it''s'", Val{"4A", a}), 0);
    EXPECT_EQ(text(a), "it's");
    read1("abcdefg", Val{"4A", a});
    EXPECT_EQ(text(a), "abcd");
    read1("", Val{"4A", a}, true);
    EXPECT_EQ(text(a), "abcd");          // kept
    read1("", Val{"4A", a});
    EXPECT_EQ(text(a), "    ");
    // S fields keep the brackets and pad the rest with blanks.
    read1("[x]", Val{"4S", a});           // no ignored characters in text fields
    EXPECT_EQ(text(a), "[x] ");
    read1("it''s", Val{"4A", a});         // doubled quotes also outside quotes
    EXPECT_EQ(text(a), "it's");
    // Only two characters are written; "'s" is left from the earlier read.
    read1("ab", Val{"2A", a});            // only the count is written
    EXPECT_EQ(text(a), "ab's");
}

TEST_F(Parse, NumericFields)
{
    std::array<std::int32_t, 2> iv{9, 9};
    // 1.5 rounds to 2 and -2.5 to -3, so halves round away from zero.
    EXPECT_EQ(read1("[1.5, -2.5]", Val{"2I", iv}), 0);
    EXPECT_EQ(iv, (std::array<std::int32_t, 2>{2, -3}));
    read1("7", Val{"2I", iv});
    EXPECT_EQ(iv, (std::array<std::int32_t, 2>{7, 0}));
    read1(",5", Val{"2I", iv});
    EXPECT_EQ(iv, (std::array<std::int32_t, 2>{0, 5}));
    read1(", 8", Val{"2I", iv}, true);
    EXPECT_EQ(iv, (std::array<std::int32_t, 2>{0, 8}));
    iv = {9, 9};
    EXPECT_EQ(read1("2.49,2 3", Val{"2I", iv}), 0);
    // "2 3" is a single field, and the product of its two numbers is stored.
    EXPECT_EQ(iv, (std::array<std::int32_t, 2>{2, 6}));   // adjacent numbers multiply

    std::int16_t m = 0;
    // M holds 16 bits: 70000 - 65536 = 4464.
    read1("70000", Val{"M", m});
    EXPECT_EQ(m, 4464);
    std::complex<float> c;
    read1("2*3", Val{"C", c});
    EXPECT_EQ(c, std::complex<float>(6.0f, 0.0f));
    float r = 0;
    read1("0.1", Val{"R", r});
    // The expected value is 0.1 rounded to single precision.
    EXPECT_EQ(r, 0.1f);
    std::int16_t k = 0;
    read1("-0.5", Val{"K", k});
    EXPECT_EQ(k, 1);                       // anything not 0 is true
}

// A value that is no finite number (or too large for a single-precision field) is refused
// with its reason, in every numeric type, and the variable keeps what it held: a script's
// 1/0 would otherwise be fitted and written to an answer file that no replay reads back.
TEST_F(Parse, NonFiniteValuesRefused)
{
    const struct { const char* expr; const char* why; } values[] = {
        {"1/0", "not a finite number"}, {"-1/0", "not a finite number"},
        {"sqrt(-1)", "not a finite number"}, {"0/0", "not a finite number"},
        {"1e308*10", "not a finite number"},
    };
    for (const char* type : {"K", "M", "L", "I", "R", "D", "C"}) {
        for (const auto& v : values) {
            // Eight bytes fit the widest type listed (D, C), and the 0x5A fill makes any partial
            // store visible.
            std::array<std::byte, 8> var{};
            var.fill(std::byte{0x5A});
            const std::array<std::byte, 8> before = var;
            EXPECT_EQ(read1(v.expr, Val{type, var}), 1) << type << " " << v.expr;
            EXPECT_EQ(var, before) << type << " " << v.expr;
            EXPECT_NE(eval_last_error().find(v.why), std::string_view::npos) << v.expr;
        }
    }
    float r = 7;
    // 1e39 exceeds the largest float, about 3.4e38, while a double holds it.
    EXPECT_EQ(read1("1e39", Val{"R", r}), 1);   // a single-precision field cannot hold it
    EXPECT_EQ(r, 7);
    EXPECT_NE(eval_last_error().find("single-precision"), std::string_view::npos);
    double d = 7;
    EXPECT_EQ(read1("1e39", Val{"D", d}), 0);
    EXPECT_EQ(d, 1e39);
    std::array<double, 3> three{};
    // The third value is still read after the second fails, and the failed element keeps its 0.
    EXPECT_EQ(read1("1,1/0,3", Val{"3D", three}), 1);  // in an array too
    EXPECT_EQ(three, (std::array<double, 3>{1, 0, 3}));
}

TEST_F(Parse, DefaultAppliesToEmptyNumericFields)
{
    parse_set_defaultd(-0.25);
    double d = 1;
    std::int32_t i = 1, l = 0;
    parse(",,");
    int err = 0;
    parsevalue(Val{"D", d}, false, err);
    parsevalue(Val{"I", i}, false, err);
    parsevalue(Val{"L", l}, false, err);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(l, 1);
}

TEST_F(Parse, WordFieldSplitsAtBlanksOnly)
{
    FText<10> w;
    std::array<double, 2> d{};
    parse("MIGRAD 1000,0.1");
    int err = 0;
    // The W field reads up to the blank only, leaving "1000,0.1" for the two D values.
    parsevalue(Val{"10W", w}, false, err);
    parsevalue(Val{"2D", d}, false, err);
    EXPECT_EQ(w.str(), "MIGRAD");
    EXPECT_EQ(d, (std::array<double, 2>{1000.0, 0.1}));
    EXPECT_EQ(parse_delims(), ",");       // restored after the W field
    parse("MIGRAD 1000 0.1");
    parsevalue(Val{"10W", w}, false, err);
    parsevalue(Val{"2D", d}, false, err);
    // With only the comma as delimiter, "1000 0.1" is one field whose product is 100.
    EXPECT_EQ(d[0], 100.0);               // one field: 1000 times 0.1
}

TEST_F(Parse, FailedTokenFlagsErrorOthersStillRead)
{
    std::array<std::int32_t, 3> iv{1, 1, 1};
    testing::internal::CaptureStdout();
    // The undefined name fails only its own field: elements 1 and 3 are read, and element 2 keeps
    // its 1.
    EXPECT_EQ(read1("4,nosuch,6", Val{"3I", iv}), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("EVAL: nosuch is not defined"), std::string::npos);
    EXPECT_EQ(iv, (std::array<std::int32_t, 3>{4, 1, 6}));
    std::int32_t a = 0, b = 0;
    parse("1,2");
    int err = 0;
    // The unknown type still consumes "1", which is why b receives 2.
    parsevalue(Val{"x", a}, false, err);   // unknown letter: consumed, nothing stored
    parsevalue(Val{"I", b}, false, err);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
}

TEST_F(Parse, IntegerConversionsSaturate)
{
    struct SatCase { const char* expr; std::int32_t i; std::int16_t m; };
    // M wraps to the low 16 bits while the rounded value fits in 32 bits (65535 and 2147483647
    // give -1, -2147483648 gives 0). It saturates once the value lies outside that range (1e10, or
    // 2147483647.5, which rounds to 2^31). 0.49999999999999994 must give 0, although adding 0.5 to
    // it rounds to 1.0.
    const SatCase cases[] = {
        {"1e10", 2147483647, 32767}, {"-1e10", -2147483647 - 1, -32768},
        {"2147483647.4", 2147483647, -1}, {"2147483647.5", 2147483647, 32767},
        {"-2147483648.4", -2147483647 - 1, 0}, {"0.49999999999999994", 0, 0},
        {"-2.5", -3, -3}, {"65535", 65535, -1},
    };
    for (const auto& c : cases) {
        std::int32_t i = 0;
        std::int16_t m = 0;
        read1(c.expr, Val{"I", i});
        read1(c.expr, Val{"M", m});
        EXPECT_EQ(i, c.i) << c.expr;
        EXPECT_EQ(m, c.m) << c.expr;
    }
}

TEST_F(Parse, DelimiterAndIgnoreSets)
{
    parse_delete_delim(',');
    // Deleting the only delimiter is refused.
    EXPECT_EQ(parse_delims(), ",");        // the last delimiter stays
    parse_add_delim(';');
    parse_delete_delim(',');
    EXPECT_EQ(parse_delims(), ";");
    parse_set_delims("0123456789");
    parse_add_delim('x');                  // an eleventh replaces the tenth
    // The set holds at most ten delimiters.
    EXPECT_EQ(parse_delims(), "012345678x");
    parse_push_delims(" ");
    EXPECT_EQ(parse_delims(), " ");
    parse_pop_delims();
    // pop restores exactly the set that was active before the push.
    EXPECT_EQ(parse_delims(), "012345678x");
    parse_set_delims(",");

    parse_delete_ignore('[');
    parse_delete_ignore(']');
    EXPECT_EQ(parse_ignores(), "");        // may be emptied
    parse_add_ignore('~');
    std::int32_t i = 0;
    read1("~5", Val{"I", i});
    EXPECT_EQ(i, 5);
    parse_set_ignore("[]");
    parse_add_ignore('~');
    testing::internal::CaptureStdout();
    parse_write_ignore();
    // The set is printed between brackets, in the order it was built.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " ASK ignored characters are now [[]~]\n");
}

TEST(ParseElements, StoreAndFetchStayInside)
{
    std::array<std::byte, 8> buf{};
    // Indices count from 1 in elements of the accessor's size, so an 8-byte buffer holds int32
    // elements 1 and 2. A read outside the buffer gives 0.
    setvali(-7, buf, 2);
    EXPECT_EQ(getvali(buf, 2), -7);
    setvali(5, buf, 3);                    // outside: nothing
    EXPECT_EQ(getvali(buf, 3), 0);
    setvalc({1.5f, -2.0f}, buf, 1);
    EXPECT_EQ(getvalc(buf, 1), std::complex<float>(1.5f, -2.0f));
    setvalm(300, buf, 4);
    // With two-byte elements, index 4 is the last two bytes of the buffer.
    EXPECT_EQ(getvalm(buf, 4), 300);
    buf[0] = std::byte{0};
    // Byte 0 is element 1 of the one-byte view, and its NUL is replaced by the given fill
    // character.
    trimzero_vala(buf, 1, ' ');
    EXPECT_EQ(getvala(buf, 1), ' ');
    trimzero_vals(buf, 1, 'x');            // not NUL: unchanged
    EXPECT_EQ(getvals(buf, 1), ' ');
}

}  // namespace
