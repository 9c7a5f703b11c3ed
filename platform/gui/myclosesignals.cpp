#include "platform/gui/myclosesignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>

#include "platform/mycrashgate.h"

int32_t CloseSignalWaitMs = 10000;

namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler only writes to this pipe; the GUI thread reads it.
int SignalPipe[2] = {-1, -1};
// When the first signal came, in monotonic milliseconds; 0 before it.
std::atomic<int64_t> CloseAskedAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read in a signal handler");

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Never 0: that means no signal yet.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;
}

void OnCloseSignal(int signal) {
  const int saved = errno;
  // A crash record being written ends the process itself.
  if (MyGate_Crashing()) {
    errno = saved;
    return;
  }
  int64_t first = 0;
  const int64_t now = NowMs();
  if (CloseAskedAt.compare_exchange_strong(first, now)) {
    // The terminal that went away may have taken the reader of our output
    // with it: a message of the close must not end it before its save.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request nobody has read yet.
    [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &byte, 1);
  } else if (now - first >= CloseSignalWaitMs && MyGate_TakeForClose()) {
    // The close hangs (or a window past its event loop never ends): a
    // further kill or Ctrl+C ends the process as the signal does.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
  // Else it joins the close going on: a terminal's end sends SIGHUP from the
  // kernel and from the shell, a session's stop SIGTERM and SIGHUP.
  errno = saved;
}

}  // namespace

void MyPlatform_CatchCloseSignals(std::function<void()> onSignal) {
  if (SignalPipe[0] >= 0 || QCoreApplication::instance() == nullptr) return;
  if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    SignalPipe[0] = SignalPipe[1] = -1;
    return;
  }
  auto* notifier =
      new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [handler = std::move(onSignal)] {
                     char drained[64];
                     while (read(SignalPipe[0], drained, sizeof drained) > 0) {
                     }
                     if (handler) handler();
                   });
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (int s : kCloseSignals) {
    // A signal its starter set aside stays so: under `nohup` the terminal's
    // end, in a script's background job Ctrl+C, is not the program's to obey.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
}
