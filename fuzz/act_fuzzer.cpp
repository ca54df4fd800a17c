// Feeds arbitrary bytes to the palette reader as a file named .act.
#include "fuzz/palette_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_palette_file("act", picture::PaletteFormat::Act, data, size);
  return 0;
}
