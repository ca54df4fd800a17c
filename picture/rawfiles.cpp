/*
 * Moves raw bytes between memory and named files, leaving the actual reading and writing to the
 * platform layer.
 */
#include "picture/rawfiles.h"

#include <unistd.h>

#include <cstring>

#include "platform/files.h"

namespace picture {

unsigned load_from_file(const char* name, std::uint8_t* buffer, unsigned count) {
  int fd = platform::open_for_reading(name);
  if (fd < 0) return 0;
  auto got = static_cast<unsigned>(platform::read_all(fd, buffer, count));
  // Closed however many bytes arrived, so a short read leaks no descriptor.
  close(fd);
  return got;
}

unsigned save_to_file(const char* name, const std::uint8_t* buffer, unsigned count) {
  return static_cast<unsigned>(platform::write_file(name, buffer, count));
}

}  // namespace picture
