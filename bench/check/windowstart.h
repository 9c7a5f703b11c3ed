#pragma once
// The whole program started as `morvane File=<store> /check /exit` starts:
// its units, the routine table and the application, for the window benchmarks.
#include <memory>
#include <string>

#include "app/mainform.h"
#include "app/startup.h"
#include "foundation/myunits.h"
#include "tracing/gui/myexceptgui.h"
#include "tracing/myroutinetable.h"

class TWindowBenchStart {
 public:
  TWindowBenchStart(char* program, const char* store)
      : FFile(std::string("File=") + store), FArgs{program, FFile.data(), FCheck, FExit, nullptr} {
    MyUnits_Start(FCount, FArgs);
    MyRoutineTable_Register();
    FApp = std::make_unique<TMyApplication>(FCount, FArgs);
    MorvaneStartGui();
  }
  TMyApplication& App() { return *FApp; }

  // Shows the main window and runs the event loop with `driver` seeing every
  // event until the window's /exit; `atEnd` looks at the state before the
  // window goes. Answers the loop's exit code.
  template <typename F>
  int Run(QObject& driver, const char* programFolder, F atEnd) {
    FApp->installEventFilter(&driver);
    int exitCode = 0;
    {
      TfrmMain window(programFolder);
      window.show();
      window.activateWindow();
      exitCode = FApp->exec();
      atEnd();
    }
    FApp->removeEventFilter(&driver);
    return exitCode;
  }

 private:
  std::string FFile;
  char FCheck[7] = "/check";
  char FExit[6] = "/exit";
  char* FArgs[5];
  // The application keeps the count by reference: it lives as long as this.
  int FCount = 4;
  std::unique_ptr<TMyApplication> FApp;
};
