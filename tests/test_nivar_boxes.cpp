// The box grid, the four byte orders of a box, cutting and laying out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "nivar/boxview.h"
#include "nivar/cutter.h"
#include "nivar/layouts.h"
#include "nivar/sourcetext.h"

using namespace nivar;

namespace {

// The seed is fixed, so calls in different tests return the same picture and a failure can be
// repeated. The low byte of each random number is kept.
std::vector<std::uint8_t> random_picture() {
  std::mt19937 random(1994);
  std::vector<std::uint8_t> pic(64000);
  for (auto& p : pic) p = static_cast<std::uint8_t>(random());
  return pic;
}

// Cuts a picture and returns the boxes' bytes one after another. The length says how many bytes of
// pic count as loaded, which may be fewer than it holds. The count is an upper limit: passing
// 64000 asks for as many boxes as the data and the grid allow. If taken is given, it receives the
// number really cut.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& pic, std::uint16_t length,
                              Layout layout, int W, int H, bool vertical, std::uint16_t count,
                              std::uint16_t* taken = nullptr) {
  Cut c = cut_boxes(pic.data(), length, Grid(W, H), box_order(layout, W, H, vertical), count);
  // At most 64000 boxes come from a picture, with boxes of one pixel, and that fits in 16 bits.
  if (taken) *taken = static_cast<std::uint16_t>(c.cells);
  return c.boxes;
}

// With a box one row high, the order's pixel offsets are plain column numbers. They are narrowed
// to bytes, so the width must not go over 256.
std::vector<std::uint8_t> columns(Layout layout, int W) {
  BoxOrder order = box_order(layout, W, 1, false);
  return std::vector<std::uint8_t>(order.pixel.begin(), order.pixel.end());
}

}  // namespace

TEST(BoxOrder, PlanarIsThePlaneOrderOfUnchainedModes) {
  EXPECT_EQ(columns(Layout::Planar, 8), (std::vector<std::uint8_t>{0, 4, 1, 5, 2, 6, 3, 7}));
  EXPECT_EQ(columns(Layout::Planar, 16),
            (std::vector<std::uint8_t>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
  // With a width of 10 the planes are unequal: columns 0 and 1 modulo 4 have three members,
  // columns 2 and 3 have two.
  EXPECT_EQ(columns(Layout::Planar, 10), (std::vector<std::uint8_t>{0, 4, 8, 1, 5, 9, 2, 6, 3, 7}));
  for (int W = 1; W <= 320; ++W) {
    BoxOrder linear = box_order(Layout::Linear, W, 1, false);
    BoxOrder planar = box_order(Layout::Planar, W, 1, false);
    std::vector<int> seen(W, 0);
    int previous = -1;
    for (int c = 0; c < W; ++c) {
      EXPECT_EQ(linear.pixel[c], static_cast<unsigned>(c)) << "W " << W;
      int x = static_cast<int>(planar.pixel[c]);
      // Stops before seen is indexed with a column outside the box.
      ASSERT_LT(x, W) << "W " << W;
      ++seen[x];
      // Planes follow one another, each in increasing x.
      if (previous >= 0) {
        if (x % 4 == previous % 4) {
          EXPECT_GT(x, previous) << "W " << W;
        } else {
          // A step to another plane must go to the next one, as from 8 to 1 in a box 10 wide. A
          // skipped or repeated plane fails here.
          EXPECT_EQ(x % 4, previous % 4 + 1) << "W " << W;
        }
      }
      previous = x;
      // Where 4 divides W, the unchained modes' formula gives the same column.
      if (W % 4 == 0) {
        // With W = 8 and c = 3, 12 % 8 + 12 / 8 gives 4 + 1 = 5, the fourth column in the list for
        // 8 above. The division is a whole-number one, and it adds 1 for each plane already
        // finished.
        EXPECT_EQ(x, (4 * c) % W + 4 * c / W) << "W " << W << " c " << c;
      }
    }
    // Order alone wouldn't show a missing column, so the visits are counted as well.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), W) << "every column once, W " << W;
  }
}

TEST(CutBoxes, TheFourByteOrders) {
  auto pic = random_picture();
  // A picture row is 320 bytes, so the pixel at (8, 1) is at offset 328.
  auto px = [&](int x, int y) { return pic[y * 320 + x]; };

  // One box of the whole picture: itself, or stored column by column.
  EXPECT_EQ(cut(pic, 64000, Layout::Linear, 320, 200, false, 64000), pic);
  // Stored by columns, each column takes 200 bytes, so pixel (x, y) is found at x * 200 + y.
  auto transposed = cut(pic, 64000, Layout::Linear, 320, 200, true, 64000);
  ASSERT_EQ(transposed.size(), 64000u);
  for (int x = 0; x < 320; ++x)
    for (int y = 0; y < 200; ++y) ASSERT_EQ(transposed[x * 200 + y], px(x, y));

  // 8x2 planar, horizontal: each row plane by plane; vertical: columns of two.
  std::vector<int> planes = {0, 4, 1, 5, 2, 6, 3, 7};
  // The expected bytes are built with plain loops, apart from box_order. The two differ just in
  // which loop is outside: rows begins (0,0), (4,0), (1,0), and cols begins (0,0), (0,1), (4,0).
  std::vector<std::uint8_t> rows, cols;
  for (int y = 0; y < 2; ++y)
    for (int x : planes) rows.push_back(px(x, y));
  for (int x : planes)
    for (int y = 0; y < 2; ++y) cols.push_back(px(x, y));
  auto h = cut(pic, 64000, Layout::Planar, 8, 2, false, 1);
  auto v = cut(pic, 64000, Layout::Planar, 8, 2, true, 1);
  EXPECT_EQ(h, rows);
  EXPECT_EQ(v, cols);

  // The second box of a linear 8x2 cut starts at x = 8.
  auto two = cut(pic, 64000, Layout::Linear, 8, 2, false, 2);
  ASSERT_EQ(two.size(), 32u);
  // An 8x2 box has 16 bytes, so the second box starts at index 16 and its lower row at 24.
  EXPECT_EQ(two[16], px(8, 0));
  EXPECT_EQ(two[24], px(8, 1));
}

// The number taken is the least of three limits: the count asked for, the places in the grid, and
// the places whose last pixel is within the length. For 100 x 10 boxes the grid gives 3 across and
// 20 down, so 64 become 60.
TEST(CutBoxes, StopsAtTheCountTheDataAndTheGrid) {
  auto pic = random_picture();
  struct Case {
    std::uint16_t length;
    int W, H;
    std::uint16_t count, taken;
  } cases[] = {
      {64000, 16, 16, 64000, 240},  // 20 x 12; the bottom 8 rows are in no box
      {64000, 32, 32, 5, 5},       {10000, 32, 32, 64000, 2},  // place 2 would end at offset 10015
      {64000, 100, 10, 64, 60},                                // more than the grid holds
      {64000, 1, 1, 64000, 64000}, {319, 1, 1, 64000, 319},   {100, 32, 32, 64000, 0},
  };
  for (const auto& c : cases) {
    std::uint16_t taken = 0;
    auto out = cut(pic, c.length, Layout::Linear, c.W, c.H, false, c.count, &taken);
    EXPECT_EQ(taken, c.taken) << c.W << "x" << c.H << " of " << c.length;
    EXPECT_EQ(out.size(), static_cast<size_t>(c.taken) * c.W * c.H);
  }
  // The 21st 16x16 box (place 20) begins the second box row, at offset 5120.
  auto out = cut(pic, 64000, Layout::Linear, 16, 16, false, 21);
  EXPECT_EQ(out[20 * 256], pic[5120]);
  // The last byte of that box is its pixel (15, 15), at offset 5120 + 4800 + 15 = 9935.
  EXPECT_EQ(out[20 * 256 + 255], pic[5120 + 15 * 320 + 15]);
}

TEST(DefaultBoxes, CountsThePlacesWithinTheLoadedData) {
  // Against a count of the places whose last pixel is loaded, worked out here.
  std::mt19937 random(20240611);
  // Lengths on and around the ends of rows, where an error of one would show.
  std::vector<unsigned> lengths = {1, 319, 320, 321, 639, 640, 5119, 5120, 10000, 63999, 64000};
  for (int i = 0; i < 3000; ++i) {
    int W = 1 + static_cast<int>(random() % 320), H = 1 + static_cast<int>(random() % 200);
    // The first 1000 rounds go through the listed lengths in turn, and the rest draw one from 1 to
    // 64000.
    unsigned L = i < 1000 ? lengths[i % lengths.size()] : 1 + random() % 64000;
    unsigned expected = 0;
    for (int row = 0; row < 200 / H; ++row)
      for (int col = 0; col < 320 / W; ++col)
        if (static_cast<unsigned>((row * H + H - 1) * 320 + col * W + W - 1) < L) ++expected;
    ASSERT_EQ(default_boxes(L, Grid(W, H)), expected) << W << "x" << H << " of " << L;
  }
  EXPECT_EQ(default_boxes(64000, Grid(16, 16)), 240u);
  // The first two places end at offsets 9951 and 9983, the third at 10015, past the 10000 bytes
  // loaded.
  EXPECT_EQ(default_boxes(10000, Grid(32, 32)), 2u);
}

TEST(LayoutBoxes, UndoesTheCutInEveryLayout) {
  auto pic = random_picture();
  for (Layout layout : {Layout::Linear, Layout::Planar}) {
    for (bool vertical : {false, true}) {
      // The shapes leave different margins: 16 x 16 leaves 8 rows, 10 x 7 leaves 4 rows, 3 x 200
      // leaves 2 columns, 100 x 10 leaves 20 columns, and 320 x 1 leaves none.
      for (auto [W, H] : {std::pair{16, 16}, {10, 7}, {3, 200}, {320, 1}, {100, 10}}) {
        BoxOrder order = box_order(layout, W, H, vertical);
        auto file = cut(pic, 64000, layout, W, H, vertical, 64000);
        // The fill value shows which pixels layout_boxes left untouched.
        std::vector<std::uint8_t> screen(64000, 0xEE);
        std::vector<std::uint8_t> stream(file);
        stream.resize(64000, 0);
        layout_boxes(stream.data(), static_cast<std::uint16_t>(file.size()), order, screen.data());
        Grid grid(W, H);
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 320; ++x) {
            // Margin pixels are in no box, so they must keep the fill; the others must get back
            // the picture's own bytes.
            bool covered = x < grid.P * W && y < grid.Q * H;
            ASSERT_EQ(screen[y * 320 + x], covered ? pic[y * 320 + x] : 0xEE)
                << W << "x" << H << " vertical " << vertical << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST(LayoutBoxes, APartlyFilledLastBoxGetsZeros) {
  // 5 boxes of 32x32 and 100 bytes of a sixth.
  const int box_size = 32 * 32;
  std::vector<std::uint8_t> stream(64000, 0);
  // The values wrap round at 256. As 5120 is a multiple of 256, the 100 bytes of the sixth box are
  // 1 to 100, none of them zero, so they can't be mistaken for the zeros that fill it up.
  std::iota(stream.begin(), stream.begin() + 5 * box_size + 100, 1);
  std::vector<std::uint8_t> screen(64000, 0xEE);
  layout_boxes(stream.data(), 5 * box_size + 100, box_order(Layout::Linear, 32, 32, false),
               screen.data());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int k = y * 32 + x;
      // 100 bytes fill three rows of 32 and four pixels of the next; from there on the box must be
      // zero, not the screen's old 0xEE.
      EXPECT_EQ(screen[y * 320 + 5 * 32 + x], k < 100 ? stream[5 * box_size + k] : 0);
      EXPECT_EQ(screen[y * 320 + 4 * 32 + x], stream[4 * box_size + k]);
      EXPECT_EQ(screen[y * 320 + 6 * 32 + x], 0xEE);  // no seventh box
    }
  }
}

TEST(SourceText, NamesFromTheStemAndLanguagesFromTheExtension) {
  // The folder and the last extension are dropped, and a character that can't stand in an
  // identifier becomes an underscore. A leading digit gets one put before it.
  EXPECT_EQ(identifier("art/level-1.h"), "level_1");
  EXPECT_EQ(identifier("1942.INC"), "_1942");
  EXPECT_EQ(identifier("hero.idle.asm"), "hero_idle");
  EXPECT_EQ(language_of_name("X.H"), Language::C);
  EXPECT_EQ(language_of_name("x.c"), Language::C);
  EXPECT_EQ(language_of_name("x.Inc"), Language::Nasm);
  EXPECT_EQ(language_of_name("x.asm"), Language::Nasm);
  // The whole extension has to match: .hh begins like .h but isn't taken for C.
  EXPECT_EQ(language_of_name("x.hh"), Language::Raw);
  EXPECT_EQ(language_of_name("x.bin"), Language::Raw);
}
