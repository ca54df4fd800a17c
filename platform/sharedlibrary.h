// Calls in a shared library opened when a run first needs it: linked in, the
// library would be loaded by every run, needed or not.
#pragma once

namespace platform {

// The library, kept open for the rest of the run (some leave threads behind);
// nullptr when it cannot be opened.
void* openlibrary(const char* file);

// The address of the library's symbol name, nullptr when it has none.
void* findsymbol(void* library, const char* name);

// Points call at the library's function name; false when it has none.
template <typename Function>
bool findcall(void* library, const char* name, Function*& call) {
  call = reinterpret_cast<Function*>(findsymbol(library, name));
  return call != nullptr;
}

// Calls's pointers, found in the library file with the first use through
// Calls::find(library); nullptr when the library or any call is missing.
template <typename Calls>
Calls* loadonce(const char* file) {
  static Calls calls;
  static bool found = [file] {
    void* library = openlibrary(file);
    return library && calls.find(library);
  }();
  return found ? &calls : nullptr;
}

}  // namespace platform
