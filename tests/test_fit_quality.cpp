// How near quantizing and fitting come to the true-colour originals, in
// mean CIEDE2000, against the peers doing the same on the same pictures:
// pngquant for quantizing, ImageMagick's -remap and netpbm's pnmremap for
// error-diffused fitting to a palette. Every result is taken as the VGA
// shows it, at 6 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "colour/quantize.h"
#include "support/lbmfiles.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"

using testing_support::atsixbits;
using testing_support::Bytes;
using testing_support::fixture;
using testing_support::meandeltae;
using testing_support::readfixture;
using testing_support::readrgbpng;
using testing_support::Rgb;
using testing_support::run;
using testing_support::shown;
using testing_support::TempDir;

namespace {

const char* const kPictures[] = {"astronaut", "wizard", "granite"};

Rgb original(const std::string& name) { return readrgbpng(fixture("truecolor/" + name + ".png")); }

// Runs a peer found on PATH; its exit status.
int peer(const std::vector<std::string>& args, const std::string& dir) {
  auto r = run("/usr/bin/env", args, "", dir);
  EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err << " (scripts/setup.sh installs it)";
  return r.status;
}

// The palette's used entries as the screen shows them, one pixel each: the
// map the peers remap to, as PNG and as PPM.
void writemaps(const Bytes& pal, const std::string& dir) {
  Rgb map;
  for (int e = 0; e < 256; ++e)
    if (pal[3 * e] != 0x80)
      for (int c = 0; c < 3; ++c) map.push_back(colour::vgatosrgb(pal[3 * e + c] & 63));
  int n = static_cast<int>(map.size() / 3);
  ASSERT_TRUE(testing_support::writergbpng(dir + "/map.png", n, 1, map));
  testing_support::writebytes(dir + "/map.ppm", testing_support::ppm(map, n, 1));
}

// A fixture picture's palette with only the entries its picture uses: the
// fixtures fill the rest with colours nobody uses, which would make a
// 16-colour palette one of 256.
Bytes usedpalette(const std::string& name) {
  Bytes pal = readfixture("pics/" + name + ".PAL");
  Bytes picture = readfixture("pics/" + name + ".RAW");
  bool used[256] = {};
  for (std::uint8_t i : picture) used[i] = true;
  for (int e = 0; e < 256; ++e)
    if (!used[e]) pal[3 * e] = pal[3 * e + 1] = pal[3 * e + 2] = 0x80;
  return pal;
}

}  // namespace

// At most 0.85 of pngquant's error over the fixtures (geometric mean of the
// ratios) and 0.95 on every one quantized. A picture taken exactly (256 or
// fewer colours at 6 bits) is at the floor of 6-bit rounding, where
// pngquant is too: there it may differ by 1 %.
TEST(QuantizeQuality, BelowPngquantsErrorOnEveryFixture) {
  TempDir dir;
  double logsum = 0;
  for (const char* name : kPictures) {
    Rgb rgb = original(name);
    ASSERT_EQ(rgb.size(), 3u * 64000) << name;
    Bytes indices(64000), palette(768);
    bool exact = colour::quantize(rgb.data(), 64000, indices.data(), palette.data()).exact;
    double ours = meandeltae(rgb, shown(indices, palette));

    std::string out = dir / "q.png";
    ASSERT_EQ(peer({"pngquant", "--nofs", "--posterize", "2", "--force", "--output", out, "256",
                    fixture("truecolor/" + std::string(name) + ".png")},
                   dir.path()),
              0);
    double theirs = meandeltae(rgb, atsixbits(readrgbpng(out)));
    EXPECT_LE(ours, (exact ? 1.01 : 0.95) * theirs) << name;
    logsum += std::log(ours / theirs);
    RecordProperty(std::string(name) + "_ours", std::to_string(ours));
    RecordProperty(std::string(name) + "_pngquant", std::to_string(theirs));
  }
  EXPECT_LE(std::exp(logsum / std::size(kPictures)), 0.85);
}

// /FD on a 64- and a 16-colour palette of the fixtures: at most the error of
// ImageMagick's and netpbm's Floyd-Steinberg on the same picture and palette.
TEST(FitQuality, DiffusionAtMostThePeersError) {
  TempDir dir;
  for (const char* palettename : {"astronaut64", "astronaut16"}) {
    Bytes pal = usedpalette(palettename);
    int colours = 0;
    for (int e = 0; e < 256; ++e) colours += pal[3 * e] != 0x80;
    ASSERT_EQ(colours, palettename == std::string("astronaut64") ? 64 : 16);
    writemaps(pal, dir.path());
    for (const char* name : kPictures) {
      std::string what = std::string(name) + " on " + palettename;
      Rgb rgb = original(name);
      Bytes indices(64000);
      colour::fitdiffused(rgb.data(), 320, 200, pal.data(), indices.data());
      double ours = meandeltae(rgb, shown(indices, pal));

      std::string png = fixture("truecolor/" + std::string(name) + ".png");
      ASSERT_EQ(peer({"convert-im6.q16", png, "-dither", "FloydSteinberg", "-remap",
                      dir / "map.png", "PNG24:" + dir / "im.png"},
                     dir.path()),
                0);
      ASSERT_EQ(
          peer({"sh", "-c",
                "pngtopnm '" + png + "' | pnmremap -mapfile=map.ppm -floyd | pnmtopng >nr.png"},
               dir.path()),
          0);
      double magick = meandeltae(rgb, atsixbits(readrgbpng(dir / "im.png")));
      double netpbm = meandeltae(rgb, atsixbits(readrgbpng(dir / "nr.png")));
      EXPECT_LE(ours, netpbm) << what;
      EXPECT_LE(ours, magick) << what;
      RecordProperty(what + " ours", std::to_string(ours));
      RecordProperty(what + " ImageMagick", std::to_string(magick));
      RecordProperty(what + " netpbm", std::to_string(netpbm));
    }
  }
}
