// What this host makes of the numbers the gauges declare and leave to it:
// cursor codes, help ids, failure keys and failure actions, and the ambient
// light it draws the panel in. One table each, the same as the table in the
// README ("What the host makes of the gauges' declarations"); a test holds
// these tables against both modules' declarations (every code they use has
// an entry, no entry goes unused) and against the README.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "gauge.h"

namespace panelhost {

// A mouse area's cursor code as the host shows it.
struct CursorMeaning {
  std::int32_t code;
  std::string_view name;  // what `inspect` prints
  std::string_view css;   // the CSS cursor the live page shows
};

// A help id's text, shown when the pointer rests on the area.
struct HelpMeaning {
  std::uint32_t id;
  std::string_view text;
};

// A failure key: the aircraft system it stands for.
struct FailureKeyMeaning {
  std::uint32_t key;
  std::string_view system;
};

// What an element does while a system its failure list names is failed.
enum class FailureEffect : std::uint8_t {
  NONE = 0,    // works as ever
  FROZEN = 2,  // keeps showing what it showed when the system failed
  DARK = 3,    // unpowered: see failure_dark_rule
};

struct FailureActionMeaning {
  std::uint32_t action;
  FailureEffect effect;
  std::string_view name;
  std::string_view effect_text;
};

// The light the panel is seen in.
enum class AmbientLight : std::uint8_t { DAY, DUSK, NIGHT };

struct LightMeaning {
  AmbientLight light;
  std::string_view name;  // day, dusk, night
  // Share of its brightness an element that is not lit keeps (1 by day).
  double unlit_share;
  std::string_view effect_text;
};

std::span<const CursorMeaning> cursor_table();
std::span<const HelpMeaning> help_table();
std::span<const FailureKeyMeaning> failure_key_table();
std::span<const FailureActionMeaning> failure_action_table();
std::span<const LightMeaning> light_table();

// Lookups; null when the table has no entry.
const CursorMeaning* cursor_meaning(std::int32_t code);
const HelpMeaning* help_meaning(std::uint32_t id);
const FailureKeyMeaning* failure_key_meaning(std::uint32_t key);
const FailureActionMeaning* failure_action_meaning(std::uint32_t action);
const LightMeaning& light_meaning(AmbientLight light);

// "day", "dusk" or "night"; nothing for any other word.
std::optional<AmbientLight> light_by_name(std::string_view name);

// A failure key written as the text formats write it ("0x14", "20"): one
// the table knows. Throws HostError naming the known keys otherwise.
std::uint32_t parse_failure_key(const std::string& word);
// The failed keys as text, "0x14 0x15" ("none" when none is).
std::string failure_list(const std::set<std::uint32_t>& keys);

// A failure action the table lacks leaves the element working (NONE).
FailureEffect failure_effect(std::uint32_t action);

// What a dark element shows, by kind (written out for the README's table).
inline constexpr std::string_view failure_dark_rule =
    "a string shows its empty box, an icon its first picture (the unlit lamp), a needle or moving image is not "
    "drawn; a static image is paint, not light, and stays";

// The help text of a mouse area: its own help id's, else that of the nearest
// enclosing parent with one ("" when none has). `areas` is the gauge's whole
// list, `index` the area's entry in it.
std::string_view area_help(const MouseArea* areas, std::size_t index);

// A cursor code's name for listings: the table's, else "code N".
std::string cursor_name(std::int32_t code);

}  // namespace panelhost
