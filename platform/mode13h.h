// The one graphics mode, VGA mode 13h: 320x200 pixels, one byte each.
#pragma once

namespace platform {

constexpr int SCREEN_WIDTH = 320, SCREEN_HEIGHT = 200;

}  // namespace platform
