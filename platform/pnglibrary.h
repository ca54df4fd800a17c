// libpng, loaded with the first call that needs it (snapshots, PNG files),
// so that runs without one never load it.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace platform {

// clang-format off
#define PLATFORM_PNG_CALLS(X)                                                              \
  X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(set_longjmp_fn)  \
  X(set_write_fn) X(get_io_ptr) X(error) X(set_IHDR) X(set_PLTE) X(set_rows) X(write_png) \
  X(create_read_struct) X(destroy_read_struct) X(set_read_fn) X(read_info) X(get_IHDR)    \
  X(get_PLTE) X(set_packing) X(set_scale_16) X(set_gray_to_rgb) X(set_interlace_handling)  \
  X(read_update_info) X(get_rowbytes) X(get_channels) X(read_image) X(get_error_ptr)      \
  X(longjmp) X(set_chunk_malloc_max) X(set_keep_unknown_chunks) X(get_tRNS) X(set_tRNS)
// clang-format on

struct PngLibrary {
#define PLATFORM_PNG_DECLARE(name) decltype(&::png_##name) name = nullptr;
  PLATFORM_PNG_CALLS(PLATFORM_PNG_DECLARE)
#undef PLATFORM_PNG_DECLARE

  bool find(void* library);
};

// The library, or nullptr when it cannot be loaded.
PngLibrary* pnglibrary();

// Appends a 320x200 picture of palette indices to out as an 8-bit palette
// PNG file whose PLTE holds the first `entries` colours given (1 to 256;
// no pixel may be past them), entry `transparent` (when not -1, one of
// them) marked clear by a tRNS chunk; false when the library fails.
bool encodepalettepng(PngLibrary& lib, const std::uint8_t* pixels, const png_color* colours,
                      std::vector<std::uint8_t>& out, int entries = 256, int transparent = -1);

}  // namespace platform
