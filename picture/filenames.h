// File names as the programs derive them: case kept, the extension after
// the last dot of the last path component ('/' and '\' both separate),
// added extensions in the case of the typed one, no length cut (the
// system's limits are platform::check_name's).
#pragma once

#include <string>
#include <string_view>

namespace picture {

// What follows the last '/' or '\': "pic.lbm" of "art/pic.lbm".
std::string_view last_component(std::string_view name);

// What follows the last dot of the last path component, without the dot;
// empty when there is none. A dot that begins the component (".pic")
// starts no extension. extension("hero.idle.lbm") is "lbm".
std::string_view extension(std::string_view name);

// The name without its extension and the dot before it: "hero.idle".
std::string_view stem(std::string_view name);

// True when the name's extension is `ext` (given without the dot) in any case.
bool has_extension(std::string_view name, std::string_view ext);

// The stem of `name` with the extension `ext` (without the dot), written in
// the case of the name's own extension, letter by letter ("pic.raw" ->
// "pic.pal", "PIC.RAW" -> "PIC.PAL", "Pic.Raw" -> "Pic.Pal"). Without an
// extension with letters, lower case unless the last path component has
// capitals and no lower-case letter ("out" -> "out.lbm", "OUT" -> "OUT.LBM").
std::string with_extension(std::string_view name, std::string_view ext);

}  // namespace picture
