// What every gauge module carries besides its gauges: the import table the
// host fills, the library entry point, initialisation, and the service wrappers.
#include "panel_services.h"

PANEL_EXPORT ModuleImportTable ImportTable = {
    .entries =
        {
            {.import_id = IMPORT_PANEL_SERVICES, .pointer = nullptr},
            {.import_id = 0, .pointer = nullptr},
        },
};

void PANEL_CALL module_init() {}
void PANEL_CALL module_deinit() {}

void trigger_key_event(std::uint32_t event_id, std::int32_t value) {
  panel_services()->trigger_key_event(event_id, value);
}

#if defined(_WIN32)
// The library entry point succeeds for every notification and does nothing
// else. It is the DLL's entry itself: the module links without the compiler's
// C run-time start-up (no static constructors to run, no data imported through
// pseudo-relocations, and nothing that resets a host thread's x87 state).
extern "C" int __stdcall DllMainCRTStartup(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
#endif
