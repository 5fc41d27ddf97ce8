// The bitmap lines of a module's resource script, `ID BITMAP "FILE"`, with
// // and /* */ comments; file names are relative to the script's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace artwork {

// Bitmap number -> file name as written. Throws with the script's name and
// line for anything that is not a bitmap line, or a number listed twice.
std::map<std::uint32_t, std::string> read_resource_script(const std::filesystem::path& script);

}  // namespace artwork
