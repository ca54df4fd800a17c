// Feeds arbitrary bytes to the palette file reader, as a file named .pal
// (or, by the first byte's low bit, .act) of that content would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/palettefiles.h"
#include "vga/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  std::uint8_t palette[768 + 1];
  memset(palette, vga::UNUSED, sizeof palette);
  palette[768] = 0x5A;  // a guard: nothing is written past the palette
  picture::PaletteRead r = picture::decode_palette_file(
      file.data(), file.size(), size && (data[0] & 1) ? "act" : "pal", palette);
  if (r.ok ? (r.defined < 1 && size >= 3) || r.defined > 256 : r.why.empty()) abort();
  if (palette[768] != 0x5A) abort();
  return 0;
}
