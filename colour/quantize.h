// True-colour pictures into the 256 colours of the VGA, at its 6-bit
// precision.
#pragma once

#include <cstdint>
#include <vector>

namespace colour {

struct Quantized {
  int colours = 0;     // distinct 8-bit colours of the picture
  bool exact = false;  // 256 or fewer distinct 6-bit colours: taken as they are
};

// An 8-bit component at the VGA's precision: the nearest 6-bit value.
constexpr std::uint8_t round_to_six_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 63 + 127) / 255);
}

// rgb: `count` pixels of 8-bit R, G, B. Writes `count` indices and a
// 768-byte palette of 6-bit triplets; entries the result does not need
// are unused (80h). A picture of 256 or fewer distinct 6-bit colours
// (each component rounded to the nearest 6-bit value) keeps them, each an
// entry in order of first appearance; otherwise the palette is chosen to
// make the CIELAB error of the pixels small, and each pixel takes its
// nearest entry. With `leave_out` (an entry, not -1) the colours go into the
// other 255 entries and that one stays unused.
Quantized quantize(const std::uint8_t* rgb, int count, std::uint8_t* indices, std::uint8_t* palette,
                   int leave_out = -1);

// Colours (0xRRGGBB) with how much each counts (its pixels, say).
struct WeightedColours {
  std::vector<std::uint32_t> rgb;
  std::vector<double> weight;
};

// Makes the entries first..last of a 768-byte 6-bit palette for the
// colours. The used entries outside first..last stay as they are and count
// as colours the pixels may take, so the new entries go where those serve
// badly. Colours of 256 or fewer 6-bit values (those not already in a kept
// entry) fit exactly when there are entries enough, in the order given.
// Entries of the range that are not needed are unused (80h). entry_of, when
// given, receives each colour's entry. `leave_out` (an entry, not -1) is
// neither made nor taken: inside the range it stays unused, outside it
// keeps its triplet.
Quantized quantize_entries(const WeightedColours& colours, int first, int last,
                           std::uint8_t* palette, std::vector<int>* entry_of = nullptr,
                           int leave_out = -1);

}  // namespace colour
