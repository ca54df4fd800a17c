// Files as DOS programs see them: either slash separates, names match
// whatever their case, and a file is replaced only once its whole new
// content is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The name with every '\' read as '/'.
std::string hostname(const std::string& name);

// The path to use for a name: the name itself when it exists as it stands;
// otherwise each component matched against the existing entries without
// regard to case. Components that match nothing are kept as given, so a
// new file gets the name as printed.
std::string resolve_name(const std::string& name);

// The name as the file has it (resolve_name), fit to print: control
// characters show as '?'.
std::string shown_name(const std::string& name);

// True when the two names reach the same file (links and case included)
// when both exist, else when they name the same place in the same folder.
bool same_file(const std::string& first, const std::string& second);

// Where writing the name lands: the real folder and the last component,
// symbolic links followed to their end (also a link to nothing).
std::string written_place(const std::string& name);

// True when a file (not a folder) of that name exists.
bool file_exists(const std::string& name);

// Opens a file by its name as resolve_name() finds it; -1 when it cannot be.
int open_for_reading(const std::string& name);
// Reads until `count` bytes are in or the file ends (or fails); returns the count read.
std::size_t read_all(int fd, std::uint8_t* buffer, std::size_t count);

// Writes all `size` bytes unless writing fails; returns whether it did.
bool write_all(int fd, const void* data, std::size_t size);

// Writes a file through a temporary file ".NAME.XXXXXX" in the same folder
// that is synced and renamed over the target once complete (keeping an old
// target's permissions); the folder is synced after. Until commit()
// succeeds the old file stays as it was; a ReplacingFile destroyed without
// commit leaves no trace, nor does one whose program a signal ends. The
// temporary file is locked (flock) while it lives, and open() removes the
// target's temporaries that nobody holds, left by a run that was killed.
// A target that is a device or FIFO is written into directly; a link is
// followed, also one that points at nothing, and stays a link.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool open(const std::string& name);
  // Buffered; returns false once any write has failed (a FIFO whose reader
  // has gone fails it too, the program goes on).
  bool write(const void* data, std::size_t size);
  bool put(std::uint8_t byte) {
    if (used_ == sizeof buffer_ && !drain()) return false;
    buffer_[used_++] = byte;
    return true;
  }
  // finish() then replace().
  bool commit();
  // Writes out the temporary file and starts putting it on the disk
  // without waiting for that (finish() waits), so that the files of one
  // commit reach the disk together; false when any write failed.
  bool write_out();
  // Writes out and syncs the temporary file; false when any write failed.
  bool finish();
  // Renames a finished temporary file over the target.
  bool replace();
  void abandon();

 private:
  friend void sync_side_by_side(std::span<ReplacingFile* const> files);
  friend ReplacingFile* commit_files(std::span<ReplacingFile* const> files,
                                     std::span<ReplacingFile* const> locked_by);
  bool drain();
  // The temporary file has become the target.
  void renamed();
  int fd_ = -1;
  bool failed_ = false;
  bool finished_ = false;
  // Written out, its sync started (write_out) but not waited for.
  bool written_out_ = false;
  bool direct_ = false;
  // The outcome of a sync commit_files ran beside the others': 1 synced,
  // 0 failed, -1 none run yet.
  int early_sync_ = -1;
  int slot_ = -1;
  std::string target_;
  std::string temporary_;
  std::size_t used_ = 0;
  std::uint8_t buffer_[1 << 16];
};

// Replaces files as one: all are written out completely and synced before
// any is renamed, and the renames follow each other with the signals that end the
// program held off, under an exclusive lock ".NAME.lock" beside each file
// of `locked_by` (one per pair), so that runs replacing the same pair take
// turns. Before each rename but the last the old file is kept under a
// temporary name; when a later one fails, every file renamed so far gets
// its old content back. Returns the file that failed, or nullptr (and
// then nothing changed).
ReplacingFile* commit_files(std::span<ReplacingFile* const> files,
                            std::span<ReplacingFile* const> locked_by);

// commit_files for a picture and its palette, the lock named after the
// palette.
ReplacingFile* commit_pair(ReplacingFile& first, ReplacingFile& second);

// The whole file in one go: returns `count`, or 0 when it could not be
// created or written completely.
std::size_t write_file(const std::string& name, const std::uint8_t* data, std::size_t count);

// A target file written whole (write_file) between the lines "Creating
// NAME..." and "NAME complete."; a failure ends the run. Whether an
// existing file may be replaced is asked by the caller before.
void write_target(const std::string& name, const std::uint8_t* data, std::size_t count);

// Ends the run with "\rFile name ... is too long!" when the system cannot
// take the name: a path component longer than NAME_MAX bytes or a whole
// path of PATH_MAX bytes or more.
void check_name(std::string_view name);

}  // namespace platform
