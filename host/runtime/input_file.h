// Reading the files the host is given: panel.cfg files, scenarios and their
// includes, panel scripts, resource scripts, bitmaps and .gau modules all
// travel with aircraft and bug reports, so each is read only when it is a
// regular file, and never past a size limit that fits its kind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace panelhost {

// Size limits by kind of file.
inline constexpr std::size_t MAX_TEXT_FILE_BYTES = 4u << 20;     // panel.cfg, scripts, scenarios
inline constexpr std::size_t MAX_BITMAP_FILE_BYTES = 64u << 20;  // one .bmp
inline constexpr std::size_t MAX_MODULE_FILE_BYTES = 64u << 20;  // one .gau

// The whole content of `path`. Throws HostError naming the file and `kind`
// ("panel.cfg", "bitmap", ...) when it is not a regular file, cannot be read,
// or is larger than `limit` bytes.
std::string read_input_file(const std::filesystem::path& path, std::size_t limit, std::string_view kind);

}  // namespace panelhost

namespace panelhost {

// A module name or a window's file= from a panel.cfg or a scenario names a
// file inside the folders the host searches, never a path: true when `name`
// is a plain file name (not empty, no '/', '\\', "..", NUL or control
// characters).
bool is_plain_file_name(std::string_view name);

// `text` with control characters and bytes that are not printable ASCII
// written as \n, \t, \xHH, so that an error message stays one readable line
// whatever the input held (a NUL included).
std::string escaped(std::string_view text);

}  // namespace panelhost
