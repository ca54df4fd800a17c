// /RP's error next to the best of three peers (pngquant without dithering,
// ImageMagick's -colors with +dither, netpbm's pnmcolormap and pnmremap
// -nofloyd), every result taken at the VGA's 6 bits, on every fixture
// picture and count of 128, 64, 32, 16 and 8 colors below its own: the mean
// CIEDE2000 of the pixels and their 95th percentile. The table goes to
// standard error; the counters hold, over the counts, the worst geometric
// mean (over the pictures) of the ratio of the means to the best peer's,
// and over pictures and counts the worst ratio of the 95th percentiles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/quality.h"
#include "support/run.h"

namespace {

using morva::ReductionMethod;
using namespace testing_support;

struct Error {
  double mean = 0, p95 = 0;
};

Error error_of(const Rgb& a, const Rgb& b) {
  return {mean_deltae(a, b), percentile_deltae(a, b, 0.95)};
}

void BM_PerceptualAgainstPeers(benchmark::State& state) {
  if (pngquant_path().empty()) {
    state.SkipWithError("pngquant missing");
    return;
  }
  TempDir dir;
  const int counts[] = {128, 64, 32, 16, 8};
  for (auto _ : state) {
    std::map<int, std::pair<double, int>> log_sums;  // count: sum of log ratios, pictures
    double worst_p95 = 0;
    std::fprintf(stderr, "%-12s %6s %8s %8s %8s %8s | %8s %8s %8s %8s | %6s %6s\n", "picture",
                 "colors", "/RP", "pngquant", "magick", "netpbm", "/RP p95", "pq p95", "im p95",
                 "np p95", "mean", "p95");
    for (const auto& name : fixture_picture_names()) {
      Indexed picture = fixture_picture(name);
      int colors = colors_used(picture.raw);
      Rgb original = shown(picture);
      for (int target : counts) {
        if (target >= colors) continue;
        Error rp = error_of(original, shown(reduce_in_process(picture, colors - target,
                                                              ReductionMethod::Perceptual)));
        Error peers[3] = {error_of(original, pngquant_undithered(original, target, dir.path())),
                          error_of(original, imagemagick_colors(original, target, dir.path())),
                          error_of(original, netpbm_colors(original, target, dir.path()))};
        double best_mean = INFINITY, best_p95 = INFINITY;
        for (const Error& e : peers) {
          best_mean = std::min(best_mean, e.mean);
          best_p95 = std::min(best_p95, e.p95);
        }
        double mean_ratio = rp.mean / best_mean, p95_ratio = rp.p95 / best_p95;
        log_sums[target].first += std::log(mean_ratio);
        ++log_sums[target].second;
        worst_p95 = std::max(worst_p95, p95_ratio);
        std::fprintf(stderr,
                     "%-12s %6d %8.4f %8.4f %8.4f %8.4f | %8.4f %8.4f %8.4f %8.4f | %6.3f %6.3f\n",
                     name.c_str(), target, rp.mean, peers[0].mean, peers[1].mean, peers[2].mean,
                     rp.p95, peers[0].p95, peers[1].p95, peers[2].p95, mean_ratio, p95_ratio);
      }
    }
    double worst_mean = 0;
    for (const auto& [count, sum] : log_sums) {
      double g = std::exp(sum.first / sum.second);
      std::fprintf(stderr, "%d colors: geometric mean of /RP / best peer %.3f\n", count, g);
      worst_mean = std::max(worst_mean, g);
    }
    state.counters["worst_geomean"] = worst_mean;
    state.counters["worst_p95"] = worst_p95;
  }
}

}  // namespace

BENCHMARK(BM_PerceptualAgainstPeers)->Iterations(1)->Unit(benchmark::kMillisecond);
