// Writing the host's output files (pictures, CSVs, report pages) so that no
// partial file is ever left under the final name: the content goes to a
// temporary name in the same folder and is renamed over the final name only
// once it is complete.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

namespace panelhost {

// Calls `write` with a temporary path beside `path`; when it returns, the
// temporary file is renamed to `path`. When `write` throws, or the rename
// fails, the temporary file is removed and HostError (or the thrown error)
// reaches the caller; `path` is left as it was.
void write_file_atomically(const std::filesystem::path& path,
                           const std::function<void(const std::filesystem::path& temporary)>& write);

// The same for content already in memory.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

// A file written piece by piece while something runs (a flight's CSVs): the
// pieces go to a temporary name beside `path`; commit() renames it to `path`
// once it is complete. Destroyed without a commit, the temporary file is
// removed and `path` is left as it was.
class AtomicOutputFile {
 public:
  // Opens the temporary file; HostError when it cannot be created.
  explicit AtomicOutputFile(std::filesystem::path path);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  std::ostream& stream() { return out_; }
  const std::filesystem::path& path() const { return path_; }
  // Closes the file and renames it to its final name; HostError when a write
  // failed or the rename did (the temporary file is removed then). Once only.
  void commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::ofstream out_;
  bool open_ = false;
};

}  // namespace panelhost
