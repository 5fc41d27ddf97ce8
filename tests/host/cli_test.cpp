// The panelhost command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "command_help.h"
#include "command_output.h"
#include "command_parsers.h"
#include "runtime/panel.h"

namespace {

using hosttest::Output;
using hosttest::run;

// The whole stdout is compared as one string, so column widths, the blank line between the two
// tables and the final newline all count. The first table has one row per gauge in the module's
// linkage order, and the second has one row per parent or child mouse area.
TEST(PanelhostInspect, PrintsOneRowPerGaugeInLinkageOrder) {
  Output result = run({"inspect", FIXTURE_PANEL_PATH});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "gauge           version  size mm  root bitmap  elements  mouse areas  gauge callback  help id\n"
            "fixture.dial    700      100      0x100        6         10           yes             0x1234\n"
            "fixture second  700      40       0x900        1         0            no              0\n"
            "\n"
            // Then every parent and child area: a child without a help id
            // takes its parent's text (none here: 0x1234 has no text).
            "gauge         area  kind    box x,y w x h  cursor      help id  help\n"
            "fixture.dial  1     parent  0,0 0x0        none        0x1234\n"
            "fixture.dial  2     child   10,10 20x20    hand        0\n"
            "fixture.dial  3     parent  50,50 40x40    none        0\n"
            "fixture.dial  4     child   5,5 10x10      left arrow  0\n"
            "fixture.dial  5     child   25,0 20x10     hand        0\n"
            "fixture.dial  7     child   0,100 30x60    hand        0\n"
            "fixture.dial  8     child   200,0 10x10    hand        0\n");
}

// Only the header's start is checked, "gauge" and two spaces, because these modules' rows are not
// fixed here. A failing run also prints its stderr through the status check.
TEST(PanelhostInspect, RunsOnBothModules) {
  for (const char* path : {ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH}) {
    Output result = run({"inspect", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("gauge  ", 0), 0u) << result.out;
  }
}

// A path that does not exist and two existing files that are not gauge modules must each fail the
// same way. Stdout stays empty, and stderr holds one line that starts with "panelhost: ".
TEST(PanelhostInspect, FailuresPrintOneLineAndExitNonZero) {
  const std::vector<std::string> paths = {"/no/such/module.gau", "/etc/hostname", PANELHOST_PATH};
  for (const std::string& path : paths) {
    Output result = run({"inspect", path});
    EXPECT_NE(result.status, 0) << path;
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    // The first newline must be the last character, so the message is exactly one line. The ASSERT
    // above has ruled out an empty err, so size() - 1 cannot wrap.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.err.rfind("panelhost: ", 0), 0u) << result.err;
  }
}

// A missing libm, recognised by the "no such file" message, skips the test. Otherwise a real
// shared library without Linkage must exit with status 1 (not the usage status 2) and name why in
// one line.
TEST(PanelhostInspect, ALibraryWithoutLinkageIsNotAGaugeModule) {
  Output result = run({"inspect", "/lib/x86_64-linux-gnu/libm.so.6"});
  if (result.err.find("no such file") != std::string::npos) GTEST_SKIP() << "no libm at the usual path";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "panelhost: '/lib/x86_64-linux-gnu/libm.so.6' is not a gauge module: it exports no Linkage\n");
}

// `fly`'s command line read, with what it printed.
std::optional<panelhost::cli::FlyRequest> read_fly(const std::vector<std::string>& args) {
  // capture hands the lambda the output streams and collects what was written to them; the
  // lambda's 0 stands as the status. Any text on err fails the calling test, so this helper suits
  // only lines the parser accepts.
  std::optional<panelhost::cli::FlyRequest> request;
  Output printed = hosttest::capture([&](std::FILE*, std::FILE* err) {
    request = panelhost::cli::read_fly_arguments(args, err);
    return 0;
  });
  EXPECT_EQ(printed.err, "");
  return request;
}

// Each case puts a scenario first, so only --control-word decides the outcome. prepare_panel is a
// callable, and running it on a fresh Panel shows the word the panel really ends up with. For
// example, decimal 895 is 3 * 256 + 127, which is 0x037F.
TEST(FlyCommandLine, AValidControlWordIsTheOneThePanelGets) {
  struct Case {
    std::vector<std::string> options;
    std::uint16_t word;
  };
  const Case cases[] = {
      {{"--control-word", "0x037F"}, 0x037F},
      {{"--control-word", "0x7f"}, 0x007F},
      {{"--control-word", "895"}, 0x037F},  // decimal
      {{"--control-word", "0xFFFF"}, 0xFFFF},
      {{"--control-word", "0x007F", "--control-word", "0x037F"}, 0x037F},  // the last counts
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"a.scenario"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto request = read_fly(args);
    ASSERT_TRUE(request) << c.options.back();
    ASSERT_TRUE(request->options.prepare_panel) << c.options.back();
    // A fresh panel per case, so one case's word cannot leak into the next.
    panelhost::Panel panel;
    request->options.prepare_panel(panel);
    EXPECT_EQ(panel.control_word(), c.word) << c.options.back();
  }
  // Without the option the panel keeps the word it starts with.
  const auto plain = read_fly({"a.scenario"});
  // Without --control-word, prepare_panel stays empty rather than set to a default word.
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->options.prepare_panel);
}

TEST(FlyCommandLine, ReadsItsFoldersAndDefaults) {
  // The empty piece between the two colons is dropped, giving two panel folders. With no --out,
  // the output folder is flight-output/ plus the scenario file's stem: "flights/climb.scenario"
  // gives "flight-output/climb".
  setenv("PANELHOST_PANEL_PATH", "/p1::/p2", 1);
  const auto defaults = read_fly({"flights/climb.scenario"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->scenario, "flights/climb.scenario");
  EXPECT_EQ(defaults->options.output, std::filesystem::path("flight-output/climb"));
  EXPECT_EQ(defaults->options.panel_folders, (std::vector<std::filesystem::path>{"/p1", "/p2"}));
  EXPECT_TRUE(defaults->options.gauge_folders.empty());
  EXPECT_TRUE(defaults->options.report);

  // Options come before and after the scenario alike. Both --gauges values are kept in order,
  // while --panels replaces the list taken from the environment.
  const auto given =
      read_fly({"--gauges", "g1", "a.scenario", "--out", "o", "--panels", "p", "--gauges", "g2", "--no-report"});
  // The variable is cleared before the next ASSERT, so an early return there cannot leave it set
  // for later tests.
  unsetenv("PANELHOST_PANEL_PATH");
  ASSERT_TRUE(given);
  EXPECT_EQ(given->scenario, "a.scenario");
  EXPECT_EQ(given->options.output, std::filesystem::path("o"));
  EXPECT_EQ(given->options.panel_folders, (std::vector<std::filesystem::path>{"p"}));
  EXPECT_EQ(given->options.gauge_folders, (std::vector<std::filesystem::path>{"g1", "g2"}));
  EXPECT_FALSE(given->options.report);

  // A value is the next word, whatever it looks like.
  const auto odd = read_fly({"a.scenario", "--out", "--no-report"});
  ASSERT_TRUE(odd);
  // "--no-report" was taken as --out's value, so it is not read as a flag and report keeps its
  // default, true.
  EXPECT_EQ(odd->options.output, std::filesystem::path("--no-report"));
  EXPECT_TRUE(odd->options.report);
}

// Each line goes through run with "fly" first, so the full stderr text is checked. That text is
// the "panelhost: fly: " prefix, the message, then the pointer to the help, with exit 2 and
// nothing on stdout. 0x10000 is 65536, one past 16 bits. "--out --help" uses --help as the output
// path, leaving no scenario.
TEST(FlyCommandLine, AWrongLineSaysWhatWasWrongAndExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  const Case cases[] = {
      {{}, "needs a SCENARIO"},
      {{"a.scenario", "b.scenario"}, "unexpected argument 'b.scenario'"},
      {{"a.scenario", "--colour"}, "unknown option '--colour'"},
      {{"a.scenario", "-"}, "unknown option '-'"},
      {{"a.scenario", "--out"}, "--out needs a value"},
      // A value is the next word, --help too: the line then lacks its scenario.
      {{"--out", "--help"}, "needs a SCENARIO"},
      {{"a.scenario", "--control-word", "12abc"}, "--control-word wants a 16-bit number, not '12abc'"},
      {{"a.scenario", "--control-word", "0x10000"}, "--control-word wants a 16-bit number, not '0x10000'"},
      {{"a.scenario", "--control-word", "-1"}, "--control-word wants a 16-bit number, not '-1'"},
      {{"a.scenario", "--control-word", ""}, "--control-word wants a 16-bit number, not ''"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fly"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "panelhost: fly: " + c.what + " (try 'panelhost help fly')\n");
  }
}

// --aircraft flight uses the next two words as ALT 5000 and IAS 200. Repeated --gauges gather in
// order, and port 0 is accepted.
TEST(ServeCommandLine, ReadsEveryOption) {
  Output printed;
  std::optional<panelhost::serve::ServeRequest> request;
  printed = hosttest::capture([&](std::FILE*, std::FILE* err) {
    request = panelhost::cli::read_serve_arguments({"--panel", "p.cfg", "--gauges", "g1", "--aircraft", "flight",
                                                    "5000", "200", "--gauges", "g2", "--port", "0", "--bind", "::1"},
                                                   err);
    return 0;
  });
  ASSERT_TRUE(request) << printed.err;
  EXPECT_EQ(request->panel_cfg, "p.cfg");
  EXPECT_EQ(request->session.gauge_folders, (std::vector<std::filesystem::path>{"g1", "g2"}));
  EXPECT_EQ(request->session.aircraft.kind, panelhost::serve::AircraftStart::FLIGHT);
  EXPECT_EQ(request->session.aircraft.altitude_ft, 5000);
  EXPECT_EQ(request->session.aircraft.ias_kt, 200);
  EXPECT_EQ(request->server.port, 0);
  EXPECT_EQ(request->server.bind, "::1");

  // Without options: the default panel, cold, on loopback port 8018.
  printed = hosttest::capture([&](std::FILE*, std::FILE* err) {
    // An empty line is valid: every field takes its default, and panel_cfg is the empty string.
    request = panelhost::cli::read_serve_arguments({}, err);
    return 0;
  });
  ASSERT_TRUE(request);
  EXPECT_EQ(request->panel_cfg, "");
  EXPECT_EQ(request->session.aircraft.kind, panelhost::serve::AircraftStart::COLD);
  EXPECT_EQ(request->server.port, 8018);
  EXPECT_EQ(request->server.bind, "127.0.0.1");
}

// A wrong line is answered before the live server is opened.
TEST(ServeCommandLine, AWrongLineSaysWhatWasWrongAndExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  // 70000 is past 65535, and 8.5 is not a whole port number. In the flight cases a missing IAS, an
  // IAS of 40 (below 60) and a nan altitude all get the same range message.
  const Case cases[] = {
      {{"--port", "70000"}, "--port takes a port number from 0 to 65535, not '70000'"},
      {{"--port", "8.5"}, "--port takes a port number from 0 to 65535, not '8.5'"},
      {{"--port"}, "--port needs a value"},
      {{"--panel"}, "--panel needs a value"},
      {{"--bind", ""}, "--bind needs an address"},
      {{"--aircraft"}, "--aircraft takes cold, running or flight ALT IAS"},
      {{"--aircraft", "parked"}, "--aircraft takes cold, running or flight ALT IAS"},
      {{"--aircraft", "flight", "5000"}, "--aircraft flight takes ALT (feet, -1000..40000) and IAS (knots, 60..400)"},
      {{"--aircraft", "flight", "5000", "40"},
       "--aircraft flight takes ALT (feet, -1000..40000) and IAS (knots, 60..400)"},
      {{"--aircraft", "flight", "nan", "200"},
       "--aircraft flight takes ALT (feet, -1000..40000) and IAS (knots, 60..400)"},
      {{"--colour", "red"}, "unknown option '--colour'"},
      {{"panel.cfg"}, "unexpected argument 'panel.cfg'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "panelhost: serve: " + c.what + " (try 'panelhost help serve')\n");
  }
}

// A missing command or operand is a usage error with status 2. Bare "help" succeeds and prints the
// overview, which names "inspect MODULE".
TEST(PanelhostCommand, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"inspect"}).status, 2);
  EXPECT_EQ(run({"fly"}).status, 2);
  Output help = run({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("inspect MODULE"), std::string::npos);
}

// Every way of asking prints the command's own help, and only that.
TEST(PanelhostHelp, EveryCommandAnswersHelpAndDashH) {
  // For each command in the table, command_help must start with "usage: panelhost NAME". Each of
  // the three ways of asking must print exactly that page on stdout with status 0 and an empty
  // stderr.
  for (const panelhost::cli::CommandInfo& command : panelhost::cli::commands()) {
    const std::string name(command.name);
    const std::string page = panelhost::cli::command_help(command);
    ASSERT_EQ(page.rfind("usage: panelhost " + name, 0), 0u) << page;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"help", name}, {name, "--help"}, {name, "-h"}}) {
      Output result = run(args);
      EXPECT_EQ(result.status, 0) << args[0] << " " << args[1];
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, page) << args[0] << " " << args[1];
    }
  }
  // After other words, still help: nothing is run.
  Output late = run({"fly", "a.scenario", "--no-report", "-h"});
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.out.rfind("usage: panelhost fly SCENARIO", 0), 0u);
  // run takes a one-dash word as a script's path, except -h.
  Output path = run({"run", "-x"});
  EXPECT_EQ(path.status, 1);
  EXPECT_EQ(path.err, "panelhost: cannot read panel script -x: no such file\n");
  EXPECT_EQ(run({"run", "-h"}).out.rfind("usage: panelhost run SCRIPT", 0), 0u);
}

TEST(PanelhostHelp, TheOverviewListsEveryCommandWithItsSummary) {
  Output help = run({"help"});
  EXPECT_EQ(help.status, 0);
  // A leading --help prints the same overview as "help".
  EXPECT_EQ(run({"--help"}).out, help.out);
  for (const panelhost::cli::CommandInfo& command : panelhost::cli::commands()) {
    const std::string name(command.name);
    // Each command's line is found as a newline, two spaces and the name, followed by its operands
    // when it has any. The summary must lie between that point and the next newline.
    const std::size_t line =
        help.out.find("\n  " + name + (command.operands.empty() ? " " : " " + std::string(command.operands)));
    ASSERT_NE(line, std::string::npos) << name;
    const std::size_t end = help.out.find('\n', line + 1);
    EXPECT_NE(help.out.substr(line, end - line).find(command.summary), std::string::npos) << name;
  }
  // An unknown command after help is a usage error (2), pointing back to the overview.
  Output unknown = run({"help", "land"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "panelhost: help: unknown command 'land' (try 'panelhost help')\n");
}

// Every option a help page names is one its parser takes (given without
// what it needs, it is refused for that, never as unknown), and an unknown
// option is refused by every command in the same words.
TEST(PanelhostHelp, TheHelpNamesTheOptionsTheParserTakes) {
  for (const panelhost::cli::CommandInfo& command : panelhost::cli::commands()) {
    const std::string name(command.name);
    const std::string page = panelhost::cli::command_help(command);
    for (const panelhost::cli::OptionInfo& option : command.options) {
      // Each option must start an indented line of the page and also appear in the usage line.
      EXPECT_NE(page.find("\n  " + std::string(option.name)), std::string::npos) << name << " " << option.name;
      EXPECT_NE(panelhost::cli::usage_line(command).find(std::string(option.name)), std::string::npos);
      // A flag alone can make a whole line (serve --strict would serve): a
      // word no table has after it keeps the line wrong, and it is that word
      // the walk names, not the flag.
      std::vector<std::string> line = {name, std::string(option.name)};
      // A flag that takes nothing could make a whole valid line by itself, so "--colour" is added
      // to keep the line wrong. Options that need a value are left with nothing after them, so
      // their own "needs" message is the error.
      if (option.takes == panelhost::cli::Takes::NOTHING) line.emplace_back("--colour");
      Output result = run(line);
      EXPECT_EQ(result.status, 2) << name << " " << option.name;
      // Whatever the error is, it must not call this option unknown, and it must end with this
      // command's help pointer.
      EXPECT_EQ(result.err.find("unknown option '" + std::string(option.name) + "'"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(" (try 'panelhost help " + name + "')\n"), std::string::npos) << result.err;
    }
    // Every command refuses "--colour" in the same words, differing only in the command name.
    Output unknown = run({name, "--colour"});
    EXPECT_EQ(unknown.status, 2) << name;
    EXPECT_EQ(unknown.err, "panelhost: " + name + ": unknown option '--colour' (try 'panelhost help " + name + "')\n");
  }
}

TEST(InspectCommandLine, TakesOneModuleAndOneKindOfListing) {
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  // --resources alone still lacks the module. The two listing flags together are refused. The
  // short form "-r" is unknown, not an alias.
  const Case cases[] = {
      {{}, "needs a MODULE"},
      {{"--resources"}, "needs a MODULE"},
      {{"a.gau", "b.gau"}, "unexpected argument 'b.gau'"},
      {{"--resources", "--exports", "a.gau"}, "--resources and --exports, one at a time"},
      {{"-r", "a.gau"}, "unknown option '-r'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inspect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "panelhost: inspect: " + c.what + " (try 'panelhost help inspect')\n");
  }
  // The flag after the module counts as before it.
  Output late = run({"inspect", FIXTURE_PANEL_PATH, "--exports"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("is not a 32-bit Windows module"), std::string::npos) << late.err;
}

}  // namespace
