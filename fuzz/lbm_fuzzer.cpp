// Feeds arbitrary bytes to the LBM reader, as a file of that content would.
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/lbm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > picture::LBMREADCAP) size = picture::LBMREADCAP;
  // An exact-size copy, so that reading one byte too far is caught.
  std::vector<std::uint8_t> file(data, data + size);
  std::vector<std::uint8_t> picture(64000), palette(768, 0x80);
  picture::LbmForm form = picture::LbmFormTest(file.data(), file.size());
  if (form.valid) picture::LbmDecode(file.data(), file.size(), form, picture.data(), palette.data());
  return 0;
}
