// The trace thread of a real program: the fixture runs its event loop with
// the handler component, and the test sends commands through the socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/mytracethread.h"

namespace {

using tracetest::ReadAll;
using tracetest::WriteAll;

// Answers the command's exit code, or -1 when it did not exit normally, for example when a signal
// killed it.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixture in "serve" mode with its own private temp folder; it ends when
// the stop file appears.
class ServingProgram {
 public:
  // The 0700 folder passed as XDG_RUNTIME_DIR keeps the program's socket and files private to this
  // user. Its stdout is read until the "trace-tid=" line; the id starts 10 characters in, and the
  // window name runs from after "window=" to the end of the line. If that line never comes, tid_
  // stays 0, which every test asserts against.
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
  // The stop file ends the program's serving loop, and pclose then waits for the program to exit.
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

// Polls up to 200 times at 50 ms intervals, about 10 seconds in all. On timeout it returns the
// last contents, so the failing assertion shows them.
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
  // The write-log command is answered only after the file is written, so it is read here without
  // polling.
  std::string log = ReadAll(program.LogFile());
  EXPECT_EQ(log.rfind("===== TRACE-LOG =====\r\nDate/Time      : ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nDisplay mode   : "), std::string::npos);
  EXPECT_NE(log.find("* MAIN THREAD (#"), std::string::npos);
  EXPECT_NE(log.find("* THREAD (#" + std::to_string(program.Tid()) + ") - [$2:"), std::string::npos)
      << "the trace thread's own block";

  // The main thread dumps at its next traced call.
  ASSERT_TRUE(program.Send(kTraceCmdDumpMain));
  // The dump happens on the main thread later, at its next traced call, so this waits for the file
  // to change.
  log = WaitForPrefix(program.LogFile(), "Callstack (Mainthread):\r\n");
  EXPECT_EQ(log.rfind("Callstack (Mainthread):\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("===== TRACE-LOG =====\r\nDate/Time"), std::string::npos);

  // Without a command file the answer is empty; with one, its text comes back.
  ASSERT_TRUE(program.Send(kTraceCmdResolveFile));
  EXPECT_EQ(ReadAll(program.LogFile()), "");
  WriteAll(program.CommandFile(), "line [$1:abc] and [$x\r\nnext");
  ASSERT_TRUE(program.Send(kTraceCmdResolveFile));
  // The file's text comes back with a CRLF appended, and the unresolved markers stay as they are.
  EXPECT_EQ(ReadAll(program.LogFile()), "line [$1:abc] and [$x\r\nnext\r\n");
  EXPECT_EQ(ReadAll(program.CommandFile()), "") << "the command file is used up";

  // The program's timer traces a call every 50 ms; the table is asked for
  // until that call is in it.
  ASSERT_TRUE(program.Send(kTraceCmdProfileOn));
  std::string table;
  // Up to 400 tries 25 ms apart, about 10 seconds, for the timer's call to appear at the head of
  // the table.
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
  // Uses int, not bool, because vector<bool> packs its elements into shared bits, and concurrent
  // writes to different elements would touch the same memory.
  std::vector<int> answers(3, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < 3; ++i)
    clients.emplace_back(
        [&, i] { answers[static_cast<size_t>(i)] = program.Send(kTraceCmdWriteLog); });
  for (auto& c : clients) c.join();
  EXPECT_EQ(answers, std::vector<int>({1, 1, 1}));
}

TEST(TraceThread, AnotherUsersProgramIsRefused) {
  // In this mode the program's owner differs from the sender's, so the tool exits with 1 and no
  // log is written.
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
  // Thread id 1 has no trace socket, so the tool fails.
  EXPECT_EQ(Shell(std::string(MYTRACECMD_PATH) + " 1 1 >/dev/null 2>&1"), 1) << "no such thread";
}

// A socket bound under a trace thread's name, answering "ok" to every client
// as the program would, in a child process that runs as `uid`. Its name is that
// of the child's own main thread, so only the owner tells it from the program.
class SquattedSocket {
 public:
  // The child switches to uid, using the same number as its group, binds the address derived from
  // its own pid, and then reports readiness through the pipe. If it exits before writing, the
  // parent's read returns 0 and Ready() is false.
  explicit SquattedSocket(uid_t uid) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      socklen_t length = 0;
      sockaddr_un a = TraceSocketAddress(static_cast<uint32_t>(getpid()), length);
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0 || listen(fd, 8) != 0) _exit(1);
      (void)!write(ready[1], "r", 1);
      for (;;) {
        const int client = accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        char buf[64];
        (void)!read(client, buf, sizeof buf);
        (void)!write(client, "ok\n", 3);
        close(client);
      }
    }
    close(ready[1]);
    char c = 0;
    ready_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  // SIGKILL stops the endless accept loop, and waitpid reaps the child.
  ~SquattedSocket() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return ready_; }
  uint32_t Id() const { return static_cast<uint32_t>(pid_); }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(TraceThread, AnotherUsersSocketUnderTheNameIsNotTheProgram) {
  // Switching the child to another uid needs root.
  if (geteuid() != 0) GTEST_SKIP() << "a second user's socket needs root to make";
  {
    SquattedSocket own(geteuid());
    ASSERT_TRUE(own.Ready());
    EXPECT_TRUE(SendTraceCommand(own.Id(), "1", 10000)) << "the same user's socket answers";
  }
  // 65534 is a uid other than root's, so this socket's owner differs from the sender's.
  SquattedSocket squatter(65534);
  ASSERT_TRUE(squatter.Ready());
  EXPECT_FALSE(SendTraceCommand(squatter.Id(), "1", 10000));
  EXPECT_EQ(Shell(std::string(MYTRACECMD_PATH) + " " + std::to_string(squatter.Id()) +
                  " 1 >/dev/null 2>&1"),
            1)
      << "the tool must not report success";
}

TEST(TraceThread, AQueueThatStaysFullIsGivenUp) {
  // This process binds the name of its own main thread and never accepts; the
  // queue is filled first.
  const uint32_t id = static_cast<uint32_t>(getpid());
  // A backlog of 0 and non-blocking connects fill the queue until a connect is refused, at most 64
  // times, so the client's own connect finds no room.
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  socklen_t length = 0;
  sockaddr_un a = TraceSocketAddress(id, length);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), length), 0);
  ASSERT_EQ(listen(server, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), length) != 0) {
      close(c);
      break;
    }
    queued.push_back(c);
  }
  auto answer = std::async(std::launch::async, [id] { return SendTraceCommand(id, "1", 10000); });
  // Only a guard against a hang: before, the client waited for a place forever.
  const bool ended = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the client still waits for a place in the queue";
  // If the client is stuck, accepting the queued connections frees room so that the future can
  // finish before get().
  if (!ended) {
    for (int i = 0; i < 64; ++i) {
      const int c = accept(server, nullptr, nullptr);
      if (c >= 0) close(c);
    }
  }
  EXPECT_FALSE(answer.get());
  for (const int c : queued) close(c);
  close(server);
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
