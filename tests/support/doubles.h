// The test forms of the platform's services: keyboards that read a script
// or watch the screen at each wait, a console, a printer and a presenter
// that record what they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace testing_support {

// The given bytes through the standard key decoder, then end of input.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(std::string bytes) : source_{std::move(bytes)} {}
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;
  int read_key() override { return decoder_.read_key(); }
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

// The given codes as they are, one a read, then ESC for ever, as the end of
// a pipe reads.
class CodeKeyboard : public platform::Keyboard {
 public:
  explicit CodeKeyboard(std::vector<int> codes) : codes_(std::move(codes)) {}
  // Each byte one code, undecoded.
  explicit CodeKeyboard(std::string_view bytes) : codes_(bytes.begin(), bytes.end()) {
    for (int& c : codes_) c = static_cast<unsigned char>(c);
  }
  int read_key() override {
    return read_ < codes_.size() ? codes_[read_++] : platform::keycode::Esc;
  }
  std::size_t unread() const { return codes_.size() - read_; }

 private:
  std::vector<int> codes_;
  std::size_t read_ = 0;
};

// Passes on the keys of `keys` and calls `watch` each time the program
// waits for a key, so a test sees the screen as it was at every wait. The
// scan code behind the 0 of an extended key is no new wait.
class WatchingKeyboard : public platform::Keyboard {
 public:
  WatchingKeyboard(platform::Keyboard& keys, std::function<void()> watch)
      : keys_(keys), watch_(std::move(watch)) {}
  int read_key() override {
    if (!mid_key_) watch_();
    int code = keys_.read_key();
    mid_key_ = code == 0;
    return code;
  }

 private:
  platform::Keyboard& keys_;
  std::function<void()> watch_;
  bool mid_key_ = false;
};

// Installs a keyboard for its lifetime.
class KeyboardInstalled {
 public:
  explicit KeyboardInstalled(platform::Keyboard& keyboard)
      : previous_(platform::install_keyboard(&keyboard)) {}
  ~KeyboardInstalled() { platform::install_keyboard(previous_); }
  KeyboardInstalled(const KeyboardInstalled&) = delete;
  KeyboardInstalled& operator=(const KeyboardInstalled&) = delete;

 private:
  platform::Keyboard* previous_;
};

// A console that records the bytes, as a pipe would receive them.
class RecordingConsole : public platform::PlainConsole {
 public:
  std::string out, err;
  void write(std::string_view text) override { out.append(text); }
  void write_error(std::string_view text) override { err.append(text); }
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

// Records what is shown, and answers waits with the keys it is given
// (nothing: the keyboard's key).
class RecordingPresenter : public platform::Presenter {
 public:
  explicit RecordingPresenter(const RecordingConsole* console = nullptr,
                              std::vector<std::vector<int>> keys = {})
      : console_(console), keys_(std::move(keys)) {}
  bool open() override {
    ++opened;
    return true;
  }
  void set_label(const std::string& label) override { labels.push_back(label); }
  void show(const std::uint8_t* memory, const std::uint8_t* dac) override {
    shown_memory.emplace_back(memory, memory + 64000);
    shown_dac.emplace_back(dac, dac + 768);
  }
  std::vector<int> wait(platform::Keyboard&) override {
    if (keys_.empty()) return {};
    auto key = keys_.front();
    keys_.erase(keys_.begin());
    return key;
  }
  void close() override {
    ++closed;
    if (console_) errors_at_close = console_->err;
  }
  int opened = 0, closed = 0;
  std::vector<std::vector<std::uint8_t>> shown_memory, shown_dac;
  // The label given before each show.
  std::vector<std::string> labels;
  std::string errors_at_close;

 private:
  const RecordingConsole* console_;
  std::vector<std::vector<int>> keys_;
};

}  // namespace testing_support
