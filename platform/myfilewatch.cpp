/*
 * Wakes a waiting thread when an entry of one folder is created, closed after writing or moved in,
 * through a non-blocking inotify descriptor that the constructor opens and the destructor closes;
 * without it Wait only sleeps, resuming nanosleep with the remaining time after a signal.
 */
#include "platform/myfilewatch.h"

#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

TMyFolderWatch::TMyFolderWatch(const std::string& folder) {
  FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FFd < 0) return;
  if (inotify_add_watch(FFd, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    close(FFd);
    FFd = -1;
  }
}

TMyFolderWatch::~TMyFolderWatch() {
  if (FFd >= 0) close(FFd);
}

bool TMyFolderWatch::Wait(int32_t timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  if (FFd < 0) {
    timespec pause{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
    return false;
  }
  pollfd p{FFd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  // The notices themselves say nothing the caller needs; read them all so the
  // next wait sleeps again.
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so this drain ends once the queue is empty.
  while (read(FFd, buffer, sizeof(buffer)) > 0) {
  }
  return true;
}
