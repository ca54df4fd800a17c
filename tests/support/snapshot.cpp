/*
 * Compares a PNG snapshot with an indexed picture and its palette by reading it in stored form and
 * checking size, depth, pixels and colors.
 */
#include "support/snapshot.h"

#include <gtest/gtest.h>

#include "support/png.h"

namespace testing_support {

namespace {

// What a DAC byte shows as in 8 bits: its low six bits v as v * 255 / 63.
int shown(std::uint8_t dac_byte) { return (dac_byte & 63) * 255 / 63; }

}  // namespace

void expect_snapshot(const std::string& path, const std::vector<std::uint8_t>& picture,
                     const std::vector<std::uint8_t>& palette) {
  Png png = read_png(path);
  // ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(png.ok) << path;
  EXPECT_EQ(320u, png.width);
  EXPECT_EQ(200u, png.height);
  EXPECT_EQ(8, png.bit_depth);
  EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, png.color_type);
  EXPECT_TRUE(png.pixels == picture) << path;
  ASSERT_EQ(256u, png.palette.size());
  for (int i = 0; i < 256; ++i) {
    // DAC bytes are widened with integer division: 63 gives 255 and 32 gives 129.
    EXPECT_EQ(shown(palette[3 * i]), png.palette[i].red) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 1]), png.palette[i].green) << "entry " << i;
    EXPECT_EQ(shown(palette[3 * i + 2]), png.palette[i].blue) << "entry " << i;
  }
}

}  // namespace testing_support
