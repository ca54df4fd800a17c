// The VGA of mode 13h as the programs see it: graphics memory, the DAC and
// the mode. Views write into it exactly as into the real card.
#pragma once

#include <cstdint>

namespace picture {

struct Vga {
  int mode = 3;                   // 3 text, 0x13 graphics
  std::uint8_t memory[64000] = {};
  std::uint8_t dac[768] = {};     // 6-bit components as written to port 3C9h
};

// The process's VGA.
Vga& vga();

// 1: text to graphics; any other value: back to text.
void SetMode13h(int on);
// Loads all 256 DAC registers from a 768-byte palette.
void Set_Pal(const std::uint8_t* palette);
// Copies a 64000-byte picture into graphics memory.
void Show_Pic(const std::uint8_t* picture);
// The box cutters' whole show: mode, palette, picture, one key, text mode.
void Show_Pic(const std::uint8_t* picture, const std::uint8_t* palette);

}  // namespace picture
