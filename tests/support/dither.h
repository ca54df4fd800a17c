// Measures of a dithered picture as a person sees it, and the peers'
// dithers of the same picture to the same palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/quality.h"

namespace testing_support {

// A picture in linear light (3 floats a pixel) after a separable Gaussian of
// sigma 1 pixel (radius 3), edges repeated, or wrapped around for a tile
// that repeats.
std::vector<float> blurred(const std::vector<float>& in, int width, int height, bool wrap = false);

// The mean CIEDE2000 difference after a Gaussian blur of sigma 1 pixel,
// applied to both pictures in linear light: dither pixels mix as light
// does, so this is how near the picture looks from a little way off.
double blurred_deltae(const Rgb& a, const Rgb& b, int width = 320);

// Each 8x8 block's mean colour in linear light, the CIEDE2000 difference
// between the two pictures' means, blocks row by row.
std::vector<double> block_errors(const Rgb& reference, const Rgb& result, int width = 320);

// The value below which the share p (0..1) of the values lie.
double percentile(std::vector<double> values, double p);
double geometric_mean(const std::vector<double>& values);

// A palette's used entries as the screen shows them, one pixel each.
Rgb palette_colours(const Bytes& pal);

struct PeerDither {
  std::string name;
  Rgb rgb;  // at 6 bits, as the VGA would show it
};

// ImageMagick's -dither FloydSteinberg and -dither Riemersma, pnmremap
// -floyd and ffmpeg's paletteuse with sierra2_4a, each fitting the PNG to
// the palette's used entries. `dir` is a folder for their files. A peer
// that fails leaves an empty picture and fails the calling test. With
// DITHER_PEER_CACHE naming a folder, results are kept there under `key`
// and read back on later runs (for tuning; the tests run without it).
std::vector<PeerDither> peer_dithers(const std::string& png, const Bytes& pal,
                                     const std::string& dir, const std::string& key = "");

}  // namespace testing_support
