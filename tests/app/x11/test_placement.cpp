// The main window's place under a real window manager that frames it: the
// stored place is where the window comes back, and closing stores it again
// unchanged, so the window does not creep from run to run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPoint>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/myinifiles.h"
#include "homeenv.h"
#include "platform/gui/mywindowlist.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "testsupport.h"

// After Qt's headers, which Xlib's macros (Status, Bool) would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>


namespace {

// Runs during static initialisation, before main, so the xcb platform is chosen before any Qt GUI
// object is made.
[[maybe_unused]] const int kOnX11 = setenv("QT_QPA_PLATFORM", "xcb", 1);

// Polls every 10 ms while Qt handles events; the final done() lets a condition met during the last
// wait still count. The default 20000 ms allows 2000 polls.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  for (int i = 0; i < ms / 10 && !done(); ++i) QTest::qWait(10);
  return done();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // Splits PATH at ':' with npos clamped to the end; for "/usr/bin:/bin" it checks
  // "/usr/bin/openbox", then "/bin/openbox", then from becomes size+1 and the loop ends.
  for (size_t from = 0; from <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', from), dirs.size());
    if (access((dirs.substr(from, end - from) + "/" + program).c_str(), X_OK) == 0) return true;
    from = end + 1;
  }
  return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // Copies the strings because posix_spawnp takes non-const char*; `env` becomes the child's whole
  // environment. Answers 0 on failure, which callers assert against.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  for (std::string& s : e) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
  return pid;
}

// Reaps the process once it has ended; an already reaped one counts as ended.
bool Ended(pid_t pid) {
  const pid_t r = waitpid(pid, nullptr, WNOHANG);
  // WNOHANG gives 0 while it runs; ECHILD means an earlier call already reaped it.
  return r == pid || (r < 0 && errno == ECHILD);
}

void End(pid_t pid) {
  // Skips pids of 0 or less, as kill with those would signal a whole process group or every
  // process.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Five seconds after SIGTERM it falls back to SIGKILL and a blocking wait, so no child outlives
  // the test.
  if (!WaitFor([pid] { return Ended(pid); }, 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

class XConnection {
 public:
  XConnection() : d(XOpenDisplay(nullptr)) {}
  ~XConnection() {
    if (d) XCloseDisplay(d);
  }
  Atom A(const char* name) const { return XInternAtom(d, name, False); }
  bool WindowManagerRuns() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most one item of type XA_WINDOW; count is 1 only when the property exists with that
    // type.
    XGetWindowProperty(d, DefaultRootWindow(d), A("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                       XA_WINDOW, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return count == 1;
  }
  // The client area's top-left on the screen, and whether a frame holds it.
  QPoint ClientOnScreen(Window w, bool& framed) const {
    int x = 0, y = 0;
    Window child = None;
    // Translating the window's own origin to root coordinates gives the client area's place, frame
    // excluded.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    // A window manager that frames a window reparents it, so a parent other than the root means
    // framed; a failed XQueryTree counts as not framed.
    framed = XQueryTree(d, w, &root, &parent, &children, &n) && parent != root;
    if (children) XFree(children);
    return {x, y};
  }
  void AskToClose(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = A("WM_PROTOCOLS");
    e.xclient.format = 32;
    // WM_DELETE_WINDOW inside WM_PROTOCOLS is the close a window manager asks for, letting the
    // program close itself normally and store its place.
    e.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
  }
  Display* d;
};

TEST(Placement, AFramedWindowComesBackWhereItWasAndStaysThere) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (xvfb-run)";
  if (!OnPath("openbox")) GTEST_SKIP() << "no window manager to frame the window (openbox)";
  XConnection x;
  ASSERT_NE(x.d, nullptr);
  // A running window manager would keep openbox from managing the screen, and its framing would be
  // measured instead.
  ASSERT_FALSE(x.WindowManagerRuns()) << "another window manager runs on this display";
  testsupport::TempDir dir;
  const std::string home = dir.Path() + "/home";
  const std::vector<std::string> env = HomeEnvironment(home);
  std::filesystem::create_directories(home + "/.config/korvel/ZK-Morvane");
  const std::string ini = home + "/.config/korvel/ZK-Morvane/morvane.ini";
  // Stored place: client area at 300,200, size 640x480, in CR LF lines.
  std::ofstream(ini) << "[Window]\r\nleft=300\r\ntop=200\r\nwidth=640\r\nheight=480\r\n";

  const pid_t wm = Spawn({"openbox", "--sm-disable"}, env);
  ASSERT_GT(wm, 0);
  // The destructor ends openbox even when an assertion returns early.
  struct EndWm {
    pid_t pid;
    ~EndWm() { End(pid); }
  } endWm{wm};
  ASSERT_TRUE(WaitFor([&x] { return x.WindowManagerRuns(); }));

  // The second run starts from what the first run stored on closing, so any creep would show
  // there.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const pid_t program = Spawn({MORVANE_EXE}, env);
    ASSERT_GT(program, 0);
    struct EndProgram {
      pid_t pid;
      ~EndProgram() {
        // The program is normally reaped after closing; Ended keeps End from signalling a pid
        // already reaped.
        if (!Ended(pid)) End(pid);
      }
    } endProgram{program};
    Window window = None;
    ASSERT_TRUE(WaitFor([&] {
      for (uint64_t w : MyPlatform_TopLevelWindows()) {
        if (MyPlatform_WindowPid(w) == program && MyPlatform_WindowShown(w) &&
            MyPlatform_WindowTitle(w).rfind("ZK-Morvane", 0) == 0)
          window = static_cast<Window>(w);
      }
      return window != None;
    }));
    bool framed = false;
    QPoint at;
    // Placed, then framed: the window manager moves nothing after that.
    ASSERT_TRUE(WaitFor([&] {
      at = x.ClientOnScreen(window, framed);
      // Waits for framing and the client area at the stored place together, since the window
      // manager may move it while framing.
      return framed && at == QPoint(300, 200);
    })) << at.x() << "," << at.y() << (framed ? " framed" : " not framed");
    x.AskToClose(window);
    ASSERT_TRUE(WaitFor([program] { return Ended(program); }));
    // Read only after the program has ended, so its save on close is complete.
    TMyIniFile stored(ini);
    EXPECT_EQ(stored.ReadInteger("Window", "left", -1), 300);
    EXPECT_EQ(stored.ReadInteger("Window", "top", -1), 200);
    EXPECT_EQ(stored.ReadInteger("Window", "width", -1), 640);
    EXPECT_EQ(stored.ReadInteger("Window", "height", -1), 480);
  }
}

}  // namespace
