// Writing the host's output files (pictures, CSVs, report pages) so that no
// partial file is ever left under the final name, and nothing but a regular
// file is ever replaced. What the name stands for decides how it is written:
//
//   nothing, or a regular file   written whole under a temporary name in the
//                                same folder, then renamed over the name (its
//                                permissions kept)
//   a regular file with more     written whole under a temporary name first
//   than one name (hard links)   (a full disk or a failed picture leaves the
//                                file untouched), then copied into the file
//                                itself, so that every name still shows the one
//                                file: replacing the name would quietly split
//                                the names into an old and a new file
//   a symbolic link              followed (at most 40 links) to what it names,
//                                which is then written by these rules in its
//                                own folder; the link stays a link
//   a character device or FIFO   written to directly, never replaced:
//                                `--out /dev/null` is a sink, a FIFO feeds
//                                the program reading it
//   a folder, a block device,    refused
//   a socket
//
// The temporary name is `.NAME.panelhost-tmp-PID-N`, hidden beside NAME. A
// process killed mid-write leaves it behind under that telling name; the
// next write into the folder by any panelhost removes those whose process
// is gone (regular files of the same owner only).
//
// Errors are HostError, one line that says why: "cannot write PATH: the disk
// is full" ("cannot write picture 'PATH': ..." where the caller names a kind).
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace panelhost {

// Why a file at `path` could not be written, in words, from the errno of the
// call that failed: "permission denied", "the disk is full", "'/etc/hostname'
// is not a folder", "folder 'out' does not exist", ...
std::string write_failure_reason(int error, const std::filesystem::path& path);

// Makes `folder` and any folder above it that is missing. Returns why it
// could not (empty when it is there now).
std::string make_folders(const std::filesystem::path& folder);

// Throws HostError when nothing could ever be written at `path` (a folder, a
// block device or a socket stands there, a part of its folder is not a
// folder): a check made before work whose output would be thrown away.
// `kind` names what is written in the message ("picture"), or nothing.
void check_output_path(const std::filesystem::path& path, std::string_view kind = {});

// Calls `write` with a path to write the content at (a temporary name beside
// `path`, or `path` itself where it is a device or FIFO), then puts it in
// place by the rules above. When `write` throws, or putting it in place
// fails, the temporary file is removed and HostError (or the thrown error)
// reaches the caller; `path` is left as it was.
void write_file_atomically(const std::filesystem::path& path,
                           const std::function<void(const std::filesystem::path& temporary)>& write,
                           std::string_view kind = {});

// The same for content already in memory.
void write_file_atomically(const std::filesystem::path& path, std::string_view content, std::string_view kind = {});

// A file made whole by another program (gnuplot) under the name `made`, put
// at `path` by the rules above; `made` is gone afterwards either way.
void put_file_in_place(const std::filesystem::path& made, const std::filesystem::path& path,
                       std::string_view kind = {});

// A file written piece by piece while something runs (a flight's CSVs): the
// pieces go to a temporary name beside `path` (straight to a device or FIFO);
// commit() puts it in place once it is complete. Destroyed without a commit,
// the temporary file is removed and `path` is left as it was.
class AtomicOutputFile {
 public:
  // Opens the temporary file; HostError when it cannot be created.
  explicit AtomicOutputFile(std::filesystem::path path);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::filesystem::path& path() const { return path_; }
  // Closes the file and puts it in place; HostError, saying why, when a
  // write failed or putting it in place did (the temporary file is removed
  // then). Once only.
  void commit();

  // The file descriptor's buffer; it keeps the errno of the first write that
  // failed, which a plain file stream forgets.
  class Buffer;

 private:
  std::filesystem::path path_;
  std::filesystem::path target_;     // what `path_` names, symbolic links followed
  std::filesystem::path temporary_;  // empty when written directly
  bool shared_ = false;              // copied into target_ rather than renamed over it
  std::unique_ptr<Buffer> buffer_;
  std::ostream out_;
  bool open_ = false;
};

}  // namespace panelhost
