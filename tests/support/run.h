// Running the built programs as a user would, and running them in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace testing_support {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with the given arguments, standard input and working
// folder; extra environment entries are "NAME=value". Kills it after
// `timeoutSeconds`, which then fails the status (-1).
RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const std::string& input = "", const std::string& cwd = "",
              const std::vector<std::string>& env = {}, int timeoutSeconds = 30);

// A console that records the bytes, as a pipe would receive them.
class RecordingConsole : public platform::Console {
 public:
  std::string out, err;
  void write(std::string_view text) override { out.append(text); }
  void writeError(std::string_view text) override { err.append(text); }
  void flush() override {}
  bool isTerminal() const override { return false; }
  int rows() override { return 25; }
  int columns() override { return 80; }
  void clearToEndOfLine() override {}
  void deleteLine() override {}
  void gotoXY(int, int) override {}
  void previousLine() override {}
  void scrollRows(int, int, int) override {}
};

// Installs a recording console, a scripted keyboard and a screen that
// shows nothing, for its lifetime. Pictures shown are left in
// picture::vga() and can be read there afterwards.
class InProcess {
 public:
  explicit InProcess(std::string keys = "");
  ~InProcess();
  RecordingConsole console;
  platform::ScriptedKeyboard keyboard;

 private:
  std::unique_ptr<platform::Presenter> presenter_;
  platform::Console* previousConsole_;
  platform::Keyboard* previousKeyboard_;
  platform::Presenter* previousPresenter_;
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

std::vector<std::uint8_t> readbytes(const std::string& path);
void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool exists(const std::string& path);

}  // namespace testing_support
