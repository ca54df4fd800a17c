// The color reduction of two real pictures to 64 and to 16 colors,
// in-process, with the viewing skipped and the result accepted, by /R and by
// /RP. Each next to the reduction by a single color, which is the fixed part
// (the checks, the sort, the new palette): compare them as ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "morva/analysis.h"
#include "morva/reduction.h"
#include "morva/state.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// ESC at "When ready", Y at the accept question, again and again.
class Answers : public platform::Keyboard {
 public:
  int read_key() override { return next_++ % 2 == 0 ? platform::keycode::Esc : 'y'; }

 private:
  int next_ = 0;
};

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream f(std::string(FIXTURES_DIR) + "/pics/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Arguments: the picture (0 astronaut, 256 colors; 1 wizard, 250 colors),
// the colors to be left (0: one color fewer), and the method (0 /R, 1 /RP).
void BM_ReduceColors(benchmark::State& state) {
  const char* name = state.range(0) == 0 ? "astronaut" : "wizard";
  auto pic = fixture(std::string(name) + ".RAW"), pal = fixture(std::string(name) + ".PAL");
  if (pic.size() != 64000 || pal.size() != 768) {
    state.SkipWithError("fixture missing");
    return;
  }
  // The triplets that the picture does not use are free, as after /O.
  std::set<int> used(pic.begin(), pic.end());
  for (int e = 0; e < 256; ++e)
    if (!used.count(e)) pal[3 * e] = 0x80;
  int colors = static_cast<int>(used.size());
  int n = state.range(1) == 0 ? 1 : colors - static_cast<int>(state.range(1));
  auto method =
      state.range(2) == 0 ? morva::ReductionMethod::Neighbours : morva::ReductionMethod::Perceptual;

  int null = open("/dev/null", O_WRONLY);
  std::unique_ptr<platform::Console> quiet = platform::make_stream_console(null, null);
  platform::Console* console = platform::install_console(quiet.get());
  Answers answers;
  platform::Keyboard* keyboard = platform::install_keyboard(&answers);

  picture::Image image;
  image.width = 320;
  image.height = 200;
  image.indices = pic;
  for (auto _ : state) {
    state.PauseTiming();
    auto heap = std::make_unique<morva::RunHeap>();
    state.ResumeTiming();
    morva::UsageTable usage;
    int count = morva::count_picture_colours(usage, pic.data(), 64000, n, 0);
    morva::ConversionTable conversion{};
    std::uint8_t* new_palette = morva::reduce_colors(*heap, image, 64000, usage, pal.data(), n, 0,
                                                     count, conversion, method);
    benchmark::DoNotOptimize(new_palette);
  }

  platform::install_keyboard(keyboard);
  platform::install_console(console);
  quiet.reset();
  close(null);
}

}  // namespace

BENCHMARK(BM_ReduceColors)
    ->ArgsProduct({{0, 1}, {0, 64, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
