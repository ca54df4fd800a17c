/*
 * Turns cut boxes, with their map and palette if given, into C or NASM source text. The target's
 * name picks the language and also supplies the prefix of the symbols, so both come from the same
 * string. The text is built in one string from top to bottom: comment, numbers, arrays, and for a
 * C header the closing #endif.
 */
#include "nivar/sourcetext.h"

#include <algorithm>
#include <cctype>

#include "picture/filenames.h"
#include "platform/console.h"

namespace nivar {

namespace {

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Nothing typed may end the comment early.
std::string comment_safe(std::string text, Language language) {
  for (std::size_t at; language == Language::C && (at = text.find("*/")) != std::string::npos;)
    text.replace(at, 2, "* /");
  // A NASM comment ends with its line, so a line break in the command line would turn the rest
  // into code.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// 0x.. or 0x...., as many digits as the value's bytes need.
void hex(std::string& text, unsigned value, int digits) {
  static const char DIGITS[] = "0123456789ABCDEF";
  text += "0x";
  // Highest digit first: 0x1F with 2 digits is shifted by 4 for the 1, then by 0 for the F.
  for (int d = digits - 1; d >= 0; --d) text += DIGITS[value >> (4 * d) & 15];
}

template <typename Value>
void values(std::string& text, Language language, const std::string& label, const Value* data,
            std::size_t count) {
  // Standard C has no arrays of length zero, so an empty one gets no label either.
  if (count == 0) return;
  const bool word = sizeof(Value) == 2;
  if (language == Language::C)
    text += platform::format("\nstatic const unsigned %s %s[%zu] = {\n", word ? "short" : "char",
                             label.c_str(), count);
  else
    text += "\n" + label + ":\n";
  // A byte takes 6 characters ("0x00, ") and a word 8; the last term makes room for the line
  // starts.
  text.reserve(text.size() + count * (word ? 8 : 6) + count / 16 * 8);
  for (std::size_t i = 0; i < count; i += 16) {
    text += language == Language::C ? "  " : word ? "    dw " : "    db ";
    const std::size_t end = std::min(count, i + 16);
    for (std::size_t j = i; j < end; ++j) {
      hex(text, data[j], word ? 4 : 2);
      // C allows a comma behind the last value, so each of its lines ends in one; a NASM line must
      // end without it.
      if (j + 1 < end)
        text += ", ";
      else if (language == Language::C)
        text += ",";
    }
    text += "\n";
  }
  if (language == Language::C) text += "};\n";
}

}  // namespace

Language language_of_name(std::string_view name) {
  if (picture::has_extension(name, "H") || picture::has_extension(name, "C")) return Language::C;
  if (picture::has_extension(name, "INC") || picture::has_extension(name, "ASM"))
    return Language::Nasm;
  return Language::Raw;
}

std::string identifier(std::string_view name) {
  std::string id(picture::stem(picture::last_component(name)));
  for (char& c : id)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  // A stem of 8x8 becomes _8x8, and an empty one becomes a single underscore.
  if (id.empty() || isdigit(static_cast<unsigned char>(id[0]))) id.insert(0, "_");
  return id;
}

std::string source_text(Language language, const SourceFile& file) {
  // Array names use id as typed, while the numbers and the include guard use the upper-case form.
  const std::string id = identifier(file.name), ID = upper(id);
  std::string text;
  std::string what = platform::format("%zu boxes of %d x %d pixels", file.count, file.W, file.H);
  if (file.map)
    what += platform::format(", a map of %d x %d cells", file.map_width, file.map_height);
  if (file.palette) what += ", the palette";
  std::string first =
      comment_safe(platform::format("%s: %s; made by %s",
                                    std::string(picture::last_component(file.name)).c_str(),
                                    what.c_str(), file.command_line.c_str()),
                   language);
  // With the stem tiles and a width of 16 this gives "#define TILES_BOX_WIDTH 16" or
  // "TILES_BOX_WIDTH equ 16".
  auto number = [&](const char* name, long value) {
    if (language == Language::C)
      text += platform::format("#define %s_%s %ld\n", ID.c_str(), name, value);
    else
      text += platform::format("%s_%s equ %ld\n", ID.c_str(), name, value);
  };
  const bool header = language == Language::C && picture::has_extension(file.name, "H");
  if (language == Language::C) {
    text += "/* " + first + " */\n";
    if (header) text += platform::format("#ifndef %s_H\n#define %s_H\n", ID.c_str(), ID.c_str());
  } else {
    text += "; " + first + "\n";
  }
  text += "\n";
  number("BOX_WIDTH", file.W);
  number("BOX_HEIGHT", file.H);
  number("BOX_COUNT", static_cast<long>(file.count));
  if (file.map) {
    number("MAP_WIDTH", file.map_width);
    number("MAP_HEIGHT", file.map_height);
  }
  // The boxes pointer must be set; only map and palette may be null.
  values(text, language, id + "_boxes", file.boxes->data(), file.boxes->size());
  if (file.map) values(text, language, id + "_map", file.map->data(), file.map->size());
  if (file.palette) values(text, language, id + "_palette", file.palette, 768);
  if (header) text += "\n#endif\n";
  return text;
}

}  // namespace nivar
