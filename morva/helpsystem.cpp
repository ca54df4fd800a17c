#include "morva/helpsystem.h"
#include "morva/unavailable.h"

namespace morva {
void helpsystem(MorvaState&, const char* const*, const char* const*, const char* const*) {
  unavailable("Help");
}
}  // namespace morva
