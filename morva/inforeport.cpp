#include "morva/inforeport.h"
#include "morva/unavailable.h"

namespace morva {
void inforeport(MorvaState&, const std::uint8_t*, const std::uint8_t*, int, int) {
  unavailable("The info report");
}
}  // namespace morva
