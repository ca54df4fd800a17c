// The whole /O run on a full 256-color picture, in-process, next to the
// plain /RAW copy of the same files (the same loading and writing with no
// processing), and the in-memory steps of /O alone. Compare them as ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "morva/analysis.h"
#include "morva/commandline.h"
#include "morva/optimize.h"
#include "morva/state.h"
#include "morva/triplets.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/doubles.h"

namespace {

// A picture that uses all 256 entries, with a palette in which 64 colors
// come twice, so the question is asked and answered.
struct Files {
  // Runs once per benchmark, before its loop, so making the folder and the two source files is not
  // timed.
  Files() {
    // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/morva-bench-XXXXXX";
    dir = mkdtemp(pattern);
    pic.resize(64000);
    // 7 and 256 share no factor, so the first 256 pixels of a line already take all 256 values; i
    // / 320 shifts the pattern by one from line to line.
    for (size_t i = 0; i < pic.size(); ++i)
      pic[i] = static_cast<std::uint8_t>((i * 7 + i / 320) & 0xFF);
    pal.resize(768);
    for (int e = 0; e < 256; ++e) {
      // Entries 192 to 255 repeat 64 to 127: entry 200 gives c = 72 and so the color 8, 16, 55,
      // the same as entry 72. Every component stays within 0 to 63.
      int c = e < 192 ? e : e - 128;
      pal[3 * e] = static_cast<std::uint8_t>(c % 64);
      pal[3 * e + 1] = static_cast<std::uint8_t>(c / 64 * 16);
      pal[3 * e + 2] = static_cast<std::uint8_t>(63 - c % 64);
    }
    write(dir + "/SRC.RAW", pic);
    write(dir + "/SRC.PAL", pal);
  }
  ~Files() { std::filesystem::remove_all(dir); }
  static void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string dir;
  std::vector<std::uint8_t> pic, pal;
};

// Output thrown away, keys from a script.
struct Quiet {
  explicit Quiet(const std::string& keys)
      : null(open("/dev/null", O_WRONLY)),
        console(platform::make_stream_console(null, null)),
        keyboard(keys),
        previous_console(platform::install_console(console.get())),
        previous_keyboard(platform::install_keyboard(&keyboard)) {}
  // The previous console and keyboard go back first, so that no installed pointer outlives its
  // object. The descriptor is closed last, because the console was built on it.
  ~Quiet() {
    platform::install_console(previous_console);
    platform::install_keyboard(previous_keyboard);
    console.reset();
    close(null);
  }
  int null;
  std::unique_ptr<platform::Console> console;
  testing_support::ScriptedKeyboard keyboard;
  platform::Console* previous_console;
  platform::Keyboard* previous_keyboard;
};

void whole_run(benchmark::State& state, const char* operation) {
  Files files;
  std::string src = files.dir + "/SRC.RAW", out = files.dir + "/OUT.RAW";
  const char* argv[] = {"morva", src.c_str(), operation, out.c_str()};
  for (auto _ : state) {
    state.PauseTiming();
    // The outputs of the round before are removed off the clock, so each run creates its files
    // anew. In the first round remove finds nothing and just returns false.
    std::filesystem::remove(out);
    std::filesystem::remove(files.dir + "/OUT.PAL");
    // A new keyboard each round, so that every run starts with its y unread.
    Quiet quiet("y");
    state.ResumeTiming();
    if (morva::morva_main(4, argv) != 0) state.SkipWithError("the run failed");
  }
}

void BM_WholeOptimizeRun(benchmark::State& state) { whole_run(state, "/O"); }
void BM_WholeRawCopyRun(benchmark::State& state) { whole_run(state, "/RAW"); }

// Chains the steps without files: the pixel counts go to the engine, and its result gives both the
// new palette and the conversion table that the new picture is built with.
void BM_OptimizeSteps(benchmark::State& state) {
  Files files;
  picture::Image image;
  image.width = 320;
  image.height = 200;
  image.indices.assign(files.pic.begin(), files.pic.end());
  for (auto _ : state) {
    state.PauseTiming();
    Quiet quiet("y");
    // Both build steps take this heap; a new one each round starts them from the same state, and
    // making it is not timed.
    auto heap = std::make_unique<morva::RunHeap>();
    state.ResumeTiming();
    morva::UsageTable usage;
    morva::count_picture_colours(usage, files.pic.data(), 64000, 0, 0);
    const morva::EngineOptions options;
    const morva::EngineResult engine = morva::process_triplets(usage, files.pal.data(), options);
    std::uint8_t* new_palette_bytes =
        morva::build_new_palette(*heap, engine, options.numbering, files.pal.data(), -1, 0);
    picture::Image new_picture =
        morva::build_new_picture(*heap, image, 64000, engine.conversion, 0);
    benchmark::DoNotOptimize(new_palette_bytes);
    benchmark::DoNotOptimize(new_picture.indices.data());
  }
}

}  // namespace

BENCHMARK(BM_WholeOptimizeRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRawCopyRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OptimizeSteps)->Unit(benchmark::kMicrosecond);
