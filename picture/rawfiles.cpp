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

void createfname(const char* source, char* destination, int keep) {
  // The extension's dot is the first dot of the last path component.
  int length = 0;
  while (length < NAMELEN && source[length]) ++length;
  int stop = length;
  if (keep != 1) {
    int componentstart = 0;
    for (int i = 0; source[i]; ++i)
      if (source[i] == '\\' || source[i] == '/') componentstart = i + 1;
    for (int i = componentstart; i < length; ++i) {
      if (source[i] == '.') {
        stop = i;
        break;
      }
    }
  }
  for (int i = 0; i < stop; ++i) {
    char c = source[i];
    destination[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  destination[stop] = '\0';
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
