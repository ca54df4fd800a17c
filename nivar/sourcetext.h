// Box files as source a compiler or assembler takes: C (.h, .c) and NASM
// (.inc, .asm), the same bytes as the raw files in arrays under names made
// from the target's stem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nivar {

enum class Language { Raw, C, Nasm };

// By the target's extension, case ignored: .H .C C, .INC .ASM NASM, else raw.
Language language_of_name(std::string_view name);

// The stem of the name's last component as an identifier of C and NASM:
// each character but a letter, digit or '_' becomes '_', and one that
// begins with a digit gets a '_' before it.
std::string identifier(std::string_view name);

struct SourceFile {
  std::string name;          // the target, for its first line
  std::string command_line;  // how it was made
  int W = 0, H = 0;
  std::size_t count = 0;  // boxes
  const std::vector<std::uint8_t>* boxes = nullptr;
  const std::vector<std::uint16_t>* map = nullptr;  // or none
  int map_width = 0, map_height = 0;
  const std::uint8_t* palette = nullptr;  // 768 bytes of 6-bit triplets, or none
};

// The whole text: a comment line, the numbers (#define or equ), then the
// boxes, the map and the palette, 16 hex values a line; an array of no
// values is left out.
std::string source_text(Language language, const SourceFile& file);

}  // namespace nivar
