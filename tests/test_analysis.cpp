// Usage counts of pictures, palette limits and the LBM estimate.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "morva/analysis.h"
#include "picture/rawfiles.h"

namespace {

// Puts the given pixels at the front of a full-size picture. The rest are zeros, so the loaded
// count must tell how many bytes are really pixels.
std::vector<std::uint8_t> picture_with(const std::vector<int>& pixels) {
  std::vector<std::uint8_t> picture(picture::PICTURE_SIZE, 0);
  for (size_t i = 0; i < pixels.size(); ++i) picture[i] = static_cast<std::uint8_t>(pixels[i]);
  return picture;
}

// Every triplet different from both neighbours.
std::vector<std::uint8_t> distinct_palette() {
  // Red changes from each entry to the next and green tells the blocks of 64 apart: entry 70 is
  // (6, 1, 7). Blue is 7 throughout, so no triplet equals the (0, 0, 0) that tests use to make
  // entries alike.
  std::vector<std::uint8_t> palette(picture::PALETTE_SIZE);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i & 63);
    palette[3 * i + 1] = static_cast<std::uint8_t>(i >> 6);
    palette[3 * i + 2] = 7;
  }
  return palette;
}

void set_triplet(std::vector<std::uint8_t>& palette, int i, int r, int g, int b) {
  palette[3 * i] = static_cast<std::uint8_t>(r);
  palette[3 * i + 1] = static_cast<std::uint8_t>(g);
  palette[3 * i + 2] = static_cast<std::uint8_t>(b);
}

// loaded is the number of bytes counted. The remaining numbers are expected results: different
// entries used, the end of their unbroken run, and the lowest and highest entry used.
struct PictureCase {
  std::string name;
  std::vector<int> pixels;
  unsigned loaded;
  int used, integrity, first, last;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureUsage : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureUsage, CountsRangeAndIntegrity) {
  const PictureCase& c = GetParam();
  morva::UsageTable usage;
  std::size_t loaded = c.loaded;
  auto picture = picture_with(c.pixels);
  int used = morva::count_picture_colours(usage, picture.data(), loaded, 0, 0);
  EXPECT_EQ(used, c.used);
  // The expected value is one past the last used entry when the used entries form a single run,
  // and 0 when there is a gap between them. Unused entries before the run do not break it: 1 and 2
  // alone give 3.
  EXPECT_EQ(morva::unbroken_entries_end(usage, used), c.integrity);
  // No case expects 99, so a value left unwritten fails the test.
  int first = 99, last = 99;
  morva::find_used_entry_range(usage, first, last);
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(last, c.last);
}

// The parentheses matter: braces would make a list of the two numbers instead of times copies of
// value.
std::vector<int> repeated(int value, int times) { return std::vector<int>(times, value); }

// GapBetween uses 3, 4 and 9: three entries, broken after 4, hence 0, with the range 3 to 9.
// TopEntries meets 255 first, which shows that the order of the pixels has no effect on the run:
// it still ends at 256.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureUsage,
    testing::Values(PictureCase{"AllSeven", repeated(7, 64000), 64000, 1, 8, 7, 7},
                    PictureCase{"GapBetween", {3, 4, 9, 4, 3}, 5, 3, 0, 3, 9},
                    PictureCase{"TopEntries", {255, 250, 251, 252, 253, 254}, 6, 6, 256, 250, 255},
                    PictureCase{"OnlyZero", {0}, 1, 1, 1, 0, 0},
                    // The zero bytes behind a 1000-byte raw picture are no pixels.
                    PictureCase{"ShortRawPicture", repeated(5, 1000), 1000, 1, 6, 5, 5},
                    PictureCase{"GapAtZero", {1, 2}, 2, 2, 3, 1, 2},
                    PictureCase{"TwoRuns", {0, 1, 5, 6}, 4, 4, 0, 0, 6},
                    // The literal walk never stops: an empty table counts as one run.
                    PictureCase{"NothingLoaded", {}, 0, 0, 256, -1, -1}),
    [](const auto& info) { return info.param.name; });

// Entry 9 comes first and gets 10, then 3 gets 11, 4 gets 12 and 200 gets 13. Repeats take no new
// number, and the return value 4 does not include the start of 10.
TEST(PictureUsage, NumbersEntriesInOrderOfFirstAppearanceFromStart) {
  morva::UsageTable usage;
  std::size_t loaded = 6;
  auto picture = picture_with({9, 3, 9, 4, 3, 200});
  EXPECT_EQ(morva::count_picture_colours(usage, picture.data(), loaded, 10, 0), 4);
  for (int k = 0; k < 256; ++k) {
    int expected = k == 9 ? 10 : k == 3 ? 11 : k == 4 ? 12 : k == 200 ? 13 : -1;
    EXPECT_EQ(usage[k], expected) << "entry " << k;
  }
}

// The first call numbers entry 1 as 0 and entry 2 as 1. After the second, entry 1 must be unused
// again and entry 2 renumbered to 0, so nothing carries over.
TEST(PictureUsage, ReplacesTheWholeTableOnEveryCall) {
  morva::UsageTable usage;
  std::size_t loaded = 2;
  auto first = picture_with({1, 2});
  auto second = picture_with({2, 3});
  morva::count_picture_colours(usage, first.data(), loaded, 0, 0);
  EXPECT_EQ(morva::count_picture_colours(usage, second.data(), loaded, 0, 0), 2);
  EXPECT_EQ(usage[1], -1);
  EXPECT_EQ(usage[2], 0);
  EXPECT_EQ(usage[3], 1);
}

TEST(PictureUsage, ShiftMovesEveryPixelAndDropsThoseThatLeaveTheTable) {
  morva::UsageTable usage;
  std::size_t loaded = 5;
  // Shifted by 5, the pixels 0, 2 and 250 fall on entries 5, 7 and 255, the last one being the
  // highest the table has.
  auto picture = picture_with({0, 2, 250, 2, 0});
  EXPECT_EQ(morva::count_picture_colours(usage, picture.data(), loaded, 64, 5), 3);
  EXPECT_EQ(usage[5], 64);
  EXPECT_EQ(usage[7], 65);
  EXPECT_EQ(usage[255], 66);

  picture = picture_with({3, 255, 3, 1});
  loaded = 4;
  // Pixel 255 would land on 265 and is dropped without using up a number, so entry 11 gets 1 right
  // after entry 13 got 0.
  EXPECT_EQ(morva::count_picture_colours(usage, picture.data(), loaded, 0, 10),
            2);  // 255 + 10 has no entry
  EXPECT_EQ(usage[13], 0);
  EXPECT_EQ(usage[11], 1);
  EXPECT_EQ(morva::count_picture_colours(usage, picture.data(), loaded, 0, -2),
            2);  // 1 - 2 has none either
  EXPECT_EQ(usage[1], 0);
  EXPECT_EQ(usage[253], 1);
  // Checks that the dropped pixel did not wrap round: 1 - 2 cut to a byte would have marked entry
  // 255.
  for (int k = 0; k < 256; ++k) {
    if (k != 1 && k != 253) {
      EXPECT_EQ(usage[k], -1) << "entry " << k;
    }
  }
}

// in_use lists the entries given a color. found is the expected count of them, first the lowest,
// and end one past the highest.
struct PaletteCase {
  std::string name;
  std::vector<int> in_use;
  int found, first, end;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class PaletteLimits : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteLimits, FoundFirstAndEnd) {
  const PaletteCase& c = GetParam();
  std::vector<std::uint8_t> palette(picture::PALETTE_SIZE, picture::UNUSED);
  // The mask keeps red below 64, so an entry in use cannot look like one marked unused by 0x80.
  for (int i : c.in_use) set_triplet(palette, i, i & 63, 1, 2);
  EXPECT_EQ(morva::count_used_triplets(palette.data()), c.found);
  int first = 99, end = 99;
  morva::find_palette_limits(palette.data(), first, end);
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(end, c.end);
}

// Both ends are included. The default of -1 leaves nothing out, while span(0, 15, 5) gives 15
// entries.
std::vector<int> span(int from, int to, int except = -1) {
  std::vector<int> entries;
  for (int i = from; i <= to; ++i)
    if (i != except) entries.push_back(i);
  return entries;
}

// Gaps lower the count but not the limits: without entry 5 the first sixteen count 15 and still
// end at 16, and three scattered entries span 16 to 80. An empty palette reports the limits 0 and
// 1, not an empty range, so only the count tells it from a palette with just entry 0.
INSTANTIATE_TEST_SUITE_P(
    Palettes, PaletteLimits,
    testing::Values(PaletteCase{"First16", span(0, 15), 16, 0, 16},
                    PaletteCase{"First16WithoutFive", span(0, 15, 5), 15, 0, 16},
                    PaletteCase{"Empty", {}, 0, 0, 1}, PaletteCase{"OnlyLast", {255}, 1, 255, 256},
                    PaletteCase{"Full", span(0, 255), 256, 0, 256},
                    PaletteCase{"Scattered", {16, 40, 79}, 3, 16, 80}),
    [](const auto& info) { return info.param.name; });

// Triplets 3 and 9 have 0x80 in red and count as unused whatever follows. Triplet 7 has it only in
// green and blue and is the single one in use, so the limits are 7 and 8.
TEST(PaletteLimits, OnlyTheRedByteMarksAnUnusedTriplet) {
  std::vector<std::uint8_t> palette(picture::PALETTE_SIZE, picture::UNUSED);
  set_triplet(palette, 3, 0x80, 0x05, 0x07);
  set_triplet(palette, 7, 0x05, 0x80, 0x80);
  set_triplet(palette, 9, 0x80, 0x00, 0x00);
  EXPECT_EQ(morva::count_used_triplets(palette.data()), 1);
  int first, end;
  morva::find_palette_limits(palette.data(), first, end);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(end, 8);
}

struct EstimateCase {
  std::string name;
  int lowest, highest;                  // entries the picture uses, all between
  std::vector<std::vector<int>> alike;  // groups of triplets made identical
  int first, end;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class LBMEstimate : public testing::TestWithParam<EstimateCase> {};

// The picture uses each entry from lowest to highest once, which fixes the usage table. The
// palette starts with all neighbours different, so the listed groups are the only places where
// equal neighbours occur.
TEST_P(LBMEstimate, FirstAndEnd) {
  const EstimateCase& c = GetParam();
  morva::UsageTable usage;
  std::vector<int> pixels = span(c.lowest, c.highest);
  std::size_t loaded = pixels.size();
  auto picture = picture_with(pixels);
  morva::count_picture_colours(usage, picture.data(), loaded, 0, 0);

  auto palette = distinct_palette();
  // All groups get the same black, so two groups must not touch or they would form one longer run.
  for (const auto& group : c.alike)
    for (int i : group) set_triplet(palette, i, 0, 0, 0);
  int first = 99, end = 99;
  morva::estimate_lbm_palette_limits(usage, palette.data(), first, end);
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(end, c.end);
}

// A run of equal triplets from entry 0 moves first to its end, but not past the first used entry:
// 0 to 9 gives 10, while 0 to 25 stops at 20. Behind the last used entry, the first equal pair
// sets end: with pairs at 44 and 60 it is 44. RunFromLastUsed passes over the pair 40/41 and takes
// 41/42, so end is 41. Without such a pair end is 256. A first used entry of 1 gives first 1 even
// with no run, where 2 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Estimates, LBMEstimate,
    testing::Values(EstimateCase{"LeadingBlackRun", 20, 40, {span(0, 9)}, 10, 256},
                    EstimateCase{"NoLeadingRun", 20, 40, {}, 0, 256},
                    EstimateCase{"RunReachesFirstUsed", 20, 40, {span(0, 25)}, 20, 256},
                    EstimateCase{"RunEndsRightBeforeFirstUsed", 20, 40, {span(0, 19)}, 20, 256},
                    EstimateCase{"RunEndsTwoBeforeFirstUsed", 20, 40, {span(0, 18)}, 19, 256},
                    EstimateCase{"PairBehindLastUsed", 20, 40, {{44, 45}}, 0, 44},
                    EstimateCase{"PairRightBehindLastUsed", 20, 40, {{41, 42}}, 0, 41},
                    // The pair 40/41 starts inside the picture's entries: passed over.
                    EstimateCase{"PairFromLastUsed", 20, 40, {{40, 41}}, 0, 256},
                    EstimateCase{"RunFromLastUsed", 20, 40, {{40, 41, 42}}, 0, 41},
                    EstimateCase{"PairsInsideIgnored", 20, 40, {{25, 26}, {30, 31}}, 0, 256},
                    EstimateCase{"BothEnds", 20, 40, {span(0, 9), {44, 45}, {60, 61}}, 10, 44},
                    EstimateCase{"FirstUsedIsOne", 1, 40, {}, 1, 256},
                    EstimateCase{"FirstUsedIsTwo", 2, 40, {}, 0, 256},
                    EstimateCase{"LastPairOfPalette", 20, 40, {{254, 255}}, 0, 254},
                    EstimateCase{"WholePaletteAlike", 0, 255, {span(0, 255)}, 0, 256}),
    [](const auto& info) { return info.param.name; });

TEST(LBMEstimate, ClearTurnsEverythingOutsideIntoUnusedTriplets) {
  morva::UsageTable usage;
  auto pixels = span(20, 40);
  std::size_t loaded = pixels.size();
  auto picture = picture_with(pixels);
  morva::count_picture_colours(usage, picture.data(), loaded, 0, 0);
  auto palette = distinct_palette();
  for (int i = 0; i < 10; ++i) set_triplet(palette, i, 0, 0, 0);
  set_triplet(palette, 44, 0, 0, 0);
  set_triplet(palette, 45, 0, 0, 0);
  // Clearing changes the palette in place, so the expected bytes come from this copy.
  auto before = palette;

  int first, end;
  morva::estimate_lbm_palette_limits(usage, palette.data(), first, end);
  morva::clear_outside_limits(palette.data(), first, end);
  // The loop below has these limits written into it. Stopping here reports a wrong estimate once
  // instead of as hundreds of byte mismatches.
  ASSERT_EQ(first, 10);
  ASSERT_EQ(end, 44);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The kept range includes 10 and excludes 44. Outside it all three bytes must become UNUSED,
      // although the red byte alone is enough to mark a triplet.
      std::uint8_t expected = i >= 10 && i < 44 ? before[3 * i + c] : picture::UNUSED;
      EXPECT_EQ(palette[3 * i + c], expected) << "triplet " << i << " byte " << c;
    }
  }
}

TEST(LBMEstimate, StaysInsideThePaletteWhenThePictureUsesNothing) {
  morva::UsageTable usage;
  std::size_t loaded = 0;
  // A null picture is passed with a length of 0, so the count must not read from it. It leaves the
  // table without any used entry.
  morva::count_picture_colours(usage, nullptr, loaded, 0, 0);
  auto palette = distinct_palette();
  set_triplet(palette, 100, 0, 0, 0);
  set_triplet(palette, 101, 0, 0, 0);
  int first, end;
  morva::estimate_lbm_palette_limits(usage, palette.data(), first, end);
  morva::clear_outside_limits(palette.data(), first, end);
  // With no used entry to bound the search, the equal pair 100/101 still sets the end. Triplets 0
  // to 99 survive the clearing, which gives the count of 100.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 100);
  EXPECT_EQ(morva::count_used_triplets(palette.data()), 100);
}

}  // namespace
