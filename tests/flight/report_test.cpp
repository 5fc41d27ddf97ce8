// The report page on small hand-made recordings: the summary table of the
// quantities at the end, the mode strips under the plots (read back from the
// pictures gnuplot drew), the scenario's failures and light changes as
// sections and time marks, and a name for every key event the modules send.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "event_names.h"
#include "quantity_names.h"
#include "report.h"
#include "read_text.h"

// A namespace of its own: the tests are compiled together with the other
// flight tests (unity build), which have helpers of the same names.
namespace report_test {

namespace fs = std::filesystem;
using flight::ScenarioEvent;

// A recording of ten seconds, a row every half second: a line `a`, the
// torque hold `hold1` unknown (NaN) for the first second, on from 2 s to
// 6 s, and the power mode TO until 5 s, CRZ after.
std::string ten_seconds() {
  std::string csv = "time_s,update,phase,a,hold1,pwr_mode\n";
  char row[128];
  for (int i = 0; i <= 20; ++i) {
    const double t = i * 0.5;
    const char* hold = t < 1.0 ? "NaN" : (t >= 2.0 && t < 6.0 ? "1" : "0");
    std::snprintf(row, sizeof row, "%.3f,%d,,%g,%s,%d\n", t, i * 9, 50.0 + t, hold, t < 5.0 ? 0 : 3);
    csv += row;
  }
  return csv;
}

class ReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("report_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "flight.csv") << ten_seconds();
    std::ofstream(folder / "events.csv") << "time_s,update,lane,id,value,name\n0.500,9,0,0x1002C,0,\"AP master\"\n";
    content.title = "t";
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string write() { return read_text(flight::write_report(folder, content)); }

  fs::path folder;
  flight::ReportContent content;
};

TEST_F(ReportPage, SummaryTableGivesUnitAndMeaningOfEveryKnownQuantity) {
  content.end_values = {{"tq1", "85.6059"}, {"hold1", "1"},    {"pwr_mode", "3"},
                        {"pwr_mode", "7"},  {"mystery", "12"}, {"readout", "\"<ALT>\""}};
  const std::string page = write();
  ASSERT_NE(page.find("<th>quantity</th><th>value</th><th>unit</th><th>what it means</th>"), std::string::npos);
  struct Row {
    const char* name;
    std::string value;  // as the page shows it
    std::string unit;
    std::string meaning;
  };
  const flight::Quantity* tq1 = flight::find_quantity("tq1");
  const flight::Quantity* hold1 = flight::find_quantity("hold1");
  const flight::Quantity* pwr_mode = flight::find_quantity("pwr_mode");
  ASSERT_TRUE(tq1 && hold1 && pwr_mode);
  const Row rows[] = {
      {"tq1", "85.6059", "%", tq1->meaning},
      {"hold1", "1 (on)", "", hold1->meaning},
      {"pwr_mode", "3 (CRZ)", "", pwr_mode->meaning},
      {"pwr_mode", "7", "", pwr_mode->meaning},  // beyond the named states: the number alone
      {"mystery", "12", "", ""},                 // unknown: still shown, unit and meaning blank
      {"readout", "&quot;&lt;ALT&gt;&quot;", "", ""},
  };
  for (const auto& row : rows) {
    const std::string html = "<tr><td><code>" + std::string(row.name) + "</code></td><td class=\"value\">" + row.value +
                             "</td><td>" + row.unit + "</td><td>" + flight::html_escape(row.meaning) + "</td></tr>";
    EXPECT_NE(page.find(html), std::string::npos) << html;
  }
  EXPECT_FALSE(std::string(tq1->meaning).empty());
}

// Every quantity with named states is a mode, hold or lamp and has no unit;
// every measured one has a unit and a meaning.
TEST(QuantityTable, ModesHaveStatesAndMeasuresHaveUnits) {
  for (const char* name : {"tq1", "tq2", "target", "prop1", "prop2", "prop2_shown", "start1", "start2", "ias",
                           "ias_target", "altitude", "selected", "vs"}) {
    const flight::Quantity* q = flight::find_quantity(name);
    ASSERT_NE(q, nullptr) << name;
    EXPECT_STRNE(q->unit, "") << name;
    EXPECT_TRUE(flight::quantity_states(*q).empty()) << name;
  }
  for (const char* name : {"hold1", "hold2", "ias_mode", "altsel_mode", "alt_mode"}) {
    const flight::Quantity* q = flight::find_quantity(name);
    ASSERT_NE(q, nullptr) << name;
    EXPECT_EQ(flight::quantity_states(*q), (std::vector<std::string>{"off", "on"})) << name;
  }
  EXPECT_EQ(flight::quantity_states(*flight::find_quantity("pwr_mode")),
            (std::vector<std::string>{"TO", "MCT", "CLB", "CRZ"}));
  EXPECT_EQ(flight::find_quantity("tq"), nullptr);
}

// The pictures are read back: in the strips under the plot, a band is
// filled (in its row's colour) exactly while its mode is on.
struct Picture {
  explicit Picture(const fs::path& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // Pixels of column x close to the colour (r, g, b).
  int count(int x, int r, int g, int b) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int n = 0;
    for (int y = 0; y < height(); ++y) {
      const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A in memory order on little-endian
      if (std::abs(p[2] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[0] - b) < 12) ++n;
    }
    return n;
  }
  cairo_surface_t* surface;
};

// A strip's fill: its colour at the fill's 55 % over white.
std::array<int, 3> fill_of(int r, int g, int b) {
  auto mix = [](int c) { return static_cast<int>(std::lround(0.55 * c + 0.45 * 255)); };
  return {mix(r), mix(g), mix(b)};
}

TEST_F(ReportPage, ModesAreDrawnAsStripsFilledWhileOn) {
  content.plots = {{"lines", "Lines and strips", "y", {"a"}, {"hold1", "pwr_mode"}}};
  content.events_plot = false;
  write();
  const std::string script = read_text(folder / "plots.gp");
  EXPECT_NE(script.find("set multiplot"), std::string::npos);
  EXPECT_EQ(script.find("y2"), std::string::npos) << "modes are no longer on a second axis";
  for (const char* label :
       {"'hold1' 4.5", "'pwr_mode TO' 3.5", "'pwr_mode MCT' 2.5", "'pwr_mode CLB' 1.5", "'pwr_mode CRZ' 0.5"}) {
    EXPECT_NE(script.find(label), std::string::npos) << label;
  }

  Picture picture(folder / "lines.png");
  ASSERT_TRUE(picture.ok());
  // The time line runs from the left margin (13 %) to the right one (80 %)
  // of the width over 0 .. 10 s.
  auto x_at = [&](double t) { return static_cast<int>(picture.width() * (0.13 + 0.67 * t / 10.0)); };
  const auto hold = fill_of(0x1f, 0x77, 0xb4);  // row 0
  const auto to = fill_of(0xff, 0x7f, 0x0e);    // row 1
  const auto crz = fill_of(0x8c, 0x56, 0x4b);   // row 4
  auto filled = [&](double t, const std::array<int, 3>& c) { return picture.count(x_at(t), c[0], c[1], c[2]) >= 5; };
  struct Case {
    double t;
    bool hold, to, crz;
  };
  for (const Case c : {Case{0.7, false, true, false},  // hold unknown (NaN): not on
                       Case{3.3, true, true, false}, Case{5.3, true, false, true}, Case{8.7, false, false, true}}) {
    EXPECT_EQ(filled(c.t, hold), c.hold) << "hold1 at " << c.t << " s";
    EXPECT_EQ(filled(c.t, to), c.to) << "pwr_mode TO at " << c.t << " s";
    EXPECT_EQ(filled(c.t, crz), c.crz) << "pwr_mode CRZ at " << c.t << " s";
  }
}

TEST_F(ReportPage, ModesOfTheWholeFlightGetAPictureOfTheirOwn) {
  content.end_values = {{"a", "55"}, {"hold1", "0"}, {"pwr_mode", "3"}};
  content.events_plot = false;
  const std::string page = write();
  EXPECT_NE(page.find("src=\"modes.png\""), std::string::npos);
  EXPECT_TRUE(Picture(folder / "modes.png").ok());
  const std::string script = read_text(folder / "plots.gp");
  EXPECT_NE(script.find("'hold1'"), std::string::npos);
  EXPECT_EQ(script.find("column('a')"), std::string::npos) << "a measured quantity is no mode";

  content.end_values = {{"a", "55"}};
  EXPECT_EQ(write().find("modes.png"), std::string::npos);
}

// Failures and light changes of the scenario: a section each, only when
// there are such entries, and marks on the time line of every picture.
TEST_F(ReportPage, ScenarioEventsGetSectionsAndTimeMarksOnlyWhenThereAreAny) {
  using Kind = ScenarioEvent::Kind;
  const ScenarioEvent fail{Kind::FAILURE, 2.0, 36, "engine_1"};
  const ScenarioEvent night{Kind::LIGHT, 3.0, 54, "night"};
  const ScenarioEvent repair{Kind::REPAIR, 5.0, 90, "engine_1"};
  const ScenarioEvent day{Kind::LIGHT, 6.5, 117, "day"};
  const ScenarioEvent fail_2{Kind::FAILURE, 7.0, 126, "pitot"};
  struct Case {
    const char* what;
    std::vector<ScenarioEvent> events;
    bool failures, light;
  };
  const Case cases[] = {
      {"none", {}, false, false},
      {"failures only", {fail, repair, fail_2}, true, false},
      {"light only", {night, day}, false, true},
      {"both", {fail, night, repair, day, fail_2}, true, true},
  };
  content.plots = {{"lines", "Lines", "y", {"a"}, {"hold1"}}};
  for (const auto& c : cases) {
    content.scenario_events = c.events;
    const std::string page = write();
    const std::string script = read_text(folder / "plots.gp");
    EXPECT_EQ(page.find("<h2>Failures</h2>") != std::string::npos, c.failures) << c.what;
    EXPECT_EQ(page.find("<h2>Day and night</h2>") != std::string::npos, c.light) << c.what;
    EXPECT_EQ(script.find("\nset arrow") != std::string::npos, c.failures) << c.what;
    EXPECT_EQ(script.find("rect from") != std::string::npos, c.light) << c.what;
    if (c.failures) {
      EXPECT_NE(
          page.find("<tr><td>2.0</td><td>36</td><td>failed</td><td><code>engine_1</code></td><td>3.0 s</td></tr>"),
          std::string::npos)
          << page;
      EXPECT_NE(page.find("<td>repaired</td><td><code>engine_1</code></td><td></td>"), std::string::npos);
      EXPECT_NE(page.find("<td>7.0</td><td>126</td><td>failed</td><td><code>pitot</code></td><td>not repaired</td>"),
                std::string::npos);
      EXPECT_NE(script.find("set arrow 1 from first 2.000, graph 0 to first 2.000, graph 1"), std::string::npos);
      EXPECT_NE(script.find("'fail engine_1'"), std::string::npos);
      EXPECT_NE(script.find("'repair engine_1'"), std::string::npos);
    }
    if (c.light) {
      EXPECT_NE(page.find("<tr><td>3.0</td><td>54</td><td>night</td></tr>"), std::string::npos);
      // Night from 3 s until the day comes back at 6.5 s.
      EXPECT_NE(script.find("rect from first 3.000, graph 0 to first 6.500, graph 1"), std::string::npos) << script;
    }
    EXPECT_TRUE(Picture(folder / "lines.png").ok()) << c.what;
    EXPECT_TRUE(Picture(folder / "key_events.png").ok()) << c.what;
  }
}

// The source folders of the two modules, and every key event id written in
// them: the key events live in 0x10000 .. 0x1FFFF, and nothing else the
// modules write in hexadecimal falls in that range.
std::set<std::uint32_t> key_events_in(const fs::path& folder) {
  std::set<std::uint32_t> ids;
  const std::regex id(R"(\b0x1[0-9A-Fa-f]{4}\b)");
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string text = read_text(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) {
      ids.insert(static_cast<std::uint32_t>(std::stoul(it->str(), nullptr, 16)));
    }
  }
  return ids;
}

TEST(KeyEventNames, EveryKeyEventTheModulesSendHasAName) {
  const auto engine = key_events_in(fs::path(SOURCE_DIR) / "engine_panel");
  const auto autopilot = key_events_in(fs::path(SOURCE_DIR) / "autopilot_panel");
  // The scan finds what it looks for: the throttle and the AP master.
  ASSERT_TRUE(engine.count(0x1011C)) << "no key event found under engine_panel/";
  ASSERT_TRUE(autopilot.count(0x1002C)) << "no key event found under autopilot_panel/";
  std::set<std::string> names;
  for (const auto& ids : {engine, autopilot}) {
    for (std::uint32_t id : ids) {
      const std::string name = flight::key_event_name(id);
      EXPECT_NE(name.rfind("0x", 0), 0u) << "key event " << flight::key_event_name(id) << " has no name";
      names.insert(name);
    }
  }
  // Two events of one name could not be told apart on the events plot.
  std::set<std::uint32_t> all(engine);
  all.insert(autopilot.begin(), autopilot.end());
  EXPECT_EQ(names.size(), all.size());
  EXPECT_EQ(flight::key_event_name(0x1FFFF), "0x1FFFF");
}

}  // namespace report_test
