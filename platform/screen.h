// The screen of graphics mode. Whenever a program waits for a key in
// graphics mode, a presenter shows the VGA's memory through its DAC: in a
// window, on the terminal, or nowhere; and the key of that wait comes
// through the presenter. VGA13H_DISPLAY=window|terminal|none forces one;
// VGA13H_SNAPSHOT=DIR also writes what each wait shows to DIR/0001.png, ...
// The DAC's colours show as vga::screen_eight_bits makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mode13h.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Graphics mode begins; false when this presenter cannot show anything.
  virtual bool open() = 0;
  // Shows 320x200 bytes of memory through the 256 registers of the DAC
  // (768 bytes, red, green and blue of register 0 first).
  virtual void show(const std::uint8_t* memory, const std::uint8_t* dac) = 0;
  // Waits for a key. Returns the codes of a key that came to the presenter
  // itself (a character code, or 0 and a scan code); returns nothing when
  // `keyboard` has the key to read.
  virtual std::vector<int> wait(Keyboard& keyboard) = 0;
  // Back to text, with the terminal as it was before open().
  virtual void close() = 0;
  // Whether anything shown is seen; false for the presenter of no screen.
  virtual bool shows() const { return true; }
  // Which part of a picture larger than the screen the next show() holds,
  // for the window's title or the terminal's last line; empty when the
  // screen holds the whole picture (and then nothing is added).
  virtual void set_label(const std::string&) {}
};

// Starts graphics mode over the given memory (64000 bytes) and DAC (768
// bytes), which must live until end_graphics(). Until then every key read
// through keyboard() shows them first.
void begin_graphics(const std::uint8_t* memory, const std::uint8_t* dac);
// Back to text; does nothing in text mode. Every way out of a run calls it.
void end_graphics();
bool in_graphics();
// In graphics mode, whether what is shown is seen: on a screen, or in
// snapshots. A picture that takes work to make is made only then.
bool screen_shows();

// Names the part of a larger picture that the screen shows from the next
// wait on ("x 8-327 of 640, y 0-199 of 400"); empty for the whole.
// Graphics mode begins and ends with none.
void set_screen_label(const std::string& label);

// Ends the run when VGA13H_DISPLAY holds anything but window, terminal,
// none or nothing: the programs check it at start, before any work.
void check_display_setting();

// Makes every graphics mode use this presenter (nullptr: the choice from
// the environment again); returns the one installed before.
Presenter* install_presenter(Presenter* replacement);

// The presenters. The terminal draws on `fd`, which it does not close.
std::unique_ptr<Presenter> make_none_presenter();
std::unique_ptr<Presenter> make_terminal_presenter(int fd);
// nullptr when the window library cannot be loaded.
std::unique_ptr<Presenter> make_window_presenter();

// Whole factors for a 320x200 picture in a width x height area, as near
// the 4:3 shape of a VGA monitor as whole factors allow (1x1 at least).
struct Scale {
  int x, y;
};
Scale whole_scale(int width, int height);

// Writes memory and DAC as an 8-bit indexed PNG; false when it failed.
bool write_snapshot(const std::string& path, const std::uint8_t* memory, const std::uint8_t* dac);

}  // namespace platform
