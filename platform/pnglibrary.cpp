#include "platform/pnglibrary.h"

#include "platform/sharedlibrary.h"

namespace platform {

bool PngLibrary::find(void* library) {
#define PLATFORM_PNG_FIND(name) findcall(library, "png_" #name, name)&&
  return PLATFORM_PNG_CALLS(PLATFORM_PNG_FIND) true;
#undef PLATFORM_PNG_FIND
}

PngLibrary* pnglibrary() { return loadonce<PngLibrary>("libpng16.so.16"); }

}  // namespace platform
