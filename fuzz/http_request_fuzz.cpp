// libFuzzer harness over the live server's request reader
// (apps/panelhost/serve/http_request.*): any bytes, as a client's request
// stream, arriving in pieces the way the server's polling loop reads them. It
// stops the run when a bound does not hold:
// - a request accepted whose target, head, header lines or body is past its
//   limit, whose body is not exactly its Content-Length bytes, or that carries
//   a Transfer-Encoding (chunked bodies are refused, never read);
// - a request that changes with bytes sent after it;
// - the reader still asking for more at the most bytes the server reads;
// - a refusal that is not one of the statuses the reader gives, or whose
//   reason is not one printable line.
// The first byte sets the size of the pieces (2^(byte mod 8) bytes); the rest
// is the stream, read under small limits (so that every bound is within reach
// of short inputs) and under the server's own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_request.h"

namespace {

using panelhost::serve::HttpLimits;
using panelhost::serve::HttpRequest;
using panelhost::serve::ReadRequest;
using panelhost::serve::Refusal;

const HttpLimits& small_limits() {
  static const HttpLimits limits = [] {
    HttpLimits l;
    l.max_target = 40;
    l.max_head = 200;
    l.max_header_lines = 6;
    l.max_body = 32;
    l.larger_bodies = {{"/big", 300}};
    return l;
  }();
  return limits;
}

[[noreturn]] void broken(const char* what, std::string_view in) {
  std::fprintf(stderr, "http_request: %s, after %zu bytes: %.*s\n", what, in.size(),
               static_cast<int>(std::min<std::size_t>(in.size(), 400)), in.data());
  std::abort();
}

bool printable_line(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void check_refusal(const Refusal& refusal, std::string_view in) {
  if (refusal.status != 400 && refusal.status != 411 && refusal.status != 413 && refusal.status != 414 &&
      refusal.status != 431) {
    broken("a refusal with a status the reader does not give", in);
  }
  if (!printable_line(refusal.message)) broken("a refusal's reason is not one printable line", in);
}

std::size_t body_bound(const HttpLimits& limits, const std::string& path) {
  for (const auto& [larger_path, larger] : limits.larger_bodies) {
    if (path == larger_path) return larger;
  }
  return limits.max_body;
}

void check_request(const HttpRequest& request, std::string_view in, const HttpLimits& limits) {
  const std::size_t end = in.find("\r\n\r\n");
  if (end == std::string_view::npos) broken("a request accepted before its head ended", in);
  if (end > limits.max_head) broken("a request accepted with a head past max_head", in);
  if (static_cast<std::size_t>(std::count(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end), '\n')) >
      limits.max_header_lines) {
    broken("a request accepted with more header lines than max_header_lines", in);
  }
  const std::string target = request.path + (request.query.empty() ? "" : "?" + request.query);
  if (request.path.empty() || request.path[0] != '/') broken("a request accepted whose path is not /...", in);
  if (target.size() > limits.max_target) broken("a request accepted with a target past max_target", in);
  if (!printable_line(target) || target.find(' ') != std::string::npos) {
    broken("a request accepted whose target holds a blank or a byte outside printable ASCII", in);
  }
  if (request.method.empty() || !printable_line(request.method) || request.method.find(' ') != std::string::npos) {
    broken("a request accepted with a malformed method", in);
  }
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      broken("a header name is empty or not in lower case", in);
    }
    for (char c : value) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
        broken("a header value holds a control", in);
    }
  }
  if (request.header("transfer-encoding") != nullptr) broken("a request with a Transfer-Encoding accepted", in);
  const std::string* length = request.header("content-length");
  const std::size_t expected = length == nullptr ? 0 : std::stoul(*length);
  if (request.body.size() != expected) broken("a body that is not its Content-Length", in);
  if (request.body.size() > body_bound(limits, request.path)) broken("a body past its bound accepted", in);
  if (in.substr(end + 4, request.body.size()) != request.body)
    broken("a body that is not the bytes after the head", in);
}

bool same(const HttpRequest& a, const HttpRequest& b) {
  return a.method == b.method && a.path == b.path && a.query == b.query && a.headers == b.headers && a.body == b.body;
}

void read_stream(std::string_view stream, std::size_t piece, const HttpLimits& limits) {
  const std::size_t most = panelhost::serve::most_request_bytes(limits);
  std::string in;
  ReadRequest result;
  for (std::size_t at = 0; at < stream.size() && in.size() < most;) {
    const std::size_t take = std::min({piece, most - in.size(), stream.size() - at});
    in.append(stream.substr(at, take));
    at += take;
    result = panelhost::serve::read_request(in, limits);
    if (result.request || result.refusal) break;
  }
  if (result.request && result.refusal) broken("both a request and a refusal", in);
  if (!result.request && !result.refusal && in.size() >= most) broken("still undecided at the most bytes read", in);
  if (result.refusal) check_refusal(*result.refusal, in);
  if (result.request) {
    check_request(*result.request, in, limits);
    // What follows a whole request changes nothing of it.
    std::string longer = in;
    longer.append(stream.substr(std::min(stream.size(), in.size())));
    longer.append("\r\n\r\nX");
    const ReadRequest again = panelhost::serve::read_request(longer, limits);
    if (!again.request || !same(*again.request, *result.request)) broken("bytes after a request changed it", in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{1} << (data[0] % 8);
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  read_stream(stream, piece, small_limits());
  // The server's own limits, in pieces of at least 256 bytes (a request of
  // 32 KiB read byte by byte would be read 32 thousand times).
  read_stream(stream, std::max<std::size_t>(piece, 256), HttpLimits{});
  return 0;
}
