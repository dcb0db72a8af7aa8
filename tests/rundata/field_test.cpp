// field_test.cpp -- VAX reals, integers and counted strings in their file bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "zog_local.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each helper encodes into a fresh buffer sized for its format, 4 bytes for F and 8 for D, so the
// tests can compare whole byte vectors.
Bytes f_bytes(float v) { Bytes b(4); bencode_float(b.data(), v); return b; }
Bytes d_bytes(double v) { Bytes b(8); bencode_double(b.data(), v); return b; }

// Comparing bit patterns instead of values with == tells 0.0 from -0.0.
std::uint32_t bits(float v) { std::uint32_t u; std::memcpy(&u, &v, 4); return u; }
std::uint64_t bits(double v) { std::uint64_t u; std::memcpy(&u, &v, 8); return u; }

// Values, their VAX F bytes, their VAX D bytes (empty: not checked).
struct RealCase { double v; Bytes f; Bytes d; };
// The 0.1 row has no F bytes, so for that value only the D encoding and decoding are checked.
const RealCase real_cases[] = {
    {1.0, {0x80, 0x40, 0, 0}, {0x80, 0x40, 0, 0, 0, 0, 0, 0}},
    {-1.0, {0x80, 0xC0, 0, 0}, {0x80, 0xC0, 0, 0, 0, 0, 0, 0}},
    {0.5, {0x00, 0x40, 0, 0}, {0x00, 0x40, 0, 0, 0, 0, 0, 0}},
    {3.0, {0x40, 0x41, 0, 0}, {0x40, 0x41, 0, 0, 0, 0, 0, 0}},
    {0.1, {}, {0xCC, 0x3E, 0xCC, 0xCC, 0xCC, 0xCC, 0xD0, 0xCC}},
    {INFINITY, {0xFF, 0x7F, 0xFF, 0xFF}, {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {-INFINITY, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0.0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {-0.0, {0x00, 0x80, 0, 0}, {0x00, 0x80, 0, 0, 0, 0, 0, 0}},
};

TEST(VaxReal, BytesOfKnownValues)
{
    for (const RealCase& c : real_cases) {
        if (!c.f.empty()) {
            // The double is first rounded to float, so the F bytes expected are those of the
            // nearest float, not of the double.
            EXPECT_EQ(f_bytes(static_cast<float>(c.v)), c.f) << c.v;
            EXPECT_EQ(bits(bdecode_float(c.f.data())), bits(static_cast<float>(c.v))) << c.v;
        }
        EXPECT_EQ(d_bytes(c.v), c.d) << c.v;
        EXPECT_EQ(bits(bdecode_double(c.d.data())), bits(c.v)) << c.v;  // -0 keeps its sign
    }
}

TEST(VaxReal, ExactRangesRoundTrip)
{
    // Single: magnitudes 2^-126 .. below 2^127; double: 2^-128 .. below 2^127.
    const float fs[] = {std::ldexp(1.0F, -126), 1.17549435e-38F, 1.5F, 123456.789F, 1e30F,
                        std::ldexp(1.0F, 126), -2.5e-20F};
    // Every value here lies inside the F range, so decoding its encoding must give back the
    // identical bits.
    for (float v : fs) EXPECT_EQ(bits(bdecode_float(f_bytes(v).data())), bits(v)) << v;
    // The last entry is the largest double below 2^127, the top of the D range.
    const double ds[] = {std::ldexp(1.0, -128), 0.1, -7.25, 6.02214076e23, 1e38,
                         std::nextafter(std::ldexp(1.0, 127), 0.0) };
    for (double v : ds) {
        const double back = bdecode_double(d_bytes(v).data());
        EXPECT_EQ(bits(back), bits(v)) << v;
    }
}

TEST(VaxReal, LargestFiniteNeverBecomesInfinity)
{
    // The largest float below 2^127 fills every VAX F bit: that pattern means infinity.
    const float big = std::nextafter(std::ldexp(1.0F, 127), 0.0F);
    // The encoder must not emit the all-ones pattern for this finite value, or decoding would give
    // infinity.
    const Bytes b = f_bytes(big);
    EXPECT_NE(b, (Bytes{0xFF, 0x7F, 0xFF, 0xFF}));
    EXPECT_TRUE(std::isfinite(bdecode_float(b.data())));
    EXPECT_GT(bdecode_float(b.data()), 1.7e38F);
    // Finite values beyond the VAX range saturate to the largest finite pattern.
    for (float v : {std::numeric_limits<float>::max(), std::ldexp(1.0F, 127)}) {
        const float back = bdecode_float(f_bytes(v).data());
        EXPECT_TRUE(std::isfinite(back)) << v;
        // Even when the magnitude saturates, a negative value keeps its sign in the top bit of
        // byte 1.
        EXPECT_EQ(f_bytes(-v)[1] & 0x80, 0x80);
    }
    const double dback = bdecode_double(d_bytes(std::numeric_limits<double>::max()).data());
    EXPECT_TRUE(std::isfinite(dback));
    EXPECT_GT(dback, 1.7e38);
}

TEST(VaxReal, OutOfRangeChoices)
{
    EXPECT_TRUE(std::isnan(bdecode_float(f_bytes(NAN).data())));
    EXPECT_TRUE(std::isnan(bdecode_double(d_bytes(NAN).data())));
    // A subnormal float has no F form and encodes as zero rather than failing.
    EXPECT_EQ(bdecode_float(f_bytes(1e-40F).data()), 0.0F);   // subnormal: zero
    EXPECT_EQ(bdecode_double(d_bytes(1e-300).data()), 0.0);   // below 2^-128: zero
    // An exponent field of zero with the sign clear decodes as zero, whatever the fraction bits
    // hold.
    const std::uint8_t dirty[] = {0x00, 0x00, 0x12, 0x34};    // exponent 0, no sign
    EXPECT_EQ(bdecode_float(dirty), 0.0F);
    const std::uint8_t small[] = {0x80, 0x00, 0x00, 0x00};    // exponent 1: 2^-128
    EXPECT_EQ(bdecode_float(small), std::ldexp(1.0F, -128));
}

// Exponents 1 to 3 from the format's rule, (-1)^s 0.1f x 2^(e-128): below 2^-126 the
// values are IEEE subnormals (those here exact), from exponent 3 on normal numbers.
TEST(VaxReal, SmallestExponentsByTheRule)
{
    // Each case gives the F bytes, the exponent e, the 23 fraction bits and the sign, from which
    // the expected value is rebuilt.
    struct { std::uint8_t b[4]; int e; std::uint32_t frac; bool neg; } cases[] = {
        {{0x00, 0x01, 0x00, 0x00}, 2, 0, false},        // 0.5 x 2^-126
        {{0x40, 0x01, 0x00, 0x00}, 2, 0x400000, false}, // 0.75 x 2^-126
        {{0x7F, 0x81, 0xFE, 0xFF}, 2, 0x7FFFFE, true},  // all but the last fraction bit
        {{0x20, 0x01, 0x00, 0x01}, 2, 0x200100, false},
        {{0x80, 0x00, 0x00, 0x00}, 1, 0, false},        // 0.5 x 2^-127
        {{0xC0, 0x00, 0x00, 0x00}, 1, 0x400000, false},
        {{0x80, 0x01, 0x00, 0x00}, 3, 0, false},        // 2^-126, the smallest normal
        {{0x81, 0x81, 0x01, 0x00}, 3, 0x010001, true},
    };
    for (const auto& c : cases) {
        // The fraction bits over 2^24 add to the hidden 0.5, so e = 1 with frac 0 gives 0.5 x
        // 2^-127 = 2^-128.
        const double mag = (0.5 + c.frac / 16777216.0) * std::ldexp(1.0, c.e - 128);
        const float want = static_cast<float>(c.neg ? -mag : mag);
        // This checks that the expected value is exact as a float, so that the bit comparison
        // below tests the decoder and not a rounding.
        ASSERT_EQ(static_cast<double>(want), c.neg ? -mag : mag) << c.e << " " << c.frac;
        EXPECT_EQ(bits(bdecode_float(c.b)), bits(want)) << c.e << " " << c.frac;
    }
}

TEST(Integers, LittleEndian)
{
    std::uint8_t b[4];
    bencode_4(b, 0x01020304);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(bdecode_4(b), 0x01020304U);
    bencode_2(b, 0xBEEF);
    EXPECT_EQ(b[0], 0xEF);
    EXPECT_EQ(bdecode_2(b), 0xBEEF);
}

// The limit is set to the buffer size, so decoding stops at the end of the buffer.
ZOG_CURSOR cursor_of(Bytes b)
{
    ZOG_CURSOR c;
    c.data = std::move(b);
    c.lim = static_cast<std::int32_t>(c.data.size());
    return c;
}

TEST(CountedString, AbsentAndEmptyBothWriteTwoZeroBytes)
{
    for (const ZText& t : {ZText{}, ZText{""}}) {
        // The buffer is filled with 0xAA first, so the check below shows that the encoder
        // overwrote both bytes.
        ZOG_CURSOR c = cursor_of(Bytes(2, 0xAA));
        encode_str(&c, &t);
        EXPECT_EQ(c.data, (Bytes{0, 0}));
        EXPECT_EQ(c.pos, 2);
        // The cursor is rewound so that the same two bytes are read back.
        c.pos = 0;
        ZText back;
        decode_str(&c, &back);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, "");
    }
}

TEST(CountedString, ZeroByteEndsTextButCursorSkipsAll)
{
    // The length 5 covers 'a', 'b', 0, 'c', 'd'. The text stops at the zero, but pos moves past
    // the 2-byte length and all 5 bytes, to 7, leaving 0x77 unread.
    ZOG_CURSOR c = cursor_of({5, 0, 'a', 'b', 0, 'c', 'd', 0x77});
    ZText t;
    decode_str(&c, &t);
    EXPECT_EQ(*t, "ab");
    EXPECT_EQ(c.pos, 7);
    EXPECT_EQ(c.count, 7);
    EXPECT_FALSE(c.bad);
}

TEST(Cursor, LengthPastTheSectionIsRefusedBeforeCopying)
{
    // A length of 0xFFFF is far beyond the 3-byte section, so it is refused and t stays absent.
    ZOG_CURSOR c = cursor_of({0xFF, 0xFF, 'x'});
    ZText t;
    decode_str(&c, &t);
    EXPECT_TRUE(c.bad);
    EXPECT_FALSE(t.has_value());
    EXPECT_EQ(decode_4(&c), 0U);  // sticky
    // Three bytes cannot hold a 4-byte integer, so the read fails and sets bad.
    ZOG_CURSOR d = cursor_of({1, 2, 3});
    EXPECT_EQ(decode_4(&d), 0U);
    EXPECT_TRUE(d.bad);
}

TEST(Cursor, TextLongerThanItsLengthFieldIsNotWritten)
{
    // 70000 bytes do not fit a two-byte length, so the encoder sets bad and writes nothing, and
    // pos stays 0.
    const ZText t = std::string(70000, 'x');
    ZOG_CURSOR c = cursor_of(Bytes(70002));
    encode_str(&c, &t);
    EXPECT_TRUE(c.bad);
    EXPECT_EQ(c.pos, 0);
}

}  // namespace
