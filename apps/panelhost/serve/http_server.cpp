/*
 * Runs the live panel's HTTP server: one thread polls every connection's socket while a pool of
 * worker threads calls the handler and writes answers. loop() accepts sockets as Pending entries
 * and feeds their bytes to read_request. A whole request becomes a Job on jobs_ under mutex_,
 * signalled through queued_; a refused one is answered and drained. work() pops a Job, records its
 * socket in active_ while serve() answers, then closes it. stop() sets stopping_, shuts every
 * active socket, wakes waiting workers and writes the eventfd so poll returns; run() does nothing
 * until bind() has stored a listening socket.
 */
#include "http_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "runtime/panel.h"

namespace panelhost::serve {

namespace {

using Clock = std::chrono::steady_clock;

// What a closed connection may still send after its answer (a body refused
// before it was read), read and dropped so that closing does not reset the
// connection before the client has read the answer.
constexpr std::size_t DRAIN_BYTES = 64 * 1024;
// This is also a draining connection's deadline: when it passes, the connection is closed whatever
// is still unread.
constexpr auto DRAIN_TIME = std::chrono::milliseconds(250);

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// With no length (a stream), no Content-Length header is sent, and the body ends when the
// connection closes. The head ends with its blank line, so callers append the body directly.
std::string head_text(int status, const std::string& type, std::optional<std::size_t> length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  head += "Content-Type: " + type + "\r\n";
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  head +=
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "Content-Security-Policy: frame-ancestors 'none'\r\n"
      "X-Frame-Options: DENY\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\n\r\n";
  return head;
}

std::string error_body(const std::string& message) {
  // Dumps compactly (indent -1); error_handler_t::replace turns invalid UTF-8 in the message into
  // U+FFFD instead of making dump throw.
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string whole_answer(int status, const std::string& message) {
  const std::string body = error_body(message);
  // Used for the server's own refusals: a complete answer with Content-Length, small enough to
  // send in one call.
  return head_text(status, "application/json", body.size()) + body;
}

}  // namespace

// Leaves stream unchanged, and serve() prefers a set stream over the body.
void HttpResponse::json(const std::string& text, int code) {
  status = code;
  type = "application/json";
  body = text;
}

void HttpResponse::error(int code, const std::string& message) { json(error_body(message), code); }

// A connection whose request is still arriving, or which was refused and is
// read to its end before it is closed.
struct HttpServer::Pending {
  // Set to -1 once the socket is closed or handed to a worker; entries at -1 are erased at the end
  // of each pass.
  int fd;
  // First the request deadline (accept time plus request_time); after a refusal, the drain
  // deadline.
  Clock::time_point deadline;
  // The bytes read so far; loop() never lets this grow past most_request_bytes.
  std::string in;
  bool draining = false;
  // The count of bytes read and dropped while draining, compared with DRAIN_BYTES.
  std::size_t drained = 0;
};

HttpServer::HttpServer(const HttpLimits& limits, Handler handler, std::FILE* log)
    : limits_(limits), handler_(std::move(handler)), log_(log) {}

// Only the listening socket and the eventfd are closed here; run() and loop() close the connection
// sockets.
HttpServer::~HttpServer() {
  if (listen_ >= 0) ::close(listen_);
  if (wake_ >= 0) ::close(wake_);
}

// Only the first getaddrinfo result is tried. With port 0 the kernel picks a port, which
// getsockname reads back.
int HttpServer::bind(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); code != 0) {
    throw HostError("cannot listen on " + address + ": not an address of this machine (" + gai_strerror(code) + ")");
  }
  // Non-blocking, so the accept4 loop ends on EAGAIN instead of blocking the poll thread.
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // SO_REUSEADDR lets a restarted server take its port while the last one's
  // connections wait out TIME_WAIT; never SO_REUSEPORT, with which a second
  // server would bind the same port and the two would share the requests.
  const int on = 1;
  int error = 0;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 64) != 0) {
    // errno is captured before freeaddrinfo and close, which may change it.
    error = errno;
  }
  freeaddrinfo(found);
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    if (error == EADDRINUSE) {
      throw HostError("port " + service +
                      " is in use (another panelhost serve?): stop it, or choose another with --port");
    }
    throw HostError("cannot listen on " + address + " port " + service + ": " + std::strerror(error));
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  listen_ = fd;
  // If this fails, listen_ is already stored, and the destructor closes it.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw HostError(std::string("cannot start the server: ") + std::strerror(errno));
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

// The flag is set first so that woken workers and the loop see it. Shutting active sockets makes
// their pending send or poll return at once. The eventfd write wakes loop()'s poll; its result is
// ignored because a counter that is already nonzero wakes poll just the same. run() calls this
// again after loop() returns, so workers exit even when loop ended on a poll error.
void HttpServer::stop() {
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    for (int fd : active_) shutdown(fd, SHUT_RDWR);
  }
  queued_.notify_all();
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  }
}

// Jobs still queued when the workers exit were never answered; their sockets are closed here
// without a reply.
void HttpServer::run() {
  if (stopping_ || listen_ < 0) return;
  std::vector<std::thread> workers;
  for (int i = 0; i < limits_.workers; ++i) workers.emplace_back([this] { work(); });
  loop();
  stop();
  for (std::thread& worker : workers) worker.join();
  for (Job& job : jobs_) ::close(job.fd);
  jobs_.clear();
}

// Reads every connection's request as it arrives, and hands complete ones to
// the workers.
void HttpServer::loop() {
  // polled[0] is the eventfd and polled[1] the listening socket, so pending[i] is polled at
  // polled[i + 2].
  std::vector<Pending> pending;
  std::vector<pollfd> polled;
  const std::size_t most = most_request_bytes(limits_);

  // Sends the answer, then SHUT_WR ends the client's read side while the rest of its upload is
  // still read and dropped. The buffer is freed, and the connection waits at most DRAIN_TIME.
  auto refuse = [&](Pending& p, int status, const std::string& message) {
    // Small enough for the socket's buffer: one try, never a wait.
    const std::string answer = whole_answer(status, message);
    [[maybe_unused]] const auto sent = send(p.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(p.fd, SHUT_WR);
    p.in.clear();
    p.in.shrink_to_fit();
    p.draining = true;
    p.deadline = Clock::now() + DRAIN_TIME;
  };
  auto close_pending = [](Pending& p) {
    ::close(p.fd);
    p.fd = -1;
  };

  while (!stopping_) {
    polled.clear();
    polled.push_back({wake_, POLLIN, 0});
    polled.push_back({listen_, POLLIN, 0});
    // Waits at most a second, or until the nearest deadline. The +1 ms makes up for duration_cast
    // truncating: a deadline 2.7 ms ahead gives 2 + 1 = 3 ms, so it has passed when poll returns.
    auto next = Clock::now() + std::chrono::seconds(1);
    for (const Pending& p : pending) {
      polled.push_back({p.fd, POLLIN, 0});
      next = std::min(next, p.deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
    // Any poll failure other than a signal interruption ends the loop; run() then stops the
    // server.
    if (poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) {
      break;
    }
    if (stopping_) break;
    const auto now = Clock::now();

    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      // Every pending entry still holds its place from when polled was built, so the indices still
      // match.
      if (polled[i + 2].revents == 0) continue;
      char buffer[4096];
      bool ended = false;
      for (;;) {
        // While reading a request, room is capped so that in never exceeds most. At room 0 the
        // remaining bytes stay in the socket, and read_request must decide from what is held.
        // While draining, whole buffers are read and discarded.
        const std::size_t room = p.draining ? sizeof buffer : std::min(sizeof buffer, most - p.in.size());
        if (room == 0) break;
        const ssize_t n = recv(p.fd, buffer, room, MSG_DONTWAIT);
        if (n > 0) {
          if (p.draining) {
            p.drained += static_cast<std::size_t>(n);
            if (p.drained > DRAIN_BYTES) ended = true;
          } else {
            p.in.append(buffer, static_cast<std::size_t>(n));
          }
          if (!ended) continue;
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          break;
        }
        // Reached when n is 0 (the client closed) or on any error other than EINTR or EAGAIN.
        ended = true;  // closed by the client, or failed
        break;
      }
      if (p.draining) {
        if (ended) close_pending(p);
        continue;
      }
      // The whole buffer is reparsed from its start after each read; read_request keeps no state
      // between calls.
      ReadRequest parsed = read_request(p.in, limits_);
      if (parsed.refusal) {
        refuse(p, parsed.refusal->status, parsed.refusal->message);
      } else if (parsed.request) {
        {
          std::lock_guard lock(mutex_);
          jobs_.push_back({p.fd, std::move(*parsed.request)});
        }
        queued_.notify_one();
        // The socket now belongs to the job; erase_if drops this entry without closing it.
        p.fd = -1;  // the worker's now
      } else if (ended) {
        close_pending(p);
      }
    }
    for (Pending& p : pending) {
      if (p.fd < 0 || now < p.deadline) continue;
      if (p.draining) {
        close_pending(p);
      } else {
        // The message shows whole seconds: 5000 ms gives "5 s" and 1500 ms gives "1 s".
        refuse(p, 408,
               "the request did not arrive within " + std::to_string(limits_.request_time.count() / 1000) + " s");
      }
    }
    // Erased only after both passes, so the indices into polled stay valid during the read pass.
    std::erase_if(pending, [](const Pending& p) { return p.fd < 0; });

    if (polled[1].revents & POLLIN) {
      for (;;) {
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Counts every open socket: requests still arriving, jobs queued, and answers in progress.
        std::size_t open = pending.size();
        {
          std::lock_guard lock(mutex_);
          open += jobs_.size() + active_.size();
        }
        if (open >= limits_.max_connections) {
          // Make room: a refused connection still draining, else the oldest
          // request still arriving; else this one is turned away.
          auto oldest = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            // Draining entries sort first, then the earliest deadline. Request deadlines all come
            // from accept time plus the same request_time, so the earliest is the oldest. One
            // entry is dropped, and the new connection takes its place.
            return a.draining != b.draining ? a.draining : a.deadline < b.deadline;
          });
          if (oldest != pending.end()) {
            // A draining connection already has its answer, so it is closed with nothing more
            // sent.
            if (!oldest->draining) {
              const std::string answer = whole_answer(503, "too many connections at once");
              [[maybe_unused]] const auto sent =
                  send(oldest->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ::close(oldest->fd);
            pending.erase(oldest);
          } else {
            // pending is empty, so every open connection is queued or being answered.
            const std::string answer = whole_answer(503, "too many connections at once");
            [[maybe_unused]] const auto sent = send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
          }
        }
        pending.push_back({fd, Clock::now() + limits_.request_time, {}, false, 0});
      }
    }
  }
  // Requests still arriving when the loop ends are closed without an answer.
  for (Pending& p : pending) ::close(p.fd);
}

// The wait predicate rechecks after spurious wakeups. On stop a worker returns even with jobs
// left; run() closes those. The socket joins active_ under the same lock that pops it, so stop()
// always finds it either queued or active.
void HttpServer::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      active_.insert(job.fd);
    }
    serve(job);
    {
      std::lock_guard lock(mutex_);
      active_.erase(job.fd);
    }
    // Closed only once stop() can no longer shut it: the number may be reused.
    ::close(job.fd);
  }
}

// A handler's exception is logged and its partial response discarded, so a stream it may have set
// is not used. The client gets only the fixed 500 message.
void HttpServer::serve(Job& job) {
  HttpResponse res;
  auto failed = [&](const char* what) {
    if (log_ != nullptr) {
      std::fprintf(log_, "panelhost: serve: %s %s failed: %s\n", job.request.method.c_str(), job.request.path.c_str(),
                   what);
    }
  };
  try {
    handler_(job.request, res);
  } catch (const HostError& error) {
    failed(error.message().c_str());
    res = HttpResponse{};
    res.error(500, "the panel failed while answering (the server's output says why)");
  } catch (const std::exception& error) {
    failed(error.what());
    res = HttpResponse{};
    res.error(500, "the panel failed while answering (the server's output says why)");
  }
  if (!res.stream) {
    send_all(job.fd, head_text(res.status, res.type, res.body.size()) + res.body);
    return;
  }
  // The head goes out without a length. message is cleared before each call, so the stream fills
  // an empty string. The loop ends when the stream returns false, a send fails, or stop() is
  // called; work() then closes the socket.
  if (!send_all(job.fd, head_text(res.status, res.type, std::nullopt))) return;
  std::string message;
  try {
    while (!stopping_) {
      message.clear();
      if (!res.stream(message) || !send_all(job.fd, message)) break;
    }
  } catch (const std::exception& error) {
    failed(error.what());
  }
}

// The write_time deadline counts from this call, so each answer or stream message gets its own.
// Polls in slices of at most 200 ms so that stopping_ is noticed. MSG_NOSIGNAL turns a closed peer
// into a failed send instead of SIGPIPE. A return of 0 while data remains is treated as failure.
bool HttpServer::send_all(int fd, std::string_view data) const {
  const auto deadline = Clock::now() + limits_.write_time;
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || stopping_) return false;
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, static_cast<int>(std::min<long long>(left, 200)));
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace panelhost::serve
