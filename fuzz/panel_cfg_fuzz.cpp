// libFuzzer harness over the panel.cfg reader: any text is read into windows
// and gauge lines, or refused with one "ORIGIN:LINE: expected ..." line as the
// command prints it (the words it quotes from the file are escaped there).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fuzz_support.h"
#include "panel_cfg/panel_config.h"
#include "runtime/input_file.h"
#include "runtime/panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const panelhost::PanelConfig config = panelhost::parse_panel_config(text, "fuzz.cfg");
    for (const auto& window : config.windows) {
      for (const auto& gauge : window.gauges) {
        if (gauge.line < 1 || (gauge.width && *gauge.width < 0) || (gauge.height && *gauge.height < 0)) {
          std::fprintf(stderr, "gauge line %d kept with width %d\n", gauge.line, gauge.width.value_or(0));
          std::abort();
        }
      }
    }
  } catch (const panelhost::HostError& error) {
    fuzzsupport::check_message(panelhost::escaped(error.message()), "fuzz.cfg:");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
    std::abort();
  }
  return 0;
}
