// Palette files of today's tools: GIMP (.gpl), JASC-PAL, RIFF "PAL ",
// Photoshop .act, lists of rrggbb (.hex), and the raw 768 bytes of 6-bit
// (or 8-bit) triplets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

struct PaletteRead {
  bool ok = false;
  int defined = 0;   // entries the file defines; the rest are left as they were
  std::string kind;  // what the content was taken for: "GIMP", "JASC", ...
  std::string note;  // a one-line note for the user, or empty
  std::string why;   // when not ok
};

// Reads the palette in data into palette (768 bytes, 6-bit) by its content,
// or by its extension (".act": 8-bit components, ".hex": rrggbb lines). Raw 6-bit palettes are
// taken as they come, shorter ones too; a 768-byte file with components
// above 63 (other than 80h, the mark of an unused triplet) is 8-bit.
PaletteRead decode_palette_file(const std::uint8_t* data, std::size_t size,
                                const std::string& extension, std::uint8_t* palette);

// The formats a palette is written in.
enum class PaletteFormat { Raw, Gimp, Jasc, Hex, Act };

// Entries 0 up to the last one in use: what the written formats hold. Unused
// entries below it are written black.
int written_entries(const std::uint8_t* palette);

// A GIMP palette of the written entries; `title` names it.
std::vector<std::uint8_t> encode_gpl(const std::uint8_t* palette, const std::string& title);

// The palette in that format: raw is the 768 bytes as they are (unused
// triplets marked), the others hold the written entries in 8-bit components,
// GIMP with `title` for its name; empty when no entry is in use (raw aside).
std::vector<std::uint8_t> encode_palette(PaletteFormat format, const std::uint8_t* palette,
                                         const std::string& title);

}  // namespace picture
