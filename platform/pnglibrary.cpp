#include "platform/pnglibrary.h"

#include "platform/sharedlibrary.h"

namespace platform {

bool PngLibrary::find(void* library) {
  bool found = true;
#define PLATFORM_PNG_FIND(name) found = found && findcall(library, "png_" #name, name);
  PLATFORM_PNG_CALLS(PLATFORM_PNG_FIND)
#undef PLATFORM_PNG_FIND
  return found;
}

PngLibrary* pnglibrary() { return loadonce<PngLibrary>("libpng16.so.16"); }

}  // namespace platform
