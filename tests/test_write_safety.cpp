// Writes that meet a signal, a device, a full disk: no temporary file is
// left behind, a device is written into and never replaced, and a picture
// and its palette are replaced together or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"

using testing_support::exists;
using testing_support::folder_names;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The leak check of a sanitized build cannot run under a tracer.
const char* const NO_LEAK_CHECK = "ASAN_OPTIONS=detect_leaks=0";

bool can_strace() {
  static const bool works = run("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).status == 0;
  return works;
}

// Runs a program under strace, which injects `what` ("signal=SIGINT",
// "error=EPERM": the call then fails without being made) as the program
// enters the `when`-th call of `syscall`.
RunResult inject_at(const std::string& syscall, int when, const std::string& what,
                    const std::string& binary, std::vector<std::string> args,
                    const std::string& input, const std::string& cwd) {
  std::vector<std::string> full = {
      "-E",  NO_LEAK_CHECK,
      "-o",  "/dev/null",
      "-e",  "trace=" + syscall,
      "-e",  "inject=" + syscall + ":" + what + ":when=" + std::to_string(when),
      binary};
  full.insert(full.end(), args.begin(), args.end());
  return run("/usr/bin/strace", full, input, cwd);
}

RunResult signal_at(const std::string& syscall, int when, const char* signal,
                    const std::string& binary, std::vector<std::string> args,
                    const std::string& input, const std::string& cwd) {
  return inject_at(syscall, when, std::string("signal=") + signal, binary, args, input, cwd);
}

class WriteSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    pic.resize(64000);
    pal.resize(768);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>((i * 5) % 64);
    write_bytes(dir / "PIC.RAW", pic);
    write_bytes(dir / "PIC.PAL", pal);
    write_bytes(dir / "OUT.RAW", old);
    write_bytes(dir / "OUT.PAL", old);
  }
  TempDir dir;
  Bytes pic, pal, old = {1, 2, 3};
};

}  // namespace

// A signal while a file is written: the program ends by the signal, and
// neither a temporary file nor a half-written target is left.
TEST_F(WriteSafety, SignalDuringAWriteLeavesNoTemporaryFile) {
  if (!can_strace()) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::string> before = folder_names(dir.path());
  struct Case {
    std::string program;
    std::vector<std::string> args;
    const char* signal;
  } cases[] = {
      // fchmod follows the making of the temporary file at once.
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, "SIGINT"},
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, "SIGTERM"},
      {NIVAR_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "SIGINT"},
      {NIVARP_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "SIGHUP"},
      // Signals whose default ends the program as well.
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, "SIGUSR1"},
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, "SIGALRM"},
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, "SIGPIPE"},
      {NIVAR_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "SIGXCPU"},
      // The first real-time signal of the C library (strace counts the
      // kernel's, and exits with 128 + 34 where it cannot end itself so).
      {NIVAR_BIN, {"PIC.RAW", "OUT.RAW", "-16", "-16"}, "34"},
  };
  for (const auto& c : cases) {
    auto r = signal_at("fchmod", 1, c.signal, c.program, c.args, "y", dir.path());
    EXPECT_TRUE(r.status == -1 || r.status == 128 + 34)
        << c.signal << r.err;  // ended by the signal
    EXPECT_EQ(folder_names(dir.path()), before) << c.program << " " << c.signal;
    EXPECT_EQ(read_bytes(dir / "OUT.RAW"), old);
  }
}

// A FIFO or a device as the target is written into, as cp does, and stays
// what it was.
TEST_F(WriteSafety, FifoTargetIsWrittenInto) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Opened for reading first, so the program's open does not wait; a box
  // file of 64000 bytes fits into the pipe.
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(run(NIVAR_BIN, {"PIC.RAW", "PLAIN.BOX", "-16", "-16"}, "", dir.path()).status, 0);
  auto r = run(NIVAR_BIN, {"PIC.RAW", "fifo", "-16", "-16"}, "y", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes received(70000);
  ssize_t n = read(reader, received.data(), received.size());
  close(reader);
  received.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(received, read_bytes(dir / "PLAIN.BOX"));
  struct stat st;
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (const auto& name : folder_names(dir.path()))
    EXPECT_EQ(name.find(".fifo."), std::string::npos);
}

// A link to a device: the device is written, the link stays a link.
TEST_F(WriteSafety, LinkToADeviceIsWrittenThrough) {
  ASSERT_EQ(symlink("/dev/null", (dir / "NULL.BOX").c_str()), 0);
  auto r = run(NIVAR_BIN, {"PIC.RAW", "NULL.BOX", "-16", "-16"}, "y", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((dir / "NULL.BOX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A full device fails like a full disk.
  ASSERT_EQ(symlink("/dev/full", (dir / "FULL.BOX").c_str()), 0);
  r = run(NIVAR_BIN, {"PIC.RAW", "FULL.BOX", "-16", "-16"}, "y", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't create target file FULL.BOX!"), std::string::npos) << r.err;
}

// A picture and its palette are replaced together: when the palette cannot
// be written the old pair stays whole.
TEST_F(WriteSafety, PictureAndPaletteAreReplacedAsAPair) {
  // A full disk at the palette: a link to /dev/full.
  std::filesystem::remove(dir / "OUT.PAL");
  ASSERT_EQ(symlink("/dev/full", (dir / "OUT.PAL").c_str()), 0);
  auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rCan't create target file OUT.PAL!\n\r");
  EXPECT_EQ(read_bytes(dir / "OUT.RAW"), old);
  // A palette that cannot be made at all: a folder of that name.
  std::filesystem::remove(dir / "OUT.PAL");
  ASSERT_EQ(mkdir((dir / "OUT.PAL").c_str(), 0755), 0);
  r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "y", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rCan't create target file OUT.PAL!\n\r");
  EXPECT_EQ(read_bytes(dir / "OUT.RAW"), old);
}

// A signal while the pair is written or replaced: both old or both new.
TEST_F(WriteSafety, SignalsDoNotPartPictureAndPalette) {
  if (!can_strace()) GTEST_SKIP() << "strace cannot trace here";
  auto pair_state = [&] {
    bool new_picture = read_bytes(dir / "OUT.RAW") == pic,
         new_palette = read_bytes(dir / "OUT.PAL") == pal;
    return std::string(new_picture ? "new" : "old") + " picture, " + (new_palette ? "new" : "old") +
           " palette";
  };
  struct Case {
    std::string syscall;
    int when;
    const char* signal;
    std::string expected;
  } cases[] = {
      // While the palette is written (its temporary file was just made).
      {"fchmod", 2, "SIGINT", "old picture, old palette"},
      {"fchmod", 2, "SIGTERM", "old picture, old palette"},
      // Right after the picture was renamed: the palette follows first.
      {"rename", 1, "SIGINT", "new picture, new palette"},
      {"rename", 1, "SIGHUP", "new picture, new palette"},
      {"rename", 1, "SIGPIPE", "new picture, new palette"},
      {"rename", 1, "SIGALRM", "new picture, new palette"},
      {"rename", 1, "SIGUSR1", "new picture, new palette"},
      {"rename", 1, "SIGUSR2", "new picture, new palette"},
      {"rename", 1, "SIGXCPU", "new picture, new palette"},
      {"rename", 1, "SIGVTALRM", "new picture, new palette"},
      {"rename", 1, "SIGPROF", "new picture, new palette"},
      {"fchmod", 2, "SIGUSR2", "old picture, old palette"},
      // As the pair's lock is taken: its lock file goes too.
      {"flock", 3, "SIGINT", "old picture, old palette"},
  };
  for (const auto& c : cases) {
    write_bytes(dir / "OUT.RAW", old);
    write_bytes(dir / "OUT.PAL", old);
    const std::vector<std::string> before = folder_names(dir.path());
    auto r = signal_at(c.syscall, c.when, c.signal, MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy",
                       dir.path());
    std::string what = c.syscall + " " + std::to_string(c.when) + " " + c.signal;
    EXPECT_EQ(r.status, -1) << what << r.err;
    EXPECT_EQ(pair_state(), c.expected) << what;
    EXPECT_EQ(folder_names(dir.path()), before) << what;
  }
}

// The palette refused at its prompt: the picture is still written, as the
// prompt for the palette comes after it.
TEST_F(WriteSafety, RefusedPaletteStillWritesThePicture) {
  for (const char* keys : {"yn", "y\x1b", "y"}) {  // N, a break, the input used up
    write_bytes(dir / "OUT.RAW", old);
    auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, keys, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_bytes(dir / "OUT.RAW"), pic) << testing::PrintToString(keys);
    EXPECT_EQ(read_bytes(dir / "OUT.PAL"), old);
  }
}

// A palette that is a link to a device, rewritten in place by /OP: the
// device is written into, the link and the device stay.
TEST_F(WriteSafety, PaletteLinkedToADevice) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  write_bytes(dir / "SRC.RAW", pic);
  ASSERT_EQ(symlink("fifo", (dir / "SRC.PAL").c_str()), 0);
  // The other end of the FIFO: the palette for the program to read, then
  // whatever it writes back.
  Bytes written;
  std::thread other([&] {
    int out = open((dir / "fifo").c_str(), O_WRONLY);
    if (out < 0) return;
    ssize_t ignored = write(out, pal.data(), pal.size());
    (void)ignored;
    // Not read back here: the program takes all of it first.
    int unread = 0;
    while (ioctl(out, FIONREAD, &unread) == 0 && unread > 0) usleep(1000);
    close(out);
    int in = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    if (in < 0) return;
    struct pollfd p = {in, POLLIN, 0};
    std::uint8_t buffer[4096];
    while (poll(&p, 1, 10000) > 0) {
      ssize_t n = read(in, buffer, sizeof buffer);
      if (n <= 0) break;
      written.insert(written.end(), buffer, buffer + n);
    }
    close(in);
  });
  auto r = run(MORVA_BIN, {"SRC.RAW", "/OP"}, "n", dir.path());  // n: keep redundant entries
  other.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(written.size(), 768u);
  struct stat st;
  ASSERT_EQ(lstat((dir / "SRC.PAL").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(read_bytes(dir / "SRC.RAW").size(), 64000u);
}

// Two outputs that are one file, or a picture written under a palette's
// extension, are refused before anything is written.
TEST_F(WriteSafety, OutputsThatWouldOverwriteEachOther) {
  // A picture of one color, so that joining it with itself fits.
  Bytes one_color(768, 0x80);
  one_color[0] = one_color[1] = one_color[2] = 9;
  write_bytes(dir / "other.raw", Bytes(64000, 0));
  write_bytes(dir / "other.pal", one_color);
  write_bytes(dir / "ALIAS.RAW", old);
  ASSERT_EQ(symlink("ALIAS.RAW", (dir / "ALIAS.PAL").c_str()), 0);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {MORVA_BIN,
       {"PIC.RAW", "/O", "PIC.PAL"},
       "\rTarget PIC.PAL has the extension .PAL of a palette file!\n\r"},
      {MORVA_BIN,
       {"PIC.RAW", "/RAW", "pic.pal"},
       "\rTarget PIC.PAL has the extension .PAL of a palette file!\n\r"},
      {MORVA_BIN,
       {"PIC.RAW", "/R:1", "new.Pal"},
       "\rTarget new.Pal has the extension .Pal of a palette file!\n\r"},
      {MORVA_BIN,
       {"PIC.RAW", "/RAW", "ALIAS.RAW"},
       "\rTargets ALIAS.RAW and ALIAS.PAL are the same file!\n\r"},
      // Joining a picture with itself would write its palette twice.
      {MORVA_BIN,
       {"other.raw", "OTHER.RAW", "/C"},
       "\rTarget other.pal would be written twice!\n\r"},
  };
  for (const auto& c : cases) {
    const auto before = folder_names(dir.path());
    auto r = run(c.program, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(folder_names(dir.path()), before);
    EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pal);
    EXPECT_EQ(read_bytes(dir / "OUT.PAL"), old);
    EXPECT_EQ(read_bytes(dir / "other.pal"), one_color);
    EXPECT_EQ(read_bytes(dir / "ALIAS.RAW"), old);
  }
  // The box cutters: an LBM source's palette would land on the box file.
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/LBM"}, "", dir.path()).status, 0);
  auto r = run(NIVAR_BIN, {"PIC.LBM", "tiles.pal", "-16", "-16"}, "yy", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rTarget tiles.pal has the extension .pal of a palette file!\n\r");
  EXPECT_FALSE(exists(dir / "tiles.pal"));
  // A raw source has no palette to offer: any name will do.
  EXPECT_EQ(run(NIVAR_BIN, {"PIC.RAW", "tiles.pal", "-16", "-16"}, "", dir.path()).status, 0);
}

namespace {

// chattr +i or +a where the file system and the user's rights allow it.
bool set_attribute(const std::string& path, const char* attribute) {
  return run("/usr/bin/chattr", {attribute, path}).status == 0;
}

// Two raw sources for /C and /CC (entries 0 to 3, and 4 to 7) whose join
// writes S1.PAL, S2.RAW and S2.PAL.
void write_join_sources(const TempDir& dir) {
  Bytes pal1(768, 0x80), pal2(768, 0x80), pic1(64000), pic2(64000);
  for (int e = 0; e < 4; ++e) {
    pal1[3 * e] = static_cast<std::uint8_t>(e);
    pal1[3 * e + 1] = static_cast<std::uint8_t>(10 + e);
    pal1[3 * e + 2] = static_cast<std::uint8_t>(20 + e);
    pal2[3 * (e + 4)] = static_cast<std::uint8_t>(40 + e);
    pal2[3 * (e + 4) + 1] = static_cast<std::uint8_t>(30 + e);
    pal2[3 * (e + 4) + 2] = static_cast<std::uint8_t>(5 + e);
  }
  for (size_t i = 0; i < pic1.size(); ++i) {
    pic1[i] = static_cast<std::uint8_t>(i % 4);
    pic2[i] = static_cast<std::uint8_t>(4 + (i / 7) % 4);
  }
  write_bytes(dir / "S1.RAW", pic1);
  write_bytes(dir / "S1.PAL", pal1);
  write_bytes(dir / "S2.RAW", pic2);
  write_bytes(dir / "S2.PAL", pal2);
}

std::vector<Bytes> contents(const TempDir& dir, const std::vector<std::string>& names) {
  std::vector<Bytes> all;
  for (const auto& name : names) all.push_back(read_bytes(dir / name));
  return all;
}

}  // namespace

// A rename that fails after another one of the same commit succeeded: the
// files renamed so far get their old content back, for a pair and for the
// three files of a join.
TEST_F(WriteSafety, LaterRenameFailingPutsTheEarlierFilesBack) {
  if (!can_strace()) GTEST_SKIP() << "strace cannot trace here";
  struct Case {
    std::vector<std::string> args;
    int when;  // the failing rename
    std::vector<std::string> files;
    std::string err;
  } cases[] = {
      {{"PIC.RAW", "/RAW", "OUT.RAW"}, 2, {"OUT.RAW", "OUT.PAL"}, "OUT.PAL"},
      {{"PIC.RAW", "/O"}, 2, {"PIC.RAW", "PIC.PAL"}, "PIC.PAL"},
      {{"S1.RAW", "S2.RAW", "/C"}, 2, {"S1.PAL", "S2.RAW", "S2.PAL"}, "S2.RAW"},
      {{"S1.RAW", "S2.RAW", "/C"}, 3, {"S1.PAL", "S2.RAW", "S2.PAL"}, "S2.PAL"},
      {{"S1.RAW", "S2.RAW", "/CC"}, 3, {"S1.PAL", "S2.RAW", "S2.PAL"}, "S2.PAL"},
  };
  for (const auto& c : cases) {
    write_join_sources(dir);
    write_bytes(dir / "PIC.RAW", pic);
    write_bytes(dir / "PIC.PAL", pal);
    const auto before = folder_names(dir.path());
    const auto old = contents(dir, c.files);
    auto r = inject_at("rename", c.when, "error=EPERM", MORVA_BIN, c.args, "yyyy", dir.path());
    const std::string what = c.args.back() + " rename " + std::to_string(c.when);
    EXPECT_EQ(r.status, 1) << what << r.err;
    EXPECT_EQ(r.err, "\rCan't create target file " + c.err + "!\n\r") << what;
    EXPECT_EQ(contents(dir, c.files), old) << what;
    EXPECT_EQ(folder_names(dir.path()), before) << what;
  }
}

// The same with a palette that cannot be replaced for real: immutable or
// append-only (where the file system lets root say so).
TEST_F(WriteSafety, PaletteThatCannotBeReplacedKeepsTheOldPicture) {
  int tried = 0;
  for (const char* attribute : {"+i", "+a"}) {
    write_bytes(dir / "OUT.RAW", old);
    write_bytes(dir / "OUT.PAL", old);
    if (!set_attribute(dir / "OUT.PAL", attribute)) continue;
    ++tried;
    const auto before = folder_names(dir.path());
    auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy", dir.path());
    set_attribute(dir / "OUT.PAL", attribute[0] == '+' && attribute[1] == 'i' ? "-i" : "-a");
    EXPECT_EQ(r.status, 1) << attribute;
    EXPECT_EQ(r.err, "\rCan't create target file OUT.PAL!\n\r") << attribute;
    EXPECT_EQ(read_bytes(dir / "OUT.RAW"), old) << attribute;
    EXPECT_EQ(read_bytes(dir / "OUT.PAL"), old) << attribute;
    EXPECT_EQ(folder_names(dir.path()), before) << attribute;
  }
  if (tried == 0) GTEST_SKIP() << "chattr cannot set +i or +a here";
}

// A FIFO target whose reader goes away in the middle: the write fails
// (the program is not ended by SIGPIPE), the run says so with status 1,
// and nothing is left behind.
TEST_F(WriteSafety, FifoWhoseReaderHasGone) {
  write_bytes(dir / "fifo.pal", old);
  ASSERT_EQ(mkfifo((dir / "fifo.raw").c_str(), 0644), 0);
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {MORVA_BIN, {"PIC.RAW", "/RAW", "fifo.raw"}},
      {NIVAR_BIN, {"PIC.RAW", "fifo.raw", "-16", "-16"}},
  };
  for (const auto& c : cases) {
    const auto before = folder_names(dir.path());
    // Not inherited by the program, which would then be a reader itself.
    int reader = open((dir / "fifo.raw").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A small pipe, so that the program waits in a write when the reader goes.
    fcntl(reader, F_SETPIPE_SZ, 4096);
    RunResult r;
    std::thread program([&] { r = run(c.program, c.args, "yyyy", dir.path()); });
    int queued = 0;
    for (int i = 0; i < 2000 && (ioctl(reader, FIONREAD, &queued) != 0 || queued == 0); ++i)
      usleep(5000);
    EXPECT_GT(queued, 0) << c.program;
    usleep(50000);
    close(reader);
    program.join();
    EXPECT_EQ(r.status, 1) << c.program << r.err;
    EXPECT_EQ(r.err, "\rCan't create target file fifo.raw!\n\r") << c.program;
    EXPECT_EQ(read_bytes(dir / "fifo.pal"), old);
    EXPECT_EQ(folder_names(dir.path()), before) << c.program;
  }
}

// A target that is a link to a source file would rewrite the source behind
// its palette's back: refused, unless the whole pair leads to the source's
// own pair. A link to nothing is written where it points, and stays a link.
TEST_F(WriteSafety, LinksAmongTheTargets) {
  auto is_link = [&](const std::string& name) {
    struct stat st;
    return lstat((dir / name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  ASSERT_EQ(symlink("PIC.RAW", (dir / "TOPIC.RAW").c_str()), 0);
  ASSERT_EQ(symlink("PIC.RAW", (dir / "TOPIC.LBM").c_str()), 0);
  ASSERT_EQ(symlink("PIC.PAL", (dir / "TOPAL.PAL").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"PIC.RAW", "/O", "TOPIC.RAW"},
       "\rTarget TOPIC.RAW would write over the source file PIC.RAW!\n\r"},
      {{"PIC.RAW", "/RAW", "TOPIC.RAW"},
       "\rTarget TOPIC.RAW would write over the source file PIC.RAW!\n\r"},
      {{"PIC.RAW", "/R:16", "TOPAL.RAW"},
       "\rTarget TOPAL.PAL would write over the source file PIC.PAL!\n\r"},
      {{"PIC.RAW", "/LBM", "TOPIC"},
       "\rTarget TOPIC.LBM would write over the source file PIC.RAW!\n\r"},
      {{"PIC.RAW", "/O", "TOPIC.LBM"},
       "\rTarget TOPIC.LBM would write over the source file PIC.RAW!\n\r"},
  };
  for (const auto& c : refused) {
    auto r = run(MORVA_BIN, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.out.find("Creating"), std::string::npos) << r.out;
    EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pic);
    EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pal);
  }
  EXPECT_FALSE(exists(dir / "TOPAL.RAW"));

  // A picture-format target beside a raw source writes no palette file, so
  // the source's palette of the same stem is no concern.
  auto r = run(MORVA_BIN, {"PIC.RAW", "/O", "PIC.PNG"}, "yyyy", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pal);

  // The whole pair through links is the source's pair: written in place.
  ASSERT_EQ(symlink("PIC.PAL", (dir / "TOPIC.PAL").c_str()), 0);
  r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "TOPIC.RAW"}, "yyyy", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_link("TOPIC.RAW") && is_link("TOPIC.PAL"));
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pic);
  EXPECT_EQ(read_bytes(dir / "PIC.PAL"), pal);

  // Links to nothing: the files are made where they point, as cp does; a
  // folder that is not there fails the write.
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("sub/new.raw", (dir / "D.RAW").c_str()), 0);
  ASSERT_EQ(symlink("gone.pal", (dir / "D.PAL").c_str()), 0);
  r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "D.RAW"}, "yyyy", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_link("D.RAW") && is_link("D.PAL"));
  EXPECT_EQ(read_bytes(dir / "sub/new.raw"), pic);
  EXPECT_EQ(read_bytes(dir / "gone.pal"), pal);
  ASSERT_EQ(symlink("nowhere/box.raw", (dir / "BOX.RAW").c_str()), 0);
  r = run(NIVAR_BIN, {"PIC.RAW", "BOX.RAW", "-16", "-16"}, "y", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rCan't create target file BOX.RAW!\n\r");
  EXPECT_TRUE(is_link("BOX.RAW"));
}

// Durability: each temporary file is synced before it is renamed, and the
// folder after the renames, so a power loss leaves the old file or the new
// one. Read off the calls the program makes.
TEST_F(WriteSafety, FilesAndFolderAreSyncedAroundTheRename) {
  if (!can_strace()) GTEST_SKIP() << "strace cannot trace here";
  char* real = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string folder = real;
  free(real);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    size_t renames;
  } cases[] = {
      {MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, 2},
      {MORVA_BIN, {"PIC.RAW", "/LBM", "OUT"}, 1},
      {NIVAR_BIN, {"PIC.RAW", "BOX.RAW", "-16", "-16"}, 1},
  };
  for (const auto& c : cases) {
    const std::string log = dir / "strace.log";
    // -f: the syncs may run on threads of their own.
    std::vector<std::string> args = {"-f", "-E", NO_LEAK_CHECK,        "-y",     "-o",
                                     log,  "-e", "trace=fsync,rename", c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run("/usr/bin/strace", args, "yyyy", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(log);
    std::vector<std::string> synced;  // the paths of synced files, in order
    size_t renames = 0;
    bool folder_after = false;
    std::map<std::string, std::string> unfinished;  // by thread: the call's start
    for (std::string traced; std::getline(in, traced);) {
      // "PID call" with -f; a call that another thread's interrupted comes
      // as "PID call <unfinished ...>", then "PID <... call resumed>rest".
      const size_t space = traced.find(' ');
      const std::string thread = traced.substr(0, space);
      std::string line =
          traced.substr(std::min(traced.find_first_not_of(' ', space), traced.size()));
      if (size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
        unfinished[thread] = line.substr(0, cut);
        continue;
      }
      if (line.rfind("<... ", 0) == 0) {
        line = unfinished[thread] + line.substr(line.find("resumed>") + 8);
        unfinished.erase(thread);
      }
      const bool ok = line.find("= 0") != std::string::npos;
      if (line.rfind("fsync(", 0) == 0 && ok) {
        size_t open = line.find('<'), close = line.find('>');
        std::string path = line.substr(open + 1, close - open - 1);
        synced.push_back(path);
        if (path == folder && renames == c.renames) folder_after = true;
      } else if (line.rfind("rename(\"", 0) == 0 && ok) {
        std::string from = line.substr(8, line.find('"', 8) - 8);
        EXPECT_NE(std::find(synced.begin(), synced.end(), folder + "/" + from), synced.end())
            << from << " renamed before it was synced";
        ++renames;
      }
    }
    EXPECT_EQ(renames, c.renames) << c.args.back();
    EXPECT_TRUE(folder_after) << c.args.back() << ": the folder is not synced after the renames";
    std::filesystem::remove(log);
  }
}

namespace {

// Starts all the runs at once (absolute names, keys from a file, output
// thrown away) and waits for them all.
void run_together(const std::string& binary, const std::vector<std::vector<std::string>>& runs,
                  const std::string& keys_file) {
  std::vector<std::string> environment = {"VGA13H_DISPLAY=none", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<pid_t> started;
  for (const auto& args : runs) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, keys_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
      started.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
  }
  for (pid_t pid : started) waitpid(pid, nullptr, 0);
}

}  // namespace

// Many runs replacing one pair at the same time take turns: the pair left
// is one run's whole, picture and palette, and no lock or temporary file
// stays behind.
TEST_F(WriteSafety, SimultaneousRunsLeaveOneRunsWholePair) {
  constexpr int RUNS = 200;
  // Source k: its own pattern of entries 0 to 3 and its own colors, so a
  // picture shown with another run's palette matches no source.
  auto source = [](int k) {
    Bytes picture(64000), palette(768, 0x80);
    for (size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<std::uint8_t>((i / static_cast<size_t>(k + 1) + i) % 4);
    for (int e = 0; e < 4; ++e) {
      palette[3 * e] = static_cast<std::uint8_t>(k % 64);
      palette[3 * e + 1] = static_cast<std::uint8_t>((k / 64) * 16 + e);
      palette[3 * e + 2] = static_cast<std::uint8_t>(e * 5);
    }
    return std::pair(picture, palette);
  };
  auto shown = [](const Bytes& picture, const Bytes& palette) {
    Bytes colors;
    for (std::uint8_t p : picture)
      for (int c = 0; c < 3; ++c)
        colors.push_back(3u * p + c < palette.size() ? palette[3 * p + c] : 0xFF);
    return colors;
  };
  std::vector<std::vector<std::string>> runs;
  for (int k = 0; k < RUNS; ++k) {
    auto [picture, palette] = source(k);
    const std::string name = dir / ("SRC" + std::to_string(k));
    write_bytes(name + ".RAW", picture);
    write_bytes(name + ".PAL", palette);
    runs.push_back({name + ".RAW", "/O", dir / "OUT.RAW"});
  }
  write_bytes(dir / "keys", Bytes{'y', 'y', 'y', 'y'});
  const auto before = folder_names(dir.path());
  // A round may end whole by chance; three rarely all do.
  for (int round = 0; round < 3; ++round) {
    run_together(MORVA_BIN, runs, dir / "keys");
    const Bytes result = shown(read_bytes(dir / "OUT.RAW"), read_bytes(dir / "OUT.PAL"));
    ASSERT_EQ(result.size(), 3u * 64000);
    // The run whose palette stayed, by the colors' red and green.
    const int k = result[0] + 64 * (result[1] / 16);
    ASSERT_LT(k, RUNS);
    auto [picture, palette] = source(k);
    EXPECT_TRUE(result == shown(picture, palette))
        << "round " << round << ": the picture left is not the one of run " << k
        << ", whose palette was left";
    EXPECT_EQ(folder_names(dir.path()), before) << "round " << round;
  }
}

// What SIGKILL leaves (temporary files, between the renames a mixed pair)
// the next run that writes the same target cleans up: its own names'
// temporaries that no live process holds, and it writes the pair whole.
TEST_F(WriteSafety, NextRunRemovesStaleTemporaries) {
  // Left by runs that were killed, and one that a live run holds.
  write_bytes(dir / ".OUT.RAW.abc123", old);
  write_bytes(dir / ".OUT.PAL.Zz09xy", old);
  write_bytes(dir / ".OUT.RAW.live01", old);
  int live = open((dir / ".OUT.RAW.live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  // Not of the target's temporaries' names.
  write_bytes(dir / ".OUT.RAW.abc12", old);
  write_bytes(dir / ".PIC.RAW.abc123", old);
  auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy", dir.path());
  close(live);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{".OUT.RAW.abc12", ".OUT.RAW.live01", ".PIC.RAW.abc123",
                                      "OUT.PAL", "OUT.RAW", "PIC.PAL", "PIC.RAW"}));

  if (!can_strace()) GTEST_SKIP() << "strace cannot trace here";
  for (const char* name : {".OUT.RAW.abc12", ".OUT.RAW.live01", ".PIC.RAW.abc123"})
    std::filesystem::remove(dir / name);
  struct Case {
    std::string syscall;
    int when;
  } cases[] = {
      {"fchmod", 1},  // the picture's temporary file just made
      {"rename", 2},  // between the renames
  };
  for (const auto& c : cases) {
    write_bytes(dir / "OUT.RAW", old);
    write_bytes(dir / "OUT.PAL", old);
    const auto before = folder_names(dir.path());
    r = signal_at(c.syscall, c.when, "SIGKILL", MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy",
                  dir.path());
    const std::string what = c.syscall + " " + std::to_string(c.when);
    EXPECT_NE(r.status, 0) << what;
    EXPECT_GT(folder_names(dir.path()).size(), before.size()) << what << ": nothing was left";
    r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy", dir.path());
    EXPECT_EQ(r.status, 0) << what << r.err;
    EXPECT_EQ(folder_names(dir.path()), before) << what;
    EXPECT_EQ(read_bytes(dir / "OUT.RAW"), pic) << what;
    EXPECT_EQ(read_bytes(dir / "OUT.PAL"), pal) << what;
  }
}
