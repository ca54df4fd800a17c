// The body shared by the fuzz targets of the palette readers named by an
// extension: decode an exact-size copy, check what a decode promises, and
// that what it read writes back in that format and reads the same.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/palettefiles.h"
#include "vga/palette.h"

inline void fuzz_palette_file(const char* extension, picture::PaletteFormat format,
                              const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  std::uint8_t palette[768 + 1], untouched[768];
  memset(palette, vga::UNUSED, sizeof palette);
  memset(untouched, vga::UNUSED, sizeof untouched);
  palette[768] = 0x5A;  // a guard: nothing is written past the palette
  picture::PaletteRead r =
      picture::decode_palette_file(file.data(), file.size(), extension, palette);
  if (palette[768] != 0x5A) abort();
  if (!r.ok) {
    if (r.why.empty() || memcmp(palette, untouched, 768) != 0) abort();
    return;
  }
  if (r.defined < 1 || r.defined > 256) abort();
  for (int i = 0; i < 3 * r.defined; ++i)
    if (palette[i] > 63) abort();
  if (memcmp(palette + 3 * r.defined, untouched, 768 - 3 * r.defined) != 0) abort();

  std::vector<std::uint8_t> again = picture::encode_palette(format, palette, "fuzz");
  std::uint8_t back[768];
  memset(back, vga::UNUSED, sizeof back);
  picture::PaletteRead b =
      picture::decode_palette_file(again.data(), again.size(), extension, back);
  if (!b.ok || b.defined != r.defined || memcmp(back, palette, 768) != 0) abort();
}
