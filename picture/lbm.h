// LBM files: IFF FORM "PBM " or "ILBM", 320x200, 256 colors.
#pragma once

#include <cstdint>

namespace picture {

// Which program reads: the palette fixer announces "\rDecoding..." and
// rejects files that are no LBM file; the box cutters do neither.
enum class LbmReader { Fixer, BoxCutter };

// Fills picture (64000 bytes) and palette (768 bytes, 6-bit components).
// Returns 0 when the file cannot be opened or is empty, else non-zero.
unsigned LoadLBM(const char* name, std::uint8_t* picture, std::uint8_t* palette,
                 LbmReader reader = LbmReader::Fixer);

// Asked before an existing file is replaced (mode 1: a refusal ends the run).
using ReplaceCheck = int (*)(const char* name, int mode);

// Writes a PBM file, ByteRun1-packed when compress is non-zero and packing
// pays; every failure ends the run.
void SaveLBM(const char* name, const std::uint8_t* picture, const std::uint8_t* palette,
             int compress, ReplaceCheck testexistence);

}  // namespace picture
