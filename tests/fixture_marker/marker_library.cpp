// Loading this library leaves a trace: its constructor creates the file named
// by PANELHOST_TEST_MARKER. Code in a library runs as soon as it is loaded,
// before the host can look for Linkage, so a host that must not run foreign
// code must not load the file at all.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_marker() {
  const char* path = std::getenv("PANELHOST_TEST_MARKER");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fputs("loaded\n", file);
    std::fclose(file);
  }
}

}  // namespace
