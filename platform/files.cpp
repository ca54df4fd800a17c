#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Temporary files not yet renamed, for the signal handler to remove.
constexpr int MAXTEMPORARIES = 8;
constexpr std::size_t TEMPORARYROOM = 4096;  // PATH_MAX: longer ones cannot be made
char g_temporaries[MAXTEMPORARIES][TEMPORARYROOM];
volatile bool g_temporaryused[MAXTEMPORARIES];

void removetemporaries() {
  for (int i = 0; i < MAXTEMPORARIES; ++i)
    if (g_temporaryused[i]) unlink(g_temporaries[i]);
}

// Called with the signals held. -1 when no slot is free (the file is then
// only removed on the normal ways out).
int registertemporary(const std::string& path) {
  static bool registered = false;
  if (!registered) registered = addsignalcleanup(removetemporaries) >= 0;
  if (path.size() >= TEMPORARYROOM) return -1;
  for (int i = 0; i < MAXTEMPORARIES; ++i) {
    if (g_temporaryused[i]) continue;
    memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
    g_temporaryused[i] = true;
    return i;
  }
  return -1;
}

void forgettemporary(int& slot) {
  if (slot >= 0) g_temporaryused[slot] = false;
  slot = -1;
}

bool entryexists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `component` without regard to
// case; the first in sorted order when several do, empty when none does.
std::string findcaseless(const std::string& folder, const std::string& component) {
  std::string best;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return best;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) != 0) continue;
    if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

}  // namespace

std::string hostname(const std::string& name) {
  std::string result = name;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string resolvename(const std::string& name) {
  std::string path = hostname(name);
  if (path.empty() || entryexists(path)) return path;

  std::string result;
  size_t position = 0;
  if (path[0] == '/') {
    result = "/";
    position = 1;
  }
  bool matching = true;
  while (position <= path.size()) {
    size_t slash = path.find('/', position);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(position, slash - position);
    position = slash + 1;
    if (component.empty()) {
      if (slash == path.size()) break;
      continue;
    }
    std::string folder = result;
    std::string candidate = folder + component;
    if (matching && !entryexists(candidate) && component != "." && component != "..") {
      std::string found = findcaseless(folder, component);
      if (!found.empty()) {
        candidate = folder + found;
      } else {
        matching = false;
      }
    }
    result = candidate;
    if (slash < path.size()) result += '/';
  }
  return result;
}

std::string shownname(const std::string& name) { return shown(resolvename(name)); }

namespace {

// A path parted at its last slash: the folder (empty, or ending in '/')
// and the last component.
struct PathParts {
  std::string folder, base;
};

PathParts splitpath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The folder's real path and the last component: where a new file of that
// name would be made.
std::string placeof(const std::string& path) {
  PathParts parts = splitpath(path);
  char* real = realpath(parts.folder.empty() ? "." : parts.folder.c_str(), nullptr);
  if (!real) return path;
  std::string place = std::string(real) + "/" + parts.base;
  free(real);
  return place;
}

}  // namespace

bool samefile(const std::string& first, const std::string& second) {
  std::string a = resolvename(first), b = resolvename(second);
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return placeof(a) == placeof(b);
}

bool fileexists(const std::string& name) {
  struct stat st;
  std::string path = resolvename(name);
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int openforreading(const std::string& name) {
  std::string path = resolvename(name);
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::size_t readall(int fd, std::uint8_t* buffer, std::size_t count) {
  size_t total = 0;
  while (total < count) {
    ssize_t n = ::read(fd, buffer + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

bool writeall(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ReplacingFile::~ReplacingFile() { abandon(); }

bool ReplacingFile::open(const std::string& name) {
  abandon();
  failed_ = false;
  direct_ = false;
  used_ = 0;
  target_ = resolvename(name);
  if (target_.empty() || target_.back() == '/') return false;
  // Through a link to a file: the file is replaced, the link stays.
  if (char* real = realpath(target_.c_str(), nullptr)) {
    struct stat link;
    if (lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) target_ = real;
    free(real);
  }
  struct stat old;
  bool replacing = stat(target_.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return false;
  if (replacing && !S_ISREG(old.st_mode)) {
    // A device or FIFO is written into, never replaced by a file.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    direct_ = fd_ >= 0;
    return direct_;
  }

  PathParts parts = splitpath(target_);
  // The temporary name must fit where the target's longest name fits.
  std::string pattern = parts.folder + "." + parts.base.substr(0, NAME_MAX - 8) + ".XXXXXX";
  {
    // Made and recorded in one step, so a signal cannot leave it behind.
    SignalHold hold;
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    temporary_ = pattern;
    slot_ = registertemporary(temporary_);
  }
  mode_t mode;
  if (replacing) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  return true;
}

bool ReplacingFile::drain() {
  if (failed_ || fd_ < 0) return false;
  if (!writeall(fd_, buffer_, used_)) {
    failed_ = true;
    return false;
  }
  used_ = 0;
  return true;
}

bool ReplacingFile::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    if (used_ == sizeof buffer_ && !drain()) return false;
    size_t chunk = std::min(size, sizeof buffer_ - used_);
    memcpy(buffer_ + used_, bytes, chunk);
    used_ += chunk;
    bytes += chunk;
    size -= chunk;
  }
  return !failed_;
}

bool ReplacingFile::finish() {
  if (fd_ < 0) return finished_;
  bool ok = drain();
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok) abandon();
  finished_ = ok;
  return ok;
}

bool ReplacingFile::replace() {
  if (!finished_) return false;
  finished_ = false;
  if (direct_) return true;
  SignalHold hold;
  bool ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temporary_.c_str());
  forgettemporary(slot_);
  temporary_.clear();
  return ok;
}

bool ReplacingFile::commit() { return finish() && replace(); }

void ReplacingFile::abandon() {
  finished_ = false;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    SignalHold hold;
    ::unlink(temporary_.c_str());
    forgettemporary(slot_);
    temporary_.clear();
  }
}

ReplacingFile* commitpair(ReplacingFile& first, ReplacingFile& second) {
  ReplacingFile* failed = !first.finish() ? &first : !second.finish() ? &second : nullptr;
  if (!failed) {
    // Nothing that ends the program comes between the two renames.
    SignalHold hold;
    if (!first.replace())
      failed = &first;
    else if (!second.replace())
      failed = &second;
  }
  if (failed) {
    first.abandon();
    second.abandon();
  }
  return failed;
}

std::size_t writefile(const std::string& name, const std::uint8_t* data, std::size_t count) {
  ReplacingFile file;
  if (!file.open(name) || !file.write(data, count) || !file.commit()) return 0;
  return count;
}

}  // namespace platform
