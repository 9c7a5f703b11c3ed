#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/mydevtrace.h"
#include "tracing/mytraceutils.h"

namespace {

using tracetest::ReadAll;

using Output = tracetest::ProcessOutput;
using tracetest::RunProcess;

// The file lands beside the program, so the program runs from a copy in a
// folder of the test's own: the build tree stays untouched and parallel runs
// do not meet.
TEST(DevTools, TestBuildWritesItsFileAndEndsBeforeAnyWindow) {
  testsupport::TempDir dir;
  const std::string exe = dir.File("devfixture");
  std::filesystem::copy_file(DEVFIXTURE_PATH, exe);
  const std::string marker = exe + ".testbuild";
  Output r = RunProcess("'" + exe + "' 'testbuild=\"1.2.3\"' 2>/dev/null");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "") << "ended before the window";
  EXPECT_EQ(ReadAll(marker), "1.2.3");
  std::filesystem::remove(marker);

  r = RunProcess("'" + exe + "' other 2>/dev/null");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "window\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(DevTools, OnlyTheDeveloperMachineLogs) {
  testsupport::TempDir home;
  const char* oldHome = std::getenv("HOME");
  const std::string saved = oldHome != nullptr ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);

  // No developer folder: an assertion or a report leaves nothing and starts nothing.
  TraceDebug_Start();
  EXPECT_FALSE(TraceDebugOn());
  TraceAssert(false, "Error: MyTrace_Leave");
  TraceDebugLog("report");
  EXPECT_FALSE(std::filesystem::exists(home.File("mysys")));
  EXPECT_EQ(TraceDevKey(), "");

  // The developer folder: the log grows, the viewer is started, the key is read.
  std::filesystem::create_directory(home.File("mysys"));
  const std::string viewer = home.File("mysys/korvel_dlog.exe");
  {
    std::ofstream v(viewer);
    v << "#!/bin/sh\necho started >> \"" << home.File("mysys/viewer.out") << "\"\n";
  }
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  {
    std::ofstream ini(home.File("mysys/korvel.ini"));
    ini << "MyMapExe=/x/mymap\nmytracePW2= secret-key \n";
  }
  TraceDebug_Start();
  EXPECT_TRUE(TraceDebugOn());
  EXPECT_EQ(TraceDevKey(), "secret-key");
  TraceAssert(true, "not logged");
  TraceAssert(false, "Error: MyTrace_Leave");
  EXPECT_EQ(ReadAll(home.File("mysys/dlog.dlog")),
            "\r\nTRACEUTILS_ASSERT:\r\nError: MyTrace_Leave\r\n\r\n");
  for (int i = 0; i < 200 && ReadAll(home.File("mysys/viewer.out")).empty(); ++i)
    std::system("sleep 0.05");
  EXPECT_EQ(ReadAll(home.File("mysys/viewer.out")), "started\n");

  setenv("HOME", saved.c_str(), 1);
  TraceDebug_Start();
  EXPECT_FALSE(TraceDebugOn());
}

}  // namespace
