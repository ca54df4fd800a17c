// Writes that meet a signal, a device, a full disk: no temporary file is
// left behind, a device is written into and never replaced, and a picture
// and its palette are replaced together or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"

using testing_support::exists;
using testing_support::readbytes;
using testing_support::run;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writebytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The names in a folder.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
  const std::vector<std::string> before = entries(dir.path());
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
    EXPECT_EQ(entries(dir.path()), before) << c.program << " " << c.signal;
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
  for (const auto& name : entries(dir.path())) EXPECT_EQ(name.find(".fifo."), std::string::npos);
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
