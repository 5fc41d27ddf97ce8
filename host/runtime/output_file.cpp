/*
 * Each writer first calls resolve() to follow symbolic links and pick a Way for the file the name
 * reaches. Unless that file is a device or FIFO, the content goes to a hidden temporary made
 * beside it by create_temporary(), and put_in_place() then renames it over the file, or copies it
 * in when the file has other names. write_file_atomically() fills the temporary through a caller's
 * callback, while AtomicOutputFile keeps its descriptor open behind a Buffer until commit(). The
 * first temporary made in a folder sweeps that folder's leftovers, tracked in one mutex-guarded
 * set per process.
 */
#include "runtime/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/panel.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

// remove_leftovers() finds names by searching for this same string, so building and recognising
// temporary names cannot drift apart.
constexpr std::string_view TEMPORARY_MARK = ".panelhost-tmp-";
// Links followed before giving up, as the kernel does.
constexpr int MAX_LINKS = 40;
// A temporary name keeps at most this much of the final name, so that the
// mark and the numbers still fit in a file name (255 bytes).
constexpr std::size_t MAX_NAME_IN_TEMPORARY = 200;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A bare name such as "out.csv" has an empty parent; "." stands in so that stat() and opendir()
// get a usable path.
fs::path folder_of(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// With kind "picture" and path out.png this gives "cannot write picture 'out.png': the disk is
// full"; with no kind the path appears unquoted.
std::string failure(const fs::path& path, std::string_view kind, const std::string& reason) {
  std::string message = "cannot write ";
  message += kind.empty() ? path.string() : std::string(kind) + " " + quoted(path);
  return message + ": " + reason;
}

[[noreturn]] void fail(const fs::path& path, std::string_view kind, const std::string& reason) {
  throw HostError(failure(path, kind, reason));
}

// How the content reaches the file a name stands for.
enum class Way {
  REPLACE,  // a temporary file renamed over it
  SHARED,   // a temporary file copied into it (it has other names)
  DIRECT,   // written to it (a device or FIFO)
};

struct Target {
  fs::path file;  // symbolic links followed
  Way way = Way::REPLACE;
  bool exists = false;
  mode_t mode = 0666;  // permissions a replaced file keeps
};

// lstat() sees each link itself rather than what it names. A relative link is taken from the
// link's own folder: out/a.csv -> ../b.csv becomes out/../b.csv. Since `links` starts at 0, 40
// links are followed and finding a 41st fails with ELOOP.
Target resolve(const fs::path& path, std::string_view kind) {
  fs::path at = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return {at, Way::REPLACE, false, 0666};
      fail(path, kind, write_failure_reason(errno, at));
    }
    if (S_ISLNK(info.st_mode)) {
      if (links == MAX_LINKS) fail(path, kind, write_failure_reason(ELOOP, at));
      std::error_code error;
      const fs::path link = fs::read_symlink(at, error);
      if (error) fail(path, kind, write_failure_reason(error.value(), at));
      at = link.is_absolute() ? link : at.parent_path() / link;
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      // Only the permission bits are kept, for create_temporary() to give the temporary.
      return {at, info.st_nlink > 1 ? Way::SHARED : Way::REPLACE, true, info.st_mode & 07777};
    }
    // Mode 0 is never used: a DIRECT target gets no temporary.
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return {at, Way::DIRECT, true, 0};
    const std::string what = at == path ? "it" : quoted(at) + ", which it names,";
    if (S_ISDIR(info.st_mode)) fail(path, kind, what + " is a folder");
    if (S_ISBLK(info.st_mode)) fail(path, kind, what + " is a block device, which is never written");
    fail(path, kind, what + " is not a regular file, a character device or a FIFO");
  }
}

// Signal 0 only probes whether the process exists. Only ESRCH counts as gone, so EPERM, a live
// process of another user, keeps its files; pid > 0 keeps kill() away from process groups.
bool process_is_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files that processes now gone left in `folder`, the
// first time this process writes there.
void remove_leftovers(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<fs::path> cleaned;
  {
    std::lock_guard lock(mutex);
    // A folder is marked swept even when opendir() then fails, so it is never retried. The lock
    // covers only the set, so different folders can be swept at once.
    if (!cleaned.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // .NAME.panelhost-tmp-PID-N
    const std::size_t mark = name.rfind(TEMPORARY_MARK);
    if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark == 0) continue;
    const std::string_view numbers = name.substr(mark + TEMPORARY_MARK.size());
    const std::size_t dash = numbers.find('-');
    // The PID must have one to nine digits, so stol() below cannot overflow.
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    // For ".a.csv.panelhost-tmp-1234-7", numbers is "1234-7", dash is 4 and the PID is 1234; N
    // must be non-empty and every other character a digit.
    bool digits = dash + 1 < numbers.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i != dash && !std::isdigit(static_cast<unsigned char>(numbers[i]))) digits = false;
    }
    if (!digits) continue;
    const auto pid = static_cast<pid_t>(std::stol(std::string(numbers.substr(0, dash))));
    // This process's own temporaries may still be in use.
    if (pid == ::getpid() || !process_is_gone(pid)) continue;
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW keeps a link with a matching name from being followed; only regular
    // files of the effective user go.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new temporary file beside `target`, created here (never an existing name)
// with the permissions the final file should have; its descriptor open for
// writing.
std::pair<fs::path, int> create_temporary(const Target& target, const fs::path& path, std::string_view kind) {
  // The atomic counter gives threads distinct N; with the PID, names differ across processes, and
  // O_EXCL refuses any clash anyway.
  static std::atomic<unsigned> counter{0};
  const fs::path folder = folder_of(target.file);
  remove_leftovers(folder);
  // The cut is in bytes: 1 dot, 200 bytes and the 15-byte mark leave 39 bytes of 255 for PID, dash
  // and N.
  std::string name = target.file.filename().string().substr(0, MAX_NAME_IN_TEMPORARY);
  name = "." + name + std::string(TEMPORARY_MARK) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const fs::path temporary = target.file.parent_path() / name;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, target.mode);
  // The reason is worked out against target.file, so a permission failure names the folder the
  // temporary was made in.
  if (fd < 0) fail(path, kind, write_failure_reason(errno, target.file));
  // The mode given to open() passed through the umask; a replaced file keeps
  // exactly the permissions it had.
  if (target.exists) (void)::fchmod(fd, target.mode);
  return {temporary, fd};
}

// EINTR retries and short writes continue from where they stopped; a write of 0 becomes EIO so the
// loop cannot spin. `error` is only set on failure.
bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies the whole temporary file into the file with other names. Returns
// the errno of what failed, 0 when it is all there.
int copy_into(const fs::path& temporary, const fs::path& file) {
  // The target is truncated in place, not recreated, so its inode and other names stay; without
  // O_CREAT it must still exist, and O_NOFOLLOW refuses a name that became a link after resolve().
  const int from = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return errno;
  const int to = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  int error = to < 0 ? errno : 0;
  char chunk[1 << 16];
  while (error == 0) {
    const ssize_t got = ::read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    // The result is not checked here: write_all() sets `error`, which ends the loop.
    write_all(to, chunk, static_cast<std::size_t>(got), error);
  }
  if (to >= 0 && ::close(to) != 0 && error == 0) error = errno;
  ::close(from);
  return error;
}

// Puts the finished temporary file at the target; HostError when it cannot.
void put_in_place(const fs::path& temporary, const Target& target, const fs::path& path, std::string_view kind) {
  // The temporary goes whether or not the copy succeeded.
  if (target.way == Way::SHARED) {
    const int error = copy_into(temporary, target.file);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (error != 0) fail(path, kind, write_failure_reason(error, target.file));
    return;
  }
  // errno is saved before fs::remove() can change it.
  if (::rename(temporary.c_str(), target.file.c_str()) != 0) {
    const int error = errno;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail(path, kind, write_failure_reason(error, target.file));
  }
}

// The search resumes after the inserted text, so a `to` containing `from` (a into aa) is not
// replaced again.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The first folder of `path`, from the top, that is something else.
fs::path first_non_folder(const fs::path& path) {
  // stat() follows links. For /etc/hostname/x this returns /etc/hostname; it returns empty when a
  // part is missing or every part is a folder.
  fs::path prefix;
  for (const fs::path& part : path) {
    prefix /= part;
    struct stat info {};
    if (::stat(prefix.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) return prefix;
  }
  return {};
}

}  // namespace

std::string write_failure_reason(int error, const fs::path& path) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied in folder " + quoted(folder_of(path));
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EROFS:
      return "the file system is read-only";
    case ENOTDIR:
      if (const fs::path blocker = first_non_folder(path); !blocker.empty()) {
        return quoted(blocker) + " is not a folder";
      }
      return "a part of the path is not a folder";
    case ENOENT:
      return "folder " + quoted(folder_of(path)) + " does not exist";
    case EISDIR:
      return "it is a folder";
    case ELOOP:
      // The count matches MAX_LINKS.
      return "more than 40 symbolic links, or a loop of them";
    case ENAMETOOLONG:
      return "the name is too long";
    default: {
      std::string message = std::generic_category().message(error);
      // Lower-cased so the text reads on after "cannot write PATH: ".
      if (!message.empty()) message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
      return message;
    }
  }
}

std::string make_folders(const fs::path& folder) {
  // An empty folder is the current one, which needs no making.
  if (folder.empty()) return {};
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) return {};
  const int code = error.value();
  if (const fs::path blocker = first_non_folder(folder); !blocker.empty()) return quoted(blocker) + " is not a folder";
  // Said of the first folder that could not be made, in the one above it.
  fs::path missing = folder;
  std::error_code ignored;
  // Walks up to the highest missing folder: for a/b/c with only a present, missing becomes a/b and
  // a permission failure says "permission denied in folder 'a'".
  while (missing.has_parent_path() && missing.parent_path() != missing && !fs::exists(missing.parent_path(), ignored)) {
    missing = missing.parent_path();
  }
  return write_failure_reason(code, missing);
}

void check_output_path(const fs::path& path, std::string_view kind) {
  const Target target = resolve(path, kind);
  // An existing target already passed resolve(), which refuses folders, block devices and sockets;
  // a new name needs its folder to exist.
  if (target.exists) return;
  struct stat info {};
  if (::stat(folder_of(target.file).c_str(), &info) != 0) fail(path, kind, write_failure_reason(errno, target.file));
  if (!S_ISDIR(info.st_mode)) fail(path, kind, write_failure_reason(ENOTDIR, target.file));
}

void write_file_atomically(const fs::path& path, const std::function<void(const fs::path& temporary)>& write,
                           std::string_view kind) {
  const Target target = resolve(path, kind);
  // The callback writes the device or FIFO itself; messages naming the followed file are rewritten
  // to name `path`.
  if (target.way == Way::DIRECT) {
    try {
      write(target.file);
    } catch (const HostError& failure) {
      std::string message = failure.message();
      replace_all(message, target.file.string(), path.string());
      throw HostError(message);
    }
    return;
  }
  // Named, not a structured binding: a lambda below captures it.
  const auto created = create_temporary(target, path, kind);
  const fs::path temporary = created.first;
  ::close(created.second);
  auto remove_temporary = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  };
  try {
    write(temporary);
  } catch (const HostError& failure) {
    remove_temporary();
    // The caller asked for `path`: a message names it, not the temporary name.
    std::string message = failure.message();
    replace_all(message, temporary.string(), path.string());
    throw HostError(message);
  } catch (...) {
    remove_temporary();
    throw;
  }
  // Outside the try: put_in_place() removes the temporary itself when it fails.
  put_in_place(temporary, target, path, kind);
}

void write_file_atomically(const fs::path& path, std::string_view content, std::string_view kind) {
  write_file_atomically(
      path,
      [&](const fs::path& file) {
        // No O_CREAT: the name is the temporary already made, or the device or FIFO.
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
          write_all(fd, content.data(), content.size(), error);
          if (::close(fd) != 0 && error == 0) error = errno;
        }
        if (error != 0) fail(path, kind, write_failure_reason(error, path));
      },
      kind);
}

// `made` goes on every path: after a rename fs::remove() finds nothing and the error is ignored;
// after a copy or a failure it deletes the file.
void put_file_in_place(const fs::path& made, const fs::path& path, std::string_view kind) {
  auto remove_made = [&] {
    std::error_code ignored;
    fs::remove(made, ignored);
  };
  try {
    const Target target = resolve(path, kind);
    if (target.way == Way::REPLACE) {
      if (::rename(made.c_str(), target.file.c_str()) != 0) fail(path, kind, write_failure_reason(errno, target.file));
      return;
    }
    // Copied into what stands there (its other names, the device, the FIFO).
    if (const int error = copy_into(made, target.file); error != 0) {
      fail(path, kind, write_failure_reason(error, target.file));
    }
  } catch (...) {
    remove_made();
    throw;
  }
  remove_made();
}

// --- AtomicOutputFile

class AtomicOutputFile::Buffer : public std::streambuf {
 public:
  // The whole 64 KiB array is the put area; overflow() runs when it is full.
  explicit Buffer(int fd) : fd_(fd), data_(new char[SIZE]) { setp(data_.get(), data_.get() + SIZE); }
  ~Buffer() override { close(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Writes what is held and closes; the errno of the first failure, or 0.
  int close() {
    if (fd_ >= 0) {
      drain();
      if (::close(fd_) != 0 && error_ == 0) error_ = errno;
      fd_ = -1;
    }
    return error_;
  }

 protected:
  // Returning eof on a failed drain makes the ostream set badbit; otherwise `c` goes first into
  // the emptied buffer.
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  static constexpr std::size_t SIZE = 1 << 16;

  bool drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before the error check, so after a failure further output keeps
    // landing in the buffer and is dropped while error_ keeps the first errno.
    setp(data_.get(), data_.get() + SIZE);
    if (error_ != 0 || fd_ < 0) return false;
    return held == 0 || write_all(fd_, data_.get(), held, error_);
  }

  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> data_;
};

// A device or FIFO is opened without O_CREAT or O_TRUNC. out_ starts with no buffer; rdbuf()
// attaches the Buffer and clears the stream state.
AtomicOutputFile::AtomicOutputFile(fs::path path) : path_(std::move(path)), out_(nullptr) {
  const Target target = resolve(path_, {});
  target_ = target.file;
  shared_ = target.way == Way::SHARED;
  int fd = -1;
  if (target.way == Way::DIRECT) {
    fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail(path_, {}, write_failure_reason(errno, target_));
  } else {
    std::tie(temporary_, fd) = create_temporary(target, path_, {});
  }
  buffer_ = std::make_unique<Buffer>(fd);
  out_.rdbuf(buffer_.get());
  open_ = true;
}

// Without commit(), close() still writes out what is buffered, then the temporary is removed;
// output already sent to a device stays sent.
AtomicOutputFile::~AtomicOutputFile() {
  if (!open_) return;
  buffer_->close();
  if (!temporary_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

void AtomicOutputFile::commit() {
  if (!open_) fail(path_, {}, "written already");
  // Cleared first, so a second commit() fails even when this one throws.
  open_ = false;
  // flush() reaches Buffer::sync(), writing what the buffer holds before close().
  out_.flush();
  const int error = buffer_->close();
  if (error != 0) {
    if (!temporary_.empty()) {
      std::error_code ignored;
      fs::remove(temporary_, ignored);
    }
    fail(path_, {}, write_failure_reason(error, target_));
  }
  if (temporary_.empty()) return;
  // Only file and way are set; put_in_place() does not read the mode.
  Target target;
  target.file = target_;
  target.way = shared_ ? Way::SHARED : Way::REPLACE;
  put_in_place(temporary_, target, path_, {});
}

}  // namespace panelhost
