#include "cli.h"

#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "gau/gau_inventory.h"
#include "draw/gau_listing.h"
#include "runtime/input_file.h"
#include "runtime/inventory.h"
#include "runtime/panel.h"
#include "scene/panel_listing.h"
#include "scene/panel_scene.h"
#include "script/script.h"
#include "command_help.h"
#include "command_parsers.h"
#include "own_folders.h"
#include "panel_version.h"

namespace panelhost {

namespace {

// The named folders, else the panel's own (the program's for its own panel).
std::vector<GaugeFolder> panel_folders(const std::filesystem::path& panel_cfg,
                                       const std::vector<std::filesystem::path>& named) {
  if (!named.empty()) return {named.begin(), named.end()};
  return cli::gauge_folders_for(panel_cfg, cli::own_folders());
}

// A missing module's warning on the command's own error stream.
SceneLoading scene_loading(bool strict, std::FILE* err) {
  return {.strict = strict,
          .warn = [err](const std::string& line) { std::fprintf(err, "panelhost: %s\n", escaped(line).c_str()); }};
}

int inspect(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<cli::InspectRequest> request = cli::read_inspect_arguments(args, err);
  if (!request) return 2;
  const bool resources = request->resources;
  const bool exports = request->exports;
  const std::string& path = request->module;
  if (cli::names_panel_file(path)) {
    const PanelScene scene(path, panel_folders(path, request->gauge_folders), {}, scene_loading(request->strict, err));
    std::fputs(format_panel_listing(scene).c_str(), out);
    return 0;
  }
  // A Windows module is known by its content, whatever its name.
  const bool windows = looks_like_windows_module(path);
  std::string text;
  if (resources || exports) {
    if (!windows) {
      std::error_code error;
      if (std::filesystem::is_regular_file(path, error)) {
        throw HostError(path + " is not a 32-bit Windows module (no MZ header)");
      }
      read_input_file(path, MAX_MODULE_FILE_BYTES, "module");  // names what stands there instead
    }
    const PeImage image = PeImage::read_file(path);
    text = resources ? format_gau_resources(image) : format_gau_exports(image);
  } else {
    const std::vector<GaugeSummary> gauges = windows ? inspect_gau(path) : inspect_module(path);
    text = format_inventory(gauges) + "\n" + format_mouse_areas(gauges);
    // A .gau says what it is first: its version resource, when it has one.
    if (windows) {
      if (const auto version = read_version_info(PeImage::read_file(path))) text = version->summary() + text;
    }
  }
  std::fputs(text.c_str(), out);
  return 0;
}

// Standard input, read as a file is: never past the limit of a script.
std::string read_standard_input(std::size_t limit) {
  std::string content;
  char chunk[4096];
  while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(std::cin.gcount()));
    if (content.size() > limit) {
      throw HostError("cannot read panel script <stdin>: larger than " + std::to_string(limit) + " bytes");
    }
  }
  return content;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<cli::RunRequest> request = cli::read_run_arguments(args, err);
  if (!request) return 2;
  const std::string& script = request->script;
  const std::vector<std::filesystem::path>& folders = request->gauge_folders;
  const bool standard_input = script == "-";
  const std::string origin = standard_input ? "<stdin>" : script;
  const std::string text = standard_input ? read_standard_input(MAX_TEXT_FILE_BYTES)
                                          : read_input_file(script, MAX_TEXT_FILE_BYTES, "panel script");
  if (text.empty()) throw HostError("cannot read panel script " + origin + ": it is empty");
  return run_script(text, origin, out, err, folders);
}

int render(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<cli::RenderRequest> request = cli::read_render_arguments(args, err);
  if (!request) return 2;
  const std::string& frame = request->frame;
  const cli::OwnFolders own = cli::own_folders();
  const std::filesystem::path panel_cfg =
      request->panel_cfg.empty() ? own.default_panel() : std::filesystem::path(request->panel_cfg);
  PanelScene scene(panel_cfg, panel_folders(panel_cfg, request->gauge_folders), {},
                   scene_loading(request->strict, err));
  scene.set_light(request->light);
  for (auto [token, value] : request->sets) scene.panel().set_var(token, value);
  scene.update(static_cast<int>(request->updates));
  scene.write_png(frame);  // whole or not at all
  std::fprintf(out, "wrote %s (%d x %d)\n", frame.c_str(), scene.width(), scene.height());
  return 0;
}

// `help [COMMAND]`: the overview, or the command's own help.
int help(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<std::string> asked = cli::read_help_arguments(args, err);
  if (!asked) return 2;
  if (asked->empty()) {
    std::fputs(cli::overview().c_str(), out);
    return 0;
  }
  const cli::CommandInfo* command = cli::find_command(*asked);
  if (command == nullptr) {
    std::fprintf(err, "panelhost: help: unknown command '%s' (try 'panelhost help')\n", escaped(*asked).c_str());
    return 2;
  }
  std::fputs(cli::command_help(*command).c_str(), out);
  return 0;
}

// `serve`: the live server lives in panelhost_serve.so beside the executable
// (or in ../lib/panelhost once installed)
// and is opened only now, so that the HTTP library it needs loads with it and
// not with every command.
using ServeEntry = int (*)(const panelhost::serve::ServeRequest*, std::FILE*, std::FILE*, std::string*);

int serve_live(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  // A wrong command line is answered before anything is opened.
  const std::optional<panelhost::serve::ServeRequest> request = cli::read_serve_arguments(args, err);
  if (!request) return 2;
  // Only the executable's own folder: never a library of the current folder.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    throw HostError("serve: cannot find the live server: the executable's own path is unknown (" +
                    (error ? error.message() : self.string()) + ")");
  }
  // Beside it in the build tree; in <prefix>/lib/panelhost once installed.
  std::filesystem::path library = self.parent_path() / "panelhost_serve.so";
  if (!std::filesystem::is_regular_file(library, error)) {
    library = self.parent_path() / ".." / "lib" / "panelhost" / "panelhost_serve.so";
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry = handle != nullptr ? reinterpret_cast<ServeEntry>(dlsym(handle, "panelhost_serve_entry")) : nullptr;
  if (entry == nullptr) {
    const char* why = dlerror();
    throw HostError("serve: cannot open the live server: " +
                    (why != nullptr ? std::string(why) : library.string() + " has no entry panelhost_serve_entry"));
  }
  // The library stays loaded: its threads and objects end with the process.
  std::string failure;
  const int status = entry(&*request, out, err, &failure);
  if (status == -1) throw HostError(failure);
  return status;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, AfterCommand after) {
  if (args.empty()) {
    std::fputs(cli::overview().c_str(), err);
    return 2;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (cli::find_command(command) != nullptr && cli::asks_for_help(command, rest)) {
      std::fputs(cli::command_help(*cli::find_command(command)).c_str(), out);
      return 0;
    }
    if (command == "help") return help(rest, out, err);
    if (command == "--help" || command == "-h") {
      std::fputs(cli::overview().c_str(), out);
      return 0;
    }
    // Not in the overview: what the man page and the shell completion are
    // made from (tools/update_cli_docs.sh).
    if (command == "--man" && rest.empty()) {
      std::fputs(cli::man_page().c_str(), out);
      return 0;
    }
    if (command == "--bash-completion" && rest.empty()) {
      std::fputs(cli::bash_completion().c_str(), out);
      return 0;
    }
    if (command == "inspect") return inspect(rest, out, err);
    if (command == "run") return run(rest, out, err);
    if (command == "render") return render(rest, out, err);
    if (command == "fly") return cli::fly_command(rest, out, err, after);
    if (command == "handbook") return cli::handbook_command(rest, out, err);
    if (command == "serve") return serve_live(rest, out, err);
    if (command == "--version") {
      std::fprintf(out, "panelhost %s\n", PANEL_VERSION);
      return 0;
    }
    std::fprintf(err, "panelhost: unknown command '%s' (try 'panelhost help')\n", escaped(command).c_str());
    return 2;
  } catch (const std::exception& error) {
    // One line whatever the message quotes from the input.
    const auto* host_error = dynamic_cast<const HostError*>(&error);
    std::fprintf(err, "panelhost: %s\n", escaped(host_error ? host_error->message() : error.what()).c_str());
    return 1;
  }
}

}  // namespace panelhost
