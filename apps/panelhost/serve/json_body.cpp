// The live panel's request bodies: a JSON object of known fields, checked for
// depth before it is parsed, and the typed fields the routes read from it.
#include "json_body.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace panelhost::serve {

namespace {

using nlohmann::json;

// Whether JSON text nests arrays and objects at most `most` deep (strings
// skipped), checked before the text is parsed.
bool nesting_within(const std::string& text, int most) {
  // A backslash inside a string skips the next byte, so \" does not end it. Brackets inside
  // strings are ignored. For "[[1]]" with most 1, the second '[' returns false. Closing brackets
  // are not checked; the parser afterwards rejects unbalanced text.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

// The depth check comes first, so the parser never nests deeper than MAX_NESTING. Parsing with
// exceptions off marks bad text as discarded. Only top-level keys are checked against fields, and
// listed fields may be absent. Every failure writes a 400 into res and returns nullopt.
std::optional<json> body_object(const HttpRequest& req, HttpResponse& res, std::initializer_list<const char*> fields) {
  if (!nesting_within(req.body, MAX_NESTING)) {
    res.error(400, "the body nests deeper than " + std::to_string(MAX_NESTING) + " levels");
    return std::nullopt;
  }
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    res.error(400, "the body is not valid JSON");
    return std::nullopt;
  }
  if (!body.is_object()) {
    res.error(400, "the body must be a JSON object");
    return std::nullopt;
  }
  for (const auto& item : body.items()) {
    if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }) == fields.end()) {
      res.error(400, "unknown field '" + item.key() + "'");
      return std::nullopt;
    }
  }
  return body;
}

// Any JSON number, integer or not, comes back as a double. An absent or non-numeric field gives
// nullopt, and no error is written into a response.
std::optional<double> number_field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Accepts an unsigned JSON integer up to 0xFFFFFFFF, or a string of decimal digits or
// "0x"-prefixed hex digits. A negative integer is not unsigned and not a string, so it gives
// nullopt. "0x" alone is not treated as hex and fails on the 'x'. At most ten digits keeps
// strtoull from overflowing, and the range check then refuses "4294967296".
std::optional<std::uint32_t> token_field(const json& body) {
  auto it = body.find("token");
  if (it == body.end()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xFFFFFFFFu) {
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  if (!it->is_string()) return std::nullopt;
  const std::string text = it->get<std::string>();
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (char c : digits) {
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) {
      return std::nullopt;
    }
  }
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// An absent field leaves out unchanged and returns true. A present non-boolean writes a 400 and
// returns false.
bool optional_bool(const json& body, const char* name, std::optional<bool>& out, HttpResponse& res) {
  auto it = body.find(name);
  if (it == body.end()) return true;
  if (!it->is_boolean()) {
    res.error(400, std::string(name) + " must be true or false");
    return false;
  }
  out = it->get<bool>();
  return true;
}

}  // namespace panelhost::serve
