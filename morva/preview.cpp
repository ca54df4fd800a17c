/*
 * Shows pictures on the mode 13h screen and pans those larger than it. pan_key turns a key into a
 * new place, already clamped, and the viewing loops pass that place to show_picture. view_picture
 * needs the graphics mode and palette set beforehand and returns the first key that does not pan;
 * view_before_after sets both itself and switches pictures on Space. accept_new_picture asks its
 * question on the console and may end the program.
 */
#include "morva/preview.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "morva/sourceio.h"
#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/mode13h.h"
#include "platform/screen.h"

namespace morva {

using platform::console_printf;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// A 640 by 480 picture at x 8, y 0 gives "x 8-327 of 640, y 0-199 of 480".
std::string view_label(const picture::Image& picture, const ViewPlace& at) {
  if (picture.width <= SCREEN_WIDTH && picture.height <= SCREEN_HEIGHT) return "";
  const int w = std::min(SCREEN_WIDTH, picture.width - at.x);
  const int h = std::min(SCREEN_HEIGHT, picture.height - at.y);
  return platform::format("x %d-%d of %d, y %d-%d of %d", at.x, at.x + w - 1, picture.width, at.y,
                          at.y + h - 1, picture.height);
}

void show_picture(const picture::Image& picture, const ViewPlace& at) {
  platform::set_screen_label(view_label(picture, at));
  if (picture.width == SCREEN_WIDTH && picture.height == SCREEN_HEIGHT) {
    picture::put_picture(picture.indices.data());
    return;
  }
  std::uint8_t* screen = picture::vga().memory;
  // A picture narrower or lower than the screen leaves places that the row copies do not cover.
  memset(screen, 0, picture::PICTURE_SIZE);
  const int w = std::min(SCREEN_WIDTH, picture.width - at.x);
  const int h = std::min(SCREEN_HEIGHT, picture.height - at.y);
  for (int y = 0; y < h; ++y)
    memcpy(screen + y * SCREEN_WIDTH,
           picture.indices.data() + static_cast<std::size_t>(at.y + y) * picture.width + at.x,
           static_cast<std::size_t>(w));
}

// On false, at is unchanged and the key is the caller's to handle. A panning key returns true even
// at an edge, where the place stays the same.
bool pan_key(const picture::Image& picture, int key, ViewPlace& at) {
  const int max_x = std::max(0, picture.width - SCREEN_WIDTH);
  const int max_y = std::max(0, picture.height - SCREEN_HEIGHT);
  if (max_x == 0 && max_y == 0) return false;
  ViewPlace to = at;
  switch (key) {
    case extended_key(platform::scan::Left): to.x -= 8; break;
    case extended_key(platform::scan::Right): to.x += 8; break;
    case extended_key(platform::scan::Up): to.y -= 8; break;
    case extended_key(platform::scan::Down): to.y += 8; break;
    case extended_key(platform::scan::PageUp): to.y -= SCREEN_HEIGHT; break;
    case extended_key(platform::scan::PageDown): to.y += SCREEN_HEIGHT; break;
    case extended_key(platform::scan::Home): to = {}; break;
    case extended_key(platform::scan::End): to = {max_x, max_y}; break;
    default: return false;
  }
  // A picture 500 wide has max_x 180, so Right from 176 stops at 180, not 184.
  at = {std::clamp(to.x, 0, max_x), std::clamp(to.y, 0, max_y)};
  return true;
}

int view_picture(const picture::Image& picture) {
  ViewPlace at;
  show_picture(picture, at);
  int key = read_key_or_break(UserBreak::Off);
  while (pan_key(picture, key, at)) {
    show_picture(picture, at);
    key = read_key_or_break(UserBreak::Off);
  }
  return key;
}

void view_before_after(const picture::Image& before, const std::uint8_t* before_palette,
                       const picture::Image& after, const std::uint8_t* after_palette,
                       const std::function<void()>& make_before) {
  picture::set_mode_13h(picture::Graphics::On);
  // Runs before the palette and picture are read below, so changes it makes to them are shown.
  if (make_before && platform::screen_shows()) make_before();
  picture::load_dac(before_palette);
  ViewPlace at;
  show_picture(before, at);
  bool showing_after = false;
  for (int key = read_key_or_break(UserBreak::Off);; key = read_key_or_break(UserBreak::Off)) {
    // Both pictures share one place, limited by the size of after, so they must have the same
    // size.
    if (pan_key(after, key, at)) {
      show_picture(showing_after ? after : before, at);
      continue;
    }
    if (key != platform::keycode::Space) break;
    showing_after = !showing_after;
    // The same picture under two palettes needs only the palette loaded.
    if (&after != &before) show_picture(showing_after ? after : before, at);
    picture::load_dac(showing_after ? after_palette : before_palette);
  }
  picture::set_mode_13h(picture::Graphics::Off);
}

void accept_new_picture() {
  console_printf("\n\rDo you accept the new picture? (Y/N)");
  int key = get_answer();
  // Any key but Y or y counts as no, so the function returns only on acceptance.
  if (key != 'Y' && key != 'y') {
    console_printf(" N\n\r");
    platform::exit_program(1);
  }
  console_printf("\r");
  platform::console_clear_to_end_of_line();
}

}  // namespace morva
