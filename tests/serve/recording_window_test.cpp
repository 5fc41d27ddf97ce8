// A live recording made long after the panel's own key-event log filled:
// the session counts every key event sent (a running total, not the size of
// the log the panel keeps), and the recording's checks hold every event sent
// since its mark, so `panelhost fly` replays it with those checks holding.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "live_session.h"
#include "runtime/panel.h"

// Named: the tests of this folder are built as one unit.
namespace recording_window_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::serve;

// The AP button of the default panel's mode-control panel, in panel pixels.
constexpr double AP_X = 317, AP_Y = 589;
// Well past the events the panel keeps (one is sent every update).
constexpr int UPDATES_BEFORE = 10000;
static_assert(UPDATES_BEFORE > static_cast<int>(panelhost::DEFAULT_KEY_EVENT_WINDOW) * 2);

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `panelhost ARGS` in a process of its own (a module loaded twice in one
// process shares its state); its exit status, its output in `out`.
int run_panelhost(std::vector<std::string> args, const fs::path& out) {
  args.insert(args.begin(), PANELHOST_PATH);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* file = std::fopen(out.c_str(), "w");
    if (file == nullptr) ::_exit(126);
    ::dup2(::fileno(file), 1);
    ::dup2(::fileno(file), 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uint64_t event_count(const LiveSession& session) {
  return json::parse(session.state_json(1, {}))["event_count"].get<std::uint64_t>();
}

TEST(RecordingWindow, ARecordingStartedAfterTheLogFilledHasItsChecksAndReplays) {
  SessionOptions options;
  options.panel_cfg = fs::path(PANELS_BUILD_DIR) / "turboprop" / "panel.cfg";
  options.gauge_folders = {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()};
  options.panel_name = "turboprop";
  options.aircraft = {AircraftStart::FLIGHT, 5000.0, 180.0};
  LiveSession session(options);
  session.set_paused(true);

  std::uint64_t count = event_count(session);
  for (int i = 0; i < UPDATES_BEFORE; ++i) session.step();
  const std::uint64_t at_mark = event_count(session);
  EXPECT_GE(at_mark - count, static_cast<std::uint64_t>(UPDATES_BEFORE));

  ASSERT_FALSE(session.start_recording().has_value());
  ASSERT_FALSE(session.mouse(LiveSession::MouseAction::DOWN, AP_X, AP_Y).has_value());
  session.step();
  session.step();
  ASSERT_FALSE(session.mouse(LiveSession::MouseAction::UP, AP_X, AP_Y).has_value());
  for (int i = 0; i < 30; ++i) session.step();
  count = event_count(session);
  EXPECT_GT(count, at_mark);
  // The newest event is one the recording must check.
  const json newest = json::parse(session.state_json(1, {}))["events"].at(0);
  std::string script;
  ASSERT_FALSE(session.stop_recording(script).has_value());
  EXPECT_NE(script.find("run " + std::to_string(UPDATES_BEFORE) + "\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\nmark\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\nexpect-event " + newest["id"].get<std::string>() + " "), std::string::npos) << script;
  std::size_t checks = 0;
  for (std::size_t at = script.find("\nexpect-event "); at != std::string::npos;
       at = script.find("\nexpect-event ", at + 1))
    ++checks;

  const fs::path folder = fs::temp_directory_path() / ("recording_window_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "recorded.scenario") << script;
  std::vector<std::string> fly = {"fly",        (folder / "recorded.scenario").string(),
                                  "--out",      (folder / "out").string(),
                                  "--panels",   PANELS_BUILD_DIR,
                                  "--no-report"};
  for (const fs::path& gauges : options.gauge_folders) {
    fly.push_back("--gauges");
    fly.push_back(gauges.string());
  }
  const int status = run_panelhost(fly, folder / "fly.txt");
  const std::string said = read(folder / "fly.txt");
  EXPECT_EQ(status, 0) << said << "\n" << script;
  // Every check of the recording held in the replay.
  EXPECT_NE(said.find("; " + std::to_string(checks) + " checks held"), std::string::npos) << said;
  fs::remove_all(folder);
}

}  // namespace recording_window_test
