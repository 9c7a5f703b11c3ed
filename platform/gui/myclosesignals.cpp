#include "platform/gui/myclosesignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

// The handler only writes to this pipe; the GUI thread reads it.
int SignalPipe[2] = {-1, -1};
// Set by the first signal. A second one ends the process as the signal does:
// a window that hangs, or a program already past its event loop, still ends
// at a second kill or Ctrl+C.
volatile sig_atomic_t CloseAsked = 0;

void OnCloseSignal(int signal) {
  if (CloseAsked) {
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  CloseAsked = 1;
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  // A full pipe already holds a request nobody has read yet.
  [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &byte, 1);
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
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) {
    // A signal its starter set aside stays so: under `nohup` the terminal's
    // end, in a script's background job Ctrl+C, is not the program's to obey.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
}
