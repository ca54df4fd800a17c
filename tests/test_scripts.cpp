// What a script needs of the programs, run as a script runs them: /Y and -Y
// answer every question and wait for nothing, one rule for the exit status,
// and --help as plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "morva/helptext.h"
#include "support/messages.h"
#include "support/run.h"

using testing_support::ACCEPT;
using testing_support::exists;
using testing_support::FITTED_PREVIEW;
using testing_support::read_bytes;
using testing_support::REDUCED_PREVIEW;
using testing_support::replace_prompt;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A 16-color picture whose palette defines those 16 entries only (what /R
// takes), a second palette to fit to, and targets that exist already.
class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> pic(64000), pal(768, 0x80), other(768, 0x80);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i / 20 % 16);
    for (int e = 0; e < 16; ++e)
      for (int c = 0; c < 3; ++c) {
        pal[3 * e + c] = static_cast<std::uint8_t>(e * 4 + c);
        other[3 * e + c] = static_cast<std::uint8_t>(63 - e * 3 - c);
      }
    write_bytes(dir / "PIC.RAW", pic);
    write_bytes(dir / "PIC.PAL", pal);
    write_bytes(dir / "GAME.PAL", other);
    write_bytes(dir / "OUT.RAW", {1, 2, 3});
    write_bytes(dir / "OUT.PAL", {1, 2, 3});
  }
  TempDir dir;
};

}  // namespace

// /Y anywhere on the line, in either case: the questions are answered yes,
// no preview is shown, and it counts toward neither the four parameters nor
// the positions of files and switch.
TEST_F(Scripts, MorvaYesAnswersEveryQuestionAnywhereOnTheLine) {
  const std::vector<std::vector<std::string>> lines = {
      {"/Y", "PIC.RAW", "/R:10", "OUT.RAW"},
      {"PIC.RAW", "/y", "/R:10", "OUT.RAW"},
      {"PIC.RAW", "/R:10", "OUT.RAW", "-Y"},
      {"PIC.RAW", "GAME.PAL", "/F", "OUT.RAW", "/Y"},  // five parameters
      {"PIC.RAW", "/Y", "GAME.PAL", "/FD", "OUT.RAW"},
      {"PIC.RAW", "/O", "OUT.RAW", "/Y", "/Y"},
  };
  for (const auto& line : lines) {
    write_bytes(dir / "OUT.RAW", {1, 2, 3});
    write_bytes(dir / "OUT.PAL", {1, 2, 3});
    auto r = run(MORVA_BIN, line, "", dir.path(), {}, 20);
    std::string shown = testing::PrintToString(line);
    EXPECT_EQ(r.status, 0) << shown << r.err;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_TRUE(contains(r.out, replace_prompt("OUT.RAW"))) << shown;
    EXPECT_FALSE(contains(r.out, REDUCED_PREVIEW)) << shown;
    EXPECT_FALSE(contains(r.out, FITTED_PREVIEW)) << shown;
    EXPECT_EQ(read_bytes(dir / "OUT.RAW").size(), 64000u) << shown;
    EXPECT_EQ(read_bytes(dir / "OUT.PAL").size(), 768u) << shown;
  }
  // Standard input that stays open and gives no key: /Y reads none, so the
  // run ends at once (a key read would hold it for 15 seconds).
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{MORVA_BIN, "PIC.RAW", "GAME.PAL", "/F", "/Y", "OUT.RAW"},
        {NIVAR_BIN, "PIC.RAW", "OUT.RAW", "-16", "-16", "-Y"},
        {MORVA_BIN, "PIC.RAW", "/Y"}}) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" < <(sleep 15 >/dev/null 2>&1)"};
    args.insert(args.end(), line.begin(), line.end());
    auto held = run("/bin/bash", args, "", dir.path(), {}, 10);
    EXPECT_EQ(held.status, line.back() == "/Y" ? 1 : 0) << line.back() << held.err;
  }

  // The same /R without /Y stops at the preview's key: end of input is ESC,
  // which skips the view; the acceptance question then breaks off.
  auto r = run(MORVA_BIN, {"PIC.RAW", "/R:10", "NEW.RAW"}, "", dir.path());
  EXPECT_TRUE(contains(r.out, REDUCED_PREVIEW + "\r"));
  EXPECT_TRUE(contains(r.out, ACCEPT));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir / "NEW.RAW"));
}

// A run that would wait for a key for anything but a question ends at once
// with a message, before it loads anything; the info report waits for none.
TEST_F(Scripts, MorvaYesRefusesWhatWaitsForAKey) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"PIC.RAW", "/Y"}, "The view waits for a key and can't run with /Y!\n\r"},
      {{"PIC.RAW", "GAME.PAL", "/y"}, "The view waits for a key and can't run with /y!\n\r"},
      {{"/Y", "PIC.RAW", "/U"},
       "The palette usage view waits for a key and can't run with /Y!\n\r"},
      {{"PIC.RAW", "/UQ", "/Y"},
       "The palette usage view waits for a key and can't run with /Y!\n\r"},
      {{"/?", "/Y"}, "The help pager waits for a key and can't run with /Y!\n\r"},
  };
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, c.args, "", dir.path(), {}, 10);
    std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, 1) << shown;
  }
  auto r = run(MORVA_BIN, {"PIC.RAW", "/?", "/Y"}, "", dir.path(), {}, 10);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "PIC.RAW & PIC.PAL characteristics:")) << r.out;
}

// -Y for both box cutters: the replace question and the palette offer of a
// picture-format source answered yes; the views refused.
TEST_F(Scripts, BoxCuttersYesAnswersEveryQuestion) {
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/LBM"}, "", dir.path()).status, 0);
  for (const char* binary : {NIVAR_BIN, NIVARP_BIN}) {
    write_bytes(dir / "BOXES.RAW", {1});
    write_bytes(dir / "BOXES.PAL", {1});
    auto r = run(binary, {"PIC.LBM", "BOXES.RAW", "-16", "-Y", "-16", "-10"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << binary << r.err;
    EXPECT_TRUE(contains(r.out, replace_prompt("BOXES.RAW"))) << binary;
    EXPECT_TRUE(contains(r.out, "Do you want to create a palette file BOXES.PAL? (Y/N)")) << binary;
    EXPECT_EQ(read_bytes(dir / "BOXES.RAW").size(), 10u * 16 * 16) << binary;
    auto written = read_bytes(dir / "BOXES.PAL"), original = read_bytes(dir / "PIC.PAL");
    ASSERT_EQ(written.size(), 768u) << binary;
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 48, written.begin())) << binary;

    struct Case {
      std::vector<std::string> args;
      std::string err;
    } cases[] = {
        {{"-Y", "PIC.RAW"}, "The view waits for a key and can't run with -Y!\n\r"},
        {{"PIC.RAW", "PIC.PAL", "-y"}, "The view waits for a key and can't run with -y!\n\r"},
        {{"PIC.RAW", "-8", "-8", "-Y", "-B"},
         "The box view waits for a key and can't run with -Y!\n\r"},
    };
    for (const auto& c : cases) {
      auto v = run(binary, c.args, "", dir.path(), {}, 10);
      std::string shown = testing::PrintToString(c.args);
      EXPECT_EQ(v.out, "") << binary << shown;
      EXPECT_EQ(v.err, c.err) << binary << shown;
      EXPECT_EQ(v.status, 1) << binary << shown;
    }
  }
}

// One rule for every program: 0 when the run did what was asked, 1 when it
// refused, broke off, or an N left nothing written. An N that lets the run
// go on and write is no refusal.
TEST_F(Scripts, ExitStatusFollowsOneRule) {
  // Entries 0 and 1 share a color: the redundancy question comes first.
  auto twin = read_bytes(dir / "PIC.PAL");
  for (int c = 0; c < 3; ++c) twin[3 + c] = twin[c];
  write_bytes(dir / "TWIN.RAW", read_bytes(dir / "PIC.RAW"));
  write_bytes(dir / "TWIN.PAL", twin);
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/LBM"}, "", dir.path()).status, 0);

  struct Case {
    std::string binary;
    std::vector<std::string> args;
    std::string keys;
    int status;
    std::string written;  // a file the run wrote, or "" for none
  } cases[] = {
      // The replace question of the picture and then the palette.
      {MORVA_BIN, {"PIC.RAW", "/O", "OUT.RAW"}, "nn", 1, ""},
      {MORVA_BIN, {"PIC.RAW", "/O", "OUT.RAW"}, "ny", 0, "OUT.PAL"},
      {MORVA_BIN, {"PIC.RAW", "/O", "OUT.RAW"}, "yy", 0, "OUT.RAW"},
      {MORVA_BIN, {"PIC.RAW", "/LBM"}, "n", 1, ""},
      // The acceptance of a preview (ESC skips the viewing), and a break
      // at it.
      {MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F", "NEW.RAW"}, "\x1bn", 1, ""},
      {MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F", "NEW.RAW"}, "\x1b\x1b", 1, ""},
      {MORVA_BIN, {"PIC.RAW", "GAME.PAL", "/F", "NEW.RAW"}, "\x1by", 0, "NEW.RAW"},
      // N to merging lets the run write all the same.
      {MORVA_BIN, {"TWIN.RAW", "/O", "TWIN2.RAW"}, "n", 0, "TWIN2.RAW"},
      // The box cutter's replace question, and its palette offer behind a
      // box file written.
      {NIVAR_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "n", 1, ""},
      {NIVARP_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "n", 1, ""},
      {NIVAR_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "y", 0, "OUT.RAW"},
      {NIVAR_BIN, {"PIC.LBM", "BOX.BIN", "-16", "-16"}, "n", 0, "BOX.BIN"},
      {NIVARP_BIN, {"PIC.LBM", "BOX.BIN", "-16", "-16"}, "n", 0, "BOX.BIN"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"OUT.RAW", "OUT.PAL", "PIC.LBM.OLD"})
      write_bytes(dir / name, {1, 2, 3});
    for (const char* name : {"NEW.RAW", "NEW.PAL", "TWIN2.RAW", "TWIN2.PAL", "BOX.BIN"})
      std::remove((dir / name).c_str());
    auto lbm = read_bytes(dir / "PIC.LBM");
    auto r = run(c.binary, c.args, c.keys, dir.path());
    std::string shown = c.binary + " " + testing::PrintToString(c.args) + " " + c.keys;
    EXPECT_EQ(r.status, c.status) << shown << r.out << r.err;
    bool anything = read_bytes(dir / "OUT.RAW").size() != 3 ||
                    read_bytes(dir / "OUT.PAL").size() != 3 || exists(dir / "NEW.RAW") ||
                    exists(dir / "TWIN2.RAW") || exists(dir / "BOX.BIN") ||
                    read_bytes(dir / "PIC.LBM") != lbm;
    EXPECT_EQ(anything, !c.written.empty()) << shown;
    if (!c.written.empty()) {
      EXPECT_TRUE(exists(dir / c.written)) << shown;
    }
  }
}

// --help is the summary and every page as plain text on standard output,
// with no pager and nothing read; /? stays the pager.
TEST_F(Scripts, HelpAsPlainText) {
  auto r = run(MORVA_BIN, {"--help"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage : MORVA <source> [palette]", 0), 0u) << r.out.substr(0, 80);
  EXPECT_EQ(r.out.find_first_of("\r\x1b\b"), std::string::npos);
  EXPECT_EQ(r.out.find("────"), std::string::npos);  // no pager's separator
  auto plain = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  };
  for (const char* page :
       {morva::help1, morva::help2, morva::help3, morva::help4, morva::help5, morva::help6})
    EXPECT_NE(r.out.find(plain(page)), std::string::npos) << std::string(page).substr(0, 40);
  std::string intro = plain(morva::help0);
  EXPECT_NE(r.out.find(intro.substr(0, intro.rfind('\n'))), std::string::npos);
  EXPECT_EQ(r.out.find("Press 1-6"), std::string::npos);

  for (const char* binary : {NIVAR_BIN, NIVARP_BIN}) {
    auto paged = run(binary, {"/?"}, "", dir.path());
    auto help = run(binary, {"--help"}, "", dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, plain(paged.out)) << binary;
    EXPECT_NE(paged.out.find('\r'), std::string::npos) << binary;
  }
  auto pager = run(MORVA_BIN, {"/?"}, "", dir.path());
  EXPECT_NE(pager.out.find("────"), std::string::npos);
}
