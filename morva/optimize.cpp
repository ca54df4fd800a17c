#include "morva/optimize.h"
#include "morva/unavailable.h"

namespace morva {
void createnewpal(MorvaState&, std::uint8_t**, const std::uint8_t*, int, int) {
  unavailable("Optimizing");
}
void createnewpic(MorvaState&, std::uint8_t**, const std::uint8_t*, int) {
  unavailable("Optimizing");
}
void move_entries(MorvaState&, std::uint8_t**, std::uint8_t*, int, int) {
  unavailable("Moving colors");
}
}  // namespace morva
