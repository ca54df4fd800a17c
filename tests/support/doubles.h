// The test forms of the platform's services: a keyboard that reads a
// script, a console and a printer that record what they are given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/printer.h"

namespace testing_support {

// The given bytes through the standard key decoder, then end of input.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(std::string bytes) : source_{std::move(bytes)} {}
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;
  int readkey() override { return decoder_.readkey(); }
  // How many bytes of the script were not read.
  std::size_t unread() const { return source_.bytes.size() - source_.position; }

 private:
  struct Source : platform::KeyDecoder::ByteSource {
    explicit Source(std::string script) : bytes(std::move(script)) {}
    int next(int) override {
      if (position >= bytes.size()) return -1;
      return static_cast<unsigned char>(bytes[position++]);
    }
    std::string bytes;
    std::size_t position = 0;
  };
  Source source_;
  platform::KeyDecoder decoder_{source_};
};

// A console that records the bytes, as a pipe would receive them.
class RecordingConsole : public platform::PlainConsole {
 public:
  std::string out, err;
  void write(std::string_view text) override { out.append(text); }
  void writeerror(std::string_view text) override { err.append(text); }
  void flush() override {}
};

// Keeps every job; with `available` false it is a printer that cannot be
// opened.
class RecordingPrinter : public platform::Printer {
 public:
  explicit RecordingPrinter(bool available = true) : available(available) {}
  bool print(std::string_view text) override {
    if (!available) return false;
    jobs.emplace_back(text);
    return true;
  }
  bool available;
  std::vector<std::string> jobs;
};

}  // namespace testing_support
