// The live server as a library of its own, which `panelhost serve` opens when
// it starts: the HTTP library and what it pulls in (TLS, compression) then
// cost nothing to every other command.
//
// Nothing but the entry below is visible outside; the library carries its own
// copy of the host's code, so an error is caught here and handed back as text.
#include <cstdio>
#include <exception>
#include <string>

#include "live_server.h"
#include "runtime/panel.h"

extern "C" __attribute__((visibility("default"))) int panelhost_serve_entry(
    const panelhost::serve::ServeRequest* request, std::FILE* out, std::FILE* err, std::string* failure) {
  try {
    return panelhost::serve::serve_command(*request, out, err);
  } catch (const panelhost::HostError& error) {
    *failure = error.message();
  } catch (const std::exception& error) {
    *failure = error.what();
  }
  return -1;
}
