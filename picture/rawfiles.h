// Raw picture and palette files (derived names: filenames.h).
#pragma once

#include <cstdint>

#include "platform/mode13h.h"
#include "vga/palette.h"

namespace picture {

// One palette index per pixel.
constexpr unsigned PICTURE_SIZE = platform::SCREEN_WIDTH * platform::SCREEN_HEIGHT;
// A palette's entries, bytes and unused mark, from their home.
using vga::ENTRIES;
using vga::PALETTE_SIZE;
using vga::UNUSED;
constexpr unsigned BLOCK_SIZE = PICTURE_SIZE + PALETTE_SIZE;

// Reads up to count bytes; returns the bytes read, 0 when the file cannot
// be opened.
unsigned load_from_file(const char* name, std::uint8_t* buffer, unsigned count);

// Writes count bytes (replacing the file only once they are all written);
// returns count, or 0 when the file cannot be created or written.
unsigned save_to_file(const char* name, const std::uint8_t* buffer, unsigned count);

}  // namespace picture
