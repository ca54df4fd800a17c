// The before/after viewing and the accept question that /R and /F share.
#pragma once

#include <cstdint>
#include <functional>

namespace morva {

// The picture before, in its palette; SPACE toggles to the picture after
// in its palette and back, any other key ends the viewing. `makebefore`,
// when given, fills before and beforepalette first, only when the screen
// shows them (work for no one is left undone).
void viewbeforeafter(const std::uint8_t* before, const std::uint8_t* beforepalette,
                     const std::uint8_t* after, const std::uint8_t* afterpalette,
                     const std::function<void()>& makebefore = {});

// "Do you accept the new picture? (Y/N)": returns on Y; any other key ends
// the run with status 1, ESC and Ctrl-C as a user break.
void acceptnewpicture();

}  // namespace morva
