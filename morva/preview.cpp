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

using platform::cprintf;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

std::string view_label(const picture::Image& picture, const ViewPlace& at) {
  if (picture.width <= SCREEN_WIDTH && picture.height <= SCREEN_HEIGHT) return "";
  const int w = std::min(SCREEN_WIDTH, picture.width - at.x);
  const int h = std::min(SCREEN_HEIGHT, picture.height - at.y);
  return platform::format("x %d-%d of %d, y %d-%d of %d", at.x, at.x + w - 1, picture.width, at.y,
                          at.y + h - 1, picture.height);
}

void showpicture(const picture::Image& picture, const ViewPlace& at) {
  platform::set_screen_label(view_label(picture, at));
  if (picture.width == SCREEN_WIDTH && picture.height == SCREEN_HEIGHT) {
    picture::Show_Pic(picture.indices.data());
    return;
  }
  std::uint8_t* screen = picture::vga().memory;
  memset(screen, 0, picture::PICSIZE);
  const int w = std::min(SCREEN_WIDTH, picture.width - at.x);
  const int h = std::min(SCREEN_HEIGHT, picture.height - at.y);
  for (int y = 0; y < h; ++y)
    memcpy(screen + y * SCREEN_WIDTH,
           picture.indices.data() + static_cast<std::size_t>(at.y + y) * picture.width + at.x,
           static_cast<std::size_t>(w));
}

bool pankey(const picture::Image& picture, int key, ViewPlace& at) {
  const int maxx = std::max(0, picture.width - SCREEN_WIDTH);
  const int maxy = std::max(0, picture.height - SCREEN_HEIGHT);
  if (maxx == 0 && maxy == 0) return false;
  ViewPlace to = at;
  switch (key) {
    case extendedkey(platform::scan::Left): to.x -= 8; break;
    case extendedkey(platform::scan::Right): to.x += 8; break;
    case extendedkey(platform::scan::Up): to.y -= 8; break;
    case extendedkey(platform::scan::Down): to.y += 8; break;
    case extendedkey(platform::scan::PageUp): to.y -= SCREEN_HEIGHT; break;
    case extendedkey(platform::scan::PageDown): to.y += SCREEN_HEIGHT; break;
    case extendedkey(platform::scan::Home): to = {}; break;
    case extendedkey(platform::scan::End): to = {maxx, maxy}; break;
    default: return false;
  }
  at = {std::clamp(to.x, 0, maxx), std::clamp(to.y, 0, maxy)};
  return true;
}

int viewpicture(const picture::Image& picture) {
  ViewPlace at;
  showpicture(picture, at);
  int key = getkb(UserBreak::Off);
  while (pankey(picture, key, at)) {
    showpicture(picture, at);
    key = getkb(UserBreak::Off);
  }
  return key;
}

void viewbeforeafter(const picture::Image& before, const std::uint8_t* beforepalette,
                     const picture::Image& after, const std::uint8_t* afterpalette,
                     const std::function<void()>& makebefore) {
  picture::SetMode13h(picture::Graphics::On);
  if (makebefore && platform::screenshows()) makebefore();
  picture::Set_Pal(beforepalette);
  ViewPlace at;
  showpicture(before, at);
  bool showingafter = false;
  for (int key = getkb(UserBreak::Off);; key = getkb(UserBreak::Off)) {
    if (pankey(after, key, at)) {
      showpicture(showingafter ? after : before, at);
      continue;
    }
    if (key != platform::keycode::Space) break;
    showingafter = !showingafter;
    // The same picture under two palettes needs only the palette loaded.
    if (&after != &before) showpicture(showingafter ? after : before, at);
    picture::Set_Pal(showingafter ? afterpalette : beforepalette);
  }
  picture::SetMode13h(picture::Graphics::Off);
}

void acceptnewpicture() {
  cprintf("\n\rDo you accept the new picture? (Y/N)");
  int key = getanswer();
  if (key != 'Y' && key != 'y') {
    cprintf(" N\n\r");
    platform::exitprogram(1);
  }
  cprintf("\r");
  platform::clreol();
}

}  // namespace morva
