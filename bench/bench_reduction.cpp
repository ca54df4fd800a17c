// The color reduction of a 256-color picture by n colors, in-process, with
// the viewing skipped and the result accepted. n = 1 is the fixed part (the
// checks, the sort, the new palette); compare the other rows with it as
// ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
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
  int readKey() override { return next_++ % 2 == 0 ? 27 : 'y'; }

 private:
  int next_ = 0;
};

void BM_ReduceColors(benchmark::State& state) {
  // 256 distinct colors, each used.
  std::vector<std::uint8_t> pic(64000), pal(768);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  for (int e = 0; e < 256; ++e) {
    pal[3 * e] = static_cast<std::uint8_t>(e % 64);
    pal[3 * e + 1] = static_cast<std::uint8_t>((e * 7) % 64);
    pal[3 * e + 2] = static_cast<std::uint8_t>(e / 4);
  }
  int null = open("/dev/null", O_WRONLY);
  std::unique_ptr<platform::Console> quiet(platform::makestreamconsole(null, null));
  platform::Console* console = platform::installconsole(quiet.get());
  Answers answers;
  platform::Keyboard* keyboard = platform::installkeyboard(&answers);

  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<morva::MorvaState>();
    s->loaded = 64000;
    state.ResumeTiming();
    int used = morva::nofcolinpic(*s, pic.data(), n, 0);
    std::uint8_t* newpalette = nullptr;
    morva::reducecolors(*s, pic.data(), pal.data(), n, 0, used, &newpalette);
    benchmark::DoNotOptimize(newpalette);
  }

  platform::installkeyboard(keyboard);
  platform::installconsole(console);
  quiet.reset();
  close(null);
}

}  // namespace

BENCHMARK(BM_ReduceColors)->Arg(1)->Arg(192)->Arg(240)->Unit(benchmark::kMicrosecond);
