// Feeds arbitrary bytes to the LBM reader, as a file of that content would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/lbm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > picture::LBM_READ_CAP) size = picture::LBM_READ_CAP;
  // An exact-size copy, so that reading one byte too far is caught.
  std::vector<std::uint8_t> file(data, data + size);
  picture::LbmForm form = picture::test_lbm_form(file.data(), file.size());
  if (!form.valid) return 0;
  picture::Image image;
  std::string why;
  if (picture::decode_lbm_image(file.data(), file.size(), form, image, why)) {
    std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if ((image.truecolour() ? image.rgb.size() / 3 : image.indices.size()) != pixels) abort();
  } else if (why.empty()) {
    abort();  // every refusal says why
  }
  return 0;
}
