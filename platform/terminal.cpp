#include "platform/terminal.h"

#include <csignal>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxCleanups = 8;
void (*volatile g_cleanups[kMaxCleanups])() = {};
bool g_handlers_installed = false;

// The termios of a terminal in raw mode, for the signal handler.
volatile int g_raw_fd = -1;
struct termios g_saved_termios;

void restoreterminalmode() {
  if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_saved_termios);
}

void onsignal(int sig) {
  for (int i = kMaxCleanups - 1; i >= 0; --i)
    if (g_cleanups[i]) g_cleanups[i]();
  restoreterminalmode();
  signal(sig, SIG_DFL);
  raise(sig);
}

void installhandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  // The crashes too: a picture on the terminal must not outlive the program.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS}) {
    struct sigaction action {};
    action.sa_handler = onsignal;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // keep what nohup and friends set
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

RawMode::RawMode(int fd) : fd_(fd) {
  struct termios current;
  // Inside another RawMode the outer one keeps the modes to go back to.
  if (g_raw_fd >= 0 || !isatty(fd) || tcgetattr(fd, &current) != 0) return;
  installhandlers();
  g_saved_termios = current;
  struct termios raw = current;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  g_raw_fd = fd;
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &g_saved_termios);
  g_raw_fd = -1;
}

int addsignalcleanup(void (*action)()) {
  installhandlers();
  for (int i = 0; i < kMaxCleanups; ++i) {
    if (!g_cleanups[i]) {
      g_cleanups[i] = action;
      return i;
    }
  }
  return -1;
}

void removesignalcleanup(int slot) {
  if (slot >= 0 && slot < kMaxCleanups) g_cleanups[slot] = nullptr;
}

}  // namespace platform
