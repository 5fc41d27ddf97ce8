// The host's tables of cursor codes, help texts, failure keys and actions,
// and ambient lights (meanings.h).
#include "runtime/meanings.h"

#include <algorithm>
#include <array>

#include "runtime/host_error.h"
#include "runtime/values.h"

namespace panelhost {

namespace {

// Maps a cursor code to a listing name and to the CSS cursor the live page uses; -1 marks a parent
// area, which leaves the pointer unchanged.
constexpr std::array CURSORS{
    CursorMeaning{-1, "none", "default"},  // a parent area: the pointer as it is
    CursorMeaning{0, "arrow", "default"},        CursorMeaning{1, "increase", "n-resize"},
    CursorMeaning{2, "decrease", "s-resize"},    CursorMeaning{3, "left arrow", "w-resize"},
    CursorMeaning{4, "right arrow", "e-resize"}, CursorMeaning{5, "hand", "pointer"},
};

// Help ids are matched exactly; an id not listed here gives no help text.
constexpr std::array HELP{
    HelpMeaning{0xAB51, "Quadrant left lever: operate"},
    HelpMeaning{0xAB58, "Propeller speed; propeller brake switch"},
    HelpMeaning{0xAB63, "Engine 1 start button"},
    HelpMeaning{0xAB64, "Engine 2 start button"},
    HelpMeaning{0xAB65, "Start selector: turn left or right"},
    HelpMeaning{0xAB6A, "Condition lever: drag through its detents"},
    HelpMeaning{0xAB6B, "T-handle: pull or stow"},
    HelpMeaning{0xAB6C, "Power lever: drag to set power"},
    HelpMeaning{0xAB70, "Torque reference marker: lower or raise"},
    HelpMeaning{0xAB7D, "Flaps lever: up or down one step"},
    HelpMeaning{0xAD80, "Autopilot engage and mode cycling"},
    HelpMeaning{0xAD81, "IAS mode: hold the airspeed target"},
    HelpMeaning{0xAD82, "Autopilot lower-left mode button"},
    HelpMeaning{0xAD83, "Approach mode"},
    HelpMeaning{0xAD84, "Yaw damper"},
    HelpMeaning{0xAD85, "Navigation mode"},
    HelpMeaning{0xAD86, "Course selector: right or left"},
    HelpMeaning{0xAD87, "Heading mode"},
    HelpMeaning{0xAD8A, "Altitude preselect (ALTSEL) mode"},
    HelpMeaning{0xAD8C, "Altitude hold (ALT) mode"},
    HelpMeaning{0xAD8D, "Target selector: up or down, right or left"},
    HelpMeaning{0xAD91, "Power management: mode selector and torque holds"},
    HelpMeaning{0xAD94, "Vertical-speed wheel: up or down (airspeed in IAS)"},
};

constexpr std::array FAILURE_KEYS{
    FailureKeyMeaning{0x14, "engine instruments"},
    FailureKeyMeaning{0x15, "autopilot"},
};

// Action 1, like any other value not listed, has no row, so failure_effect treats it as NONE. The
// dark entry reuses failure_dark_rule, so its text matches the rule in the header.
constexpr std::array FAILURE_ACTIONS{
    FailureActionMeaning{0, FailureEffect::NONE, "unaffected", "works as ever"},
    FailureActionMeaning{2, FailureEffect::FROZEN, "frozen",
                         "keeps showing what it showed when the system failed; a needle turns on from there once "
                         "repaired"},
    FailureActionMeaning{3, FailureEffect::DARK, "dark", failure_dark_rule},
};

// The unlit shares match the percentages in the texts: 0.55 is 55 % and 0.2 is 20 %.
constexpr std::array LIGHTS{
    LightMeaning{AmbientLight::DAY, "day", 1.0, "every element as drawn; lit or not makes no difference"},
    LightMeaning{AmbientLight::DUSK, "dusk", 0.55,
                 "what is not lit keeps 55 % of its brightness; lit elements show their markings backlit"},
    LightMeaning{AmbientLight::NIGHT, "night", 0.2,
                 "what is not lit keeps 20 % of its brightness; lit elements show their markings backlit"},
};

// Does a linear search on the member that `field` points to, and the first matching row wins. The
// returned pointer refers into a static table, so it stays valid for the whole program.
template <typename Table, typename Key>
auto find_in(const Table& table, Key key, Key Table::value_type::*field) -> const typename Table::value_type* {
  auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.*field == key; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

// Each span views a static array, so it needs no lifetime care from the caller.
std::span<const CursorMeaning> cursor_table() { return CURSORS; }
std::span<const HelpMeaning> help_table() { return HELP; }
std::span<const FailureKeyMeaning> failure_key_table() { return FAILURE_KEYS; }
std::span<const FailureActionMeaning> failure_action_table() { return FAILURE_ACTIONS; }
std::span<const LightMeaning> light_table() { return LIGHTS; }

const CursorMeaning* cursor_meaning(std::int32_t code) { return find_in(CURSORS, code, &CursorMeaning::code); }
const HelpMeaning* help_meaning(std::uint32_t id) { return find_in(HELP, id, &HelpMeaning::id); }
const FailureKeyMeaning* failure_key_meaning(std::uint32_t key) {
  return find_in(FAILURE_KEYS, key, &FailureKeyMeaning::key);
}
const FailureActionMeaning* failure_action_meaning(std::uint32_t action) {
  return find_in(FAILURE_ACTIONS, action, &FailureActionMeaning::action);
}
// The dereference relies on LIGHTS holding a row for each of DAY, DUSK and NIGHT.
const LightMeaning& light_meaning(AmbientLight light) { return *find_in(LIGHTS, light, &LightMeaning::light); }

std::optional<AmbientLight> light_by_name(std::string_view name) {
  for (const LightMeaning& row : LIGHTS) {
    // The match is exact and case-sensitive, so "Night" gives nothing.
    if (row.name == name) return row.light;
  }
  return std::nullopt;
}

std::uint32_t parse_failure_key(const std::string& word) {
  // The list of known keys is built from the table, each key with its system, so the message names
  // every key the table holds.
  std::string known;
  for (const FailureKeyMeaning& row : FAILURE_KEYS) {
    known += (known.empty() ? "" : ", ") + hex(row.key) + " (" + std::string(row.system) + ")";
  }
  std::uint32_t key = 0;
  try {
    key = parse_token(word);
  } catch (const HostError&) {
    throw HostError("expected a failure key, one of " + known + ", found '" + word + "'");
  }
  // A word that parses but names no known key, such as 0x16, is refused with its value.
  if (failure_key_meaning(key) == nullptr) {
    throw HostError("expected a failure key, one of " + known + ", found " + hex(key));
  }
  return key;
}

std::string failure_list(const std::set<std::uint32_t>& keys) {
  std::string text;
  // A std::set iterates in ascending order, so the text lists keys from the smallest up.
  for (std::uint32_t key : keys) text += (text.empty() ? "" : " ") + hex(key);
  return text.empty() ? "none" : text;
}

FailureEffect failure_effect(std::uint32_t action) {
  const FailureActionMeaning* meaning = failure_action_meaning(action);
  return meaning != nullptr ? meaning->effect : FailureEffect::NONE;
}

std::string_view area_help(const MouseArea* areas, std::size_t index) {
  // A nonzero own help id decides alone: if the table lacks it, the result is empty and the
  // parents are not asked.
  if (areas[index].help_id != 0) {
    const HelpMeaning* help = help_meaning(areas[index].help_id);
    return help != nullptr ? help->text : std::string_view{};
  }
  // Back through the list to the enclosing parents: a closed parent before
  // this entry is skipped with its children.
  int closed = 0;
  // Walks from index - 1 down to 0; for the first entry the loop does not run and the result is
  // empty.
  for (std::size_t k = index; k-- > 0;) {
    if (areas[k].kind == AREA_END_PARENT) {
      // Each end entry met going back pairs with the next parent met, a sibling already closed,
      // which is then skipped. In [parent with help A, parent P2, child, end, target], the walk
      // meets the end, skips P2 and returns A's text.
      ++closed;
    } else if (areas[k].kind == AREA_PARENT) {
      if (closed > 0) {
        --closed;
      } else if (areas[k].help_id != 0) {
        const HelpMeaning* help = help_meaning(areas[k].help_id);
        return help != nullptr ? help->text : std::string_view{};
      }
    }
  }
  return {};
}

std::string cursor_name(std::int32_t code) {
  const CursorMeaning* meaning = cursor_meaning(code);
  // An unlisted code such as 7 prints as "code 7".
  return meaning != nullptr ? std::string(meaning->name) : "code " + std::to_string(code);
}

}  // namespace panelhost
