/*
 * Runs programs as child processes with captured output, and prepares the platform layer for code
 * run in-process. A child gets three pipes and a filtered environment; a poll loop then feeds its
 * input and drains both outputs until they close or time runs out, after which the child is
 * reaped. The in-process fixture swaps in its own console, keyboard and presenter and puts the
 * previous ones back when it ends. The remaining helpers handle temporary folders, file bytes,
 * program lookup and fixtures.
 */
#include "support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testing_support {

RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const std::string& input, const std::string& cwd, const std::vector<std::string>& env,
              int timeout_seconds) {
  RunResult result;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return result;

  std::vector<std::string> env_strings;
  // Compares names up to and including the equals sign, so PATH=/x replaces an inherited PATH=/bin
  // but leaves PATHEXT=1 alone. Entries of env must contain an equals sign: without one the
  // compared prefix is empty and matches every entry.
  auto overridden = [&env](const std::string& entry) {
    for (const auto& e : env)
      if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Tests see no display and no terminal unless they ask for one.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("VGA13H_", 0) == 0) continue;
    if (overridden(entry)) continue;
    env_strings.push_back(entry);
  }
  // The default applies only when the caller has not chosen a display, since the inherited VGA13H_
  // entries were dropped above.
  if (!overridden("VGA13H_DISPLAY=")) env_strings.push_back("VGA13H_DISPLAY=none");
  for (const auto& e : env) env_strings.push_back(e);

  pid_t pid = fork();
  if (pid == 0) {
    // As a shell starts a command, even when the tests run in the
    // background (where SIGINT and SIGQUIT are ignored) or under nohup.
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGPIPE}) signal(sig, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The copies on 0, 1 and 2 stay open. If the child kept the write end of its own input, it
    // would never see end of file there.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // 127 is what a shell reports for a command it cannot find. _exit leaves without flushing
    // stdio buffers or running exit handlers inherited from the test process.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop the child's ends, or its own copies of the write ends would keep both
  // outputs from reaching end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child may exit without reading its input. Writing to it then fails with an error, handled in
  // the loop, instead of killing the test process. The setting stays in force after the call.
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  int in_fd = in[1];
  // With nothing to send, closing at once lets the child see end of file on its first read.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool out_open = true, err_open = true;
  char buffer[65536];
  // Both outputs are watched together, so a child that fills one pipe is not left blocked while
  // the parent waits on the other. Unsent input does not keep the loop going.
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    // The poll array holds only the open descriptors, so positions shift from round to round; -1
    // marks one not polled this time.
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out_open) {
      fds[n] = {out[0], POLLIN, 0};
      out_slot = n++;
    }
    if (err_open) {
      fds[n] = {err[0], POLLIN, 0};
      err_slot = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_slot = n++;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // After an interrupted poll the revents are still the zeros set above, so the checks below do
    // nothing and the next round recomputes the time left.
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    // Any event leads to a read, including a hang-up without data: the read then returns 0 and
    // closes this side of the loop.
    if (out_slot >= 0 && fds[out_slot].revents) {
      ssize_t r = read(out[0], buffer, sizeof buffer);
      if (r <= 0)
        out_open = false;
      else
        result.out.append(buffer, r);
    }
    if (err_slot >= 0 && fds[err_slot].revents) {
      ssize_t r = read(err[0], buffer, sizeof buffer);
      if (r <= 0)
        err_open = false;
      else
        result.err.append(buffer, r);
    }
    if (in_slot >= 0 && fds[in_slot].revents) {
      ssize_t w = write(in_fd, input.data() + written, input.size() - written);
      if (w <= 0) {
        close(in_fd);
        in_fd = -1;
      } else if ((written += w) == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The clock decides, so a child that exits normally but at or after the deadline also gets -1.
  // So does one ended by a signal.
  bool timed_out = std::chrono::steady_clock::now() >= deadline;
  result.status = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

// Members are initialised in the order of their declaration. console, keyboard and presenter_ come
// before the previous_ pointers, so each is complete when its address is installed.
InProcess::InProcess(std::string keys)
    : keyboard(std::move(keys)),
      presenter_(platform::make_none_presenter()),
      previous_console_(platform::install_console(&console)),
      previous_keyboard_(platform::install_keyboard(&keyboard)),
      previous_presenter_(platform::install_presenter(presenter_.get())) {}

InProcess::~InProcess() {
  // Graphics mode ends while this object's presenter is still installed. The previous devices
  // return before the members they replace are destroyed.
  platform::end_graphics();
  platform::install_presenter(previous_presenter_);
  platform::install_console(previous_console_);
  platform::install_keyboard(previous_keyboard_);
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable array.
  char pattern[] = "/tmp/vga13h-test-XXXXXX";
  path_ = mkdtemp(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the folder, which would block the removal. The
  // error_code forms keep a failure from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Stream buffer iterators take every byte, white space included. A file that cannot be opened
  // gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string on_path(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // For /usr/bin:/bin the pieces are 0 to 8 and 9 to 13; start then becomes 14, past the size of
  // 13, and the loop ends.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string fixture(const std::string& relative) {
  std::string path = std::string(FIXTURES_DIR) + "/" + relative;
  struct stat st;
  // A folder of that name is refused too, as only regular files count.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error("fixture missing: " + path);
  return path;
}

std::vector<std::uint8_t> read_fixture(const std::string& relative) {
  return read_bytes(fixture(relative));
}

}  // namespace testing_support
