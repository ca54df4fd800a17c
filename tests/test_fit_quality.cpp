// How near quantizing and fitting come to the true-colour originals, in
// mean CIEDE2000, against the peers doing the same on the same pictures:
// pngquant for quantizing; for dithering to a palette ImageMagick's
// Floyd-Steinberg and Riemersma, pnmremap -floyd and ffmpeg's sierra2_4a,
// measured per pixel and after a blur in linear light (as the eye mixes
// dither pixels). Every result is taken as the VGA shows it, at 6 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "colour/quantize.h"
#include "support/dither.h"
#include "support/lbmfiles.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"

using testing_support::at_six_bits;
using testing_support::Bytes;
using testing_support::fixture;
using testing_support::mean_deltae;
using testing_support::read_fixture;
using testing_support::read_rgb_png;
using testing_support::Rgb;
using testing_support::run;
using testing_support::shown;
using testing_support::TempDir;

namespace {

const char* const PICTURES[] = {"astronaut", "wizard", "granite"};

Rgb original(const std::string& name) {
  return read_rgb_png(fixture("truecolor/" + name + ".png"));
}

// Runs a peer found on PATH; its exit status.
int peer(const std::vector<std::string>& args, const std::string& dir) {
  auto r = run("/usr/bin/env", args, "", dir);
  EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err << " (scripts/setup.sh installs it)";
  return r.status;
}

}  // namespace

// At most 0.85 of pngquant's error over the fixtures (geometric mean of the
// ratios) and 0.95 on every one quantized. A picture taken exactly (256 or
// fewer colours at 6 bits) is at the floor of 6-bit rounding, where
// pngquant is too: there it may differ by 1 %.
TEST(QuantizeQuality, BelowPngquantsErrorOnEveryFixture) {
  TempDir dir;
  double log_sum = 0;
  for (const char* name : PICTURES) {
    Rgb rgb = original(name);
    ASSERT_EQ(rgb.size(), 3u * 64000) << name;
    Bytes indices(64000), palette(768);
    bool exact = colour::quantize(rgb.data(), 64000, indices.data(), palette.data()).exact;
    double ours = mean_deltae(rgb, shown(indices, palette));

    std::string out = dir / "q.png";
    ASSERT_EQ(peer({"pngquant", "--nofs", "--posterize", "2", "--force", "--output", out, "256",
                    fixture("truecolor/" + std::string(name) + ".png")},
                   dir.path()),
              0);
    double theirs = mean_deltae(rgb, at_six_bits(read_rgb_png(out)));
    EXPECT_LE(ours, (exact ? 1.01 : 0.95) * theirs) << name;
    log_sum += std::log(ours / theirs);
    RecordProperty(std::string(name) + "_ours", std::to_string(ours));
    RecordProperty(std::string(name) + "_pngquant", std::to_string(theirs));
  }
  EXPECT_LE(std::exp(log_sum / std::size(PICTURES)), 0.85);
}

namespace {

// The pictures of the dithering measures: photos, drawings, logos, a
// texture, smooth gradients. The first four are the ones the dithers were
// tuned on; the rest are held out, so the goals hold beyond them.
const char* const DITHER_PICTURES[] = {"astronaut", "wizard",   "granite",    "coffee",
                                       "chelsea",   "rocket",   "motorcycle", "logo",
                                       "wheel",     "magelogo", "rose",       "sky"};

enum class PaletteKind { Own, Ega, Pixel32, Vga };

struct Measured {
  std::string what;
  double diffused, ordered, best_peer;           // blurred
  double diffused_pp, ordered_pp, mean_peer_pp;  // per pixel
};

std::string kind_name(PaletteKind kind) {
  switch (kind) {
    case PaletteKind::Own: return "own";
    case PaletteKind::Ega: return "ega";
    case PaletteKind::Pixel32: return "pixel32";
    default: return "vga";
  }
}

// Every picture fitted to the palettes of one kind by /FD, /FO and the
// peers; a line of the results for each printed.
std::vector<Measured> measure(PaletteKind kind) {
  TempDir dir;
  std::vector<Measured> results;
  for (const char* name : DITHER_PICTURES) {
    std::vector<std::string> palettes;
    if (kind == PaletteKind::Own)
      for (const char* n : {"16", "32", "64"}) palettes.push_back(name + std::string(n));
    else
      palettes.push_back(kind_name(kind));
    for (const std::string& palette_name : palettes) {
      Bytes pal = read_fixture("dither/" + palette_name + ".pal");
      Rgb rgb = original(name);
      Bytes diffused(64000), ordered(64000);
      colour::fit_diffused(rgb.data(), 320, 200, pal.data(), diffused.data());
      colour::fit_ordered(rgb.data(), 320, 200, pal.data(), ordered.data());
      Rgb d = shown(diffused, pal), o = shown(ordered, pal);
      Measured m{std::string(name) + " on " + palette_name,
                 testing_support::blurred_deltae(rgb, d),
                 testing_support::blurred_deltae(rgb, o),
                 1e9,
                 mean_deltae(rgb, d),
                 mean_deltae(rgb, o),
                 0};
      std::string line;
      for (const auto& peer :
           testing_support::peer_dithers(fixture("truecolor/" + std::string(name) + ".png"), pal,
                                         dir.path(), std::string(name) + "-" + palette_name)) {
        EXPECT_FALSE(peer.rgb.empty()) << peer.name << " failed (scripts/setup.sh installs it)";
        if (peer.rgb.empty()) continue;
        double blurred = testing_support::blurred_deltae(rgb, peer.rgb);
        double pp = mean_deltae(rgb, peer.rgb);
        m.best_peer = std::min(m.best_peer, blurred);
        m.mean_peer_pp += pp / 4;
        line += " " + peer.name + " " + std::to_string(blurred) + "/" + std::to_string(pp);
      }
      printf("%-22s FD %.3f/%.3f FO %.3f/%.3f |%s\n", m.what.c_str(), m.diffused, m.diffused_pp,
             m.ordered, m.ordered_pp, line.c_str());
      results.push_back(m);
    }
  }
  return results;
}

}  // namespace

class DitherQuality : public testing::TestWithParam<PaletteKind> {};

// What each kind of palette is held to: /FD at most 0.95x the best peer on
// the blurred measure over the pictures (geometric mean) and at most 1.05x
// on every picture; per pixel at most the peers' mean (geometric mean of the
// ratios); /FO at most 0.9x the best peer on the fixed palettes (EGA,
// pixel-art, VGA). /FO is not yet at /FD's level on the pictures' own
// (1.11x /FD there, 0.906x the best peer): that limit holds /FO's level
// against the best peer, so that it does not fall back.
struct Limits {
  double per_pixel;  // /FD over the peers' mean per pixel (geometric mean)
  double ordered;    // /FO over the best peer
};
Limits limits_for(PaletteKind kind) {
  switch (kind) {
    case PaletteKind::Own: return {1.0, 0.92};
    case PaletteKind::Ega: return {1.0, 0.9};
    case PaletteKind::Pixel32: return {1.0, 0.9};
    default: return {1.0, 0.9};
  }
}

TEST_P(DitherQuality, AgainstThePeersBlurredAndPerPixel) {
  std::vector<Measured> results = measure(GetParam());
  Limits limits = limits_for(GetParam());
  std::vector<double> diffused, ordered, versus_diffused, per_pixel;
  for (const Measured& m : results) {
    diffused.push_back(m.diffused / m.best_peer);
    ordered.push_back(m.ordered / m.best_peer);
    versus_diffused.push_back(m.ordered / m.diffused);
    per_pixel.push_back(m.diffused_pp / m.mean_peer_pp);
    EXPECT_LE(m.diffused, 1.05 * m.best_peer) << m.what;
  }
  double d = testing_support::geometric_mean(diffused),
         o = testing_support::geometric_mean(ordered),
         od = testing_support::geometric_mean(versus_diffused),
         pp = testing_support::geometric_mean(per_pixel);
  printf("%s: /FD %.3f of the best peer, /FO %.3f (%.3f of /FD), per pixel /FD %.3f of the mean\n",
         kind_name(GetParam()).c_str(), d, o, od, pp);
  EXPECT_LE(d, 0.95);
  EXPECT_LE(pp, limits.per_pixel);
  EXPECT_LE(o, limits.ordered);
  RecordProperty("diffused", std::to_string(d));
  RecordProperty("ordered", std::to_string(o));
  RecordProperty("perpixel", std::to_string(pp));
}

INSTANTIATE_TEST_SUITE_P(Palettes, DitherQuality,
                         testing::Values(PaletteKind::Own, PaletteKind::Ega, PaletteKind::Pixel32,
                                         PaletteKind::Vga),
                         [](const testing::TestParamInfo<PaletteKind>& info) {
                           return kind_name(info.param);
                         });

// No banding: gradients between palette colours 20 to 60 CIEDE2000 apart,
// fitted by the built program with /FD; each 8x8 block's mean colour in
// linear light against the gradient's. The 95th percentile of the block
// errors at most 0.8x the best peer's, the worst block at most the best
// peer's worst.
TEST(DitherQuality, GradientsShowNoBands) {
  TempDir dir, peers;
  for (const char* palette_name : {"ega", "pixel32", "vga", "astronaut32"}) {
    std::string png = fixture("dither/gradients-" + std::string(palette_name) + ".png");
    Bytes pal = read_fixture("dither/" + std::string(palette_name) + ".pal");
    Rgb gradient = read_rgb_png(png);
    testing_support::write_bytes(dir / "GAME.PAL", pal);
    std::remove((dir / "OUT.PNG").c_str());
    auto r = run(MORVA_BIN, {png, "GAME.PAL", "/FD", "OUT.PNG"}, "\x1by", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> ours =
        testing_support::block_errors(gradient, read_rgb_png(dir / "OUT.PNG"));
    ASSERT_EQ(ours.size(), 1000u);
    double best95 = 1e9, best_worst = 1e9;
    std::string line;
    for (const auto& peer : testing_support::peer_dithers(png, pal, peers.path())) {
      ASSERT_FALSE(peer.rgb.empty()) << peer.name << " (scripts/setup.sh installs it)";
      std::vector<double> theirs = testing_support::block_errors(gradient, peer.rgb);
      double p95 = testing_support::percentile(theirs, 0.95),
             worst = testing_support::percentile(theirs, 1);
      best95 = std::min(best95, p95);
      best_worst = std::min(best_worst, worst);
      line += " " + peer.name + " " + std::to_string(p95) + "/" + std::to_string(worst);
    }
    double p95 = testing_support::percentile(ours, 0.95),
           worst = testing_support::percentile(ours, 1);
    printf("%-12s /FD %.3f/%.3f |%s\n", palette_name, p95, worst, line.c_str());
    EXPECT_LE(p95, 0.8 * best95) << palette_name;
    EXPECT_LE(worst, best_worst) << palette_name;
  }
}

namespace {

// The 8x8 blocks (row by row, as block_errors gives them) whose source is
// light (L* 55 or more) and flat (every pixel within 4 CIELAB units of the
// block's mean).
std::vector<bool> light_flat_blocks(const Rgb& rgb) {
  std::vector<bool> kept;
  for (int by = 0; by + 8 <= 200; by += 8)
    for (int bx = 0; bx + 8 <= 320; bx += 8) {
      colour::Lab at[64];
      float mean[3] = {0, 0, 0};
      for (int k = 0; k < 64; ++k) {
        int i = (by + k / 8) * 320 + bx + k % 8;
        at[k] = colour::srgb_to_lab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        mean[0] += at[k].L / 64, mean[1] += at[k].a / 64, mean[2] += at[k].b / 64;
      }
      bool flat = mean[0] >= 55;
      for (const colour::Lab& c : at) {
        float dL = c.L - mean[0], da = c.a - mean[1], db = c.b - mean[2];
        if (dL * dL + da * da + db * db > 16) flat = false;
      }
      kept.push_back(flat);
    }
  return kept;
}

struct LightAreas {
  double dark_share;  // of the blocks' pixels, more than 20 in lightness below the source
  double mean_error;  // the blocks' mean CIEDE2000 of their means in linear light
};

LightAreas light_areas(const Rgb& source, const Rgb& result, const std::vector<bool>& blocks) {
  std::vector<double> errors = testing_support::block_errors(source, result);
  int counted = 0, dark = 0;
  double error_sum = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!blocks[b]) continue;
    error_sum += errors[b];
    int by = static_cast<int>(b / 40) * 8, bx = static_cast<int>(b % 40) * 8;
    for (int y = by; y < by + 8; ++y)
      for (int x = bx; x < bx + 8; ++x) {
        int i = 3 * (y * 320 + x);
        ++counted;
        float source_l = colour::srgb_to_lab(source[i], source[i + 1], source[i + 2]).L;
        if (source_l - colour::srgb_to_lab(result[i], result[i + 1], result[i + 2]).L > 20) ++dark;
      }
  }
  return {static_cast<double>(dark) / counted, error_sum / (counted / 64)};
}

}  // namespace

// Dark dots in a light sky: in the 8x8 blocks whose source is flat and
// light, the share of /FO's pixels more than 20 in lightness below the
// source, at most the worst peer's (0.5 % where no peer is installed). A
// plan of a dark and a light entry mixes the colour right but leaves a
// lattice of dots the diffusing peers do not; plans kept to light entries
// mixed the EGA's sky from cyan and light magenta instead (right on
// average, but it looks cyan and patchy). So the palettes are held at
// today's level (the EGA's 18 %, the pixel-art 3.4 %, the VGA's 6 %), not
// yet the peers' (2.8 to 4.6 %, 0.1 % and 0.002 %), and a plan that drops
// dark entries must not shift the colour instead: the blocks' mean
// CIEDE2000 error, their means taken in linear light, at most the best
// peer's and at most today's (0.99 on the EGA's, 0.58 on the pixel-art
// palette, 0.46 on the VGA's).
TEST(DitherQuality, OrderedKeepsLightFlatAreasFreeOfDarkDots) {
  TempDir dir;
  Rgb rgb = original("sky");
  std::vector<bool> blocks = light_flat_blocks(rgb);
  ASSERT_GT(std::count(blocks.begin(), blocks.end(), true), 500);  // most of the sky
  struct Case {
    const char* palette;
    double error_before;
    double held_dark;  // where not yet at the peers' level, 0 where at it
  };
  for (const Case& c :
       {Case{"ega", 0.995, 0.185}, Case{"pixel32", 0.58, 0.035}, Case{"vga", 0.46, 0.06}}) {
    Bytes pal = read_fixture("dither/" + std::string(c.palette) + ".pal");
    Bytes ordered(64000);
    colour::fit_ordered(rgb.data(), 320, 200, pal.data(), ordered.data());
    LightAreas ours = light_areas(rgb, shown(ordered, pal), blocks);
    double worst_dark = -1, error_limit = c.error_before;
    std::string line;
    for (const auto& peer : testing_support::peer_dithers(
             fixture("truecolor/sky.png"), pal, dir.path(), std::string("sky-") + c.palette)) {
      if (peer.rgb.empty()) continue;
      LightAreas theirs = light_areas(rgb, peer.rgb, blocks);
      worst_dark = std::max(worst_dark, theirs.dark_share);
      error_limit = std::min(error_limit, theirs.mean_error);
      line += " " + peer.name + " " + std::to_string(100 * theirs.dark_share) + "%/" +
              std::to_string(theirs.mean_error);
    }
    printf("sky on %-8s /FO %.3f%% dark, mean error %.3f |%s\n", c.palette, 100 * ours.dark_share,
           ours.mean_error, line.c_str());
    double dark_limit = c.held_dark > 0 ? c.held_dark : worst_dark < 0 ? 0.005 : worst_dark;
    EXPECT_LE(ours.dark_share, dark_limit) << c.palette;
    EXPECT_LE(ours.mean_error, error_limit) << c.palette;
  }
}

// Every pixel's own colour sets its mix, to the 64 levels of the threshold
// map, not only its colour cell's (four values a component): greys 128 to
// 159 between black and white, each an 8x8 tile that takes every threshold
// once, come out with the tile's mean in linear light within half a level.
// Plans shared by a cell and cut into eight slots were off by up to 1/16.
TEST(DitherQuality, OrderedMixFollowsEachPixelsColour) {
  Bytes pal(768, 0x80);
  for (int k = 0; k < 3; ++k) pal[k] = 0, pal[3 + k] = 63;
  const int first = 128, tiles = 32, width = 8 * tiles;
  Rgb rgb(3 * width * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k)
        rgb[3 * (y * width + x) + k] = static_cast<std::uint8_t>(first + x / 8);
  Bytes out(width * 8);
  colour::fit_ordered(rgb.data(), width, 8, pal.data(), out.data());
  for (int tile = 0; tile < tiles; ++tile) {
    int white = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 8 * tile; x < 8 * tile + 8; ++x) white += out[y * width + x];
    double want = colour::srgb_to_linear(static_cast<std::uint8_t>(first + tile));
    EXPECT_NEAR(white / 64.0, want, 0.5 / 64 + 1e-3) << "grey " << first + tile;
  }
}
