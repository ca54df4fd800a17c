#include "platform/palettepng.h"

#include <csetjmp>

namespace platform {

namespace {

void append_data(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void flush_data(png_structp) {}

void warned(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here: no C++ object may live
// between the setjmp and the library's calls.
bool encode_rows(png_bytep* rows, int width, int height, const png_color* colours,
                 std::vector<std::uint8_t>& out, int entries, int transparent) {
  png_byte opacity[256];
  for (int i = 0; i <= transparent && i < 256; ++i) opacity[i] = i == transparent ? 0 : 255;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, warned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_data, flush_data);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, entries);
  // Entries past the clear one need no tRNS byte: they are opaque.
  if (transparent >= 0 && transparent < entries)
    png_set_tRNS(png, info, opacity, transparent + 1, nullptr);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_palette_png(const std::uint8_t* pixels, int width, int height, const png_color* colours,
                        std::vector<std::uint8_t>& out, int entries, int transparent) {
  // The row table lives outside the function that sets the jump.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width);
  return encode_rows(rows.data(), width, height, colours, out, entries, transparent);
}

}  // namespace platform
