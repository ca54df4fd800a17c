// Snapshots as PNG files, through the PNG library loaded when first needed.

#include <csetjmp>

#include "platform/files.h"
#include "platform/pnglibrary.h"
#include "platform/screen.h"

namespace platform {

namespace {

using Png = PngLibrary;

void pngwrite(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<ReplacingFile*>(pnglibrary()->get_io_ptr(png));
  if (!file->write(data, size)) pnglibrary()->error(png, "write failed");
}

void pngflush(png_structp) {}

// libpng reports errors by a long jump back here: no C++ object may live
// between the setjmp and the library's calls.
bool encode(Png& lib, ReplacingFile& file, png_colorp colors, png_bytepp rows) {
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = lib.create_info_struct(png);
  if (!info || setjmp(*lib.set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    lib.destroy_write_struct(&png, &info);
    return false;
  }
  lib.set_write_fn(png, &file, pngwrite, pngflush);
  lib.set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.set_PLTE(png, info, colors, 256);
  lib.set_rows(png, info, rows);
  lib.write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writesnapshot(const std::string& path, const std::uint8_t* memory, const std::uint8_t* dac) {
  Png* lib = pnglibrary();
  if (!lib) return false;
  png_color colors[256];
  for (int i = 0; i < 256; ++i) {
    colors[i].red = dacto8bit(dac[3 * i]);
    colors[i].green = dacto8bit(dac[3 * i + 1]);
    colors[i].blue = dacto8bit(dac[3 * i + 2]);
  }
  png_bytep rows[SCREEN_HEIGHT];
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    rows[y] = const_cast<png_bytep>(memory + y * SCREEN_WIDTH);
  ReplacingFile file;
  return file.open(path) && encode(*lib, file, colors, rows) && file.commit();
}

}  // namespace platform
