// The live panel's server on the default panel, talked to over loopback: what
// it serves, what it refuses (and that a refused input changes nothing), the
// limits on requests and viewers, the recording that `fly` replays, and the
// command's address and Ctrl-C.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_server.h"
#include "live_session.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::serve;

constexpr const char* JSON = "application/json";
// The AP button of the default panel's mode-control panel, in panel pixels.
constexpr double AP_X = 317, AP_Y = 589;

SessionOptions default_panel() {
  SessionOptions options;
  options.panel_cfg = fs::path(PANELS_BUILD_DIR) / "turboprop" / "panel.cfg";
  options.gauge_folders = {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()};
  options.panel_name = "turboprop";
  options.aircraft = {AircraftStart::FLIGHT, 5000.0, 180.0};
  return options;
}

// Separate processes of the command.

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Child spawn(std::vector<std::string> args) {
  args.insert(args.begin(), PANELHOST_PATH);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
  return child;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string read_rest(int fd) {
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

// The exit status, or -1 when it has not ended within the time given.
int wait_for(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

Child start_serve(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"serve", "--port", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return spawn(args);
}

// A session served on a free loopback port for the length of a test.
class LiveServerTest : public ::testing::Test {
 protected:
  explicit LiveServerTest(int max_viewers = 4) : session(default_panel()) {
    ServerOptions options;
    options.port = 0;
    options.max_viewers = max_viewers;
    server = std::make_unique<LiveServer>(session, options);
    port = server->bind();
    thread = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    // Ready once it answers.
    for (int i = 0; i < 1500 && !client->Get("/api/state"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~LiveServerTest() override {
    server->stop();
    thread.join();
  }

  json state() {
    auto res = client->Get("/api/state?events=1000");
    EXPECT_TRUE(res);
    return res ? json::parse(res->body) : json();
  }

  LiveSession session;
  std::unique_ptr<LiveServer> server;
  int port = 0;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(LiveServerTest, ServesTheBuiltInFilesAndNothingElse) {
  for (const char* path : {"/", "/index.html", "/app.js", "/style.css"}) {
    auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_GT(res->body.size(), 100u) << path;
  }
  EXPECT_NE(client->Get("/")->body.find("<canvas id=\"panel\""), std::string::npos);
  // Paths that would reach files if a request named the file system.
  for (const char* path :
       {"/../CMakeLists.txt", "/%2e%2e/%2e%2e/README.md", "/web/index.html", "/app.js/../README.md", "/etc/passwd",
        "//etc/passwd", "/index.html%00.png", "/panel.cfg", "/app.js?x=/etc/passwd/"}) {
    auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    if (std::string(path) == "/app.js?x=/etc/passwd/") {
      EXPECT_EQ(res->status, 200);  // a query names no file
      EXPECT_EQ(res->body, client->Get("/app.js")->body);
      continue;
    }
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("root:"), std::string::npos) << path;
    EXPECT_EQ(res->body.find("cmake_minimum_required"), std::string::npos) << path;
  }
}

TEST_F(LiveServerTest, FrameAndStateDescribeThePanelNow) {
  auto png = client->Get("/frame.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
  ASSERT_GT(png->body.size(), 24u);
  EXPECT_EQ(png->body.substr(1, 3), "PNG");
  // Width and height from the IHDR chunk.
  auto be32 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(png->body[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(png->body[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(png->body[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(png->body[at + 3]));
  };
  EXPECT_EQ(be32(16), 1024u);
  EXPECT_EQ(be32(20), 768u);

  // The clock runs (polled: a loaded machine under the sanitizers is slow).
  json first = state();
  json later = state();
  for (int i = 0; i < 300 && later["update"].get<int>() <= first["update"].get<int>() + 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later = state();
  }
  EXPECT_GT(later["update"].get<int>(), first["update"].get<int>() + 3) << "the clock runs";
  EXPECT_NEAR(later["time_s"].get<double>(), later["update"].get<double>() / 18.0, 1e-9);
  EXPECT_NEAR(later["aircraft"]["altitude_ft"].get<double>(), 5000.0, 200.0);
  EXPECT_NEAR(later["variables"]["0x3D"]["value"].get<double>(), 180.0, 10.0);
  ASSERT_FALSE(later["events"].empty());
  EXPECT_GE(later["events"][0]["update"].get<int>(), later["events"].back()["update"].get<int>()) << "newest first";

  // The AP button: its key event, named, in the state.
  ASSERT_EQ(client->Post("/api/mouse", json{{"action", "down"}, {"x", AP_X}, {"y", AP_Y}}.dump(), JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/mouse", R"({"action":"up"})", JSON)->status, 200);
  auto ap = client->Get("/api/state?events=20&hide=0x10162,0x10183,0x10184,0x1011C,0x1011D");
  ASSERT_TRUE(ap);
  json events = json::parse(ap->body)["events"];
  bool seen = false;
  for (const json& e : events) seen = seen || (e["id"] == "0x1002C" && e["name"] == "AP master");
  EXPECT_TRUE(seen) << events.dump();
}

TEST_F(LiveServerTest, BadInputIsRefusedWithAMessageAndChangesNothing) {
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":true})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/record", R"({"action":"start"})", JSON)->status, 200);
  const double torque_before = state()["variables"]["0x275"]["value"].get<double>();
  const int update_before = state()["update"].get<int>();
  struct Case {
    const char* path;
    const char* body;
    const char* message;  // part of the answer's error
  };
  const Case cases[] = {
      {"/api/var", R"({"token":"0x99999","value":1})", "unknown token"},
      {"/api/var", R"({"token":"0x275","value":"nan"})", "number"},
      {"/api/var", R"({"token":"0x275","value":1e400})", "JSON"},
      {"/api/var", R"({"token":"0x275","value":7})", "takes 0 to 2"},
      {"/api/var", R"({"token":"-5","value":0.5})", "token"},
      {"/api/var", R"({"token":"0x275"})", "value"},
      {"/api/var", R"({"token":"0x275","value":0.5)", "JSON"},
      {"/api/var", R"([1,2])", "object"},
      {"/api/mouse", R"({"action":"down","x":2000,"y":10})", "outside the panel"},
      {"/api/mouse", R"({"action":"down","x":-1,"y":10})", "outside the panel"},
      {"/api/mouse", R"({"action":"down","x":10})", "x and y"},
      {"/api/mouse", R"({"action":"hover","x":10,"y":10})", "action"},
      {"/api/sim", R"({"speed":3})", "speed"},
      {"/api/sim", R"({"speed":1e9})", "speed"},
      {"/api/sim", R"({})", "expected"},
      {"/api/switch", R"({"brake":"yes"})", "true or false"},
      {"/api/record", R"({"action":"rewind"})", "start"},
      {"/api/mouse", "", "JSON"},
  };
  for (const Case& c : cases) {
    auto res = client->Post(c.path, c.body, JSON);
    ASSERT_TRUE(res) << c.path << " " << c.body;
    EXPECT_EQ(res->status, 400) << c.path << " " << c.body;
    json answer = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << res->body;
    EXPECT_NE(answer["error"].get<std::string>().find(c.message), std::string::npos)
        << c.path << " " << c.body << ": " << res->body;
  }
  EXPECT_EQ(client->Get("/api/state?events=-3")->status, 400);
  EXPECT_EQ(client->Get("/api/state?hide=zz")->status, 400);

  json after = state();
  EXPECT_EQ(after["variables"]["0x275"]["value"].get<double>(), torque_before);
  EXPECT_EQ(after["update"].get<int>(), update_before);
  EXPECT_EQ(after["speed"].get<int>(), 1);
  EXPECT_TRUE(after["paused"].get<bool>());
  // The recording saw no input at all: nothing between the mark and the end.
  const std::string script = client->Post("/api/record", R"({"action":"stop"})", JSON)->body;
  const std::string tail = script.substr(script.find("mark\n") + 5);
  EXPECT_EQ(tail.find("set "), std::string::npos) << script;
  EXPECT_EQ(tail.find("press "), std::string::npos) << script;
}

TEST_F(LiveServerTest, BodiesAndHeadersAreBounded) {
  const std::string big = R"({"token":"0x275","value":0.5,"pad":")" + std::string(64 * 1024, 'x') + "\"}";
  auto res = client->Post("/api/var", big, JSON);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_NE(state()["variables"]["0x275"]["value"].get<double>(), 0.5);

  httplib::Headers headers = {{"X-Filler", std::string(20 * 1024, 'h')}};
  auto long_header = client->Get("/api/state", headers);
  // Refused: an error status or the connection closed, never an answer.
  EXPECT_TRUE(!long_header || long_header->status >= 400) << (long_header ? long_header->status : 0);
  EXPECT_TRUE(client->Get("/api/state")) << "the server still answers";
}

TEST_F(LiveServerTest, StreamSendsTilesOfTheWholePanelFirst) {
  std::string received;
  httplib::Client stream("127.0.0.1", port);
  stream.set_read_timeout(30);
  stream.Get("/api/stream", [&](const char* data, std::size_t length) {
    received.append(data, length);
    return received.find("\n\n", received.find("event: frame")) == std::string::npos;  // one frame
  });
  const auto start = received.find("data: ");
  ASSERT_NE(start, std::string::npos) << received.substr(0, 200);
  json frame = json::parse(received.substr(start + 6, received.find("\n\n", start) - start - 6));
  EXPECT_EQ(frame["width"], 1024);
  EXPECT_EQ(frame["height"], 768);
  // 64-pixel tiles: 16 x 12 cover the panel.
  EXPECT_EQ(frame["tiles"].size(), 16u * 12u);
  int covered = 0;
  for (const json& tile : frame["tiles"]) covered += tile[0].get<int>() % 64 == 0 && tile[1].get<int>() % 64 == 0;
  EXPECT_EQ(covered, 16 * 12);
}

class FewViewersTest : public LiveServerTest {
 protected:
  FewViewersTest() : LiveServerTest(2) {}
};

TEST_F(FewViewersTest, AViewerBeyondTheLimitIsTurnedAway) {
  std::atomic<int> open{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> viewers;
  for (int i = 0; i < 2; ++i) {
    viewers.emplace_back([&] {
      httplib::Client viewer("127.0.0.1", port);
      viewer.set_read_timeout(30);
      bool counted = false;
      viewer.Get("/api/stream", [&](const char*, std::size_t) {
        if (!counted) ++open;
        counted = true;
        return !leave.load();
      });
    });
  }
  for (int i = 0; i < 1500 && open < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(open.load(), 2);
  auto third = client->Get("/api/stream");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 503);
  EXPECT_NE(third->body.find("too many viewers"), std::string::npos);
  // The page and the state are still served.
  EXPECT_EQ(client->Get("/api/state")->status, 200);
  leave = true;
  for (auto& viewer : viewers) viewer.join();
}

TEST_F(LiveServerTest, ARecordingReplaysToTheSameKeyEvents) {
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

  const fs::path folder = fs::temp_directory_path() / ("live_replay_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "recorded.scenario") << script;
  // Replayed by the command, as a person would (a module loaded twice in one
  // process shares its state, so not in this one).
  std::vector<std::string> fly = {"fly",        (folder / "recorded.scenario").string(),
                                  "--out",      (folder / "out").string(),
                                  "--panels",   PANELS_BUILD_DIR,
                                  "--no-report"};
  for (const fs::path& gauges : default_panel().gauge_folders) {
    fly.push_back("--gauges");
    fly.push_back(gauges.string());
  }
  Child child = spawn(fly);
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

// --- the command itself, as a separate process

int port_of(const std::string& line) {
  const auto colon = line.rfind(':');
  return colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
}

// Whether the kernel lists a listening socket on 127.0.0.1:port.
bool listens_on_loopback_only(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  bool loopback = false;
  while (std::getline(tcp, line)) {
    if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) loopback = true;
    char any[32];
    std::snprintf(any, sizeof any, "00000000:%04X", port);
    if (line.find(any) != std::string::npos) return false;
  }
  return loopback;
}

TEST(ServeCommand, ListensOnLoopbackAndStopsCleanlyOnCtrlC) {
  Child child = start_serve({});
  ASSERT_GT(child.pid, 0);
  const std::string line = read_line(child.out);
  EXPECT_NE(line.find("http://127.0.0.1:"), std::string::npos) << line;
  const int port = port_of(line);
  ASSERT_GT(port, 0) << line;
  EXPECT_TRUE(listens_on_loopback_only(port));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto res = client.Get("/api/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // An open stream does not hold the shutdown up.
  std::thread viewer([&] {
    httplib::Client stream("127.0.0.1", port);
    stream.Get("/api/stream", [](const char*, std::size_t) { return true; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGINT);
  EXPECT_EQ(wait_for(child.pid, 60), 0);
  viewer.join();
  EXPECT_NE(read_rest(child.out).find("stopped after"), std::string::npos);
  // No error, and nothing the sanitizers found (they print a summary of
  // suppressions when asked to).
  const std::string err = read_rest(child.err);
  EXPECT_EQ(err.find("panelhost:"), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  close(child.out);
  close(child.err);
}

TEST(ServeCommand, AnotherAddressIsPrintedWithAWarning) {
  // 127.0.0.2 is loopback too, but not the default address.
  Child child = start_serve({"--bind", "127.0.0.2"});
  ASSERT_GT(child.pid, 0);
  const std::string line = read_line(child.out);
  EXPECT_NE(line.find("http://127.0.0.2:"), std::string::npos) << line;
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_for(child.pid, 60), 0);
  const std::string err = read_rest(child.err);
  EXPECT_NE(err.find("panelhost: warning: serving on 127.0.0.2"), std::string::npos) << err;
  close(child.out);
  close(child.err);
}

TEST(ServeCommand, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "70000"}, {"--port"}, {"--aircraft", "flight", "5000"}, {"--aircraft", "parked"}, {"--colour", "red"}};
  for (const auto& extra : cases) {
    Child child = start_serve(extra);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_for(child.pid, 60), 2) << extra[0];
    const std::string err = read_rest(child.err);
    EXPECT_EQ(err.rfind("panelhost: serve: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    close(child.out);
    close(child.err);
  }
}

// What a pilot reads off the state: a press while paused is drawn with the
// aircraft frozen, its events apart from those every update sends; each
// event id once with its running count; the tokens the model owns; the
// mouse areas in panel pixels; and a scenario flown in the server's clock.
TEST_F(LiveServerTest, PausedPressesEventKindsOwnedTokensAreasAndScenarios) {
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":true})", JSON)->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const json before = state();
  ASSERT_EQ(client->Post("/api/mouse", json{{"action", "down"}, {"x", AP_X}, {"y", AP_Y}}.dump(), JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/mouse", R"({"action":"up"})", JSON)->status, 200);
  json after = state();
  for (int i = 0; i < 100 && after["update"] == before["update"]; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = state();
  }
  EXPECT_EQ(after["update"].get<int>(), before["update"].get<int>() + 1) << "one update draws the press";
  EXPECT_EQ(after["aircraft"]["time_s"], before["aircraft"]["time_s"]) << "the aircraft stays frozen";
  EXPECT_EQ(after["variables"]["0x67"]["value"].get<double>(), 1.0) << "the AP master token shows the press";
  const json& press = after["last_press"];
  EXPECT_EQ(press["gauge"], "Autopilot controls");
  bool ap_from_input = false, tick_background = false;
  for (const json& e : press["events"]) {
    ap_from_input = ap_from_input || (e["id"] == "0x1002C" && e["from_input"] == true && e["background"] == false);
    tick_background = tick_background || (e["id"] == "0x10162" && e["background"] == true);
  }
  EXPECT_TRUE(ap_from_input) << press.dump();
  EXPECT_TRUE(tick_background) << press.dump();

  // Each id once; the counts add up to the running total.
  std::uint64_t sum = 0;
  std::set<std::string> ids;
  for (const json& k : after["event_kinds"]) {
    sum += k["count"].get<std::uint64_t>();
    EXPECT_TRUE(ids.insert(k["id"].get<std::string>()).second) << k.dump();
  }
  EXPECT_EQ(sum, after["event_count"].get<std::uint64_t>());
  // Ordered by the last change of value: the press's event above the one
  // sent every update with the same value since the start.
  auto place = [&](const char* id) {
    const json& kinds = after["event_kinds"];
    return std::find_if(kinds.begin(), kinds.end(), [&](const json& k) { return k["id"] == id; }) - kinds.begin();
  };
  EXPECT_LT(place("0x1002C"), place("0x10162"));

  const json owned = after["model_tokens"];
  EXPECT_NE(std::find(owned.begin(), owned.end(), "0x275"), owned.end());

  // The altitude knob: two areas one above the other, in panel pixels.
  json knob;
  for (const json& g : json::parse(client->Get("/api/elements")->body)) {
    if (g["name"] == "alt_knob") knob = g;
  }
  ASSERT_EQ(knob["areas"].size(), 2u) << knob.dump();
  const json& top = knob["areas"][0]["rect"];
  const json& bottom = knob["areas"][1]["rect"];
  EXPECT_GE(top[0].get<double>(), knob["rect"][0].get<double>());
  EXPECT_NEAR(bottom[1].get<double>(), top[1].get<double>() + top[3].get<double>(), 1.0);
  EXPECT_TRUE(knob["areas"][0]["repeat"].get<bool>());

  // A scenario: refused when it cannot run, flown when it can.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"scenario":"# nothing\n"})", "no command"},
      {R"({"scenario":5})", "scenario must be"},
  };
  for (auto [body, message] : refused) {
    auto answer = client->Post("/api/scenario", body, JSON);
    EXPECT_EQ(answer->status, 400) << body;
    EXPECT_NE(answer->body.find(message), std::string::npos) << answer->body;
  }
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":false})", JSON)->status, 200);
  const std::string script = "mark\nclick " + std::to_string(AP_X) + "," + std::to_string(AP_Y) +
                             "\nrun 3\nexpect-event 0x1002C\nexpect-var 0x67 == 0\nexpect-no-event 0x1007F\n"
                             "press start_1\n";
  ASSERT_EQ(client->Post("/api/scenario", json{{"scenario", script}}.dump(), JSON)->status, 200);
  json flown = state();
  for (int i = 0; i < 200 && flown["scenario"]["status"] == "flying"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flown = state();
  }
  const json& s = flown["scenario"];
  EXPECT_EQ(s["status"], "stopped") << s.dump();  // at the press of a named area
  EXPECT_EQ(s["checks"], 3) << s.dump();
  ASSERT_EQ(s["failures"].size(), 1u) << s.dump();
  EXPECT_NE(s["failures"][0].get<std::string>().find("X,Y"), std::string::npos);
  EXPECT_EQ(flown["variables"]["0x67"]["value"].get<double>(), 0.0) << "the second press switched AP off";
}

}  // namespace

// The server is a library the command opens beside itself; a copy of the
// command without it says so in one line instead of failing to start.
TEST(ServeCommand, WithoutTheServerLibrary) {
  const fs::path alone = fs::path(::testing::TempDir()) / "panelhost_alone";
  fs::remove_all(alone);
  fs::create_directories(alone);
  const fs::path copy = alone / "panelhost";
  fs::copy_file(PANELHOST_PATH, copy);
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execl(copy.c_str(), copy.c_str(), "serve", "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(wait_for(pid, 60), 1);
  const std::string said = read_rest(err[0]);
  EXPECT_EQ(said.rfind("panelhost: serve: cannot open the live server: ", 0), 0u) << said;
  EXPECT_NE(said.find("panelhost_serve.so"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(read_rest(out[0]), "");
  close(out[0]);
  close(err[0]);
  fs::remove_all(alone);
}
