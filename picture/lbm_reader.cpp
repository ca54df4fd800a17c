#include "picture/lbm.h"
#include "platform/exit.h"

namespace picture {

unsigned LoadLBM(const char* name, std::uint8_t*, std::uint8_t*, LbmReader) {
  platform::fatal("\rReading LBM files (%s) is not available in this build yet!\n\r", name);
}

}  // namespace picture
