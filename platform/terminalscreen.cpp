// The picture on a terminal: in the alternate screen, two pixels to a
// character cell (the upper half block in the upper pixel's color on the
// lower pixel's color), in 24-bit color, fitted to the terminal and drawn
// again when it is resized. The label of a part of a larger picture takes
// the last line, below the picture.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "vga/palette.h"

namespace platform {

namespace {

// Alternate screen (which saves the cursor), no cursor, no line wrap.
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[48;2;0;0;0m\x1b[2J";
// Colors off, the picture cleared with the cursor at the top (so that a
// terminal resized meanwhile has nothing of it to keep), line wrap and
// cursor back on, then the saved screen and cursor back.
constexpr char LEAVE[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

volatile int g_draw_fd = -1;
int g_resize_pipe[2] = {-1, -1};
struct sigaction g_old_resize;

void leave_on_signal() {
  if (g_draw_fd >= 0) {
    ssize_t ignored = ::write(g_draw_fd, LEAVE, sizeof LEAVE - 1);
    (void)ignored;
  }
}

void on_resize(int);

// Continued after a stop: the screen again, drawn anew as after a resize.
void enter_on_resume() {
  if (g_draw_fd < 0) return;
  ssize_t ignored = ::write(g_draw_fd, ENTER, sizeof ENTER - 1);
  (void)ignored;
  on_resize(0);
}

void on_resize(int) {
  int saved = errno;
  char byte = 1;
  ssize_t ignored = ::write(g_resize_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void write_all(int fd, const std::string& text) {
  platform::write_all(fd, text.data(), text.size());
}

class TerminalPresenter : public Presenter {
 public:
  explicit TerminalPresenter(int fd) : fd_(fd) {}
  ~TerminalPresenter() override { close(); }

  bool open() override {
    if (open_) return true;
    if (pipe2(g_resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &g_old_resize);
    g_draw_fd = fd_;
    cleanup_slot_ = add_signal_cleanup(leave_on_signal, enter_on_resume);
    write_all(fd_, ENTER);
    open_ = true;
    return true;
  }

  void set_label(const std::string& label) override { label_ = label; }

  void show(const std::uint8_t* memory, const std::uint8_t* dac) override {
    memory_ = memory;
    dac_ = dac;
    draw();
  }

  std::vector<int> wait(Keyboard& keyboard) override {
    int keys = keyboard.input_fd();
    if (keys < 0) return {};
    while (true) {
      struct pollfd fds[2] = {{keys, POLLIN, 0}, {g_resize_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return {};
      }
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(g_resize_pipe[0], drain, sizeof drain) > 0) {
        }
        draw();
      }
      if (fds[0].revents) return {};
    }
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    write_all(fd_, LEAVE);
    remove_signal_cleanup(cleanup_slot_);
    g_draw_fd = -1;
    sigaction(SIGWINCH, &g_old_resize, nullptr);
    ::close(g_resize_pipe[0]);
    ::close(g_resize_pipe[1]);
    g_resize_pipe[0] = g_resize_pipe[1] = -1;
  }

 private:
  void draw();

  int fd_;
  bool open_ = false;
  int cleanup_slot_ = -1;
  const std::uint8_t* memory_ = nullptr;
  const std::uint8_t* dac_ = nullptr;
  std::string label_;
};

void TerminalPresenter::draw() {
  if (!memory_) return;
  int columns = 80, rows = 25;
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  }
  const int screen_rows = rows;
  const bool labelled = !label_.empty() && rows >= 2;
  if (labelled) --rows;
  // A cell is about twice as tall as wide, so its two halves are square
  // pixels: fit a 4:3 area of width x (2 * cell_rows) of them.
  int width = std::min(columns, rows * 2 * 4 / 3);
  int cell_rows = std::min(rows, (width * 3 / 4 + 1) / 2);
  if (width < 1 || cell_rows < 1) return;
  int left = (columns - width) / 2, top = (rows - cell_rows) / 2;
  int height = 2 * cell_rows;

  std::string out = "\x1b[48;2;0;0;0m\x1b[2J";
  out.reserve(static_cast<size_t>(width) * cell_rows * 24);
  int last_foreground = -1, last_background = -1;
  auto color = [&](int y, int x) {
    return memory_[(y * SCREEN_HEIGHT / height) * SCREEN_WIDTH + x * SCREEN_WIDTH / width];
  };
  for (int row = 0; row < cell_rows; ++row) {
    out += format("\x1b[%d;%dH", top + row + 1, left + 1);
    for (int x = 0; x < width; ++x) {
      int fg = color(2 * row, x), bg = color(2 * row + 1, x);
      if (fg != last_foreground) {
        out += format("\x1b[38;2;%d;%d;%dm", vga::screen_eight_bits(dac_[3 * fg]),
                      vga::screen_eight_bits(dac_[3 * fg + 1]),
                      vga::screen_eight_bits(dac_[3 * fg + 2]));
        last_foreground = fg;
      }
      if (bg != last_background) {
        out += format("\x1b[48;2;%d;%d;%dm", vga::screen_eight_bits(dac_[3 * bg]),
                      vga::screen_eight_bits(dac_[3 * bg + 1]),
                      vga::screen_eight_bits(dac_[3 * bg + 2]));
        last_background = bg;
      }
      out += "\u2580";
    }
  }
  if (labelled) {
    // Plain characters (the label is ASCII), cut at the terminal's edge.
    out += format("\x1b[%d;%dH\x1b[38;2;170;170;170m\x1b[48;2;0;0;0m", screen_rows, left + 1);
    out += label_.substr(0, static_cast<size_t>(columns - left));
  }
  write_all(fd_, out);
}

}  // namespace

std::unique_ptr<Presenter> make_terminal_presenter(int fd) {
  return std::make_unique<TerminalPresenter>(fd);
}

}  // namespace platform
