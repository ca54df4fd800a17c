// Fitting pictures to a fixed palette: the exact nearest search, error
// diffusion, and /F and /FD through the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "colour/nearest.h"
#include "colour/quantize.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"
#include "support/snapshot.h"
#include "vga/palette.h"

using testing_support::ACCEPT;
using testing_support::Bytes;
using testing_support::created;
using testing_support::exists;
using testing_support::expect_snapshot;
using testing_support::FITTED_PREVIEW;
using testing_support::LOADING;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::shown;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

Bytes pics(const std::string& name) { return testing_support::read_fixture("pics/" + name); }

// The 8-bit R, G, B pixels of a true-colour fixture.
Bytes truecolour(const std::string& name) {
  testing_support::Png png =
      testing_support::read_png(testing_support::fixture("truecolor/" + name + ".png"));
  EXPECT_TRUE(png.ok && png.color_type == PNG_COLOR_TYPE_RGB && png.bit_depth == 8) << name;
  return png.pixels;
}

// Every used entry compared, in entry order: the first of the least distance.
Bytes brute_force(const Bytes& rgb, const Bytes& pal) {
  std::vector<colour::Lab> lab(256);
  for (int e = 0; e < 256; ++e) {
    std::uint8_t t[3] = {static_cast<std::uint8_t>(pal[3 * e] & 63),
                         static_cast<std::uint8_t>(pal[3 * e + 1] & 63),
                         static_cast<std::uint8_t>(pal[3 * e + 2] & 63)};
    lab[e] = colour::vga_to_lab(t);
  }
  Bytes out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) {
    colour::Lab x = colour::srgb_to_lab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    float best = INFINITY;
    for (int e = 0; e < 256; ++e) {
      if (pal[3 * e] == 0x80) continue;
      float d = colour::distance(x, lab[e]);
      if (d < best) {
        best = d;
        out[i] = static_cast<std::uint8_t>(e);
      }
    }
  }
  return out;
}

Bytes fit_nearest(const Bytes& rgb, const Bytes& pal) {
  Bytes out(rgb.size() / 3);
  colour::fit_nearest(rgb.data(), static_cast<int>(out.size()), pal.data(), out.data());
  return out;
}
Bytes fit_diffused(const Bytes& rgb, int width, int height, const Bytes& pal) {
  Bytes out(static_cast<size_t>(width) * height);
  colour::fit_diffused(rgb.data(), width, height, pal.data(), out.data());
  return out;
}

Bytes random_rgb(unsigned seed, int pixels = 64000) {
  std::mt19937 random(seed);
  Bytes rgb(3 * pixels);
  for (auto& v : rgb) v = static_cast<std::uint8_t>(random());
  return rgb;
}

// `used` random triplets at random places, some of them twice, the other
// entries unused; components with their top bits set where the DAC
// ignores them.
Bytes random_palette(unsigned seed, int used) {
  std::mt19937 random(seed);
  Bytes pal(768, 0x80);
  std::vector<int> entries(256);
  for (int e = 0; e < 256; ++e) entries[e] = e;
  std::shuffle(entries.begin(), entries.end(), random);
  for (int k = 0; k < used; ++k) {
    int e = entries[k];
    for (int c = 0; c < 3; ++c) pal[3 * e + c] = static_cast<std::uint8_t>(random() % 64);
    if (k % 5 == 4) std::copy_n(pal.begin() + 3 * entries[k - 1], 3, pal.begin() + 3 * e);
    if (k % 7 == 6) pal[3 * e + 1] |= 0x40;
  }
  return pal;
}

std::set<int> used_entries(const Bytes& pal) {
  std::set<int> used;
  for (int e = 0; e < 256; ++e)
    if (pal[3 * e] != 0x80) used.insert(e);
  return used;
}

}  // namespace

// The nearest entry is exact: every pixel of real and random pictures gets
// the entry that comparing against all of them gives, ties included.
TEST(FitNearest, AgreesWithEveryEntryComparedOnEveryPixel) {
  struct Case {
    std::string what;
    Bytes rgb, pal;
  };
  std::vector<Case> cases;
  for (const char* picture : {"astronaut", "wizard", "granite"})
    for (const char* palette : {"astronaut64.PAL", "astronaut16.PAL", "wizard.PAL"})
      cases.push_back(
          {std::string(picture) + " on " + palette, truecolour(picture), pics(palette)});
  cases.push_back({"astronaut.RAW on granite.PAL",
                   shown(pics("astronaut.RAW"), pics("astronaut.PAL")), pics("granite.PAL")});
  for (unsigned seed : {1u, 2u, 3u})
    cases.push_back({"random " + std::to_string(seed), random_rgb(seed),
                     random_palette(seed, seed == 3 ? 256 : 40)});
  Bytes one(768, 0x80);
  testing_support::set_triplet(one, 77, {10, 20, 30});
  cases.push_back({"one entry", random_rgb(4), one});
  Bytes same(768, 0x80);
  for (int e : {9, 3, 200}) testing_support::set_triplet(same, e, {40, 40, 40});
  cases.push_back({"one colour at three entries", random_rgb(5, 4000), same});

  for (const auto& c : cases) {
    Bytes fitted = fit_nearest(c.rgb, c.pal);
    Bytes expected = brute_force(c.rgb, c.pal);
    size_t differ = 0;
    for (size_t i = 0; i < fitted.size(); ++i) differ += fitted[i] != expected[i];
    EXPECT_EQ(differ, 0u) << c.what;
  }
  // Equal distances take the lowest entry.
  Bytes on_same = fit_nearest(random_rgb(5, 4000), same);
  EXPECT_EQ(std::set<std::uint8_t>(on_same.begin(), on_same.end()), std::set<std::uint8_t>({3}));
}

// A picture already on the palette comes out unchanged; of duplicate
// colours the lowest entry is taken.
TEST(FitNearest, APictureOnThePaletteKeepsItsEntries) {
  for (const char* name : {"astronaut", "astronaut16", "wizard", "granite", "horse"}) {
    Bytes raw = pics(std::string(name) + ".RAW"), pal = pics(std::string(name) + ".PAL");
    EXPECT_EQ(fit_nearest(shown(raw, pal), pal), raw) << name;
    EXPECT_EQ(fit_diffused(shown(raw, pal), 320, 200, pal), raw) << name;
  }
  Bytes raw = pics("granite.RAW"), pal = pics("granite.PAL");
  Bytes doubled = pal;
  std::copy_n(pal.begin() + 3 * 5, 3, doubled.begin());  // entry 0 = entry 5's colour
  Bytes fitted = fit_nearest(shown(raw, pal), doubled);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == 5) {
      ASSERT_EQ(fitted[i], 0) << "pixel " << i;
    } else if (raw[i] != 0) {
      ASSERT_EQ(fitted[i], raw[i]) << "pixel " << i;
    }
  }
}

// Diffusion takes used entries only, leaves flat areas of a palette colour
// alone, and mixes entries so that an area keeps its light.
TEST(FitDiffused, MixesEntriesAndLeavesFlatPaletteColoursAlone) {
  // A grey ramp left to right with a flat block of a palette colour inside.
  Bytes pal(768, 0x80);
  testing_support::set_triplet(pal, 4, {0, 0, 0});
  testing_support::set_triplet(pal, 9, {63, 63, 63});
  testing_support::set_triplet(pal, 12, {20, 40, 10});
  const int W = 320, H = 200;
  Bytes rgb(3 * W * H);
  auto flat = [](int x, int y) { return x >= 100 && x < 160 && y >= 50 && y < 150; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t* p = &rgb[3 * (y * W + x)];
      if (flat(x, y)) {
        p[0] = vga::eight_bits(20), p[1] = vga::eight_bits(40), p[2] = vga::eight_bits(10);
      } else {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 255 / (W - 1));
      }
    }
  Bytes fitted = fit_diffused(rgb, W, H, pal);
  std::set<int> used = used_entries(pal);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t e = fitted[y * W + x];
      ASSERT_TRUE(used.count(e)) << x << "," << y;
      if (flat(x, y)) {
        ASSERT_EQ(e, 12) << x << "," << y;
      }
    }
  // Columns of the ramp away from the block: their mean in linear light is
  // the ramp's, which black and white alone give only mixed.
  for (int x0 = 16; x0 < 96; x0 += 16) {
    double want = 0, got = 0;
    for (int y = 0; y < H; ++y)
      for (int x = x0; x < x0 + 16; ++x) {
        want += colour::srgb_to_linear(rgb[3 * (y * W + x)]);
        got += fitted[y * W + x] == 9 ? 1.0 : 0.0;
      }
    EXPECT_NEAR(got / (16 * H), want / (16 * H), 0.01) << "columns from " << x0;
  }
}

TEST(FitDiffused, AnyPaletteGivesUsedEntriesOnly) {
  for (unsigned seed : {7u, 8u}) {
    Bytes pal = random_palette(seed, seed == 7 ? 1 : 16);
    std::set<int> used = used_entries(pal);
    for (std::uint8_t e : fit_diffused(random_rgb(seed), 320, 200, pal))
      ASSERT_TRUE(used.count(e)) << int{e};
  }
}

// An indexed picture fitted from its entries row by row gives what its
// colours spelled out pixel by pixel give, its pixels on the key entry
// taken as the transparent ones; in a shape other than 320 wide too.
TEST(FitDiffused, IndexedSourceFitsAsItsShownColours) {
  Bytes raw = pics("astronaut.RAW"), source = pics("astronaut.PAL"), pal = pics("astronaut16.PAL");
  Bytes rgb = shown(raw, source), entries(768);
  for (int i = 0; i < 768; ++i) entries[i] = vga::shown_eight_bits(source[i]);
  const int common = raw[895];  // the entry of a tenth of the pixels
  Bytes transparent(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) transparent[i] = raw[i] == common;
  for (int key : {-1, common})
    for (int width : {320, 250}) {
      const int height = 64000 / width;
      colour::FitOptions options;
      options.key = key;
      options.transparent = key >= 0 ? transparent.data() : nullptr;
      Bytes spelled(64000), from_entries(64000);
      colour::fit_diffused(rgb.data(), width, height, pal.data(), spelled.data(), options);
      colour::fit_diffused_indexed(raw.data(), entries.data(), width, height, pal.data(),
                                   from_entries.data(), options);
      EXPECT_EQ(from_entries, spelled) << key << " " << width;
      for (std::size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(from_entries[i] == key, key >= 0 && raw[i] == key) << key << " " << i;
    }
}

// Every fit keeps the key entry for the transparent pixels: they all take
// it, no other pixel does (though here it is the nearest colour of many),
// and what the transparent pixels hold changes nothing else.
TEST(FitOptions, EveryFitKeepsTheKeyForTheTransparentPixels) {
  Bytes pal = random_palette(11, 16);
  testing_support::set_triplet(pal, 3, {0, 0, 0});
  Bytes rgb = random_rgb(12);
  Bytes transparent(64000, 0);
  for (int i = 0; i < 64000; ++i) {
    if (i % 7 == 0) std::fill_n(&rgb[3 * i], 3, 0);  // black: entry 3 exactly
    transparent[i] = (i / 320) % 50 < 10 || i % 13 == 0;
  }
  Bytes other = rgb;  // other colours where the pixels are transparent
  for (int i = 0; i < 64000; ++i)
    if (transparent[i]) std::fill_n(&other[3 * i], 3, static_cast<std::uint8_t>(i * 37));
  colour::FitOptions options;
  options.key = 3;
  options.transparent = transparent.data();
  auto run = [&](int method, const Bytes& in) {
    Bytes out(64000);
    if (method == 0) colour::fit_nearest(in.data(), 64000, pal.data(), out.data(), options);
    if (method == 1) colour::fit_diffused(in.data(), 320, 200, pal.data(), out.data(), options);
    if (method == 2) colour::fit_ordered(in.data(), 320, 200, pal.data(), out.data(), options);
    return out;
  };
  for (int method = 0; method < 3; ++method) {
    Bytes out = run(method, rgb);
    for (int i = 0; i < 64000; ++i)
      ASSERT_EQ(out[i] == 3, transparent[i] != 0) << "method " << method << ", pixel " << i;
    EXPECT_EQ(run(method, other), out) << "method " << method;
  }
}

class Fit : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir / "PIC.RAW", pics("wizard.RAW"));
    write_bytes(dir / "PIC.PAL", pics("wizard.PAL"));
    write_bytes(dir / "GAME.PAL", pics("astronaut16.PAL"));
  }
  Bytes expected(bool diffused) {
    Bytes rgb = shown(pics("wizard.RAW"), pics("wizard.PAL"));
    return diffused ? fit_diffused(rgb, 320, 200, pics("astronaut16.PAL"))
                    : fit_nearest(rgb, pics("astronaut16.PAL"));
  }
  TempDir dir;
};

TEST_F(Fit, WritesThePictureOnTheNamedPaletteToTheTarget) {
  for (bool diffused : {false, true}) {
    std::string stem = diffused ? "DIFFUSED" : "NEAREST";
    auto r = run(MORVA_BIN, {"pic.raw", "game.pal", diffused ? "/fd" : "/F", stem + ".RAW"},
                 "\x1by", dir.path());
    EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + "\r" + created(stem + ".RAW") +
                         created(stem + ".PAL"));
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_bytes(dir / (stem + ".RAW")), expected(diffused)) << stem;
    EXPECT_EQ(read_bytes(dir / (stem + ".PAL")), pics("astronaut16.PAL"));
  }
  EXPECT_NE(expected(false), expected(true));
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pics("wizard.RAW"));

  // N at the accept question writes nothing.
  auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F", "OUT.RAW"}, "\x1bn", dir.path());
  EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + " N\n\r");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir / "OUT.RAW"));
}

// A target named as a picture format gets that format, the named palette
// inside: it reads back to the fitted indices and the palette's colours.
TEST_F(Fit, APictureTargetHoldsThePictureAndThePalette) {
  auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/FD", "OUT.PNG"}, "\x1by", dir.path());
  EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + "\r" + created("OUT.PNG"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir / "OUT.PAL"));
  testing_support::Png png = testing_support::read_png(dir / "OUT.PNG");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.pixels, expected(true));
  Bytes pal = pics("astronaut16.PAL");
  ASSERT_EQ(png.palette.size(), 256u);
  for (int e = 0; e < 256; ++e) {
    if (pal[3 * e] == 0x80) continue;
    EXPECT_EQ(png.palette[e].red, vga::eight_bits(pal[3 * e])) << e;
    EXPECT_EQ(png.palette[e].green, vga::eight_bits(pal[3 * e + 1])) << e;
    EXPECT_EQ(png.palette[e].blue, vga::eight_bits(pal[3 * e + 2])) << e;
  }
}

TEST_F(Fit, WithoutATargetTheSourceFilesAreRewritten) {
  auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F"}, "\x1by", dir.path());
  EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + "\r" + created("PIC.RAW") +
                       created("PIC.PAL"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), expected(false));
  EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pics("astronaut16.PAL"));
}

// What the user looks at: the source in its own colours, after SPACE the
// fitted picture in the named palette, after SPACE the source again.
TEST_F(Fit, PreviewShowsTheSourceThenTheFittedPicture) {
  std::string shots = dir / "shots";
  auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F", "OUT.RAW"}, "\r  \ry", dir.path(),
               {"VGA13H_SNAPSHOT=" + shots});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_snapshot(shots + "/0001.png", pics("wizard.RAW"), pics("wizard.PAL"));
  expect_snapshot(shots + "/0002.png", expected(false), pics("astronaut16.PAL"));
  expect_snapshot(shots + "/0003.png", pics("wizard.RAW"), pics("wizard.PAL"));
  EXPECT_FALSE(exists(shots + "/0004.png"));
}

// /FD:n and /FO:n: 0 is /F, 100 the default, anything between a dither of
// its own; /FO fits too. Out of range, the message of the other numbers.
TEST_F(Fit, StrengthRunsFromNearestToTheFullDither) {
  auto fitted = [&](const std::string& sw) {
    std::remove((dir / "OUT.RAW").c_str());
    std::remove((dir / "OUT.PAL").c_str());
    auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", sw, "OUT.RAW"}, "\x1by", dir.path());
    EXPECT_EQ(r.status, 0) << sw << r.err;
    return read_bytes(dir / "OUT.RAW");
  };
  Bytes rgb = shown(pics("wizard.RAW"), pics("wizard.PAL"));
  Bytes ordered(64000);
  colour::fit_ordered(rgb.data(), 320, 200, pics("astronaut16.PAL").data(), ordered.data());
  EXPECT_EQ(fitted("/FO"), ordered);
  EXPECT_NE(ordered, expected(false));
  for (const char* sw : {"/FD", "/FO"}) {
    Bytes full = fitted(sw);
    EXPECT_EQ(fitted(std::string(sw) + ":0"), expected(false)) << sw;
    EXPECT_EQ(fitted(std::string(sw) + ":100"), full) << sw;
    Bytes half = fitted(std::string(sw) + ":50");
    EXPECT_NE(half, full) << sw;
    EXPECT_NE(half, expected(false)) << sw;
  }
  struct Case {
    const char* sw;
    std::string err;
  } cases[] = {{"/FD:101", "\rValue 101 is out of range!\n\r"},
               {"/fo:-1", "\rValue -1 is out of range!\n\r"},
               {"/FO:x", "\rInvalid number x!\n\r"},
               {"/FDX", "\rInvalid switch /FDX!\n\r"},
               {"/F:50", "\rInvalid switch /F:50!\n\r"}};
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", c.sw, "BAD.RAW"}, "\x1by", dir.path());
    EXPECT_EQ(r.err, c.err) << c.sw;
    EXPECT_EQ(r.status, 1) << c.sw;
    EXPECT_FALSE(exists(dir / "BAD.RAW")) << c.sw;
  }
}

TEST_F(Fit, RefusalsWriteNothing) {
  write_bytes(dir / "NONE.PAL", Bytes(768, 0x80));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"PIC.RAW", "pic.raw", "/F"}, "\rSource PIC.RAW and palette PIC.RAW are the same file!\n\r"},
      {{"PIC.RAW", "NONE.PAL", "/F"},
       "\rPalette NONE.PAL has no used entry to fit the picture to!\n\r"},
      {{"PIC.RAW", "GONE.PAL", "/FD"}, "\rCouldn't open palette file GONE.PAL for PIC.RAW!\n\r"},
      {{"PIC.RAW", "GAME.PAL", "/FX"}, "\rInvalid switch /FX!\n\r"},
      {{"PIC.RAW", "GAME.PAL", "/F", "/O"}, "\rIllegal combination of switches!\n\r"},
      {{"PIC.RAW", "GAME.PAL", "OUT.RAW", "/F"}, "Too many files specified!\n\r"},
      // The target is checked before the fit, as /O and /R check theirs.
      {{"PIC.RAW", "GAME.PAL", "/F", "OUT.PAL"},
       "\rTarget OUT.PAL has the extension .PAL of a palette file!\n\r"},
      {{"PIC.RAW", "GAME.PAL", "/FD", "OUT.gpl"},
       "\rTarget OUT.gpl has the extension .gpl of a palette file!\n\r"},
  };
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.status, 1) << c.args.back();
    // Refused before anything is fitted, shown or asked.
    EXPECT_EQ(r.out.find(FITTED_PREVIEW), std::string::npos) << c.args.back() << r.out;
  }
  EXPECT_FALSE(exists(dir / "OUT.PAL"));
  EXPECT_FALSE(exists(dir / "OUT.gpl"));
  EXPECT_FALSE(exists(dir / "OUT.RAW"));
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pics("wizard.RAW"));
  EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pics("wizard.PAL"));
}

// A raw palette is read by whole triplets: 80h marks an unused triplet only
// as its red byte, and a partial triplet at the end is no colour.
TEST_F(Fit, PalettesAreReadByWholeTriplets) {
  // A used triplet 00 80 80 makes the file an 8-bit palette.
  Bytes eight = pics("astronaut16.PAL");
  eight[3] = 0, eight[4] = 0x80, eight[5] = 0x80;
  write_bytes(dir / "EIGHT.PAL", eight);
  auto r = run(MORVA_BIN, {"PIC.RAW", "EIGHT.PAL", "/F", "OUT.RAW"}, "\x1by", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("EIGHT.PAL: its components go past 63: read as 8-bit components.\n\r"),
            std::string::npos)
      << r.out;
  Bytes want(768);
  for (int i = 0; i < 768; ++i) want[i] = eight[i] >> 2;
  EXPECT_EQ(read_bytes(dir / "OUT.PAL"), want);

  // Two colours and two bytes of a third: the third entry stays unused,
  // no pixel takes it and it is written as unused.
  write_bytes(dir / "SHORT.PAL", Bytes{0, 0, 0, 63, 63, 63, 63, 63});
  r = run(MORVA_BIN, {"PIC.RAW", "SHORT.PAL", "/F", "TWO.RAW"}, "\x1by", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes pal = read_bytes(dir / "TWO.PAL");
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 6), (Bytes{0, 0, 0, 63, 63, 63}));
  for (int e = 2; e < 256; ++e) EXPECT_EQ(pal[3 * e], 0x80) << e;
  for (std::uint8_t index : read_bytes(dir / "TWO.RAW")) ASSERT_LT(index, 2);
}

namespace {

// The result of quantizing the pixels of a true-colour picture.
struct Quantized {
  Bytes raw, pal;
};
Quantized quantized(const Bytes& rgb) {
  Quantized q{Bytes(rgb.size() / 3), Bytes(768)};
  colour::quantize(rgb.data(), static_cast<int>(q.raw.size()), q.raw.data(), q.pal.data());
  return q;
}

class TrueColourSource : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir / "ART.PNG", testing_support::read_fixture("truecolor/astronaut.png"));
    write_bytes(dir / "GAME.PAL", pics("astronaut64.PAL"));
  }
  // Makes a picture with ImageMagick.
  void convert(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"convert-im6.q16"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run("/usr/bin/env", all, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir;
};

}  // namespace

// Every program quantizes a true-colour source on loading and says so.
TEST_F(TrueColourSource, IsQuantizedOnLoading) {
  Quantized q = quantized(truecolour("astronaut"));
  auto r = run(MORVA_BIN, {"art.png", "/RAW"}, "", dir.path());
  EXPECT_EQ(r.out,
            LOADING + "\rART.PNG is a true-color picture of 37973 colors: quantized to 256.\n\r" +
                created("art.raw") + created("art.pal"));  // new files: the names as typed
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "art.raw"), q.raw);
  EXPECT_EQ(read_bytes(dir / "art.pal"), q.pal);

  // The box cutters: one box of the whole picture, and 1x1 boxes in the
  // planar order, which for one pixel is the pixel.
  r = run(NIVAR_BIN, {"ART.PNG", "WHOLE.BIN", "-320", "-200"}, "n", dir.path());
  EXPECT_NE(r.out.find("\rART.PNG is a true-color picture of 37973 colors: quantized to 256.\n\r"),
            std::string::npos);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "WHOLE.BIN"), q.raw);
  r = run(NIVARP_BIN, {"ART.PNG", "DOTS.BIN", "-1", "-1"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "DOTS.BIN"), q.raw);
}

// 256 or fewer colours at 6 bits are taken exactly, from every true-colour
// format: the readers of the writers' files agree, and so do the results.
TEST_F(TrueColourSource, FewColoursAreKeptFromEveryFormat) {
  const std::string formats = "formats/";
  Bytes first;
  for (const char* file :
       {"granite.pnmtopng-rgb.png", "granite.ffmpeg-rgba.png", "granite.im-32.bmp",
        "granite.ppmtobmp-24.bmp", "granite.ppmtopcx-24.pcx", "granite.ppmtoilbm-24.lbm"}) {
    std::string name = file;
    std::string upper = "G" + name.substr(name.rfind('.'));
    for (auto& c : upper) c = static_cast<char>(toupper(c));
    write_bytes(dir / upper, testing_support::read_fixture(formats + name));
    auto r = run(MORVA_BIN, {upper, "/RAW", "OUT.RAW"}, "yy", dir.path());
    ASSERT_EQ(r.status, 0) << file << r.err;
    EXPECT_NE(r.out.find(" is a true-color picture of 2966 colors, 133 at 6 bits: all kept.\n\r"),
              std::string::npos)
        << file << r.out;
    Bytes raw = read_bytes(dir / "OUT.RAW");
    if (first.empty()) first = raw;
    EXPECT_EQ(raw, first) << file;
  }
  // The exact colours: each pixel's entry is its own colour at 6 bits.
  Bytes pal = read_bytes(dir / "OUT.PAL");
  Quantized q = quantized(
      testing_support::read_png(testing_support::fixture(formats + "granite.pnmtopng-rgb.png"))
          .pixels);
  EXPECT_EQ(first, q.raw);
  EXPECT_EQ(pal, q.pal);

  // A picture of one colour, and one that is transparent everywhere: as it
  // shows over black.
  convert({"-size", "320x200", "xc:rgb(200,100,50)", "PNG24:ONE.PNG"});
  convert({"-size", "320x200", "xc:rgba(200,100,50,0)", "PNG32:CLEAR.PNG"});
  for (const char* name : {"ONE.PNG", "CLEAR.PNG"}) {
    auto r = run(MORVA_BIN, {name, "/RAW"}, "", dir.path());
    EXPECT_NE(r.out.find(std::string(name) +
                         " is a true-color picture of 1 color, 1 at 6 bits: all kept."),
              std::string::npos)
        << r.out;
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(read_bytes(dir / "ONE.RAW"), Bytes(64000, 0));
  EXPECT_EQ(testing_support::triplet_at(read_bytes(dir / "ONE.PAL"), 0),
            (testing_support::Triplet{49, 25, 12}));
  // Each component at its nearest 6-bit value: 200 shows best as 49 (199),
  // not as 200 >> 2 = 50 (203).
  EXPECT_EQ(read_bytes(dir / "CLEAR.RAW"), Bytes(64000, 0));
  EXPECT_EQ(testing_support::triplet_at(read_bytes(dir / "CLEAR.PAL"), 0),
            (testing_support::Triplet{0, 0, 0}));
  EXPECT_EQ(read_bytes(dir / "CLEAR.PAL")[3], 0x80);
}

// /F fits a true-colour source from its own colours, not from a quantized
// version; the preview shows it quantized, then fitted.
TEST_F(TrueColourSource, IsFittedStraightFromItsOwnColours) {
  Bytes rgb = truecolour("astronaut");
  Bytes straight = fit_nearest(rgb, pics("astronaut64.PAL"));
  Quantized q = quantized(rgb);
  ASSERT_NE(straight, fit_nearest(shown(q.raw, q.pal), pics("astronaut64.PAL")));

  std::string shots = dir / "shots";
  auto r = run(MORVA_BIN, {"ART.PNG", "GAME.PAL", "/F", "OUT.RAW"}, "\r \ry", dir.path(),
               {"VGA13H_SNAPSHOT=" + shots});
  EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + "\r" + created("OUT.RAW") +
                       created("OUT.PAL"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "OUT.RAW"), straight);
  EXPECT_EQ(read_bytes(dir / "OUT.PAL"), pics("astronaut64.PAL"));
  expect_snapshot(shots + "/0001.png", q.raw, q.pal);
  expect_snapshot(shots + "/0002.png", straight, pics("astronaut64.PAL"));

  r = run(MORVA_BIN, {"ART.PNG", "GAME.PAL", "/FD", "DIFF.RAW"}, "\x1by", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "DIFF.RAW"), fit_diffused(rgb, 320, 200, pics("astronaut64.PAL")));
}

// A smaller true-colour picture is fitted in its own size and keeps it; a
// raw target, which cannot, is refused before anything is written.
TEST_F(TrueColourSource, SmallerPicturesKeepTheirSize) {
  convert({"ART.PNG", "-crop", "70x46+100+50", "+repage", "PNG24:SMALL.PNG"});
  Bytes rgb = testing_support::read_png(dir / "SMALL.PNG").pixels;
  ASSERT_EQ(rgb.size(), 3u * 70 * 46);
  for (bool diffused : {false, true}) {
    const std::string target = diffused ? "D.PNG" : "N.PNG";
    auto r = run(MORVA_BIN, {"SMALL.PNG", "GAME.PAL", diffused ? "/FD" : "/F", target}, "\x1by",
                 dir.path());
    EXPECT_EQ(r.out, LOADING + FITTED_PREVIEW + "\r" + ACCEPT + "\r" + created(target));
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes own = diffused ? fit_diffused(rgb, 70, 46, pics("astronaut64.PAL"))
                         : fit_nearest(rgb, pics("astronaut64.PAL"));
    testing_support::Png written = testing_support::read_png(dir / target);
    EXPECT_EQ(written.width, 70u);
    EXPECT_EQ(written.height, 46u);
    EXPECT_EQ(written.pixels, own) << diffused;
  }
  auto r = run(MORVA_BIN, {"SMALL.PNG", "GAME.PAL", "/F", "N.RAW"}, "y", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "\rTarget N.RAW would be a raw file, which cannot keep the width of a picture 70 "
            "pixels wide: name a /PNG or /LBM target!\n\r");
  EXPECT_FALSE(exists(dir / "N.RAW"));
}
