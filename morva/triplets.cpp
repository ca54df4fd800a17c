#include "morva/triplets.h"
#include "morva/unavailable.h"

namespace morva {
int processtriplets(MorvaState&, const std::uint8_t*, int, int, int, int) {
  unavailable("Triplet processing");
}
}  // namespace morva
