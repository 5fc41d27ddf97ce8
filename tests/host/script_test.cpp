// Panel scripts against the fixture module.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "command_output.h"
#include "script/script.h"

namespace {

using Result = hosttest::Output;

// Runs the script under the name "test.panel", which every error line quotes, and captures what it
// writes to out and err with its exit status.
Result run(const std::string& script) {
  return hosttest::capture(
      [&](std::FILE* out, std::FILE* err) { return panelhost::run_script(script, "test.panel", out, err); });
}

const std::string SETUP = std::string("load ") + FIXTURE_PANEL_PATH +
                          "\n"
                          "place fixture_panel fixture.dial\n"
                          "place fixture_panel \"fixture second\"  # a name with a blank\n";

TEST(PanelScript, OperatesGaugesAndChecksWhatTheyShow) {
  Result result = run(SETUP +
                      "set 0x275 0.5\n"
                      "set 0x50 1\n"
                      "update 2\n"
                      "expect-value fixture.dial 1 50\n"
                      "expect-text fixture.dial 2 \"  2\"\n"
                      "expect-hidden fixture.dial 1\n"
                      "expect-shown fixture.dial 0\n"
                      "click fixture.dial 12 14\n"
                      "press fixture.dial 10 110\n"
                      "move 10 115\n"
                      "release\n"
                      "ignore-event 0xB01\n"
                      "expect-event 0xB00 0\n"
                      "expect-event 0xB02 0\n"
                      "expect-event 0xC00 1\n"
                      "events\n"
                      "expect-no-events\n"
                      "show fixture.dial\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Each event is printed with the update that sent it, and in the order it was sent.
  EXPECT_NE(result.out.find("event 0xB00 0 (update 2)\nevent 0xB02 0 (update 2)\nevent 0xC00 2 (update 2)\n"
                            "event 0xA01 2004 (update 2)\nevent 0xA03 10 (update 2)\nevent 0xA03 15 (update 2)\n"),
            std::string::npos)
      << result.out;
  // The event left out by ignore-event never reaches the output.
  EXPECT_EQ(result.out.find("0xB01"), std::string::npos);
  EXPECT_NE(result.out.find("fixture.dial (header version 700, 100 mm)"), std::string::npos);
  EXPECT_NE(result.out.find("\"  2\""), std::string::npos);
  EXPECT_NE(result.out.find("(hidden)"), std::string::npos);
}

TEST(PanelScript, ReportsTheFirstFailureWithItsLine) {
  struct Case {
    std::string lines;
    std::string error;
  };
  // Every case appends to SETUP, so "test.panel:4" is the first appended line and ":5" the second.
  const Case cases[] = {
      {"update\nexpect-value fixture.dial 1 51\n",
       "panelhost: test.panel:5: element 1 of 'fixture.dial' returned 0, not 51\n"},
      {"expect-event 0xB00 0\n", "panelhost: test.panel:4: expected key event 0xB00 0, but none was sent\n"},
      {"update\nexpect-event 0xB00 7\n", "panelhost: test.panel:5: expected key event 0xB00 7, got 0xB00 0\n"},
      {"click fixture.dial 300 300\n",
       "panelhost: test.panel:4: no mouse area of 'fixture.dial' takes a click at 300, 300\n"},
      {"show torque1\n", "panelhost: test.panel:4: no gauge 'torque1' is placed\n"},
      // A quoted word's control bytes stay out of the one error line.
      {"show \"a\rb\x01\"\n", "panelhost: test.panel:4: no gauge 'a\\rb\\x01' is placed\n"},
      {"set 0x10 lots\n", "panelhost: test.panel:4: 'lots' is not a number\n"},
      {"fly away\n", "panelhost: test.panel:4: unknown command 'fly'\n"},
      {"place fixture_panel fixture.nope\n",
       "panelhost: test.panel:4: module 'fixture_panel' has no gauge 'fixture.nope'; its gauges are: 'fixture.dial', "
       "'fixture second'\n"},
      {"update\nexpect-hidden fixture.dial 1\n", "panelhost: test.panel:5: element 1 of 'fixture.dial' is shown\n"},
      // Each check can fail; where it has an edge, the line before holds
      // there. expect-text compares the whole text, blanks included.
      {"update\nexpect-text fixture.dial 2 \"  1\"\nexpect-text fixture.dial 2 1\n",
       "panelhost: test.panel:6: element 2 of 'fixture.dial' shows \"  1\", not \"1\"\n"},
      {"set 0x50 1\nupdate\nexpect-shown fixture.dial 0\nexpect-shown fixture.dial 1\n",
       "panelhost: test.panel:7: element 1 of 'fixture.dial' is hidden\n"},
      // expect-value holds within 1e-6 and no further.
      {"update\nexpect-value fixture.dial 1 0.0000005\nexpect-value fixture.dial 1 0.000002\n",
       "panelhost: test.panel:6: element 1 of 'fixture.dial' returned 0, not 2e-06\n"},
      // expect-no-events: no event unread, none left out by ignore-event; an
      // event read by 'events' or 'expect-event' no longer counts.
      {"expect-no-events\nupdate\nexpect-no-events\n", "panelhost: test.panel:6: expected no key event, got 0xB00 0\n"},
      {"update\nignore-event 0xB00\nexpect-no-events\n",
       "panelhost: test.panel:6: expected no key event, got 0xB01 0\n"},
      {"update\nevents\nexpect-no-events\nupdate\nexpect-no-events\n",
       "panelhost: test.panel:8: expected no key event, got 0xB00 0\n"},
  };
  // Each script must stop at its first failure: status 1, exactly one error line, and the trailing
  // echo never runs.
  for (const Case& c : cases) {
    Result result = run(SETUP + c.lines + "echo not reached\n");
    EXPECT_EQ(result.status, 1) << c.lines;
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out.find("not reached"), std::string::npos);
  }
}

TEST(PanelScript, BareModuleNamesAreFoundOnTheModulePath) {
  std::string directory = FIXTURE_PANEL_PATH;
  // Cuts the file name from the fixture's path, leaving the folder that holds the module.
  directory.erase(directory.rfind('/'));
  // The path is a colon-separated list. The missing "/nowhere" comes first to show that the search
  // goes past a folder that does not exist.
  setenv("PANELHOST_MODULE_PATH", ("/nowhere:" + directory).c_str(), 1);
  Result found = run("load fixture_panel\nplace fixture_panel fixture.dial\n");
  EXPECT_EQ(found.status, 0) << found.err;
  setenv("PANELHOST_MODULE_PATH", "/nowhere", 1);
  Result missing = run("load fixture_panel\n");
  EXPECT_EQ(missing.err,
            "panelhost: test.panel:1: no module 'fixture_panel' in PANELHOST_MODULE_PATH (/nowhere); give the folders "
            "with --gauges DIR\n");
  // The environment belongs to the whole test process, so the variable is removed to keep it from
  // reaching later tests.
  unsetenv("PANELHOST_MODULE_PATH");
}

TEST(PanelScript, SecondPlacementsAreNamedByNumber) {
  Result result = run(SETUP +
                      "place fixture_panel fixture.dial\n"
                      "update\n"
                      "expect-value fixture.dial 2 1\n"
                      "expect-value fixture.dial#2 2 2\n"
                      "remove fixture.dial#1\n"
                      "update\n"
                      "expect-value fixture.dial 2 3\n"
                      "expect-value fixture.dial#3 2 0\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "panelhost: test.panel:11: no gauge 'fixture.dial#3' is placed\n");
}

}  // namespace
