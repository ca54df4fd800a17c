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
              int timeoutSeconds) {
  RunResult result;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return result;

  std::vector<std::string> envstrings;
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
    envstrings.push_back(entry);
  }
  if (!overridden("VGA13H_DISPLAY=")) envstrings.push_back("VGA13H_DISPLAY=none");
  for (const auto& e : env) envstrings.push_back(e);

  pid_t pid = fork();
  if (pid == 0) {
    // As a shell starts a command, even when the tests run in the
    // background (where SIGINT and SIGQUIT are ignored) or under nohup.
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGPIPE}) signal(sig, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envstrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  int infd = in[1];
  if (input.empty()) {
    close(infd);
    infd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outopen = true, erropen = true;
  char buffer[65536];
  while (outopen || erropen) {
    struct pollfd fds[3];
    int n = 0;
    int outi = -1, erri = -1, ini = -1;
    if (outopen) {
      fds[n] = {out[0], POLLIN, 0};
      outi = n++;
    }
    if (erropen) {
      fds[n] = {err[0], POLLIN, 0};
      erri = n++;
    }
    if (infd >= 0) {
      fds[n] = {infd, POLLOUT, 0};
      ini = n++;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (outi >= 0 && fds[outi].revents) {
      ssize_t r = read(out[0], buffer, sizeof buffer);
      if (r <= 0)
        outopen = false;
      else
        result.out.append(buffer, r);
    }
    if (erri >= 0 && fds[erri].revents) {
      ssize_t r = read(err[0], buffer, sizeof buffer);
      if (r <= 0)
        erropen = false;
      else
        result.err.append(buffer, r);
    }
    if (ini >= 0 && fds[ini].revents) {
      ssize_t w = write(infd, input.data() + written, input.size() - written);
      if (w <= 0) {
        close(infd);
        infd = -1;
      } else if ((written += w) == input.size()) {
        close(infd);
        infd = -1;
      }
    }
  }
  if (infd >= 0) close(infd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  bool timedout = std::chrono::steady_clock::now() >= deadline;
  result.status = (!timedout && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

InProcess::InProcess(std::string keys)
    : keyboard(std::move(keys)),
      presenter_(platform::makenonepresenter()),
      previousConsole_(platform::installconsole(&console)),
      previousKeyboard_(platform::installkeyboard(&keyboard)),
      previousPresenter_(platform::installpresenter(presenter_.get())) {}

InProcess::~InProcess() {
  platform::endgraphics();
  platform::installpresenter(previousPresenter_);
  platform::installconsole(previousConsole_);
  platform::installkeyboard(previousKeyboard_);
}

TempDir::TempDir() {
  char pattern[] = "/tmp/vga13h-test-XXXXXX";
  path_ = mkdtemp(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> readbytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> foldernames(const std::string& folder) {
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

std::string onpath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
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
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw std::runtime_error("fixture missing: " + path);
  return path;
}

std::vector<std::uint8_t> readfixture(const std::string& relative) {
  return readbytes(fixture(relative));
}

}  // namespace testing_support
