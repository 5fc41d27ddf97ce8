// The live panel over HTTP: a LiveSession run by an 18-updates-a-second clock,
// its picture sent as changed tiles over server-sent events, the page built
// into the binary, and a small JSON interface.
//
//   GET  /, /app.js, /page.js, /views.js, /style.css
//                                   the page (built-in files only)
//   GET  /frame.png                 the whole panel now
//   GET  /api/state[?events=N&hide=ID,ID]
//                                   update, time, variables, key events, aircraft
//   GET  /api/elements              per gauge its elements
//   GET  /api/stream                server-sent events: "frame" with the tiles
//                                   changed since the last one this viewer got
//   POST /api/mouse   {"action":"down"|"move"|"up","x":X,"y":Y}  panel pixels
//   POST /api/var     {"token":"0x275"|629,"value":V}
//   POST /api/sim     {"pause":bool,"step":true,"speed":1|2|4|8|16} (any of them)
//   POST /api/switch  {"model"|"brake"|"lights": bool, "light": "day"|"dusk"|"night"} (any of them)
//   POST /api/fail    {"key": "0x14", "failed": bool}
//   POST /api/record  {"action":"start"|"stop"}  stop answers the scenario script
//   POST /api/scenario {"scenario": TEXT}  flies a scenario's lines live from here
//   GET  /api/viewers               {"viewers":N,"max":M}: why a stream was refused
//
// Only this server's own page may operate the panel. Every request must name
// this server's address as its Host (a page of another site that reaches it
// through a name of its own, by DNS rebinding, is refused 403). A request that
// changes anything (POST) must also be JSON (Content-Type application/json,
// which no plain HTML form can send and which a page of another site may send
// only after a CORS preflight this server never grants) and, when it carries
// an Origin, come from this server's own origin; anything else is refused 403
// and applied not at all.
//
// Bad input is answered 400 with {"error": message} and changes nothing: every
// field of a request is checked before any is applied, and a field the route
// does not know is refused too.
//
// The picture is drawn only while someone watches (a stream is open, or a
// frame.png is asked for); the clock runs regardless. At most `max_viewers`
// streams at once, claimed in one step, so simultaneous opens cannot pass
// the limit together. The transport's bounds are those of HttpServer; a body
// is at most `max_body` bytes, a scenario's `max_scenario_body`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "live_session.h"

namespace panelhost::serve {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8018;  // 0: any free port
  int max_viewers = 4;
  std::size_t max_body = 16 * 1024;
  std::size_t max_scenario_body = 2 * 1024 * 1024;  // POST /api/scenario alone
  std::FILE* log = nullptr;                         // a failure while answering, one line each
};

class LiveServer {
 public:
  LiveServer(LiveSession& session, const ServerOptions& options);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // Binds the address; returns the port (useful with port 0). Throws
  // HostError when the address cannot be bound ("port N is in use ..." when
  // another program holds the port).
  int bind();
  // Runs the clock and serves until stop() (from any thread or a signal
  // handler's watcher).
  void run();
  void stop();

 private:
  void clock();
  void answer(const HttpRequest& req, HttpResponse& res);
  bool host_allowed(const std::string& host) const;
  void state(const HttpRequest& req, HttpResponse& res);
  void stream(HttpResponse& res);
  void frame(HttpResponse& res);
  void mouse(const HttpRequest& req, HttpResponse& res);
  void variable(const HttpRequest& req, HttpResponse& res);
  void sim(const HttpRequest& req, HttpResponse& res);
  void switches(const HttpRequest& req, HttpResponse& res);
  void fail(const HttpRequest& req, HttpResponse& res);
  void record(const HttpRequest& req, HttpResponse& res);
  void scenario(const HttpRequest& req, HttpResponse& res);
  void viewers(HttpResponse& res);

  struct Route;
  static const Route ROUTES[];

  LiveSession& session_;
  ServerOptions options_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<class FrameTiles> frames_;
  int port_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> viewers_{0};
  std::atomic<bool> frame_wanted_{false};  // a frame.png waits for a fresh picture
  // Wakes the clock from its batched sleep when someone wants a picture.
  void wake_clock();
  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
};

// What `panelhost serve` is asked for, as the command front reads it from the
// command line (apps/panelhost/command_parsers.h).
struct ServeRequest {
  std::string panel_cfg;   // empty: the default panel, as the build lays it out beside the command
  SessionOptions session;  // the gauge folders and the aircraft's start; the panel is filled in here
  ServerOptions server;
};

// `panelhost serve`: serves the request until SIGINT or SIGTERM, then stops
// cleanly.
int serve_command(const ServeRequest& request, std::FILE* out, std::FILE* err);

}  // namespace panelhost::serve
