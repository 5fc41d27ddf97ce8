// The shipped .gau files by emulation against the native build: the same
// inputs must give the same element values (bit for bit), texts, image
// flags, key events and handler results at every step, whatever x87 control
// word the host leaves in force.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "emu/emulated_module.h"
#include "emu/gau_loader.h"
#include "host/windows_modules.h"
#include "hostile_values_support.h"
#include "panel_trace.h"
#include "scenario.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;
using panelhost::Panel;
using paneltest::first_difference;
using paneltest::PanelTrace;

// Root of the Windows build; the three .gau paths below are the emulated side of every comparison.
const fs::path WINDOWS = WINDOWS_BUILD_DIR;
const fs::path ENGINE_GAU = WINDOWS / "engine_panel/engine_panel.gau";
const fs::path AUTOPILOT_GAU = WINDOWS / "autopilot_panel/autopilot_panel.gau";
const fs::path FIXTURE_GAU = WINDOWS / "tests/fixture_panel/fixture_panel.gau";

// Each parametrised case is repeated once per entry here. The engine and autopilot modules are
// therefore compared under all three control words the host may leave set.
const std::uint16_t CONTROL_WORDS[] = {panelhost::CONTROL_WORD_DOUBLE, panelhost::CONTROL_WORD_EXTENDED,
                                       panelhost::CONTROL_WORD_SINGLE};

// Formats a word as 0x plus four uppercase hex digits: 0x1F gives "0x001F". Test names drop the
// "0x" with substr(2).
std::string word_name(std::uint16_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", word);
  return text;
}

// One folder per process and name under the temp directory. create_directories does not fail on an
// existing folder, so a repeated name reuses it; nothing here removes it.
fs::path scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("differential_" + std::to_string(::getpid())) / name;
  fs::create_directories(folder);
  return folder;
}

// --- scenario flights and panel scripts

struct ScenarioCase {
  fs::path file;
  std::uint16_t control_word;
};

// Only .panel scripts and files ending in _flight.scenario are taken; other scenarios in the
// folder are ignored. Sorting fixes the case order and names regardless of directory iteration
// order. Each file yields three cases, one per control word.
std::vector<ScenarioCase> scenario_cases() {
  std::vector<ScenarioCase> cases;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SCENARIOS_DIR)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".panel" || path.filename().string().ends_with("_flight.scenario")) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    for (std::uint16_t word : CONTROL_WORDS) cases.push_back({file, word});
  }
  return cases;
}

void PrintTo(const ScenarioCase& c, std::ostream* out) {
  *out << c.file.filename().string() << " under " << word_name(c.control_word);
}

class ScenarioDifference : public ::testing::TestWithParam<ScenarioCase> {};

// Flies a scenario on the modules of the given folders, traced.
void fly(const fs::path& file, const std::vector<fs::path>& folders, std::uint16_t word, PanelTrace& trace,
         const std::string& label) {
  flight::ScenarioOptions options;
  // The stem and label make separate output folders for the native and the emulated flight of the
  // same scenario.
  options.output = scratch(file.stem().string() + "_" + label);
  options.gauge_folders = folders;
  options.panel_folders = {PANELS_BUILD_DIR};
  options.report = false;
  // The control word is set and the trace attached on the panel handed to prepare_panel, so the
  // trace covers the whole flight under that word.
  options.prepare_panel = [&](Panel& panel) {
    panel.set_control_word(word);
    trace.attach(panel);
  };
  const auto result = flight::run_scenario(file, options, nullptr);
  EXPECT_EQ(result.status, 0) << label << ": " << result.failure;
  // close, not finish, because run_scenario owns the panel. Key events are then seen only up to
  // the last update or mouse handler.
  trace.close();
}

// Runs a panel script on the modules of the given folders, traced.
void run_panel_script(const fs::path& file, const std::string& folders, std::uint16_t word, PanelTrace& trace,
                      const std::string& label) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  ::setenv("PANELHOST_MODULE_PATH", folders.c_str(), 1);
  // Both output streams of the script go to one anonymous temporary file that is discarded; only
  // the status and the trace are compared.
  std::FILE* sink = std::tmpfile();
  const int status = panelhost::run_script(text.str(), file.string(), sink, sink, {}, [&](Panel& panel) {
    panel.set_control_word(word);
    trace.attach(panel);
  });
  std::fclose(sink);
  EXPECT_EQ(status, 0) << label << ": the script failed";
  trace.close();
}

TEST_P(ScenarioDifference, NativeAndEmulatedAgreeStepByStep) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU);
  const ScenarioCase& c = GetParam();
  const fs::path native_engine = fs::path(ENGINE_PANEL_PATH).parent_path();
  const fs::path native_autopilot = fs::path(AUTOPILOT_PANEL_PATH).parent_path();
  std::string difference;
  // Scripts and flights take their module folders in different forms: a colon-joined string in the
  // environment versus a vector of paths in the options.
  if (c.file.extension() == ".panel") {
    difference = first_difference(
        [&](PanelTrace& t) {
          run_panel_script(c.file, native_engine.string() + ":" + native_autopilot.string(), c.control_word, t,
                           "native");
        },
        [&](PanelTrace& t) {
          run_panel_script(c.file, ENGINE_GAU.parent_path().string() + ":" + AUTOPILOT_GAU.parent_path().string(),
                           c.control_word, t, "emulated");
        });
  } else {
    difference = first_difference(
        [&](PanelTrace& t) {
          fly(c.file, {native_engine, native_autopilot}, c.control_word, t, "native");
        },
        [&](PanelTrace& t) {
          fly(c.file, {ENGINE_GAU.parent_path(), AUTOPILOT_GAU.parent_path()}, c.control_word, t, "emulated");
        });
  }
  // An empty string means the two traces matched digest for digest.
  EXPECT_EQ(difference, "") << c.file.filename().string() << " under control word " << word_name(c.control_word);
}

// The test name is the file stem plus the word without "0x". Every character that is not
// alphanumeric becomes '_', since gtest accepts only letters, digits and underscores;
// "taxi-out_flight" becomes "taxi_out_flight_" plus four hex digits.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioDifference, ::testing::ValuesIn(scenario_cases()),
                         [](const ::testing::TestParamInfo<ScenarioCase>& param) {
                           std::string name =
                               param.param.file.stem().string() + "_" + word_name(param.param.control_word).substr(2);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// --- hostile values and every handler

// Places every gauge of the module, feeds every token `pick()`'s values,
// updates, and operates every child mouse area (all but those listed in
// `skip_last_areas` at the end of a gauge's list), traced.
template <typename Pick>
void operate(const std::string& path, std::uint16_t word, Pick pick, PanelTrace& trace, std::size_t skip_last_areas,
             bool routines) {
  // Each call builds its own Panel, so the native and emulated runs, and the reruns
  // first_difference makes, share no panel state. Only `path` differs between the two sides.
  Panel panel;
  panelhost::register_gau_loader(panel);
  panel.set_control_word(word);
  // The trace is attached before the module loads, so every update and handler result from loading
  // onward is recorded.
  trace.attach(panel);
  const auto module = panel.load_module(path);
  std::vector<panelhost::GaugeId> gauges;
  for (GaugeHeader* header : panel.module(module).gauges) gauges.push_back(panel.place(module, header->name));
  // A set merges tokens declared by several gauges into one ascending list. Both runs therefore
  // feed the same tokens in the same order and draw from `pick` the same number of times.
  std::set<std::uint32_t> tokens;
  for (auto gauge : gauges) tokens.merge(paneltest::declared_tokens(panel, gauge));
  // One draw for the value of unset variables, then one per token. With a random `pick`, the two
  // runs stay in step only while their token sets match.
  auto feed = [&] {
    panel.set_unset_var_value(pick());
    for (std::uint32_t token : tokens) panel.set_var(token, pick());
  };
  // Three rounds, each ending in an update, so effects of one round's mouse handling show up in
  // the next.
  for (int round = 0; round < 3; ++round) {
    feed();
    panel.update(2);
    for (auto gauge : gauges) {
      auto centres = paneltest::child_area_centres(panel.header(gauge));
      // Drops the last `skip_last_areas` centres and never goes below zero: 5 centres with skip 1
      // leave 4, and 0 centres with skip 1 leave 0.
      centres.resize(centres.size() > skip_last_areas ? centres.size() - skip_last_areas : 0);
      for (auto [x, y] : centres) {
        feed();
        // A press, a small drag, drags 400 pixels past both sides, updates while held, then
        // release. This exercises click, drag and out-of-range handling in every area.
        panel.mouse_down(gauge, x, y);
        panel.mouse_move(x, y + 7);
        panel.mouse_move(x, y - 400);
        panel.mouse_move(x, y + 400);
        panel.update(4);
        panel.mouse_up();
      }
      // Routines are called directly only for version-700 headers. Their results and the
      // element-list calls are noted into the trace, so they are compared in order alongside the
      // panel observations.
      if (routines && panel.header(gauge)->version == 700) {
        using panelhost::Routine;
        for (Routine r : {Routine::QUERY, Routine::INSTALL, Routine::INITIALIZE, Routine::UPDATE, Routine::GENERATE,
                          Routine::DRAW, Routine::KILL}) {
          trace.note("routine " + std::to_string(static_cast<int>(r)), std::to_string(panel.call_routine(gauge, r, 7)));
        }
        for (const auto& call : panel.element_list_calls()) {
          trace.note("element-list call",
                     std::to_string(static_cast<int>(call.service)) + " " + std::to_string(call.argument));
        }
      }
      // Every gauge callback gets the same five services with argument 3, in this order.
      for (std::int32_t service : {0, 1, 2, SERVICE_PANEL_UPDATE, 13}) panel.call_gauge_callback(gauge, service, 3);
    }
    feed();
    panel.update(2);
  }
  // finish while the panel still exists, so key events raised after the last update are included
  // in the last digest.
  trace.finish(panel);
}

struct SweepCase {
  std::string native;
  fs::path gau;
  std::uint16_t control_word;
  // How many trailing child areas of each gauge operate leaves untouched.
  std::size_t skip_last_areas;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.gau.filename().string() << " under " << word_name(c.control_word);
}

class SweepDifference : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepDifference, HostileValuesGiveTheSameTraces) {
  SKIP_UNLESS_BUILT(GetParam().gau);
  const SweepCase& c = GetParam();
  // Each value is first fed to every token at once, then the values are mixed.
  const auto& values = paneltest::hostile_values();
  for (double value : values) {
    const std::string difference = first_difference(
        [&](PanelTrace& t) {
          operate(
              c.native, c.control_word, [value] { return value; }, t, c.skip_last_areas, true);
        },
        [&](PanelTrace& t) {
          operate(
              c.gau.string(), c.control_word, [value] { return value; }, t, c.skip_last_areas, true);
        });
    EXPECT_EQ(difference, "") << "every token at " << value;
  }
  for (unsigned seed : {1u, 2u}) {
    // The generator is built inside the lambda from the seed, so every run, including the reruns
    // first_difference makes, replays the same draw sequence.
    auto mixed = [&](PanelTrace& t, const std::string& path) {
      std::mt19937 random(20261214 + seed);
      // The bounds are inclusive, so every hostile value can be drawn.
      std::uniform_int_distribution<std::size_t> index(0, values.size() - 1);
      operate(
          path, c.control_word, [&] { return values[index(random)]; }, t, c.skip_last_areas, true);
    };
    const std::string difference =
        first_difference([&](PanelTrace& t) { mixed(t, c.native); }, [&](PanelTrace& t) { mixed(t, c.gau.string()); });
    EXPECT_EQ(difference, "") << "tokens mixed, seed " << seed;
  }
}

// The engine and autopilot modules run under each of the three control words. The fixture runs
// only under the double word, with its last child area skipped.
std::vector<SweepCase> sweep_cases() {
  std::vector<SweepCase> cases;
  for (std::uint16_t word : CONTROL_WORDS) {
    cases.push_back({ENGINE_PANEL_PATH, ENGINE_GAU, word, 0});
    cases.push_back({AUTOPILOT_PANEL_PATH, AUTOPILOT_GAU, word, 0});
  }
  // The fixture carries the routines and element-list calls the real modules
  // do not. Its tables name its plain functions (it is what the check of the
  // shipped entries must catch), so its results follow the host's precision:
  // it is compared where that precision is the module's own. Its last area
  // calls a service no host provides.
  cases.push_back({FIXTURE_PANEL_PATH, FIXTURE_GAU, panelhost::CONTROL_WORD_DOUBLE, 1});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modules, SweepDifference, ::testing::ValuesIn(sweep_cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& param) {
                           // The .gau stem plus four hex digits, which is already a valid gtest
                           // name.
                           return param.param.gau.stem().string() + "_" + word_name(param.param.control_word).substr(2);
                         });

// --- the comparison fails when it should

TEST(PlantedDifference, IsReportedWithGaugeElementUpdateAndBothValues) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  // The planted build's needle returns its value times 100.000000000001
  // instead of 100: bit-different from the first non-zero value.
  const std::string difference = first_difference(
      [&](PanelTrace& t) {
        // The planted native build is set against the emulated fixture with a constant 0.25, the
        // last area skipped and routines off.
        operate(
            FIXTURE_PLANTED_PATH, panelhost::CONTROL_WORD_DOUBLE, [] { return 0.25; }, t, 1, false);
      },
      [&](PanelTrace& t) {
        operate(
            FIXTURE_GAU.string(), panelhost::CONTROL_WORD_DOUBLE, [] { return 0.25; }, t, 1, false);
      });
  // 0.25 × 100.000000000001 lies just above 25, while the emulated side gives exactly 25, whose
  // bits are 0x4039000000000000. The first update that differs must be named in full with both
  // values.
  EXPECT_NE(difference.find("update 1, gauge 'fixture.dial', element 1, value: native 25.0000000000002"),
            std::string::npos)
      << difference;
  EXPECT_NE(difference.find(", emulated 25 (0x4039000000000000)"), std::string::npos) << difference;
}

}  // namespace
