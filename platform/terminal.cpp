#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform {

namespace {

constexpr int MAX_CLEANUPS = 8;
struct Cleanup {
  void (*volatile leave)() = nullptr;
  void (*volatile resume)() = nullptr;
};
Cleanup g_cleanups[MAX_CLEANUPS];
bool g_handlers_installed = false;

// The signals sent from outside whose default ends the program (the
// real-time ones too). Faults (SIGSEGV and the like) cannot wait: held,
// the kernel ends the program at once.
constexpr int ENDING_SIGNALS[] = {SIGHUP,   SIGINT,    SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGTERM,  SIGUSR1,   SIGUSR2, SIGXCPU, SIGXFSZ,
                                  SIGPROF,  SIGVTALRM, SIGIO,   SIGPWR,  SIGABRT,
#ifdef SIGSTKFLT
                                  SIGSTKFLT
#endif
};
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS};

// The signals that end or stop the program, which SignalHold holds and
// each handler holds while it runs.
sigset_t held_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : ENDING_SIGNALS) sigaddset(&held, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held, sig);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&held, sig);
  return held;
}

// The termios of a terminal in raw mode, for the signal handlers.
volatile int g_raw_fd = -1;
struct termios g_saved_termios;
struct termios g_raw_termios;

// stopping: only the actions that are undone on continuing.
void leave_all(bool stopping) {
  for (int i = MAX_CLEANUPS - 1; i >= 0; --i)
    if (g_cleanups[i].leave && (!stopping || g_cleanups[i].resume)) g_cleanups[i].leave();
  if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_saved_termios);
}

void on_signal(int sig) {
  leave_all(false);
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_stop(int);

void catch_stop() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// Gives the terminal back, stops as the default action would, and takes
// the terminal again once continued.
void on_stop(int) {
  int saved = errno;
  leave_all(true);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here again after SIGCONT.
  catch_stop();
  if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_raw_termios);
  for (int i = 0; i < MAX_CLEANUPS; ++i)
    if (g_cleanups[i].resume) g_cleanups[i].resume();
  errno = saved;
}

bool ignored(int sig) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  return old.sa_handler == SIG_IGN;  // keep what nohup and friends set
}

void install_handlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  auto handle = [](int sig) {
    if (ignored(sig)) return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    // A second signal waits until the first one's cleanup is done.
    action.sa_mask = held_signals();
    sigaction(sig, &action, nullptr);
  };
  for (int sig : ENDING_SIGNALS) handle(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
  // The crashes too: a picture on the terminal must not outlive the program.
  for (int sig : FAULT_SIGNALS) handle(sig);
  if (!ignored(SIGTSTP)) catch_stop();
}

}  // namespace

RawMode::RawMode(int fd) : fd_(fd) {
  struct termios current;
  // Inside another RawMode the outer one keeps the modes to go back to.
  if (g_raw_fd >= 0 || !isatty(fd) || tcgetattr(fd, &current) != 0) return;
  install_handlers();
  g_saved_termios = current;
  struct termios raw = current;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_termios = raw;
  SignalHold hold;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  g_raw_fd = fd;
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  SignalHold hold;
  tcsetattr(fd_, TCSANOW, &g_saved_termios);
  g_raw_fd = -1;
}

int add_signal_cleanup(void (*leave)(), void (*resume)()) {
  install_handlers();
  SignalHold hold;
  for (int i = 0; i < MAX_CLEANUPS; ++i) {
    if (!g_cleanups[i].leave && !g_cleanups[i].resume) {
      g_cleanups[i].resume = resume;
      g_cleanups[i].leave = leave;
      return i;
    }
  }
  return -1;
}

void remove_signal_cleanup(int slot) {
  if (slot < 0 || slot >= MAX_CLEANUPS) return;
  SignalHold hold;
  g_cleanups[slot].leave = nullptr;
  g_cleanups[slot].resume = nullptr;
}

SignalHold::SignalHold() {
  sigset_t held = held_signals();
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace platform
