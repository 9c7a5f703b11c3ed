// Runs the single-instance guard (name, and the lock's folder when given),
// says "running" and waits for its input to end.
//
// With "restart <file>" after the folder it plays a program whose crash
// dialog restarts it: the lock outlives the old copy by 1.5 s (a forked child
// keeps it, as a large address space being torn down does), and the copy the
// restart starts writes "up" into <file> once it is past the guard.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/mysingleinstance.h"
#include "tracing/mytraceutils.h"

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  const bool restartPlay = argc > 4 && std::strcmp(argv[3], "restart") == 0;
  if (restartPlay) TraceSetCommandLine(argc, argv);
  MySingleInstance_Check(argv[1], argc > 2 ? argv[2] : "");
  if (restartPlay) {
    if (TraceStartedByRestart()) {
      std::ofstream(argv[4]) << "up";
      return 0;
    }
    if (fork() == 0) {
      usleep(1500 * 1000);
      _exit(0);
    }
    RestartApplication();
  }
  std::fputs("running\n", stdout);
  std::fflush(stdout);
  int c = 0;
  while ((c = std::getchar()) != EOF) {
  }
  return 3;
}
