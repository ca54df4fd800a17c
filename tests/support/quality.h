// How far a color reduction takes a picture from its original, and the
// reductions to compare: ours in-process, and pngquant's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morva/reduction.h"
#include "support/palettes.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A picture as the screen shows it: 3 bytes a pixel, 8-bit sRGB.
using Rgb = std::vector<std::uint8_t>;

// The fixture pics/NAME.RAW and .PAL; empty when missing.
Indexed fixture_picture(const std::string& name);
int colors_used(const Bytes& raw);
// The names of the pictures of pics/ (NAME of NAME.RAW), sorted.
std::vector<std::string> fixture_picture_names();

// Each pixel's palette triplet as the screen shows it (the DAC ignores the
// top bits of a component).
Rgb shown(const Bytes& raw, const Bytes& pal);
inline Rgb shown(const Indexed& picture) { return shown(picture.raw, picture.pal); }

// An 8-bit picture at the precision of the VGA: each component v >> 2, shown
// again.
Rgb at_six_bits(Rgb rgb);

// The mean CIEDE2000 difference of two pictures of the same size.
double mean_deltae(const Rgb& a, const Rgb& b);
// The CIEDE2000 difference below which that fraction of the pixels lie
// (0.95: the 95th percentile, the worst pixels but a few).
double percentile_deltae(const Rgb& a, const Rgb& b, double fraction);

// The picture reduced by n colors in-process as the command line does it,
// the triplets the picture does not use made free first (as /O leaves
// them); no viewing, the result accepted. Empty when the run failed.
Indexed reduce_in_process(const Indexed& source, int n, morva::ReductionMethod method,
                          int component = 0);

// pngquant with no dithering, down to `colors` colors, its result taken at
// the precision of the VGA: each component v >> 2, shown again. Empty when
// pngquant is missing or fails. `dir` is a folder for its files.
std::string pngquant_path();
Rgb pngquant_undithered(const Rgb& picture, int colors, const std::string& dir);

// The other peers of a reduction without dithering, likewise at the VGA's
// precision: ImageMagick's +dither -colors and netpbm's pnmcolormap with
// pnmremap -nofloyd. Empty when the tool is missing or fails.
Rgb imagemagick_colors(const Rgb& picture, int colors, const std::string& dir);
Rgb netpbm_colors(const Rgb& picture, int colors, const std::string& dir);

}  // namespace testing_support
