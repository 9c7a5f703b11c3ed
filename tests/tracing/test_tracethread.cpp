// The trace thread of a real program: the fixture runs its event loop with
// the handler component, and the test sends commands through the socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/mytracethread.h"

namespace {

using tracetest::ReadAll;
using tracetest::WriteAll;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixture in "serve" mode with its own private temp folder; it ends when
// the stop file appears.
class ServingProgram {
 public:
  explicit ServingProgram(const std::string& mode) {
    chmod(dir_.Path().c_str(), 0700);
    const std::string command = "XDG_RUNTIME_DIR='" + dir_.Path() + "' " + TRACEFIXTURE_PATH + " " +
                                mode + " '" + dir_.File("stop") + "' 2>/dev/null";
    pipe_ = popen(command.c_str(), "r");
    char line[256];
    while (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) {
      const std::string l = line;
      if (l.rfind("trace-tid=", 0) == 0) {
        tid_ = static_cast<uint32_t>(std::strtoul(l.c_str() + 10, nullptr, 10));
        window_ = l.substr(l.find("window=") + 7);
        if (!window_.empty() && window_.back() == '\n') window_.pop_back();
        break;
      }
    }
  }
  ~ServingProgram() {
    WriteAll(dir_.File("stop"), "");
    if (pipe_ != nullptr) pclose(pipe_);
  }
  uint32_t Tid() const { return tid_; }
  const std::string& Window() const { return window_; }
  std::string LogFile() const { return dir_.File("korvel_tracelog.dat"); }
  std::string CommandFile() const { return LogFile() + ".$$$"; }
  bool Send(uint64_t command) { return SendTraceCommand(tid_, std::to_string(command), 10000); }

 private:
  testsupport::TempDir dir_;
  FILE* pipe_ = nullptr;
  uint32_t tid_ = 0;
  std::string window_;
};

std::string WaitForPrefix(const std::string& file, const std::string& prefix) {
  for (int i = 0; i < 200; ++i) {
    const std::string text = ReadAll(file);
    if (text.rfind(prefix, 0) == 0) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ReadAll(file);
}

TEST(TraceThread, CommandsThroughTheSocket) {
  ServingProgram program("serve");
  ASSERT_NE(program.Tid(), 0u);
  EXPECT_EQ(program.Window(), "com.korvel.mytrace." + std::to_string(program.Tid()));

  ASSERT_TRUE(program.Send(kTraceCmdWriteLog));
  std::string log = ReadAll(program.LogFile());
  EXPECT_EQ(log.rfind("===== TRACE-LOG =====\r\nDate/Time      : ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nDisplay mode   : "), std::string::npos);
  EXPECT_NE(log.find("* MAIN THREAD (#"), std::string::npos);
  EXPECT_NE(log.find("* THREAD (#" + std::to_string(program.Tid()) + ") - [$2:"), std::string::npos)
      << "the trace thread's own block";

  // The main thread dumps at its next traced call.
  ASSERT_TRUE(program.Send(kTraceCmdDumpMain));
  log = WaitForPrefix(program.LogFile(), "Callstack (Mainthread):\r\n");
  EXPECT_EQ(log.rfind("Callstack (Mainthread):\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("===== TRACE-LOG =====\r\nDate/Time"), std::string::npos);

  // Without a command file the answer is empty; with one, its text comes back.
  ASSERT_TRUE(program.Send(kTraceCmdResolveFile));
  EXPECT_EQ(ReadAll(program.LogFile()), "");
  WriteAll(program.CommandFile(), "line [$1:abc] and [$x\r\nnext");
  ASSERT_TRUE(program.Send(kTraceCmdResolveFile));
  EXPECT_EQ(ReadAll(program.LogFile()), "line [$1:abc] and [$x\r\nnext\r\n");
  EXPECT_EQ(ReadAll(program.CommandFile()), "") << "the command file is used up";

  // The program's timer traces a call every 50 ms; the table is asked for
  // until that call is in it.
  ASSERT_TRUE(program.Send(kTraceCmdProfileOn));
  std::string table;
  for (int i = 0; i < 400 && table.rfind("fixture.Tick\t", 0) != 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(program.Send(kTraceCmdProfileWrite));
    table = ReadAll(program.LogFile());
  }
  EXPECT_EQ(table.rfind("fixture.Tick\t", 0), 0u) << table;

  EXPECT_FALSE(program.Send(7)) << "a number outside the table is ignored";
  EXPECT_FALSE(SendTraceCommand(program.Tid(), "1 2", 10000));
}

TEST(TraceThread, CommandsSentTogetherAreAllServed) {
  ServingProgram program("serve");
  ASSERT_NE(program.Tid(), 0u);
  std::vector<int> answers(3, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < 3; ++i)
    clients.emplace_back(
        [&, i] { answers[static_cast<size_t>(i)] = program.Send(kTraceCmdWriteLog); });
  for (auto& c : clients) c.join();
  EXPECT_EQ(answers, std::vector<int>({1, 1, 1}));
}

TEST(TraceThread, AnotherUsersProgramIsRefused) {
  ServingProgram program("serve-foreign");
  ASSERT_NE(program.Tid(), 0u);
  EXPECT_EQ(Shell(std::string(MYTRACECMD_PATH) + " " + std::to_string(program.Tid()) +
                  " 1 >/dev/null 2>&1"),
            1);
  EXPECT_EQ(ReadAll(program.LogFile()), "");
}

TEST(TraceThread, CommandLineToolReachesTheThread) {
  ServingProgram program("serve");
  ASSERT_NE(program.Tid(), 0u);
  EXPECT_EQ(Shell(std::string(MYTRACECMD_PATH) + " " + std::to_string(program.Tid()) +
                  " 1 >/dev/null 2>&1"),
            0);
  EXPECT_EQ(ReadAll(program.LogFile()).rfind("===== TRACE-LOG =====", 0), 0u);
  EXPECT_EQ(Shell(std::string(MYTRACECMD_PATH) + " 1 1 >/dev/null 2>&1"), 1) << "no such thread";
}

TEST(TraceThread, FrozenMainThreadEndsTheProgramOnlyWithALimit) {
  const struct {
    const char* setting;  // "<limit>:<seconds the main thread sleeps>"
    bool survives;
  } cases[] = {{"2:8", false}, {"0:3", true}};
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    chmod(dir.Path().c_str(), 0700);
    const std::string command = "XDG_RUNTIME_DIR='" + dir.Path() + "' " + TRACEFIXTURE_PATH +
                                " frozen " + c.setting + " 2>/dev/null";
    const tracetest::ProcessOutput r = tracetest::RunProcess(command);
    EXPECT_EQ(r.exitCode, 0) << c.setting;
    EXPECT_EQ(r.out.find("survived") != std::string::npos, c.survives) << c.setting << r.out;
  }
}

}  // namespace
