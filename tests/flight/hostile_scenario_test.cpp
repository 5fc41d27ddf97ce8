// Scenario files that are wrong or hostile: `panelhost fly` answers each with
// one "panelhost: FILE:LINE: ..." line and exit 1, reads no more than its
// limits, and leaves no half-written output behind.
#include <gtest/gtest.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report.h"
#include "cli.h"
#include "scenario.h"

namespace {

namespace fs = std::filesystem;

struct Output {
  int status = 0;
  std::string out;
  std::string err;
};

std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[512];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

class HostileScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("hostile_scenario_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    output = folder / "out";
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // `panelhost fly SCENARIO` on the default panel's folders.
  Output fly(const fs::path& scenario) {
    const std::vector<std::string> args = {"fly",
                                           scenario.string(),
                                           "--out",
                                           output.string(),
                                           "--no-report",
                                           "--panels",
                                           PANELS_BUILD_DIR,
                                           "--gauges",
                                           fs::path(ENGINE_PANEL_PATH).parent_path().string(),
                                           "--gauges",
                                           fs::path(AUTOPILOT_PANEL_PATH).parent_path().string()};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Output result;
    result.status = panelhost::run_cli(args, out, err);
    result.out = read_all(out);
    result.err = read_all(err);
    return result;
  }

  // One line on the error stream, exit 1.
  static void expect_one_error_line(const Output& result, const std::string& starts_with) {
    EXPECT_EQ(result.status, 1);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.err.rfind(starts_with, 0), 0u)
        << "expected the start: " << starts_with << "\n  got: " << result.err;
  }

  // No file in the output folder carries a temporary name.
  void expect_no_temporary_files() {
    if (!fs::exists(output)) return;
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
      EXPECT_EQ(entry.path().filename().string().find(".panelhost-tmp-"), std::string::npos) << entry.path();
    }
  }

  fs::path folder;
  fs::path output;
};

const char* const BARE_PANEL = "panel turboprop\n";

TEST_F(HostileScenario, BadLinesGiveOneLineNamingFileAndLine) {
  struct Case {
    const char* lines;  // after "panel turboprop" on line 1
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"move \"Autopilot controls:nan,nan\"\n", 2,
       "'Autopilot controls:nan,nan' is not a point: pixel coordinates are finite numbers within +/-1e6"},
      {"click inf,5\n", 2, "'inf,5' is not a point"},
      {"press 10,-inf\n", 2, "'10,-inf' is not a point"},
      {"move 1e7,0\n", 2, "'1e7,0' is not a point"},
      {"drag 10,10 nan,3\n", 2, "'nan,3' is not a point"},
      {"area a torque1 2\nclick a+nan,0\n", 3, "'a+nan,0' is not a point"},
      {"move torque1:12\n", 2, "expected X,Y in 'torque1:12'"},
      {"run 1\nfrobnicate\n", 3, "unknown command 'frobnicate'"},
      {"mark extra\n", 2, "expected: mark"},
      {"run-until a > 1 inside 5s\n", 2, "expected: run-until PROBE OP VALUE within DURATION"},
      {"echo \"unclosed\n", 2, "unclosed quote"},
  };
  for (const Case& c : cases) {
    const fs::path scenario = write("bad.scenario", std::string(BARE_PANEL) + c.lines);
    Output result = fly(scenario);
    expect_one_error_line(result, "panelhost: " + scenario.string() + ":" + std::to_string(c.line) + ": " + c.message);
  }
}

TEST_F(HostileScenario, ADirectoryOrAnEmptyFileIsNoScenario) {
  struct Case {
    std::string path;
    std::string message;
  };
  write("empty.scenario", "");
  write("comments.scenario", "# nothing but a comment\n\n   \n");
  const Case cases[] = {
      {folder.string(), "panelhost: cannot read scenario " + folder.string() + ": not a regular file"},
      {(folder / "missing.scenario").string(), "panelhost: cannot read scenario"},
      {(folder / "empty.scenario").string(),
       "panelhost: " + (folder / "empty.scenario").string() + ": no commands (the scenario is empty)"},
      {(folder / "comments.scenario").string(),
       "panelhost: " + (folder / "comments.scenario").string() + ": no commands"},
  };
  for (const Case& c : cases) {
    Output result = fly(c.path);
    expect_one_error_line(result, c.message);
    EXPECT_FALSE(fs::exists(output)) << c.path << ": nothing is written for a scenario that does not run";
  }
}

TEST_F(HostileScenario, IncludesAreBoundedInDepthAndInAllTheyRead) {
  // A file that includes itself stops at the nesting limit.
  const fs::path self = write("self.scenario", "echo again\ninclude self.scenario\n");
  expect_one_error_line(fly(self), "panelhost: " + self.string() + ":2: includes nest deeper than 8");

  // Fan-out: each level includes the next many times. Depth stays small, but
  // 300 includes of a 1000-line file come to more lines than a scenario may
  // read in all.
  std::string leaf;
  for (int i = 0; i < 1000; ++i) leaf += "# line\n";
  write("leaf.scenario", leaf);
  std::string fan = "echo fan\n";
  for (int i = 0; i < 300; ++i) fan += "include leaf.scenario\n";
  const fs::path wide = write("wide.scenario", fan);
  Output result = fly(wide);
  expect_one_error_line(result, "panelhost: " + (folder / "leaf.scenario").string() + ":");
  EXPECT_NE(result.err.find("the scenario and its includes run to more than 200000 lines in all"), std::string::npos)
      << result.err;

  // Few lines but large ones: 20 includes of a 4 MB line come to more bytes
  // than a scenario may read in all.
  write("big.scenario", "#" + std::string(4000000, 'x') + "\n");
  std::string heavy = "echo heavy\n";
  for (int i = 0; i < 20; ++i) heavy += "include big.scenario\n";
  result = fly(write("heavy.scenario", heavy));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("heavy.scenario:18: the scenario and its includes come to more than 67108864 bytes in all"),
            std::string::npos)
      << result.err;
}

TEST_F(HostileScenario, AnIncludeMustBeARegularFileWithinTheSizeLimit) {
  fs::create_directories(folder / "a_folder");
  write("huge.scenario", std::string(5u << 20, '#'));
  struct Case {
    const char* include;
    const char* message;
  };
  const Case cases[] = {
      {"a_folder", "not a regular file"},
      {"huge.scenario", "larger than 4194304 bytes"},
      {"absent.scenario", "no such file"},
  };
  for (const Case& c : cases) {
    const fs::path scenario = write("includer.scenario", std::string("echo x\ninclude ") + c.include + "\n");
    Output result = fly(scenario);
    expect_one_error_line(result, "panelhost: " + scenario.string() + ":2: cannot read scenario");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(HostileScenario, AFailedOutputLeavesNoPartialFile) {
  // A folder stands where the snapshot should go: the picture cannot be put
  // in place, and neither it nor a temporary file is left.
  fs::create_directories(output / "shot.png");
  const fs::path scenario = write("shot.scenario", std::string(BARE_PANEL) + "run 1\nsnapshot shot\n");
  Output result = fly(scenario);
  expect_one_error_line(result, "panelhost: " + scenario.string() + ":3: cannot write picture");
  EXPECT_TRUE(fs::is_directory(output / "shot.png"));
  expect_no_temporary_files();
  // What was flown up to the failure is in place.
  EXPECT_TRUE(fs::is_regular_file(output / "events.csv"));
}

TEST_F(HostileScenario, AFailedSnapshotStopsTheFlightAtItsLine) {
  // Snapshots are written while the flight goes on: the one that cannot be
  // written stops the flight at its line, with the reason, before the later
  // snapshot and the later bad line; the one before is a whole picture.
  fs::create_directories(output / "b.png");
  const fs::path scenario =
      write("shots.scenario", std::string(BARE_PANEL) + "snapshot a\nrun 1\nsnapshot b\nrun 1\nsnapshot c\nfrob\n");
  Output result = fly(scenario);
  expect_one_error_line(result, "panelhost: " + scenario.string() + ":4: cannot write picture '" +
                                    (output / "b.png").string() + "': it is a folder");
  cairo_surface_t* picture = cairo_image_surface_create_from_png((output / "a.png").c_str());
  EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  EXPECT_FALSE(fs::exists(output / "c.png"));
  expect_no_temporary_files();
}

TEST_F(HostileScenario, AnOutputFolderThatCannotBeMadeSaysWhy) {
  // A file stands where a folder above the output folder should be.
  std::ofstream(folder / "a_file") << "x";
  output = folder / "a_file" / "out";
  const fs::path scenario = write("any.scenario", std::string(BARE_PANEL) + "run 1\n");
  expect_one_error_line(fly(scenario), "panelhost: cannot make the output folder " + output.string() + ": '" +
                                           (folder / "a_file").string() + "' is not a folder");
}

TEST_F(HostileScenario, ErrorLinesShowControlCharactersEscaped) {
  const fs::path scenario = write("ctl.scenario", std::string(BARE_PANEL) + "frob\x01nicate\n");
  Output result = fly(scenario);
  expect_one_error_line(result, "panelhost: " + scenario.string() + ":2: unknown command 'frob\\x01nicate'");
}

}  // namespace

namespace {

// gnuplot stops on a column that a data file lacks: the report fails with
// one line and leaves neither a picture nor a temporary file, whichever of
// its gnuplot processes (the key events' or the other pictures') failed.
TEST(ReportPictures, AFailedDrawingLeavesNoPicture) {
  struct Case {
    const char* what;
    const char* plotted;  // the second plot's column
    const char* events;   // events.csv
    const char* script;   // the one gnuplot stops on
  };
  const Case cases[] = {
      {"a plot of a column flight.csv lacks", "missing", "time_s,update,lane,id,value,name\n", "plots.1.gp"},
      {"key events without their lane column", "a", "time_s,update,id,value,name\n1.000,18,0,0x10000,1,\"X\"\n",
       "plots.2.gp"},
  };
  for (const Case& c : cases) {
    const fs::path folder = fs::temp_directory_path() / ("report_pictures_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "flight.csv") << "time_s,update,phase,a\n0,0,,1\n1,18,,2\n";
    std::ofstream(folder / "events.csv") << c.events;
    flight::ReportContent content;
    content.title = "t";
    content.plots = {{"first", "First", "y", {"a"}, {}}, {"second", "Second", "y", {c.plotted}, {}}};
    try {
      flight::write_report(folder, content);
      ADD_FAILURE() << c.what << ": gnuplot drew a column that does not exist";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_NE(message.find("gnuplot failed"), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(c.script), std::string::npos) << c.what << ": " << message;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "flight.csv" || name == "events.csv") << c.what << ": " << name;
    }
    fs::remove_all(folder);
  }
}

}  // namespace
