// The palette usage view and its text, compared pixel for pixel with
// screens drawn here from the font's table and the view's layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "morva/fonts.h"
#include "morva/gfxtext.h"
#include "morva/state.h"
#include "morva/usageview.h"
#include "picture/lbm.h"
#include "picture/vga.h"
#include "platform/keyboard.h"
#include "support/image.h"
#include "support/messages.h"
#include "support/png.h"
#include "support/run.h"

namespace {

using Screen = std::vector<std::uint8_t>;

// The font's table: each glyph's five rows from the top, a row's three
// pixels as bits (4 left, 2 middle, 1 right).
const char GLYPH_TABLE[] =
    "A75755 B65657 C75457 D65556 E74647 F74644 G74557 H55755 I72227 J11157 K55655 L44447 "
    "M57555 N65555 O75557 P75744 Q75571 R75655 S74717 T72222 U55557 V55552 W55575 X55255 "
    "Y55722 Z71247 075557 126227 271747 371317 455711 574717 674757 771311 875757 975717 "
    ":02020 -00700 .00002 \\44211 <12421 >42124 =07070 _00007 /11244 [64446 ]31113";

const char* glyph_rows(char c) {
  for (size_t i = 0; i + 6 <= sizeof GLYPH_TABLE - 1; i += 7)
    if (GLYPH_TABLE[i] == c) return GLYPH_TABLE + i + 1;
  return nullptr;
}

// A screen drawn by the rules, independently of the code under test.
struct Expected {
  Screen px = Screen(64000, 0);

  void put(long offset, int color) {
    if (offset >= 0 && offset < 64000) px[offset] = static_cast<std::uint8_t>(color);
  }
  void text(int x, int y, int color, const std::string& t) {
    for (size_t i = 0; i < t.size() && i < 255; ++i) {
      const char* rows = glyph_rows(t[i]);
      if (!rows) continue;
      for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 3; ++k)
          if ((rows[r] - '0') & (4 >> k)) put((y + r) * 320L + x + 4 * long(i) + k, color);
    }
  }
  void square(int x, int y, int size, int color) {
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i) put((y + j) * 320L + x + i, color);
  }
  void frame(int x, int y, int size, int color) {
    for (int i = 0; i < size; ++i) {
      put(y * 320L + x + i, color);
      put((y + size - 1) * 320L + x + i, color);
      put((y + i) * 320L + x, color);
      put((y + i) * 320L + x + size - 1, color);
    }
  }
};

void fill_screen(std::uint8_t value) { memset(picture::vga().memory, value, 64000); }

Screen screen_now() { return Screen(picture::vga().memory, picture::vga().memory + 64000); }

// Where two screens differ first, for a readable failure.
std::string first_difference(const Screen& got, const Screen& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") is " +
             std::to_string(got[i]) + ", expected " + std::to_string(want[i]);
  return "same";
}

TEST(GraphicsText, EveryCharacterDrawsItsTableGlyph) {
  // "A" by the table's example, so the table is read the right way round.
  const char* art[5] = {"###.", "#.#.", "###.", "#.#.", "#.#."};
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(morva::fonts[4 * r + k], art[r][k] == '#' ? 1 : 0) << r << "," << k;

  fill_screen(0xEE);
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:-.\\<>=_/[]";
  morva::graphics_print(0, 10, 9, morva::fonts, "%s", all.c_str());
  Expected want;
  want.px.assign(64000, 0xEE);
  want.text(0, 10, 9, all);
  EXPECT_EQ(screen_now(), want.px) << first_difference(screen_now(), want.px);
}

TEST(GraphicsText, GapsWrapsAndLimits) {
  struct Case {
    int x, y, color;
    std::string text, drawn;
  } cases[] = {
      // No glyph: lower case and other punctuation keep their gap.
      {0, 0, 5, "Ab!~ c?D", "Ab!~ c?D"},
      // Past the right edge the ink goes on one row lower; the color's low byte counts.
      {300, 50, 0x1A5, "EDGE:42", "EDGE:42"},
      // Only 255 characters are drawn.
      {0, 100, 7, std::string(300, '8'), std::string(255, '8')},
      // Ink past the end of graphics memory is dropped.
      {312, 197, 3, "8888", "8888"},
  };
  for (const auto& c : cases) {
    fill_screen(0xEE);
    morva::graphics_print(c.x, c.y, c.color, morva::fonts, "%s", c.text.c_str());
    Expected want;
    want.px.assign(64000, 0xEE);
    want.text(c.x, c.y, c.color & 0xFF, c.drawn);
    EXPECT_EQ(screen_now(), want.px) << c.text << ": " << first_difference(screen_now(), want.px);
  }
  fill_screen(0);
  morva::graphics_print(0, 0, 1, morva::fonts, "%3d|%d", 7, -12);
  Expected want;
  want.text(0, 0, 1, "  7|-12");
  EXPECT_EQ(screen_now(), want.px) << first_difference(screen_now(), want.px);
}

struct Source {
  Screen picture = Screen(64000, 0);
  Screen palette = Screen(768, 0x80);
  int lbm = 0;
  const char* name = "PIC.RAW";
  const char* palette_name = "PIC.PAL";

  void triplet(int e, int r, int g, int b) {
    palette[3 * e] = static_cast<std::uint8_t>(r);
    palette[3 * e + 1] = static_cast<std::uint8_t>(g);
    palette[3 * e + 2] = static_cast<std::uint8_t>(b);
  }
};

// Runs the view as the command line does: graphics on, the palette, the view.
std::vector<Screen> show_usage(const Source& src, int mode, std::vector<int> keys,
                               size_t* unread = nullptr) {
  testing_support::InProcess io;
  testing_support::CodeKeyboard codes(std::move(keys));
  std::vector<Screen> screens;  // as they were at each wait for a key
  testing_support::WatchingKeyboard keyboard(codes, [&] { screens.push_back(screen_now()); });
  testing_support::KeyboardInstalled installed(keyboard);
  morva::LoadedSource source;
  source.loaded = 64000;
  source.format = src.lbm == 1 ? picture::PictureFormat::Lbm : picture::PictureFormat::Raw;
  source.palette_source = src.lbm == 1 ? morva::PaletteSource::Inside : morva::PaletteSource::File;
  source.name = src.name;
  source.palette_name = src.palette_name;
  source.picture = testing_support::source_image(src.picture, src.palette);
  picture::set_mode_13h(picture::Graphics::On);
  picture::load_dac(src.palette.data());
  morva::show_palette_usage(source, morva::fonts, mode);
  picture::set_mode_13h(picture::Graphics::Off);
  if (unread) *unread = codes.unread();
  return screens;
}

// The values a view shows, as text; no palette file for an LBM source,
// and an estimate only there.
struct Stats {
  std::string picture, palette = "", used, entry_range, entry_integrity, redundant_entries, found,
                       color_range, estimate = "", table_integrity, redundant_triplets;
};

// The statistics lines at x 0 by their row.
std::vector<std::pair<int, std::string>> stat_lines(const Stats& st) {
  std::vector<std::pair<int, std::string>> lines = {
      {0, "PICTURE FILE : " + st.picture},
      {20, "PICTURE CHARACTERISTICS:"},
      {24, "-----------------------"},
      {31, "COLORS USED           : " + st.used},
      {38, "COLOR ENTRY RANGE     : " + st.entry_range},
      {45, "COLOR ENTRY INTEGRITY : " + st.entry_integrity},
      {52, "REDUNDANT ENTRIES     : " + st.redundant_entries},
      {63, "PALETTE CHARACTERISTICS:"},
      {67, "-----------------------"},
      {74, "COLORS FOUND          : " + st.found},
      {81, "COLOR RANGE           : " + st.color_range}};
  if (!st.palette.empty()) lines.push_back({7, "PALETTE FILE : " + st.palette});
  int y = 88;
  if (!st.estimate.empty()) {
    lines.push_back({88, "LBM PALETTE ESTIMATE  :" + st.estimate});
    y = 95;
  }
  lines.push_back({y, "COLOR TABLE INTEGRITY : " + st.table_integrity});
  lines.push_back({y + 7, "REDUNDANT TRIPLETS    : " + st.redundant_triplets});
  return lines;
}

// What a view shows: its statistics, the text color and the used entries.
struct View {
  Stats stats;
  int color;
  std::vector<int> used;
};

Screen expected_view(const Source& src, const View& v, bool markers) {
  Expected e;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) e.px[y * 320 + 160 + x] = src.picture[2 * y * 320 + 2 * x];
  for (const auto& [y, text] : stat_lines(v.stats)) e.text(0, y, v.color, text);
  e.text(160, 107, v.color, "SPACE TOGGLES THE SQUARE MARKERS ON/OFF");
  const std::pair<int, const char*> columns[] = {{22, "0"},   {58, "4"},   {94, "8"},
                                                 {128, "12"}, {164, "16"}, {200, "20"},
                                                 {236, "24"}, {272, "28"}};
  for (const auto& [x, label] : columns) e.text(x, 119, v.color, label);
  const char* rows[] = {"  0", " 32", " 64", " 96", "128", "160", "192", "224"};
  for (int r = 0; r < 8; ++r) e.text(2, 131 + 9 * r, v.color, rows[r]);
  for (int entry = 0; entry < 256; ++entry)
    e.square(22 + 9 * (entry % 32), 131 + 9 * (entry / 32), 4, entry);
  for (int entry : v.used) {
    int x = 22 + 9 * (entry % 32), y = 131 + 9 * (entry / 32);
    if (markers) {
      e.frame(x - 1, y - 1, 6, 0);
      e.frame(x - 2, y - 2, 8, v.color);
    } else {
      e.square(x - 1, y - 1, 6, entry);
    }
  }
  return e.px;
}

void expect_screens(const std::vector<Screen>& got, const Source& src, const View& v,
                    const std::vector<bool>& markers) {
  ASSERT_EQ(got.size(), markers.size());
  for (size_t i = 0; i < got.size(); ++i) {
    Screen want = expected_view(src, v, markers[i]);
    EXPECT_TRUE(got[i] == want) << "wait " << i << ": " << first_difference(got[i], want);
  }
}

// A raw picture using 3, 4, 9 on its even pixels and 40 on all others, so a
// half-size copy taken from the wrong pixels shows. 4 and 9 share a triplet;
// the palette holds 0..99 without 50, 20 and 21 alike, 77 the brightest.
Source raw_source() {
  Source src;
  src.name = "ART/PIC_1.RAW";
  src.palette_name = "ART/PIC_1.PAL";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      src.picture[y * 320 + x] = (x % 2 || y % 2) ? 40 : x < 2 * y ? 3 : x < 400 - y ? 4 : 9;
  for (int e = 0; e < 100; ++e) src.triplet(e, e % 64, e / 64, 5);
  src.triplet(50, 0x80, 0x80, 0x80);
  src.triplet(4, 10, 20, 30);
  src.triplet(9, 10, 20, 30);
  src.triplet(20, 1, 2, 3);
  src.triplet(21, 1, 2, 3);
  src.triplet(77, 63, 63, 0);
  return src;
}

const View RAW_VIEW = {{.picture = "ART/PIC_1.RAW",
                        .palette = "ART/PIC_1.PAL",
                        .used = "4",
                        .entry_range = "3 - 40",
                        .entry_integrity = "DISCONTINUOUS",
                        .redundant_entries = "1",
                        .found = "99",
                        .color_range = "0 - 99",
                        .table_integrity = "DISCONTINUOUS",
                        .redundant_triplets = "2"},
                       77,
                       {3, 4, 9, 40}};

// An LBM picture using 16..47 with a full palette: a run of ten alike
// triplets in front and a pair alike at 60 and 61 behind.
Source lbm_source() {
  Source src;
  src.lbm = 1;
  src.name = "PIC.LBM";
  src.palette_name = "";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      src.picture[y * 320 + x] =
          static_cast<std::uint8_t>(16 + ((x + 3 * y) / 7 + x % 2 * 5 + y % 2 * 11) % 32);
  for (int e = 0; e < 256; ++e) src.triplet(e, e & 63, e >> 6, 7);
  for (int e = 0; e < 10; ++e) src.triplet(e, 1, 2, 3);
  src.triplet(61, 60, 0, 7);
  return src;
}

View lbm_view() {
  View v = {{.picture = "PIC.LBM",
             .used = "32",
             .entry_range = "16 --> 47",
             .entry_integrity = "CONTINUOUS",
             .redundant_entries = "0",
             .found = "256",
             .color_range = "0 --> 255",
             .estimate = "[10 --> 59]",
             .table_integrity = "CONTINUOUS",
             .redundant_triplets = "10"},
            63,  // (63,0,7): 62 + 2 + 4 from (1,2,3)
            {}};
  for (int e = 16; e <= 47; ++e) v.used.push_back(e);
  return v;
}

TEST(ShowPaletteUsage, RawSourceSpaceTogglesTheMarkers) {
  Source src = raw_source();
  size_t unread = 0;
  auto screens = show_usage(src, 0, {' ', ' ', 'x', ' '}, &unread);
  expect_screens(screens, src, RAW_VIEW, {false, true, false});
  EXPECT_EQ(unread, 1u);
}

TEST(ShowPaletteUsage, LbmSourceStartsWithMarkersForQ) {
  Source src = lbm_source();
  auto screens = show_usage(src, 'Q', {' '});
  expect_screens(screens, src, lbm_view(), {true, false});
}

TEST(ShowPaletteUsage, OnlyEntryZeroAndAModeThatNeverShowsMarkers) {
  // Entry 0 alike in 0..254: 254 redundant triplets, still one color group.
  Source src;
  src.name = "ZERO.RAW";
  src.palette_name = "ZERO.PAL";
  for (int e = 0; e < 255; ++e) src.triplet(e, 0, 0, 0);
  src.triplet(255, 1, 2, 3);
  View v = {{.picture = "ZERO.RAW",
             .palette = "ZERO.PAL",
             .used = "1",
             .entry_range = "0 --> 0",
             .entry_integrity = "CONTINUOUS",
             .redundant_entries = "0",
             .found = "256",
             .color_range = "0 --> 255",
             .table_integrity = "CONTINUOUS",
             .redundant_triplets = "254"},
            255,
            {0}};
  auto screens = show_usage(src, 'X', {' ', ' '});
  expect_screens(screens, src, v, {false, false, false});
}

TEST(ShowPaletteUsage, TextColorIsTheEntryFarthestFromEntryZero) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::vector<int>>> triplets;  // over a palette of (4,5,6)
    int color;
  } cases[] = {
      {"all alike: entry 0, so no text shows", {}, 0},
      {"ties keep the lower entry", {{9, {40, 5, 6}}, {5, {4, 41, 6}}, {7, {4, 5, 20}}}, 5},
      {"components count modulo 64", {{3, {0x44, 0x45, 0x46}}, {4, {5, 5, 6}}}, 4},
      {"an unused triplet counts as black",
       {{0, {63, 63, 63}}, {2, {0, 0, 0}}, {3, {0x80, 0, 0}}},
       2},
  };
  for (const auto& c : cases) {
    Source src;
    for (int e = 0; e < 256; ++e) src.triplet(e, 4, 5, 6);
    for (const auto& [e, t] : c.triplets) src.triplet(e, t[0], t[1], t[2]);
    Screen shown = show_usage(src, 0, {}).at(0);
    // Ink of the "P" of "PICTURE" at the top left corner.
    EXPECT_EQ(shown[0], c.color) << c.what;
    if (c.color == 0) {
      for (int y = 0; y < 119; ++y)
        for (int x = 0; x < 160; ++x) ASSERT_EQ(shown[y * 320 + x], 0) << c.what;
    }
  }
}

TEST(ShowPaletteUsage, AnyKeyButSpaceEndsTheView) {
  // Alt-D comes as 0 and scan code 20h: an extended key, not SPACE.
  const std::vector<int> enders[] = {{27}, {3}, {13}, {'x'}, {0, 0x20}, {0, 59}};
  Source src = raw_source();
  for (const auto& keys : enders) {
    std::vector<int> codes = keys;
    codes.push_back(' ');
    size_t unread = 0;
    EXPECT_NO_THROW(show_usage(src, 'Q', codes, &unread));
    EXPECT_EQ(unread, 1u) << "key " << keys[0] << (keys.size() > 1 ? " extended" : "");
  }
}

const std::string RAW_OUT = testing_support::LOADING + "\r";
const std::string LBM_OUT = testing_support::LOADING + "\rDecoding...\r";

// The program as a user runs it, with the snapshots a user would keep.
TEST(MorvaUsageView, CommandLinesShowTheViewAsSnapshots) {
  testing_support::TempDir dir;
  Source src = raw_source();
  mkdir((dir / "art").c_str(), 0755);
  testing_support::write_bytes(dir / "art/pic_1.raw", src.picture);
  testing_support::write_bytes(dir / "art/pic_1.pal", src.palette);
  Source lbm = lbm_source();
  std::vector<std::uint8_t> file =
      picture::encode_lbm(lbm.picture.data(), 320, 200, lbm.palette.data(), 1);
  testing_support::write_bytes(dir / "PIC.LBM", file);
  testing_support::write_bytes(dir / "LBM.PAL", lbm.palette);
  const View lbm_shows = lbm_view();
  // The same picture as a PNG: its palette comes with it, but the estimate
  // is for LBM files only.
  ASSERT_EQ(testing_support::run(MORVA_BIN, {"PIC.LBM", "/PNG"}, "", dir.path()).status, 0);
  Source png = lbm;
  png.name = "PIC.PNG";
  View png_shows = lbm_shows;
  png_shows.stats.picture = "PIC.PNG";
  png_shows.stats.estimate = "";

  struct Case {
    std::vector<std::string> args;
    const Source& src;
    const View& view;
    std::vector<bool> markers;
    std::string out;
  } cases[] = {
      {{"art/pic_1.raw", "/U"}, src, RAW_VIEW, {false, true}, RAW_OUT},
      {{"art/pic_1.raw", "-uq"}, src, RAW_VIEW, {true, false}, RAW_OUT},
      {{"art/pic_1.raw", "/UX"}, src, RAW_VIEW, {false, false}, RAW_OUT},
      {{"art/pic_1.raw", "art/pic_1.pal", "/UQ"}, src, RAW_VIEW, {true, false}, RAW_OUT},
      {{"PIC.LBM", "/UQ"}, lbm, lbm_shows, {true, false}, LBM_OUT},
      // A named palette replaces the file's own; still no palette line.
      {{"PIC.LBM", "LBM.PAL", "/U"}, lbm, lbm_shows, {false, true}, LBM_OUT},
      {{"PIC.PNG", "/U"}, png, png_shows, {false, true}, RAW_OUT},
  };
  int run = 0;
  for (const auto& c : cases) {
    std::string shots = dir / ("shots" + std::to_string(++run));
    auto result =
        testing_support::run(MORVA_BIN, c.args, " x", dir.path(), {"VGA13H_SNAPSHOT=" + shots});
    std::string line = c.args[0] + " " + c.args[1];
    EXPECT_EQ(result.status, 0) << line;
    EXPECT_EQ(result.out, c.out) << line;
    EXPECT_EQ(result.err, "") << line;
    for (size_t i = 0; i < c.markers.size(); ++i) {
      char name[32];
      snprintf(name, sizeof name, "/%04zu.png", i + 1);
      testing_support::Png png = testing_support::read_png(shots + name);
      ASSERT_TRUE(png.ok) << line << name;
      ASSERT_EQ(png.palette.size(), 256u);
      for (int e : {0, c.view.color})
        EXPECT_EQ(png.palette[e].blue, c.src.palette[3 * e + 2] * 255 / 63) << line << e;
      Screen want = expected_view(c.src, c.view, c.markers[i]);
      EXPECT_TRUE(png.pixels == want) << line << name << ": " << first_difference(png.pixels, want);
    }
    EXPECT_FALSE(testing_support::exists(shots + "/0003.png")) << line;
  }
}

}  // namespace
