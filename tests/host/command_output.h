// Runs a host command or script with its output and errors captured.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"

namespace hosttest {

struct Output {
  int status = 0;
  std::string out;
  std::string err;
};

inline std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[512];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

// Calls `body(out, err)` with two temporary files and returns what it wrote.
inline Output capture(const std::function<int(std::FILE*, std::FILE*)>& body) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Output result;
  result.status = body(out, err);
  result.out = read_all(out);
  result.err = read_all(err);
  return result;
}

// `panelhost ARGS...` through the library's command front.
inline Output run(const std::vector<std::string>& args) {
  return capture([&](std::FILE* out, std::FILE* err) { return panelhost::run_cli(args, out, err); });
}

}  // namespace hosttest
