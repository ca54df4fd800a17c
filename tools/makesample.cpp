// Draws the bundled sample picture: gradient bands and a few shapes, with a
// palette that has something for every operation to do (unused entries,
// unused triplets and duplicate triplets).
// Usage: makesample STEM  (writes STEM.RAW and STEM.PAL)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/mode13h.h"
#include "vga/palette.h"

namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

bool write_all(const std::string& name, const std::uint8_t* data, size_t size) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: makesample STEM\n");
    return 2;
  }
  static std::uint8_t pic[SCREEN_WIDTH * SCREEN_HEIGHT];
  static std::uint8_t pal[768];

  auto set = [&](int entry, int r, int g, int b) {
    pal[3 * entry] = static_cast<std::uint8_t>(r);
    pal[3 * entry + 1] = static_cast<std::uint8_t>(g);
    pal[3 * entry + 2] = static_cast<std::uint8_t>(b);
  };
  // 0..63 red ramp, 64..127 green ramp, 128..191 blue ramp, 192..223 grays.
  for (int i = 0; i < 64; ++i) {
    set(i, i, 0, 0);
    set(64 + i, 0, i, 0);
    set(128 + i, 0, 0, i);
  }
  for (int i = 0; i < 32; ++i) set(192 + i, 2 * i + 1, 2 * i + 1, 2 * i + 1);
  // 224..231 repeat colors of the ramps (duplicate triplets the picture uses).
  for (int i = 0; i < 8; ++i) set(224 + i, 8 * i + 7, 0, 0);
  // 232..239 colors nobody uses; 240..255 free slots.
  for (int i = 0; i < 8; ++i) set(232 + i, 63, 63 - 4 * i, 4 * i);
  for (int i = 240; i < 256; ++i) set(i, vga::UNUSED, vga::UNUSED, vga::UNUSED);

  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      int band = y / 50;
      int ramp = x * 64 / SCREEN_WIDTH;
      std::uint8_t v;
      if (band == 0)
        v = static_cast<std::uint8_t>(ramp);
      else if (band == 1)
        v = static_cast<std::uint8_t>(64 + ramp);
      else if (band == 2)
        v = static_cast<std::uint8_t>(128 + ramp);
      else
        v = static_cast<std::uint8_t>(192 + x * 32 / SCREEN_WIDTH);
      pic[y * SCREEN_WIDTH + x] = v;
    }
  }
  // A disc drawn with the duplicate reds, and a frame in the brightest gray.
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      double dx = x - 240.0, dy = y - 100.0;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < 48)
        pic[y * SCREEN_WIDTH + x] = static_cast<std::uint8_t>(224 + static_cast<int>(d) / 6);
      bool frame =
          (x >= 20 && x < 120 && y >= 60 && y < 140) && !(x >= 24 && x < 116 && y >= 64 && y < 136);
      if (frame) pic[y * SCREEN_WIDTH + x] = 223;
    }
  }

  std::string stem = argv[1];
  if (!write_all(stem + ".RAW", pic, sizeof pic) || !write_all(stem + ".PAL", pal, sizeof pal)) {
    perror("makesample");
    return 1;
  }
  return 0;
}
