// The page's files, built into the binary from web/ (see embed_web.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace panelhost::serve {

struct WebFile {
  std::string_view path;  // "/index.html", "/app.js", ...
  std::string_view type;  // Content-Type
  const unsigned char* data;
  std::size_t size;
};

// Null for any path that is not one of the built-in files.
const WebFile* find_web_file(std::string_view path);

}  // namespace panelhost::serve
