// Snapshots as PNG files.

#include <vector>

#include "platform/files.h"
#include "platform/mode13h.h"
#include "platform/palettepng.h"
#include "platform/screen.h"
#include "vga/palette.h"

namespace platform {

bool write_snapshot(const std::string& path, const std::uint8_t* memory, const std::uint8_t* dac) {
  png_color colors[256];
  for (int i = 0; i < 256; ++i) {
    // Register i takes bytes 3*i to 3*i+2, so register 255 ends at 767, the DAC's last byte.
    colors[i].red = vga::screen_eight_bits(dac[3 * i]);
    colors[i].green = vga::screen_eight_bits(dac[3 * i + 1]);
    colors[i].blue = vga::screen_eight_bits(dac[3 * i + 2]);
  }
  std::vector<std::uint8_t> png;
  ReplacingFile file;
  // Each step runs only if the one before succeeded: a failed encoding opens no file, and a failed
  // write is never committed.
  return encode_palette_png(memory, platform::SCREEN_WIDTH, platform::SCREEN_HEIGHT, colors, png) &&
         file.open(path) && file.write(png.data(), png.size()) && file.commit();
}

}  // namespace platform
