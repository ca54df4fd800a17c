// Building LBM files byte by byte for tests, and the peers that check them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes text(const std::string& s);
Bytes big_endian_32(std::uint32_t value);

// ID, size (the data's length unless given) and data, padded to even length.
Bytes chunk(const std::string& id, const Bytes& data, std::int64_t size = -1);
// FORM header of the given type around the chunks.
Bytes form(const std::string& type, const Bytes& chunks);
// A 20-byte BMHD for 320x200 (or its first `size` bytes).
Bytes bmhd(int planes, int compression, std::uint32_t size = 20);
// 8-bit CMAP data of `entries` triplets, distinct per channel.
Bytes cmap_data(int entries);
// The 6-bit palette that data gives.
Bytes palette_from(const Bytes& cmap);

// A picture of `colors` colors that shows swapped rows, columns and planes.
Bytes test_picture(int colors);
// Rows of `planes` plane rows of 40 bytes, bit 7 the leftmost pixel.
Bytes to_planes(const Bytes& picture, int planes);
// ByteRun1, each row of `row_bytes` packed on its own.
Bytes byterun1(const Bytes& data, std::size_t row_bytes);

// A file as the common tools write it.
Bytes pbm_file(const Bytes& picture, const Bytes& cmap, bool packed);
Bytes ilbm_file(const Bytes& picture, int planes, const Bytes& cmap, bool packed);

// 64000 pixel colors as R, G, B bytes of 8 bits, as the writers store
// them: (v << 2) | (v >> 4), unused triplets black.
Bytes colors_of(const Bytes& picture, const Bytes& palette);

// Decodes with a peer to 64000 R, G, B pixels; empty on failure. A peer
// that is missing fails the test that asks for it.
Bytes peer_ilbmtoppm(const std::string& lbm);
Bytes peer_ffmpeg(const std::string& lbm, std::size_t pixels = 64000);
Bytes peer_sdl_image(const std::string& lbm);  // SDL2_image's IMG_Load
// Any program that writes a 320x200 P6 picture on standard output.
// pixels: how many the picture must have (320x200 unless given).
Bytes peer(const std::string& program, const std::vector<std::string>& args,
           std::size_t pixels = 64000);

// Reads a binary PPM (P6, max_value 255) into R, G, B bytes; empty when it is none.
Bytes read_ppm(const Bytes& file, int* width = nullptr, int* height = nullptr);
Bytes ppm(const Bytes& rgb, int width, int height);

}  // namespace testing_support
