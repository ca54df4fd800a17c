// /K:n, the key entry: transparent pixels of PNG, GIF and BMP sources take
// it, no other pixel does, and the PNG and GIF writers mark it transparent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colour/fit.h"
#include "colour/quantize.h"
#include "morva/commandline.h"
#include "picture/formats.h"
#include "picture/vga.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"

using testing_support::Bytes;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::shown;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

constexpr int W = 40, H = 20;

Bytes pics(const std::string& name) { return testing_support::read_fixture("pics/" + name); }

// A sprite of many colours whose opacities run through both sides of the
// edge: 0, 126, 127 clear; 128, 129, 200, 255 opaque. Its components are
// those that come back exactly from a reader's picture over black.
struct Sprite {
  Bytes rgba, own, shown_rgb, clear;  // own: the colours; shown_rgb: over black
};
Sprite sprite() {
  const int opacity[7] = {0, 127, 128, 255, 126, 129, 200};
  std::vector<std::uint8_t> exact;
  for (int c = 0; c < 256; ++c) {
    bool back = true;
    for (int a : {128, 129, 200}) back = back && (c * a / 255 * 255 + a / 2) / a == c;
    if (back) exact.push_back(static_cast<std::uint8_t>(c));
  }
  const size_t n = exact.size();
  Sprite s;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int a = opacity[(x + 2 * y) % 7];
      std::uint8_t c[3] = {exact[x * 3 % n], exact[(y * 6 + x) % n], exact[x * y % n]};
      s.rgba.insert(s.rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(a)});
      s.own.insert(s.own.end(), c, c + 3);
      for (int k = 0; k < 3; ++k) s.shown_rgb.push_back(static_cast<std::uint8_t>(c[k] * a / 255));
      s.clear.push_back(a < 128);
    }
  return s;
}

void write_sprite(const std::string& path, const Sprite& s) {
  testing_support::Png png;
  png.width = W;
  png.height = H;
  png.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  png.pixels = s.rgba;
  ASSERT_TRUE(testing_support::write_png(path, png));
}

colour::FitOptions keyed(int key, const Bytes& clear) {
  colour::FitOptions options;
  options.key = key;
  options.transparent = clear.empty() ? nullptr : clear.data();
  return options;
}

// A written picture file's indices and 6-bit palette, at its own size.
picture::Image decoded(const std::string& path, picture::PictureFormat format) {
  Bytes file = read_bytes(path);
  picture::Image image;
  std::string why;
  EXPECT_TRUE(picture::decode_picture(format, file.data(), file.size(), image, why)) << why;
  return image;
}

// The opacities of a written PNG's palette: every entry opaque but `key`.
void expect_key_marked(const testing_support::Png& png, int key) {
  ASSERT_TRUE(png.ok);
  ASSERT_GT(png.trns.size(), static_cast<size_t>(key));
  for (size_t e = 0; e < png.trns.size(); ++e)
    EXPECT_EQ(png.trns[e], static_cast<int>(e) == key ? 0 : 255) << e;
}

size_t count(const Bytes& picture, int entry) {
  return static_cast<size_t>(std::count(picture.begin(), picture.end(), entry));
}

class KeyEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    write_sprite(dir / "SPRITE.PNG", s);
    write_bytes(dir / "GAME.PAL", pal);
  }
  // Runs ImageMagick in the test folder and gives its output.
  std::string magick(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"convert-im6.q16"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run("/usr/bin/env", all, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  TempDir dir;
  Sprite s = sprite();
  Bytes pal = pics("astronaut16.PAL");
};

}  // namespace

// The key is the entry most of the sprite's pixels would take: with /K the
// opaque ones take other entries, in their own colours (not over black), the
// clear ones (alpha below 128) take it, and so does the screen beyond the
// sprite. Five parameters: /K rides along.
TEST_F(KeyEntry, ClearPixelsAndOnlyThoseTakeTheKeyInEveryFit) {
  Bytes nearest(W * H);
  colour::fit_nearest(s.own.data(), W * H, pal.data(), nearest.data());
  int key = 0;
  for (int e = 0; e < 256; ++e)
    if (count(nearest, e) > count(nearest, key)) key = e;
  ASSERT_GT(count(nearest, key), static_cast<size_t>(W * H / 10));

  for (const std::string fit : {"/F", "/FD", "/FO:60"}) {
    const std::string target = fit.substr(1, 2) + ".PNG";
    auto r = run(MORVA_BIN, {"SPRITE.PNG", "GAME.PAL", fit, "/K:" + std::to_string(key), target},
                 "\x1by", dir.path());
    ASSERT_EQ(r.status, 0) << fit << r.err;
    Bytes own(W * H);
    colour::FitOptions options = keyed(key, s.clear);
    if (fit == "/F") {
      colour::fit_nearest(s.own.data(), W * H, pal.data(), own.data(), options);
    } else if (fit == "/FD") {
      colour::fit_diffused(s.own.data(), W, H, pal.data(), own.data(), options);
    } else {
      options.strength = 60;
      colour::fit_ordered(s.own.data(), W, H, pal.data(), own.data(), options);
    }
    testing_support::Png png = testing_support::read_png(dir / target);
    expect_key_marked(png, key);
    EXPECT_EQ(png.width, static_cast<png_uint_32>(W)) << fit;
    EXPECT_EQ(png.pixels, own) << fit;
    EXPECT_EQ(count(own, key), static_cast<size_t>(std::count(s.clear.begin(), s.clear.end(), 1)))
        << fit;
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(own[i] == key, s.clear[i] != 0) << fit << i;
  }

  // Without /K, as before: every pixel as it shows over black, nothing marked.
  Bytes plain(W * H);
  colour::fit_nearest(s.shown_rgb.data(), W * H, pal.data(), plain.data());
  auto r = run(MORVA_BIN, {"SPRITE.PNG", "GAME.PAL", "/F", "P.PNG"}, "\x1by", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  testing_support::Png png = testing_support::read_png(dir / "P.PNG");
  EXPECT_TRUE(png.trns.empty());
  EXPECT_EQ(png.pixels, plain);
}

// An indexed source without transparency: the key entry, which many pixels
// have as their nearest colour, is given to none of them, with or without
// diffusion; the named palette is written as it is.
TEST_F(KeyEntry, NoOpaquePixelTakesTheKeyWhereverItIsNearest) {
  write_bytes(dir / "PIC.RAW", pics("wizard.RAW"));
  write_bytes(dir / "PIC.PAL", pics("wizard.PAL"));
  Bytes rgb = shown(pics("wizard.RAW"), pics("wizard.PAL"));
  Bytes plain(64000);
  colour::fit_nearest(rgb.data(), 64000, pal.data(), plain.data());
  int key = 0;
  for (int e = 0; e < 256; ++e)
    if (count(plain, e) > count(plain, key)) key = e;
  ASSERT_GT(count(plain, key), 6000u);

  for (bool diffused : {false, true}) {
    std::string target = diffused ? "D" : "N";
    auto r = run(MORVA_BIN,
                 {"PIC.RAW", "/k:" + std::to_string(key), "GAME.PAL", diffused ? "/FD" : "/F",
                  target + ".RAW"},
                 "\x1by", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes expected(64000);
    if (diffused)
      colour::fit_diffused(rgb.data(), 320, 200, pal.data(), expected.data(), keyed(key, {}));
    else
      colour::fit_nearest(rgb.data(), 64000, pal.data(), expected.data(), keyed(key, {}));
    Bytes out = read_bytes(dir / (target + ".RAW"));
    EXPECT_EQ(count(out, key), 0u) << diffused;
    EXPECT_EQ(out, expected) << diffused;
    EXPECT_EQ(read_bytes(dir / (target + ".PAL")), pal);
  }
}

// A GIF's transparent index, an LBM's transparent color and a PNG's tRNS
// (127 clear, 128 opaque) go to the key in the conversions; opaque pixels
// keep the colours they show, also those that stood on the key entry; GIF,
// LBM and PNG targets mark the key.
TEST_F(KeyEntry, IndexedSourcesBringTheirTransparencyToTheKey) {
  // Blue with a white dot on the left half, red on the right, red clear.
  magick({"-size", "24x8", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 11,7", "-fill",
          "white", "-draw", "point 3,3", "-transparent", "red", "T.GIF"});
  auto r = run(MORVA_BIN, {"T.GIF", "/K:5", "/PNG", "T"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  picture::Image t = decoded(dir / "T.PNG", picture::PictureFormat::Png);
  ASSERT_EQ(t.width, 24);
  ASSERT_EQ(t.height, 8);
  Bytes raw = t.indices, raw_palette(t.palette, t.palette + 768);
  Bytes rgb = shown(raw, raw_palette);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) {
      int i = y * 24 + x;
      bool opaque = x < 12;
      ASSERT_EQ(raw[i] == 5, !opaque) << x << "," << y;
      if (!opaque) continue;
      std::uint8_t want[3] = {255, 255, 255};
      if (x != 3 || y != 3) want[0] = want[1] = 0;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[3 * i + c], want[c]) << x << "," << y;
    }

  r = run(MORVA_BIN, {"T.GIF", "/GIF", "/K:5", "OUT"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(magick({"OUT.GIF", "-alpha", "extract", "-format", "%[fx:round(mean*w*h)]", "info:"}),
            "96");
  Bytes gif = read_bytes(dir / "OUT.GIF");
  picture::Image back;
  std::string why;
  ASSERT_TRUE(
      picture::decode_picture(picture::PictureFormat::Gif, gif.data(), gif.size(), back, why))
      << why;
  EXPECT_EQ(back.indices, raw);
  Bytes alpha(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) alpha[i] = raw[i] == 5 ? 0 : 255;
  EXPECT_EQ(back.alpha, alpha);
  // An LBM target names the key in its BMHD: masking 2, transparent color 5.
  r = run(MORVA_BIN, {"T.GIF", "/K:5", "/LBM", "OUT"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes lbm = read_bytes(dir / "OUT.LBM");
  ASSERT_GT(lbm.size(), 40u);
  EXPECT_EQ(std::string(lbm.begin() + 12, lbm.begin() + 16), "BMHD");
  EXPECT_EQ(lbm[29], 2);
  EXPECT_EQ(lbm[32] << 8 | lbm[33], 5);
  // Read back with another key, it brings its transparent pixels along.
  r = run(MORVA_BIN, {"OUT.LBM", "/K:9", "/PNG", "BACK"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes back9 = decoded(dir / "BACK.PNG", picture::PictureFormat::Png).indices;
  ASSERT_EQ(back9.size(), raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(back9[i] == 9, raw[i] == 5) << i;

  // A palette PNG: entry 0 at alpha 127 and entry 2 at 0 are clear, entry 1
  // at 128 is opaque and is the key asked for: its pixels move.
  testing_support::Png png;
  png.width = 8;
  png.height = 2;
  png.color_type = PNG_COLOR_TYPE_PALETTE;
  png.palette = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {100, 100, 100}};
  png.trns = {127, 128, 0};
  png.pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 3, 0, 0, 2, 2};
  ASSERT_TRUE(testing_support::write_png(dir / "P.PNG", png));
  r = run(MORVA_BIN, {"P.PNG", "/K:1", "/PNG", "KEYED"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  testing_support::Png out = testing_support::read_png(dir / "KEYED.PNG");
  expect_key_marked(out, 1);
  ASSERT_EQ(out.pixels.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    int x = i % 8, y = i / 8;
    int was = png.pixels[i];
    bool clear = was == 0 || was == 2;
    ASSERT_EQ(out.pixels[i] == 1, clear) << x << "," << y;
    if (clear) continue;
    // At the VGA's precision: 200 shows as 203, 100 as 101.
    const png_color& now = out.palette[out.pixels[i]];
    ASSERT_EQ(now.green, was == 1 ? 203 : 101) << x << "," << y;
    ASSERT_EQ(now.red, was == 1 ? 0 : 101) << x << "," << y;
  }
}

// A true-colour sprite loaded for a conversion: its opaque pixels keep their
// own colours (not over black) in the entries but the key, the clear ones and
// the screen beyond take the key, black. PNG and a 32-bit BMP with alpha
// agree. A picture of more colours is quantized into the other 255 entries.
TEST_F(KeyEntry, TrueColourLoadingLeavesTheKeyToTheClearPixels) {
  size_t clear = static_cast<size_t>(std::count(s.clear.begin(), s.clear.end(), 1));
  magick({"SPRITE.PNG", "BMP:SPRITE.BMP"});
  for (const char* source : {"SPRITE.PNG", "SPRITE.BMP"}) {
    auto r = run(MORVA_BIN, {source, "/LBM", "/K:7", "OUT"}, "yy", dir.path());
    ASSERT_EQ(r.status, 0) << source << r.err;
    EXPECT_NE(r.out.find(" at 6 bits: all kept.\n\r"), std::string::npos) << r.out;
    picture::Image out = decoded(dir / "OUT.LBM", picture::PictureFormat::Lbm);
    ASSERT_EQ(out.width, W);
    Bytes raw = out.indices, pal(out.palette, out.palette + 768);
    EXPECT_EQ(count(raw, 7), clear) << source;
    EXPECT_EQ(testing_support::triplet_at(pal, 7), (testing_support::Triplet{0, 0, 0}));
    for (int i = 0; i < W * H; ++i) {
      std::uint8_t entry = raw[i];
      ASSERT_EQ(entry == 7, s.clear[i] != 0) << source << i;
      if (s.clear[i]) continue;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(pal[3 * entry + k], s.own[3 * i + k] >> 2) << i;
    }
  }

  Bytes rgb = testing_support::read_png(testing_support::fixture("truecolor/astronaut.png")).pixels;
  Bytes indices(64000), qpal(768);
  colour::Quantized q = colour::quantize(rgb.data(), 64000, indices.data(), qpal.data(), 7);
  std::copy_n(Bytes{0, 0, 0}.begin(), 3, qpal.begin() + 21);
  write_bytes(dir / "ART.PNG", testing_support::read_fixture("truecolor/astronaut.png"));
  auto r = run(MORVA_BIN, {"ART.PNG", "/K:7", "/RAW"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ART.PNG is a true-color picture of " + std::to_string(q.colours) +
                       " colors: quantized to 255.\n\r"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(indices, 7), 0u);
  EXPECT_EQ(read_bytes(dir / "ART.RAW"), indices);
  EXPECT_EQ(read_bytes(dir / "ART.PAL"), qpal);
}

TEST_F(KeyEntry, RefusedNumbersAndOperations) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"SPRITE.PNG", "GAME.PAL", "/F", "/K:256"}, "\rValue 256 is out of range!\n\r"},
      {{"SPRITE.PNG", "/K:-1", "/RAW"}, "\rValue -1 is out of range!\n\r"},
      {{"SPRITE.PNG", "/K:x", "/RAW"}, "\rInvalid number x!\n\r"},
      {{"SPRITE.PNG", "/K:", "/RAW"}, "\rInvalid number !\n\r"},
      {{"SPRITE.PNG", "/O", "/K:0"}, "\rIllegal combination of switches!\n\r"},
      {{"SPRITE.PNG", "/R:16", "/K:0"}, "\rIllegal combination of switches!\n\r"},
      {{"SPRITE.PNG", "/K:0"}, "\rIllegal combination of switches!\n\r"},
  };
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.err, c.err) << c.args[1] << c.args.back();
    EXPECT_EQ(r.status, 1) << c.args.back();
  }
  EXPECT_EQ(testing_support::folder_names(dir.path()),
            (std::vector<std::string>{"GAME.PAL", "SPRITE.PNG"}));
}

// A true-colour source's "before" picture is quantized for a screen that
// shows it (see the fitting tests' snapshots), and not when no screen does:
// the viewing then leaves the screen as graphics mode began, black.
TEST_F(KeyEntry, TheBeforePictureIsMadeOnlyForAScreenThatShowsIt) {
  write_bytes(dir / "ART.PNG", testing_support::read_fixture("truecolor/astronaut.png"));
  std::string art = dir / "ART.PNG", game = dir / "GAME.PAL", out = dir / "OUT.RAW";
  std::vector<const char*> argv{"morva", art.c_str(), game.c_str(), "/F", out.c_str()};
  testing_support::InProcess io("\r\ry");
  ASSERT_EQ(morva::morva_main(static_cast<int>(argv.size()), argv.data()), 0) << io.console.err;
  const picture::Vga& vga = picture::vga();
  EXPECT_EQ(std::count(vga.memory, vga.memory + 64000, 0), 64000);
  EXPECT_EQ(std::count(vga.dac, vga.dac + 768, 0), 768);
  EXPECT_TRUE(testing_support::exists(out));
}
