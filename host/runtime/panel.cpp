// Making a panel and loading its modules: each through the loader its
// caller registered for the file's extension, or as a native shared library;
// its gauges listed, module_init called; unloading removes its gauges first.
#include "runtime/panel.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "runtime/input_file.h"
#include "runtime/panel_records.h"

namespace panelhost {

Panel::Panel() { tick_entry_ = var_entry(TOKEN_TICK); }

void Panel::add_loader(const std::string& extension, ModuleLoader loader) { loaders_[extension] = std::move(loader); }

Panel::~Panel() {
  // A module whose module_deinit fails is unloaded all the same; a destructor
  // throws nothing, so the failure is reported here, in its one line.
  while (!modules_.empty()) {
    try {
      unload_module(modules_.begin()->first);
    } catch (const HostError& error) {
      std::fprintf(stderr, "panelhost: %s\n", escaped(error.message()).c_str());
    }
  }
}

ModuleId Panel::load_module(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(path, error)) {
    throw HostError("cannot load module '" + path + "': no such file");
  }
  if (fs::is_directory(path, error)) {
    throw HostError("cannot load module '" + path + "': it is a directory");
  }
  // A file of a kind the caller gave a loader for loads through it; anything
  // else is a native shared library.
  auto module = std::make_unique<LoadedModule>();
  if (auto loader = loaders_.find(fs::path(path).extension().string()); loader != loaders_.end()) {
    module->code = loader->second(path, *this);
  } else {
    module->code = load_native_module(path, &host_services);
  }
  module->code->set_control_word(control_word_);
  ModuleLinkage* linkage = module->code->linkage();
  module->info.id = next_module_++;
  module->info.path = path;
  module->info.name = fs::path(path).stem().string();
  module->info.linkage = linkage;
  std::size_t count = 0;
  while (count < MAX_MODULE_GAUGES && linkage->gauges[count] != nullptr) {
    module->info.gauges.push_back(linkage->gauges[count]);
    ++count;
  }
  if (linkage->gauges[count] != nullptr) {
    throw HostError("'" + path + "' lists more gauges than a module can hold");
  }
  {
    ActiveScope scope(this);
    module->code->module_init();
  }
  ModuleId id = module->info.id;
  modules_.emplace(id, std::move(module));
  return id;
}

void Panel::unload_module(ModuleId id) {
  LoadedModule& module = loaded(id);
  std::vector<GaugeId> gauges;
  for (auto& [gauge_id, gauge] : gauges_) {
    if (gauge->module == id) gauges.push_back(gauge_id);
  }
  for (GaugeId gauge : gauges) remove(gauge);
  // Erased whether or not module_deinit returns: a module that failed in it
  // is not called again.
  struct Erase {
    Panel* panel;
    ModuleId id;
    ~Erase() { panel->modules_.erase(id); }
  } erase{this, id};
  ActiveScope scope(this);
  module.code->module_deinit();
}

Panel::LoadedModule& Panel::loaded(ModuleId id) const {
  auto it = modules_.find(id);
  if (it == modules_.end()) throw HostError("no module " + std::to_string(id) + " is loaded");
  return *it->second;
}

const ModuleInfo& Panel::module(ModuleId id) const { return loaded(id).info; }

ModuleCode& Panel::code(ModuleId id) const { return *loaded(id).code; }

ModuleId Panel::module_by_name(const std::string& name) const {
  for (auto& [id, module] : modules_) {
    if (module->info.name == name) return id;
  }
  std::string known;
  for (auto& [id, module] : modules_) known += (known.empty() ? "" : ", ") + module->info.name;
  throw HostError("no module '" + name + "' is loaded" + (known.empty() ? "" : "; loaded: " + known));
}

void Panel::set_control_word(std::uint16_t word) {
  control_word_ = word;
  for (auto& [id, module] : modules_) module->code->set_control_word(word);
}

}  // namespace panelhost
