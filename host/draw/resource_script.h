// The bitmap lines of a module's resource script, `ID BITMAP "FILE"`, with
// // and /* */ comments; file names are relative to the script's folder.
// Shared by the host (which draws the bitmaps a script lists) and the artwork
// tool (which draws exactly the bitmaps it lists), so it depends on nothing
// but the standard library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace panelhost {

// Bitmap number -> file name as written. Throws std::runtime_error naming the
// script and the line for anything that is not a bitmap line with a number up
// to 0xFFFF, or for a number listed twice.
std::map<std::uint32_t, std::string> read_resource_script(const std::filesystem::path& script);

// The same for a script's text already read; `origin` names it in messages.
std::map<std::uint32_t, std::string> parse_resource_script(const std::string& content, const std::string& origin);

}  // namespace panelhost
