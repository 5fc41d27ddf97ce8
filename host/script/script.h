// Panel scripts: a plain-text way to operate gauges through the host, for
// people at a terminal and for scenario checks.
//
// One command per line; '#' starts a comment; arguments are separated by
// blanks and may be double-quoted ("Autopilot controls"). Numbers may be
// decimal or 0x-hexadecimal. A gauge is named by its gauge name (the first
// placement of that name) or by "name#N" for its N-th placement.
//
// Points: X Y in these scripts (`.panel` files) are gauge pixels, counted
// from the top left corner of the gauge's own background bitmap, whatever
// size the gauge is drawn at. Scenario files (see flight/scenario.h) place
// a bare X,Y in panel pixels instead, and write gauge pixels as GAUGE:X,Y.
//
//   load PATH                     load a module (relative paths: from the
//                                 working directory, else the script's; a
//                                 bare name such as engine_panel: NAME.so in
//                                 the gauge folders the run was given, else
//                                 in the directories in PANELHOST_MODULE_PATH).
//                                 A script is a program its author runs, so
//                                 PATH may name any file.
//   place MODULE GAUGE            place a gauge (MODULE: file name without extension)
//   remove GAUGE
//   set TOKEN VALUE               set a host variable (nan, inf, -inf allowed)
//   update [N]                    run N panel updates (default 1)
//   click GAUGE X Y               press and release at gauge pixel X, Y
//   press GAUGE X Y | move X Y | release
//   show GAUGE                    print the gauge's elements
//   events                        print the key events since the last 'events'
//                                 (the panel keeps the last 4096; older unread
//                                 ones are counted, not printed)
//   expect-event ID VALUE         the next unread key event is ID with VALUE
//   expect-no-events              no key event is unread
//   ignore-event ID               leave key events ID out of the three above
//   expect-text GAUGE INDEX TEXT  element INDEX (update order) shows TEXT (a
//                                 failed system's frozen or blank text)
//   fail KEY | repair KEY         fail or repair the system of a failure key
//                                 (0x14, 0x15: the README's table)
//   expect-value GAUGE INDEX V    element INDEX returned V (within 1e-6)
//   expect-hidden GAUGE INDEX     element INDEX is hidden
//   expect-shown GAUGE INDEX      element INDEX is drawn
//   render GAUGE FILE.png         draw the gauge as last updated: with its
//                                 module's artwork when the bitmaps are found
//                                 beside the module (see artwork.h), else as a
//                                 schematic (see render.h)
//   echo TEXT...                  print the text
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace panelhost {

class Panel;

// Runs the script text; `origin` names it in messages and gives the directory
// for relative module paths; bare module names are looked up in
// `gauge_folders` when any are given. Output goes to out; the first failed
// command or expectation is reported on err as one line "panelhost:
// ORIGIN:LINE: message" (control characters escaped) and ends the run.
// Returns 0 when every line ran and every expectation held, 1 otherwise.
// `prepare`, when given, sees the panel before the first line runs.
int run_script(const std::string& text, const std::string& origin, std::FILE* out, std::FILE* err,
               const std::vector<std::filesystem::path>& gauge_folders = {},
               const std::function<void(Panel&)>& prepare = {});

// The words of a script line as the commands see them (blanks separate,
// double quotes group, '#' ends the line). Throws std::runtime_error on an
// unclosed quote.
std::vector<std::string> split_script_words(const std::string& line);

}  // namespace panelhost
