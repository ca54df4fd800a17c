/*
 * Builds IFF picture files in memory from the inside out and reads pictures back for comparison.
 * Pixels pass through to_planes for the planar kind and through byterun1 when packed; chunk then
 * frames each part and form wraps the sequence. The peer functions all go through run_peer, which
 * runs a decoder, parses its standard output with read_ppm and reports failures to the running
 * test. colors_of turns indices and a palette into the same R, G, B layout, so that the two sides
 * can be compared.
 */
#include "support/lbmfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "picture/image.h"
#include "support/run.h"
#include "vga/palette.h"

namespace testing_support {

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes big_endian_32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

Bytes chunk(const std::string& id, const Bytes& data, std::int64_t size) {
  // A given size is written as it is, even if it disagrees with the data, so a header can state a
  // false length. The padding follows the real length.
  Bytes c =
      text(id) + big_endian_32(static_cast<std::uint32_t>(size < 0 ? data.size() : size)) + data;
  if (data.size() % 2) c.push_back(0);
  return c;
}

Bytes form(const std::string& type, const Bytes& chunks) {
  // The type counts towards the FORM size, the eight header bytes do not: 100 bytes of chunks give
  // a size of 104.
  Bytes inner = text(type) + chunks;
  return text("FORM") + big_endian_32(static_cast<std::uint32_t>(inner.size())) + inner;
}

Bytes bmhd(int planes, int compression, std::uint32_t size) {
  Bytes fields = {0x01,
                  0x40,
                  0x00,
                  0xC8,
                  0,
                  0,
                  0,
                  0,
                  std::uint8_t(planes),
                  0,
                  std::uint8_t(compression),
                  0,
                  0,
                  0,
                  10,
                  11,
                  0x01,
                  0x40,
                  0x00,
                  0xC8};
  // This can only shorten the fields. A size above 20 still leaves 20 bytes here, while the chunk
  // header states the larger number.
  fields.resize(std::min<std::size_t>(size, fields.size()));
  return chunk("BMHD", fields, size);
}

Bytes cmap_data(int entries) {
  Bytes c;
  for (int i = 0; i < entries; ++i) {
    // The values wrap at 8 bits: entry 64 gets red 257, stored as 1 like entry 0, but green 191
    // against 255 keeps the two apart.
    c.push_back(std::uint8_t(i * 4 + 1));
    c.push_back(std::uint8_t(255 - i));
    c.push_back(std::uint8_t(i * 67 + 130));
  }
  return c;
}

Bytes palette_from(const Bytes& cmap) {
  Bytes p;
  for (auto b : cmap) p.push_back(b >> 2);
  return p;
}

Bytes test_picture(int colors) {
  Bytes p(64000);
  // Without the x * y term each row would be the first row plus a constant. `colors` must be 1 to
  // 256 for the result to fit a byte.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p[y * 320 + x] = std::uint8_t((x * 7 + y * 13 + (x * y) / 5) % colors);
  return p;
}

Bytes to_planes(const Bytes& picture, int planes) {
  Bytes out;
  for (int y = 0; y < 200; ++y)
    for (int k = 0; k < planes; ++k)
      for (int j = 0; j < 40; ++j) {
        std::uint8_t b = 0;
        // Gathers bit k of eight neighbouring pixels: the values 1, 0, 0, 0, 0, 0, 0, 1 give 0x81
        // in plane 0.
        for (int l = 0; l < 8; ++l) b |= ((picture[y * 320 + 8 * j + l] >> k) & 1) << (7 - l);
        out.push_back(b);
      }
  return out;
}

Bytes byterun1(const Bytes& data, std::size_t row_bytes) {
  // Plain runs and literals, simpler than the writer's rules on purpose.
  Bytes out;
  // No run crosses a row's end, so a decoder can unpack row by row.
  for (std::size_t row = 0; row < data.size(); row += row_bytes) {
    std::size_t end = std::min(row + row_bytes, data.size()), i = row;
    while (i < end) {
      std::size_t n = 1;
      while (i + n < end && n < 128 && data[i + n] == data[i]) ++n;
      if (n > 1) {
        // A run of 2 to 128 equal bytes gets the count byte 255 down to 129, and a literal of 1 to
        // 128 bytes gets 0 to 127, so 128 does not occur.
        out.push_back(std::uint8_t(257 - n));
        out.push_back(data[i]);
      } else {
        while (i + n < end && n < 128 && data[i + n] != data[i + n - 1]) ++n;
        // The literal takes in the first byte of a following run, as it ends only where a byte
        // equals the one before: 1 2 2 2 packs to 1, 1, 2, 255, 2.
        out.push_back(std::uint8_t(n - 1));
        out.insert(out.end(), data.begin() + i, data.begin() + i + n);
      }
      i += n;
    }
  }
  return out;
}

Bytes pbm_file(const Bytes& picture, const Bytes& cmap, bool packed) {
  // `packed` doubles as the header's compression field, 0 or 1, so it must match how the BODY is
  // stored.
  return form("PBM ", bmhd(8, packed) + chunk("CMAP", cmap) +
                          chunk("BODY", packed ? byterun1(picture, 320) : picture));
}

Bytes ilbm_file(const Bytes& picture, int planes, const Bytes& cmap, bool packed) {
  Bytes body = to_planes(picture, planes);
  return form("ILBM", bmhd(planes, packed) + chunk("CAMG", big_endian_32(0)) + chunk("CMAP", cmap) +
                          chunk("BODY", packed ? byterun1(body, 40) : body));
}

Bytes colors_of(const Bytes& picture, const Bytes& palette) {
  Bytes rgb;
  for (auto index : picture)
    for (int c = 0; c < 3; ++c)
      rgb.push_back(palette[index * 3] == 0x80 ? 0 : vga::shown_eight_bits(palette[index * 3 + c]));
  return rgb;
}

Bytes read_ppm(const Bytes& file, int* width, int* height) {
  // A bounded copy gives sscanf the terminating zero that the file bytes lack.
  std::string head(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 64));
  int w = 0, h = 0, max_value = 0, used = 0;
  if (sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max_value, &used) != 3 || max_value != 255)
    return {};
  // Exactly one byte separates the header from the pixels: after "P6\n320 200\n255" `used` is 14,
  // so they start at 15. Bytes past the picture are ignored.
  std::size_t start = used + 1, size = std::size_t(w) * h * 3;
  if (file.size() < start + size) return {};
  if (width) *width = w;
  if (height) *height = h;
  return Bytes(file.begin() + start, file.begin() + start + size);
}

Bytes ppm(const Bytes& rgb, int width, int height) {
  return text("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n") + rgb;
}

namespace {

Bytes run_peer(const std::string& program, const std::vector<std::string>& args,
               std::string binary = "", std::size_t pixels = 64000) {
  // A given binary that cannot be executed is no error yet: the program is then looked up by name.
  if (binary.empty() || access(binary.c_str(), X_OK) != 0) binary = on_path(program);
  if (binary.empty()) {
    // ADD_FAILURE records the failure without leaving the test, so callers go on with an empty
    // picture.
    ADD_FAILURE() << program << " is not installed (scripts/setup.sh installs it)";
    return {};
  }
  RunResult r = run(binary, args, "", "", {}, 60);
  if (r.status != 0) {
    ADD_FAILURE() << program << " failed: " << r.err;
    return {};
  }
  Bytes image = read_ppm(Bytes(r.out.begin(), r.out.end()));
  if (image.size() != pixels * 3)
    ADD_FAILURE() << program << " gave no picture of " << pixels << " pixels";
  return image;
}

}  // namespace

Bytes peer_ilbmtoppm(const std::string& lbm) { return run_peer("ilbmtoppm", {lbm}); }

Bytes peer_ffmpeg(const std::string& lbm, std::size_t pixels) {
  // rgb24 makes ffmpeg write 8 bits a channel, the only depth read_ppm accepts.
  return run_peer("ffmpeg",
                  {"-v", "error", "-i", lbm, "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm",
                   "-pix_fmt", "rgb24", "-"},
                  "", pixels);
}

Bytes peer(const std::string& program, const std::vector<std::string>& args, std::size_t pixels) {
  return run_peer(program, args, "", pixels);
}

Bytes peer_sdl_image(const std::string& lbm) {
  return run_peer("sdlimage2ppm", {lbm}, SDLIMAGE2PPM_BIN);
}

}  // namespace testing_support
