#include "picture/rawfiles.h"

#include <unistd.h>

#include <cstring>

#include "platform/files.h"

namespace picture {

int testswitch(const char* text) {
  if (text[0] == '-') return 1;
  if (text[0] == '/') return strchr(text + 1, '/') == nullptr ? 1 : 0;
  return 0;
}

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
