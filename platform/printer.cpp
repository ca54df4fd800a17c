/*
 * Prints by piping each job into an lpr process. print() finds the program on PATH, spawns it with
 * the pipe as its standard input, writes the text and waits for the child to exit. printer() gives
 * the installed printer, or else a standard one made on first use.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "platform/files.h"

extern char** environ;

namespace platform {

namespace {

// The first executable file called `name` in a folder of PATH. Empty
// entries (the current folder) are passed over.
std::string find_on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start) {
      std::string candidate = folders.substr(start, end - start) + "/" + name;
      struct stat st;
      // A folder can carry execute permission too, hence the test for a regular file.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    // Behind the last entry this is size() + 1, which ends the loop.
    start = end + 1;
  }
  return {};
}

// A pipe whose ends lie above the standard descriptors, so that the child's
// dup2 onto 0 always takes effect.
bool make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    close(fds[i]);
    // A failed duplication leaves -1 here, and the code below then closes just the other end.
    fds[i] = moved;
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) close(fds[i]);
  return false;
}

class LprPrinter : public Printer {
 public:
  bool print(std::string_view text) override {
    std::string lpr = find_on_path("lpr");
    if (lpr.empty()) return false;
    int fds[2];
    if (!make_pipe(fds)) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on 0 loses close-on-exec, while both original ends keep it, so lpr holds no write
    // end that would hide the end of its input.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("lpr"), nullptr};
    pid_t pid;
    int failed = posix_spawn(&pid, lpr.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a read end still open here, writing to an lpr that has quit could block on a full pipe
    // instead of failing.
    close(fds[0]);
    if (failed) {
      close(fds[1]);
      return false;
    }

    // An lpr that quits without reading must not end this program.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Done after the spawn, since an ignored signal stays ignored across exec and lpr would
    // inherit that.
    sigaction(SIGPIPE, &ignore, &previous);
    write_all(fds[1], text.data(), text.size());
    // Must come before waitpid: lpr reads until the pipe closes, and both would wait forever.
    close(fds[1]);
    sigaction(SIGPIPE, &previous, nullptr);

    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }
};

Printer* g_installed = nullptr;

}  // namespace

std::unique_ptr<Printer> make_lpr_printer() { return std::make_unique<LprPrinter>(); }

Printer& printer() {
  if (g_installed) return *g_installed;
  static std::unique_ptr<Printer> standard = make_lpr_printer();
  return *standard;
}

// Ownership stays with the caller, who must keep the replacement alive while it is installed.
Printer* install_printer(Printer* replacement) {
  Printer* previous = g_installed;
  g_installed = replacement;
  return previous;
}

}  // namespace platform
