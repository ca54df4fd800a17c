// What the box cutters put on the screen: the plain view, and box files cut
// and viewed again, read back from the VGA's memory and DAC.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nivar/nivar.h"
#include "picture/vga.h"
#include "support/nivar.h"
#include "support/run.h"

using nivar::Layout;
using testing_support::nivar_run;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::vector<std::uint8_t> screen() {
  const auto& memory = picture::vga().memory;
  return std::vector<std::uint8_t>(memory, memory + sizeof memory);
}
std::vector<std::uint8_t> dac() {
  const auto& d = picture::vga().dac;
  return std::vector<std::uint8_t>(d, d + sizeof d);
}

// The picture where W x H boxes cover it, 0 elsewhere.
std::vector<std::uint8_t> covered(const std::vector<std::uint8_t>& pic, int W, int H) {
  std::vector<std::uint8_t> expected(64000, 0);
  for (int y = 0; y < 200 / H * H; ++y)
    for (int x = 0; x < 320 / W * W; ++x) expected[y * 320 + x] = pic[y * 320 + x];
  return expected;
}

class NivarViews : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(31);
    pic.resize(64000);
    // No pixel of entry 0, so a margin shows apart from the picture.
    for (auto& p : pic) p = static_cast<std::uint8_t>(1 + random() % 255);
    pal.resize(768);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>((i * 7) % 64);
    write_bytes(dir / "PIC.RAW", pic);
    write_bytes(dir / "PIC.PAL", pal);
  }
  std::string at(const std::string& name) const { return dir / name; }
  TempDir dir;
  std::vector<std::uint8_t> pic, pal;
};

}  // namespace

TEST_F(NivarViews, PlainViewWithEachPalette) {
  std::vector<std::uint8_t> other(pal.rbegin(), pal.rend());
  write_bytes(dir / "MY", other);
  write_bytes(dir / "SHORT.PAL", std::vector<std::uint8_t>(pal.begin(), pal.begin() + 300));
  std::vector<std::uint8_t> short_palette(pal.begin(), pal.begin() + 300);
  short_palette.resize(768, 0);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::uint8_t> dac;
  } cases[] = {
      {{at("pic.raw")}, pal},
      {{at("PIC.RAW"), at("my")}, other},  // no extension added to the palette's name
      {{at("PIC.RAW"), at("short.pal")}, short_palette},
  };
  for (const auto& c : cases) {
    auto r = nivar_run(Layout::Linear, c.args);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, "Loading...\n\r");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screen(), pic);
    EXPECT_EQ(dac(), c.dac) << c.args.back();
    EXPECT_EQ(picture::vga().mode, 3);  // back in text mode after the key
  }
  // A short source shows zeros behind its data.
  write_bytes(dir / "HALF.RAW", std::vector<std::uint8_t>(pic.begin(), pic.begin() + 32000));
  nivar_run(Layout::Linear, {at("HALF.RAW"), at("PIC.PAL")});
  std::vector<std::uint8_t> half(pic.begin(), pic.begin() + 32000);
  half.resize(64000, 0);
  EXPECT_EQ(screen(), half);
}

// Every box width, each with a random height, in both programs and modes:
// the view of a cut shows the covered part of the picture in place.
TEST_F(NivarViews, CutThenViewGivesBackTheCoveredArea) {
  const unsigned seed = 4711;
  std::mt19937 random(seed);
  for (Layout layout : {Layout::Linear, Layout::Planar}) {
    for (bool vertical : {false, true}) {
      for (int W = 1; W <= 320; ++W) {
        int H = 1 + static_cast<int>(random() % 200);
        std::string w = "-" + std::to_string(W), h = "-" + std::to_string(H);
        std::string trace = (layout == Layout::Planar ? "nivarp " : "nivar ") + w + " " + h +
                            (vertical ? " vertical" : "") + ", seed " + std::to_string(seed);
        SCOPED_TRACE(trace);
        std::filesystem::remove(dir / "OUT.BOX");
        std::vector<std::string> cut_arguments = {at("PIC.RAW"), at("OUT.BOX"), w, h};
        if (vertical) cut_arguments.push_back("-V");
        auto cut = nivar_run(layout, cut_arguments);
        ASSERT_EQ(cut.status, 0) << cut.err;
        size_t boxes = static_cast<size_t>(320 / W) * (200 / H);
        ASSERT_EQ(read_bytes(dir / "OUT.BOX").size(), boxes * W * H);

        auto view =
            nivar_run(layout, {at("OUT.BOX"), at("PIC.PAL"), w, h, vertical ? "-BV" : "-B"});
        ASSERT_EQ(view.status, 0) << view.err;
        ASSERT_EQ(screen(), covered(pic, W, H));
        ASSERT_EQ(dac(), pal);
      }
    }
  }
}

TEST_F(NivarViews, BoxViewEdgeCases) {
  // Five 32x32 boxes fill the first five places of the top box row.
  nivar_run(Layout::Linear, {at("PIC.RAW"), at("FIVE.BOX"), "-32", "-32", "-5"});
  auto r = nivar_run(Layout::Linear, {at("FIVE.BOX"), at("PIC.PAL"), "-32", "-32", "-B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Loading...\n\r");
  std::vector<std::uint8_t> five(64000, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 160; ++x) five[y * 320 + x] = pic[y * 320 + x];
  EXPECT_EQ(screen(), five);

  // A file shorter than one box still shows that box, zeros behind its data.
  write_bytes(dir / "TINY.BOX", {9, 8, 7});
  nivar_run(Layout::Linear, {at("TINY.BOX"), at("PIC.PAL"), "-2", "-2", "-B"});
  std::vector<std::uint8_t> tiny(64000, 0);
  tiny[0] = 9, tiny[1] = 8, tiny[320] = 7;
  EXPECT_EQ(screen(), tiny);

  // Cut in vertical mode and viewed in the horizontal: each square box transposed.
  nivar_run(Layout::Linear, {at("PIC.RAW"), at("V.BOX"), "-16", "-16", "-V"});
  nivar_run(Layout::Linear, {at("V.BOX"), at("PIC.PAL"), "-16", "-16", "-B"});
  auto shown = screen();
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 320; ++x) {
      int bx = x / 16 * 16, by = y / 16 * 16;
      ASSERT_EQ(shown[y * 320 + x], pic[(by + x - bx) * 320 + bx + y - by]) << x << "," << y;
    }

  // A planar file viewed by the linear program: each box row as its planes side by side.
  nivar_run(Layout::Planar, {at("PIC.RAW"), at("P.BOX"), "-16", "-16"});
  nivar_run(Layout::Linear, {at("P.BOX"), at("PIC.PAL"), "-16", "-16", "-B"});
  const int planes[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  shown = screen();
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(shown[y * 320 + x], pic[y * 320 + x / 16 * 16 + planes[x % 16]]) << x << "," << y;
}

// A real picture cut into 16x16 tiles by each program in each mode, and each
// box file viewed by the same program: the snapshot of the screen is the
// picture where the tiles cover it, and color 0 in the 8 rows below.
TEST(NivarSnapshots, TilesOfARealPictureShowThePicture) {
  TempDir dir;
  auto pic = testing_support::read_fixture("pics/astronaut.RAW");
  auto pal = testing_support::read_fixture("pics/astronaut.PAL");
  ASSERT_EQ(pic.size(), 64000u);
  write_bytes(dir / "ASTRO.RAW", pic);
  write_bytes(dir / "ASTRO.PAL", pal);

  std::string expected;  // RGB as the snapshot shows it
  for (int i = 0; i < 64000; ++i) {
    int entry = i < 192 * 320 ? pic[i] : 0;
    for (int k = 0; k < 3; ++k) expected += static_cast<char>(pal[3 * entry + k] * 255 / 63);
  }
  int shown = 0;
  for (std::string binary : {NIVAR_BIN, NIVARP_BIN}) {
    for (std::string mode : {"", "V"}) {
      std::string trace = binary + " " + mode;
      SCOPED_TRACE(trace);
      std::vector<std::string> cut = {"ASTRO.RAW", "TILES.BOX", "-16", "-16"};
      if (!mode.empty()) cut.push_back("-V");
      std::filesystem::remove(dir / "TILES.BOX");
      auto c = run(binary, cut, "", dir.path());
      ASSERT_EQ(c.status, 0) << c.err;
      ASSERT_EQ(read_bytes(dir / "TILES.BOX").size(), 61440u);

      std::string snaps = dir / ("snap" + std::to_string(shown++));
      std::filesystem::create_directory(snaps);
      auto v = run(binary, {"TILES.BOX", "ASTRO.PAL", "-16", "-16", "-B" + mode}, "", dir.path(),
                   {"VGA13H_SNAPSHOT=" + snaps});
      ASSERT_EQ(v.status, 0) << v.err;
      std::string png = snaps + "/0001.png";
      if (!testing_support::exists(png)) GTEST_SKIP() << "this build writes no snapshots";
      EXPECT_FALSE(testing_support::exists(snaps + "/0002.png"));  // one wait for a key
      auto rgb = run("/usr/bin/env", {"convert", png, "-depth", "8", "rgb:-"});
      ASSERT_EQ(rgb.status, 0) << rgb.err;
      ASSERT_EQ(rgb.out.size(), expected.size());
      EXPECT_TRUE(rgb.out == expected) << "the screen differs from the picture";
    }
  }
}
