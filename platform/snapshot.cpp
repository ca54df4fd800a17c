// Snapshots as PNG files. The PNG library is loaded with the first
// snapshot, like the window library, so runs without one do not load it.

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>

#include "platform/files.h"
#include "platform/screen.h"

namespace platform {

namespace {

// clang-format off
#define PNG_CALLS(X)                                                                      \
  X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(set_longjmp_fn) \
  X(set_write_fn) X(get_io_ptr) X(error) X(set_IHDR) X(set_PLTE) X(set_rows) X(write_png)
// clang-format on

struct Png {
#define PNG_DECLARE(name) decltype(&::png_##name) name = nullptr;
  PNG_CALLS(PNG_DECLARE)
#undef PNG_DECLARE

  bool load() {
    void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
#define PNG_LOAD(name)                                                      \
  name = reinterpret_cast<decltype(name)>(dlsym(library, "png_" #name)); \
  if (!name) return false;
    PNG_CALLS(PNG_LOAD)
#undef PNG_LOAD
    return true;
  }
};

Png* pnglibrary() {
  static Png instance;
  static bool loaded = instance.load();
  return loaded ? &instance : nullptr;
}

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

bool writesnapshot(const std::string& path, const std::uint8_t* memory,
                   const std::uint8_t* dac) {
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
