// A live recording made long after the panel's own key-event log filled:
// the session counts every key event sent (a running total, not the size of
// the log the panel keeps), and the recording's checks hold every event sent
// since its mark, so `panelhost fly` replays it with those checks holding.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "live_server_fixture.h"
#include "runtime/panel.h"

// Named: the tests of this folder are built as one unit.
namespace recording_window_test {

using namespace live_server_test;

// Well past the events the panel keeps (one is sent every update).
constexpr int UPDATES_BEFORE = 10000;
static_assert(UPDATES_BEFORE > static_cast<int>(panelhost::DEFAULT_KEY_EVENT_WINDOW) * 2);

std::uint64_t event_count(const LiveSession& session) {
  return json::parse(session.state_json(1, {}))["event_count"].get<std::uint64_t>();
}

TEST(RecordingWindow, ARecordingStartedAfterTheLogFilledHasItsChecksAndReplays) {
  const SessionOptions options = default_panel();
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
  // Replayed by the command, in a process of its own (a module loaded twice
  // in one process shares its state).
  Child child = spawn(replay_command(folder, script, options.gauge_folders));
  ASSERT_GT(child.pid, 0);
  const std::string said = read_rest(child.out) + read_rest(child.err);
  close(child.out);
  close(child.err);
  EXPECT_EQ(wait_for(child.pid, 300), 0) << said << "\n" << script;
  // Every check of the recording held in the replay.
  EXPECT_NE(said.find("; " + std::to_string(checks) + " checks held"), std::string::npos) << said;
  fs::remove_all(folder);
}

}  // namespace recording_window_test
