/*
 * Wraps dlopen and dlsym; RTLD_NOW makes a library with unresolved symbols fail at opening.
 */
#include "platform/sharedlibrary.h"

#include <dlfcn.h>

namespace platform {

void* openlibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

void* findsymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace platform
