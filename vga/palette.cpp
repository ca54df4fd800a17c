/*
 * Expands a 6-bit palette to 8-bit RGB one entry at a time.
 */
#include "vga/palette.h"

namespace vga {

void palette_as_shown(const std::uint8_t* palette, std::uint8_t* out, UnusedEntry unused) {
  for (int e = 0; e < ENTRIES; ++e) {
    // Red alone decides: 80h there blackens all three components.
    const bool black = unused == UnusedEntry::Black && palette[3 * e] == UNUSED;
    for (int c = 0; c < 3; ++c) out[3 * e + c] = black ? 0 : shown_eight_bits(palette[3 * e + c]);
  }
}

}  // namespace vga
