// The dithers in-process, without the program around them: /F, /FD and /FO
// of the astronaut photo onto its own 64 colours, the EGA's 16 and the
// VGA's default 256 (the whole commands are timed by bench/dither.sh).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "colour/fit.h"
#include "support/png.h"
#include "support/run.h"

namespace {

using testing_support::read_rgb_png;

const char* const PALETTES[] = {"astronaut64", "ega", "vga"};

void BM_Fit(benchmark::State& state) {
  std::vector<std::uint8_t> rgb =
      read_rgb_png(std::string(FIXTURES_DIR) + "/truecolor/astronaut.png");
  std::vector<std::uint8_t> pal = testing_support::read_bytes(
      std::string(FIXTURES_DIR) + "/dither/" + PALETTES[state.range(1)] + ".pal");
  std::vector<std::uint8_t> out(64000);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: colour::fit_nearest(rgb.data(), 64000, pal.data(), out.data()); break;
      case 1: colour::fit_diffused(rgb.data(), 320, 200, pal.data(), out.data()); break;
      default: colour::fit_ordered(rgb.data(), 320, 200, pal.data(), out.data()); break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(state.range(0) == 0   ? "/F"
                             : state.range(0) == 1 ? "/FD"
                                                   : "/FO") +
                 " " + PALETTES[state.range(1)]);
}
BENCHMARK(BM_Fit)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
