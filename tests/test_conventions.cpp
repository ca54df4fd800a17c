// What users of command-line tools expect of all three programs: --help and
// --version, switch letters in either case, a fresh line after a view, clear
// errors for the display setting, snapshots that add to a folder, names and
// switches that cannot drive the terminal, and any flood of keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/run.h"

using testing_support::exists;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> pic(64000), pal(768);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>(i % 64);
    write_bytes(dir / "pic.raw", pic);
    write_bytes(dir / "pic.pal", pal);
  }
  TempDir dir;
};

const std::vector<std::string> PROGRAMS = {MORVA_BIN, NIVAR_BIN, NIVARP_BIN};

std::string command_name(const std::string& binary) {
  return std::filesystem::path(binary).filename().string();
}

}  // namespace

TEST_F(Conventions, HelpAndVersion) {
  for (const auto& program : PROGRAMS) {
    SCOPED_TRACE(program);
    auto help = run(program, {"--help"}, "", dir.path());
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"-H"}, {"pic.raw", "--help"}, {"--help", "/Y"}}) {
      auto r = run(program, args, "", dir.path());
      EXPECT_EQ(r.status, 0) << args.back();
      EXPECT_EQ(r.out, help.out) << args.back();
      EXPECT_EQ(r.err, "");
    }
    auto version = run(program, {"--version"}, "", dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, command_name(program) + " " + TOOLS_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST_F(Conventions, BoxCutterLettersIgnoreCase) {
  for (const char* program : {NIVAR_BIN, NIVARP_BIN}) {
    SCOPED_TRACE(program);
    ASSERT_EQ(run(program, {"pic.raw", "upper.box", "-16", "-8", "-V"}, "y", dir.path()).status, 0);
    auto lower = run(program, {"pic.raw", "lower.box", "-16", "-8", "-v"}, "y", dir.path());
    ASSERT_EQ(lower.status, 0) << lower.err;
    EXPECT_NE(lower.out.find("Vertical mode is ON."), std::string::npos);
    EXPECT_EQ(read_bytes(dir / "lower.box"), read_bytes(dir / "upper.box"));

    // The views of a vertical box file, -BV and -bv, show the same screen.
    std::filesystem::remove_all(dir / "shots");
    for (const char* sw : {"-BV", "-bv", "/bV"}) {
      auto view = run(program, {"upper.box", "pic.pal", "-16", "-8", sw}, "x", dir.path(),
                      {"VGA13H_SNAPSHOT=" + dir / "shots"});
      EXPECT_EQ(view.status, 0) << sw << view.err;
    }
    EXPECT_EQ(read_bytes(dir / "shots/0002.png"), read_bytes(dir / "shots/0001.png"));
    EXPECT_EQ(read_bytes(dir / "shots/0003.png"), read_bytes(dir / "shots/0001.png"));
  }
}

TEST_F(Conventions, ViewsEndOnAFreshLine) {
  write_bytes(dir / "boxes.bin", std::vector<std::uint8_t>(256, 1));
  for (const char* program : {NIVAR_BIN, NIVARP_BIN}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pic.raw"}, {"boxes.bin", "pic.pal", "-16", "-16", "-B"}}) {
      auto r = run(program, args, "x", dir.path());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "Loading...\n\r") << program << " " << args.back();
    }
  }
}

TEST_F(Conventions, UnknownDisplaySettingIsAnError) {
  // Refused at start, before loading, in the programs' framing; also by runs
  // that would show nothing.
  const std::string message = "\rVGA13H_DISPLAY=windw: use window, terminal or none!\n\r";
  const std::vector<std::string> env{"VGA13H_DISPLAY=windw"};
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {MORVA_BIN, {"pic.raw"}},
      {MORVA_BIN, {"pic.raw", "/?"}},
      {MORVA_BIN, {"pic.raw", "/O", "out.raw"}},
      {NIVAR_BIN, {"pic.raw"}},
      {NIVARP_BIN, {"pic.raw", "boxes.bin", "-16", "-16"}},
  };
  for (const Case& c : cases) {
    auto r = run(c.program, c.args, "y", dir.path(), env);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.args.back();
    EXPECT_EQ(r.err, message) << c.program << " " << c.args.back();
    EXPECT_EQ(r.out, "") << c.program << " " << c.args.back();
  }
  EXPECT_FALSE(exists(dir / "out.raw"));
  EXPECT_FALSE(exists(dir / "boxes.bin"));
  // The usage, the help and the version need no screen.
  EXPECT_EQ(run(MORVA_BIN, {"--version"}, "", dir.path(), env).status, 0);
  EXPECT_EQ(run(NIVAR_BIN, {"/?"}, "", dir.path(), env).status, 0);
  // Empty counts as not set.
  EXPECT_EQ(run(MORVA_BIN, {"pic.raw"}, "x", dir.path(), {"VGA13H_DISPLAY="}).status, 0);
}

TEST_F(Conventions, SnapshotsContinueTheFolder) {
  std::string shots = dir / "shots";
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(run(MORVA_BIN, {"pic.raw"}, "x", dir.path(), {"VGA13H_SNAPSHOT=" + shots}).status, 0);
  EXPECT_TRUE(exists(shots + "/0001.png"));
  EXPECT_TRUE(exists(shots + "/0002.png"));
  auto first = read_bytes(shots + "/0001.png");
  // Gaps and other files do not matter; the highest number does.
  write_bytes(shots + "/0041.png", {});
  write_bytes(shots + "/0099.txt", {});
  write_bytes(shots + "/x0500.png", {});
  ASSERT_EQ(run(MORVA_BIN, {"pic.raw"}, "x", dir.path(), {"VGA13H_SNAPSHOT=" + shots}).status, 0);
  EXPECT_EQ(read_bytes(shots + "/0042.png"), first);
  EXPECT_EQ(read_bytes(shots + "/0041.png").size(), 0u);
}

TEST(Shown, ControlCharactersBecomeQuestionMarks) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"pic.raw", "pic.raw"},
      {"a\x1b]2;owned\x07\x1b[2J.raw", "a?]2;owned??[2J.raw"},
      {"tab\there\r\n", "tab?here??"},
      {"del\x7f", "del?"},
      {"bild\xc3\xa4.raw", "bild\xc3\xa4.raw"},  // UTF-8 stays
      {"\xe2\x94\x8c\xf0\x9f\x99\x82", "\xe2\x94\x8c\xf0\x9f\x99\x82"},
      {"c1\xc2\x9b"
       "2J",
       "c1??2J"},  // CSI as a C1 character
      {"raw\x9b"
       "2J",
       "raw?2J"},                     // a lone 8-bit byte
      {"cut\xe2\x94", "cut??"},       // a cut sequence
      {"long\xc0\xaf", "long??"},     // an overlong '/'
      {"sur\xed\xa0\x80", "sur???"},  // a surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::shown(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST_F(Conventions, NamesAndSwitchesReachTheTerminalTamed) {
  const std::string evil = "A\x1b]2;TITLE\x07\x1b[2J";
  write_bytes(dir / (evil + ".RAW"), read_bytes(dir / "pic.raw"));
  write_bytes(dir / (evil + ".PAL"), read_bytes(dir / "pic.pal"));
  auto report = run(MORVA_BIN, {evil + ".RAW", "/?"}, "", dir.path());
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(report.out.find('\x07'), std::string::npos);
  EXPECT_NE(report.out.find("A?]2;TITLE??[2J.RAW"), std::string::npos);

  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {MORVA_BIN, {"pic.raw", "-\x1b[?1049h"}, "Switch -?[?1049h is not supported!\n\r"},
      {NIVAR_BIN, {"pic.raw", "-\x1b[?1049h"}, "Switch -?[?1049h is not supported!\n\r"},
      {MORVA_BIN, {"NO\x1b[2J.RAW"}, "\rFile NO?[2J.RAW is not found!\n\r"},
      {NIVARP_BIN, {"NO\x1b[2J.RAW"}, "File NO?[2J.RAW is not found!\n\r"},
  };
  for (const auto& c : cases) {
    auto r = run(c.program, c.args, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
  }
}

// A hundred million ESC bytes: each is a key, and the first one ends the
// view at once instead of after the whole flood is read and queued.
TEST_F(Conventions, EscapeFloodEndsTheViewAtOnce) {
  for (const char* program : {MORVA_BIN, NIVAR_BIN}) {
    std::string line =
        "head -c 100000000 /dev/zero | tr '\\0' '\\033' | \"" + std::string(program) + "\" pic.raw";
    auto r = run("/bin/sh", {"-c", line}, "", dir.path(), {}, 20);
    EXPECT_EQ(r.status, 0) << program << r.err;
  }
}
