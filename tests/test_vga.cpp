// The palette as shown: the writers give an unused entry black, the
// fitting sees it as its registers show the bytes that are there.
#include <gtest/gtest.h>

#include <array>

#include "support/png.h"
#include "support/run.h"
#include "vga/palette.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Entry 1 is unused (red byte 80h) and its other bytes are those of green,
// as DOS tools left them: the registers show it green.
constexpr std::uint8_t LEFT_GREEN[3] = {vga::UNUSED, 63, 0};

}  // namespace

TEST(VgaPalette, UnusedEntriesShowBlackOrAsTheirRegisters) {
  Bytes palette(vga::PALETTE_SIZE, vga::UNUSED);
  const std::uint8_t used[3] = {10, 20, 0xC5};  // a byte past 63 shows its low six bits
  std::copy(used, used + 3, palette.begin());
  std::copy(LEFT_GREEN, LEFT_GREEN + 3, palette.begin() + 3);
  struct Case {
    vga::UnusedEntry unused;
    std::array<std::uint8_t, 9> first;  // entries 0, 1 and 2 (80h 80h 80h)
  };
  for (const Case& c : {Case{vga::UnusedEntry::Black, {40, 81, 20, 0, 0, 0, 0, 0, 0}},
                        Case{vga::UnusedEntry::AsRegister, {40, 81, 20, 0, 255, 0, 0, 0, 0}}}) {
    Bytes shown(vga::PALETTE_SIZE);
    vga::palette_as_shown(palette.data(), shown.data(), c.unused);
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), shown.begin()))
        << static_cast<int>(c.unused);
    // Every other entry is unused 80h 80h 80h: black either way.
    EXPECT_TRUE(std::all_of(shown.begin() + 9, shown.end(), [](std::uint8_t v) { return v == 0; }));
  }
}

// A raw picture whose pixels are all on the unused entry 1, beside a
// palette of black, green and red.
class UnusedEntryInUse : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes palette(vga::PALETTE_SIZE, vga::UNUSED);
    palette[0] = 10, palette[1] = 20, palette[2] = 30;
    std::copy(LEFT_GREEN, LEFT_GREEN + 3, palette.begin() + 3);
    write_bytes(dir / "PIC.PAL", palette);
    write_bytes(dir / "PIC.RAW", Bytes(64000, 1));
    Bytes game(vga::PALETTE_SIZE, vga::UNUSED);
    const std::uint8_t colours[9] = {0, 0, 0, 0, 63, 0, 63, 0, 0};
    std::copy(colours, colours + 9, game.begin());
    write_bytes(dir / "GAME.PAL", game);
  }
  TempDir dir;
};

TEST_F(UnusedEntryInUse, PictureFilesStoreItBlack) {
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/PNG", "OUT", "/Y"}, "", dir.path()).status, 0);
  Png png = read_png(dir / "OUT.PNG");
  ASSERT_TRUE(png.ok);
  ASSERT_GE(png.palette.size(), 2u);
  EXPECT_EQ(png.palette[1].red, 0);
  EXPECT_EQ(png.palette[1].green, 0);
  EXPECT_EQ(png.palette[1].blue, 0);
}

TEST_F(UnusedEntryInUse, FittingSeesWhatTheRegistersShow) {
  for (const char* method : {"/F", "/FD", "/FO"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "GAME.PAL", method, "OUT", "/Y"}, "", dir.path()).status,
              0);
    Bytes fitted = read_bytes(dir / "OUT");
    ASSERT_EQ(fitted.size(), 64000u);
    // Green, not the black that the picture files store.
    EXPECT_TRUE(std::all_of(fitted.begin(), fitted.end(), [](std::uint8_t v) { return v == 1; }));
  }
}
