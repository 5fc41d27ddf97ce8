// panel_artwork: draws the gauge modules' bitmaps at build time.
//
//   panel_artwork module MODULE SCRIPT OUT_DIR
//       Draws every bitmap of the module (engine_panel or autopilot_panel, by
//       the module file's name), reading the module for the dials'
//       graduations and the parts' places, and writes each to the file the
//       resource script names for it, relative to OUT_DIR. Fails when the
//       script lists a bitmap that was not drawn or one was drawn that the
//       script does not list.
//   panel_artwork panel PANEL_CFG ENGINE_MODULE OUT_BMP
//       Draws the background of the panel's main window.
//   panel_artwork png BMP PNG [SCALE]
//       A PNG of a BMP for looking at (transparent black shown as a checker).
//   panel_artwork compose PNG BASE_BMP [X Y BMP]...
//       A PNG of pictures laid over a first one at gauge pixels, pure black
//       left out, as the host would stack a gauge's static images and icons.
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "artwork.h"
#include "draw/resource_script.h"

namespace {

std::string hex(std::uint32_t id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", id);
  return buffer;
}

int draw_module(const std::filesystem::path& module_path, const std::filesystem::path& script,
                const std::filesystem::path& out_dir) {
  const artwork::Module module(module_path);
  artwork::Drawn drawn;
  const std::string name = module_path.stem().string();
  if (name == "engine_panel") {
    artwork::draw_engine_panel(module, drawn);
  } else if (name == "autopilot_panel") {
    artwork::draw_autopilot_panel(module, drawn);
  } else {
    throw std::runtime_error("no artwork for a module named " + name);
  }
  const auto listed = panelhost::read_resource_script(script);
  std::string problems;
  for (const auto& [id, file] : listed) {
    if (!drawn.contains(id))
      problems += "\n  " + script.string() + " lists " + hex(id) + " (" + file + "), which is not drawn";
  }
  for (const auto& [id, image] : drawn) {
    if (!listed.contains(id)) problems += "\n  " + hex(id) + " is drawn but " + script.string() + " does not list it";
  }
  if (!problems.empty()) throw std::runtime_error("the artwork and the resource script disagree:" + problems);
  for (const auto& [id, file] : listed) artwork::write_bmp(drawn.at(id), out_dir / file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "module" && argc == 5) return draw_module(argv[2], argv[3], argv[4]);
    if (command == "panel" && argc == 5) {
      const artwork::Module engine(argv[3]);
      artwork::write_bmp(artwork::draw_panel_background(argv[2], engine), argv[4]);
      return 0;
    }
    if (command == "png" && (argc == 4 || argc == 5)) {
      artwork::write_png(artwork::read_bmp(argv[2]), argv[3], argc == 5 ? std::stoi(argv[4]) : 2);
      return 0;
    }
    if (command == "compose" && argc >= 4 && (argc - 4) % 3 == 0) {
      artwork::Image out = artwork::read_bmp(argv[3]);
      for (int i = 4; i + 2 < argc; i += 3) {
        const int ox = std::stoi(argv[i]), oy = std::stoi(argv[i + 1]);
        const artwork::Image over = artwork::read_bmp(argv[i + 2]);
        for (int y = 0; y < over.height; ++y) {
          for (int x = 0; x < over.width; ++x) {
            const int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
            if (over.at(x, y) != artwork::TRANSPARENT) out.at(tx, ty) = over.at(x, y);
          }
        }
      }
      artwork::write_png(out, argv[2], 2);
      return 0;
    }
    std::fprintf(stderr,
                 "usage: panel_artwork module MODULE SCRIPT OUT_DIR\n"
                 "       panel_artwork panel PANEL_CFG ENGINE_MODULE OUT_BMP\n"
                 "       panel_artwork png BMP PNG [SCALE]\n"
                 "       panel_artwork compose PNG BASE_BMP [X Y BMP]...\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel_artwork: %s\n", error.what());
    return 1;
  }
}
