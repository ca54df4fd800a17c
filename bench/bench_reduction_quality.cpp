// How close /RP's pictures come to the originals next to pngquant's (no
// dithering, taken at the VGA's 6-bit precision) and /R's: the mean
// CIEDE2000 error on every fixture picture of more than 64 colors, at 64, 32
// and 16 colors. The counters hold the geometric mean of the ratios /RP to
// pngquant and the worst one; the table goes to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/quality.h"
#include "support/run.h"

namespace {

using morva::ReductionMethod;
using namespace testing_support;

void BM_ReductionQuality(benchmark::State& state) {
  if (pngquant_path().empty()) {
    state.SkipWithError("pngquant missing");
    return;
  }
  TempDir dir;
  for (auto _ : state) {
    double log_sum = 0, worst = 0;
    int count = 0;
    std::fprintf(stderr, "%-12s %6s %9s %9s %9s %9s %7s\n", "picture", "colors", "/RP", "/R",
                 "best R/G/B", "pngquant", "/RP:pq");
    for (const auto& name : fixture_picture_names()) {
      Indexed picture = fixture_picture(name);
      int colors = colors_used(picture.raw);
      if (colors <= 64) continue;
      Rgb original = shown(picture);
      for (int target : {64, 32, 16}) {
        int n = colors - target;
        double rp = mean_deltae(original,
                                shown(reduce_in_process(picture, n, ReductionMethod::Perceptual)));
        double r[3];
        for (int c = 0; c < 3; ++c)
          r[c] = mean_deltae(original,
                             shown(reduce_in_process(picture, n, ReductionMethod::Neighbours, c)));
        double pq = mean_deltae(original, pngquant_undithered(original, target, dir.path()));
        double ratio = rp / pq;
        log_sum += std::log(ratio);
        worst = std::max(worst, ratio);
        ++count;
        std::fprintf(stderr, "%-12s %6d %9.4f %9.4f %9.4f %9.4f %7.3f\n", name.c_str(), target, rp,
                     r[0], *std::min_element(r, r + 3), pq, ratio);
      }
    }
    state.counters["geomean"] = std::exp(log_sum / count);
    state.counters["worst"] = worst;
  }
}

}  // namespace

BENCHMARK(BM_ReductionQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
