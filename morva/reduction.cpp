#include "morva/reduction.h"
#include "morva/unavailable.h"

namespace morva {
void reducecolors(MorvaState&, std::uint8_t*, std::uint8_t*, int, int, int, std::uint8_t**) {
  unavailable("Color reduction");
}
}  // namespace morva
