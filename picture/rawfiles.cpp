#include "picture/rawfiles.h"

#include <unistd.h>

#include <cstring>

#include "platform/files.h"

namespace picture {

unsigned loadfromfile(const char* name, std::uint8_t* buffer, unsigned count) {
  int fd = platform::openforreading(name);
  if (fd < 0) return 0;
  auto got = static_cast<unsigned>(platform::readall(fd, buffer, count));
  close(fd);
  return got;
}

unsigned savetofile(const char* name, const std::uint8_t* buffer, unsigned count) {
  return static_cast<unsigned>(platform::writefile(name, buffer, count));
}

}  // namespace picture
