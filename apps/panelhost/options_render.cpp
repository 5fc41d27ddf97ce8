// The command line of `render`: its option table, the readers of its token
// and number values, and the reader of the line.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "command_reading.h"
#include "runtime/meanings.h"

namespace panelhost::cli {

namespace {

using RenderOption = Option<RenderRequest>;

// parse_token accepts decimal or 0x/0X hex that fits in 32 bits. "0x1F" gives 31, "4294967296" is
// refused as above 0xFFFFFFFF, and "0x" alone is read as decimal, so its 'x' is left unparsed and
// it fails.
std::optional<std::uint32_t> parse_token(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // strtoull would take a sign or blanks; a token has neither.
  const auto first = static_cast<unsigned char>(text[hex ? 2 : 0]);
  if (hex ? !std::isxdigit(first) : !std::isdigit(first)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // The whole text must be consumed, so "12abc" fails with end at 'a'. The explicit upper bound is
  // needed because unsigned long long holds far more than 32 bits.
  if (end != text.c_str() + text.size() || errno == ERANGE || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Unlike parse_token, this passes the text straight to strtod, so leading blanks and anything else
// strtod reads as a number are accepted. Only trailing text and ERANGE are refused.
std::optional<double> parse_real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return value;
}

Problem render_updates(RenderRequest& request, OptionWords& words) {
  const std::string& value = words.value();
  char* end = nullptr;
  errno = 0;
  const long updates = std::strtol(value.c_str(), &end, 10);
  // The empty test is needed because strtol on "" parses nothing and leaves end at the start,
  // which is then also the string's end. Values such as "-1", "1e3" and "1000001" are refused.
  if (value.empty() || end != value.c_str() + value.size() || errno == ERANGE || updates < 0 || updates > 1000000) {
    return "--updates takes a whole number from 0 to 1000000, not '" + escaped(value) + "'";
  }
  request.updates = updates;
  return std::nullopt;
}

Problem render_set(RenderRequest& request, OptionWords& words) {
  const std::string& value = words.value();
  // The value is split at the first '='. "0x10=2.5" gives token 16 and value 2.5, "5=a=b" leaves
  // "a=b", which fails parse_real, and text with no '=' fails both.
  const std::size_t equals = value.find('=');
  const auto token = equals == std::string::npos ? std::nullopt : parse_token(value.substr(0, equals));
  const auto number = equals == std::string::npos ? std::nullopt : parse_real(value.substr(equals + 1));
  if (!token || !number) {
    return "--set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '" + escaped(value) + "'";
  }
  // Repeated --set options are kept in line order. A second one for the same token is appended,
  // not merged with the first.
  request.sets.emplace_back(*token, *number);
  return std::nullopt;
}

// The fourth field is true for --set and --gauges, the two options whose handlers append.
constexpr RenderOption RENDER_OPTIONS[] = {
    {"--panel", Takes::VALUE, "PANEL.cfg", false, "the panel to draw (default: the program's own)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.panel_cfg = words.value();
       return std::nullopt;
     }},
    {"--out", Takes::VALUE, "FRAME.png", false, "the picture to write",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.frame = words.value();
       return std::nullopt;
     }},
    {"--updates", Takes::VALUE, "N", false, "panel updates before the picture (default 1)", render_updates},
    {"--set", Takes::VALUE, "TOKEN=VALUE", true, "a host variable set first (TOKEN decimal or 0x-hex)", render_set},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the panel's own)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--light", Takes::VALUE, "day|dusk|night", false, "the ambient light the panel is seen in (default day)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       // An unknown name yields no light and is reported with the value escaped.
       const auto light = panelhost::light_by_name(words.value());
       if (!light) return "--light takes day, dusk or night, not '" + escaped(words.value()) + "'";
       request.light = *light;
       return std::nullopt;
     }},
    {"--strict", Takes::NOTHING, "", false, STRICT_HELP,
     [](RenderRequest& request, OptionWords&) -> Problem {
       request.strict = true;
       return std::nullopt;
     }},
};

}  // namespace

std::span<const Option<RenderRequest>> render_options() { return RENDER_OPTIONS; }

std::optional<RenderRequest> read_render_arguments(const std::vector<std::string>& args, std::FILE* err) {
  RenderRequest request;
  std::vector<std::string> operands;
  if (!read_line<RenderRequest>("render", RENDER_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  // --out is the only option read_line cannot leave empty here. An absent --panel stays empty for
  // the command to fill in.
  if (request.frame.empty()) {
    wrong_line("render", "needs --out FRAME.png", err);
    return std::nullopt;
  }
  return request;
}

}  // namespace panelhost::cli
