// The writable data of a loaded gauge module, kept and put back: a module
// allocates nothing, so its .data and .bss are the whole of its state, and
// putting them back returns it to the moment of the snapshot without a
// reload. The sections are found in the module file's section table and
// located in memory through dl_iterate_phdr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gaugecheck {

class ModuleSnapshot {
 public:
  // Copies the .data and .bss of the loaded shared object whose file is
  // `path`. Throws std::runtime_error when it is not loaded or not readable.
  explicit ModuleSnapshot(const std::string& path);

  // Writes the copies back.
  void restore() const;

  std::size_t bytes() const;

 private:
  struct Range {
    std::uint8_t* address = nullptr;
    std::vector<std::uint8_t> saved;
  };
  std::vector<Range> ranges_;
};

}  // namespace gaugecheck
