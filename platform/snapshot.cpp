#include <png.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/screen.h"

namespace platform {

namespace {

void pngwrite(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<ReplacingFile*>(png_get_io_ptr(png));
  if (!file->write(data, size)) png_error(png, "write failed");
}

void pngflush(png_structp) {}

}  // namespace

bool writesnapshot(const std::string& path, const std::uint8_t* memory,
                   const std::uint8_t* dac) {
  ReplacingFile file;
  if (!file.open(path)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, pngwrite, pngflush);
  png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  for (int i = 0; i < 256; ++i) {
    colors[i].red = dacto8bit(dac[3 * i]);
    colors[i].green = dacto8bit(dac[3 * i + 1]);
    colors[i].blue = dacto8bit(dac[3 * i + 2]);
  }
  png_set_PLTE(png, info, colors, 256);
  png_bytep rows[SCREEN_HEIGHT];
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    rows[y] = const_cast<png_bytep>(memory + y * SCREEN_WIDTH);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return file.commit();
}

}  // namespace platform
