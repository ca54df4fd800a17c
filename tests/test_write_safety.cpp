// Writes that meet a signal, a device, a full disk: no temporary file is
// left behind, a device is written into and never replaced, and a picture
// and its palette are replaced together or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"

using testing_support::exists;
using testing_support::foldernames;
using testing_support::readbytes;
using testing_support::run;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writebytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool canstrace() {
  static const bool works = run("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).status == 0;
  return works;
}

// Runs a program under strace, which delivers `signal` as the program
// enters the `when`-th call of `syscall`.
RunResult signalat(const std::string& syscall, int when, const char* signal,
                   const std::string& binary, std::vector<std::string> args,
                   const std::string& input, const std::string& cwd) {
  std::vector<std::string> full = {
      "-o",  "/dev/null",
      "-e",  "trace=" + syscall,
      "-e",  "inject=" + syscall + ":signal=" + signal + ":when=" + std::to_string(when),
      binary};
  full.insert(full.end(), args.begin(), args.end());
  return run("/usr/bin/strace", full, input, cwd);
}

class WriteSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    pic.resize(64000);
    pal.resize(768);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>((i * 5) % 64);
    writebytes(dir / "PIC.RAW", pic);
    writebytes(dir / "PIC.PAL", pal);
    writebytes(dir / "OUT.RAW", old);
    writebytes(dir / "OUT.PAL", old);
  }
  TempDir dir;
  Bytes pic, pal, old = {1, 2, 3};
};

}  // namespace

// A signal while a file is written: the program ends by the signal, and
// neither a temporary file nor a half-written target is left.
TEST_F(WriteSafety, SignalDuringAWriteLeavesNoTemporaryFile) {
  if (!canstrace()) GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::string> before = foldernames(dir.path());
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
  };
  for (const auto& c : cases) {
    auto r = signalat("fchmod", 1, c.signal, c.program, c.args, "y", dir.path());
    EXPECT_EQ(r.status, -1) << c.signal << r.err;  // ended by the signal
    EXPECT_EQ(foldernames(dir.path()), before) << c.program << " " << c.signal;
    EXPECT_EQ(readbytes(dir / "OUT.RAW"), old);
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
  EXPECT_EQ(received, readbytes(dir / "PLAIN.BOX"));
  struct stat st;
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (const auto& name : foldernames(dir.path()))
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
  EXPECT_EQ(readbytes(dir / "OUT.RAW"), old);
  // A palette that cannot be made at all: a folder of that name.
  std::filesystem::remove(dir / "OUT.PAL");
  ASSERT_EQ(mkdir((dir / "OUT.PAL").c_str(), 0755), 0);
  r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "y", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rCan't create target file OUT.PAL!\n\r");
  EXPECT_EQ(readbytes(dir / "OUT.RAW"), old);
}

// A signal while the pair is written or replaced: both old or both new.
TEST_F(WriteSafety, SignalsDoNotPartPictureAndPalette) {
  if (!canstrace()) GTEST_SKIP() << "strace cannot trace here";
  auto pairstate = [&] {
    bool newpicture = readbytes(dir / "OUT.RAW") == pic,
         newpalette = readbytes(dir / "OUT.PAL") == pal;
    return std::string(newpicture ? "new" : "old") + " picture, " + (newpalette ? "new" : "old") +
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
  };
  for (const auto& c : cases) {
    writebytes(dir / "OUT.RAW", old);
    writebytes(dir / "OUT.PAL", old);
    const std::vector<std::string> before = foldernames(dir.path());
    auto r = signalat(c.syscall, c.when, c.signal, MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, "yy",
                      dir.path());
    std::string what = c.syscall + " " + std::to_string(c.when) + " " + c.signal;
    EXPECT_EQ(r.status, -1) << what << r.err;
    EXPECT_EQ(pairstate(), c.expected) << what;
    EXPECT_EQ(foldernames(dir.path()), before) << what;
  }
}

// The palette refused at its prompt: the picture is still written, as the
// prompt for the palette comes after it.
TEST_F(WriteSafety, RefusedPaletteStillWritesThePicture) {
  for (const char* keys : {"yn", "y\x1b", "y"}) {  // N, a break, the input used up
    writebytes(dir / "OUT.RAW", old);
    auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, keys, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readbytes(dir / "OUT.RAW"), pic) << testing::PrintToString(keys);
    EXPECT_EQ(readbytes(dir / "OUT.PAL"), old);
  }
}

// A palette that is a link to a device, rewritten in place by /OP: the
// device is written into, the link and the device stay.
TEST_F(WriteSafety, PaletteLinkedToADevice) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  writebytes(dir / "SRC.RAW", pic);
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
  EXPECT_EQ(readbytes(dir / "SRC.RAW").size(), 64000u);
}

// Two outputs that are one file, or a picture written under a palette's
// extension, are refused before anything is written.
TEST_F(WriteSafety, OutputsThatWouldOverwriteEachOther) {
  // A picture of one color, so that joining it with itself fits.
  Bytes onecolor(768, 0x80);
  onecolor[0] = onecolor[1] = onecolor[2] = 9;
  writebytes(dir / "other.raw", Bytes(64000, 0));
  writebytes(dir / "other.pal", onecolor);
  writebytes(dir / "ALIAS.RAW", old);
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
    const auto before = foldernames(dir.path());
    auto r = run(c.program, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(foldernames(dir.path()), before);
    EXPECT_EQ(readbytes(dir / "PIC.PAL"), pal);
    EXPECT_EQ(readbytes(dir / "OUT.PAL"), old);
    EXPECT_EQ(readbytes(dir / "other.pal"), onecolor);
    EXPECT_EQ(readbytes(dir / "ALIAS.RAW"), old);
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
