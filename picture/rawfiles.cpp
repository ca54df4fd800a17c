#include "picture/rawfiles.h"

#include <unistd.h>

#include "platform/console.h"
#include "platform/exit.h"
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

void savetarget(const char* name, const std::uint8_t* buffer, unsigned count,
                ReplaceCheck testexistence) {
  testexistence(name);
  platform::cprintf("\rCreating %s...", platform::shownname(name).c_str());
  if (savetofile(name, buffer, count) == 0)
    platform::fatal("\rCan't create target file %s!\n\r", platform::shownname(name).c_str());
  platform::cprintf("\r%s complete.  \n\r", platform::shownname(name).c_str());
}

}  // namespace picture
