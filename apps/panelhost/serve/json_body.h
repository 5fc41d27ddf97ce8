// The JSON bodies of the live panel's requests. Each reader checks before it
// takes: a body nesting deeper than MAX_NESTING levels is refused unparsed, a
// field the route does not know is refused, and a field of the wrong type
// answers 400 with the field's name. Refusals are written into the response;
// the caller only returns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http_server.h"

namespace panelhost::serve {

// Deeper than any body of the interface needs (it needs 1), shallow enough
// that no parse of a body costs more than its bytes.
inline constexpr int MAX_NESTING = 8;

// The request's JSON object, every field of it one of `fields`; or nullopt
// with a 400 already answered.
std::optional<nlohmann::json> body_object(const HttpRequest& req, HttpResponse& res,
                                          std::initializer_list<const char*> fields);
// A number field, or nullopt when absent or not a number.
std::optional<double> number_field(const nlohmann::json& body, const char* name);
// The "token" field, as a JSON number or as a decimal or 0x-hex string.
std::optional<std::uint32_t> token_field(const nlohmann::json& body);
// A field that may be absent but, when present, must be true or false.
// Returns false with a 400 answered when it is something else.
bool optional_bool(const nlohmann::json& body, const char* name, std::optional<bool>& out, HttpResponse& res);

}  // namespace panelhost::serve
