// The picture in a window. The window library is opened when the first
// picture is shown: linked in, it would make every run load its dozens of
// libraries (about 8 ms a start), pictures or not.

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen.h"
#include "vga/palette.h"

namespace platform {

namespace {

// clang-format off
#define SDL_CALLS(X)                                                                          \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(GetDisplayUsableBounds) X(CreateWindow)      \
  X(DestroyWindow) X(HideWindow) X(SetWindowMinimumSize) X(GetWindowSurface)                  \
  X(UpdateWindowSurface) X(FillRect) X(CreateRGBSurfaceWithFormat) X(FreeSurface) X(UpperBlit) \
  X(PollEvent) X(StartTextInput) X(SetWindowTitle) X(Quit) X(GetCurrentVideoDriver)
// clang-format on

struct Sdl {
#define SDL_DECLARE(name) decltype(&::SDL_##name) name = nullptr;
  SDL_CALLS(SDL_DECLARE)
#undef SDL_DECLARE

  bool find(void* library) {
    bool found = true;
#define SDL_FIND(name) \
  found = found && (name = reinterpret_cast<decltype(name)>(dlsym(library, "SDL_" #name)));
    SDL_CALLS(SDL_FIND)
#undef SDL_FIND
    return found;
  }
};

// The calls, found with the first window; nullptr when the library or any
// call is missing. The library stays open for the rest of the run (it leaves
// threads behind).
Sdl* sdl() {
  static Sdl calls;
  static const bool found = [] {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return library && calls.find(library);
  }();
  return found ? &calls : nullptr;
}

// DOS codes of the keys that send no text: one code, or 0 and a scan code.
std::vector<int> codes_for_key(const SDL_Keysym& key) {
  bool ctrl = key.mod & KMOD_CTRL;
  bool num_lock = key.mod & KMOD_NUM;
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) return {key.sym - SDLK_a + 1};
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {keycode::Enter};
    case SDLK_ESCAPE: return {keycode::Esc};
    case SDLK_BACKSPACE: return {keycode::Backspace};
    case SDLK_TAB: return {keycode::Tab};
    case SDLK_UP: return {0, scan::Up};
    case SDLK_DOWN: return {0, scan::Down};
    case SDLK_LEFT: return {0, scan::Left};
    case SDLK_RIGHT: return {0, scan::Right};
    case SDLK_HOME: return {0, scan::Home};
    case SDLK_END: return {0, scan::End};
    case SDLK_PAGEUP: return {0, scan::PageUp};
    case SDLK_PAGEDOWN: return {0, scan::PageDown};
    case SDLK_INSERT: return {0, scan::Insert};
    case SDLK_DELETE: return {0, scan::Delete};
    case SDLK_F11: return {0, scan::F11};
    case SDLK_F12: return {0, scan::F12};
    default: break;
  }
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) return {0, scan::F1 + (key.sym - SDLK_F1)};
  if (num_lock) return {};  // the keypad sends digits as text
  switch (key.sym) {
    case SDLK_KP_7: return {0, scan::Home};
    case SDLK_KP_8: return {0, scan::Up};
    case SDLK_KP_9: return {0, scan::PageUp};
    case SDLK_KP_4: return {0, scan::Left};
    case SDLK_KP_6: return {0, scan::Right};
    case SDLK_KP_1: return {0, scan::End};
    case SDLK_KP_2: return {0, scan::Down};
    case SDLK_KP_3: return {0, scan::PageDown};
    case SDLK_KP_0: return {0, scan::Insert};
    case SDLK_KP_PERIOD: return {0, scan::Delete};
    default: return {};
  }
}

std::string window_title() {
  std::string title = program_invocation_short_name;
  for (char& c : title) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return title;
}

class WindowPresenter : public Presenter {
 public:
  explicit WindowPresenter(Sdl& sdl) : sdl_(sdl) {}
  ~WindowPresenter() override { close(); }

  bool open() override;
  void set_label(const std::string& label) override;
  void show(const std::uint8_t* memory, const std::uint8_t* dac) override;
  std::vector<int> wait(Keyboard& keyboard) override;
  void close() override;

 private:
  void draw();

  Sdl& sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* scaled_ = nullptr;
  bool closed_ = false;
  const std::uint8_t* memory_ = nullptr;
  const std::uint8_t* dac_ = nullptr;
  std::string label_;
};

bool is_set(const char* name) {
  const char* value = getenv(name);
  return value && *value;
}

// A display server under load can refuse a connection for a moment. Left to
// itself the library would then try its other drivers and come up on one
// that shows nothing ("offscreen"), and the view would wait for a key in a
// window no one sees. So the driver of the display that is there is asked
// for (a user's own SDL_VIDEODRIVER still wins), a driver that shows nothing
// counts as a failure unless the user chose it, and the connection is tried
// again before the view falls back to the terminal.
bool start_video(Sdl& sdl) {
  bool x11 = is_set("DISPLAY"), wayland = is_set("WAYLAND_DISPLAY");
  if (x11 != wayland) sdl.SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  // The pixels are drawn here: the library's test of OpenGL for a faster
  // surface would load a GL driver and may create the window again under
  // another id after it has been shown.
  sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) usleep(100 * 1000);
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    const char* driver = sdl.GetCurrentVideoDriver();
    bool shows = driver && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
    if (shows || is_set("SDL_VIDEODRIVER")) return true;
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
  }
  return false;
}

bool WindowPresenter::open() {
  if (window_) return true;
  // Signals stay ours: Ctrl-C in the terminal ends the program, as always.
  sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_video(sdl_)) return false;
  Scale scale{2, 2};
  SDL_Rect usable;
  if (sdl_.GetDisplayUsableBounds(0, &usable) == 0)
    scale = whole_scale(usable.w * 9 / 10, usable.h * 9 / 10);
  window_ =
      sdl_.CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                        SCREEN_WIDTH * scale.x, SCREEN_HEIGHT * scale.y, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    sdl_.QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  sdl_.SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT);
  sdl_.StartTextInput();
  closed_ = false;
  label_.clear();
  return true;
}

// The program's name alone, as ever, when the whole picture is seen.
void WindowPresenter::set_label(const std::string& label) {
  if (!window_ || label == label_) return;
  label_ = label;
  std::string title = window_title();
  if (!label_.empty()) title += " - " + label_;
  sdl_.SetWindowTitle(window_, title.c_str());
}

void WindowPresenter::show(const std::uint8_t* memory, const std::uint8_t* dac) {
  memory_ = memory;
  dac_ = dac;
  draw();
}

// Each VGA pixel becomes a block of scale.x by scale.y window pixels,
// centered on black.
void WindowPresenter::draw() {
  if (!window_ || closed_ || !memory_) return;
  SDL_Surface* surface = sdl_.GetWindowSurface(window_);
  if (!surface) return;
  Scale scale = whole_scale(surface->w, surface->h);
  int width = SCREEN_WIDTH * scale.x, height = SCREEN_HEIGHT * scale.y;
  if (!scaled_ || scaled_->w != width || scaled_->h != height) {
    if (scaled_) sdl_.FreeSurface(scaled_);
    scaled_ = sdl_.CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled_) return;
  }
  Uint32 colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] = 0xff000000u | vga::screen_eight_bits(dac_[3 * i]) << 16 |
                vga::screen_eight_bits(dac_[3 * i + 1]) << 8 |
                vga::screen_eight_bits(dac_[3 * i + 2]);
  auto* pixels = static_cast<std::uint8_t*>(scaled_->pixels);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(pixels + y * scaled_->pitch);
    const std::uint8_t* source = memory_ + (y / scale.y) * SCREEN_WIDTH;
    for (int x = 0; x < width; ++x) row[x] = colors[source[x / scale.x]];
  }
  sdl_.FillRect(surface, nullptr, 0);
  SDL_Rect place{(surface->w - width) / 2, (surface->h - height) / 2, width, height};
  sdl_.UpperBlit(scaled_, nullptr, surface, &place);
  sdl_.UpdateWindowSurface(window_);
}

std::vector<int> WindowPresenter::wait(Keyboard& keyboard) {
  // Keys typed in the window and keys on standard input count alike; used-up
  // input reads as ESC, so a scripted run never waits on the window.
  while (true) {
    if (closed_ || !window_) return {keycode::Esc};
    int input = keyboard.input_fd();
    if (input < 0) return {};  // a code is ready already
    // The window's events are polled and standard input waited on: the
    // library's own wait would wake itself with an event sent to the window
    // over a second connection, which can reach the window after it is
    // destroyed and end the program with an X error.
    SDL_Event event;
    if (!sdl_.PollEvent(&event)) {
      pollfd p = {input, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return {};  // a key, or the end of input
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        sdl_.HideWindow(window_);
        return {keycode::Esc};
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
          sdl_.HideWindow(window_);
          return {keycode::Esc};
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          draw();
        break;
      case SDL_KEYDOWN: {
        std::vector<int> codes = codes_for_key(event.key.keysym);
        if (!codes.empty()) return codes;
        break;
      }
      case SDL_TEXTINPUT: {
        // Plain ASCII; other characters have no code page 437 key here.
        auto c = static_cast<unsigned char>(event.text.text[0]);
        if (c >= 32 && c < 127) return {c};
        break;
      }
      default: break;
    }
  }
}

void WindowPresenter::close() {
  if (scaled_) {
    sdl_.FreeSurface(scaled_);
    scaled_ = nullptr;
  }
  if (window_) {
    sdl_.DestroyWindow(window_);
    window_ = nullptr;
    sdl_.Quit();
  }
}

}  // namespace

std::unique_ptr<Presenter> make_window_presenter() {
  Sdl* library = sdl();
  if (!library) return nullptr;
  return std::make_unique<WindowPresenter>(*library);
}

}  // namespace platform
