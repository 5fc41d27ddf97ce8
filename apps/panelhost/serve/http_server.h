// The live panel's HTTP/1.1 server: small and strict, so that what a client
// can cost the machine is bounded whatever it sends and however slowly.
//
// - One request per connection: every answer closes it, so no client holds a
//   connection idle between requests and no unread body is mistaken for the
//   next request.
// - A request's head and body are read by one thread for every connection at
//   once (poll), never by a worker: a slow client costs a buffer, not a
//   thread. The whole request must arrive within `request_time` of the
//   connection, or it is answered 408 and closed.
// - What a request may hold (head, target, header lines, body, no
//   Transfer-Encoding) is judged by read_request (http_request.h) as the
//   bytes arrive; a refusal is answered with its status and closed.
// - At most `max_connections` open at once: a new one beyond that pushes out
//   the oldest still sending its request (or, when every one is being
//   answered, is answered 503).
// - Complete requests go to `workers` threads; each answer, or each message of
//   a stream, must be written within `write_time`.
// - stop() ends every connection at once (a blocked write fails), so run()
//   returns within a second whatever the clients do.
//
// Every answer carries the rules that keep other sites' pages out: no framing
// (Content-Security-Policy frame-ancestors 'none', X-Frame-Options DENY), no
// type guessing (nosniff), no referrer, and no CORS header at all. Errors the
// server finds itself are JSON {"error": message}; so are a handler's
// exceptions (500), whose text goes to the log, never into the answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_request.h"

namespace panelhost::serve {

struct HttpResponse {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  // A stream (server-sent events): after the head, called again and again to
  // fill the next message; returns false to end. The body is then unused.
  std::function<bool(std::string& message)> stream;

  void json(const std::string& text, int code = 200);
  // {"error": message} with the status.
  void error(int code, const std::string& message);
};

class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  // `log` takes one line per handler failure (may be nullptr).
  HttpServer(const HttpLimits& limits, Handler handler, std::FILE* log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on the address (a numeric address or a name); returns the port
  // (the one chosen when `port` is 0). Throws HostError, "port N is in use
  // ..." when another program holds it.
  int bind(const std::string& address, int port);
  // Serves until stop(); returns at once when stop() came first.
  void run();
  // From any thread; returns at once.
  void stop();

 private:
  struct Job {
    int fd;
    HttpRequest request;
  };
  struct Pending;
  void loop();
  void work();
  void serve(Job& job);
  bool send_all(int fd, std::string_view data) const;

  HttpLimits limits_;
  Handler handler_;
  std::FILE* log_;
  int listen_ = -1;
  int wake_ = -1;  // eventfd: stop() wakes the loop
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job> jobs_;
  std::set<int> active_;  // connections a worker answers; stop() shuts them
};

}  // namespace panelhost::serve
