// The box cutter's work on a full picture, beside a plain copy of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nivar/boxview.h"
#include "nivar/cutter.h"
#include "nivar/layouts.h"
#include "platform/files.h"

namespace {

std::vector<std::uint8_t> picture() {
  std::mt19937 random(5);
  std::vector<std::uint8_t> pic(64000);
  for (auto& p : pic) p = static_cast<std::uint8_t>(random());
  return pic;
}

// The yardstick: copying the picture once.
void BM_CopyPicture(benchmark::State& state) {
  auto pic = picture();
  std::vector<std::uint8_t> out(64000);
  for (auto _ : state) {
    memcpy(out.data(), pic.data(), pic.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyPicture);

// Cutting into 8x8 boxes, into memory: arg 0 linear / 1 planar, arg 1 vertical.
void BM_Cut8x8(benchmark::State& state) {
  auto pic = picture();
  auto layout = state.range(0) ? nivar::Layout::Planar : nivar::Layout::Linear;
  auto order = nivar::box_order(layout, 8, 8, state.range(1) != 0);
  for (auto _ : state) {
    auto cut = nivar::cut_boxes(pic.data(), 64000, nivar::Grid(8, 8), order, 64000);
    benchmark::DoNotOptimize(cut.boxes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Cut8x8)->ArgsProduct({{0, 1}, {0, 1}});

// The whole write of a box file, planar 8x8: open, cut, commit.
void BM_WriteBoxFile(benchmark::State& state) {
  auto pic = picture();
  auto order = nivar::box_order(nivar::Layout::Planar, 8, 8, false);
  char folder[] = "/tmp/nivar-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string name = std::string(folder) + "/OUT.BOX";
  for (auto _ : state) {
    platform::ReplacingFile out;
    out.open(name);
    auto cut = nivar::cut_boxes(pic.data(), 64000, nivar::Grid(8, 8), order, 64000);
    out.write(cut.boxes.data(), cut.boxes.size());
    if (!out.commit()) state.SkipWithError("write failed");
  }
  std::remove(name.c_str());
  rmdir(folder);
}
BENCHMARK(BM_WriteBoxFile);

// Laying a planar 8x8 box file out for the view.
void BM_Layout8x8(benchmark::State& state) {
  auto pic = picture();
  auto order = nivar::box_order(nivar::Layout::Planar, 8, 8, false);
  std::vector<std::uint8_t> screen(64000);
  for (auto _ : state) {
    nivar::layout_boxes(pic.data(), 64000, order, screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Layout8x8);

// A 4096x4096 sheet of 16x16 tiles, each cell one of 4096 patterns in one
// of its four orientations, cut in memory: arg 0 plain, 1 -U, 2 -UF. The
// speed goal: -UF within 3x the plain cut.
void BM_Cut4096Unique(benchmark::State& state) {
  constexpr int SIZE = 4096, TILE = 16, PATTERNS = 4096;
  static const std::vector<std::uint8_t> sheet = [] {
    std::mt19937 random(25);
    std::vector<std::uint8_t> tiles(PATTERNS * TILE * TILE), s(SIZE * SIZE);
    for (auto& p : tiles) p = static_cast<std::uint8_t>(random());
    for (int cy = 0; cy < SIZE / TILE; ++cy)
      for (int cx = 0; cx < SIZE / TILE; ++cx) {
        const std::uint8_t* t = &tiles[random() % PATTERNS * TILE * TILE];
        unsigned flips = random() % 4;
        for (int y = 0; y < TILE; ++y)
          for (int x = 0; x < TILE; ++x)
            s[(cy * TILE + y) * SIZE + cx * TILE + x] =
                t[(flips & 2 ? TILE - 1 - y : y) * TILE + (flips & 1 ? TILE - 1 - x : x)];
      }
    return s;
  }();
  const nivar::Grid grid(TILE, TILE, SIZE, SIZE);
  const auto order = nivar::box_order(nivar::Layout::Linear, TILE, TILE, false);
  nivar::CutOptions options;
  options.unique = state.range(0) >= 1;
  options.flips = state.range(0) == 2;
  for (auto _ : state) {
    auto cut = nivar::cut_boxes(sheet.data(), sheet.size(), grid, order, grid.places(), options);
    benchmark::DoNotOptimize(cut.boxes.data());
  }
}
BENCHMARK(BM_Cut4096Unique)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
