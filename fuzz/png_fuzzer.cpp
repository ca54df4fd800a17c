// Feeds arbitrary bytes to the PNG reader, as a file of that content would.
#include "fuzz/picture_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_picture(picture::PictureFormat::Png, data, size);
  return 0;
}
