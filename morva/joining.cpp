#include "morva/joining.h"
#include "morva/unavailable.h"

namespace morva {
void joinpalettes(MorvaState&, std::uint8_t*, std::uint8_t*, int, const char*, const char*,
                  const char*) {
  unavailable("Concatenating and combining");
}
}  // namespace morva
