// An HTTP/1.1 request as the live panel's server reads it, and the reader
// itself: a pure function of the bytes a connection has sent so far, so the
// server's polling loop and the fuzzer (fuzz/http_request_fuzz.cpp) run the
// same code.
//
// The reader says one of three things about the bytes so far: more must come,
// here is the whole request, or it is refused (a status and one line why).
// Its bounds, all in HttpLimits:
// - the request line's target at most `max_target` bytes (414), judged as
//   soon as the first line is longer than that allows, ended or not;
// - the head (request line and header lines) at most `max_head` bytes and
//   `max_header_lines` lines (431), judged before it has ended;
// - a body framed by Content-Length only (at most 9 digits), at most
//   `max_body` bytes (413) unless its path is one of `larger_bodies`, judged
//   from the head before a byte of the body is kept; any Transfer-Encoding,
//   chunked included, is refused (411), so no framing reads more than that.
// Once `most_request_bytes(limits)` bytes have arrived, the reader has always
// decided: a whole request or a refusal, never "more". A whole request is
// never changed by bytes that follow it (one request per connection: the
// server reads no further).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panelhost::serve {

// ASCII letters in lower case (header names, host names).
std::string ascii_lower(std::string text);

struct HttpLimits {
  std::size_t max_connections = 64;
  std::size_t max_target = 2048;
  std::size_t max_head = 16 * 1024;
  std::size_t max_header_lines = 64;
  std::size_t max_body = 16 * 1024;
  // The few paths allowed a body over `max_body`, each with its own bound.
  std::vector<std::pair<std::string, std::size_t>> larger_bodies;
  std::chrono::milliseconds request_time{5000};
  std::chrono::milliseconds write_time{5000};
  int workers = 8;
};

struct HttpRequest {
  std::string method;
  std::string path;                                          // the target before '?'
  std::string query;                                         // after '?', as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // A header's value (name in lower case), or nullptr.
  const std::string* header(std::string_view name) const;
  // A query parameter, percent-decoded, or nullopt.
  std::optional<std::string> param(std::string_view name) const;
};

// A request refused while it was read: the status and what was wrong.
struct Refusal {
  int status;
  std::string message;
};

// What the bytes so far make: a whole request, a refusal, or neither (more
// must come).
struct ReadRequest {
  std::optional<HttpRequest> request;
  std::optional<Refusal> refusal;
};

ReadRequest read_request(std::string_view in, const HttpLimits& limits);

// The most bytes a connection's request is read into: the longest head, its
// blank line and the largest body any path allows.
std::size_t most_request_bytes(const HttpLimits& limits);

}  // namespace panelhost::serve
