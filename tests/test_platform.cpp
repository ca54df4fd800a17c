// The platform layer: key codes, file names, replacing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "support/run.h"

using testing_support::TempDir;

namespace {

std::vector<int> decode(const std::string& bytes, size_t count) {
  testing_support::ScriptedKeyboard keyboard(bytes);
  std::vector<int> codes;
  for (size_t i = 0; i < count; ++i) codes.push_back(keyboard.read_key());
  return codes;
}

}  // namespace

TEST(KeyDecoder, DosCodes) {
  struct Case {
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"a", {'a', 27, 27}},
      {"\n", {13}},
      {"\r", {13}},
      {"\x7f", {8}},
      {"\x03", {3}},
      {"\x1b", {27, 27}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
       {0, 59, 0, 62, 0, 63, 0, 68, 0, 133, 0, 134}},
      {"\x1b[1;5C", {0, 77}},  // modifiers do not change the key
      {"\x1b[99~x", {'x'}},    // unknown sequences are dropped
      {"\x1bx", {27, 'x'}},    // ESC, then a key
      {"\x1b\x1b[A", {27, 0, 72}},
      {"\x1b[", {27, 27}},                 // a cut sequence reads as ESC
      {"\x1b\x7f", {27, 8}},               // ESC, then Backspace
      {"\x1b[[A\x1b[[E", {0, 59, 0, 63}},  // the Linux console's F1 and F5
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes, c.codes.size()), c.codes) << testing::PrintToString(c.bytes);
  }
}

// A flood of ESC bytes: each is a lone ESC, read as soon as it is decoded,
// so the first key comes after two bytes whatever follows.
TEST(KeyDecoder, EscapeFloodTakesNoStackOrQueue) {
  struct Counting : platform::KeyDecoder::ByteSource {
    long read = 0, total = 2000000;
    int next(int) override { return read < total ? (++read, 27) : -1; }
  } source;
  platform::KeyDecoder decoder(source);
  EXPECT_EQ(decoder.read_key(), 27);
  EXPECT_LE(source.read, 2);
  long keys = 1;
  while (source.read < source.total) {
    ASSERT_EQ(decoder.read_key(), 27);
    ++keys;
    ASSERT_LE(source.read, keys + 1);
  }
  EXPECT_EQ(decoder.read_key(), 27);
}

TEST(Files, NamesMatchWhateverTheirCase) {
  TempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  testing_support::write_bytes(dir / "Art/pic.pal", {1, 2, 3});

  EXPECT_EQ(platform::resolve_name(dir / "ART/PIC.PAL"), dir / "Art/pic.pal");
  EXPECT_EQ(platform::resolve_name(dir.path() + "\\ART\\Pic.Pal"), dir / "Art/pic.pal");
  EXPECT_TRUE(platform::file_exists(dir / "ART/PIC.PAL"));
  EXPECT_FALSE(platform::file_exists(dir / "ART"));  // a folder is no file
  // A new name keeps its spelling; the folders on the way are matched.
  EXPECT_EQ(platform::resolve_name(dir / "ART/NEW.RAW"), dir / "Art/NEW.RAW");
  EXPECT_EQ(platform::resolve_name(dir / "NONE/NEW.RAW"), dir / "NONE/NEW.RAW");
}

TEST(Files, ReplacingFileKeepsTheOldFileUntilCommit) {
  TempDir dir;
  std::string target = dir / "OUT.RAW";
  testing_support::write_bytes(target, {7, 7, 7});
  chmod(target.c_str(), 0640);
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(target));
    ASSERT_TRUE(file.write("abcd", 4));
    EXPECT_EQ(testing_support::read_bytes(target), (std::vector<std::uint8_t>{7, 7, 7}));
    // destroyed without commit
  }
  EXPECT_EQ(testing_support::read_bytes(target), (std::vector<std::uint8_t>{7, 7, 7}));
  {
    platform::ReplacingFile file;
    ASSERT_TRUE(file.open(target));
    for (int i = 0; i < 100000; ++i) ASSERT_TRUE(file.put(static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(file.commit());
  }
  auto bytes = testing_support::read_bytes(target);
  ASSERT_EQ(bytes.size(), 100000u);
  EXPECT_EQ(bytes[99999], static_cast<std::uint8_t>(99999));
  struct stat st;
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(testing_support::folder_names(dir.path()).size(), 1u);
  platform::ReplacingFile folder;
  EXPECT_FALSE(folder.open(dir.path()));
}

TEST(Files, ReplacingThroughALinkKeepsTheLink) {
  TempDir dir;
  testing_support::write_bytes(dir / "real.raw", {1});
  ASSERT_EQ(symlink("real.raw", (dir / "LINK.RAW").c_str()), 0);
  std::uint8_t data[2] = {4, 5};
  EXPECT_EQ(platform::write_file(dir / "LINK.RAW", data, 2), 2u);
  struct stat st;
  ASSERT_EQ(lstat((dir / "LINK.RAW").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing_support::read_bytes(dir / "real.raw"), (std::vector<std::uint8_t>{4, 5}));
}

// A stop while a file is written (Ctrl-Z in the shell) gives the terminal
// back but keeps the temporary file: on continuing the write completes.
TEST(Files, AStopDuringAWriteKeepsTheTemporaryFile) {
  TempDir dir;
  std::string target = dir / "OUT.RAW";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, whose parent (this test) stands in another group
    // of the session: a stop signal to an orphaned group, as when the tests
    // run in a session of their own, would be discarded.
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    platform::ReplacingFile file;
    if (!file.open(target) || !file.write("abcd", 4)) _exit(2);
    kill(getpid(), SIGTSTP);
    _exit(file.commit() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  int temporaries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    temporaries += e.path().filename().string().rfind(".OUT.RAW.", 0) == 0;
  EXPECT_EQ(temporaries, 1);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::read_bytes(target), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
}
