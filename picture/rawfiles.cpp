#include "picture/rawfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

LoadHandle::~LoadHandle() { close(); }

void LoadHandle::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

namespace {

unsigned readsome(int fd, std::uint8_t* buffer, unsigned count) {
  unsigned total = 0;
  while (total < count) {
    ssize_t n = ::read(fd, buffer + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<unsigned>(n);
  }
  return total;
}

}  // namespace

unsigned loadfromfile(const char* name, std::uint8_t* buffer, unsigned count, int mode,
                      LoadHandle& handle) {
  if (mode == 1 || mode == 2) {
    handle.close();
    std::string path = platform::resolvename(name);
    handle.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle.fd < 0) return 0;
  }
  if (handle.fd < 0) return 0;
  unsigned got = readsome(handle.fd, buffer, count);
  if (mode == 1 || mode == 4 || got < count) handle.close();
  return got;
}

unsigned loadfromfile(const char* name, std::uint8_t* buffer, unsigned count) {
  LoadHandle handle;
  return loadfromfile(name, buffer, count, 1, handle);
}

unsigned savetofile(const char* name, const std::uint8_t* buffer, unsigned count) {
  return static_cast<unsigned>(platform::writefile(name, buffer, count));
}

}  // namespace picture
