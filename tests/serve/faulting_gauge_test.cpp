// A gauge whose own code fails while the live panel runs it: the shipped
// autopilot module with one routine of the course knob replaced by a store to
// address 8, outside the module's memory, run by the emulation. Whether the
// fault comes in a panel update or in the handler of a press, the panel stops
// updating, the state's `stopped` says why (the module by file name only, no
// path of this machine), and the server goes on answering.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gau/pe_image.h"
#include "gauge.h"
#include "host/windows_modules.h"
#include "live_server.h"
#include "live_session.h"

namespace {

namespace fs = std::filesystem;
using hosttest::AUTOPILOT_GAU;
using nlohmann::json;
using namespace panelhost::serve;
namespace at = layout32;

// mov dword [0x8], 1: a store the emulation stops (nothing is mapped there).
const std::vector<std::uint8_t> WILD_STORE = {0xC7, 0x05, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

enum class Fault { IN_UPDATE, IN_PRESS };

// The autopilot module with the course knob's picture callback (run by every
// update) or the handler of its second mouse area (the knob's right half)
// starting with the wild store.
std::vector<char> faulting_module(Fault fault) {
  std::ifstream in(AUTOPILOT_GAU, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const panelhost::PeImage image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "autopilot_panel.gau");
  auto word = [&](std::uint32_t rva) { return image.u32_at(rva, "a field"); };
  const std::uint32_t base = image.image_base();
  std::uint32_t gauge = 0;
  for (std::uint32_t list = image.find_export("Linkage")->rva + at::LinkageAt::gauges;; list += 4) {
    const std::uint32_t va = word(list);
    if (va == 0) break;
    if (image.string_at(word(va - base + at::GaugeHeaderAt::name) - base, 64, "name") == "crs_knob") gauge = va - base;
  }
  EXPECT_NE(gauge, 0u) << "no crs_knob in " << AUTOPILOT_GAU;
  std::uint32_t code = 0;
  if (fault == Fault::IN_UPDATE) {
    // Its root (the knob's background) is followed by the picture, an icon.
    const std::uint32_t root = word(word(gauge + at::GaugeHeaderAt::elements) - base) - base;
    const std::uint32_t picture = word(word(root + at::ElementAt::next_elements) - base) - base;
    code = word(picture + at::IconAt::update_callback);
  } else {
    const std::uint32_t areas = word(gauge + at::GaugeHeaderAt::mouse_areas) - base;
    code = word(areas + at::MouseAreaAt::size + at::MouseAreaAt::handler);
  }
  std::size_t offset = 0;
  for (const panelhost::PeSection& section : image.sections()) {
    if (code - base >= section.virtual_address && code - base < section.virtual_address + section.raw_size) {
      offset = section.raw_offset + (code - base - section.virtual_address);
    }
  }
  EXPECT_NE(offset, 0u) << "the routine lies in no section";
  std::copy(WILD_STORE.begin(), WILD_STORE.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// The knob alone on a panel, its module in a folder of the test's own.
struct FaultingPanel {
  explicit FaultingPanel(Fault fault)
      : folder(fs::temp_directory_path() / ("faulting_gauge_test_" + std::to_string(::getpid()))) {
    fs::remove_all(folder);
    fs::create_directories(folder / "gauges");
    const std::vector<char> bytes = faulting_module(fault);
    std::ofstream(folder / "gauges" / "autopilot_panel.gau", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / "panel.cfg")
        << "[Window00]\nsize_mm=120,120\ngauge00=autopilot_panel!crs_knob, 0, 0, 120, 120\n";
    SessionOptions options;
    options.panel_cfg = folder / "panel.cfg";
    options.gauge_folders = {folder / "gauges"};
    options.panel_name = (folder / "panel.cfg").string();
    session = std::make_unique<LiveSession>(options);
    ServerOptions server_options;
    server_options.port = 0;
    server = std::make_unique<LiveServer>(*session, server_options);
    const int port = server->bind();
    thread = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30);
    for (int i = 0; i < 1500 && !client->Get("/api/state"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FaultingPanel() {
    server->stop();
    thread.join();
    fs::remove_all(folder);
  }
  json state() {
    auto res = client->Get("/api/state");
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body) : json();
  }
  // The state once `stopped` is set (or after 10 s).
  json stopped_state() {
    json s = state();
    for (int i = 0; i < 500 && s["stopped"].is_null(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      s = state();
    }
    return s;
  }
  httplib::Result press(const char* action, double x, double y) {
    const std::string body = json{{"action", action}, {"x", x}, {"y", y}}.dump();
    return client->Post("/api/mouse", body, "application/json");
  }
  // Stopped for good: no update runs however long the clock goes on, and the
  // page, the picture and the state still answer.
  void expect_stopped_and_answering() {
    const json before = state();
    EXPECT_EQ(before["paused"], true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client->Post("/api/sim", R"({"pause":false})", "application/json");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(state()["update"], before["update"]);
    for (const char* path : {"/", "/frame.png", "/api/elements"}) {
      auto res = client->Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 200) << path;
    }
  }
  // Names the module by file name, and no folder of this machine.
  void expect_module_by_name_only(const std::string& text) const {
    EXPECT_NE(text.find("autopilot_panel.gau"), std::string::npos) << text;
    EXPECT_EQ(text.find(folder.string()), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }

  fs::path folder;
  std::unique_ptr<LiveSession> session;
  std::unique_ptr<LiveServer> server;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

TEST(FaultingGauge, AFaultInAnUpdateStopsThePanelAndTheServerGoesOn) {
  SKIP_UNLESS_BUILT(AUTOPILOT_GAU);
  FaultingPanel panel(Fault::IN_UPDATE);
  const json s = panel.stopped_state();
  ASSERT_TRUE(s["stopped"].is_string()) << s.dump();
  const std::string why = s["stopped"];
  panel.expect_module_by_name_only(why);
  EXPECT_NE(why.find("wrote 4 bytes at 0x8"), std::string::npos) << why;
  panel.expect_stopped_and_answering();
}

TEST(FaultingGauge, APressWhoseHandlerFaultsIsAnsweredWithTheGaugeAndAreaAndStopsThePanel) {
  SKIP_UNLESS_BUILT(AUTOPILOT_GAU);
  FaultingPanel panel(Fault::IN_PRESS);
  // The knob's right half, as the panel's own list of areas places it.
  auto elements = panel.client->Get("/api/elements");
  ASSERT_TRUE(elements);
  const json areas = json::parse(elements->body)[0]["areas"];
  json right;
  for (const json& area : areas) {
    if (area["entry"] == 2) right = area["rect"];
  }
  ASSERT_TRUE(right.is_array()) << areas.dump();
  const double x = right[0].get<double>() + right[2].get<double>() / 2;
  const double y = right[1].get<double>() + right[3].get<double>() / 2;
  EXPECT_TRUE(panel.state()["stopped"].is_null()) << "updates alone ran the handler";

  auto res = panel.press("down", x, y);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  const std::string answer = json::parse(res->body)["error"];
  EXPECT_EQ(answer.rfind("gauge 'crs_knob' of autopilot_panel, mouse area 2 failed at ", 0), 0u) << answer;
  EXPECT_NE(answer.find("wrote 4 bytes at 0x8"), std::string::npos) << answer;
  panel.expect_module_by_name_only(answer);
  EXPECT_EQ(panel.state()["stopped"], answer);
  panel.expect_stopped_and_answering();

  // Stopped, the panel takes no further press; a release still answers.
  res = panel.press("down", x, y);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  EXPECT_NE(res->body.find("the panel has stopped"), std::string::npos) << res->body;
  res = panel.press("up", 0, 0);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
