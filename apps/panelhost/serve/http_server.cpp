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
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string whole_answer(int status, const std::string& message) {
  const std::string body = error_body(message);
  return head_text(status, "application/json", body.size()) + body;
}

bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A refusal found while reading: the status and what was wrong.
struct Refusal {
  int status;
  std::string message;
};

// Reads a complete request from `in`, or says that more must come (nullopt
// request and no refusal).
struct Parsed {
  std::optional<HttpRequest> request;
  std::optional<Refusal> refusal;
};

Parsed parse(const std::string& in, const HttpLimits& limits) {
  const std::size_t end = in.find("\r\n\r\n");
  const std::size_t first = in.find("\r\n");
  if ((first == std::string::npos && in.size() > limits.max_target + 64) ||
      (first != std::string::npos && first > limits.max_target + 64)) {
    return {{}, Refusal{414, "the request's address is longer than " + std::to_string(limits.max_target) + " bytes"}};
  }
  if ((end == std::string::npos ? in.size() : end) > limits.max_head) {
    return {{}, Refusal{431, "the request's head is longer than " + std::to_string(limits.max_head) + " bytes"}};
  }
  const auto lines = static_cast<std::size_t>(std::count(
      in.begin(), end == std::string::npos ? in.end() : in.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  if (lines > limits.max_header_lines) {
    return {{}, Refusal{431, "the request has more than " + std::to_string(limits.max_header_lines) + " header lines"}};
  }
  if (end == std::string::npos) return {};

  HttpRequest request;
  // The request line: METHOD /target HTTP/1.x
  const std::string line = in.substr(0, first);
  const std::size_t space1 = line.find(' ');
  const std::size_t space2 = space1 == std::string::npos ? space1 : line.find(' ', space1 + 1);
  const Refusal not_http{400, "expected a request line 'METHOD /path HTTP/1.1'"};
  if (space2 == std::string::npos || line.find(' ', space2 + 1) != std::string::npos) return {{}, not_http};
  request.method = line.substr(0, space1);
  const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
  const std::string version = line.substr(space2 + 1);
  if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), token_char) ||
      (version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() || target[0] != '/') {
    return {{}, not_http};
  }
  if (target.size() > limits.max_target) {
    return {{}, Refusal{414, "the request's address is longer than " + std::to_string(limits.max_target) + " bytes"}};
  }
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      return {{}, Refusal{400, "the request's address holds a control character or a byte outside ASCII"}};
    }
  }
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);

  // The header lines.
  for (std::size_t at = first + 2; at < end + 2;) {
    const std::size_t next = in.find("\r\n", at);
    const std::string_view header(in.data() + at, next - at);
    at = next + 2;
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::all_of(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(colon), token_char)) {
      return {{}, Refusal{400, "a header line is not 'Name: value'"}};
    }
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    for (char c : value) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        return {{}, Refusal{400, "a header value holds a control character"}};
      }
    }
    std::string name = ascii_lower(std::string(header.substr(0, colon)));
    for (const char* once : {"host", "content-length", "content-type", "origin", "transfer-encoding"}) {
      if (name == once && request.header(name) != nullptr) {
        return {{}, Refusal{400, "the header " + name + " appears twice"}};
      }
    }
    request.headers.emplace_back(std::move(name), std::string(value));
  }

  // The body: by Content-Length only.
  if (request.header("transfer-encoding") != nullptr) {
    return {{}, Refusal{411, "a body must come with Content-Length (no Transfer-Encoding)"}};
  }
  std::size_t length = 0;
  if (const std::string* text = request.header("content-length")) {
    if (text->empty() || text->size() > 9 || !std::all_of(text->begin(), text->end(), ::isdigit)) {
      return {{}, Refusal{400, "Content-Length is not a number of bytes"}};
    }
    length = static_cast<std::size_t>(std::stoul(*text));
  }
  std::size_t bound = limits.max_body;
  for (const auto& [path, larger] : limits.larger_bodies) {
    if (request.path == path) bound = larger;
  }
  if (length > bound) {
    return {{}, Refusal{413, "the body is longer than " + std::to_string(bound) + " bytes"}};
  }
  if (in.size() < end + 4 + length) return {};
  request.body = in.substr(end + 4, length);
  return {std::move(request), {}};
}

}  // namespace

std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<std::string> HttpRequest::param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    if (percent_decoded(pair.substr(0, equals)) == name) {
      return equals == std::string_view::npos ? std::string() : percent_decoded(pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

void HttpResponse::json(const std::string& text, int code) {
  status = code;
  type = "application/json";
  body = text;
}

void HttpResponse::error(int code, const std::string& message) { json(error_body(message), code); }

// A connection whose request is still arriving, or which was refused and is
// read to its end before it is closed.
struct HttpServer::Pending {
  int fd;
  Clock::time_point deadline;
  std::string in;
  bool draining = false;
  std::size_t drained = 0;
};

HttpServer::HttpServer(const HttpLimits& limits, Handler handler, std::FILE* log)
    : limits_(limits), handler_(std::move(handler)), log_(log) {}

HttpServer::~HttpServer() {
  if (listen_ >= 0) ::close(listen_);
  if (wake_ >= 0) ::close(wake_);
}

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
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // SO_REUSEADDR lets a restarted server take its port while the last one's
  // connections wait out TIME_WAIT; never SO_REUSEPORT, with which a second
  // server would bind the same port and the two would share the requests.
  const int on = 1;
  int error = 0;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 64) != 0) {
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
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw HostError(std::string("cannot start the server: ") + std::strerror(errno));
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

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
  std::vector<Pending> pending;
  std::vector<pollfd> polled;
  std::size_t largest = limits_.max_body;
  for (const auto& [path, larger] : limits_.larger_bodies) largest = std::max(largest, larger);
  const std::size_t most = limits_.max_head + 4 + largest;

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
    auto next = Clock::now() + std::chrono::seconds(1);
    for (const Pending& p : pending) {
      polled.push_back({p.fd, POLLIN, 0});
      next = std::min(next, p.deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
    if (poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) {
      break;
    }
    if (stopping_) break;
    const auto now = Clock::now();

    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (polled[i + 2].revents == 0) continue;
      char buffer[4096];
      bool ended = false;
      for (;;) {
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
        ended = true;  // closed by the client, or failed
        break;
      }
      if (p.draining) {
        if (ended) close_pending(p);
        continue;
      }
      Parsed parsed = parse(p.in, limits_);
      if (parsed.refusal) {
        refuse(p, parsed.refusal->status, parsed.refusal->message);
      } else if (parsed.request) {
        {
          std::lock_guard lock(mutex_);
          jobs_.push_back({p.fd, std::move(*parsed.request)});
        }
        queued_.notify_one();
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
        refuse(p, 408,
               "the request did not arrive within " + std::to_string(limits_.request_time.count() / 1000) + " s");
      }
    }
    std::erase_if(pending, [](const Pending& p) { return p.fd < 0; });

    if (polled[1].revents & POLLIN) {
      for (;;) {
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        std::size_t open = pending.size();
        {
          std::lock_guard lock(mutex_);
          open += jobs_.size() + active_.size();
        }
        if (open >= limits_.max_connections) {
          // Make room: a refused connection still draining, else the oldest
          // request still arriving; else this one is turned away.
          auto oldest = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            return a.draining != b.draining ? a.draining : a.deadline < b.deadline;
          });
          if (oldest != pending.end()) {
            if (!oldest->draining) {
              const std::string answer = whole_answer(503, "too many connections at once");
              [[maybe_unused]] const auto sent =
                  send(oldest->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ::close(oldest->fd);
            pending.erase(oldest);
          } else {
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
  for (Pending& p : pending) ::close(p.fd);
}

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
