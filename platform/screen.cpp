#include "platform/screen.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/terminal.h"

namespace platform {

namespace {

std::string& screen_label() {
  static std::string label;
  return label;
}

class NonePresenter : public Presenter {
 public:
  bool open() override { return true; }
  void show(const std::uint8_t*, const std::uint8_t*) override {}
  std::vector<int> wait(Keyboard&) override { return {}; }
  void close() override {}
  bool shows() const override { return false; }
};

// Stands in for the keyboard while graphics mode is on: each key the
// program waits for is preceded by showing the screen, and comes from the
// presenter or, through it, from the keyboard underneath.
class GraphicsKeyboard : public Keyboard {
 public:
  GraphicsKeyboard(Keyboard& under, Presenter& presenter, const std::uint8_t* memory,
                   const std::uint8_t* dac)
      : under_(under), presenter_(presenter), memory_(memory), dac_(dac) {}

  int read_key() override;
  // Why a snapshot could not be written, or empty.
  const std::string& snapshot_failure() const { return snapshot_failure_; }

 private:
  void snapshot();

  Keyboard& under_;
  Presenter& presenter_;
  const std::uint8_t* memory_;
  const std::uint8_t* dac_;
  // The scan code of an extended key that came from the presenter.
  std::deque<int> queued_;
  // The keyboard gave the 0 of an extended key; its scan code follows.
  bool second_code_ = false;
  std::string snapshot_failure_;
};

int GraphicsKeyboard::read_key() {
  if (!queued_.empty()) {
    int code = queued_.front();
    queued_.pop_front();
    return code;
  }
  if (second_code_) {
    second_code_ = false;
    return under_.read_key();
  }
  snapshot();
  presenter_.set_label(screen_label());
  presenter_.show(memory_, dac_);
  // Raw from the wait through the read, so no keystroke meets a cooked,
  // echoing terminal in between.
  RawMode raw(under_.input_fd());
  std::vector<int> codes = presenter_.wait(under_);
  if (codes.empty()) {
    int code = under_.read_key();
    second_code_ = code == 0;
    return code;
  }
  queued_.assign(codes.begin() + 1, codes.end());
  return codes.front();
}

bool make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The highest number of a snapshot already in the folder (a name of
// digits and ".png"), 0 when there is none.
int last_snapshot(const std::string& folder) {
  int highest = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    size_t digits = strspn(name, "0123456789");
    if (digits == 0 || digits > 9 || strcmp(name + digits, ".png") != 0) continue;
    highest = std::max(highest, atoi(name));
  }
  closedir(dir);
  return highest;
}

// Numbered per folder, on from the highest number in it, so that a second
// run adds to the first one's pictures instead of writing over them.
void GraphicsKeyboard::snapshot() {
  static std::string folder;
  static int number = 0;
  const char* setting = getenv("VGA13H_SNAPSHOT");
  if (!setting || !*setting) return;
  if (folder != setting) {
    folder = setting;
    number = last_snapshot(folder);
  }
  std::string path = format("%s/%04d.png", folder.c_str(), ++number);
  if (!make_folders(folder) || !write_snapshot(path, memory_, dac_)) {
    if (snapshot_failure_.empty())
      snapshot_failure_ = "VGA13H_SNAPSHOT: cannot write " + shown(path) + "\n";
  }
}

bool has_display() {
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

struct Graphics {
  bool active = false;
  Presenter* presenter = nullptr;
  std::unique_ptr<Presenter> chosen;
  int tty_fd = -1;
  Keyboard* previous_keyboard = nullptr;
  std::unique_ptr<GraphicsKeyboard> keys;
};

Graphics& graphics() {
  static Graphics instance;
  return instance;
}

Presenter* g_installed = nullptr;

std::unique_ptr<Presenter> opened(std::unique_ptr<Presenter> owned) {
  if (owned && !owned->open()) owned.reset();
  return owned;
}

// The terminal to draw on: standard output, or the controlling terminal
// when the output goes elsewhere (the picture belongs on the screen, not
// in the file).
int terminal_fd(Graphics& g) {
  const char* term = getenv("TERM");
  if (term && strcmp(term, "dumb") == 0) return -1;
  if (isatty(1)) return 1;
  g.tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return g.tty_fd;
}

// The forced presenter: "window", "terminal", "none", or empty for the
// choice by what is there; any other value ends the run.
std::string forced_display() {
  const char* setting = getenv("VGA13H_DISPLAY");
  std::string forced = setting ? setting : "";
  if (!forced.empty() && forced != "window" && forced != "terminal" && forced != "none")
    fatal("\rVGA13H_DISPLAY=%s: use window, terminal or none!\n\r", shown(forced).c_str());
  return forced;
}

std::unique_ptr<Presenter> choose_presenter(Graphics& g) {
  const std::string forced = forced_display();
  std::unique_ptr<Presenter> presenter;
  if (forced == "none") return opened(make_none_presenter());
  if (forced == "window" || (forced != "terminal" && has_display()))
    presenter = opened(make_window_presenter());
  if (!presenter) {
    int fd = terminal_fd(g);
    if (fd >= 0) presenter = opened(make_terminal_presenter(fd));
  }
  if (!presenter) presenter = opened(make_none_presenter());
  return presenter;
}

}  // namespace

void check_display_setting() { forced_display(); }

std::unique_ptr<Presenter> make_none_presenter() { return std::make_unique<NonePresenter>(); }

void begin_graphics(const std::uint8_t* memory, const std::uint8_t* dac) {
  Graphics& g = graphics();
  if (g.active) return;
  console().flush();
  if (g_installed && g_installed->open()) {
    g.presenter = g_installed;
  } else {
    g.chosen = choose_presenter(g);
    g.presenter = g.chosen.get();
  }
  screen_label().clear();
  g.keys = std::make_unique<GraphicsKeyboard>(keyboard(), *g.presenter, memory, dac);
  g.previous_keyboard = install_keyboard(g.keys.get());
  g.active = true;
}

void end_graphics() {
  Graphics& g = graphics();
  if (!g.active) return;
  g.active = false;
  screen_label().clear();
  install_keyboard(g.previous_keyboard);
  g.presenter->close();
  g.chosen.reset();
  g.presenter = nullptr;
  if (g.tty_fd >= 0) {
    ::close(g.tty_fd);
    g.tty_fd = -1;
  }
  std::string failure = g.keys->snapshot_failure();
  g.keys.reset();
  if (!failure.empty()) console().write_error(failure);
}

bool in_graphics() { return graphics().active; }

bool screen_shows() {
  const Graphics& g = graphics();
  const char* snapshots = getenv("VGA13H_SNAPSHOT");
  return g.active && (g.presenter->shows() || (snapshots && *snapshots));
}

void set_screen_label(const std::string& label) { screen_label() = label; }

Presenter* install_presenter(Presenter* replacement) {
  Presenter* previous = g_installed;
  g_installed = replacement;
  return previous;
}

Scale whole_scale(int width, int height) {
  int most_x = width / SCREEN_WIDTH, most_y = height / SCREEN_HEIGHT;
  if (most_x < 1 || most_y < 1) return {1, 1};
  // A 4:3 monitor draws the 200 rows as tall as 240 square pixels would be:
  // y should be 6/5 of x. Take the tallest y, the x nearest to 5/6 of it,
  // and then the y nearest to 6/5 of that x.
  int x = std::clamp((5 * most_y + 3) / 6, 1, most_x);
  int y = std::clamp((6 * x + 2) / 5, 1, most_y);
  return {x, y};
}

}  // namespace platform
