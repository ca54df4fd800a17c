// Decoding and encoding one 320x200 picture, from and to memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/lbm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened comes back as an empty vector, which the callers notice by its size
// or by the failing decode.
Bytes fixture(const std::string& name) {
  std::ifstream f(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Each round tests the form again and decodes into a new image, so the header work and the
// allocation count too. An invalid form never reaches the decoder.
void decode_loop(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    picture::LbmForm form = picture::test_lbm_form(file.data(), file.size());
    picture::Image image;
    std::string why;
    if (!form.valid || !picture::decode_lbm_image(file.data(), file.size(), form, image, why))
      state.SkipWithError("fixture missing or not decodable");
    benchmark::DoNotOptimize(image.indices.data());
  }
  // Counts the bytes of the file, not the pixels: a file packed to half the size and decoded in
  // the same time shows half the rate.
  state.SetBytesProcessed(state.iterations() * file.size());
}

void decode(benchmark::State& state, const char* name) {
  decode_loop(state, fixture(std::string("lbm/") + name));
}

// The writer's own files: no other program writes plain PBM.
void decode_own(benchmark::State& state, int compress) {
  Bytes picture = fixture("pics/astronaut.RAW"), palette = fixture("pics/astronaut.PAL");
  Bytes file;
  // An error set before the loop makes it run no rounds, so the empty file is never decoded.
  if (picture.size() != 64000 || palette.size() != 768)
    state.SkipWithError("fixture missing");
  else
    file = picture::encode_lbm(picture.data(), 320, 200, palette.data(), compress);
  decode_loop(state, file);
}

void encode(benchmark::State& state, int compress, bool noise) {
  Bytes picture = fixture("pics/astronaut.RAW"), palette = fixture("pics/astronaut.PAL");
  if (picture.size() != 64000 || palette.size() != 768) state.SkipWithError("fixture missing");
  std::uint32_t x = 1;
  // The fixed start value gives the same noise in every run, with few repeats to pack; the
  // unsigned product simply wraps. The first x is 1103527590, whose bits 16 to 23 give the byte
  // 198.
  if (noise)
    for (auto& b : picture) b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        picture::encode_lbm(picture.data(), 320, 200, palette.data(), compress));
  }
}

}  // namespace

// The second argument only names the case in the report; what follows it goes to the function.
BENCHMARK_CAPTURE(decode_own, pbm_packed, 1);
BENCHMARK_CAPTURE(decode_own, pbm_plain, 0);
BENCHMARK_CAPTURE(decode, pbm_packed_editor, "astronaut.grafx2-pbm.LBM");
BENCHMARK_CAPTURE(decode, ilbm_packed, "astronaut.ppmtoilbm-map-rle.LBM");
BENCHMARK_CAPTURE(decode, ilbm_plain, "astronaut.ppmtoilbm-map-raw.LBM");
BENCHMARK_CAPTURE(decode, ilbm4_packed, "astronaut16.grafx2-ilbm.LBM");
BENCHMARK_CAPTURE(encode, packed, 1, false);
BENCHMARK_CAPTURE(encode, plain, 0, false);
BENCHMARK_CAPTURE(encode, packing_given_up, 1, true);
