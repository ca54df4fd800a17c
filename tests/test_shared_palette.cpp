// One palette for many pictures (/S), run as a user runs it: the palette's
// fit of each picture against pngquant's palette of the pictures in one
// sheet, the entries an existing palette keeps, sources of every kind and
// size, and the command lines that are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"
#include "vga/palette.h"

using testing_support::Bytes;
using testing_support::fixture;
using testing_support::folder_names;
using testing_support::mean_deltae;
using testing_support::read_bytes;
using testing_support::read_rgb_png;
using testing_support::Rgb;
using testing_support::run;
using testing_support::RunResult;
using testing_support::shown;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::vector<std::string> set_pictures(const std::string& set) {
  std::vector<std::string> paths;
  const std::string folder = std::string(FIXTURES_DIR) + "/sets/" + set;
  for (const std::string& name : folder_names(folder)) paths.push_back(folder + "/" + name);
  return paths;
}

RunResult shared(const std::vector<std::string>& sources, const std::string& range,
                 const std::string& target, const std::string& dir, const std::string& keys = "") {
  std::vector<std::string> args = sources;
  args.push_back(range);
  args.push_back(target);
  return run(MORVA_BIN, args, keys, dir);
}

// The mean over the pictures of each one's mean CIEDE2000 once fitted to
// the palette (as /F fits a true-colour picture: each pixel its nearest).
double fit_error(const std::vector<Rgb>& pictures, const Bytes& palette) {
  double sum = 0;
  for (const Rgb& rgb : pictures) {
    Bytes indices(rgb.size() / 3);
    colour::fit_nearest(rgb.data(), static_cast<int>(indices.size()), palette.data(),
                        indices.data());
    sum += mean_deltae(rgb, shown(indices, palette));
  }
  return sum / static_cast<double>(pictures.size());
}

// pngquant's palette for the pictures made into one sheet: every pixel of
// every picture once, in a strip 320 wide (the last row filled up from the
// start), so that it counts the same pixels /S counts. Its 8-bit entries
// are read as a palette file's are, at 6 bits (v >> 2).
Bytes pngquant_palette(const std::vector<Rgb>& pictures, const TempDir& dir) {
  Rgb sheet;
  for (const Rgb& rgb : pictures) sheet.insert(sheet.end(), rgb.begin(), rgb.end());
  const std::size_t row_bytes = 3 * 320;
  for (std::size_t i = 0; sheet.size() % row_bytes != 0; i += 3)
    sheet.insert(sheet.end(), sheet.begin() + i, sheet.begin() + i + 3);
  EXPECT_TRUE(testing_support::write_rgb_png(dir / "sheet.png", 320,
                                             static_cast<int>(sheet.size() / row_bytes), sheet));
  auto r = run("/usr/bin/env",
               {"pngquant", "--nofs", "--posterize", "2", "--force", "--output", "q.png", "256",
                "sheet.png"},
               "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err << " (scripts/setup.sh installs pngquant)";
  testing_support::Png q = testing_support::read_png(dir / "q.png");
  Bytes palette(768, 0x80);
  for (std::size_t e = 0; e < q.palette.size() && e < 256; ++e) {
    palette[3 * e] = q.palette[e].red >> 2;
    palette[3 * e + 1] = q.palette[e].green >> 2;
    palette[3 * e + 2] = q.palette[e].blue >> 2;
  }
  return palette;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A palette of 16 interface colours at 0..15, the rest unused.
Bytes interface_palette() {
  Bytes pal(768, 0x80);
  for (int e = 0; e < 16; ++e) {
    pal[3 * e] = static_cast<std::uint8_t>(e * 4);
    pal[3 * e + 1] = static_cast<std::uint8_t>(63 - e * 4);
    pal[3 * e + 2] = static_cast<std::uint8_t>(e % 2 ? 63 : 0);
  }
  return pal;
}

}  // namespace

// The goal: on each set, the mean error of the pictures fitted to the /S
// palette at or below the same with pngquant's palette of the sheet.
TEST(SharedPalette, FitsTheSetsAsWellAsPngquantsPaletteOfTheSheet) {
  for (const char* set : {"sprites", "scenes"}) {
    TempDir dir;
    std::vector<std::string> paths = set_pictures(set);
    ASSERT_GE(paths.size(), 10u) << set;
    std::vector<Rgb> pictures;
    for (const std::string& p : paths) pictures.push_back(read_rgb_png(p));

    auto r = shared(paths, "/S", "game.pal", dir.path());
    ASSERT_EQ(r.status, 0) << set << r.err;
    Bytes ours = read_bytes(dir / "game.pal");
    ASSERT_EQ(ours.size(), 768u);
    double mine = fit_error(pictures, ours);
    double theirs = fit_error(pictures, pngquant_palette(pictures, dir));
    EXPECT_LE(mine, theirs) << set;
    RecordProperty(std::string(set) + "_ours", std::to_string(mine));
    RecordProperty(std::string(set) + "_pngquant", std::to_string(theirs));
    std::fprintf(stderr, "%-8s /S %.4f  pngquant sheet %.4f  ratio %.3f\n", set, mine, theirs,
                 mine / theirs);
  }
}

// With an existing palette the entries outside a-b stay as they were and
// count as colours of the pictures: no new entry repeats one of them, and
// the pixels of those colours take them. Without one they are unused.
TEST(SharedPalette, KeepsTheEntriesOutsideTheRange) {
  TempDir dir;
  std::vector<std::string> sprites = set_pictures("sprites");
  Bytes ui = interface_palette();
  // A picture of the interface colours beside the sprites.
  Rgb panel;
  for (int i = 0; i < 64 * 64; ++i)
    for (int c = 0; c < 3; ++c) panel.push_back(vga::eight_bits(ui[3 * (i / 256) + c]));
  ASSERT_TRUE(testing_support::write_rgb_png(dir / "panel.png", 64, 64, panel));
  sprites.push_back(dir / "panel.png");

  write_bytes(dir / "game.pal", ui);
  auto r = shared(sprites, "/S:16-255", "game.pal", dir.path(), "y");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "A file by the name game.pal already exists! Replace? (Y/N)"));
  EXPECT_TRUE(contains(r.out, "240 entries made at 16-255, 16 kept from game.pal.")) << r.out;
  Bytes pal = read_bytes(dir / "game.pal");
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_TRUE(std::equal(ui.begin(), ui.begin() + 48, pal.begin()));
  std::set<std::vector<std::uint8_t>> kept, made;
  for (int e = 0; e < 16; ++e) kept.insert({pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]});
  for (int e = 16; e < 256; ++e) {
    ASSERT_NE(pal[3 * e], 0x80) << e;
    std::vector<std::uint8_t> t{pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]};
    EXPECT_EQ(kept.count(t), 0u) << "entry " << e << " repeats a kept colour";
    made.insert(t);
  }
  EXPECT_EQ(made.size(), 240u);
  Bytes indices(64 * 64);
  colour::fit_nearest(panel.data(), 64 * 64, pal.data(), indices.data());
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(indices[i], i / 256) << i;

  // No palette yet: 0-15 stay unused.
  r = shared(set_pictures("sprites"), "/S:16-255", "new.pal", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "240 entries made at 16-255.")) << r.out;
  pal = read_bytes(dir / "new.pal");
  for (int e = 0; e < 16; ++e) EXPECT_EQ(pal[3 * e], 0x80) << e;
}

// Sources of every kind and of their own sizes, counted pixel for pixel:
// few colours in all are taken exactly, each at its nearest 6-bit value.
// The palette is written in the target's format.
TEST(SharedPalette, TakesSourcesOfEveryKindAndSize) {
  TempDir dir;
  // A raw picture with its palette, an LBM file, small indexed PNGs and a
  // true-colour one: fewer than 156 colours together.
  write_bytes(dir / "horse.raw", testing_support::read_fixture("pics/horse.RAW"));
  write_bytes(dir / "horse.pal", testing_support::read_fixture("pics/horse.PAL"));
  std::vector<std::string> sources = {"horse.raw", fixture("lbm/astronaut16.ppmtoilbm-map-rle.LBM"),
                                      fixture("formats/astronaut16-70x46.im.png"),
                                      fixture("sets/sprites/granite-tile.png")};
  Rgb small = {200, 100, 50, 10, 250, 128};  // 2x1, true colour
  ASSERT_TRUE(testing_support::write_rgb_png(dir / "two.png", 2, 1, small));
  sources.push_back("two.png");
  auto r = shared(sources, "/S:100-255", "game.hex", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const long pixels = 64000 + 64000 + 70 * 46 + 32 * 32 + 2;
  EXPECT_TRUE(contains(r.out, "5 pictures of " + std::to_string(pixels) + " pixels")) << r.out;

  // The hex list holds entries 0 to the last used (here 100 on), unused
  // ones black; it reads back as the same colours as the raw palette.
  r = shared(sources, "/S:100-255", "game.pal", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes pal = read_bytes(dir / "game.pal");
  Bytes hex = read_bytes(dir / "game.hex");
  std::string text(hex.begin(), hex.end());
  std::set<std::string> hex_colours, palette_colours;
  for (std::size_t at = 0; at + 6 <= text.size(); at = text.find('\n', at) + 1) {
    hex_colours.insert(text.substr(at, 6));
    if (text.find('\n', at) == std::string::npos) break;
  }
  int used = 0;
  for (int e = 0; e < 256; ++e) {
    if (pal[3 * e] == 0x80) continue;
    ++used;
    char six[7];
    std::snprintf(six, sizeof six, "%02x%02x%02x", vga::eight_bits(pal[3 * e]),
                  vga::eight_bits(pal[3 * e + 1]), vga::eight_bits(pal[3 * e + 2]));
    palette_colours.insert(six);
  }
  for (const std::string& c : palette_colours) EXPECT_EQ(hex_colours.count(c), 1u) << c;
  // Exactly: each colour of the sources is an entry at its nearest 6-bit
  // value, 200 as 49, not 200 >> 2 = 50.
  EXPECT_LT(used, 156);
  auto has = [&](int r6, int g6, int b6) {
    for (int e = 100; e < 256; ++e)
      if (pal[3 * e] == r6 && pal[3 * e + 1] == g6 && pal[3 * e + 2] == b6) return true;
    return false;
  };
  EXPECT_TRUE(has(49, 25, 12));
  EXPECT_TRUE(has(2, 62, 32));
}

// Refused with a message and status 1, and nothing written: an existing
// target stays as it was.
TEST(SharedPalette, RefusesBadLinesBeforeWritingAnything) {
  TempDir dir;
  write_bytes(dir / "a.png", read_bytes(fixture("sets/sprites/ball-red.png")));
  write_bytes(dir / "b.png", read_bytes(fixture("sets/sprites/ball-gold.png")));
  write_bytes(dir / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
  write_bytes(dir / "ui.pal", interface_palette());
  write_bytes(dir / "game.pal", interface_palette());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"/S", "game.pal"}, "no source is named"},
      {{"/S:16-255"}, "no source is named"},
      {{"a.png", "ui.pal", "/S", "game.pal"}, "Source ui.pal is a palette file"},
      {{"a.png", "game.pal", "/S", "game.pal"}, "Source game.pal is a palette file"},
      {{"a.png", "b.png", "/S", "b.png"}, "Target b.png is not a palette file"},
      {{"a.png", "/S:20-10", "game.pal"}, "Range /S:20-10 is out of order"},
      {{"a.png", "/S:16-256", "game.pal"}, "Value 256 is out of range!"},
      {{"a.png", "/S:300-301", "game.pal"}, "Value 300 is out of range!"},
      {{"a.png", "/S:16", "game.pal"}, "Invalid range /S:16"},
      {{"a.png", "/S:-5", "game.pal"}, "Invalid range /S:-5"},
      {{"a.png", "/SX", "game.pal"}, "Invalid switch /SX!"},
      {{"a.png", "/S", "/O", "game.pal"}, "Illegal combination of switches!"},
      {{"a.png", "missing.png", "/S", "game.pal"}, "File missing.png is not found!"},
      {{"a.png", "broken.png", "b.png", "/S", "game.pal"}, "Can't read broken.png"},
      {{"a.png", "GAME.PAL", "/S", "game.pal"}, "palette file"},
  };
  Bytes before = read_bytes(dir / "game.pal");
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    auto r = run(MORVA_BIN, c.args, "y", dir.path());
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_TRUE(contains(r.err, c.message)) << line << ": " << r.err;
    EXPECT_FALSE(contains(r.out, "Creating")) << line << r.out;
    EXPECT_EQ(read_bytes(dir / "game.pal"), before) << line;
  }
}

// The man page's loop: the palette made for the sprites, each sprite then
// fitted to it with /FD /Y and written to out/, with no one at the keyboard.
TEST(SharedPalette, ThenTheLoopFitsEverySprite) {
  TempDir dir;
  auto r = run(
      "/bin/sh",
      {"-c", "mkdir sprites out && cp '" + std::string(FIXTURES_DIR) +
                 "'/sets/sprites/ball-*.png sprites/ && '" MORVA_BIN
                 "' sprites/*.png /S:16-255 game.pal /Y && for f in sprites/*.png; do '" MORVA_BIN
                 "' \"$f\" game.pal /FD /Y \"out/$(basename \"$f\")\" || exit 1; done"},
      "", dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Bytes pal = read_bytes(dir / "game.pal");
  for (const char* name : {"ball-gold.png", "ball-green.png", "ball-red.png"}) {
    testing_support::Png out = testing_support::read_png(dir / ("out/" + std::string(name)));
    ASSERT_TRUE(out.ok) << name;
    // Written with the shared palette: every entry the sprite's pixels use
    // is one of game.pal's 16-255. (A sprite smaller than 320x200 is placed
    // at the top left of one, as every picture is today.)
    testing_support::Png sprite = testing_support::read_png(dir / ("sprites/" + std::string(name)));
    ASSERT_TRUE(sprite.ok && out.width >= sprite.width && out.height >= sprite.height) << name;
    std::set<int> used;
    for (png_uint_32 y = 0; y < sprite.height; ++y)
      for (png_uint_32 x = 0; x < sprite.width; ++x) used.insert(out.pixels[y * out.width + x]);
    for (int e : used) {
      EXPECT_GE(e, 16) << name;
      ASSERT_LT(static_cast<std::size_t>(e), out.palette.size()) << name;
      EXPECT_EQ(out.palette[e].red >> 2, pal[3 * e]) << name << " entry " << e;
    }
  }
}

// With /K:n the transparent pixels are left out and entry n with them:
// the colours of two sprites on a clear ground, and no black from the
// ground as they would show without the key.
TEST(SharedPalette, LeavesTransparentPixelsOutWithAKey) {
  TempDir dir;
  auto r = run("/usr/bin/env",
               {"convert-im6.q16", "-size", "40x40", "xc:none", "+antialias", "-fill",
                "rgb(200,30,30)", "-draw", "circle 20,20 20,6", "PNG32:red.png"},
               "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err << " (scripts/setup.sh installs ImageMagick)";
  r = run("/usr/bin/env",
          {"convert-im6.q16", "-size", "30x20", "xc:none", "-fill", "rgb(20,40,220)", "-draw",
           "rectangle 5,5 24,14", "PNG32:blue.png"},
          "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  auto colours = [&](const std::string& palette_name, int from) {
    std::set<std::vector<int>> c;
    Bytes pal = read_bytes(dir / palette_name);
    for (int e = from; e < 256; ++e)
      if (pal[3 * e] != 0x80) c.insert({pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]});
    return c;
  };
  const std::vector<int> red{49, 7, 7}, blue{5, 10, 54}, black{0, 0, 0};

  r = shared({"red.png", "blue.png", "/K:0"}, "/S", "keyed.pal", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Every pixel counted once: the opaque ones, and the clear ones left out.
  long opaque = 0, clear = 0;
  std::size_t at = r.out.find("2 pictures of ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "2 pictures of %ld pixels", &opaque), 1) << r.out;
  at = r.out.find(", entry 0 for the key (");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                        ", entry 0 for the key (%ld transparent pixels left out)", &clear),
            1)
      << r.out;
  EXPECT_GT(clear, 0);
  EXPECT_EQ(opaque + clear, 40 * 40 + 30 * 20);
  Bytes keyed = read_bytes(dir / "keyed.pal");
  EXPECT_EQ((Bytes{keyed.begin(), keyed.begin() + 3}), (Bytes{0, 0, 0}));  // the key, black
  EXPECT_EQ(colours("keyed.pal", 1), (std::set<std::vector<int>>{red, blue}));

  // Without the key the clear ground shows black, and black takes an entry.
  r = shared({"red.png", "blue.png"}, "/S", "plain.pal", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(colours("plain.pal", 0), (std::set<std::vector<int>>{red, blue, black}));

  // The key outside the range: entry 0 as the target has it (none: unused).
  r = shared({"red.png", "blue.png", "/K:0"}, "/S:1-255", "outside.pal", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "outside.pal")[0], 0x80);
  EXPECT_EQ(colours("outside.pal", 1), (std::set<std::vector<int>>{red, blue}));

  // A range of the key alone leaves no entry for the pictures.
  r = shared({"red.png", "/K:5"}, "/S:5-5", "none.pal", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "Entries 5-5 leave no entry for the pictures beside the key 5!"))
      << r.err;
  EXPECT_FALSE(testing_support::exists(dir / "none.pal"));
}
