// The before/after viewing and the accept question that /R and /F share,
// and the view of a picture of any size on the 320x200 screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "picture/image.h"

namespace morva {

// The part of a picture the screen shows: its top left corner.
struct ViewPlace {
  int x = 0, y = 0;
};

// Which part of the picture the screen holds from `at`, as
// "x 8-327 of 640, y 0-199 of 400"; empty for a picture that fits.
std::string view_label(const picture::Image& picture, const ViewPlace& at);

// The picture's part at `at` into graphics memory: a 320x200 picture as it
// is, a smaller one at the top left on entry 0; the screen's label names
// the part of a larger one.
void show_picture(const picture::Image& picture, const ViewPlace& at);

// A key that moves the view over a picture larger than the screen (arrows
// by 8 pixels, PgUp and PgDn by a screen, Home to the top left, End to the
// bottom right, stopping at the edges): true, with `at` moved. Any other
// key, and every key on a picture that fits the screen, is false.
bool pan_key(const picture::Image& picture, int key, ViewPlace& at);

// Shows the picture from its top left and waits for a key that does not
// pan; returns it.
int view_picture(const picture::Image& picture);

// The picture before, in its palette; SPACE toggles to the picture after
// in its palette and back, the panning keys move both alike, any other key
// ends the viewing. `make_before`, when given, fills before and before_palette
// first, only when the screen shows them (work for no one is left undone).
void view_before_after(const picture::Image& before, const std::uint8_t* before_palette,
                       const picture::Image& after, const std::uint8_t* after_palette,
                       const std::function<void()>& make_before = {});

// "Do you accept the new picture? (Y/N)": returns on Y; any other key ends
// the run with status 1, ESC and Ctrl-C as a user break.
void accept_new_picture();

}  // namespace morva
