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

Error errorof(const Rgb& a, const Rgb& b) {
  return {meandeltae(a, b), percentiledeltae(a, b, 0.95)};
}

void BM_PerceptualAgainstPeers(benchmark::State& state) {
  if (pngquantpath().empty()) {
    state.SkipWithError("pngquant missing");
    return;
  }
  TempDir dir;
  const int counts[] = {128, 64, 32, 16, 8};
  for (auto _ : state) {
    std::map<int, std::pair<double, int>> logsums;  // count: sum of log ratios, pictures
    double worstp95 = 0;
    std::fprintf(stderr, "%-12s %6s %8s %8s %8s %8s | %8s %8s %8s %8s | %6s %6s\n", "picture",
                 "colors", "/RP", "pngquant", "magick", "netpbm", "/RP p95", "pq p95", "im p95",
                 "np p95", "mean", "p95");
    for (const auto& name : fixturepicturenames()) {
      Indexed picture = fixturepicture(name);
      int colors = colorsused(picture.raw);
      Rgb original = shown(picture);
      for (int target : counts) {
        if (target >= colors) continue;
        Error rp =
            errorof(original,
                    shown(reduceinprocess(picture, colors - target, ReductionMethod::Perceptual)));
        Error peers[3] = {errorof(original, pngquantnofs(original, target, dir.path())),
                          errorof(original, imagemagickcolors(original, target, dir.path())),
                          errorof(original, netpbmcolors(original, target, dir.path()))};
        double bestmean = INFINITY, bestp95 = INFINITY;
        for (const Error& e : peers) {
          bestmean = std::min(bestmean, e.mean);
          bestp95 = std::min(bestp95, e.p95);
        }
        double meanratio = rp.mean / bestmean, p95ratio = rp.p95 / bestp95;
        logsums[target].first += std::log(meanratio);
        ++logsums[target].second;
        worstp95 = std::max(worstp95, p95ratio);
        std::fprintf(stderr,
                     "%-12s %6d %8.4f %8.4f %8.4f %8.4f | %8.4f %8.4f %8.4f %8.4f | %6.3f %6.3f\n",
                     name.c_str(), target, rp.mean, peers[0].mean, peers[1].mean, peers[2].mean,
                     rp.p95, peers[0].p95, peers[1].p95, peers[2].p95, meanratio, p95ratio);
      }
    }
    double worstmean = 0;
    for (const auto& [count, sum] : logsums) {
      double g = std::exp(sum.first / sum.second);
      std::fprintf(stderr, "%d colors: geometric mean of /RP / best peer %.3f\n", count, g);
      worstmean = std::max(worstmean, g);
    }
    state.counters["worst_geomean"] = worstmean;
    state.counters["worst_p95"] = worstp95;
  }
}

}  // namespace

BENCHMARK(BM_PerceptualAgainstPeers)->Iterations(1)->Unit(benchmark::kMillisecond);
