// Recording in the live server: the bounded log of inputs refuses a
// recording it could not replay, and a recording from each start of the
// aircraft replays under `panelhost fly` to the same key events.
#include "live_server_fixture.h"

namespace live_server_test {
namespace {

class SmallLogTest : public LiveServerTest {
 protected:
  static SessionOptions small_log() {
    SessionOptions options = default_panel();
    options.max_actions = 3;
    return options;
  }
  SmallLogTest() : LiveServerTest(4, small_log()) {}
};

// The log of inputs stops at its bound: input is still applied, but a
// recording, which could not replay, is refused with the reason.
TEST_F(SmallLogTest, RecordingStopsWhenTheLogOfInputsIsFull) {
  // Paused, with the model off: no update rewrites the variable before it is
  // read back (an input while paused is drawn by an update with the aircraft
  // frozen, which would write the model's tokens were it on).
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":true})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/switch", R"({"model":false})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/record", R"({"action":"start"})", JSON)->status, 200);
  for (double value : {0.1, 0.2, 0.3, 0.4}) {
    ASSERT_EQ(client->Post("/api/var", json{{"token", "0x6D"}, {"value", value * 10000}}.dump(), JSON)->status, 200);
  }
  EXPECT_EQ(state()["variables"]["0x6D"]["value"], 4000.0) << "the input beyond the log is applied";
  EXPECT_TRUE(state()["log_full"].get<bool>());
  for (const char* action : {R"({"action":"stop"})", R"({"action":"start"})"}) {
    auto res = client->Post("/api/record", action, JSON);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409) << action;
    EXPECT_NE(res->body.find("log of inputs is full (3 inputs"), std::string::npos) << res->body;
  }
}

// A recording replays whatever the aircraft's start: cold and dark (the
// levers and switches move, no engine answers), engines running on the
// runway, in flight.
class RecordingFromEachStart : public LiveServerTest, public ::testing::WithParamInterface<AircraftStart::Kind> {
 protected:
  static SessionOptions starting(AircraftStart::Kind kind) {
    SessionOptions options = default_panel();
    options.aircraft = kind == AircraftStart::FLIGHT ? AircraftStart{kind, 5000.0, 180.0} : AircraftStart{kind};
    return options;
  }
  RecordingFromEachStart() : LiveServerTest(4, starting(GetParam())) {}
};

std::string start_name(const ::testing::TestParamInfo<AircraftStart::Kind>& start) {
  return start.param == AircraftStart::COLD ? "Cold" : start.param == AircraftStart::RUNNING ? "Running" : "Flight";
}

INSTANTIATE_TEST_SUITE_P(Starts, RecordingFromEachStart,
                         ::testing::Values(AircraftStart::COLD, AircraftStart::RUNNING, AircraftStart::FLIGHT),
                         start_name);

TEST_P(RecordingFromEachStart, ReplaysToTheSameKeyEvents) {
  const char* start_line = GetParam() == AircraftStart::COLD      ? "aircraft cold\n"
                           : GetParam() == AircraftStart::RUNNING ? "aircraft running\n"
                                                                  : "aircraft flight 5000 180\n";
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":true})", JSON)->status, 200);
  auto step = [&](int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(client->Post("/api/sim", R"({"step":true})", JSON)->status, 200);
  };
  step(5);
  // Before the recording: a variable set by hand.
  ASSERT_EQ(client->Post("/api/var", R"({"token":"0x6D","value":7000})", JSON)->status, 200);
  step(3);
  ASSERT_EQ(client->Post("/api/record", R"({"action":"start"})", JSON)->status, 200);
  const int first_update = state()["update"].get<int>();
  // Click AP, drag power lever 1 forward over a few updates, turn the
  // altitude knob up.
  client->Post("/api/mouse", json{{"action", "down"}, {"x", AP_X}, {"y", AP_Y}}.dump(), JSON);
  step(2);
  client->Post("/api/mouse", R"({"action":"up"})", JSON);
  client->Post("/api/mouse", R"({"action":"down","x":789,"y":660})", JSON);
  for (int y = 640; y >= 540; y -= 20) {
    step(1);
    client->Post("/api/mouse", json{{"action", "move"}, {"x", 789}, {"y", y}}.dump(), JSON);
  }
  client->Post("/api/mouse", R"({"action":"up"})", JSON);
  client->Post("/api/mouse", R"({"action":"down","x":445,"y":612})", JSON);
  step(7);  // held: the knob repeats
  client->Post("/api/mouse", R"({"action":"up"})", JSON);
  ASSERT_EQ(client->Post("/api/switch", R"({"brake":false})", JSON)->status, 200);
  step(4);
  auto stop = client->Post("/api/record", R"({"action":"stop"})", JSON);
  ASSERT_TRUE(stop);
  const std::string script = stop->body;
  EXPECT_NE(script.find("press 317,589"), std::string::npos) << script;
  EXPECT_NE(script.find("aircraft brake off"), std::string::npos) << script;
  EXPECT_NE(script.find("expect-event 0x1002C"), std::string::npos) << script;
  EXPECT_NE(script.find(start_line), std::string::npos) << script;

  // What the session sent since the recording began.
  json live = state();
  std::vector<std::string> sent;
  for (const json& e : live["events"]) {
    if (e["update"].get<int>() >= first_update) {
      sent.insert(sent.begin(), std::to_string(e["update"].get<int>()) + "," + e["id"].get<std::string>() + "," +
                                    std::to_string(e["value"].get<int>()));
    }
  }
  ASSERT_FALSE(sent.empty());

  const fs::path folder = fs::temp_directory_path() / ("live_replay_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(static_cast<int>(GetParam())));
  // Replayed by the command, as a person would (a module loaded twice in one
  // process shares its state, so not in this one).
  Child child = spawn(replay_command(folder, script, default_panel().gauge_folders));
  ASSERT_GT(child.pid, 0);
  const std::string fly_out = read_rest(child.out);
  const std::string fly_err = read_rest(child.err);
  close(child.out);
  close(child.err);
  ASSERT_EQ(wait_for(child.pid, 60), 0) << fly_out << fly_err << "\n" << script;
  std::ifstream csv(folder / "out" / "events.csv");
  std::string line;
  std::vector<std::string> replayed;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    // time_s,update,lane,id,value,name
    std::stringstream row(line);
    std::string time, update, lane, id, value;
    std::getline(row, time, ',');
    std::getline(row, update, ',');
    std::getline(row, lane, ',');
    std::getline(row, id, ',');
    std::getline(row, value, ',');
    if (std::stoi(update) >= first_update) replayed.push_back(update + "," + id + "," + value);
  }
  EXPECT_EQ(replayed, sent);
  fs::remove_all(folder);
}

}  // namespace

}  // namespace live_server_test
