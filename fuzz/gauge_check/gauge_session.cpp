/*
 * Drives the engine and autopilot gauge modules from fuzzer bytes. The constructor loads both
 * modules, places every gauge they declare, gathers the tokens worth writing, saves each module's
 * state and builds the invariant checker, in that order. run() reads the input as a stream of
 * operations (variable writes, updates, mouse presses, moves and releases) and returns the first
 * broken invariants it finds. reset() brings the modules, written variables and the key-event log
 * back to the saved state between inputs, and outcome() renders the resulting panel as text.
 */
#include "gauge_session.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "emu/gau_loader.h"

namespace gaugecheck {

namespace {

// Tokens the gauges look up by themselves (those in element slots are taken
// from the placed gauges).
constexpr std::uint32_t LOOKED_UP_TOKENS[] = {
    0x1,   0x5,   0xA,   0x3C,  0x3D,  0x41,  0x49,  0x78,  0xA5,  0x143, 0x148, 0x155,
    0x22E, 0x230, 0x233, 0x237, 0x238, 0x23A, 0x23D, 0x241, 0x275, 0x283, 0x288, 0x2F1,
};

// Reinterprets a 64-bit pattern as a double, so any NaN payload or denormal can be produced.
double bits(std::uint64_t pattern) { return std::bit_cast<double>(pattern); }

// Picked when the mode byte is 0x80 or above, by mode modulo the table's 31 entries: mode 0x80
// gives index 128 % 31 = 4, infinity.
const double EDGE_VALUES[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    bits(0x7FF0000000000001ULL),  // signalling NaN
    bits(0xFFF8DEADBEEF0001ULL),  // NaN with a payload
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    1e308,
    -1e308,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    4294967296.0,
    9.3e18,
    65535.0,
    65536.0,
    16380.0,
    16384.0,
    0.0,
    -0.0,
    0.5,
    1.0,
    -1.0,
    2.0,
    3.0,
    700.0,
    1e9,
};

// Little-endian reader over the input that yields 0 for every byte past the end, so a short input
// never fails.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool done() const { return at_ >= data_.size(); }
  std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  // Assembles count bytes low byte first, e.g. 0x34 then 0x12 give 0x1234.
  std::uint64_t bytes(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= std::uint64_t{byte()} << (8 * i);
    return value;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// A selector byte below 0xC0 gives coordinates from 0 to 511; otherwise each coordinate is a full
// signed 32-bit value, reaching negative and far-off positions.
std::pair<int, int> point(Reader& in) {
  if (in.byte() < 0xC0) {
    const int x = static_cast<int>(in.bytes(2) % 512);
    const int y = static_cast<int>(in.bytes(2) % 512);
    return {x, y};
  }
  const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.bytes(4)));
  const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.bytes(4)));
  return {x, y};
}

// Collects the tokens in an element's source slots by kind; other kinds contribute none.
void add_declared_tokens(const panelhost::ElementView& view, std::set<std::uint32_t>& tokens) {
  Element* element = view.element;
  switch (element->kind) {
    case NEEDLE:
      tokens.insert(reinterpret_cast<NeedleElement*>(element)->source_var.token);
      break;
    case STRING:
      for (const SourceVar& slot : reinterpret_cast<StringElement*>(element)->source_vars) tokens.insert(slot.token);
      break;
    case ICON:
      tokens.insert(reinterpret_cast<IconElement*>(element)->source_var.token);
      break;
    case MOVING_IMAGE:
      tokens.insert(reinterpret_cast<MovingImageElement*>(element)->x_source_var.token);
      tokens.insert(reinterpret_cast<MovingImageElement*>(element)->y_source_var.token);
      break;
    default:
      break;
  }
}

// Writes the exact bit pattern, so NaN payloads and -0.0 differ in the text where %g would not.
void append_bits(std::string& out, double value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  out += text;
}

}  // namespace

GaugeSession::GaugeSession(const std::string& engine_module, const std::string& autopilot_module) {
  std::set<std::uint32_t> tokens(std::begin(LOOKED_UP_TOKENS), std::end(LOOKED_UP_TOKENS));
  std::vector<panelhost::ModuleId> modules;
  panelhost::register_gau_loader(panel_);
  for (const std::string& path : {engine_module, autopilot_module}) {
    const panelhost::ModuleId module = modules.emplace_back(panel_.load_module(path));
    for (GaugeHeader* header : panel_.module(module).gauges) {
      const panelhost::GaugeId gauge = panel_.place(module, header->name);
      gauges_.push_back(gauge);
      for (const auto& view : panel_.elements(gauge)) add_declared_tokens(view, tokens);
    }
  }
  // Token 0 is dropped, so index-based picks in run() never choose it.
  tokens.erase(0);
  tokens_.assign(tokens.begin(), tokens.end());
  // The snapshots are taken with every gauge placed: placing runs the gauges'
  // install and initialize routines, which are part of the state at load.
  for (const panelhost::ModuleId module : modules) {
    // Emulated code saves its own state; native modules are snapshotted from their file path.
    if (auto* emulated = dynamic_cast<panelhost::EmulatedCode*>(&panel_.code(module))) {
      emulated_.push_back({emulated, emulated->save_state()});
    } else {
      snapshots_.emplace_back(panel_.module(module).path);
    }
  }
  // Built last so it records the flags as install and initialize left them.
  checker_ = std::make_unique<InvariantChecker>(panel_);
}

std::vector<std::string> GaugeSession::run(std::span<const std::uint8_t> input) {
  Reader in(input);
  while (!in.done()) {
    const std::uint8_t op = in.byte();
    // Taken before the operation so the check below sees only events this operation caused.
    const std::size_t first_event = panel_.key_events().size();
    // op % 6: 0 and 1 write a variable (twice as likely), 2 runs updates, 3 presses, 4 moves, 5
    // releases.
    switch (op % 6) {
      case 0:
      case 1: {
        const std::uint8_t which = in.byte();
        // A selector below 0xF0 picks a known token by modulo; 0xF0 and above take four raw bytes
        // as the token.
        const std::uint32_t token =
            which < 0xF0 ? tokens_[which % tokens_.size()] : static_cast<std::uint32_t>(in.bytes(4));
        const std::uint8_t mode = in.byte();
        const double value =
            mode < 0x80 ? bits(in.bytes(8)) : EDGE_VALUES[mode % (sizeof EDGE_VALUES / sizeof EDGE_VALUES[0])];
        panel_.set_var(token, value);
        written_.insert(token);
        // Skips the check after the switch; the written value is seen by the gauges only at the
        // next update.
        continue;
      }
      case 2: {
        // One to eight updates, each checked against only the events it logged.
        const int count = in.byte() % 8 + 1;
        for (int i = 0; i < count; ++i) {
          const std::size_t before = panel_.key_events().size();
          panel_.update();
          auto broken = checker_->check(panel_, before);
          if (!broken.empty()) return broken;
        }
        continue;
      }
      case 3: {
        const panelhost::GaugeId gauge = gauges_[in.byte() % gauges_.size()];
        const auto [x, y] = point(in);
        // Releasing first means every press starts from no button held.
        panel_.mouse_up();
        panel_.mouse_down(gauge, x, y);
        break;
      }
      case 4: {
        const auto [x, y] = point(in);
        panel_.mouse_move(x, y);
        break;
      }
      default:
        panel_.mouse_up();
        break;
    }
    auto broken = checker_->check(panel_, first_event);
    if (!broken.empty()) return broken;
  }
  return {};
}

void GaugeSession::reset() {
  panel_.mouse_up();
  // Restores native snapshots, then emulated states, before the variables are cleared.
  for (const ModuleSnapshot& snapshot : snapshots_) snapshot.restore();
  for (const EmulatedState& emulated : emulated_) emulated.code->restore_state(emulated.state);
  // A token never set reads 0.0, so writing 0.0 back is as good as unset.
  for (std::uint32_t token : written_) panel_.set_var(token, 0.0);
  written_.clear();
  // Cleared even when the input never wrote it.
  panel_.set_var(panelhost::TOKEN_TICK, 0.0);
  panel_.clear_key_events();
}

// Each gauge's name, then one line per element with its text, both values as bit patterns and its
// image flags, then every logged key event.
std::string GaugeSession::outcome() const {
  std::string out;
  for (panelhost::GaugeId gauge : gauges_) {
    out += panel_.header(gauge)->name;
    out += '\n';
    for (const auto& view : panel_.elements(gauge)) {
      out += view.text + "|";
      append_bits(out, view.value);
      out += ' ';
      append_bits(out, view.value_y);
      out += ' ' + std::to_string(view.image_flags()) + '\n';
    }
  }
  for (const auto& event : panel_.key_events()) {
    out += "event " + std::to_string(event.id) + " " + std::to_string(event.value) + '\n';
  }
  return out;
}

// Total size of all saved state, native and emulated.
std::size_t GaugeSession::snapshot_bytes() const {
  std::size_t total = 0;
  for (const ModuleSnapshot& snapshot : snapshots_) total += snapshot.bytes();
  for (const EmulatedState& emulated : emulated_) total += emulated.state.bytes();
  return total;
}

void GaugeSession::count_guest_edges(std::span<std::uint8_t> counters) {
  std::uint32_t salt = 0;
  // Salts 1, 2, ... per emulated module so the modules' edges count apart in the shared counters.
  for (const EmulatedState& emulated : emulated_) emulated.code->module().count_edges(counters, ++salt);
}

}  // namespace gaugecheck
