/*
 * Splits file names and swaps their extensions by working on the text alone; the disk is not
 * touched. Everything that asks about an extension goes through extension_dot, so extension and
 * stem agree on where a name is cut. The views handed back point into the caller's name, which
 * must outlive them; with_extension builds a string of its own.
 */
#include "picture/filenames.h"

#include <vector>

namespace picture {

namespace {

// Where the extension's dot stands in the name, npos when there is none.
size_t extension_dot(std::string_view name) {
  std::string_view component = last_component(name);
  size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || component == "..") return std::string_view::npos;
  // The component is the tail of the name, so the size difference is where it starts:
  // "art/pic.lbm" gives 11 - 7 + 3 = 7.
  return name.size() - component.size() + dot;
}

bool isupper(char c) { return c >= 'A' && c <= 'Z'; }
bool islower(char c) { return c >= 'a' && c <= 'z'; }
char toupper(char c) { return islower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char tolower(char c) { return isupper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view last_component(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view extension(std::string_view name) {
  size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view stem(std::string_view name) {
  size_t dot = extension_dot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool has_extension(std::string_view name, std::string_view ext) {
  std::string_view own = extension(name);
  if (own.size() != ext.size()) return false;
  for (size_t i = 0; i < own.size(); ++i)
    if (tolower(own[i]) != tolower(ext[i])) return false;
  return true;
}

std::string with_extension(std::string_view name, std::string_view ext) {
  // The case of each letter of the typed extension, in order.
  std::vector<bool> capitals;
  for (char c : extension(name))
    if (isupper(c) || islower(c)) capitals.push_back(isupper(c));
  if (capitals.empty()) {
    bool upper = false, lower = false;
    for (char c : last_component(stem(name))) {
      upper = upper || isupper(c);
      lower = lower || islower(c);
    }
    capitals.push_back(upper && !lower);
  }
  std::string result(stem(name));
  result += '.';
  for (size_t i = 0; i < ext.size(); ++i) {
    // Past the typed letters the last one's case repeats: "a.Pc" with "lbm" gives "a.Lbm". The
    // list holds at least one entry by now, so size() - 1 cannot wrap.
    bool capital = capitals[std::min(i, capitals.size() - 1)];
    result += capital ? toupper(ext[i]) : tolower(ext[i]);
  }
  return result;
}

}  // namespace picture
