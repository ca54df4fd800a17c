// The VGA's palette as every layer sees it: 256 DAC registers of three 6-bit
// components, the mark of an unused triplet, and the one way each of the
// 8-bit forms is made from 6-bit values. Pure arithmetic, below picture/,
// colour/ and platform/, so that none of them writes these again.
#pragma once

#include <cstdint>

namespace vga {

// Entries of a palette, and its bytes: a triplet of 6-bit R, G, B each.
constexpr int ENTRIES = 256;
constexpr unsigned PALETTE_SIZE = 3 * ENTRIES;
// The red byte of a free palette slot. A DAC register keeps only the low
// six bits of a byte, so a triplet of 80h shows as black.
constexpr std::uint8_t UNUSED = 0x80;
constexpr std::uint8_t DAC_BITS = 63;

// An 8-bit component of today's formats at the VGA's precision: its top six
// bits.
constexpr std::uint8_t six_bits(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2); }

// A 6-bit value in 8 bits as files and the colour science take it:
// (v << 2) | (v >> 4) makes 63 full white and gives every value back
// through six_bits. A byte past 63 is not masked here (see shown_eight_bits).
constexpr std::uint8_t eight_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// What a DAC register shows of any byte written to it, in 8 bits: its low
// six bits, through eight_bits.
constexpr std::uint8_t shown_eight_bits(std::uint8_t byte) { return eight_bits(byte & DAC_BITS); }

// The screen's 8-bit channel for a byte written to a DAC register:
// v * 255 / 63 rounded down. The window, the terminal and the snapshots
// show this; it is not eight_bits (32 shows as 129 here, as 130 there).
constexpr std::uint8_t screen_eight_bits(std::uint8_t byte) {
  return static_cast<std::uint8_t>((byte & DAC_BITS) * 255 / DAC_BITS);
}

// How the palette as shown gives an unused entry (red byte UNUSED): black,
// as the writers of picture files store it, or as its register shows the
// bytes that are there (the red one then 0, the others their low six bits).
enum class UnusedEntry { Black, AsRegister };

// The 256 entries of a 6-bit palette as 8-bit R, G, B (shown_eight_bits of
// each component), unused ones as `unused` says.
void palette_as_shown(const std::uint8_t* palette, std::uint8_t* out, UnusedEntry unused);

}  // namespace vga
