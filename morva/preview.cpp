#include "morva/preview.h"

#include "morva/sourceio.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace morva {

using platform::cprintf;

namespace {
constexpr int SPACE = 32;
}

void viewbeforeafter(MorvaState& s, const std::uint8_t* before, const std::uint8_t* beforepalette,
                     const std::uint8_t* after, const std::uint8_t* afterpalette) {
  // The recorded row where text continues afterwards moves below the
  // prompt; leaving graphics here gives the terminal back with its own
  // cursor, so the raise changes nothing visible.
  if (s.ti.cury < s.ti.screenheight - 1) s.ti.cury = static_cast<std::uint8_t>(s.ti.cury + 2);
  picture::SetMode13h(1);
  picture::Set_Pal(beforepalette);
  picture::Show_Pic(before);
  bool showingafter = false;
  while (getkb(0) == SPACE) {
    showingafter = !showingafter;
    // The same picture under two palettes needs only the palette loaded.
    if (after != before) picture::Show_Pic(showingafter ? after : before);
    picture::Set_Pal(showingafter ? afterpalette : beforepalette);
  }
  picture::SetMode13h(0);
}

void acceptnewpicture() {
  cprintf("\n\rDo you accept the new picture? (Y/N)");
  int key = getkb(1);
  if (key != 'Y' && key != 'y') {
    cprintf(" N\n\r");
    platform::exitprogram(1);
  }
  cprintf("\r");
  platform::clreol();
}

}  // namespace morva
