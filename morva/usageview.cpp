#include "morva/usageview.h"
#include "morva/unavailable.h"

namespace morva {
void Show_Palette_Usage(MorvaState&, const std::uint8_t*, const std::uint8_t*,
                        const std::uint8_t*, int, int) {
  unavailable("The palette usage view");
}
}  // namespace morva
