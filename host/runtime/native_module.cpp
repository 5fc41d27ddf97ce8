// A native gauge module: a shared library whose functions the host calls
// directly and whose records it reads in place.
#include <dlfcn.h>

#include <filesystem>

#include "runtime/module_code.h"

namespace panelhost {

namespace {

// Owns the dlopen handle and closes it when destroyed; copying is deleted so the handle is closed
// only once. linkage_ points into the library and cannot be used after destruction.
class NativeCode : public ModuleCode {
 public:
  NativeCode(void* handle, ModuleLinkage* linkage) : handle_(handle), linkage_(linkage) {}
  ~NativeCode() override { dlclose(handle_); }
  NativeCode(const NativeCode&) = delete;
  NativeCode& operator=(const NativeCode&) = delete;

  ModuleLinkage* linkage() override { return linkage_; }
  // A hook the module leaves null is skipped.
  void module_init() override {
    if (linkage_->module_init != nullptr) linkage_->module_init();
  }
  void module_deinit() override {
    if (linkage_->module_deinit != nullptr) linkage_->module_deinit();
  }

  void gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra) override {
    if (gauge->gauge_callback != nullptr) gauge->gauge_callback(gauge, service, extra);
  }

  std::int32_t routine(GaugeHeader* header, Routine routine, std::uint32_t argument) override {
    // Each routine is called only when the header supplies it; a missing one, or a Routine value
    // outside these cases, returns 0.
    switch (routine) {
      case Routine::QUERY:
        return header->query ? header->query() : 0;
      case Routine::INSTALL:
        return header->install ? header->install(argument) : 0;
      case Routine::INITIALIZE:
        return header->initialize ? header->initialize() : 0;
      case Routine::UPDATE:
        return header->update ? header->update() : 0;
      case Routine::GENERATE:
        return header->generate ? header->generate(argument) : 0;
      case Routine::DRAW:
        return header->draw ? header->draw() : 0;
      case Routine::KILL:
        return header->kill ? header->kill() : 0;
    }
    return 0;
  }

  std::int32_t mouse_handler(MouseArea* area, PixPoint point, std::uint32_t flags) override {
    // The handler gets the address of this call's copy of the point, so any change it makes does
    // not reach the caller.
    return area->handler != nullptr ? area->handler(&point, flags) : 0;
  }

  bool callable_records() const override { return true; }

 private:
  void* handle_;
  ModuleLinkage* linkage_;
};

}  // namespace

std::unique_ptr<ModuleCode> load_native_module(const std::string& path, void* services) {
  // dlopen searches the library path for a bare name; a path with a slash is
  // taken as given.
  std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol at load, so an unresolved import fails here rather than in a
  // later call. RTLD_LOCAL keeps the module's symbols, Linkage among them, out of the symbol
  // resolution of libraries loaded later.
  void* handle = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw HostError("cannot load module '" + path + "': " + (why ? why : "not a loadable library"));
  }
  auto* linkage = static_cast<ModuleLinkage*>(dlsym(handle, "Linkage"));
  auto* imports = static_cast<ModuleImportTable*>(dlsym(handle, "ImportTable"));
  // The handle is closed before each throw because no NativeCode owns it yet.
  if (linkage == nullptr || imports == nullptr) {
    dlclose(handle);
    throw HostError("'" + path + "' is not a gauge module: it exports no " +
                    (linkage == nullptr ? "Linkage" : "ImportTable"));
  }
  // Only the first import entry is checked and bound.
  if (imports->entries[0].import_id != IMPORT_PANEL_SERVICES) {
    dlclose(handle);
    throw HostError("'" + path + "' is not a gauge module: its ImportTable asks for no panel services");
  }
  imports->entries[0].pointer = services;
  return std::make_unique<NativeCode>(handle, linkage);
}

}  // namespace panelhost
