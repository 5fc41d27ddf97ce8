// A test's way to read back a file a command wrote: its whole bytes as a
// string (empty when it cannot be opened, which the test's assertion then
// shows).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
