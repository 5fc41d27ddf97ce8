// The panelhost command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "command_output.h"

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

TEST(PanelhostCommand, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"inspect"}).status, 2);
  EXPECT_EQ(run({"fly"}).status, 2);
  Output help = run({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("inspect MODULE"), std::string::npos);
}

}  // namespace
