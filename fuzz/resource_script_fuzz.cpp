// libFuzzer harness over the resource-script reader: any file gives bitmap
// numbers up to 0xFFFF with their file names, or one error line that names
// the script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "draw/resource_script.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto script = fuzzsupport::write_file("fuzz.rc", data, size);
  try {
    for (const auto& [id, file] : panelhost::read_resource_script(script)) {
      if (id > 0xFFFF || file.empty()) {
        std::fprintf(stderr, "bitmap %u kept with file \"%s\"\n", id, file.c_str());
        std::abort();
      }
    }
  } catch (const std::exception& error) {
    fuzzsupport::check_message(error.what(), script.string());
  }
  return 0;
}
