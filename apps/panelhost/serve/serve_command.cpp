// `panelhost serve`: the panel and modules found as the other commands find
// them, the session and its server started, the address printed, and a clean
// stop on Ctrl-C or SIGTERM, taken by a watcher thread.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "live_server.h"
#include "own_folders.h"

namespace panelhost::serve {

namespace {

namespace fs = std::filesystem;

fs::path executable_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path(".") : self.parent_path();
}

}  // namespace

int serve_command(const ServeRequest& request, std::FILE* out, std::FILE* err) {
  SessionOptions session = request.session;
  ServerOptions server = request.server;
  const std::string& panel_cfg = request.panel_cfg;
  // The program's own panel and modules unless told otherwise, found as
  // render and fly find them (own_folders.h).
  const cli::OwnFolders own = cli::own_folders(executable_folder());
  if (panel_cfg.empty()) {
    session.panel_cfg = own.default_panel();
    session.panel_name = "turboprop";
  } else {
    session.panel_cfg = panel_cfg;
    std::error_code error;
    const fs::path absolute = fs::absolute(panel_cfg, error);
    session.panel_name = "\"" + (error ? panel_cfg : absolute.lexically_normal().string()) + "\"";
  }
  if (session.gauge_folders.empty()) session.default_folders = cli::gauge_folders_for(session.panel_cfg, own);
  session.panel_cfg = session.panel_cfg.lexically_normal();

  // Ctrl-C and SIGTERM are taken by a watcher thread, not by whatever thread
  // they happen to land on.
  sigset_t stop_signals, previous;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  struct RestoreMask {
    sigset_t mask;
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};

  server.log = err;
  LiveSession live(session);
  LiveServer http(live, server);
  const int port = http.bind();
  const bool loopback = server.bind == "127.0.0.1" || server.bind == "localhost" || server.bind == "::1";
  if (!loopback) {
    std::fprintf(err,
                 "panelhost: warning: serving on %s, not only this machine: anyone who reaches this address "
                 "can operate the panel\n",
                 server.bind.c_str());
  }
  const std::string host = server.bind.find(':') != std::string::npos ? "[" + server.bind + "]" : server.bind;
  std::fprintf(out, "panelhost: live panel %s (%d x %d) at http://%s:%d/ (Ctrl-C stops)\n",
               session.panel_cfg.string().c_str(), live.width(), live.height(), host.c_str(), port);
  std::fflush(out);

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    const timespec wait = {0, 200 * 1000 * 1000};
    while (!done) {
      if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) {
        http.stop();
        break;
      }
    }
  });
  http.run();
  done = true;
  watcher.join();
  std::fprintf(out, "panelhost: stopped after %llu updates\n", static_cast<unsigned long long>(live.update_count()));
  return 0;
}

}  // namespace panelhost::serve
