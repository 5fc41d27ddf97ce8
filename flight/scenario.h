// Scenario scripts: fly a whole panel with the simulated aircraft.
//
// A scenario loads a panel configuration (the simulator's panel.cfg), lets the
// aircraft model answer the gauges, operates the gauges with the mouse at
// panel pixels or at named mouse areas, checks what the gauges show and send,
// records a time series, and takes pictures. One command per line; '#' starts
// a comment; arguments are separated by blanks and may be double-quoted.
// Numbers may be decimal or 0x-hexadecimal. A duration is a number of panel
// updates ("90") or of simulated seconds ("5s", "2.5s"); 18 updates make a
// second.
//
// Panel and aircraft
//   panel PATH                 load a panel.cfg (relative to the scenario's
//                              folder); modules from the gauge folders
//   panel NAME                 load NAME/panel.cfg from the panel folders
//   include PATH               run another scenario file's lines here
//   aircraft cold              the aircraft cold and dark on the runway, model on
//   aircraft running           on the runway, engines at ground idle, model on
//   aircraft flight ALT IAS    airborne at ALT ft and IAS kt, model on
//   aircraft off | on          stop / resume the model (while off, variables
//                              keep what the script sets)
//   aircraft brake on | off    set or release the parking brake
//   aircraft lights on | off   the panel lights (the dials light up with them)
//   set TOKEN VALUE            set a host variable (the model, while on,
//                              rewrites the variables it owns every update)
//   run DURATION               run the panel (and the model) this long
//   run-until PROBE OP VALUE within DURATION
//                              run until the condition holds; fails when it
//                              has not within the duration
//
// Mouse. A POINT is "X,Y" (panel pixel), "GAUGE:X,Y" (pixel of a gauge), or
// the name of an area ("start_1"), optionally "AREA+DX,DY" (gauge pixels from
// the area's top left corner). An area's plain name means its centre.
// Note that a bare X,Y here is a pixel of the whole panel picture, as
// panel.cfg places the gauges; in panel scripts (`.panel` files, see
// host/script/script.h) X Y are pixels of one gauge. Coordinates are finite
// numbers within +/-1e6.
//   area NAME GAUGE N          name the N-th entry (1 = first) of the gauge's
//                              mouse-area list
//   click POINT [N]            press and release, N times, one update apart
//   press POINT | move POINT | release
//   drag POINT POINT [STEPS]   press at the first point, move to the second in
//                              STEPS moves one update apart (default 10), release
//
// Checks (a failure names the file, the line and what was expected)
//   mark                       key-event checks look at events from here on
//   expect-event ID [VALUE]    such an event was sent since the mark
//   expect-no-event ID         no event ID was sent since the mark
//   expect-text GAUGE INDEX TEXT    element INDEX (update order) shows TEXT
//                              (as the panel shows it: a failed system's
//                              element its frozen text, or none when dark)
//   expect-value GAUGE INDEX OP V   element INDEX returned a value OP V
//   expect-var TOKEN OP V      the host variable compares so
//   expect PROBE OP V          the probe compares so (V: a number or a probe)
//   OP is one of < <= > >= == != or "~TOL" (within TOL of V).
//
// Time series (flight.csv) and the report
//   probe NAME var TOKEN [SCALE]        a column: host variable times SCALE
//   probe NAME value GAUGE INDEX [SCALE] element value times SCALE
//   probe NAME text GAUGE INDEX          element text as shown, failures
//                                        applied (compared as the number
//                                        it starts with; NaN when none)
//   probe NAME aircraft FIELD            a quantity of the aircraft model
//   probe NAME count ID                  key events ID sent so far
//   record EVERY                         a row of every probe each EVERY updates
//   phase NAME                           the phase column of the rows from here on
//   snapshot NAME [CAPTION...]           NAME.png of the whole panel
//   title TEXT...                        the report's title
//   plot NAME TITLE YLABEL PROBE... [| PROBE...]
//                                        a plot of the report: the probes
//                                        as lines, those after '|' as
//                                        on/off strips under them
//   echo TEXT...
//
// The aircraft's world (each change is marked on the report's time line;
// what the words mean is the README's table "What the host makes of the
// gauges' declarations")
//   light day | dusk | night   the ambient light the panel is seen and
//                              photographed in (day until told otherwise)
//   fail KEY                   fail the system of failure key KEY (0x14
//                              engine instruments, 0x15 autopilot): the
//                              elements that name it freeze or go dark
//   repair KEY                 repair it
//
// Output goes to the output folder: the snapshots, flight.csv (time, update,
// phase, then the probes), events.csv (every key event with its time,
// written as the events are sent) and, when a time series was written, the
// report (see report.h). Each file appears under its name only once it is
// complete.
//
// Limits: a scenario file must be a regular file of at most 4 MiB and hold at
// least one command; includes nest at most 8 deep, and a scenario with all
// its includes reads at most 200000 lines and 64 MiB.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report.h"
#include "runtime/panel.h"
#include "scene/panel_scene.h"

namespace flight {

struct ScenarioOptions {
  std::filesystem::path output;                      // created when missing
  std::vector<std::filesystem::path> gauge_folders;  // empty: gauge_folders_for the panel
  std::vector<std::filesystem::path> panel_folders;  // where `panel NAME` looks
  // The module folders of a panel when gauge_folders is empty; unset: the
  // panel's default folders (panelhost::default_gauge_folders).
  std::function<std::vector<panelhost::GaugeFolder>(const std::filesystem::path& panel_cfg)> gauge_folders_for;
  bool report = true;             // write the report page after the run
  std::FILE* progress = nullptr;  // long runs report progress here
  // Sees the panel before its modules are loaded: sets the x87 control word
  // emulated modules start each call with, or watches every update.
  std::function<void(panelhost::Panel&)> prepare_panel;
  // A module the panel names that is in no gauge folder is an error, not
  // placeholder boxes (panelhost::SceneLoading).
  bool strict_modules = false;
  // The program ends right after this run (at most one such run a process):
  // the panel, its modules and artwork are left for the system to take back
  // at exit, every thread of the run ended and every file closed and in
  // place, instead of being taken apart piece by piece (3 ms at the end of
  // the demonstration flight).
  bool end_of_program = false;
};

struct ScenarioResult {
  int status = 0;       // 0: every line ran and every check held
  std::string failure;  // "FILE:LINE: message" when status != 0
  int checks = 0;       // expectations that held
  double simulated_s = 0.0;
  std::vector<ReportPhase> phases;  // each phase: its name and when it began and ended
  std::vector<std::filesystem::path> snapshots;
  std::filesystem::path csv;     // flight.csv; empty when no `record` started it
  std::filesystem::path report;  // empty when no report was written
};

// Runs a scenario file. Output lines (echo, summary) go to `out`.
ScenarioResult run_scenario(const std::filesystem::path& file, const ScenarioOptions& options, std::FILE* out);

}  // namespace flight
