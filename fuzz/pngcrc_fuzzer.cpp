// The PNG reader again, with every whole chunk's CRC mended first: most
// mutations of a PNG file break a CRC, and libpng stops there, so without
// this the chunk handlers and the decoder behind them are rarely reached.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/picture_fuzzer.h"
#include "fuzz/pngcrc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + std::min(size, picture::LBM_READ_CAP));
  fuzzing::mend_crcs(file);
  fuzz_picture(picture::PictureFormat::Png, file.data(), file.size());
  return 0;
}
