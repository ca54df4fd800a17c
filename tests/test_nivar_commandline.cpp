// The box cutters run as a user runs them: every check and its message, the
// number of boxes and the margin report, the prompts, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/messages.h"
#include "support/run.h"

using testing_support::BOX_LOADING;
using testing_support::boxes_created;
using testing_support::exists;
using testing_support::read_bytes;
using testing_support::replace_prompt;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// The text ends without a line break, because the bare command and the help page continue it
// differently; the tests append what follows.
std::string usage(const std::string& name) {
  return "Usage : " + name + " <source> [target] <-xsize> <-ysize> [-number of boxes] [-V]\n\r" +
         "   or   " + name + " <source> [palette] [<-xsize> <-ysize> -B[V]]";
}
// The leading carriage return goes back to the start of the line that the loading message left
// open.
std::string size(int w, int h) {
  return "\r----> Processed picture size: " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels.\n\n\r";
}
// Comes before the margin lines and the size in the expected reports, so the pieces must be joined
// in that order.
const std::string UNEVEN =
    "\rPicture dimensions are not equally divisible by the box dimensions you chose!\n\r";
std::string x_margin(int m) {
  return "--> Discarding rightmost " + std::to_string(m) + "-pixel x-margin.\n\r";
}
std::string y_margin(int m) {
  return "--> Discarding lowermost " + std::to_string(m) + "-pixel y-margin.\n\r";
}

class NivarCommandLine : public ::testing::Test {
 protected:
  // Writes six files. The number matters: the last test counts the folder's entries to find
  // leftovers, so a file added here changes its total.
  void SetUp() override {
    // A fixed seed gives the same picture in every run.
    std::mt19937 random(7);
    pic.resize(64000);
    for (auto& p : pic) p = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> pal(768);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>(i % 64);
    write_bytes(dir / "PIC.RAW", pic);
    write_bytes(dir / "PIC.PAL", pal);
    write_bytes(dir / "NOPAL.RAW", pic);
    // Unlike the palette fixer's fixture, this empty picture has no palette beside it, and the
    // error is still about the picture.
    write_bytes(dir / "EMPTY.RAW", {});
    // 100 bytes are less than one row of 320, so no box of 32 x 32 fits, but ten boxes of 10 x 1
    // do.
    write_bytes(dir / "SHORT.RAW", std::vector<std::uint8_t>(pic.begin(), pic.begin() + 100));
    // 10000 bytes are 31 full rows and 80 pixels of the next. A third 32 x 32 box would need 96
    // pixels there, so two fit.
    write_bytes(dir / "TENK.RAW", std::vector<std::uint8_t>(pic.begin(), pic.begin() + 10000));
  }
  TempDir dir;
  // Kept as a member so that a test can check that the source is unchanged.
  std::vector<std::uint8_t> pic;
};

}  // namespace

// The order of the checks shows in out: when it is empty, the command was refused before loading
// began. Number limits are tested one step past their ends: 321 and 201 for the sizes, 0 for the
// sizes and the count. The width 65552 is 65536 + 16, so cut to 16 bits it would pass as 16; it
// must be refused instead.
TEST_F(NivarCommandLine, ChecksAndMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{},
       usage("NIVAR") +
           "\n\r        (/? more help, --help as text; -Y anywhere answers every question)\n\r",
       "",
       0},
      {{"a", "b", "c", "d", "e", "f", "g"}, "", "Incorrect number of parameters!\n\r", 1},
      {{"PIC.RAW", "/?"}, "", "Switch /? is not supported!\n\r", 1},
      {{"PIC.RAW", "-b", "-16"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},  // -b is -B
      {{"PIC.RAW", "-16", "-x"}, "", "Switch -x is not supported!\n\r", 1},
      // "-" alone is a file (standard input or output where a picture or box file goes).
      {{"PIC.RAW", "-"}, BOX_LOADING, "\rCouldn't open palette file - for PIC.RAW!\n\r", 1},
      {{"-16", "PIC.RAW", "-16"}, "", "You must use at least one file!\n\r", 1},
      {{"-16", "-16"}, "", "You must use at least one file!\n\r", 1},
      {{"a", "b", "c", "-16", "-16"}, "", "Too many files specified!\n\r", 1},
      {{"PIC.RAW", "-16", "OUT.BOX", "-16"},
       "",
       "File name OUT.BOX must come before the switches!\n\r",
       1},
      {{"pic.raw", "-16", "-16", "out"}, "", "File name out must come before the switches!\n\r", 1},
      {{"none.raw", "-16", "-16"}, "", "File none.raw is not found!\n\r", 1},
      {{"EMPTY.RAW", "-16", "-16"}, BOX_LOADING, "\rCouldn't open file EMPTY.RAW!\n\r", 1},
      {{"PIC.RAW", "-16"},
       BOX_LOADING,
       "\rYou must specify both x- and y-dimensions for the box!\n\r",
       1},
      {{"NOPAL.RAW"}, BOX_LOADING, "\rCouldn't open palette file NOPAL.PAL for NOPAL.RAW!\n\r", 1},
      {{"PIC.RAW", "my"}, BOX_LOADING, "\rCouldn't open palette file my for PIC.RAW!\n\r", 1},
      {{"NOPAL.RAW", "-16", "-16", "-B"},
       BOX_LOADING,
       "\rCouldn't open palette file NOPAL.PAL for NOPAL.RAW!\n\r",
       1},
      {{"PIC.RAW", "OUT.BOX", "-16"}, BOX_LOADING, "\rIncorrect number of switches!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-1", "-V", "-V"},
       BOX_LOADING,
       "\rIncorrect number of switches!\n\r",
       1},
      {{"PIC.RAW", "-0", "-16"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-321", "-16"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-16", "-201"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-V", "-16"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-65552", "-16"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-0", "-16", "-B"}, BOX_LOADING, "\rInvalid box dimensions!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-0"}, BOX_LOADING, "\rInvalid number of boxes!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-V", "-10"}, BOX_LOADING, "\rInvalid number of boxes!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-B", "-V"}, BOX_LOADING, "\rInvalid number of boxes!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-10", "-B"}, BOX_LOADING, "\rIllegal use of B-switch!\n\r", 1},
      {{"PIC.RAW", "-16", "-16", "-10", "-5"}, BOX_LOADING, "\rIllegal use of 5-switch!\n\r", 1},
      // 64000 / (32 x 32) = 62 boxes of data; a number past 65535 does not wrap round.
      {{"PIC.RAW", "-32", "-32", "-63"}, BOX_LOADING, "\rToo many boxes specified!\n\r", 1},
      {{"PIC.RAW", "-32", "-32", "-65537"}, BOX_LOADING, "\rToo many boxes specified!\n\r", 1},
      {{"SHORT.RAW", "-32", "-32", "-1"},
       BOX_LOADING,
       "\rPicture file SHORT.RAW is too small for 32 x 32 box processing!\n\r",
       1},
  };
  // The cases share one folder, and as each is refused or just prints the usage, none leaves a
  // file for the next.
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args);
    auto r = run(NIVAR_BIN, c.args, "", dir.path());
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
  // OUT.BOX was the target of refused commands, and none of them may have created it.
  EXPECT_FALSE(exists(dir / "OUT.BOX"));
}

TEST_F(NivarCommandLine, UsageAndHelpNameTheirProgram) {
  // The two programs share their usage text except for the name, so the same checks run on both.
  for (std::string name : {"NIVAR", "NIVARP"}) {
    std::string binary = name == "NIVAR" ? NIVAR_BIN : NIVARP_BIN;
    auto bare = run(binary, {});
    EXPECT_EQ(
        bare.out,
        usage(name) +
            "\n\r        (/? more help, --help as text; -Y anywhere answers every question)\n\r");
    // A question mark after either switch sign asks for help, and characters after it make no
    // difference.
    for (std::string sw : {"/?", "-?", "-?x"}) {
      auto r = run(binary, {sw});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // Searching backwards from position 0 can match nowhere but at the start, so this asks
      // whether the output begins with the text. It is an assertion because the cut below counts
      // on the usage being there.
      ASSERT_EQ(r.out.rfind(usage(name) + "\n\r\n\r" + name + " reads a picture file", 0), 0u)
          << r.out;
      // Lines of at most 80 columns, each ended by "\n\r".
      std::string help = r.out.substr(usage(name).size() + 2);
      // The loop below measures a line when it finds its ending, so a last line without one would
      // go unmeasured.
      ASSERT_EQ(help.substr(help.size() - 2), "\n\r");
      // The end is found in the loop's condition, and the next line starts two characters on, past
      // the "\n\r". The search stops when no ending is left.
      for (size_t start = 0, end; (end = help.find("\n\r", start)) != std::string::npos;
           start = end + 2)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
      // The comparison works both ways: NIVARP's help must have the phrase and NIVAR's must not.
      EXPECT_EQ(help.find("tweaked boxes") != std::string::npos, name == "NIVARP");
    }
  }
}

// The reported size is what the boxes cover: 3 boxes of 32 x 32 give 96 x 32, and 60 fill 10
// across and 6 down, 320 x 192. That case expects no margin lines, though 8 rows are left over at
// the bottom. Ten boxes of 7 x 9 don't get that far across, so the 5 spare columns aren't reported
// either. The full 7 x 9 grid is 45 x 22 = 990 boxes, covering 315 x 198.
TEST_F(NivarCommandLine, NumberOfBoxesAndMarginReport) {
  struct Case {
    std::vector<std::string> args;
    std::string report;
    int boxes, w, h;
  } cases[] = {
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, size(320, 192), 60, 32, 32},
      {{"PIC.RAW", "OUT.BOX", "-32", "-32", "-3"}, size(96, 32), 3, 32, 32},
      {{"PIC.RAW", "OUT.BOX", "-320", "-200"}, size(320, 200), 1, 320, 200},
      {{"PIC.RAW", "OUT.BOX", "-1", "-1"}, size(320, 200), 64000, 1, 1},
      {{"PIC.RAW", "OUT.BOX", "-16x", "-16", "-10", "-V"},
       "\rVertical mode is ON.\n\r" + size(160, 16),
       10,
       16,
       16},
      {{"PIC.RAW", "OUT.BOX", "-16", "-16", "-VX"},
       "\rVertical mode is ON.\n\r" + size(320, 192),
       240,
       16,
       16},
      // The boxes of each row end 20 columns short of the right edge; all 20 rows are used.
      {{"PIC.RAW", "OUT.BOX", "-100", "-10"}, UNEVEN + x_margin(20) + size(300, 200), 60, 100, 10},
      {{"PIC.RAW", "OUT.BOX", "-100", "-10", "-64"},
       UNEVEN + x_margin(20) + size(300, 200),
       60,
       100,
       10},
      {{"PIC.RAW", "OUT.BOX", "-7", "-9"},
       UNEVEN + x_margin(5) + y_margin(2) + size(315, 198),
       990,
       7,
       9},
      // More boxes asked for than the grid holds: the report stays within the picture.
      {{"PIC.RAW", "OUT.BOX", "-7", "-9", "-1015"},
       UNEVEN + x_margin(5) + y_margin(2) + size(315, 198),
       990,
       7,
       9},
      {{"PIC.RAW", "OUT.BOX", "-7", "-9", "-10"}, size(70, 9), 10, 7, 9},
      {{"TENK.RAW", "OUT.BOX", "-32", "-32"}, size(64, 32), 2, 32, 32},
      {{"SHORT.RAW", "OUT.BOX", "-10", "-1"}, size(100, 1), 10, 10, 1},
  };
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args);
    // An OUT.BOX left by the case before would bring up the replace prompt and change the output.
    std::filesystem::remove(dir / "OUT.BOX");
    auto r = run(NIVAR_BIN, c.args, "", dir.path());
    EXPECT_EQ(r.out, BOX_LOADING + c.report + boxes_created("OUT.BOX", c.boxes, c.w, c.h)) << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.status, 0) << line;
    // The file is the boxes' bytes and nothing more: 990 boxes of 7 x 9 make 62370.
    EXPECT_EQ(read_bytes(dir / "OUT.BOX").size(), static_cast<size_t>(c.boxes) * c.w * c.h) << line;
  }
}

// A y in either case replaces the file; another key, a line end or the end of input counts as no,
// and " N" is printed for it.
TEST_F(NivarCommandLine, ReplacePrompt) {
  const std::vector<std::uint8_t> old = {1, 2, 3};
  struct Case {
    std::vector<std::string> args;
    std::string keys, target;
    bool replaced;
  } cases[] = {
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, "y", "OUT.BOX", true},
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, "Y", "OUT.BOX", true},
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, "n", "OUT.BOX", false},
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, "\n", "OUT.BOX", false},
      {{"PIC.RAW", "OUT.BOX", "-32", "-32"}, "", "OUT.BOX", false},  // end of input refuses
      // Without a target the source itself is the target.
      {{"pic.raw", "-32", "-32"}, "x", "PIC.RAW", false},
  };
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args) + " keys " + testing::PrintToString(c.keys);
    // Written anew for each case, since a case that replaced it would leave boxes behind.
    write_bytes(dir / "OUT.BOX", old);
    auto r = run(NIVAR_BIN, c.args, c.keys, dir.path());
    // The target is given apart from the arguments because the prompt uses the name on disk:
    // pic.raw is typed, but PIC.RAW is asked about.
    std::string asked = BOX_LOADING + size(320, 192) + replace_prompt(c.target);
    EXPECT_EQ(r.out, asked + (c.replaced ? boxes_created(c.target, 60, 32, 32) : " N\n\r")) << line;
    EXPECT_EQ(r.err, "") << line;
    // A refusal leaves nothing written: status 1, as in the palette fixer.
    EXPECT_EQ(r.status, c.replaced ? 0 : 1) << line;
    // 60 boxes of 1024 bytes are 61440. In the last case OUT.BOX isn't the target, so its three
    // bytes must still be there as well.
    EXPECT_EQ(read_bytes(dir / "OUT.BOX").size(), c.replaced ? 61440u : 3u) << line;
  }
  // The last case asked about the source itself and was refused, so the picture must be as it was.
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pic);
}

// The first case can't create the file at all, while the second fails partway: its 240 boxes need
// 61440 bytes, well over the limit. Bash takes the program's path as $0 and the rest as its
// arguments, and exec makes the cutter's exit status the one seen here.
TEST_F(NivarCommandLine, FailedWritesLeaveTheOldFileAlone) {
  const std::vector<std::uint8_t> old = {1, 2, 3};
  write_bytes(dir / "OUT.BOX", old);
  struct Case {
    std::vector<std::string> command;
    std::string err;
  } cases[] = {
      {{NIVAR_BIN, "PIC.RAW", "NOSUCH/OUT.BOX", "-16", "-16"},
       "\rCan't create target file NOSUCH/OUT.BOX!\n\r"},
      // A full disk, played by a file size limit of 20 KB.
      {{"/bin/bash", "-c", "ulimit -f 20; exec \"$0\" \"$@\"", NIVAR_BIN, "PIC.RAW", "OUT.BOX",
        "-16", "-16"},
       "\rCan't create target file OUT.BOX!\n\r"},
  };
  for (const auto& c : cases) {
    // The first word is the program to run and the rest are its arguments, which lets one table
    // hold both direct and shell commands.
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    // The y answers the replace prompt for OUT.BOX, so the run gets as far as the write that
    // fails.
    auto r = run(c.command[0], args, "y", dir.path());
    EXPECT_EQ(r.err, c.err) << c.command.back();
    EXPECT_EQ(r.status, 1) << c.command.back();
    // The success message must not be printed when the write failed.
    EXPECT_EQ(r.out.find("complete"), std::string::npos) << r.out;
  }
  // The old bytes survive although the user agreed to replace them.
  EXPECT_EQ(read_bytes(dir / "OUT.BOX"), old);
  // The fixture and OUT.BOX: no temporary file left.
  EXPECT_EQ(testing_support::folder_names(dir.path()).size(), 7u);
}
