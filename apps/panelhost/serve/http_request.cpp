// The live panel's HTTP request reader: the request line, the header lines and
// a Content-Length body, each judged against its bound as early as the bytes
// allow (see http_request.h).
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace panelhost::serve {

namespace {

// A character of a method or a header name. (strchr finds the string's own
// terminator too: a NUL byte must be ruled out first.)
bool token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Gives 0 to 15 for a hex digit and -1 for any other byte; percent_decoded relies on the -1 to
// leave a '%' not followed by two hex digits as it stands.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '+' becomes a space and "%XX" becomes that one byte; every other byte is copied. For example
// "a%41+b" gives "aA b", while "x%4" and "%zz" stay unchanged because the escape is incomplete or
// not hex. A decoded byte may be NUL or a control byte.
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

}  // namespace

// The unsigned char cast keeps bytes above 0x7F from reaching tolower as negative values, which
// tolower does not accept.
std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A linear scan that returns the first match, compared exactly, so the name must already be in
// lower case. read_request refuses a repeat of five names; any other name may repeat, and only its
// first value is returned here.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Splits the raw query on '&' and percent-decodes each name before comparing, so "a%62=1" matches
// "ab". The first match wins. A pair with no '=' gives an empty string, not nullopt. Empty pairs
// from "&&" decode to "" and match only an empty name.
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

// The 4 is the blank line's "\r\n\r\n". With the defaults 16384 + 4 + 16384 = 32772; a
// larger_bodies entry of 1048576 makes it 16384 + 4 + 1048576.
std::size_t most_request_bytes(const HttpLimits& limits) {
  std::size_t largest = limits.max_body;
  for (const auto& [path, larger] : limits.larger_bodies) largest = std::max(largest, larger);
  return limits.max_head + 4 + largest;
}

// Checks the bounds that need no finished head first, so oversized input is refused before its
// head ends. Parsing waits until the blank line has arrived. Returning {} (both fields empty)
// means more bytes must come.
ReadRequest read_request(std::string_view in, const HttpLimits& limits) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t end = in.find("\r\n\r\n");
  const std::size_t first = in.find("\r\n");
  // The first line may exceed max_target by 64 bytes, leaving room for the method, two spaces and
  // the version. With max_target 2048, a first line over 2112 bytes is refused even before its
  // CRLF arrives.
  if ((first == npos && in.size() > limits.max_target + 64) || (first != npos && first > limits.max_target + 64)) {
    return {{}, Refusal{414, "the request's address is longer than " + std::to_string(limits.max_target) + " bytes"}};
  }
  // The head is measured up to, but not including, the blank line; until that arrives, every byte
  // so far counts.
  if ((end == npos ? in.size() : end) > limits.max_head) {
    return {{}, Refusal{431, "the request's head is longer than " + std::to_string(limits.max_head) + " bytes"}};
  }
  // Each header line adds one '\n', namely the CRLF that ends the line before it. For example "GET
  // / HTTP/1.1\r\nHost: a" counts 1. A bare '\n' inside a line counts too.
  const auto lines = static_cast<std::size_t>(
      std::count(in.begin(), end == npos ? in.end() : in.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  if (lines > limits.max_header_lines) {
    return {{}, Refusal{431, "the request has more than " + std::to_string(limits.max_header_lines) + " header lines"}};
  }
  if (end == npos) return {};

  HttpRequest request;
  // The request line: METHOD /target HTTP/1.x
  const std::string_view line = in.substr(0, first);
  const std::size_t space1 = line.find(' ');
  const std::size_t space2 = space1 == npos ? space1 : line.find(' ', space1 + 1);
  const Refusal not_http{400, "expected a request line 'METHOD /path HTTP/1.1'"};
  // There must be exactly two spaces; a missing or a third space gives the same 400.
  if (space2 == npos || line.find(' ', space2 + 1) != npos) return {{}, not_http};
  request.method = std::string(line.substr(0, space1));
  const std::string target(line.substr(space1 + 1, space2 - space1 - 1));
  const std::string_view version = line.substr(space2 + 1);
  if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), token_char) ||
      (version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() || target[0] != '/') {
    return {{}, not_http};
  }
  // Checked exactly here; the earlier check on the whole first line allowed 64 bytes of slack.
  if (target.size() > limits.max_target) {
    return {{}, Refusal{414, "the request's address is longer than " + std::to_string(limits.max_target) + " bytes"}};
  }
  for (char c : target) {
    // Refuses bytes 0x00 to 0x20 (space and tab included) and 0x7F to 0xFF, so anything else must
    // come percent-encoded.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      return {{}, Refusal{400, "the request's address holds a control character or a byte outside ASCII"}};
    }
  }
  // Splits at the first '?'. The path is kept undecoded and is matched exactly against
  // larger_bodies; the query stays raw for param().
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);

  // The header lines.
  for (std::size_t at = first + 2; at < end + 2;) {
    const std::size_t next = in.find("\r\n", at);
    const std::string_view header = in.substr(at, next - at);
    at = next + 2;
    const std::size_t colon = header.find(':');
    // An empty name, or a name with any non-token byte (a space before the colon, or a folded line
    // that starts with a space), is refused.
    if (colon == npos || colon == 0 ||
        !std::all_of(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(colon), token_char)) {
      return {{}, Refusal{400, "a header line is not 'Name: value'"}};
    }
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    for (char c : value) {
      // A tab is allowed inside a value; other bytes below 0x20 and DEL are refused, while bytes
      // at 0x80 and above pass.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        return {{}, Refusal{400, "a header value holds a control character"}};
      }
    }
    std::string name = ascii_lower(std::string(header.substr(0, colon)));
    // Only these five names are checked for repeats; any other name may repeat, and every copy is
    // kept.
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
    // At most nine digits keeps the value below 10^9, so stoul cannot throw. Leading zeros pass;
    // "+5" and "-1" do not. Surrounding blanks were already trimmed.
    if (text->empty() || text->size() > 9 || !std::all_of(text->begin(), text->end(), ::isdigit)) {
      return {{}, Refusal{400, "Content-Length is not a number of bytes"}};
    }
    length = static_cast<std::size_t>(std::stoul(*text));
  }
  // If a path is listed more than once, the last matching entry sets the bound.
  std::size_t bound = limits.max_body;
  for (const auto& [path, larger] : limits.larger_bodies) {
    if (request.path == path) bound = larger;
  }
  // Decided from the head alone, before any body byte is kept.
  if (length > bound) {
    return {{}, Refusal{413, "the body is longer than " + std::to_string(bound) + " bytes"}};
  }
  // Waits for all length body bytes; any bytes after them are ignored. With no Content-Length the
  // length is 0, so a GET is complete as soon as its head is.
  if (in.size() < end + 4 + length) return {};
  request.body = std::string(in.substr(end + 4, length));
  return {std::move(request), {}};
}

}  // namespace panelhost::serve
