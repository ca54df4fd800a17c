// The virtual VGA and the screen that shows it at each wait for a key.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "morva/commandline.h"
#include "nivar/boxview.h"
#include "picture/formats.h"
#include "picture/vga.h"
#include "platform/exit.h"
#include "platform/screen.h"
#include "support/messages.h"
#include "support/png.h"
#include "support/run.h"
#include "support/snapshot.h"
#include "vga/palette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::expect_snapshot;
using testing_support::InProcess;
using testing_support::LOADING;
using testing_support::Png;
using testing_support::read_png;
using testing_support::RecordingPresenter;
using testing_support::TempDir;

// Every entry in the picture; channels that differ, with high bits set
// in some bytes (a register keeps six bits); 240..255 unused triplets.
Bytes test_picture() {
  Bytes picture(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) picture[y * 320 + x] = static_cast<std::uint8_t>(x + 3 * y);
  return picture;
}

Bytes test_palette() {
  Bytes palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i & 63);
    palette[3 * i + 1] = static_cast<std::uint8_t>((63 - (i & 63)) | (i & 64 ? 0x40 : 0));
    palette[3 * i + 2] = static_cast<std::uint8_t>(((i * 5) & 63) | (i & 128 ? 0xc0 : 0));
  }
  for (int i = 240 * 3; i < 768; ++i) palette[i] = 0x80;
  return palette;
}

// The same as a palette file holds it: bytes above 63 would make the file
// an 8-bit palette.
Bytes file_palette() {
  Bytes palette = test_palette();
  for (auto& b : palette)
    if (b != 0x80) b &= 63;
  return palette;
}

// Installs a presenter for the lifetime of a test (over InProcess's).
class Presenting {
 public:
  explicit Presenting(platform::Presenter& p) : previous_(platform::install_presenter(&p)) {}
  ~Presenting() { platform::install_presenter(previous_); }

 private:
  platform::Presenter* previous_;
};

class EnvSetting {
 public:
  EnvSetting(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~EnvSetting() { unsetenv(name_); }

 private:
  const char* name_;
};

int run_morva(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"morva"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return morva::morva_main(static_cast<int>(argv.size()), argv.data());
}

TEST(Screen, SixBitValuesShowOnTheFullEightBitScale) {
  // Each of the 64 register values, and the same with the unused bits set.
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(v * 255 / 63, vga::screen_eight_bits(static_cast<std::uint8_t>(v)));
    EXPECT_EQ(v * 255 / 63, vga::screen_eight_bits(static_cast<std::uint8_t>(v | 0xc0)));
  }
  EXPECT_EQ(0, vga::screen_eight_bits(0x80));
  EXPECT_EQ(255, vga::screen_eight_bits(63));
  EXPECT_EQ(129, vga::screen_eight_bits(32));
}

// The plain view with a derived and with a named palette: the picture is
// shown once, through its palette, and stays readable afterwards.
TEST(Screen, PlainViewShowsThePictureInItsPalette) {
  TempDir dir;
  Bytes picture = test_picture(), palette = file_palette();
  testing_support::write_bytes(dir / "PIC.RAW", picture);
  testing_support::write_bytes(dir / "PIC.PAL", palette);
  Bytes other(768, 0x80);
  testing_support::write_bytes(dir / "MY.PAL", other);

  struct Case {
    std::vector<std::string> args;
    const Bytes& palette;
  } cases[] = {{{dir / "PIC.RAW"}, palette}, {{dir / "PIC.RAW", dir / "MY.PAL"}, other}};
  for (const auto& c : cases) {
    InProcess io("x");
    RecordingPresenter presenter;
    Presenting installed(presenter);
    EXPECT_EQ(0, run_morva(c.args));
    EXPECT_EQ(1, presenter.opened);
    EXPECT_EQ(1, presenter.closed);
    ASSERT_EQ(1u, presenter.shown_memory.size());
    EXPECT_TRUE(presenter.shown_memory[0] == picture);
    EXPECT_TRUE(presenter.shown_dac[0] == c.palette);
    EXPECT_EQ(0u, io.keyboard.unread());
    EXPECT_EQ(3, picture::vga().mode);
    EXPECT_EQ(0, memcmp(picture::vga().memory, picture.data(), 64000));
    EXPECT_EQ(0, memcmp(picture::vga().dac, c.palette.data(), 768));
    EXPECT_FALSE(platform::in_graphics());
    EXPECT_EQ(&io.keyboard, &platform::keyboard());
  }
}

// One file per wait, each with the palette of that moment; every mode
// switch starts from cleared memory.
TEST(Screen, SnapshotsOneFilePerWait) {
  TempDir dir;
  EnvSetting snapshots("VGA13H_SNAPSHOT", dir / "shots");
  Bytes picture = test_picture(), palette = test_palette();
  Bytes black(768, 0x80);
  InProcess io("  ");
  RecordingPresenter presenter;
  Presenting installed(presenter);

  picture::put_picture(picture.data());  // left over from before
  picture::set_mode_13h(picture::Graphics::On);
  picture::load_dac(palette.data());
  EXPECT_EQ(' ', platform::read_raw_key());
  picture::put_picture(picture.data());
  picture::load_dac(black.data());
  EXPECT_EQ(' ', platform::read_raw_key());
  picture::set_mode_13h(picture::Graphics::Off);

  expect_snapshot(dir / "shots/0001.png", Bytes(64000, 0), palette);
  expect_snapshot(dir / "shots/0002.png", picture, black);
  EXPECT_FALSE(testing_support::exists(dir / "shots/0003.png"));
  ASSERT_EQ(2u, presenter.shown_dac.size());
  EXPECT_TRUE(presenter.shown_dac[1] == black);
  Png last = read_png(dir / "shots/0002.png");
  for (const auto& color : last.palette) EXPECT_EQ(0, color.red | color.green | color.blue);
  EXPECT_EQ("", io.console.err);
}

TEST(Screen, SnapshotThatCannotBeWrittenIsReportedAfterThePicture) {
  TempDir dir;
  testing_support::write_bytes(dir / "file", {1});
  EnvSetting snapshots("VGA13H_SNAPSHOT", dir / "file");
  InProcess io("x");
  picture::set_mode_13h(picture::Graphics::On);
  platform::read_raw_key();
  picture::set_mode_13h(picture::Graphics::Off);
  EXPECT_EQ("VGA13H_SNAPSHOT: cannot write " + dir / "file" + "/0001.png\n", io.console.err);
}

// An extended key is one wait: its scan code comes without showing the
// screen again, from the keyboard or from the presenter that took the key.
TEST(Screen, ExtendedKeyIsOneWait) {
  {
    InProcess io("\x1b[Ax");
    RecordingPresenter presenter;
    Presenting installed(presenter);
    picture::set_mode_13h(picture::Graphics::On);
    EXPECT_EQ(0, platform::read_raw_key());
    EXPECT_EQ(platform::scan::Up, platform::read_raw_key());
    EXPECT_EQ(1u, presenter.shown_memory.size());
    EXPECT_EQ('x', platform::read_raw_key());
    EXPECT_EQ(2u, presenter.shown_memory.size());
    picture::set_mode_13h(picture::Graphics::Off);
  }
  {
    InProcess io("x");
    RecordingPresenter presenter(nullptr, {{0, platform::scan::Down}, {27}});
    Presenting installed(presenter);
    picture::set_mode_13h(picture::Graphics::On);
    EXPECT_EQ(0, platform::read_raw_key());
    EXPECT_EQ(platform::scan::Down, platform::read_raw_key());
    EXPECT_EQ(27, platform::read_raw_key());
    EXPECT_EQ(2u, presenter.shown_memory.size());
    picture::set_mode_13h(picture::Graphics::Off);
    EXPECT_EQ(1u, io.keyboard.unread());  // the window's keys left the keyboard alone
  }
}

// The box cutters' show reads the 0 of an extended key and leaves its scan
// code for the next read.
TEST(Screen, BoxCutterShowTakesOneCode) {
  InProcess io("\x1b[A");
  RecordingPresenter presenter;
  Presenting installed(presenter);
  Bytes picture = test_picture(), palette = test_palette();
  nivar::view_picture(picture.data(), palette.data());
  EXPECT_EQ(1, presenter.closed);
  ASSERT_EQ(1u, presenter.shown_memory.size());
  EXPECT_TRUE(presenter.shown_memory[0] == picture);
  EXPECT_TRUE(presenter.shown_dac[0] == palette);
  EXPECT_EQ(3, picture::vga().mode);
  EXPECT_EQ(platform::scan::Up, platform::read_raw_key());
}

// A message that ends the run comes after the picture is gone (leaving the
// alternate screen would wipe it), and every way out leaves graphics.
TEST(Screen, EveryWayOutLeavesGraphicsFirst) {
  {
    InProcess io;
    RecordingPresenter presenter(&io.console);
    Presenting installed(presenter);
    int status = platform::run_program([] {
      picture::set_mode_13h(picture::Graphics::On);
      platform::fatal("\rBroken!\n\r");
    });
    EXPECT_EQ(1, status);
    EXPECT_EQ(1, presenter.closed);
    EXPECT_EQ("", presenter.errors_at_close);
    EXPECT_EQ("\rBroken!\n\r", io.console.err);
    EXPECT_EQ(&io.keyboard, &platform::keyboard());
  }
  {
    InProcess io;
    RecordingPresenter presenter;
    Presenting installed(presenter);
    int status = platform::run_program([] {
      picture::set_mode_13h(picture::Graphics::On);
      platform::exit_program(0);
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(1, presenter.closed);
    EXPECT_FALSE(platform::in_graphics());
  }
}

TEST(Screen, WholeScaleTowardsFourToThree) {
  struct Case {
    int width, height, x, y;
  } cases[] = {
      {320, 200, 1, 1},   {639, 399, 1, 1},   {640, 400, 2, 2},    {960, 800, 3, 4},
      {1600, 1200, 5, 6}, {1920, 1080, 4, 5}, {3840, 2160, 8, 10}, {400, 1000, 1, 1},
      {2000, 210, 1, 1},  {100, 50, 1, 1},
  };
  for (const auto& c : cases) {
    platform::Scale s = platform::whole_scale(c.width, c.height);
    EXPECT_EQ(c.x, s.x) << c.width << "x" << c.height;
    EXPECT_EQ(c.y, s.y) << c.width << "x" << c.height;
  }
}

// What the terminal presenter writes for one show, with the label given
// first (80x25: a pipe has no size); it must fit in the pipe's buffer.
std::string terminal_output(const Bytes& picture, const Bytes& dac, const std::string* label) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::unique_ptr<platform::Presenter> terminal = platform::make_terminal_presenter(fds[1]);
  terminal->open();
  if (label) terminal->set_label(*label);
  terminal->show(picture.data(), dac.data());
  terminal->close();
  ::close(fds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  return out;
}

// The terminal picture: cells of two pixels in 24-bit color, fitted into
// the terminal (80x25 when the size is unknown), in the alternate screen.
TEST(Screen, TerminalDrawsHalfBlocksInTheAlternateScreen) {
  // Four quadrants of distinct colors.
  Bytes picture(64000), dac(768, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      picture[y * 320 + x] = static_cast<std::uint8_t>(1 + (y >= 100) * 2 + (x >= 160));
  const int rgb[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0x80 | 21}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) dac[3 * i + c] = static_cast<std::uint8_t>(rgb[i][c]);

  const std::string out = terminal_output(picture, dac, nullptr);
  EXPECT_EQ(0u, out.find("\x1b[?1049h"));
  EXPECT_EQ(out.size() - 8, out.rfind("\x1b[?1049l"));

  // Replay the drawing: cursor moves, colors, half blocks.
  std::map<std::pair<int, int>, std::pair<std::string, std::string>> cells;
  std::string fg, bg;
  int row = 1, column = 1;
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 3, "\u2580") == 0) {
      cells[{row, column++}] = {fg, bg};
      i += 3;
    } else if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = out.find_first_of("ABCDHJKlhm", i + 2);
      ASSERT_NE(std::string::npos, end);
      std::string args = out.substr(i + 2, end - i - 2);
      if (out[end] == 'H') sscanf(args.c_str(), "%d;%d", &row, &column);
      if (out[end] == 'm' && args.rfind("38;2;", 0) == 0) fg = args.substr(5);
      if (out[end] == 'm' && args.rfind("48;2;", 0) == 0) bg = args.substr(5);
      i = end + 1;
    } else {
      FAIL() << "unexpected byte " << int(out[i]) << " at " << i;
    }
  }
  ASSERT_FALSE(cells.empty());
  int top = cells.begin()->first.first, left = cells.begin()->first.second;
  int bottom = cells.rbegin()->first.first, right = cells.rbegin()->first.second;
  int width = right - left + 1, rows = bottom - top + 1;
  EXPECT_EQ(static_cast<size_t>(width * rows), cells.size());
  EXPECT_LE(right, 80);
  EXPECT_LE(bottom, 25);
  EXPECT_GE(width, 60);  // as wide as 25 rows of square half-cell pixels allow
  EXPECT_NEAR(4.0 / 3.0, width / (2.0 * rows), 0.05);

  const std::string red = "255;0;0", green = "0;255;0", blue = "0;0;255", yellow = "255;255;85";
  auto at = [&](int r, int c) { return cells[std::make_pair(r, c)]; };
  EXPECT_EQ(std::make_pair(red, red), at(top, left));
  EXPECT_EQ(std::make_pair(green, green), at(top, right));
  EXPECT_EQ(std::make_pair(blue, blue), at(bottom, left));
  EXPECT_EQ(std::make_pair(yellow, yellow), at(bottom, right));
  for (const auto& [place, colors] : cells)
    for (const auto& color : {colors.first, colors.second})
      EXPECT_TRUE(color == red || color == green || color == blue || color == yellow) << color;
}

// A label takes the last line, the picture fitted above it; an empty one
// changes nothing.
TEST(Screen, TerminalLabelTakesTheLastLine) {
  // Few colours: the drawing fits in the pipe.
  Bytes picture(64000), dac = test_palette();
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = i < 32000 ? 1 : 2;
  const std::string none, label = "x 8-327 of 640, y 0-199 of 400";
  const std::string plain = terminal_output(picture, dac, nullptr);
  EXPECT_EQ(plain, terminal_output(picture, dac, &none));

  const std::string out = terminal_output(picture, dac, &label);
  std::vector<std::pair<int, int>> moves;
  for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    int row = 0, column = 0, length = 0;
    if (sscanf(out.c_str() + i, "\x1b[%d;%dH%n", &row, &column, &length) == 2 && length > 0)
      moves.emplace_back(row, column);
  }
  ASSERT_GE(moves.size(), 2u);
  const auto [labelrow, labelcolumn] = moves.back();
  EXPECT_EQ(25, labelrow);
  moves.pop_back();
  // The picture's rows: one fewer, none on the label's line, the label
  // under the picture's left edge.
  EXPECT_EQ(24u, moves.size());
  for (const auto& [row, column] : moves) {
    EXPECT_LT(row, 25);
    EXPECT_EQ(labelcolumn, column);
  }
  const size_t at = out.rfind(label);
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(std::string::npos, out.find("\u2580", at));
}

// The label names the part of a larger picture at each wait as the view
// moves, in the plain view and in a preview; a picture that fits the
// screen, and every view after a larger one, gets none.
TEST(Screen, LabelNamesThePartOfALargerPictureSeen) {
  TempDir dir;
  const Bytes palette = file_palette();
  auto pattern = [](int width, int height) {
    Bytes p(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i % 240);
    return p;
  };
  std::string why;
  Bytes png = picture::encode_picture(picture::PictureFormat::Png, pattern(640, 400).data(), 640,
                                      400, palette.data(), why);
  ASSERT_FALSE(png.empty()) << why;
  testing_support::write_bytes(dir / "big.png", png);
  testing_support::write_bytes(dir / "TALL.RAW", pattern(320, 240));
  testing_support::write_bytes(dir / "TALL.PAL", palette);
  testing_support::write_bytes(dir / "PIC.RAW", test_picture());
  testing_support::write_bytes(dir / "PIC.PAL", palette);

  const std::string up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D",
                    home = "\x1b[H", end = "\x1b[F", pgup = "\x1b[5~", pgdn = "\x1b[6~";
  const std::string whole = "x 0-319 of 640, y 0-199 of 400";
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> labels;
  } cases[] = {
      {{"big.png"},
       right + right + pgdn + end + left + up + pgup + home + "x",
       {whole, "x 8-327 of 640, y 0-199 of 400", "x 16-335 of 640, y 0-199 of 400",
        "x 16-335 of 640, y 200-399 of 400", "x 320-639 of 640, y 200-399 of 400",
        "x 312-631 of 640, y 200-399 of 400", "x 312-631 of 640, y 192-391 of 400",
        "x 312-631 of 640, y 0-199 of 400", whole}},
      // SPACE shows the other picture at the same place.
      {{"big.png", "PIC.PAL", "/F", "fit.png"},
       "\r" + right + " " + down + "xy",
       {whole, "x 8-327 of 640, y 0-199 of 400", "x 8-327 of 640, y 0-199 of 400",
        "x 8-327 of 640, y 8-207 of 400"}},
      {{"TALL.RAW"},
       down + end + "x",
       {"x 0-319 of 320, y 0-199 of 240", "x 0-319 of 320, y 8-207 of 240",
        "x 0-319 of 320, y 40-239 of 240"}},
      // Any key ends the view of a picture that fits.
      {{"PIC.RAW"}, right + "x", {""}},
  };
  for (const auto& c : cases) {
    InProcess io(c.keys);
    RecordingPresenter presenter;
    Presenting installed(presenter);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(a[0] == '/' ? a : dir / a);
    int status = run_morva(args);
    EXPECT_EQ(0, status) << c.args[0] << io.console.err;
    EXPECT_EQ(c.labels, presenter.labels) << c.args.size() << " " << c.args[0];
    EXPECT_EQ(presenter.labels.size(), presenter.shown_memory.size());
  }
  // The box cutters' view after them: no label left over.
  InProcess io("x");
  RecordingPresenter presenter;
  Presenting installed(presenter);
  Bytes picture = test_picture(), dac = test_palette();
  nivar::view_picture(picture.data(), dac.data());
  EXPECT_EQ(std::vector<std::string>{""}, presenter.labels);
}

// The built program, as a user runs it: status, bytes, the snapshot.
TEST(Screen, ProgramLeavesSnapshotOfThePlainView) {
  TempDir dir;
  Bytes picture = test_picture(), palette = file_palette(), unused(768, 0x80);
  testing_support::write_bytes(dir / "PIC.RAW", picture);
  testing_support::write_bytes(dir / "PIC.PAL", palette);
  testing_support::write_bytes(dir / "FREE.PAL", unused);
  struct Case {
    std::vector<std::string> args;
    const Bytes& palette;
  } cases[] = {{{"PIC.RAW"}, palette}, {{"pic.raw", "FREE.PAL"}, unused}};
  int n = 0;
  for (const auto& c : cases) {
    std::string shots = dir / ("shots" + std::to_string(++n));
    auto r = testing_support::run(MORVA_BIN, c.args, "x", dir.path(), {"VGA13H_SNAPSHOT=" + shots});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(LOADING + "\r", r.out);
    EXPECT_EQ("", r.err);
    expect_snapshot(shots + "/0001.png", picture, c.palette);
    EXPECT_FALSE(testing_support::exists(shots + "/0002.png"));
  }
}

}  // namespace
