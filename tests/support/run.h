// Running the built programs as a user would, and running them in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "support/doubles.h"

namespace testing_support {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with the given arguments, standard input and working
// folder; extra environment entries are "NAME=value". Kills it after
// `timeout_seconds`, which then fails the status (-1).
RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const std::string& input = "", const std::string& cwd = "",
              const std::vector<std::string>& env = {}, int timeout_seconds = 30);

// The first executable `program` in the folders of PATH; empty when none.
std::string on_path(const std::string& program);

// Installs a recording console, a scripted keyboard and a screen that
// shows nothing, for its lifetime. Pictures shown are left in
// picture::vga() and can be read there afterwards.
class InProcess {
 public:
  explicit InProcess(std::string keys = "");
  ~InProcess();
  RecordingConsole console;
  ScriptedKeyboard keyboard;

 private:
  std::unique_ptr<platform::Presenter> presenter_;
  platform::Console* previous_console_;
  platform::Keyboard* previous_keyboard_;
  platform::Presenter* previous_presenter_;
};

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<std::uint8_t> read_bytes(const std::string& path);

// The path of a file below the repository's fixtures/ folder (e.g.
// "pics/wizard.RAW"). A missing fixture throws, which fails the test that
// asked with the name of the file rather than letting it read nothing.
std::string fixture(const std::string& relative);
// The bytes of a fixture, likewise.
std::vector<std::uint8_t> read_fixture(const std::string& relative);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);

}  // namespace testing_support
