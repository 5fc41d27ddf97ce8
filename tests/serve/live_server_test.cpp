// The live panel's server on the default panel, talked to over loopback: what
// it serves, what it refuses (and that a refused input changes nothing), the
// limits on requests and viewers, the recording that `fly` replays, and the
// command's address and Ctrl-C.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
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
// The server may close a connection while the test's client is still
// sending a body it refuses (that is the point of the bounds): the client's
// write then fails with EPIPE instead of ending the test program.
const bool ignore_broken_pipes = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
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

// A request sent as raw bytes over loopback, and the answer read to its end
// (every answer closes its connection).
struct Answer {
  int status = 0;
  std::string head;  // status line and headers, header names as sent
  std::string body;
};

int connect_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval wait{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

Answer ask(int port, const std::string& request) {
  Answer answer;
  const int fd = connect_loopback(port);
  if (fd < 0) return answer;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  const auto end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::atoi(text.c_str() + 9);
  answer.head = text.substr(0, end);
  answer.body = text.substr(end + 4);
  return answer;
}

// A POST as a page would send it: Host, and the given Content-Type and Origin
// lines (either may be empty: left out).
std::string post(const std::string& host, const std::string& path, const std::string& type, const std::string& origin,
                 const std::string& body) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!type.empty()) request += "Content-Type: " + type + "\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A session served on a free loopback port for the length of a test.
class LiveServerTest : public ::testing::Test {
 protected:
  explicit LiveServerTest(int max_viewers = 4, SessionOptions options_of_session = default_panel())
      : session(options_of_session) {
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
      {"/api/switch", R"({"light":"noon"})", "light"},
      {"/api/fail", R"({"key":"0x16","failed":true})", "failure key"},
      {"/api/fail", R"({"key":"0x14"})", "failed"},
      {"/api/fail", R"({"key":20,"failed":true})", "key"},
      {"/api/record", R"({"action":"rewind"})", "start"},
      {"/api/mouse", "", "JSON"},
      // Every field checked before any is applied.
      {"/api/sim", R"({"speed":16,"pause":"yes"})", "pause must be true or false"},
      {"/api/sim", R"({"speed":2,"rewind":true})", "unknown field 'rewind'"},
      {"/api/switch", R"({"brake":true,"lights":"on"})", "lights must be true or false"},
      // Accepted would mean recorded as a value the scenario reader refuses.
      {"/api/var", R"({"token":"0x275","value":5e-324})", "read back"},
      {"/api/var", R"({"token":"0x275","value":[[[[[[[[[[0.5]]]]]]]]]]})", "nests deeper than 8"},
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
  EXPECT_EQ(tail.find("aircraft "), std::string::npos) << script;
}

// Light and failures change the state and the picture; each mouse area is
// listed with its panel rectangle, CSS cursor and help text.
TEST_F(LiveServerTest, LightFailuresAndAreasAreServed) {
  ASSERT_EQ(client->Post("/api/sim", R"({"pause":true})", JSON)->status, 200);
  EXPECT_EQ(state()["light"], "day");
  EXPECT_EQ(state()["failures"], json::array());
  const std::string day = client->Get("/frame.png")->body;
  ASSERT_EQ(client->Post("/api/switch", R"({"light":"night"})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/fail", R"({"key":"0x15","failed":true})", JSON)->status, 200);
  json after = state();
  EXPECT_EQ(after["light"], "night");
  ASSERT_EQ(after["failures"].size(), 1u);
  EXPECT_EQ(after["failures"][0]["key"], "0x15");
  EXPECT_EQ(after["failures"][0]["system"], "autopilot");
  // The next frames are drawn at night.
  bool changed = false;
  for (int i = 0; i < 100 && !changed; ++i) {
    ASSERT_EQ(client->Post("/api/sim", R"({"step":true})", JSON)->status, 200);
    changed = client->Get("/frame.png")->body != day;
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(changed);
  ASSERT_EQ(client->Post("/api/fail", R"({"key":"0x15","failed":false})", JSON)->status, 200);
  EXPECT_EQ(state()["failures"], json::array());

  const json gauges = json::parse(client->Get("/api/elements")->body);
  const json* torque = nullptr;
  for (const json& g : gauges) {
    if (g["name"] == "torque1") torque = &g;
  }
  ASSERT_NE(torque, nullptr);
  const json& rect = (*torque)["rect"];
  const double scale = rect[2].get<double>() / 400.0;  // the dial's own width
  const json& areas = (*torque)["areas"];
  ASSERT_EQ(areas.size(), 2u);  // the two arrows (the gauge-wide parent has no handler)
  const json& lower = areas[0];
  EXPECT_EQ(lower["gauge"], "torque1");
  EXPECT_EQ(lower["cursor"], "w-resize");
  EXPECT_EQ(lower["help"], "Torque reference marker: lower or raise");
  EXPECT_DOUBLE_EQ(lower["rect"][0].get<double>(), rect[0].get<double>() + 270 * scale);
  EXPECT_DOUBLE_EQ(lower["rect"][2].get<double>(), 60 * scale);
  EXPECT_EQ(areas[1]["cursor"], "e-resize");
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

  // A scenario alone may be long: well past the 16 KiB of every other body,
  // up to its own 2 MiB.
  std::string comments;
  while (comments.size() < 1024 * 1024) comments += "# a scenario's notes run long\n";
  auto long_scenario = client->Post("/api/scenario", json{{"scenario", comments + "run 1\n"}}.dump(), JSON);
  ASSERT_TRUE(long_scenario);
  EXPECT_EQ(long_scenario->status, 200) << long_scenario->body;
  EXPECT_EQ(state()["scenario"]["lines"].get<std::size_t>(), std::count(comments.begin(), comments.end(), '\n') + 1u);
  std::string too_long = json{{"scenario", comments + comments + "run 1\n"}}.dump();
  auto refused = client->Post("/api/scenario", too_long, JSON);
  EXPECT_TRUE(!refused || refused->status == 413) << (refused ? refused->status : 0);
  // The scenario's bound is its own: the same body to another route is refused.
  auto elsewhere = client->Post("/api/record", json{{"action", "start"}, {"pad", comments}}.dump(), JSON);
  EXPECT_TRUE(!elsewhere || elsewhere->status == 413) << (elsewhere ? elsewhere->status : 0);
  EXPECT_FALSE(state()["recording"].get<bool>());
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

// Pages of other sites can send a form (text/plain, urlencoded, multipart) or
// a no-cors fetch, and a rebound name of their own reaches the server as its
// Host: none of it may change the panel.
TEST_F(LiveServerTest, OnlyJsonFromThisServersOwnOriginChangesThePanel) {
  const std::string here = "127.0.0.1:" + std::to_string(port);
  const std::string other = "127.0.0.1:" + std::to_string(port == 65535 ? 1 : port + 1);
  struct Case {
    std::string host, type, origin;
    const char* message;
  };
  const Case refused[] = {
      {here, "text/plain", "http://" + other, "must be JSON"},
      {here, "text/plain", "", "must be JSON"},
      {here, "application/x-www-form-urlencoded", "", "must be JSON"},
      {here, "multipart/form-data; boundary=x", "", "must be JSON"},
      {here, "", "", "must be JSON"},
      {here, "application/json-seq", "", "must be JSON"},
      {here, JSON, "http://" + other, "another site"},
      {here, JSON, "null", "another site"},
      {here, JSON, "http://evil.example", "another site"},
      {"evil.example:" + std::to_string(port), JSON, "http://evil.example:" + std::to_string(port), "host"},
      {other, JSON, "", "host"},
  };
  // The scenario route, whose body may be long, is held to the same rules.
  const std::pair<const char*, const char*> changes[] = {{"/api/sim", R"({"speed":16})"},
                                                         {"/api/scenario", R"({"scenario":"aircraft cold\n"})"}};
  for (auto [path, body] : changes) {
    for (const Case& c : refused) {
      Answer answer = ask(port, post(c.host, path, c.type, c.origin, body));
      EXPECT_EQ(answer.status, 403) << path << " " << c.host << " " << c.type << " " << c.origin;
      EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
    }
  }
  EXPECT_EQ(state()["speed"], 1) << "nothing refused was applied";
  EXPECT_TRUE(state()["scenario"].is_null()) << "no scenario refused was flown";
  // A rebound name cannot read the panel either.
  EXPECT_EQ(ask(port, "GET /api/state HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n").status,
            403);

  const Case accepted[] = {
      {here, JSON, "", nullptr},
      {here, "application/json; charset=utf-8", "http://" + here, nullptr},
      {"localhost:" + std::to_string(port), "Application/JSON", "http://localhost:" + std::to_string(port), nullptr},
  };
  int speed = 1;
  for (const Case& c : accepted) {
    speed *= 2;
    Answer answer = ask(port, post(c.host, "/api/sim", c.type, c.origin, json{{"speed", speed}}.dump()));
    EXPECT_EQ(answer.status, 200) << c.host << " " << c.type << " " << c.origin << ": " << answer.body;
    EXPECT_EQ(state()["speed"], speed);
  }
}

TEST_F(LiveServerTest, EveryAnswerForbidsFramingAndSniffingAndGrantsNoCors) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string requests[] = {
      "GET / HTTP/1.1\r\n" + host + "\r\n",
      "GET /api/state HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n",
      "GET /nothing HTTP/1.1\r\n" + host + "\r\n",
      // A preflight of a cross-site JSON fetch: never granted.
      "OPTIONS /api/var HTTP/1.1\r\n" + host +
          "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n"
          "Access-Control-Request-Headers: content-type\r\n\r\n",
      post("127.0.0.1:" + std::to_string(port), "/api/var", "text/plain", "http://evil.example", "{}"),
  };
  for (const std::string& request : requests) {
    Answer answer = ask(port, request);
    ASSERT_NE(answer.status, 0) << request;
    std::string head = answer.head;
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(head.find("content-security-policy: frame-ancestors 'none'"), std::string::npos) << answer.head;
    EXPECT_NE(head.find("x-frame-options: deny"), std::string::npos) << answer.head;
    EXPECT_NE(head.find("x-content-type-options: nosniff"), std::string::npos) << answer.head;
    EXPECT_EQ(head.find("access-control-"), std::string::npos) << answer.head;
  }
  EXPECT_EQ(ask(port, requests[3]).status, 405);
}

// Each refusal says what was wrong, as JSON; none says "not found" unless
// nothing was found.
TEST_F(LiveServerTest, MalformedAndOversizedRequestsAreRefusedWithTheirReason) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string many_lines;
  for (int i = 0; i < 100; ++i) many_lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    std::string request;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"HELLO\r\n\r\n", 400, "request line"},
      {"GET /api/state HTTP/1.1\r\n\r\n", 400, "no Host"},
      {"GET /api/state HTTP/1.1\r\n" + host + "Bad header\r\n\r\n", 400, "Name: value"},
      {"GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414, "longer than 2048"},
      {"GET /api/state HTTP/1.1\r\n" + host + many_lines + "\r\n", 431, "more than 64 header lines"},
      {"GET /api/state HTTP/1.1\r\n" + host + "X-Filler: " + std::string(20000, 'h') + "\r\n\r\n", 431,
       "head is longer"},
      {"POST /api/state HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 405,
       "takes GET"},
      {"GET /api/var HTTP/1.1\r\n" + host + "\r\n", 405, "takes POST"},
      {"GET /nothing HTTP/1.1\r\n" + host + "\r\n", 404, "no page or interface at /nothing"},
      // A chunked body would pass any limit on Content-Length: refused unread.
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
           "c\r\n{\"speed\":16}\r\n0\r\n\r\n",
       411, "Content-Length"},
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 20000\r\n\r\n", 413,
       "longer than 16384"},
      {"POST /api/scenario HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 3000000\r\n\r\n",
       413, "longer than 2097152"},
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 1x\r\n\r\n", 400,
       "Content-Length"},
  };
  for (const Case& c : cases) {
    Answer answer = ask(port, c.request);
    EXPECT_EQ(answer.status, c.status) << c.request.substr(0, 80);
    json error = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << answer.body;
    EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << answer.body;
  }
  EXPECT_EQ(state()["speed"], 1);
}

TEST_F(LiveServerTest, ASecondServerCannotShareThePort) {
  ServerOptions options;
  options.port = port;
  LiveServer second(session, options);
  try {
    second.bind();
    FAIL() << "a second server bound port " << port;
  } catch (const panelhost::HostError& error) {
    EXPECT_EQ(error.message().rfind("port " + std::to_string(port) + " is in use", 0), 0u) << error.message();
  }
}

// Clients that send their request a line at a time hold neither the other
// requests nor their connection for long.
TEST_F(LiveServerTest, SlowClientsDoNotHoldUpOthers) {
  std::atomic<bool> leave{false};
  std::atomic<int> cut_off{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 12; ++i) {
    slow.emplace_back([&] {
      const int fd = connect_loopback(port);
      std::string line = "GET /api/state HTTP/1.1\r\n";
      // A line every 0.3 s, for as long as the server listens (a minute at most).
      for (int n = 0; n < 200 && !leave; ++n) {
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
        line = "X-Slow-" + std::to_string(n) + ": 1\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char byte;
        if (recv(fd, &byte, 1, MSG_DONTWAIT) >= 0) {  // an answer (408) or the end
          ++cut_off;
          break;
        }
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  httplib::Client other("127.0.0.1", port);
  other.set_read_timeout(20);
  auto res = other.Get("/api/state");
  EXPECT_TRUE(res && res->status == 200) << "a request among slow clients is answered";
  for (auto& t : slow) t.join();
  leave = true;
  EXPECT_EQ(cut_off.load(), 12) << "every slow client is cut off";
}

TEST_F(LiveServerTest, ViewersOpeningAtOnceAreCountedOneByOne) {
  std::atomic<bool> go{false}, leave{false};
  std::atomic<int> streams{0}, turned_away{0};
  std::vector<std::thread> viewers;
  for (int i = 0; i < 12; ++i) {
    viewers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      const int fd = connect_loopback(port);
      const std::string request = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char head[16] = {};
      if (recv(fd, head, 12, MSG_WAITALL) == 12) {
        if (std::string(head).find(" 200") != std::string::npos) ++streams;
        if (std::string(head).find(" 503") != std::string::npos) ++turned_away;
      }
      while (!leave) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(fd);
    });
  }
  go = true;
  for (int i = 0; i < 1500 && streams + turned_away < 12; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(streams.load(), 4);
  EXPECT_EQ(turned_away.load(), 8);
  // The page learns why it was turned away from the same count.
  EXPECT_EQ(json::parse(client->Get("/api/viewers")->body), json({{"viewers", 4}, {"max", 4}}));
  leave = true;
  for (auto& viewer : viewers) viewer.join();
  json count = json::parse(client->Get("/api/viewers")->body);
  for (int i = 0; i < 1000 && count["viewers"] != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    count = json::parse(client->Get("/api/viewers")->body);
  }
  EXPECT_EQ(count["viewers"], 0) << "each viewer that left is counted out";
}

// No viewer: nothing is drawn by the clock, yet a frame asked for shows the
// panel as it is now.
TEST_F(LiveServerTest, AFrameAskedForWithNoViewerIsCurrent) {
  ASSERT_EQ(client->Post("/api/switch", R"({"model":false})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/var", R"({"token":"0x275","value":0})", JSON)->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string before = client->Get("/frame.png")->body;
  ASSERT_EQ(client->Post("/api/var", R"({"token":"0x275","value":1.5})", JSON)->status, 200);
  std::string after = before;
  for (int i = 0; i < 100 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = client->Get("/frame.png")->body;
  }
  EXPECT_NE(after, before) << "the torque 1 needle moved in the picture";
}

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
  // The third viewer reads the answer's head and, if it is a stream after
  // all, no more than its first piece: a stream let through by mistake sends
  // a keep-alive every second and would never end.
  httplib::Client third("127.0.0.1", port);
  third.set_read_timeout(10);
  int status = 0;
  std::string body;
  third.Get(
      "/api/stream",
      [&](const httplib::Response& response) {
        status = response.status;
        return true;
      },
      [&](const char* data, std::size_t length) {
        body.append(data, length);
        return status != 200;
      });
  EXPECT_EQ(status, 503);
  EXPECT_NE(body.find("too many viewers"), std::string::npos);
  // The page and the state are still served.
  EXPECT_EQ(client->Get("/api/state")->status, 200);
  leave = true;
  for (auto& viewer : viewers) viewer.join();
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

TEST(ServeCommand, APortInUseIsOneLine) {
  // A port this test holds.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t size = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string port = std::to_string(ntohs(address.sin_port));
  Child child = spawn({"serve", "--port", port});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(wait_for(child.pid, 60), 1);
  const std::string err = read_rest(child.err);
  EXPECT_EQ(err.rfind("panelhost: port " + port + " is in use", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  close(child.out);
  close(child.err);
  close(holder);
}

// SIGTERM ends the command promptly whatever its clients are doing: a viewer,
// clients sending their heads a line at a time, one sending half a body.
TEST(ServeCommand, StopsPromptlyWhateverClientsDo) {
  Child child = start_serve({});
  ASSERT_GT(child.pid, 0);
  const int port = port_of(read_line(child.out));
  ASSERT_GT(port, 0);
  std::atomic<bool> leave{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 10; ++i) {
    clients.emplace_back([&, i] {
      const int fd = connect_loopback(port);
      const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
      std::string start = i == 0   ? "GET /api/stream HTTP/1.1\r\n" + host + "\r\n"
                          : i == 1 ? "POST /api/sim HTTP/1.1\r\n" + host +
                                         "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"
                                   : "GET /api/state HTTP/1.1\r\n";
      send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      for (int n = 0; !leave && n < 600; ++n) {
        send(fd, "X: 1\r\n", i > 1 ? 6 : 0, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  kill(child.pid, SIGTERM);
  // Promptly: well within the time the clients would go on for (a minute).
  EXPECT_EQ(wait_for(child.pid, 10), 0);
  leave = true;
  for (auto& c : clients) c.join();
  close(child.out);
  close(child.err);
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
