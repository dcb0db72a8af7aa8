// pack_test.cpp -- packed bin streams: exact byte counts and runs, round trips,
// width conversions, and streams that do not hold what they claim.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zog_local.h"

namespace {

using Bins = std::vector<std::uint32_t>;
struct Run { std::uint32_t n; int w; };

// Packs at input width 4 into output width 0, the packed stream form; the buffer is sized from
// zog_pack_bound plus one, then cut to the byte count ZOG_pack returns.
std::vector<std::uint8_t> packed(const Bins& b)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(zog_pack_bound(static_cast<std::int64_t>(b.size())) + 1));
    const std::int64_t n = ZOG_pack(static_cast<int>(b.size()), 4, b.data(), 0, out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<Run> runs_of(const std::vector<std::uint8_t>& s)
{
    std::vector<Run> r;
    // Each run is a 3-byte header (two-byte little-endian count via bdecode_2, then width)
    // followed by count times width value bytes; width 0 carries no value bytes. The walk stops
    // once fewer than 3 bytes remain.
    for (std::size_t p = 0; p + 3 <= s.size();) {
        const Run run{bdecode_2(&s[p]), s[p + 2]};
        r.push_back(run);
        p += 3 + static_cast<std::size_t>(run.n) * run.w;
    }
    return r;
}

Bins repeat(std::uint32_t v, std::size_t n) { return Bins(n, v); }
Bins cat(Bins a, const Bins& b) { a.insert(a.end(), b.begin(), b.end()); return a; }

struct PackCase {
    const char* what;
    Bins bins;
    std::size_t bytes;
    std::vector<Run> runs;
};

// Worked sizes: "six zeros split" is 3+1, then 3, then 3+1 = 11 bytes, while "five zeros kept"
// stays one width-1 run of 3+7 = 10, so only the longer zero run pays for its own header. Counts
// cap at 65535: 70000 zeros become 65535 + 4465 in two 3-byte headers. "cap then wider" holds an
// empty width-1 run: 3+65535 + 3 + 3+4 = 65548. "over four bytes a bin" takes 37 bytes for 8 bins,
// more than the 32 raw bytes.
std::vector<PackCase> pack_cases()
{
    return {
        {"1000 zeros", repeat(0, 1000), 3, {{1000, 0}}},
        {"70000 zeros", repeat(0, 70000), 6, {{65535, 0}, {4465, 0}}},
        {"six zeros split", {5, 0, 0, 0, 0, 0, 0, 5}, 11, {{1, 1}, {6, 0}, {1, 1}}},
        {"five zeros kept", {5, 0, 0, 0, 0, 0, 5}, 10, {{7, 1}}},
        {"wide around zeros", {70000, 0, 0, 70000}, 17, {{1, 4}, {2, 0}, {1, 4}}},
        {"wide then ones", {70000, 1, 1, 1}, 13, {{1, 4}, {3, 1}}},
        {"two-byte around ones", {300, 1, 1, 1, 1, 1, 1, 300}, 19, {{1, 2}, {6, 1}, {1, 2}}},
        {"cap then wider", cat(repeat(1, 65535), {70000}), 65548, {{65535, 1}, {0, 1}, {1, 4}}},
        {"cap then same", repeat(1, 65536), 65542, {{65535, 1}, {1, 1}}},
        {"two-byte top", {32768, 65535, 40000}, 9, {{3, 2}}},
        {"two-byte top then one byte", {65535, 255, 255, 255, 255, 255, 255}, 14, {{1, 2}, {6, 1}}},
        {"over four bytes a bin", {1, 256, 65536, 1, 1, 256, 65536, 1}, 37,
         {{1, 1}, {1, 2}, {1, 4}, {2, 1}, {1, 2}, {2, 4}}},
    };
}

TEST(Pack, ExactRunsAndSizes)
{
    for (const PackCase& c : pack_cases()) {
        const auto s = packed(c.bins);
        EXPECT_EQ(s.size(), c.bytes) << c.what;
        const auto r = runs_of(s);
        ASSERT_EQ(r.size(), c.runs.size()) << c.what;
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].n, c.runs[i].n) << c.what << " run " << i;
            EXPECT_EQ(r[i].w, c.runs[i].w) << c.what << " run " << i;
        }
        EXPECT_TRUE(zog_stream_ok(static_cast<std::int64_t>(c.bins.size()), s.data(),
                                  static_cast<std::int64_t>(s.size()))) << c.what;
        // A marker fill makes any bin the unpacker leaves unwritten show as a mismatch.
        Bins back(c.bins.size(), 0xDEADBEEF);
        // Unpacking from width 0 (packed) to width 4 returns bytes written, 4 per bin.
        EXPECT_EQ(ZOG_unpack(static_cast<int>(c.bins.size()), 0, s.data(), 4, back.data()),
                  static_cast<std::int64_t>(4 * c.bins.size()));
        EXPECT_EQ(back, c.bins) << c.what;
    }
    EXPECT_EQ(packed({}).size(), 0U);
    // Count 1000 is 0x03E8, stored low byte first, then width 0 with no value bytes.
    EXPECT_EQ(packed(repeat(0, 1000)), (std::vector<std::uint8_t>{0xE8, 0x03, 0x00}));
}

TEST(Pack, UnpackToTwoBytesKeepsLowBytes)
{
    const auto s = packed({70000, 0, 0, 70000});
    std::vector<std::uint16_t> out(4);
    // Two bytes for each of four bins gives 8; 70000 keeps only its low 16 bits, 70000 - 65536 =
    // 4464.
    EXPECT_EQ(ZOG_unpack(4, 0, s.data(), 2, out.data()), 8);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{4464, 0, 0, 4464}));
}

TEST(Pack, WidthPairs)
{
    const std::uint32_t in4[] = {0x12345678, 0x9ABC, 0xFF};
    std::uint8_t out1[3];
    // Narrowing to width 1 keeps the low byte, 0x78 of 0x12345678, and returns 3 bins times 1
    // byte.
    EXPECT_EQ(ZOG_pack(3, 4, in4, 1, out1), 3);
    EXPECT_EQ(out1[0], 0x78);
    std::uint16_t out2[3];
    EXPECT_EQ(ZOG_pack(3, 4, in4, 2, out2), 6);
    EXPECT_EQ(out2[1], 0x9ABC);
    std::uint32_t wide[3];
    const std::uint8_t in1[] = {1, 2, 255};
    EXPECT_EQ(ZOG_unpack(3, 1, in1, 4, wide), 12);
    EXPECT_EQ(wide[2], 255U);
    std::uint8_t junk[16] = {};
    // Width 3 is not an accepted width, so nothing is converted and 0 comes back.
    EXPECT_EQ(ZOG_pack(3, 3, in4, 4, junk), 0);  // a pair outside the table
    EXPECT_EQ(ZOG_pack(3, 0, in4, 0, junk), 0);
    EXPECT_EQ(varBinArray(in4, 3, 0), 0U);
}

TEST(Pack, RandomRoundTripsStayWithinTheBound)
{
    // A fixed seed makes the fifty cases repeat from run to run.
    std::mt19937 rng(7);
    for (int k = 0; k < 50; ++k) {
        const std::size_t n = rng() % 3000;
        Bins b(n);
        for (auto& v : b) {
            // Zeros, one-byte, two-byte, full 32-bit values and ones are mixed so runs of every
            // width and both zero-run outcomes appear.
            const int kind = static_cast<int>(rng() % 5);
            v = kind == 0 ? 0 : kind == 1 ? rng() % 256 : kind == 2 ? rng() % 65536 : kind == 3 ? rng() : 1;
        }
        const auto s = packed(b);
        EXPECT_LE(static_cast<std::int64_t>(s.size()), zog_pack_bound(static_cast<std::int64_t>(n)));
        Bins back(n);
        ZOG_unpack(static_cast<int>(n), 0, s.data(), 4, back.data());
        EXPECT_EQ(back, b);
    }
}

// Runs whose counts pass num: the unpacker itself stops at num, of any run width,
// leaving what lies beyond the caller's bins as it was.
TEST(PackedStream, UnpackerNeverWritesPastNum)
{
    constexpr std::uint32_t canary = 0xC0FFEE11;
    // Each stream describes more bins than the 3 asked for, e.g. the second has a width-1 run of
    // 7, 8 and then a width-1 run of six values, so the third bin comes from inside the second
    // run.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {10, 0, 0},                                     // ten zero bins
        {2, 0, 1, 7, 8, 6, 0, 1, 1, 2, 3, 4, 5, 6},     // 7, 8, then six more of width 1
        {1, 0, 2, 0x34, 0x12, 5, 0, 4, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
         5, 0, 0, 0},                                   // 0x1234, then five of width 4
    };
    const Bins want[] = {{0, 0, 0}, {7, 8, 1}, {0x1234, 1, 2}};
    for (std::size_t k = 0; k < streams.size(); ++k) {
        // Sixteen slots exceed every stream's total, so a write past bin 3 lands on a canary.
        Bins out(16, canary);  // room for every run, so an overrun shows here
        EXPECT_EQ(ZOG_unpack(3, 0, streams[k].data(), 4, out.data()), 12) << k;
        EXPECT_EQ(Bins(out.begin(), out.begin() + 3), want[k]) << k;
        EXPECT_EQ(Bins(out.begin() + 3, out.end()), Bins(13, canary)) << k;
        std::vector<std::uint16_t> narrow(16, 0xBEEF);
        // Asking for two bins at width 2 must stop after 4 bytes, again leaving the rest
        // untouched.
        EXPECT_EQ(ZOG_unpack(2, 0, streams[k].data(), 2, narrow.data()), 4) << k;
        EXPECT_EQ(std::vector<std::uint16_t>(narrow.begin() + 2, narrow.end()),
                  std::vector<std::uint16_t>(14, 0xBEEF)) << k;
    }
}

TEST(PackedStream, ClaimsThatDoNotHoldAreRefused)
{
    // This stream is 11 bytes in runs {1,1}, {6,0}, {1,1}, so its counts add to exactly 8.
    const auto s = packed({5, 0, 0, 0, 0, 0, 0, 5});  // 8 bins
    const auto n = static_cast<std::int64_t>(s.size());
    EXPECT_FALSE(zog_stream_ok(7, s.data(), n));       // counts pass the bins asked for
    EXPECT_FALSE(zog_stream_ok(9, s.data(), n));       // stream ends before the bins
    EXPECT_FALSE(zog_stream_ok(8, s.data(), n - 1));   // last run's value cut
    auto longer = s;
    longer.push_back(0);
    EXPECT_FALSE(zog_stream_ok(8, longer.data(), n + 1));  // bytes left over
    auto bad_width = s;
    // Byte 2 is the first run's width byte; 3 is not a width the format uses.
    bad_width[2] = 3;
    EXPECT_FALSE(zog_stream_ok(8, bad_width.data(), n));
    // Zero bins with an empty stream is accepted.
    EXPECT_TRUE(zog_stream_ok(0, s.data(), 0));
}

}  // namespace
