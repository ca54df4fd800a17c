// The palette fixer's command line, run as a user runs it: the bytes on
// standard output and standard error, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/messages.h"
#include "support/run.h"

using testing_support::LOADING;
using testing_support::run;
using testing_support::TempDir;

namespace {

// The first line starts with eight blanks; after its text, the carriage return goes back to column
// 0 and the eight characters of "Usage : " fill them. Lines end in "\n\r", in that order, and the
// comparison is byte for byte.
const std::string USAGE =
    "        MORVA <source> [palette] [/?|/U[Q]]           -Viewing/Getting info\rUsage : \n\r"
    "        MORVA <source> [/O[S|P[M]]] [/M:n] [target]   -Optimizing/Moving colors\n\r"
    "        MORVA <source> /R[G|B|P]:n [target]           -Reducing colors\n\r"
    "        MORVA <source1> <source2> /C[C][A][M]         -Concatenating/Combining\n\r"
    "        MORVA <source> /LBM[U]|PNG|PCX|BMP|GIF|RAW [target] -Converting files\n\r"
    "        MORVA <source> <palette> /F[D|O][:n] [target] -Fitting to a palette\n\r"
    "        (/? more help, --help as text; /Y anywhere answers every question)\n\r";

// A folder with a picture and its palette, a picture without palette and
// an empty picture.
class MorvaCommandLine : public ::testing::Test {
 protected:
  // Runs before each test. NOPAL.RAW has no palette beside it, so a load of it fails at the
  // palette. EMPTY.RAW does have one, so its failure can come from nothing but the picture.
  void SetUp() override {
    // 768 bytes are 256 entries of three bytes.
    std::vector<std::uint8_t> pic(64000), pal(768);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i % 16);
    // The remainder keeps palette bytes within 0 to 63.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>(i % 64);
    testing_support::write_bytes(dir / "PIC.RAW", pic);
    testing_support::write_bytes(dir / "PIC.PAL", pal);
    testing_support::write_bytes(dir / "NOPAL.RAW", pic);
    testing_support::write_bytes(dir / "EMPTY.RAW", {});
    testing_support::write_bytes(dir / "EMPTY.PAL", pal);
  }
  // The framework builds a new fixture object for each test, so files made by one test don't reach
  // another.
  TempDir dir;
};

}  // namespace

// An empty out means the command was refused before the loading message; LOADING in out means it
// got that far first. The number checks differ in kind: -1 is a number out of range, while -0, x
// and nothing at all are invalid numbers. The counts differ too: five parameters are too many of
// any sort, while a, b, c and /O pass that check and fail on three files.
TEST_F(MorvaCommandLine, ChecksAndMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{}, USAGE, "", 0},
      {{"a", "b", "c", "d", "e"}, "", "Incorrect number of parameters!\n\r", 1},
      {{"/U"}, "", "You must use a file as the first parameter!\n\r", 1},
      {{"/X"}, "", "Switch /X is not supported!\n\r", 1},
      {{"PIC.RAW", "/Z"}, "", "Switch /Z is not supported!\n\r", 1},
      {{"PIC.RAW", "/L"}, "", "Switch /L is not supported!\n\r", 1},
      {{"PIC.RAW", "-"}, "", "Switch - is not supported!\n\r", 1},
      {{"-o", "PIC.RAW"}, "", "You must use a file as the first parameter!\n\r", 1},
      {{"a", "b", "c", "/O"}, "", "Too many files specified!\n\r", 1},
      {{"PIC.RAW", "/O", "/M:1", "/U"}, "", "Too many switches specified!\n\r", 1},
      {{"PIC.RAW", "/M:256"}, LOADING, "\rValue 256 is out of range!\n\r", 1},
      {{"PIC.RAW", "/M:-1"}, LOADING, "\rValue -1 is out of range!\n\r", 1},
      {{"PIC.RAW", "/M:x"}, LOADING, "\rInvalid number x!\n\r", 1},
      {{"PIC.RAW", "/M:"}, LOADING, "\rInvalid number !\n\r", 1},
      {{"PIC.RAW", "/M:-0"}, LOADING, "\rInvalid number -0!\n\r", 1},
      {{"PIC.RAW", "/M5"}, LOADING, "\rInvalid switch /M5!\n\r", 1},
      {{"PIC.RAW", "/RAWX"}, LOADING, "\rInvalid switch /RAWX!\n\r", 1},
      {{"PIC.RAW", "/R"}, LOADING, "\rInvalid switch /R!\n\r", 1},
      {{"PIC.RAW", "/RG5"}, LOADING, "\rInvalid switch /RG5!\n\r", 1},
      {{"PIC.RAW", "/rb:300"}, LOADING, "\rValue 300 is out of range!\n\r", 1},
      {{"PIC.RAW", "/M:99999999999999999999"},
       LOADING,
       "\rValue 99999999999999999999 is out of range!\n\r",
       1},
      {{"PIC.RAW", "/M:65536"}, LOADING, "\rValue 65536 is out of range!\n\r", 1},
      {{"PIC.RAW", "/M:5", "/O"}, LOADING, "\rIllegal combination of switches!\n\r", 1},
      {{"PIC.RAW", "/R:5", "/M:3"}, LOADING, "\rIllegal combination of switches!\n\r", 1},
      {{"PIC.RAW", "OUT", "/O"}, LOADING, "\rUnrecognized command-line parameters!\n\r", 1},
      {{"PIC.RAW", "/U", "/UQ"}, LOADING, "\rUnrecognized command-line parameters!\n\r", 1},
      {{"PIC.RAW", "/U", "PIC.PAL"}, LOADING, "\rUnrecognized command-line parameters!\n\r", 1},
      {{"PIC.RAW", "/RAW", "/O"}, LOADING, "\rUnrecognized command-line parameters!\n\r", 1},
      {{"NOPE.RAW", "/O"}, "", "\rFile NOPE.RAW is not found!\n\r", 1},
      {{"nope.raw", "OUT", "/O"}, "", "\rFile nope.raw is not found!\n\r", 1},
      {{"PIC.PAL"}, "", "\rPalette files cannot be loaded explicitly!\n\r", 1},
      {{"pic.Pal", "/RAW"}, "", "\rPalette files cannot be loaded explicitly!\n\r", 1},
      {{"pic.palx", "/RAW"}, "", "\rFile pic.palx is not found!\n\r", 1},  // no palette's extension
      {{"old.pic.pal", "/RAW"}, "", "\rPalette files cannot be loaded explicitly!\n\r", 1},
      {{"NOPAL.RAW", "/RAW"},
       LOADING,
       "\rCouldn't open palette file NOPAL.PAL for NOPAL.RAW!\n\r",
       1},
      // A palette that does not exist is a target; with /? it is the report's.
      {{"PIC.RAW", "MISSING.PAL", "/?"},
       LOADING,
       "\rCouldn't open palette file MISSING.PAL for PIC.RAW!\n\r",
       1},
      {{"EMPTY.RAW", "/RAW"}, LOADING, "\rCouldn't open file EMPTY.RAW!\n\r", 1},
      {{"PIC.RAW"}, LOADING + "\r", "", 0},             // plain view, ended by end of input
      {{"pic.raw", "pic.pal"}, LOADING + "\r", "", 0},  // with the palette named
  };
  // The cases share one folder and run in turn, so a case that wrote a file could change the
  // result of a later one.
  for (const auto& c : cases) {
    // Standard input is empty, so a plain view ends at once and no case can wait for a key.
    // Running in the folder lets the names stay relative, as the messages print them.
    auto r = run(MORVA_BIN, c.args, "", dir.path());
    // The arguments go into the failure text, since all cases share the same three checks.
    std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
  // None of these wrote anything.
  EXPECT_FALSE(testing_support::exists(dir / "OUT"));
  // OUT was named as a target in refused commands, and this is the palette that would go with it.
  EXPECT_FALSE(testing_support::exists(dir / "OUT.PAL"));
  // The error for NOPAL.RAW names this file, but looking for it must not create it.
  EXPECT_FALSE(testing_support::exists(dir / "NOPAL.PAL"));
}

TEST_F(MorvaCommandLine, OddInputNeverCrashesOrHangs) {
  // Far longer than the 255 characters a file name can have.
  std::string huge(5000, 'x');
  // No integer type holds 5000 digits, so the value has to be refused without wrapping round to a
  // small number that would pass. The message repeats the digits in full.
  std::string huge_switch = "/M:" + std::string(5000, '9');
  // One byte more than the 768 of a full palette of triplets.
  testing_support::write_bytes(dir / "LONG.PAL", std::vector<std::uint8_t>(769, 1));
  // A folder with a picture's extension: the name exists, but it can't be read as a picture or as
  // a palette. As the source it counts as not found, and as the second parameter it is a palette
  // that couldn't be opened.
  mkdir((dir / "FOLDER.RAW").c_str(), 0755);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{huge}, "\rFile name " + huge + " is too long!\n\r"},
      {{"PIC.RAW", huge_switch}, "\rValue " + std::string(5000, '9') + " is out of range!\n\r"},
      {{"FOLDER.RAW"}, "\rFile FOLDER.RAW is not found!\n\r"},
      {{"PIC.RAW", "FOLDER.RAW"}, "\rCouldn't open palette file FOLDER.RAW for PIC.RAW!\n\r"},
      {{"-"}, "Switch - is not supported!\n\r"},
      // A palette file of 769 bytes is of no kind: no longer its first 768 bytes.
      {{"PIC.RAW", "LONG.PAL"},
       "\rCan't read palette file LONG.PAL: it is of no palette kind (GIMP, JASC, RIFF, "
       "Photoshop, hex, or at most 768 bytes of triplets)!\n\r"},
  };
  for (const auto& c : cases) {
    // Coming back from this call at all is half of the test; the exact message and status are the
    // other half.
    auto r = run(MORVA_BIN, c.args, "", dir.path());
    // The first argument can be 5000 characters long, so the failure text shows its first 20.
    EXPECT_EQ(r.err, c.err) << c.args[0].substr(0, 20);
    // The status follows from the message: an empty one would mean success. All six cases here
    // have a message and so expect 1.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  }
}
