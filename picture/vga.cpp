#include "picture/vga.h"

#include <cstring>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace picture {

Vga& vga() {
  static Vga instance;
  return instance;
}

// The text screen is kept by the screen layer (the terminal's alternate
// screen, or a window that leaves it alone) and comes back with its cursor
// where it stood, so nothing here saves it or moves the cursor afterwards.
void SetMode13h(int on) {
  Vga& v = vga();
  if (on == 1) {
    v.mode = 0x13;
    memset(v.memory, 0, sizeof v.memory);
    platform::begingraphics(v.memory, v.dac);
  } else {
    platform::endgraphics();
    v.mode = 3;
  }
}

void Set_Pal(const std::uint8_t* palette) { memcpy(vga().dac, palette, sizeof vga().dac); }

void Show_Pic(const std::uint8_t* picture) { memcpy(vga().memory, picture, sizeof vga().memory); }

void Show_Pic(const std::uint8_t* picture, const std::uint8_t* palette) {
  SetMode13h(1);
  Set_Pal(palette);
  Show_Pic(picture);
  platform::getch();
  SetMode13h(0);
}

}  // namespace picture
