#include "platform/pnglibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

bool load(PngLibrary& lib) {
  void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
#define PLATFORM_PNG_LOAD(name)                                                  \
  lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(library, "png_" #name)); \
  if (!lib.name) return false;
  PLATFORM_PNG_CALLS(PLATFORM_PNG_LOAD)
#undef PLATFORM_PNG_LOAD
  return true;
}

}  // namespace

PngLibrary* pnglibrary() {
  static PngLibrary instance;
  static bool loaded = load(instance);
  return loaded ? &instance : nullptr;
}

}  // namespace platform
