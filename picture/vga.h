// The VGA of mode 13h as the programs see it: graphics memory, the DAC and
// the mode. Views write into it exactly as into the real card; whenever a
// program waits for a key in graphics mode, the screen (platform/screen.h)
// shows it. Memory and DAC keep what was last shown after the return to
// text, so that a test can read them.
#pragma once

#include <cstdint>

namespace picture {

struct Vga {
  int mode = 3;  // 3 text, 0x13 graphics
  std::uint8_t memory[64000] = {};
  // The bytes as written to port 3C9h; a register shows only their low six
  // bits, so the 80h of an unused triplet shows as 0.
  std::uint8_t dac[768] = {};
};

// The process's VGA.
Vga& vga();

// On: text to graphics, with cleared graphics memory; Off: back to text,
// with the terminal as it was before.
enum class Graphics { Off, On };
void set_mode_13h(Graphics graphics);
// Loads all 256 DAC registers from a 768-byte palette.
void load_dac(const std::uint8_t* palette);
// Copies a 64000-byte picture into graphics memory.
void put_picture(const std::uint8_t* picture);

}  // namespace picture
