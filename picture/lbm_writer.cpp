#include "picture/lbm.h"
#include "platform/exit.h"

namespace picture {

void SaveLBM(const char* name, const std::uint8_t*, const std::uint8_t*, int, ReplaceCheck) {
  platform::fatal("\rWriting LBM files (%s) is not available in this build yet!\n\r", name);
}

}  // namespace picture
