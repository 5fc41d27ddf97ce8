// Scenario flights on the default panel: mouse by named area and panel
// pixel, checks that name their line, the time series, snapshots and the report.
#include "scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "report.h"
#include "read_text.h"

namespace {

namespace fs = std::filesystem;

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("scenario_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    options.output = folder / "out";
    options.panel_folders = {PANELS_BUILD_DIR};
    options.gauge_folders = {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()};
    fs::copy_file(fs::path(SCENARIOS_DIR) / "turboprop_areas.scenario", folder / "turboprop_areas.scenario");
  }
  void TearDown() override { fs::remove_all(folder); }

  // Writes the scenario text to a file and flies it.
  flight::ScenarioResult fly(const std::string& text, std::FILE* progress = nullptr) {
    const auto file = folder / "test.scenario";
    std::ofstream(file) << text;
    options.progress = progress;
    return flight::run_scenario(file, options, nullptr);
  }

  fs::path folder;
  flight::ScenarioOptions options;
};

const char* const PANEL = "panel turboprop\ninclude turboprop_areas.scenario\n";

TEST_F(ScenarioTest, NamedAreasAndPanelPixelsReachTheirHandlers) {
  auto result = fly(std::string(PANEL) +
                    "aircraft flight 5000 200\n"
                    "mark\n"
                    "click ap_button\n"  // the AP button's area by name
                    "expect-event 0x1002C 0\n"
                    "expect-no-event 0x10106\n"
                    "click \"Autopilot controls:60,25\"\n"  // HDG button by gauge pixel
                    "expect-event 0x10106 0\n"
                    // The same button by picture pixel: the gauge stands at 16, 560.
                    "mark\n"
                    "click 76,585\n"
                    "expect-event 0x10106 0\n"
                    "run 1\n"
                    "expect-value power.management 5 == 0\n"
                    "click pwr_mgt_up 2\n"
                    "run 1\n"
                    "expect-value power.management 5 == 2\n");
  EXPECT_EQ(result.status, 0) << result.failure;
  EXPECT_EQ(result.checks, 6);
}

TEST_F(ScenarioTest, DragOnTheQuadrantSendsTheLeverCommands) {
  // Condition lever 1 from the fuel cut-off region to detent 1: the drag
  // passes through detent 2 (propeller lever to its lowest) and ends with
  // the mixture restored.
  auto result = fly(std::string(PANEL) +
                    "aircraft cold\n"
                    "run 2\n"
                    "mark\n"
                    "drag cond_1+20,250 cond_1+20,80 20\n"
                    "expect-event 0x1017F 0\n"
                    "expect-event 0x10183 -16384\n"
                    "expect-event 0x1017F 10\n"
                    "mark\n"
                    "drag power_1+30,175 power_1+30,0 4\n"  // power lever 1 from idle to full
                    "expect-event 0x1011C 16384\n");
  EXPECT_EQ(result.status, 0) << result.failure;
}

TEST_F(ScenarioTest, FailuresNameTheFileTheLineAndWhatWasExpected) {
  struct Case {
    const char* lines;
    const char* message;
  };
  const Case cases[] = {
      {"frobnicate\n", ":1: unknown command 'frobnicate'"},
      {"run 5\n", ":1: no panel loaded yet (use: panel PATH)"},
      {"panel nowhere\n", ":1: no panel named 'nowhere' in the panel folders"},
      {"PANEL run x\n", ":3: 'x' is not a number of updates"},
      {"PANEL run 2.5\n", ":3: '2.5' is not a number of updates (a whole number from 0)"},
      {"PANEL click nothing_here\n", ":3: no area named 'nothing_here' (define it with: area NAME GAUGE N)"},
      {"PANEL area x torque1 9\n", ":3: torque1 has 5 mouse-area entries; there is no entry 9"},
      {"PANEL area x torque1 5\n", ":3: entry 5 of torque1's mouse areas closes a list"},
      {"PANEL click 2000,2000\n", ":3: nothing takes a press at 2000,2000 (panel pixel 2000, 2000, no gauge)"},
      {"PANEL mark\nexpect-event 0x1002C\n", ":4: expected key event 0x1002C since the mark, none was sent"},
      {"PANEL run 1\nexpect-var 0x4a > 10\n", ":4: expected variable 0x4a > 10, it is 0"},
      {"PANEL run 1\nexpect-text torque1 3 \"050\"\n",
       ":4: expected element 3 of torque1 to show \"050\", it shows \"  0\""},
      {"PANEL aircraft flight 1000 150\nprobe alt aircraft altitude_ft\nrun-until alt > 2000 within 2s\n",
       ":5: expected alt > 2000 within 2s; after 2 s it is 1000"},
      {"PANEL aircraft cold\nprobe q aircraft wingspan\n", ":4: the aircraft has no quantity 'wingspan'; it has: "},
      {"PANEL probe a var 0x275\nprobe a var 0x288\n", ":4: probe 'a' is defined already"},
      {"PANEL expect missing > 1\n", ":3: no probe named 'missing'"},
      {"PANEL probe a var 0x275\nexpect a ~-1 0\n", ":4: '~-1': the tolerance must not be negative"},
      {"PANEL snapshot ../escape\n", ":3: a snapshot name is letters, digits, '_' and '-': '../escape'"},
      {"include nothing.scenario\n", ":1: cannot read scenario"},
      {"PANEL echo \"unclosed\n", ":3: unclosed quote"},
      // Found by the fuzzer: a quoted word's control bytes went into the message as they were.
      {"PANEL expect \"a\rb\x01\" > 1\n", ":3: no probe named 'a\\rb\\x01'"},
  };
  for (const Case& c : cases) {
    std::string text = c.lines;
    if (text.rfind("PANEL ", 0) == 0) text = std::string(PANEL) + text.substr(6);
    auto result = fly(text);
    EXPECT_EQ(result.status, 1) << c.lines;
    EXPECT_NE(result.failure.find("test.scenario" + std::string(c.message)), std::string::npos)
        << c.lines << "\n  got: " << result.failure;
  }
}

// Each check must be able to fail. Every script ends in a check that does
// not hold; where a check has an edge (<= at equality, != against another
// value, an event sent before the mark), a check on the line before holds
// there, so the line number shows both.
TEST_F(ScenarioTest, ChecksThatDoNotHoldFailAtTheirLine) {
  struct Case {
    const char* lines;  // after the panel and its areas, on lines 3 on
    const char* failure;
  };
  const Case cases[] = {
      // expect-no-event: the button's event since the mark; one before the
      // mark does not count.
      {"click ap_button\nmark\nexpect-no-event 0x1002C\nclick ap_button\nexpect-no-event 0x1002C\n",
       ":7: expected no key event 0x1002C since the mark, but one was sent with 0 at update 0"},
      {"mark\nclick ap_button\nexpect-event 0x1002C 1\n",
       ":5: expected key event 0x1002C with 1 since the mark; it was sent with 0"},
      // expect-text compares the whole text, blanks included.
      {"run 1\nexpect-text torque1 3 \"  0\"\nexpect-text torque1 3 0\n",
       ":5: expected element 3 of torque1 to show \"0\", it shows \"  0\""},
      // The comparisons at their edges: equal holds for <=, not for <; !=
      // holds against any other value.
      {"run 1\nexpect-var 0x4a <= 0\nexpect-var 0x4a <= -0.5\n", ":5: expected variable 0x4a <= -0.5, it is 0"},
      {"run 1\nexpect-var 0x4a >= 0\nexpect-var 0x4a < 0\n", ":5: expected variable 0x4a < 0, it is 0"},
      {"run 1\nexpect-var 0x4a != 1\nexpect-var 0x4a != 0\n", ":5: expected variable 0x4a != 0, it is 0"},
      {"run 1\nexpect-var 0x4a ~0.5 0.5\nexpect-var 0x4a ~0.5 0.75\n", ":5: expected variable 0x4a ~0.5 0.75, it is 0"},
      {"run 1\nexpect-value power.management 5 == 0\nexpect-value power.management 5 > 0\n",
       ":5: expected element 5 of power.management > 0, it is 0"},
      // A probe as the value compared with, named with its value now.
      {"set 0x4a 2\nprobe two var 0x4a\nprobe half var 0x4a 0.5\nexpect half < two\nexpect two <= half\n",
       ":7: expected probe two <= half (1), it is 2"},
      // A text probe compares as the number its text shows (" 56"), and
      // stays out of plots.
      {"set 0x275 0.57\nrun 2\nprobe readout text torque1 3\nexpect readout == 56\nexpect readout < 56\n",
       ":7: expected probe readout < 56, it is 56"},
      {"probe readout text torque1 3\nplot p P y readout\n", ":4: probe 'readout' holds text; plots take numbers"},
      // The time series takes its probes before it starts, and starts once.
      {"probe a var 0x4a\nrecord 1\nprobe b var 0x4a\n",
       ":5: probes are defined before the time series starts (record EVERY)"},
      {"record 1\nrecord 2\n", ":4: the time series has started already (record is given once)"},
  };
  for (const Case& c : cases) {
    auto result = fly(std::string(PANEL) + c.lines);
    EXPECT_EQ(result.status, 1) << c.lines;
    EXPECT_EQ(result.failure, (folder / "test.scenario").string() + c.failure) << c.lines;
  }
}

TEST_F(ScenarioTest, RecordsProbesSnapshotsEventsAndWritesTheReport) {
  auto result = fly(std::string(PANEL) +
                    "title A short 'test' <flight> & more\n"
                    "aircraft flight 5000 200\n"
                    "probe tq1 var 0x275 100\n"
                    "probe readout text torque1 3\n"
                    "probe clicks count 0x10106\n"
                    "record 6\n"
                    "plot torque \"Torque's plot\" % tq1 | clicks\n"
                    "phase first\n"
                    "run 12\n"
                    "click hdg_button\n"
                    "snapshot shot_1 \"After the click\"\n"
                    "phase second\n"
                    "run 12\n"
                    "expect clicks == 1\n");
  ASSERT_EQ(result.status, 0) << result.failure;

  // One row when the time series starts and one every 6 updates: at 0, 6, ..., 24.
  std::istringstream csv(read_text(result.csv));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "time_s,update,phase,tq1,readout,clicks");
  std::vector<std::string> rows;
  while (std::getline(csv, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front().substr(0, 6), "0.000,");
  EXPECT_NE(rows[2].find(",12,first,"), std::string::npos) << rows[2];
  EXPECT_NE(rows[4].find(",24,second,"), std::string::npos) << rows[4];
  EXPECT_EQ(rows[4].back(), '1');  // the click counted

  const std::string events = read_text(options.output / "events.csv");
  EXPECT_NE(events.find(",0x10106,0,\"heading hold\""), std::string::npos);

  ASSERT_EQ(result.snapshots.size(), 1u);
  EXPECT_EQ(read_text(result.snapshots[0]).substr(1, 3), "PNG");
  ASSERT_EQ(result.phases.size(), 2u);
  EXPECT_EQ(result.phases[0].name, "first");
  EXPECT_NEAR(result.phases[1].end_s, 24 / 18.0, 1e-9);

  ASSERT_FALSE(result.report.empty());
  const std::string page = read_text(result.report);
  EXPECT_NE(page.find("<title>A short 'test' &lt;flight&gt; &amp; more</title>"), std::string::npos);
  EXPECT_NE(page.find("src=\"shot_1.png\""), std::string::npos);
  EXPECT_NE(page.find("src=\"torque.png\""), std::string::npos);
  // The probes at the end, as a table: a known quantity with its unit, an
  // unknown one (the text probe) with none.
  EXPECT_NE(page.find("<tr><td><code>tq1</code></td><td class=\"value\">"), std::string::npos);
  EXPECT_NE(page.find("</td><td>%</td><td>engine 1 torque"), std::string::npos);
  EXPECT_NE(page.find("<tr><td><code>clicks</code></td><td class=\"value\">1</td><td></td><td></td></tr>"),
            std::string::npos);
  EXPECT_EQ(page.find("at the end:"), std::string::npos);
  // gnuplot drew every plot the page shows.
  EXPECT_EQ(read_text(options.output / "torque.png").substr(1, 3), "PNG");
  EXPECT_EQ(read_text(options.output / "key_events.png").substr(1, 3), "PNG");
}

TEST_F(ScenarioTest, AFailedRunKeepsItsDataButWritesNoReport) {
  auto result = fly(std::string(PANEL) +
                    "aircraft flight 5000 200\nprobe alt aircraft altitude_ft\nrecord 1\nrun 3\nexpect alt < 10\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(result.csv.empty());
  EXPECT_TRUE(fs::exists(options.output / "flight.csv"));
  EXPECT_TRUE(result.report.empty());
  EXPECT_FALSE(fs::exists(options.output / "report.html"));
}

TEST_F(ScenarioTest, ALongRunShowsItsProgress) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* progress = open_memstream(&text, &size);
  auto result = fly(std::string(PANEL) + "aircraft flight 5000 200\nrun 60s\n", progress);
  std::fclose(progress);
  std::string shown(text, size);
  std::free(text);
  EXPECT_EQ(result.status, 0) << result.failure;
  EXPECT_NE(shown.find("test.scenario:4: run  10% done, t = 6.0 s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("run  90% done"), std::string::npos) << shown;
}

TEST(ReportText, QuotesCannotEscapeTheirStrings) {
  EXPECT_EQ(flight::gnuplot_quote("it's"), "'it''s'");
  EXPECT_EQ(flight::gnuplot_quote("a\nb"), "'a b'");
  EXPECT_EQ(flight::html_escape("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

}  // namespace
