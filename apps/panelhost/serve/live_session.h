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
#include "event_kinds.h"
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
  bool strict_modules = false;  // a missing module is an error, not placeholders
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

// A refused input: what was wrong, and the status of its answer (400; 409
// for input to a panel that has stopped; 500 when a gauge's own code failed
// while handling it).
struct InputError {
  std::string message;
  int status = 400;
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
  // While paused, input is drawn all the same: the tick after an input runs
  // one panel update with the aircraft frozen (its state and time stay; the
  // tokens show what the input did to it). The panel has no update that
  // leaves its own count and tick alone, so the panel's update count goes on
  // by one; a recording notes it as "aircraft on" (the tokens written),
  // "aircraft off", "run 1", "aircraft on", which `panelhost fly` replays
  // alike.
  // 1, 2, 4, 8 or 16 updates per tick; anything else is refused.
  std::optional<InputError> set_speed(int speed);

  // --- input, in panel pixels (whole pixels: fractions are dropped)
  // A press or a drag whose handler fails (a fault, a runaway in the module)
  // stops the panel as a failed update does, and is answered 500 with the
  // gauge, its mouse area and why, modules named by file name only. Once
  // stopped, presses and moves are refused (409); a release still releases.
  enum class MouseAction { DOWN, MOVE, UP };
  std::optional<InputError> mouse(MouseAction action, double x, double y);
  // A value is refused unless the recording's text of it reads back as the
  // same number in a scenario (so a subnormal, which the scenario reader
  // refuses as out of range, is refused here too).
  std::optional<InputError> set_variable(std::uint32_t token, double value);
  // "on"/"off" of the aircraft model, the parking brake, the panel lights.
  enum class Switch { MODEL, BRAKE, LIGHTS };
  void set_switch(Switch which, bool on);
  // The ambient light the panel is drawn in (runtime/meanings.h).
  void set_light(AmbientLight light);
  // Fails or repairs the system of a failure key the host knows.
  void set_failed(std::uint32_t key, bool failed);

  // --- a scenario flown live: its lines run in this session's clock, from
  // where the panel stands (the commands a recording holds: panel, aircraft,
  // set, press/move/release/click/drag at X,Y, run, mark, expect-event,
  // expect-no-event, expect-var; lines that only shape a report are passed
  // over). Any input from a person stops it: they take over from there.
  std::optional<InputError> load_scenario(const std::string& text);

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
  // total that goes on past the events the panel keeps), event_kinds (per
  // event id: count, last value, when it was last sent and last changed,
  // newest change first), last_press (the events sent from the last mouse
  // press to the next input), model_tokens (the tokens the model rewrites
  // every update while on), the scenario being flown, the aircraft's state,
  // light ("day", "dusk", "night") and failures (the failed keys: key,
  // system).
  std::string state_json(std::size_t max_events, const std::vector<std::uint32_t>& hide) const;
  // JSON: per gauge, its rectangle, its mouse areas with a handler (gauge,
  // entry (1 = first), kind, rectangle in panel pixels, cursor as a CSS
  // cursor, help text, the event they send, repeat/drag) and its elements
  // (kind, bitmap, position, value, text, image flags, hidden, failure).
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
  void note_event_kind(const KeyEvent& event);
  // Stops the panel's updates for good: the failure, once with the modules'
  // paths cut to their file names (no path of this machine in an answer), is
  // what the state's `stopped` says; the whole line goes to standard error.
  void stop_panel(const std::string& why);
  std::string without_paths(std::string text) const;
  void frozen_update();
  void mouse_locked(MouseAction action, double px, double py);
  void switch_locked(Switch which, bool on);
  // An input from a person: ends the last press's view and any scenario.
  void person_input();
  void player_run();                          // before each update: the scenario's lines up to its next run
  bool player_line(const std::string& line);  // false: the line waits (run)
  std::string player_fail(const std::string& message);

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

  bool input_pending_ = false;             // input while paused, not yet drawn
  EventKinds kinds_;                       // every key event id sent since the session began
  bool in_input_ = false;                  // events now come from a mouse call
  std::vector<std::uint32_t> update_ids_;  // ids the last update sent by itself (at most 256)
  // The events of the last mouse press, from the press to the next input.
  struct PressKind {
    std::uint32_t id;
    std::uint64_t count;
    std::int32_t last;
    bool from_input;  // sent by the mouse handler itself
    bool background;  // also sent by the update before the press
  };
  struct PressView {
    std::uint64_t update = 0;
    std::string point;
    std::string gauge;
    bool taken = false;
    bool open = true;
    std::uint64_t total = 0;
    std::vector<PressKind> kinds;  // in the order first sent, at most MAX_PRESS_KINDS
    std::string area;              // "gauge 'NAME' of MODULE, mouse area N": where a fault is reported
  };
  static constexpr std::size_t MAX_PRESS_KINDS = 256;
  std::optional<PressView> press_view_;
  // The scenario flown live.
  struct Player {
    std::vector<std::string> lines;
    std::size_t next = 0;                                           // index of the next line
    std::uint64_t run_left = 0;                                     // updates still to run of the current `run`
    std::map<std::uint32_t, std::vector<std::int32_t>> since_mark;  // id -> values sent since the mark (first 64)
    int checks = 0;
    std::vector<std::string> failures;
    std::string status = "flying";  // flying, done, taken over, stopped
  };
  std::optional<Player> player_;
};

}  // namespace panelhost::serve
