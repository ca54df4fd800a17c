#include "morva/usageview.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "morva/analysis.h"
#include "morva/gfxtext.h"
#include "morva/sourceio.h"
#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/keyboard.h"
#include "platform/mode13h.h"

namespace morva {

namespace keycode = platform::keycode;

namespace {

constexpr int MARKERS = 0x51;  // 'Q'
using picture::ENTRIES;
using platform::SCREEN_WIDTH;

// The grid: 8 rows of 32 entries, 9 pixels apart.
constexpr int GRID_X = 20, GRID_Y = 129, PITCH = 9;

// The entry farthest from entry 0, so that the text stands out against the
// cleared screen. Components count modulo 64, as the DAC takes them.
int text_color(const std::uint8_t* palette) {
  auto distance = [palette](int e) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += abs((palette[3 * e + c] & 63) - (palette[c] & 63));
    return d;
  };
  int best = 0;
  for (int e = 1; e < ENTRIES; ++e)
    if (distance(e) > distance(best)) best = e;
  return best;
}

void fill(int x0, int y0, int x1, int y1, int color) {
  std::uint8_t* screen = picture::vga().memory;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) screen[y * SCREEN_WIDTH + x] = static_cast<std::uint8_t>(color);
}

void outline(int x0, int y0, int x1, int y1, int color) {
  fill(x0, y0, x1, y0, color);
  fill(x0, y1, x1, y1, color);
  fill(x0, y0, x0, y1, color);
  fill(x1, y0, x1, y1, color);
}

// The picture scaled into the top right quarter, aspect kept, by the
// nearest pixel: a 320x200 one is every second pixel of every second row.
void half_size_picture(const picture::Image& picture) {
  constexpr long AREA_WIDTH = SCREEN_WIDTH / 2, AREA_HEIGHT = platform::SCREEN_HEIGHT / 2;
  const long w = picture.width, h = picture.height;
  long dw = AREA_WIDTH, dh = AREA_HEIGHT;
  if (w * AREA_HEIGHT > h * AREA_WIDTH)
    dh = std::max(1L, h * AREA_WIDTH / w);
  else
    dw = std::max(1L, w * AREA_HEIGHT / h);
  std::uint8_t* screen = picture::vga().memory;
  for (long y = 0; y < dh; ++y) {
    const std::uint8_t* row = picture.indices.data() + (y * h / dh) * w;
    for (long x = 0; x < dw; ++x) screen[y * SCREEN_WIDTH + AREA_WIDTH + x] = row[x * w / dw];
  }
}

Characteristics statistics(const LoadedSource& source, const std::uint8_t* font, int color) {
  const Characteristics c = characteristics(source.picture.indices.data(), source.loaded,
                                            source.picture.palette, source.palette_source);
  const bool continuous = c.continuous_end != 0;

  // The font has capitals only.
  auto capitals = [](std::string name) {
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
  };
  graphics_print(0, 0, color, font, "PICTURE FILE : %s", capitals(source.name).c_str());
  if (source.palette_source == PaletteSource::File)
    graphics_print(0, 7, color, font, "PALETTE FILE : %s", capitals(source.palette_name).c_str());
  graphics_print(0, 20, color, font, "PICTURE CHARACTERISTICS:");
  graphics_print(0, 24, color, font, "-----------------------");
  graphics_print(0, 31, color, font, "COLORS USED           : %d", c.used);
  graphics_print(0, 38, color, font, "COLOR ENTRY RANGE     : %d %s %d", c.first_entry,
                 continuous ? "-->" : "-", c.last_entry);
  graphics_print(0, 45, color, font, "COLOR ENTRY INTEGRITY : %s",
                 continuous ? "CONTINUOUS" : "DISCONTINUOUS");
  graphics_print(0, 52, color, font, "REDUNDANT ENTRIES     : %d", c.redundant_entries);
  graphics_print(0, 63, color, font, "PALETTE CHARACTERISTICS:");
  graphics_print(0, 67, color, font, "-----------------------");
  graphics_print(0, 74, color, font, "COLORS FOUND          : %d", c.found);
  graphics_print(0, 81, color, font, "COLOR RANGE           : %d %s %d", c.first,
                 c.palette_continuous ? "-->" : "-", c.end - 1);
  // The estimate's line pushes the last two lines down.
  int y = 88;
  if (source.palette_source == PaletteSource::Inside &&
      source.format == picture::PictureFormat::Lbm) {
    graphics_print(0, y, color, font, "LBM PALETTE ESTIMATE  :[%d --> %d]", c.lbm_first,
                   c.lbm_end - 1);
    y += 7;
  }
  graphics_print(0, y, color, font, "COLOR TABLE INTEGRITY : %s",
                 c.palette_continuous ? "CONTINUOUS" : "DISCONTINUOUS");
  graphics_print(0, y + 7, color, font, "REDUNDANT TRIPLETS    : %d", c.redundant_triplets);
  graphics_print(160, 107, color, font, "SPACE TOGGLES THE SQUARE MARKERS ON/OFF");
  return c;
}

void grid_labels(const std::uint8_t* font, int color) {
  for (int i = 0; i < 8; ++i) {
    // One-digit column numbers sit over their cell, two-digit ones centred.
    graphics_print(36 * i + (i < 3 ? 22 : 20), 119, color, font, "%d", 4 * i);
    graphics_print(2, 131 + PITCH * i, color, font, "%3d", 32 * i);
  }
}

void cell_cores() {
  for (int e = 0; e < ENTRIES; ++e) {
    int x0 = GRID_X + PITCH * (e % 32), y0 = GRID_Y + PITCH * (e / 32);
    fill(x0 + 2, y0 + 2, x0 + 5, y0 + 5, e);
  }
}

// A used entry shows as a 6x6 square, or with markers on as its core in a
// black ring and a frame in the text color.
void markers(const UsageTable& usage, int mode, int color) {
  bool on = mode == MARKERS;
  for (int e = 0; e < ENTRIES; ++e) {
    if (usage[e] == -1) continue;
    int x0 = GRID_X + PITCH * (e % 32), y0 = GRID_Y + PITCH * (e / 32);
    outline(x0 + 1, y0 + 1, x0 + 6, y0 + 6, on ? 0 : e);
    outline(x0, y0, x0 + 7, y0 + 7, on ? color : 0);
  }
}

}  // namespace

void show_palette_usage(const LoadedSource& source, const std::uint8_t* font, int mode) {
  const picture::Image& picture = source.picture;
  const std::uint8_t* palette = picture.palette;
  int color = text_color(palette);
  half_size_picture(picture);
  const Characteristics c = statistics(source, font, color);
  grid_labels(font, color);
  cell_cores();
  do {
    markers(c.usage, mode, color);
    mode ^= MARKERS;
  } while (read_key_or_break(UserBreak::Off) == keycode::Space);
}

}  // namespace morva
