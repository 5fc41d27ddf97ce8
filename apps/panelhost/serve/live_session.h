// A panel flown live: the whole panel of a panel.cfg with the simulated
// aircraft, run in real time by a clock outside (LiveServer), operated by
// mouse and by host variables, and recorded as a scenario script.
//
// Every method is safe to call from any thread: one lock guards the panel,
// the aircraft and the recording. Input is applied between panel updates, so
// a recording that notes the update number of each input replays exactly
// with `panelhost fly`.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aircraft_model.h"
#include "scene/panel_scene.h"

namespace panelhost::serve {

// Where the aircraft starts.
struct AircraftStart {
  enum Kind { COLD, RUNNING, FLIGHT } kind = COLD;
  double altitude_ft = 0.0;
  double ias_kt = 0.0;
};

struct SessionOptions {
  std::filesystem::path panel_cfg;
  std::vector<std::filesystem::path> gauge_folders;  // empty: default_folders
  // The module folders when none are named; empty: the panel's default ones.
  std::vector<GaugeFolder> default_folders;
  // How a recording names the panel: "turboprop" for a panel in the panel
  // folders, else the panel file's absolute path.
  std::string panel_name;
  AircraftStart aircraft;
  // The inputs kept for the recording, from the session's start (a recording
  // replays them all to reach its mark). At the bound the log stops: input
  // is still applied, but recording is refused from then on, since a script
  // missing an input would not replay. About 60 bytes an input.
  std::size_t max_actions = 50000;
};

// A host variable the inspector shows and lets a person set.
struct VariableInfo {
  std::uint32_t token;
  const char* name;
  double minimum;
  double maximum;
};
const std::vector<VariableInfo>& inspected_variables();
const VariableInfo* find_variable(std::uint32_t token);

// A refused input: what was wrong, for a 400 answer.
struct InputError {
  std::string message;
};

class LiveSession {
 public:
  explicit LiveSession(const SessionOptions& options);
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // --- the clock
  // One tick of real time (1/18 s): `speed` panel updates unless paused.
  // Returns the number of updates run.
  int tick();
  void set_paused(bool paused);
  // One update while paused (ignored while running).
  void step();
  // 1, 2, 4, 8 or 16 updates per tick; anything else is refused.
  std::optional<InputError> set_speed(int speed);

  // --- input, in panel pixels (whole pixels: fractions are dropped)
  enum class MouseAction { DOWN, MOVE, UP };
  std::optional<InputError> mouse(MouseAction action, double x, double y);
  // A value is refused unless the recording's text of it reads back as the
  // same number in a scenario (so a subnormal, which the scenario reader
  // refuses as out of range, is refused here too).
  std::optional<InputError> set_variable(std::uint32_t token, double value);
  // "on"/"off" of the aircraft model, the parking brake, the panel lights.
  enum class Switch { MODEL, BRAKE, LIGHTS };
  void set_switch(Switch which, bool on);

  // --- recording (refused once the log of inputs is full)
  std::optional<InputError> start_recording();
  // The scenario script of everything done since the session began, with a
  // mark where the recording started and checks of the key events sent since.
  std::optional<InputError> stop_recording(std::string& script);

  // --- what is shown
  // Draws the panel into an RGB24 surface of width() x height() that holds
  // the last picture drawn by this call: only the gauges that changed since
  // are drawn again (the first call draws everything).
  void draw(cairo_surface_t* surface);
  // JSON: update, time_s, paused, speed, recording, model, stopped (the
  // failure that stopped the panel's updates, or null), variables by
  // token, the most recent key events newest first (ids in `hide` left out),
  // event_count (every key event sent since the session began, a running
  // total that goes on past the events the panel keeps), the aircraft's state.
  std::string state_json(std::size_t max_events, const std::vector<std::uint32_t>& hide) const;
  // JSON: per gauge, its rectangle and elements (kind, value, text, image
  // flags, hidden).
  std::string elements_json() const;
  std::uint64_t update_count() const;

 private:
  struct Action {
    std::uint64_t update;
    std::string line;
  };
  void note(std::string line);
  std::optional<InputError> log_full() const;
  void one_update();
  void note_recorded_event(const KeyEvent& event);

  mutable std::mutex mutex_;
  SessionOptions options_;
  std::unique_ptr<PanelScene> scene_;
  std::unique_ptr<aircraft::AircraftModel> model_;
  int width_ = 1;
  int height_ = 1;
  bool paused_ = false;
  int speed_ = 1;
  bool pressed_ = false;  // a recorded press is held
  std::vector<Action> actions_;
  std::optional<std::uint64_t> log_full_at_;  // the update where the log stopped
  // Why the panel stopped updating: a module failed in an update (a fault,
  // a runaway); the server goes on showing the panel as it was.
  std::optional<std::string> stopped_;
  std::vector<std::uint64_t> signatures_;   // per gauge, as last drawn
  std::optional<std::size_t> record_from_;  // index into actions_
  std::uint64_t record_update_ = 0;
  // The key events sent since the recording's mark: each id in the order
  // first sent, and its last value. Ids past MAX_RECORDED_KINDS get no check.
  static constexpr std::size_t MAX_RECORDED_KINDS = 1u << 16;
  std::vector<std::uint32_t> record_order_;
  std::map<std::uint32_t, std::int32_t> record_last_;
};

}  // namespace panelhost::serve
