// The triplet engine's heaviest use (a reduction by 255 colors of a full
// palette) against the one pass over a whole picture that every operation makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "morva/analysis.h"
#include "morva/triplets.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/doubles.h"

namespace {

// Every pixel value in turn, so that all 256 entries are used.
std::vector<std::uint8_t> full_picture() {
  std::vector<std::uint8_t> picture(picture::PICTURE_SIZE);
  for (unsigned i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  return picture;
}

// 256 different colors; with `pairs`, that many entries repeat their neighbour.
std::vector<std::uint8_t> full_palette(int pairs) {
  std::vector<std::uint8_t> palette(picture::PALETTE_SIZE);
  for (int e = 0; e < 256; ++e) {
    palette[3 * e] = static_cast<std::uint8_t>(e % 64);
    palette[3 * e + 1] = static_cast<std::uint8_t>((e * 5) % 64);
    palette[3 * e + 2] = static_cast<std::uint8_t>(e / 64 * 20);
  }
  for (int p = 0; p < pairs; ++p) std::memcpy(&palette[3 * (16 * p + 1)], &palette[3 * 16 * p], 3);
  return palette;
}

void reduce_to_255(benchmark::State& state) {
  int pairs = static_cast<int>(state.range(0));
  auto picture = full_picture();
  auto palette = full_palette(pairs);
  // The question goes nowhere.
  int null = open("/dev/null", O_WRONLY);
  std::unique_ptr<platform::Console> console = platform::make_stream_console(null, null);
  platform::Console* previous = platform::install_console(console.get());
  morva::UsageTable usage;
  morva::count_picture_colours(usage, picture.data(), picture::PICTURE_SIZE, 0, 0);
  morva::EngineOptions options;
  options.count = 255;

  for (auto _ : state) {
    // The question, when there is one, is answered Y.
    testing_support::ScriptedKeyboard keys("y");
    platform::Keyboard* before = platform::install_keyboard(&keys);
    benchmark::DoNotOptimize(morva::process_triplets(usage, palette.data(), options));
    platform::install_keyboard(before);
  }
  platform::install_console(previous);
  close(null);
}
BENCHMARK(reduce_to_255)->Arg(0)->Arg(16);

void count_picture(benchmark::State& state) {
  auto picture = full_picture();
  morva::UsageTable usage;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        morva::count_picture_colours(usage, picture.data(), picture::PICTURE_SIZE, 0, 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * picture::PICTURE_SIZE);
}
BENCHMARK(count_picture);

}  // namespace
