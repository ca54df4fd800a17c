#include "picture/vga.h"

#include <cstring>

#include "platform/screen.h"

namespace picture {

Vga& vga() {
  static Vga instance;
  return instance;
}

// The text screen is kept by the screen layer (the terminal's alternate
// screen, or a window that leaves the terminal alone) and comes back with
// the cursor where it stood when graphics began, so nothing here saves the
// text or moves the cursor.
void set_mode_13h(Graphics graphics) {
  Vga& v = vga();
  if (graphics == Graphics::On) {
    v.mode = 0x13;
    memset(v.memory, 0, sizeof v.memory);
    platform::begin_graphics(v.memory, v.dac);
  } else {
    platform::end_graphics();
    v.mode = 3;
  }
}

void load_dac(const std::uint8_t* palette) { memcpy(vga().dac, palette, sizeof vga().dac); }

void put_picture(const std::uint8_t* picture) {
  memcpy(vga().memory, picture, sizeof vga().memory);
}

}  // namespace picture
