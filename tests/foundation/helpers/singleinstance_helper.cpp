// Runs the single-instance guard (name, and the lock's folder when given),
// says "running" and waits for its input to end.
#include <cstdio>
#include <string>

#include "foundation/mysingleinstance.h"

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  MySingleInstance_Check(argv[1], argc > 2 ? argv[2] : "");
  std::fputs("running\n", stdout);
  std::fflush(stdout);
  int c = 0;
  while ((c = std::getchar()) != EOF) {
  }
  return 3;
}
