// A picture as any reader gives it, at its own size, and what the programs
// make of it before they work on it: a true-colour one quantized, a key entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/report.h"
#include "platform/mode13h.h"

namespace picture {

struct Image {                        // what every reader gives
  int width = 0, height = 0;          // as the file says
  std::vector<std::uint8_t> indices;  // indexed: width*height indices, row-major, top row first
  std::uint8_t palette[768];          // 6-bit triplets; entries past `defined` are unused (80h)
  int defined = 0;                    // entries the file defines
  std::vector<std::uint8_t> rgb;      // true colour: width*height*3 bytes R,G,B, 8 bits each,
                                      //   alpha composited over black; empty when indexed
  std::vector<std::uint8_t> alpha;    // width*height opacities (0 clear, 255 opaque) where the
                                      //   file gives any: an alpha channel, tRNS, GIF's
                                      //   transparent index; empty when all is opaque
  bool truecolour() const { return !rgb.empty(); }
};

// A true-colour picture's own pixels (8-bit R, G, B, width x height), kept
// for a caller that fits them to a palette itself instead of taking them
// quantized.
struct TrueColour {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // With a key entry: one byte a pixel, 1 where it is transparent; else empty.
  std::vector<std::uint8_t> transparent;
};

// Opacity from which a pixel counts as opaque when a key entry is asked for.
constexpr int OPAQUE_FROM = 128;

constexpr int MAX_WIDTH = platform::SCREEN_WIDTH, MAX_HEIGHT = platform::SCREEN_HEIGHT;
// The largest side a reader takes: sheets of sprites and tiles are larger
// than the screen.
constexpr int LARGEST_SIDE = 8192;

// How many palette entries a file of the picture must hold: the palette
// file's written entries (through the last used triplet), and through the
// highest index a pixel has, so that no pixel points past the table; at
// least one. Unused ones inside are written black.
int entries_to_write(const std::uint8_t* picture, std::size_t pixels, const std::uint8_t* palette);

// For formats whose table has a fixed size (GIF's power of two, PCX's 256):
// trailing black entries that no pixel uses are the writer's padding, not
// colours, and become unused.
void drop_padding(Image& image);

// Starts an image: all entries unused, nothing defined.
void reset_image(Image& image);

// Why a picture of that size cannot be read (empty when it can): sides of
// 1 to LARGEST_SIDE. Readers ask before they decode, so a hostile header
// never costs memory.
std::string size_problem(long width, long height);

// A source made ready at its own size: a true-colour one quantized (its
// line in the report) or, with `keep`, its pixels moved there (its indices
// then all on 0, or the key), a pixel left opaque by the key taking back
// its own colour from the one over black; an indexed one keyed with a key
// entry (not -1), its transparent pixels on the key.
void prepare_source(Image& image, const char* name, Report& report, TrueColour* keep = nullptr,
                    int key = -1);

// The programs' one answer to a true-colour picture: quantized into 256
// 6-bit colours (taken exactly when it has 256 or fewer at 6 bits), with a
// note that says so and how many colours the picture had. With a key entry,
// the transparent pixels take it, black, and the others are quantized into
// the other 255 entries (the note counts theirs).
void indexed_from_truecolour(Image& image, const char* name, Report& report, int key = -1);

// The key entry of `count` indexed pixels: those with an opacity (alpha,
// null for all opaque) below OPAQUE_FROM take it, and no other pixel keeps
// it: opaque pixels on it move to an entry no opaque pixel uses, which
// takes its colour, or (every entry taken) to the nearest other colour.
// The key entry gets the colour of the first transparent pixel's entry,
// else keeps its own, else black.
void key_entry(std::uint8_t* indices, std::size_t count, std::uint8_t* palette,
               const std::uint8_t* alpha, int key);

}  // namespace picture
