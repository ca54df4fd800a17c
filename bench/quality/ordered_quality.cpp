// The ordered dither's quality against /FD and the peers on the blurred
// measure, picture by picture, and what its error is made of:
//   cell    the pixels replaced by their 6-bit cell's middle (what a fit
//           that is a function of the cell alone can at best reach)
//   mix     the pixels replaced by their plan's mean in linear light (the
//           dither without its pattern)
//   flat    each colour as a flat patch: the plan's mean against the colour
//           (mean), and the patch blurred against the colour (blurred), for
//           the ordered dither and for the diffusion; weighted by the pixels
//           of each colour
// Run on demand:
//   build/bench/ordered_quality [own|ega|pixel32|vga|all] [--parts]
// DITHER_PEER_CACHE names a folder where the peers' results are kept
// between runs (the quality tests fill it the same way).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "support/ciede2000.h"
#include "support/dither.h"
#include "support/png.h"
#include "support/quality.h"
#include "support/run.h"

using testing_support::Bytes;
using testing_support::Rgb;

namespace {

const char* const PICTURES[] = {"astronaut",  "wizard", "granite", "coffee",   "chelsea", "rocket",
                                "motorcycle", "logo",   "wheel",   "magelogo", "rose",    "sky"};

using Linear = std::vector<float>;  // 3 floats a pixel

Linear linear_of(const Rgb& rgb) {
  Linear out(rgb.size());
  for (std::size_t i = 0; i < rgb.size(); ++i) out[i] = colour::srgb_to_linear(rgb[i]);
  return out;
}

using testing_support::blurred;

double difference(const float* x, const float* y) {
  return testing_support::ciede2000(colour::linear_to_lab(x[0], x[1], x[2]),
                                    colour::linear_to_lab(y[0], y[1], y[2]));
}

double blurred_error(const Linear& a, const Linear& b) {
  Linear x = blurred(a, 320, 200, false), y = blurred(b, 320, 200, false);
  double sum = 0;
  for (std::size_t i = 0; i < x.size() / 3; ++i) sum += difference(&x[3 * i], &y[3 * i]);
  return sum / static_cast<double>(x.size() / 3);
}

struct Result {
  std::string what;
  double diffused = 0, ordered = 0, best_peer = 1e9;
  double cell = 0, mix = 0;
  double flat_mean = 0, flat_blurred = 0, flat_diffused = 0, flat_plan = 0, flat_cell = 0,
         flat_ripple = 0, ripple = 0;
};

// The flat patches: every distinct colour of the picture as an 8x8 tile
// fitted by the ordered dither (its plan, each slot as often as the map
// reads it), and as a 24x24 patch fitted by the diffusion (its middle 8x8
// measured, away from the edges where the error starts).
void measure_flat(const Rgb& rgb, const Bytes& pal, const Linear& shown_linear, Result& r,
                  Linear& mix) {
  std::map<std::uint32_t, int> count;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    ++count[std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]];
  std::vector<std::uint32_t> colours;
  for (const auto& [c, n] : count) colours.push_back(c);
  const int n = static_cast<int>(colours.size());
  // The tiles side by side in one picture, 8 pixels high.
  Rgb tiles(3 * 64 * static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        std::size_t p = 3 * (static_cast<std::size_t>(y) * 8 * n + 8 * k + x);
        tiles[p] = colours[k] >> 16, tiles[p + 1] = colours[k] >> 8 & 255,
        tiles[p + 2] = colours[k] & 255;
      }
  Bytes indices(64 * static_cast<std::size_t>(n));
  colour::fit_ordered(tiles.data(), 8 * n, 8, pal.data(), indices.data());
  std::map<std::uint32_t, std::vector<float>> mean_of;
  double total = 0;
  for (int k = 0; k < n; ++k) {
    Bytes tile(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        tile[y * 8 + x] = indices[static_cast<std::size_t>(y) * 8 * n + 8 * k + x];
    Linear t = linear_of(testing_support::shown(tile, pal));
    std::vector<float> mean(3, 0);
    for (int i = 0; i < 64; ++i)
      for (int c = 0; c < 3; ++c) mean[c] += t[3 * i + c] / 64;
    Rgb one = {static_cast<std::uint8_t>(colours[k] >> 16),
               static_cast<std::uint8_t>(colours[k] >> 8 & 255),
               static_cast<std::uint8_t>(colours[k] & 255)};
    Linear want = linear_of(one);
    Linear b = blurred(t, 8, 8, true);
    double patch = 0;
    for (int i = 0; i < 64; ++i) patch += difference(&b[3 * i], want.data()) / 64;
    for (int i = 0; i < 64; ++i)
      r.flat_ripple += count[colours[k]] * difference(&b[3 * i], mean.data()) / 64;
    const double weight = count[colours[k]];
    r.flat_mean += weight * difference(mean.data(), want.data());
    float middle[3];
    for (int c = 0; c < 3; ++c) {
      middle[c] = 0;
      for (int d = 0; d < 4; ++d)
        middle[c] += colour::srgb_to_linear(static_cast<std::uint8_t>((one[c] & ~3) + d)) / 4;
    }
    r.flat_plan += weight * difference(mean.data(), middle);
    r.flat_cell += weight * difference(middle, want.data());
    r.flat_blurred += weight * patch;
    total += weight;
    mean_of[colours[k]] = mean;

    Rgb flat(3 * 24 * 24);
    for (int i = 0; i < 24 * 24; ++i) std::copy(one.begin(), one.end(), flat.begin() + 3 * i);
    Bytes d(24 * 24);
    colour::fit_diffused(flat.data(), 24, 24, pal.data(), d.data());
    Linear dl = blurred(linear_of(testing_support::shown(d, pal)), 24, 24, false);
    double dsum = 0;
    for (int y = 8; y < 16; ++y)
      for (int x = 8; x < 16; ++x) dsum += difference(&dl[3 * (y * 24 + x)], want.data()) / 64;
    r.flat_diffused += weight * dsum;
  }
  r.flat_mean /= total, r.flat_blurred /= total, r.flat_diffused /= total;
  r.flat_plan /= total, r.flat_cell /= total, r.flat_ripple /= total;
  mix.resize(shown_linear.size());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const auto& m =
        mean_of[std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]];
    std::copy(m.begin(), m.end(), mix.begin() + static_cast<long>(i));
  }
}

Result measure(const std::string& picture, const std::string& palette_name, bool parts) {
  Result r;
  r.what = picture + " on " + palette_name;
  const std::string png = testing_support::fixture("truecolor/" + picture + ".png");
  Rgb rgb = testing_support::read_rgb_png(png);
  Bytes pal = testing_support::read_fixture("dither/" + palette_name + ".pal");
  Bytes d(64000), o(64000);
  colour::fit_diffused(rgb.data(), 320, 200, pal.data(), d.data());
  colour::fit_ordered(rgb.data(), 320, 200, pal.data(), o.data());
  Linear original = linear_of(rgb);
  r.diffused = blurred_error(original, linear_of(testing_support::shown(d, pal)));
  r.ordered = blurred_error(original, linear_of(testing_support::shown(o, pal)));
  testing_support::TempDir dir;
  for (const auto& peer :
       testing_support::peer_dithers(png, pal, dir.path(), picture + "-" + palette_name))
    if (!peer.rgb.empty())
      r.best_peer = std::min(r.best_peer, testing_support::blurred_deltae(rgb, peer.rgb));
  if (parts) {
    // The cell's middle: the mean of its four 8-bit values in linear light.
    Linear cell(original.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += colour::srgb_to_linear(static_cast<std::uint8_t>((rgb[i] & ~3) + k));
      cell[i] = sum / 4;
    }
    r.cell = blurred_error(original, cell);
    Linear mix;
    measure_flat(rgb, pal, original, r, mix);
    r.mix = blurred_error(original, mix);
    r.ripple = blurred_error(mix, linear_of(testing_support::shown(o, pal)));
  }
  return r;
}

double geometric_mean(const std::vector<double>& v) { return testing_support::geometric_mean(v); }

}  // namespace

int main(int argc, char** argv) {
  std::string kind = "own";
  bool parts = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--parts") == 0)
      parts = true;
    else
      kind = argv[i];
  }
  std::vector<std::string> kinds;
  if (kind == "all")
    kinds = {"own", "ega", "pixel32", "vga"};
  else
    kinds = {kind};
  for (const std::string& k : kinds) {
    std::vector<std::pair<std::string, std::string>> jobs;
    for (const char* p : PICTURES) {
      if (k == "own")
        for (const char* n : {"16", "32", "64"}) jobs.emplace_back(p, p + std::string(n));
      else
        jobs.emplace_back(p, k);
    }
    std::vector<Result> results(jobs.size());
    std::size_t next = 0;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&] {
        for (;;) {
          std::size_t j;
          {
            std::lock_guard<std::mutex> g(lock);
            if (next == jobs.size()) return;
            j = next++;
          }
          results[j] = measure(jobs[j].first, jobs[j].second, parts);
        }
      });
    for (auto& t : threads) t.join();
    std::vector<double> ob, od, db;
    for (const Result& r : results) {
      printf("%-24s FD %.3f FO %.3f best %.3f  FO/FD %.3f FO/best %.3f", r.what.c_str(), r.diffused,
             r.ordered, r.best_peer, r.ordered / r.diffused, r.ordered / r.best_peer);
      if (parts)
        printf(
            "  cell %.3f mix %.3f ripple %.3f | flat FO mean %.3f (plan %.3f cell %.3f) ripple "
            "%.3f blurred %.3f, FD %.3f",
            r.cell, r.mix, r.ripple, r.flat_mean, r.flat_plan, r.flat_cell, r.flat_ripple,
            r.flat_blurred, r.flat_diffused);
      printf("\n");
      ob.push_back(r.ordered / r.best_peer);
      od.push_back(r.ordered / r.diffused);
      db.push_back(r.diffused / r.best_peer);
    }
    printf("%s: /FO %.3f of the best peer, %.3f of /FD; /FD %.3f of the best peer\n", k.c_str(),
           geometric_mean(ob), geometric_mean(od), geometric_mean(db));
  }
  return 0;
}
