// The live panel over HTTP: a LiveSession run by an 18-updates-a-second clock,
// its picture sent as changed tiles over server-sent events, the page built
// into the binary, and a small JSON interface.
//
//   GET  /, /app.js, /style.css     the page (built-in files only)
//   GET  /frame.png                 the whole panel now
//   GET  /api/state[?events=N&hide=ID,ID]
//                                   update, time, variables, key events, aircraft
//   GET  /api/elements              per gauge its elements
//   GET  /api/stream                server-sent events: "frame" with the tiles
//                                   changed since the last one this viewer got
//   POST /api/mouse   {"action":"down"|"move"|"up","x":X,"y":Y}  panel pixels
//   POST /api/var     {"token":"0x275"|629,"value":V}
//   POST /api/sim     {"pause":bool} | {"step":true} | {"speed":1|2|4|8|16}
//   POST /api/switch  {"model"|"brake"|"lights": bool}
//   POST /api/record  {"action":"start"|"stop"}  stop answers the scenario script
//   POST /api/scenario {"scenario": TEXT}  flies a scenario's lines live from here
//   GET  /api/viewers               {"viewers":N,"max":M}: why a stream was refused
//
// Bad input is answered 400 with {"error": message} and changes nothing.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "live_session.h"

namespace httplib {
class Server;
}

namespace panelhost::serve {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8018;  // 0: any free port
  int max_viewers = 4;
  std::size_t max_body = 16 * 1024;
  std::size_t max_scenario_body = 2 * 1024 * 1024;  // POST /api/scenario alone
};

class LiveServer {
 public:
  LiveServer(LiveSession& session, const ServerOptions& options);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // Binds the address; returns the port (useful with port 0). Throws
  // HostError when the address cannot be bound.
  int bind();
  // Runs the clock and serves until stop() (from any thread or a signal
  // handler's watcher).
  void run();
  void stop();

 private:
  void clock();
  void routes();

  LiveSession& session_;
  ServerOptions options_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<class FrameTiles> frames_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> viewers_{0};
};

// `panelhost serve [--panel PANEL.cfg] [--gauges DIR ...] [--aircraft cold|running|flight ALT IAS]
//  [--port N] [--bind ADDR]`. Stops cleanly on SIGINT or SIGTERM.
int serve_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace panelhost::serve
