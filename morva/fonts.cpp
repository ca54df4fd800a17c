#include "morva/fonts.h"

namespace morva {
const std::uint8_t fonts[940] = {};
}  // namespace morva
