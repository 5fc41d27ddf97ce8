// Writing the host's output files (pictures, CSVs, report pages) so that no
// partial file is ever left under the final name: the content goes to a
// temporary name in the same folder and is renamed over the final name only
// once it is complete.
#pragma once

#include <filesystem>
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

}  // namespace panelhost
