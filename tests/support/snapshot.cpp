#include "support/snapshot.h"

#include <gtest/gtest.h>

#include "support/png.h"

namespace testing_support {

namespace {

// What a DAC byte shows as in 8 bits: its low six bits v as v * 255 / 63.
int shown(std::uint8_t dacbyte) { return (dacbyte & 63) * 255 / 63; }

}  // namespace

void expectsnapshot(const std::string& path, const std::vector<std::uint8_t>& picture,
                    const std::vector<std::uint8_t>& palette) {
  Png png = readpng(path);
  ASSERT_TRUE(png.ok) << path;
  EXPECT_EQ(320u, png.width);
  EXPECT_EQ(200u, png.height);
  EXPECT_EQ(8, png.bitdepth);
  EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, png.colortype);
  EXPECT_TRUE(png.pixels == picture) << path;
  ASSERT_EQ(256u, png.palette.size());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(shown(palette[3 * i]), png.palette[i].red) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 1]), png.palette[i].green) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 2]), png.palette[i].blue) << "entry " << i;
  }
}

}  // namespace testing_support
