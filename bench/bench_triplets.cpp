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
std::vector<std::uint8_t> fullpicture() {
  std::vector<std::uint8_t> picture(picture::PICSIZE);
  for (unsigned i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  return picture;
}

// 256 different colors; with `pairs`, that many entries repeat their neighbour.
std::vector<std::uint8_t> fullpalette(int pairs) {
  std::vector<std::uint8_t> palette(picture::PALSIZE);
  for (int e = 0; e < 256; ++e) {
    palette[3 * e] = static_cast<std::uint8_t>(e % 64);
    palette[3 * e + 1] = static_cast<std::uint8_t>((e * 5) % 64);
    palette[3 * e + 2] = static_cast<std::uint8_t>(e / 64 * 20);
  }
  for (int p = 0; p < pairs; ++p) std::memcpy(&palette[3 * (16 * p + 1)], &palette[3 * 16 * p], 3);
  return palette;
}

void reduce255(benchmark::State& state) {
  int pairs = static_cast<int>(state.range(0));
  auto picture = fullpicture();
  auto palette = fullpalette(pairs);
  // The question goes nowhere.
  int null = open("/dev/null", O_WRONLY);
  std::unique_ptr<platform::Console> console = platform::makestreamconsole(null, null);
  platform::Console* previous = platform::installconsole(console.get());
  morva::MorvaState s;
  s.loaded = picture::PICSIZE;
  morva::nofcolinpic(s, picture.data(), 0, 0);
  std::int16_t usage[256];
  std::memcpy(usage, s.colors, sizeof usage);

  for (auto _ : state) {
    // The question, when there is one, is answered Y.
    testing_support::ScriptedKeyboard keys("y");
    platform::Keyboard* before = platform::installkeyboard(&keys);
    std::memcpy(s.colors, usage, sizeof usage);
    benchmark::DoNotOptimize(
        morva::processtriplets(s, palette.data(), morva::EngineMode::Process, 0, 255, 0));
    platform::installkeyboard(before);
  }
  platform::installconsole(previous);
  close(null);
}
BENCHMARK(reduce255)->Arg(0)->Arg(16);

void countpicture(benchmark::State& state) {
  auto picture = fullpicture();
  morva::MorvaState s;
  s.loaded = picture::PICSIZE;
  for (auto _ : state) benchmark::DoNotOptimize(morva::nofcolinpic(s, picture.data(), 0, 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * picture::PICSIZE);
}
BENCHMARK(countpicture);

}  // namespace
