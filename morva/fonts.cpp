#include "morva/fonts.h"

namespace morva {

// A glyph row as three pixels (4 left, 2 middle, 1 right) and a blank fourth
// column that spaces the characters.
#define ROW(bits) ((bits) >> 2 & 1), ((bits) >> 1 & 1), ((bits)&1), 0
#define GLYPH(r0, r1, r2, r3, r4) ROW(r0), ROW(r1), ROW(r2), ROW(r3), ROW(r4)

const std::uint8_t fonts[940] = {
    GLYPH(7, 5, 7, 5, 5),  // A
    GLYPH(6, 5, 6, 5, 7),  // B
    GLYPH(7, 5, 4, 5, 7),  // C
    GLYPH(6, 5, 5, 5, 6),  // D
    GLYPH(7, 4, 6, 4, 7),  // E
    GLYPH(7, 4, 6, 4, 4),  // F
    GLYPH(7, 4, 5, 5, 7),  // G
    GLYPH(5, 5, 7, 5, 5),  // H
    GLYPH(7, 2, 2, 2, 7),  // I
    GLYPH(1, 1, 1, 5, 7),  // J
    GLYPH(5, 5, 6, 5, 5),  // K
    GLYPH(4, 4, 4, 4, 7),  // L
    GLYPH(5, 7, 5, 5, 5),  // M
    GLYPH(6, 5, 5, 5, 5),  // N
    GLYPH(7, 5, 5, 5, 7),  // O
    GLYPH(7, 5, 7, 4, 4),  // P
    GLYPH(7, 5, 5, 7, 1),  // Q
    GLYPH(7, 5, 6, 5, 5),  // R
    GLYPH(7, 4, 7, 1, 7),  // S
    GLYPH(7, 2, 2, 2, 2),  // T
    GLYPH(5, 5, 5, 5, 7),  // U
    GLYPH(5, 5, 5, 5, 2),  // V
    GLYPH(5, 5, 5, 7, 5),  // W
    GLYPH(5, 5, 2, 5, 5),  // X
    GLYPH(5, 5, 7, 2, 2),  // Y
    GLYPH(7, 1, 2, 4, 7),  // Z
    GLYPH(7, 5, 5, 5, 7),  // 0
    GLYPH(2, 6, 2, 2, 7),  // 1
    GLYPH(7, 1, 7, 4, 7),  // 2
    GLYPH(7, 1, 3, 1, 7),  // 3
    GLYPH(5, 5, 7, 1, 1),  // 4
    GLYPH(7, 4, 7, 1, 7),  // 5
    GLYPH(7, 4, 7, 5, 7),  // 6
    GLYPH(7, 1, 3, 1, 1),  // 7
    GLYPH(7, 5, 7, 5, 7),  // 8
    GLYPH(7, 5, 7, 1, 7),  // 9
    GLYPH(0, 2, 0, 2, 0),  // :
    GLYPH(0, 0, 7, 0, 0),  // -
    GLYPH(0, 0, 0, 0, 2),  // .
    GLYPH(4, 4, 2, 1, 1),  // backslash
    GLYPH(1, 2, 4, 2, 1),  // <
    GLYPH(4, 2, 1, 2, 4),  // >
    GLYPH(0, 7, 0, 7, 0),  // =
    GLYPH(0, 0, 0, 0, 7),  // _
    GLYPH(1, 1, 2, 4, 4),  // /
    GLYPH(6, 4, 4, 4, 6),  // [
    GLYPH(3, 1, 1, 1, 3),  // ]
};

#undef GLYPH
#undef ROW

}  // namespace morva
