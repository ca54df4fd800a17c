// Numbers in the files' own byte orders, read and written at a pointer the
// caller has checked, and the readers' way of giving up with a reason.
#pragma once

#include <cstdint>
#include <string>

namespace picture {

// Little-endian (BMP, PCX, RIFF).
inline std::uint32_t little_endian_16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t little_endian_32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put_le16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_le32(std::uint8_t* p, std::uint32_t value) {
  put_le16(p, value);
  put_le16(p + 2, value >> 16);
}

// Big-endian (IFF, PNG, Photoshop's count).
inline std::uint32_t be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
inline std::uint32_t big_endian_32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void put_be16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}
inline void put_be32(std::uint8_t* p, std::uint32_t value) {
  put_be16(p, value >> 16);
  put_be16(p + 2, value);
}

// A reader's refusal: the reason in `why`, false returned.
inline bool fail(std::string& why, const char* text) {
  why = text;
  return false;
}

}  // namespace picture
