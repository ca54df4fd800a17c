/*
 * Measures how alike two RGB pictures look and collects other programs' dithers to compare with.
 * Both picture measures first turn the bytes into linear light: blurred_deltae compares pixel by
 * pixel after a blur, block_errors compares the means of 8x8 blocks, and both get their
 * differences from ciede2000. percentile and geometric_mean condense lists of values. peer_dithers
 * writes the palette as picture files into the given folder, runs each command on them through a
 * shell and reduces the output to six bits, unless a kept result can be read instead.
 */
#include "support/dither.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "colour/colourspace.h"
#include "support/ciede2000.h"
#include "support/lbmfiles.h"
#include "support/png.h"
#include "support/run.h"
#include "vga/palette.h"

namespace testing_support {

namespace {

std::vector<float> linear_of(const Rgb& rgb) {
  std::vector<float> out(rgb.size());
  for (std::size_t i = 0; i < rgb.size(); ++i) out[i] = colour::srgb_to_linear(rgb[i]);
  return out;
}

colour::Lab lab_at(const std::vector<float>& linear, std::size_t pixel) {
  return colour::linear_to_lab(linear[3 * pixel], linear[3 * pixel + 1], linear[3 * pixel + 2]);
}

}  // namespace

std::vector<float> blurred(const std::vector<float>& in, int width, int height, bool wrap) {
  float w[7];
  float sum = 0;
  for (int k = -3; k <= 3; ++k) sum += w[k + 3] = std::exp(-0.5f * static_cast<float>(k * k));
  // Makes the seven weights add up to 1, so that a flat area keeps its value.
  for (float& v : w) v /= sum;
  // Brings a position past the edge back into 0..n-1. With n = 320, -2 becomes 318 when wrapping
  // and 0 when not; n is added before the second % because the remainder of a negative number is
  // negative or 0.
  auto at = [wrap](int v, int n) { return wrap ? (v % n + n) % n : std::clamp(v, 0, n - 1); };
  // The rows are blurred into `across` and its columns into `out`. Separate buffers keep each sum
  // from reading neighbours that the same pass has already changed.
  std::vector<float> across(in.size()), out(in.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        for (int k = -3; k <= 3; ++k) v += w[k + 3] * in[3 * (y * width + at(x + k, width)) + c];
        across[3 * (y * width + x) + c] = v;
      }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        for (int k = -3; k <= 3; ++k)
          v += w[k + 3] * across[3 * (at(y + k, height) * width + x) + c];
        out[3 * (y * width + x) + c] = v;
      }
  return out;
}

double blurred_deltae(const Rgb& a, const Rgb& b, int width) {
  // -1 marks pictures that cannot be compared; a mean of differences is not below 0.
  if (a.size() != b.size() || a.empty()) return -1;
  int height = static_cast<int>(a.size() / 3 / width);
  std::vector<float> x = blurred(linear_of(a), width, height),
                     y = blurred(linear_of(b), width, height);
  double sum = 0;
  std::size_t pixels = a.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) sum += ciede2000(lab_at(x, i), lab_at(y, i));
  return sum / static_cast<double>(pixels);
}

std::vector<double> block_errors(const Rgb& reference, const Rgb& result, int width) {
  std::vector<double> errors;
  if (reference.size() != result.size() || reference.empty()) return errors;
  int height = static_cast<int>(reference.size() / 3 / width);
  std::vector<float> x = linear_of(reference), y = linear_of(result);
  // Whole blocks only: with 100 rows the last block starts at row 88, and rows 96 to 99 are left
  // out.
  for (int by = 0; by + 8 <= height; by += 8)
    for (int bx = 0; bx + 8 <= width; bx += 8) {
      float mx[3] = {}, my[3] = {};
      for (int yy = by; yy < by + 8; ++yy)
        for (int xx = bx; xx < bx + 8; ++xx)
          for (int c = 0; c < 3; ++c) {
            mx[c] += x[3 * (yy * width + xx) + c] / 64;
            my[c] += y[3 * (yy * width + xx) + c] / 64;
          }
      errors.push_back(ciede2000(colour::linear_to_lab(mx[0], mx[1], mx[2]),
                                 colour::linear_to_lab(my[0], my[1], my[2])));
    }
  return errors;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The nearest rank, counted from 1: for 10 values and p = 0.95, 9.5 rounds up to the tenth
  // value. The clamp makes p = 0 give the smallest.
  std::size_t at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(at, 1, values.size()) - 1];
}

double geometric_mean(const std::vector<double>& values) {
  double logs = 0;
  // Expects values above 0. A single 0 has a logarithm of minus infinity and pulls the whole mean
  // to 0.
  for (double v : values) logs += std::log(v);
  return values.empty() ? 0 : std::exp(logs / static_cast<double>(values.size()));
}

Rgb palette_colours(const Bytes& pal) {
  Rgb map;
  // An entry whose first byte is 0x80 is unused and skipped, so a colour's position in the result
  // can be lower than its entry number.
  for (int e = 0; e < 256; ++e)
    if (pal[3 * e] != 0x80)
      for (int c = 0; c < 3; ++c) map.push_back(vga::eight_bits(pal[3 * e + c] & 63));
  return map;
}

std::vector<PeerDither> peer_dithers(const std::string& png, const Bytes& pal,
                                     const std::string& dir, const std::string& key) {
  const char* cache = std::getenv("DITHER_PEER_CACHE");
  // Left empty, this switches keeping off below; it takes both the variable and a key.
  std::string kept = cache && !key.empty() ? std::string(cache) + "/" + key + "." : "";

  Rgb map = palette_colours(pal);
  int n = static_cast<int>(map.size() / 3);
  write_rgb_png(dir + "/map.png", n, 1, map);
  write_bytes(dir + "/map.ppm", ppm(map, n, 1));
  // ffmpeg takes a palette of 16x16 colours: the rest repeat the first.
  Rgb full = map;
  while (full.size() < 3 * 256) full.insert(full.end(), map.begin(), map.begin() + 3);
  full.resize(3 * 256);
  write_rgb_png(dir + "/map256.png", 16, 16, full);

  const std::string in = "'" + png + "'";
  // The map and output names carry no folder because the commands run in `dir`.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"ImageMagick FloydSteinberg",
       "convert-im6.q16 " + in + " -dither FloydSteinberg -remap map.png PNG24:out.png"},
      {"ImageMagick Riemersma",
       "convert-im6.q16 " + in + " -dither Riemersma -remap map.png PNG24:out.png"},
      {"pnmremap -floyd",
       "pngtopnm " + in + " | pnmremap -mapfile=map.ppm -floyd -norandom | pnmtopng >out.png"},
      {"ffmpeg sierra2_4a", "ffmpeg -v error -i " + in +
                                " -i map256.png -lavfi paletteuse=dither=sierra2_4a"
                                " -frames:v 1 -y out.png"},
  };
  std::vector<PeerDither> results;
  for (const auto& [name, command] : commands) {
    // The name's first and last words form the file name: "pnmremap -floyd" under the key "a" is
    // kept as a.pnmremap-floyd.png.
    std::string file =
        kept + name.substr(0, name.find(' ')) + name.substr(name.rfind(' ') + 1) + ".png";
    Rgb rgb;
    if (!kept.empty() && exists(file)) {
      rgb = read_rgb_png(file);
    } else {
      // Without this, a command that wrote nothing could pass off the previous peer's picture as
      // its own.
      std::remove((dir + "/out.png").c_str());
      RunResult r = run("/bin/sh", {"-c", command + " 2>/dev/null"}, "", dir);
      if (r.status == 0) rgb = at_six_bits(read_rgb_png(dir + "/out.png"));
      // Kept files are 320 pixels wide, 960 bytes a row, so 192000 bytes make 200 rows. An empty
      // result is not kept, and that peer runs again next time.
      if (!kept.empty() && !rgb.empty())
        write_rgb_png(file, 320, static_cast<int>(rgb.size() / 960), rgb);
    }
    results.push_back({name, rgb});
  }
  return results;
}

}  // namespace testing_support
