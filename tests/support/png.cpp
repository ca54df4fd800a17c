/*
 * Reads and writes PNG files through libpng, using std::FILE streams that each function opens and
 * closes itself. One reader keeps the stored form, with palette, opacities and rows as the file
 * has them, while the other converts to 8-bit RGB. The RGB writer only fills a Png and hands it to
 * the general writer. libpng reports errors by longjmp, so each function sets its setjmp point
 * before reading or writing and frees the libpng structs on both paths.
 */
#include "support/png.h"

#include <csetjmp>
#include <cstdio>

namespace testing_support {

namespace {

bool decode_png(FILE* f, Png& result) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call lands here with a non-zero value. Fields of result filled so
  // far stay, but ok remains false in the caller.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  // No transforms, so low bit depths stay packed and 16-bit samples stay big-endian. The rows
  // belong to info, so everything must be copied out before the structs are destroyed.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  result.bit_depth = png_get_bit_depth(png, info);
  result.color_type = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count)) result.palette.assign(colors, colors + count);
  png_bytep opacity = nullptr;
  int opacities = 0;
  // For colour types without a palette, tRNS holds one transparent colour and no opacity array.
  // The pointer is then null and trns stays empty.
  if (png_get_tRNS(png, info, &opacity, &opacities, nullptr) && opacity)
    result.trns.assign(opacity, opacity + opacities);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < result.height; ++y)
    result.pixels.insert(result.pixels.end(), rows[y], rows[y] + png_get_rowbytes(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png read_png(const std::string& path) {
  Png result;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    result.ok = decode_png(f, result);
    fclose(f);
  }
  return result;
}

bool write_png(const std::string& path, const Png& picture) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    // libpng needs the header first. Palette and opacities are then attached to info, and
    // png_write_info writes them all ahead of the rows.
    png_set_IHDR(png, info, picture.width, picture.height,
                 picture.bit_depth ? picture.bit_depth : 8, picture.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
      png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.trns.empty())
      png_set_tRNS(png, info, picture.trns.data(), static_cast<int>(picture.trns.size()), nullptr);
    png_write_info(png, info);
    // The row length comes from the buffer: 192000 bytes at height 200 give 960 a row. libpng
    // reads as many bytes as its header implies, so pixels must hold exactly height full rows. A
    // zero height is refused by png_set_IHDR before this division.
    const size_t row = picture.pixels.size() / picture.height;
    for (png_uint_32 y = 0; y < picture.height; ++y)
      png_write_row(png, picture.pixels.data() + row * y);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose runs first so that the file is closed even after a failure, and a write error that
  // shows up only on flushing still gives false.
  return fclose(f) == 0 && ok;
}

bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb, int depth) {
  Png picture;
  picture.width = width;
  picture.height = height;
  picture.bit_depth = depth;
  picture.color_type = PNG_COLOR_TYPE_RGB;
  picture.pixels = rgb;
  return write_png(path, picture);
}

std::vector<std::uint8_t> read_rgb_png(const std::string& path) {
  std::vector<std::uint8_t> rgb;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return rgb;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    // The transforms must be requested after png_read_info and before png_read_update_info, which
    // recomputes the row size from them. Expanding may turn tRNS into an alpha channel, which the
    // strip then removes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    std::vector<std::uint8_t> rows(static_cast<size_t>(width) * height * 3);
    std::vector<png_bytep> pointers(height);
    for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows.data() + size_t{3} * width * y;
    // png_read_image writes a full libpng row through each pointer, so it runs only when that row
    // is exactly 3 bytes a pixel. Otherwise rgb stays empty, which callers take as failure.
    if (png_get_rowbytes(png, info) == size_t{3} * width) {
      png_read_image(png, pointers.data());
      rgb = std::move(rows);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return rgb;
}

}  // namespace testing_support
