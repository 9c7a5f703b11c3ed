#pragma once

#include <QApplication>

// The GUI side of the exception handler.

// The application object of both programs: an exception that escapes an
// event handler (on the main thread or on a thread with its own event loop)
// becomes an error report, and the loop goes on.
class TMyApplication : public QApplication {
 public:
  TMyApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Hands the handling of worker reports to the main thread, shows the crash
// dialog, and keeps the display mode of the system block current. Call once
// after the application object exists.
void MyExceptGui_Install();

// The reporter started after a fatal signal ("--crash-report=<dump>"): builds
// and writes the report, shows the dialog without Continue, and answers true
// with the exit code. False (nothing done) for any other command line.
bool MyCrashReporter_Run(int argc, char** argv, int& exitCode);
