#include "support/snapshot.h"

#include <gtest/gtest.h>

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

// What a DAC byte shows as in 8 bits: its low six bits v as v * 255 / 63.
int shown(std::uint8_t dacbyte) { return (dacbyte & 63) * 255 / 63; }

}  // namespace

Png readpng(const std::string& path) {
  Png result;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    result.ok = decodepng(f, result);
    fclose(f);
  }
  return result;
}

void expectsnapshot(const std::string& path, const std::vector<std::uint8_t>& picture,
                    const std::vector<std::uint8_t>& palette) {
  Png png = readpng(path);
  ASSERT_TRUE(png.ok) << path;
  EXPECT_EQ(320u, png.width);
  EXPECT_EQ(200u, png.height);
  EXPECT_EQ(8, png.bitdepth);
  EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, png.colortype);
  EXPECT_TRUE(png.pixels == picture) << path;
  ASSERT_EQ(256u, png.palette.size());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(shown(palette[3 * i]), png.palette[i].red) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 1]), png.palette[i].green) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 2]), png.palette[i].blue) << "entry " << i;
  }
}

}  // namespace testing_support
