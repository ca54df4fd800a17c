// The box cutters with an LBM source: the grid's worth of boxes, the
// palette offer, and the views.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/lbm.h"
#include "picture/vga.h"
#include "platform/exit.h"
#include "support/messages.h"
#include "support/nivar.h"
#include "support/run.h"

using testing_support::BOX_LOADING;
using testing_support::boxes_created;
using testing_support::created;
using testing_support::exists;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

const std::string LBM = "lbm/astronaut.grafx2-pbm.LBM";

// The exact text of the palette question. With notice set, the sentence about the existing file
// stands directly before the question, with no space or line break between them.
std::string offer(const std::string& name, bool notice) {
  return std::string("\n\n\r") + (notice ? "(A palette file by the same name exists!)" : "") +
         "Do you want to create a palette file " + name + "? (Y/N)";
}

// gtest builds a new fixture for each test, so a test starts in a fresh folder that holds just
// PIC.LBM, with the expected pixels and palette in memory beside it.
class NivarLbm : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir / "PIC.LBM", testing_support::read_fixture(LBM));
    pic = testing_support::read_fixture("pics/astronaut.RAW");
    pal = testing_support::read_fixture("pics/astronaut.PAL");
    // 320 x 200 pixels at one byte each. A fatal failure in SetUp keeps the test body from
    // running, so the first test can take 32 bytes from pic without a check of its own.
    ASSERT_EQ(pic.size(), 64000u);
  }
  TempDir dir;
  std::vector<std::uint8_t> pic, pal;
};

}  // namespace

TEST_F(NivarLbm, CutsTheWholeGridAndOffersThePalette) {
  // 200 rows hold six boxes of 32 and leave 8 over, hence the discarded margin and the 192. The
  // width of 320 divides evenly into ten, which makes the 60 boxes expected below.
  const std::string report =
      BOX_LOADING +
      "\rPicture dimensions are not equally divisible by the box dimensions you "
      "chose!\n\r--> Discarding lowermost 8-pixel y-margin.\n\r\r----> Processed picture size: "
      "320 x 192 pixels.\n\n\r";
  struct Case {
    std::vector<std::string> args;
    std::string keys, target, palette_name;
    bool old_palette, written;
  } cases[] = {
      // New names take the case of the typed one.
      {{"pic.lbm", "-32", "-32"}, "y", "pic.raw", "pic.pal", false, true},
      {{"PIC.LBM", "-32", "-32"}, "n", "PIC.RAW", "PIC.PAL", false, false},
      {{"PIC.LBM", "-32", "-32"}, "", "PIC.RAW", "PIC.PAL", false, false},
      {{"PIC.LBM", "out.box", "-32", "-32"}, "Y", "out.box", "out.pal", true, true},
      {{"PIC.LBM", "OUT.BOX", "-32", "-32"}, "x", "OUT.BOX", "OUT.PAL", true, false},
  };
  const std::vector<std::uint8_t> old = {1, 2, 3};
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args) + " keys " + testing::PrintToString(c.keys);
    // Both spellings go, as they are different files where names are case-sensitive. A palette
    // left from the case before could bring up the notice about an existing file.
    for (auto name :
         {"PIC.RAW", "PIC.PAL", "OUT.BOX", "OUT.PAL", "pic.raw", "pic.pal", "out.box", "out.pal"})
      std::filesystem::remove(dir / name);
    if (c.old_palette) write_bytes(dir / c.palette_name, old);
    // The keys are the program's input. With none, input ends before an answer comes, and that is
    // expected to count as a No.
    auto r = run(NIVAR_BIN, c.args, c.keys, dir.path());
    EXPECT_EQ(r.out, report + boxes_created(c.target, 60, 32, 32) +
                         offer(c.palette_name, c.old_palette) +
                         (c.written ? created(c.palette_name) : " N\n\r"))
        << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(read_bytes(dir / c.target).size(), 61440u) << line;
    if (c.written) {
      EXPECT_EQ(read_bytes(dir / c.palette_name), pal) << line;
    } else {
      // After a No, a palette may be there only if it was there before the run, and then with its
      // three old bytes untouched.
      EXPECT_EQ(exists(dir / c.palette_name), c.old_palette) << line;
      if (c.old_palette) {
        EXPECT_EQ(read_bytes(dir / c.palette_name), old) << line;
      }
    }
  }
  // The boxes are the picture's: the first box row of the first box.
  auto boxes = read_bytes(dir / "OUT.BOX");
  // OUT.BOX is still there from the last case, because the clean-up comes at the start of a round,
  // not at its end.
  EXPECT_EQ(std::vector<std::uint8_t>(boxes.begin(), boxes.begin() + 32),
            std::vector<std::uint8_t>(pic.begin(), pic.begin() + 32));
}

TEST_F(NivarLbm, AGivenNumberAboveTheGridAndFilesThatAreNoLbm) {
  write_bytes(dir / "NOT.LBM", std::vector<std::uint8_t>(5000, 'x'));
  // The grid holds 60 boxes. A request for 61 is expected to give the 60 there are, while 63 stops
  // with an error.
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{"PIC.LBM", "OUT.BOX", "-32", "-32", "-61", "-V"},
       BOX_LOADING +
           "\rVertical mode is ON.\n\r\rPicture dimensions are not equally divisible by "
           "the box dimensions you chose!\n\r--> Discarding lowermost 8-pixel y-margin.\n\r\r----> "
           "Processed picture size: 320 x 192 pixels.\n\n\r" +
           boxes_created("OUT.BOX", 60, 32, 32) + offer("OUT.PAL", false) + " N\n\r",
       "",
       0},
      {{"PIC.LBM", "OUT.BOX", "-32", "-32", "-63"},
       BOX_LOADING,
       "\rToo many boxes specified!\n\r",
       1},
      {{"PIC.LBM", "PIC.PAL"}, BOX_LOADING, "\rPalette file is not needed with .LBM files!\n\r", 1},
      // A readable file that is no LBM file is refused as the palette fixer refuses it.
      {{"NOT.LBM", "-16", "-16"}, BOX_LOADING, "\rNOT.LBM is not a valid LBM file!\n\r", 1},
      {{"NOT.LBM", "OUT.BOX", "-16", "-16"},
       BOX_LOADING,
       "\rNOT.LBM is not a valid LBM file!\n\r",
       1},
  };
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args);
    auto r = run(NIVAR_BIN, c.args, "", dir.path());
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
}

TEST_F(NivarLbm, ViewsShowThePictureWithItsOwnPalette) {
  // With no sizes the picture is shown whole; with -320 -200 -B it is one box as large as the
  // screen. Both must leave the same 64000 bytes in screen memory.
  for (auto sizes : {std::vector<std::string>{}, {"-320", "-200", "-B"}}) {
    std::vector<std::string> args = {dir / "PIC.LBM"};
    args.insert(args.end(), sizes.begin(), sizes.end());
    // This view has to run inside the test process, since the checks read picture::vga()
    // afterwards. The screen memory of a separate program would be out of reach.
    auto r = testing_support::nivar_run(nivar::Layout::Linear, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<std::uint8_t>(picture::vga().memory, picture::vga().memory + 64000), pic);
    EXPECT_EQ(std::vector<std::uint8_t>(picture::vga().dac, picture::vga().dac + 768), pal);
  }
}
