#include "morva/preview.h"

#include "morva/sourceio.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace morva {

using platform::cprintf;

void viewbeforeafter(const std::uint8_t* before, const std::uint8_t* beforepalette,
                     const std::uint8_t* after, const std::uint8_t* afterpalette,
                     const std::function<void()>& makebefore) {
  picture::SetMode13h(picture::Graphics::On);
  if (makebefore && platform::screenshows()) makebefore();
  picture::Set_Pal(beforepalette);
  picture::Show_Pic(before);
  bool showingafter = false;
  while (getkb(UserBreak::Off) == platform::keycode::Space) {
    showingafter = !showingafter;
    // The same picture under two palettes needs only the palette loaded.
    if (after != before) picture::Show_Pic(showingafter ? after : before);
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
