#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Temporary files not yet renamed, for the signal handler to remove.
constexpr int MAX_TEMPORARIES = 8;
constexpr std::size_t TEMPORARY_ROOM = 4096;  // PATH_MAX: longer ones cannot be made
char g_temporaries[MAX_TEMPORARIES][TEMPORARY_ROOM];
volatile bool g_temporary_used[MAX_TEMPORARIES];

void remove_temporaries() {
  for (int i = 0; i < MAX_TEMPORARIES; ++i)
    if (g_temporary_used[i]) unlink(g_temporaries[i]);
}

// Called with the signals held. -1 when no slot is free (the file is then
// only removed on the normal ways out).
int register_temporary(const std::string& path) {
  static bool registered = false;
  if (!registered) registered = add_signal_cleanup(remove_temporaries) >= 0;
  if (path.size() >= TEMPORARY_ROOM) return -1;
  for (int i = 0; i < MAX_TEMPORARIES; ++i) {
    if (g_temporary_used[i]) continue;
    memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
    g_temporary_used[i] = true;
    return i;
  }
  return -1;
}

void forget_temporary(int& slot) {
  if (slot >= 0) g_temporary_used[slot] = false;
  slot = -1;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `component` without regard to
// case; the first in sorted order when several do, empty when none does.
std::string find_ignoring_case(const std::string& folder, const std::string& component) {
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

std::string resolve_name(const std::string& name) {
  std::string path = hostname(name);
  if (path.empty() || entry_exists(path)) return path;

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
    if (matching && !entry_exists(candidate) && component != "." && component != "..") {
      std::string found = find_ignoring_case(folder, component);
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

std::string shown_name(const std::string& name) { return shown(resolve_name(name)); }

namespace {

// A path parted at its last slash: the folder (empty, or ending in '/')
// and the last component.
struct PathParts {
  std::string folder, base;
};

PathParts split_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The folder's real path and the last component: where a new file of that
// name would be made.
std::string place_of(const std::string& path) {
  PathParts parts = split_path(path);
  char* real = realpath(parts.folder.empty() ? "." : parts.folder.c_str(), nullptr);
  if (!real) return path;
  std::string place = std::string(real) + "/" + parts.base;
  free(real);
  return place;
}

// Where writing `path` lands: symbolic links followed to their end, also
// when the last one points at nothing (a new file is made there, as cp
// does). A loop of links ends at a link, which open() refuses.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    std::string next(link, static_cast<size_t>(n));
    path = next[0] == '/' ? next : split_path(path).folder + next;
  }
  return path;
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names a file's temporaries take: ".NAME." and six characters of
// [A-Za-z0-9] (mkstemp's), cut so that they fit where NAME fits.
std::string temporary_prefix(const PathParts& parts) {
  return parts.folder + "." + parts.base.substr(0, NAME_MAX - 8) + ".";
}

bool is_temporary_name(const char* name, const std::string& prefix) {
  if (strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* rest = name + prefix.size();
  if (strlen(rest) != 6) return false;
  for (const char* c = rest; *c; ++c)
    if (!isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

int open_anyway(const std::string& path) {
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDONLY | flags);
  return fd >= 0 ? fd : ::open(path.c_str(), O_WRONLY | flags);
}

// Removes the temporary files of a target that no live process holds. A
// run holds each of its temporary files (and its kept old files) locked
// with flock for as long as it needs them, so what can be locked here was
// left by a run that ended without cleaning up (SIGKILL, a power loss).
void remove_stale(const PathParts& parts) {
  const std::string prefix = temporary_prefix(parts);
  const std::string entry_prefix = prefix.substr(parts.folder.size());
  std::vector<std::string> found;
  DIR* dir = opendir(parts.folder.empty() ? "." : parts.folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir))
    if (is_temporary_name(entry->d_name, entry_prefix))
      found.push_back(parts.folder + entry->d_name);
  closedir(dir);
  for (const std::string& path : found) {
    int fd = open_anyway(path);
    if (fd < 0) continue;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && same_inode(held, named))
      unlink(path.c_str());
    ::close(fd);
  }
}

bool flock_waiting(int fd) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Six characters of the temporary names' alphabet.
std::string random_suffix() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint8_t bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u +
                    static_cast<unsigned>(time(nullptr));
    for (auto& byte : bytes)
      byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  }
  std::string suffix;
  for (std::uint8_t byte : bytes) suffix += alphabet[byte % (sizeof alphabet - 1)];
  return suffix;
}

// Durability of a rename: the folder's entry written out.
void sync_folder(const std::string& path) {
  PathParts parts = split_path(path);
  int fd =
      ::open(parts.folder.empty() ? "." : parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// Opened on a file about to be replaced, so that its inode outlives the
// rename; -1 when it cannot be opened (the rename then frees it).
int hold_old(const std::string& path) {
  return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// A task run on a thread of its own that takes no signal (one that ends
// the run reaches the main thread, as it would without it), waited for at
// the end of the scope; run at once where no thread can be made.
class TaskBeside {
 public:
  TaskBeside(void (*task)(void*), void* argument) : task_(task), argument_(argument) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
      // Its tasks are a system call or two.
      pthread_attr_setstacksize(&attributes, 256 * 1024);
      started_ = pthread_create(&thread_, &attributes, run, this) == 0;
      pthread_attr_destroy(&attributes);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started_) task_(argument_);
  }
  ~TaskBeside() {
    if (started_) pthread_join(thread_, nullptr);
  }
  TaskBeside(const TaskBeside&) = delete;
  TaskBeside& operator=(const TaskBeside&) = delete;

 private:
  static void* run(void* self) {
    auto* beside = static_cast<TaskBeside*>(self);
    beside->task_(beside->argument_);
    return nullptr;
  }
  void (*task_)(void*);
  void* argument_;
  pthread_t thread_{};
  bool started_ = false;
};

// Syncs the folders, and meanwhile closes the replaced files held open,
// each on a thread of its own: freeing a file's blocks can wait for the
// disk (a discard) about as long as a sync does, so they all go side by
// side rather than one after the other.
void sync_folders_closing(const std::vector<std::string>& folders, std::vector<int>& held) {
  auto close_one = [](void* fd) { ::close(*static_cast<int*>(fd)); };
  std::vector<std::unique_ptr<TaskBeside>> closers;
  for (int& fd : held) closers.push_back(std::make_unique<TaskBeside>(close_one, &fd));
  for (const std::string& folder : folders) sync_folder(folder);
}

// A file system that cannot sync (some special ones) says so; that is no
// failed write.
bool synced(int fd) {
  return fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// Writes into a device or FIFO: a FIFO whose reader has gone fails the
// write (EPIPE) instead of ending the program with SIGPIPE.
bool write_into(int fd, const void* data, std::size_t size) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  bool ok = write_all(fd, data, size);
  if (!ok && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
    struct timespec now {};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

std::string written_place(const std::string& name) {
  return place_of(follow_links(resolve_name(name)));
}

bool same_file(const std::string& first, const std::string& second) {
  std::string a = resolve_name(first), b = resolve_name(second);
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return same_inode(sa, sb);
  return written_place(a) == written_place(b);
}

bool file_exists(const std::string& name) {
  struct stat st;
  std::string path = resolve_name(name);
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int open_for_reading(const std::string& name) {
  std::string path = resolve_name(name);
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::size_t read_all(int fd, std::uint8_t* buffer, std::size_t count) {
  size_t total = 0;
  while (total < count) {
    ssize_t n = ::read(fd, buffer + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

bool write_all(int fd, const void* data, std::size_t size) {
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
  target_ = resolve_name(name);
  if (target_.empty() || target_.back() == '/') return false;
  // Through a link: what it points at is written, the link stays.
  target_ = follow_links(target_);
  struct stat old;
  if (lstat(target_.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) return false;  // a loop
  bool replacing = stat(target_.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return false;
  if (replacing && !S_ISREG(old.st_mode)) {
    // A device or FIFO is written into, never replaced by a file.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    direct_ = fd_ >= 0;
    return direct_;
  }

  PathParts parts = split_path(target_);
  remove_stale(parts);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    if (attempt == 100) return false;
    std::string pattern = temporary_prefix(parts) + "XXXXXX";
    {
      // Made and recorded in one step, so a signal cannot leave it behind.
      SignalHold hold;
      fd_ = mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0) return false;
      temporary_ = pattern;
      slot_ = register_temporary(temporary_);
    }
    // Locked, it is no stale file to another run; one that took it for
    // one before the lock (and removed it) makes this run try again.
    // Where files cannot be locked the file goes ahead unlocked.
    struct stat held, named;
    if (!flock_waiting(fd_) || (fstat(fd_, &held) == 0 && lstat(temporary_.c_str(), &named) == 0 &&
                                same_inode(held, named)))
      break;
    SignalHold hold;
    ::close(fd_);
    fd_ = -1;
    forget_temporary(slot_);
    temporary_.clear();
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
  if (!(direct_ ? write_into(fd_, buffer_, used_) : write_all(fd_, buffer_, used_))) {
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

bool ReplacingFile::write_out() {
  if (finished_ || written_out_) return true;
  if (fd_ < 0) return false;
  if (direct_) return finish();
  if (!drain()) {
    abandon();
    return false;
  }
  // Only a start: finish() syncs, and reports what fails on the way.
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  written_out_ = true;
  return true;
}

bool ReplacingFile::finish() {
  if (finished_) return true;
  if (fd_ < 0) return false;
  bool ok = drain();
  if (direct_) {
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
  } else {
    // On the disk before the rename, so a power loss leaves the old file
    // or the new one, never an empty one. The file stays open (and
    // locked) until it is renamed.
    ok = ok && (early_sync_ >= 0 ? early_sync_ == 1 : synced(fd_));
  }
  if (!ok) abandon();
  finished_ = ok;
  written_out_ = false;
  early_sync_ = -1;
  return ok;
}

void ReplacingFile::renamed() {
  SignalHold hold;
  forget_temporary(slot_);
  temporary_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  finished_ = false;
}

bool ReplacingFile::replace() {
  if (!finished_) return false;
  if (direct_) {
    finished_ = false;
    return true;
  }
  std::vector<int> held;
  {
    SignalHold hold;
    int old = hold_old(target_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      if (old >= 0) ::close(old);
      abandon();
      return false;
    }
    if (old >= 0) held.push_back(old);
    renamed();
  }
  sync_folders_closing({split_path(target_).folder}, held);
  return true;
}

bool ReplacingFile::commit() { return finish() && replace(); }

void ReplacingFile::abandon() {
  finished_ = false;
  written_out_ = false;
  early_sync_ = -1;
  SignalHold hold;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forget_temporary(slot_);
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

namespace {

// An exclusive lock on ".NAME.lock" beside a pair's file for as long as it
// lives, removed afterwards. A lock whose file another run removed while
// this one waited is taken again on the new file. Without a lock file (a
// folder that refuses one) the commit goes ahead unlocked.
class PairLock {
 public:
  explicit PairLock(const std::string& path) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0) return;
      // Taken and recorded with the signals held, so that a signal removes
      // the lock file only while this run holds it; in between the signals
      // get through.
      for (useconds_t pause = 500;; pause = std::min<useconds_t>(2 * pause, 20000)) {
        {
          SignalHold hold;
          if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat held, named;
            if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
                same_inode(held, named)) {
              fd_ = fd;
              path_ = path;
              slot_ = register_temporary(path);
              return;
            }
            break;  // removed by its holder meanwhile: take the new one
          }
          if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return;
          }
        }
        usleep(pause);
      }
      ::close(fd);
    }
  }
  ~PairLock() {
    if (fd_ < 0) return;
    SignalHold hold;
    ::unlink(path_.c_str());
    forget_temporary(slot_);
    ::close(fd_);
  }
  PairLock(const PairLock&) = delete;
  PairLock& operator=(const PairLock&) = delete;

 private:
  int fd_ = -1;
  int slot_ = -1;
  std::string path_;
};

std::string lock_name(const std::string& target) {
  PathParts parts = split_path(target);
  return parts.folder + "." + parts.base.substr(0, NAME_MAX - 6) + ".lock";
}

// An old file kept under a second name (a hard link, or the file renamed
// aside where links cannot be made) until the commit is decided.
struct KeptFile {
  std::string target, kept;
  bool aside = false;
  int lock = -1;
};

// Keeps the old target, if there is one; false when it cannot be kept.
bool keep_old(const std::string& target, KeptFile& keep) {
  keep.target = target;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  // Locked before its second name appears, so that no other run takes
  // that for a stale temporary.
  keep.lock = open_anyway(target);
  if (keep.lock >= 0) flock(keep.lock, LOCK_EX | LOCK_NB);
  const std::string prefix = temporary_prefix(split_path(target));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + random_suffix();
    if (link(target.c_str(), name.c_str()) == 0) {
      keep.kept = name;
      return true;
    }
    if (errno == EEXIST) continue;
    if (renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      keep.kept = name;
      keep.aside = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

void close_kept(KeptFile& keep) {
  if (keep.lock >= 0) ::close(keep.lock);
  keep.lock = -1;
}

// The old file back where it was; a new file that had none removed.
void restore(KeptFile& keep) {
  if (keep.kept.empty())
    ::unlink(keep.target.c_str());
  else if (::rename(keep.kept.c_str(), keep.target.c_str()) != 0)
    return;  // left under its second name: the old content is not lost
  keep.kept.clear();
}

}  // namespace

// The files' syncs run at the same time, each on a thread of its own but
// the last's: a journalling file system then puts them on the disk in one
// commit, where one after another each would wait for a commit or a cache
// flush of its own.
void sync_side_by_side(std::span<ReplacingFile* const> files) {
  std::vector<ReplacingFile*> syncing;
  for (ReplacingFile* file : files)
    if (file->written_out_ && !file->direct_) syncing.push_back(file);
  auto sync = [](void* argument) {
    auto* file = static_cast<ReplacingFile*>(argument);
    file->early_sync_ = synced(file->fd_) ? 1 : 0;
  };
  std::vector<std::unique_ptr<TaskBeside>> helpers;
  for (size_t i = 0; i + 1 < syncing.size(); ++i)
    helpers.push_back(std::make_unique<TaskBeside>(sync, syncing[i]));
  if (!syncing.empty()) sync(syncing.back());
}

ReplacingFile* commit_files(std::span<ReplacingFile* const> files,
                            std::span<ReplacingFile* const> locked_by) {
  // All written out before the first sync: the disk takes them together.
  ReplacingFile* failed = nullptr;
  for (ReplacingFile* file : files)
    if (!file->write_out()) {
      failed = file;
      break;
    }
  if (!failed) sync_side_by_side(files);
  for (ReplacingFile* file : files)
    if (!failed && !file->finish()) failed = file;
  if (failed) {
    for (ReplacingFile* file : files) file->abandon();
    return failed;
  }

  // Runs that replace the same pair take turns, so the pair that stays is
  // one run's whole. Taken in one order, so two runs cannot wait for each
  // other.
  std::vector<std::string> lock_names;
  for (const ReplacingFile* file : locked_by)
    if (!file->direct_) lock_names.push_back(lock_name(file->target_));
  std::sort(lock_names.begin(), lock_names.end());
  lock_names.erase(std::unique(lock_names.begin(), lock_names.end()), lock_names.end());
  std::vector<std::unique_ptr<PairLock>> locks;
  for (const std::string& name : lock_names) locks.push_back(std::make_unique<PairLock>(name));

  std::vector<KeptFile> done;
  std::vector<int> held;  // replaced files, closed while the folders sync
  {
    // Nothing that ends the program comes between the renames.
    SignalHold hold;
    size_t last = files.size();
    for (size_t i = 0; i < files.size(); ++i)
      if (!files[i]->direct_) last = i;
    for (size_t i = 0; i < files.size() && !failed; ++i) {
      ReplacingFile* file = files[i];
      if (file->direct_) continue;  // written into already
      KeptFile keep;
      // The last rename needs nothing kept: when it fails, its target is
      // as it was.
      bool kept = i == last || keep_old(file->target_, keep);
      int old = i == last ? hold_old(file->target_) : -1;
      if (kept && ::rename(file->temporary_.c_str(), file->target_.c_str()) == 0) {
        file->renamed();
        done.push_back(std::move(keep));
        if (old >= 0) held.push_back(old);
        continue;
      }
      if (old >= 0) ::close(old);
      failed = file;
      if (keep.aside) restore(keep);
      if (!keep.kept.empty()) ::unlink(keep.kept.c_str());
      close_kept(keep);
    }
    if (failed) {
      // Every file renamed so far gets its old content back.
      for (auto keep = done.rbegin(); keep != done.rend(); ++keep) restore(*keep);
    } else {
      for (KeptFile& keep : done) {
        if (!keep.kept.empty()) ::unlink(keep.kept.c_str());
        if (keep.lock >= 0) held.push_back(keep.lock);
        keep.lock = -1;
      }
    }
    for (KeptFile& keep : done) close_kept(keep);
    locks.clear();
  }
  std::vector<std::string> folders;
  for (const KeptFile& keep : done) folders.push_back(place_of(keep.target));
  for (std::string& folder : folders) folder = split_path(folder).folder;
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  sync_folders_closing(folders, held);
  if (failed)
    for (ReplacingFile* file : files) file->abandon();
  return failed;
}

ReplacingFile* commit_pair(ReplacingFile& first, ReplacingFile& second) {
  ReplacingFile* files[] = {&first, &second};
  return commit_files(files, std::span<ReplacingFile* const>(files + 1, 1));
}

std::size_t write_file(const std::string& name, const std::uint8_t* data, std::size_t count) {
  ReplacingFile file;
  if (!file.open(name) || !file.write(data, count) || !file.commit()) return 0;
  return count;
}

void write_target(const std::string& name, const std::uint8_t* data, std::size_t count) {
  console_printf("\rCreating %s...", shown_name(name).c_str());
  if (write_file(name, data, count) == 0)
    fatal("\rCan't create target file %s!\n\r", shown_name(name).c_str());
  console_printf("\r%s complete.  \n\r", shown_name(name).c_str());
}

void check_name(std::string_view name) {
  bool too_long = name.size() >= PATH_MAX;
  size_t start = 0;
  while (!too_long && start <= name.size()) {
    size_t slash = name.find_first_of("/\\", start);
    if (slash == std::string_view::npos) slash = name.size();
    too_long = slash - start > NAME_MAX;
    start = slash + 1;
  }
  if (too_long) fatal("\rFile name %s is too long!\n\r", shown(name).c_str());
}

}  // namespace platform
