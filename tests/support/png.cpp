#include "support/png.h"

#include <csetjmp>
#include <cstdio>

namespace testing_support {

namespace {

bool decodepng(FILE* f, Png& result) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  result.bitdepth = png_get_bit_depth(png, info);
  result.colortype = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count)) result.palette.assign(colors, colors + count);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < result.height; ++y)
    result.pixels.insert(result.pixels.end(), rows[y], rows[y] + png_get_rowbytes(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Png readpng(const std::string& path) {
  Png result;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    result.ok = decodepng(f, result);
    fclose(f);
  }
  return result;
}

}  // namespace testing_support
