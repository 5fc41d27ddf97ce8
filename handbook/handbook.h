// The gauge handbook: pages about every gauge of the modules, made from the
// modules themselves by driving them in the host, so it says what the code
// does today.
//
// For each module (in the order given) and each of its gauges (in Linkage
// order) it writes:
//   - pictures of the gauge in its named states (handbook_tables.cpp): each
//     state starts from a freshly loaded module with one panel update, runs
//     its actions (set a host variable, click a mouse area's centre, place a
//     companion gauge, panel updates, the light, a failed system) and ends
//     with one more update, so the picture shows what the actions did;
//   - its controls: every child mouse area, numbered 1.. in list order,
//     outlined on a picture, with its cursor, help text and the key events a
//     click on its centre sends in a fresh panel (during the click, and on
//     the next 10 updates beyond what they send without the click);
//   - the host variables it reads: the tokens of its elements' source slots
//     and those its code looked up with lookup_var, with name and unit.
// Into OUT: index.html, MODULE/GAUGE.html per gauge and its PNG pictures.
// Files are written whole (runtime/output_file.h); OUT is made if missing.
//
// Errors: a module that does not load, a state that names a gauge the
// modules lack or an area a gauge lacks, an action that does not parse:
// HostError "handbook: MODULE: GAUGE: what was wrong".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace panelhost::handbook {

// What was written, for the command's closing line.
struct Written {
  std::size_t gauges = 0;
  std::size_t pictures = 0;
};

// module_paths: the native modules (.so) or .gau files, each with its artwork
// beside it (draw/bitmaps.h, find_module_bitmaps).
Written write_handbook(const std::vector<std::filesystem::path>& module_paths, const std::filesystem::path& out);

// --- the tables (handbook_tables.cpp)

// A named state of a gauge: its actions, ';'-separated, each one of
//   set TOKEN VALUE      a host variable (TOKEN decimal or 0x-hex)
//   click N [GAUGE]      the centre of child area N (1..) of the gauge, or of
//                        a companion gauge placed with `place`
//   place GAUGE          places a companion gauge of the same module first
//                        (the gauge that runs the logic the shown one shows)
//   update N             N panel updates
//   light day|dusk|night the ambient light the picture is drawn in (day
//                        unless set; the panel lights are host variable 0xA)
//   fail KEY             fails the system of a failure key (0x14 the engine
//                        instruments, 0x15 the autopilot: runtime/meanings.h)
struct StateRow {
  const char* gauge;
  const char* name;
  const char* actions;
};
const std::vector<StateRow>& state_rows();

// A host variable by token: short name and unit ("" for a flag or a count).
struct TokenName {
  std::uint32_t token;
  const char* name;
  const char* unit;
};
// Null for a token without a row.
const TokenName* token_name(std::uint32_t token);

// A mouse cursor code and a help id as the handbook prints them.
std::string cursor_text(std::int32_t cursor);
std::string help_text(std::uint32_t help_id);

}  // namespace panelhost::handbook
