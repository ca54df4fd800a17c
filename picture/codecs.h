// Readers and writers of today's picture formats, each on memory like the
// LBM codec. A reader fills an Image and returns true, or returns false with
// why it cannot (a phrase: "the file is cut short"). A writer builds the
// whole file of a picture (width x height indices, row-major) with its 6-bit palette, palette
// inside (as many entries as entries_to_write says, where the format can say so); PNG and GIF
// writers return an empty file when their library cannot be loaded, with why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/image.h"

namespace picture {

using Bytes = std::vector<std::uint8_t>;

// BMP: 1, 4 and 8 bits with a colour table, plain, RLE8 and RLE4, either row
// order, every info header version; 16, 24 and 32 bits as true colour.
bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& image, std::string& why);
// A header no raw picture begins with by chance: "BM", a known info header
// size, one plane and a pixel offset behind the headers.
bool has_bmp_signature(const std::uint8_t* data, std::size_t size);
// 8 bits, plain, a table of the entries the picture has.
Bytes encode_bmp(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette);

// PCX: 8 bits in one plane with the 256-colour palette at the end, 1 to 4
// planes of 1 bit and 2 or 4 bits in one plane with the header's palette,
// 24 bits in 3 planes as true colour; RLE or plain. Black entries behind
// the highest index a pixel has are padding: they come back unused.
bool decode_pcx(const std::uint8_t* data, std::size_t size, Image& image, std::string& why);
// Version 5, 8 bits, 1 plane, RLE, palette at the end.
Bytes encode_pcx(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette);

// PNG (libpng): palette images of 1 to 8 bits,
// grey of 8 bits or fewer as a grey palette, the rest as true colour; the
// alpha from an alpha channel or tRNS.
bool decode_png_data(const std::uint8_t* data, std::size_t size, Image& image, std::string& why);
// 8-bit palette image, a PLTE of the entries the picture has; a key entry
// (not -1) marked clear in tRNS.
Bytes encode_png_data(const std::uint8_t* picture, int width, int height,
                      const std::uint8_t* palette, std::string& why, int key = -1);

// GIF (giflib): the first frame, on the logical
// screen, with its local table or else the global one; black entries
// behind the highest index a pixel has are padding and come back unused;
// its transparent index gives the alpha.
bool decode_gif(const std::uint8_t* data, std::size_t size, Image& image, std::string& why);
// 8 bits, one global table: the smallest power of two that holds the
// entries, padded with black; a key entry (not -1) as the transparent index.
Bytes encode_gif(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette,
                 std::string& why, int key = -1);

}  // namespace picture
