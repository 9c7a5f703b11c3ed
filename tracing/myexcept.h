#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The one exception handler of the program: every unhandled exception of
// any thread becomes an error report (system information, class and message,
// the thread, the machine back trace and the tracer's call stacks), written
// newest first into the error-log file and shown in the crash dialog.

// The handler receives the finished report and may declare it handled.
using TMyExceptionEvent =
    std::function<void(const void* sender, const std::string& errorLog, bool& handled)>;

class TMyExcept {
 public:
  TMyExcept() = default;
  TMyExcept(const TMyExcept&) = delete;
  TMyExcept& operator=(const TMyExcept&) = delete;

  // The entry for every caught exception. sender: the thread object of a
  // worker (nullptr on the main thread or for code that has none). The report
  // is built here, on the raising thread; the handling runs on the main thread.
  // An exception that arrives while another is handled is dropped.
  void ApplicationException(const void* sender, std::exception_ptr e);
  // The handling proper, on the main thread. canContinue: false when the
  // program cannot go on (fatal signal, terminate); the dialog then offers
  // only Restart and Terminate.
  void HandleException(const std::string& errorLog, bool canContinue);
  // HandleException from any thread: on the main thread through the runner,
  // waiting at most timeoutMs (< 0: no limit).
  void HandleExceptionOnMainThread(const std::string& errorLog, bool canContinue,
                                   int32_t timeoutMs);
  // Names the error-log file; deletes it when it is more than 7 days old.
  void SetErrorLogFile(const std::string& name);
  // After the main window closed: no file, no dialog, end at once.
  void SetTerminateSilently();
  // Prepends the report to the file; at most 5 reports are kept.
  void WriteErrorLogFile(const std::string& errorLog);
  // A message no window could show, prepended as a report of its own with the
  // time it was given; any thread.
  void WriteMessage(const std::string& text);
  // "URL: ..." and the like, added to every report's system block; logins
  // inside addresses are removed.
  void SetReportInfo(const std::string& text);
  std::string ReportInfo() const;

  std::string ErrorLogFile() const;
  TMyExceptionEvent OnException;
  std::atomic<bool> ShowDialog{true};
  std::atomic<bool> TerminateAtOnce{false};
  bool Busy() const { return FBusy.load(); }

 private:
  mutable std::mutex FLock;
  std::string FErrorLogFile;
  std::atomic<bool> FBusy{false};
};

// The name of the error log in the main program's data folder, where both
// programs report.
inline constexpr char kMyErrorLogName[] = "morvane.err";
// The line after a back trace whose stack could be read only in part.
inline constexpr char kMyBackTraceCut[] = "  (the frames below could not be read)";

// Puts one line, after the date and time, in front of what the error-log file
// holds (something the program put right that the user may want to know of).
void MyExcept_LogLine(const std::string& file, const std::string& line);

// Made at the unit's start (before any window); never destroyed.
TMyExcept* MyExcept_Instance();
extern TMyExcept* MyExcept;

// The exception-handler unit's start: the instance, the map annotation of
// trace lines, the handlers of fatal signals and of std::terminate.
void MyExcept_Start();

// How the core reaches the GUI; the GUI part installs both. Without them the
// handling runs on the calling thread and no dialog is shown.
// Runs fn on the main thread and waits for it (timeoutMs < 0: no limit);
// false when it could not be run there in time.
using TExceptMainThreadRunner = bool (*)(const std::function<void()>& fn, int32_t timeoutMs);
void SetExceptMainThreadRunner(TExceptMainThreadRunner runner);
// Shows the crash dialog modally with the report.
using TExceptDialogFn = void (*)(const std::string& errorLog, bool canContinue);
void SetExceptDialogFn(TExceptDialogFn fn);
// The dialog alone, when one is installed (the reporter has written the file).
void ShowExceptDialog(const std::string& errorLog, bool canContinue);

// The report of an exception, built on the thread that caught it.
std::string BuildErrorLog(std::exception_ptr e);
// The same from its parts; threadId, the thread's name token and the program
// counters of the back trace (the first is the place of the raise).
struct TErrorLogParts {
  std::string systemInfo;
  bool hasException = false;
  std::string className;
  std::string message;
  bool mainThread = true;
  uint32_t threadId = 0;
  std::string threadName;
  std::vector<uint64_t> backTrace;
  // The stack went on beyond the back trace but could not be read: the
  // back trace ends with kMyBackTraceCut.
  bool backTraceCut = false;
  std::string crashCallStack;
};
std::string BuildErrorLogFrom(const TErrorLogParts& parts);
// Class name (demangled) and message of an exception; the message is empty
// for exceptions not derived from std::exception.
void ExceptionClassAndMessage(std::exception_ptr e, std::string& className, std::string& message);

// Address annotation of report and trace texts.
std::string MapAddresses(const std::string& text);
std::string AddressInfo(const std::string& addressText);
std::string AnnotateTraceLines(const std::string& text);

// Program counters captured when an exception object was thrown on this
// thread (the place of the raise first); empty when unknown.
std::vector<uint64_t> ExceptionBackTrace(const void* exceptionObject);
// Called by the throw hook for every throw.
void MyExcept_RecordThrow(const void* exceptionObject);
// The object behind an exception_ptr.
const void* ExceptionObjectOf(const std::exception_ptr& e);
