// The panelhost command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "command_output.h"
#include "command_parsers.h"
#include "runtime/panel.h"

namespace {

using hosttest::Output;
using hosttest::run;

TEST(PanelhostInspect, PrintsOneRowPerGaugeInLinkageOrder) {
  Output result = run({"inspect", FIXTURE_PANEL_PATH});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "gauge           version  size mm  root bitmap  elements  mouse areas  gauge callback  help id\n"
            "fixture.dial    700      100      0x100        6         10           yes             0x1234\n"
            "fixture second  700      40       0x900        1         0            no              0\n");
}

TEST(PanelhostInspect, RunsOnBothModules) {
  for (const char* path : {ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH}) {
    Output result = run({"inspect", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("gauge  ", 0), 0u) << result.out;
  }
}

TEST(PanelhostInspect, FailuresPrintOneLineAndExitNonZero) {
  const std::vector<std::string> paths = {"/no/such/module.gau", "/etc/hostname", PANELHOST_PATH};
  for (const std::string& path : paths) {
    Output result = run({"inspect", path});
    EXPECT_NE(result.status, 0) << path;
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.err.rfind("panelhost: ", 0), 0u) << result.err;
  }
}

TEST(PanelhostInspect, ALibraryWithoutLinkageIsNotAGaugeModule) {
  Output result = run({"inspect", "/lib/x86_64-linux-gnu/libm.so.6"});
  if (result.err.find("no such file") != std::string::npos) GTEST_SKIP() << "no libm at the usual path";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "panelhost: '/lib/x86_64-linux-gnu/libm.so.6' is not a gauge module: it exports no Linkage\n");
}

const std::string FLY_USAGE =
    "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word "
    "WORD]\n";

// `fly`'s command line read, with what it printed.
std::optional<panelhost::cli::FlyRequest> read_fly(const std::vector<std::string>& args) {
  std::optional<panelhost::cli::FlyRequest> request;
  Output printed = hosttest::capture([&](std::FILE*, std::FILE* err) {
    request = panelhost::cli::read_fly_arguments(args, err);
    return 0;
  });
  EXPECT_EQ(printed.err, "");
  return request;
}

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
    panelhost::Panel panel;
    request->options.prepare_panel(panel);
    EXPECT_EQ(panel.control_word(), c.word) << c.options.back();
  }
  // Without the option the panel keeps the word it starts with.
  const auto plain = read_fly({"a.scenario"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->options.prepare_panel);
}

TEST(FlyCommandLine, ReadsItsFoldersAndDefaults) {
  setenv("PANELHOST_PANEL_PATH", "/p1::/p2", 1);
  const auto defaults = read_fly({"flights/climb.scenario"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->scenario, "flights/climb.scenario");
  EXPECT_EQ(defaults->options.output, std::filesystem::path("flight-output/climb"));
  EXPECT_EQ(defaults->options.panel_folders, (std::vector<std::filesystem::path>{"/p1", "/p2"}));
  EXPECT_TRUE(defaults->options.gauge_folders.empty());
  EXPECT_TRUE(defaults->options.report);

  const auto given =
      read_fly({"--gauges", "g1", "a.scenario", "--out", "o", "--panels", "p", "--gauges", "g2", "--no-report"});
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
  EXPECT_EQ(odd->options.output, std::filesystem::path("--no-report"));
  EXPECT_TRUE(odd->options.report);
}

TEST(FlyCommandLine, AWrongLineGetsTheUsageAndExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"fly"}, FLY_USAGE},
      {{"fly", "a.scenario", "b.scenario"}, FLY_USAGE},
      {{"fly", "a.scenario", "--colour"}, "panelhost: unknown option --colour\n" + FLY_USAGE},
      {{"fly", "a.scenario", "-"}, "panelhost: unknown option -\n" + FLY_USAGE},
      // An option without its value is not one fly knows.
      {{"fly", "a.scenario", "--out"}, "panelhost: unknown option --out\n" + FLY_USAGE},
      {{"fly", "a.scenario", "--control-word", "12abc"},
       "panelhost: --control-word wants a 16-bit number, not '12abc'\n"},
      {{"fly", "a.scenario", "--control-word", "0x10000"},
       "panelhost: --control-word wants a 16-bit number, not '0x10000'\n"},
      {{"fly", "a.scenario", "--control-word", "-1"}, "panelhost: --control-word wants a 16-bit number, not '-1'\n"},
      {{"fly", "a.scenario", "--control-word", ""}, "panelhost: --control-word wants a 16-bit number, not ''\n"},
  };
  for (const Case& c : cases) {
    Output result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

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
      {{"panel.cfg"}, "unknown option 'panel.cfg'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "panelhost: serve: " + c.what + " (try 'panelhost help')\n");
  }
}

TEST(PanelhostCommand, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"inspect"}).status, 2);
  EXPECT_EQ(run({"fly"}).status, 2);
  Output help = run({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("inspect MODULE"), std::string::npos);
}

}  // namespace
