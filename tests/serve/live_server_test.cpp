// The live server on the default panel, talked to over loopback: the files it
// serves and nothing else, the frame and the state, refused input that
// changes nothing, lights, failures and mouse areas, and what a pilot reads
// off the state while paused.
#include "live_server_fixture.h"

namespace live_server_test {
namespace {

TEST_F(LiveServerTest, ServesTheBuiltInFilesAndNothingElse) {
  for (const char* path : {"/", "/index.html", "/app.js", "/page.js", "/views.js", "/style.css"}) {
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
  // As many events as the panel keeps, and not one more.
  EXPECT_EQ(client->Get("/api/state?events=4096")->status, 200);
  EXPECT_EQ(client->Get("/api/state?events=4097")->status, 400);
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

}  // namespace live_server_test
