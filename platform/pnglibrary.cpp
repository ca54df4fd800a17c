/*
 * Binds libpng's functions at run time and encodes a 320x200 picture of palette indices as a PNG
 * in memory. encodepalettepng() calls libpng through the table of pointers that find() fills, and
 * libpng passes its output to appenddata(), which adds it to the caller's vector.
 */
#include "platform/pnglibrary.h"

#include <csetjmp>

#include "platform/mode13h.h"
#include "platform/sharedlibrary.h"

namespace platform {

bool PngLibrary::find(void* library) {
  bool found = true;
// Expands to one lookup per listed name; after the first miss the && skips the rest, which stay
// nullptr.
#define PLATFORM_PNG_FIND(name) found = found && findcall(library, "png_" #name, name);
  PLATFORM_PNG_CALLS(PLATFORM_PNG_FIND)
#undef PLATFORM_PNG_FIND
  return found;
}

PngLibrary* pnglibrary() { return loadonce<PngLibrary>("libpng16.so.16"); }

namespace {

void appenddata(png_structp png, png_bytep data, png_size_t count) {
  // The pointer is the &out given to set_write_fn.
  auto* out = static_cast<std::vector<std::uint8_t>*>(pnglibrary()->get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void flushdata(png_structp) {}

void warned(png_structp, png_const_charp) {}

}  // namespace

// libpng reports errors by a long jump back here: no C++ object may live
// between the setjmp and the library's calls.
bool encodepalettepng(PngLibrary& lib, const std::uint8_t* pixels, const png_color* colours,
                      std::vector<std::uint8_t>& out, int entries, int transparent) {
  png_bytep rows[SCREEN_HEIGHT];
  png_byte opacity[256];
  // Filled only up to the clear entry: transparent = 2 gives 255, 255, 0, and -1 fills nothing.
  for (int i = 0; i <= transparent && i < 256; ++i) opacity[i] = i == transparent ? 0 : 255;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    rows[y] = const_cast<png_bytep>(pixels + y * SCREEN_WIDTH);
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, warned);
  if (!png) return false;
  png_infop info = lib.create_info_struct(png);
  // Spelled out because the png_jmpbuf macro would call png_set_longjmp_fn directly and need
  // libpng at link time.
  if (!info || setjmp(*lib.set_longjmp_fn(png, ::longjmp, sizeof(jmp_buf)))) {
    lib.destroy_write_struct(&png, &info);
    return false;
  }
  lib.set_write_fn(png, &out, appenddata, flushdata);
  lib.set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.set_PLTE(png, info, colours, entries);
  // Entries past the clear one need no tRNS byte: they are opaque.
  if (transparent >= 0 && transparent < entries)
    lib.set_tRNS(png, info, opacity, transparent + 1, nullptr);
  lib.set_rows(png, info, rows);
  lib.write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace platform
