// Keystrokes, the browser's window and the clipboard on a real X server
// (xvfb-run, no window manager): our own windows and a stand-in browser
// program under the browsers' program file names.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browserremote.h"
#include "app/mysendkeys.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/mytool.h"
#include "platform/gui/mywindowlist.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "testsupport.h"

// Xlib last: its macros clash with Qt's names. The test plays the window
// manager's part where it sets the root window's client list.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace {

// The clipboard must be the X server's, shared with the stand-in browser;
// set before the test program's QApplication is made.
[[maybe_unused]] const int kOnX11 = setenv("QT_QPA_PLATFORM", "xcb", 1);

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  for (int i = 0; i < ms / 5 && !done(); ++i) QTest::qWait(5);
  return done();
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets (or with an empty list removes) a root window property of windows.
void SetRootWindows(const char* property, const std::vector<uint64_t>& windows) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom atom = XInternAtom(d, property, False);
  if (windows.empty()) {
    XDeleteProperty(d, DefaultRootWindow(d), atom);
  } else {
    std::vector<unsigned long> items(windows.begin(), windows.end());
    XChangeProperty(d, DefaultRootWindow(d), atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
  }
  XCloseDisplay(d);
}

// Marks a window minimised the way a window manager does.
void SetHidden(uint64_t window) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&hidden), 1);
  XCloseDisplay(d);
}

// The part of a window manager FindInBrowser meets, on a connection and thread
// of its own: it announces itself (_NET_SUPPORTING_WM_CHECK), maps the windows
// that ask for it, and follows _NET_ACTIVE_WINDOW requests by focusing the
// window and publishing it as the active one -- unless told to refuse them.
class WindowManager {
 public:
  explicit WindowManager(bool follow) : follow_(follow) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    root_ = DefaultRootWindow(d_);
    check_ = XCreateSimpleWindow(d_, root_, -10, -10, 1, 1, 0, 0, 0);
    for (Window w : {root_, check_}) {
      XChangeProperty(d_, w, Atom_("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check_), 1);
    }
    XSelectInput(d_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~WindowManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!d_) return;
    XDeleteProperty(d_, root_, Atom_("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(d_, root_, Atom_("_NET_ACTIVE_WINDOW"));
    XDestroyWindow(d_, check_);
    XCloseDisplay(d_);
  }
  bool Running() const { return d_ != nullptr; }
  std::atomic<int> requests{0};

 private:
  Atom Atom_(const char* name) { return XInternAtom(d_, name, False); }
  void Run() {
    const Atom activate = Atom_("_NET_ACTIVE_WINDOW");
    while (!stop_) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == MapRequest) {
          XMapWindow(d_, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &changes);
        } else if (e.type == ClientMessage && e.xclient.message_type == activate) {
          ++requests;
          if (!follow_) continue;
          const Window w = e.xclient.window;
          XRaiseWindow(d_, w);
          XSetInputFocus(d_, w, RevertToParent, CurrentTime);
          XChangeProperty(d_, root_, activate, XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&w), 1);
        }
        XFlush(d_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool follow_;
  Display* d_ = nullptr;
  Window root_ = None, check_ = None;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The stand-in browser under a program file name, with its window.
class FakeBrowser {
 public:
  FakeBrowser(const std::string& folder, const std::string& program, const std::string& title)
      : title_(title) {
    exe_ = folder + "/" + program;
    log = exe_ + ".log";
    std::filesystem::copy_file(FAKE_BROWSER, exe_,
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args = {exe_, log, title};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    WaitFor(
        [this] {
          for (uint64_t w : MyPlatform_TopLevelWindows()) {
            if (MyPlatform_WindowTitle(w) == title_ && MyPlatform_WindowPid(w) == pid_ &&
                MyPlatform_WindowShown(w)) {
              window = w;
            }
          }
          return window != 0;
        },
        60000);  // a program's first start on a busy machine can take long
  }
  ~FakeBrowser() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  uint64_t window = 0;
  std::string log;

 private:
  std::string title_, exe_;
  pid_t pid_ = 0;
};

class X11Test : public testing::Test {
 protected:
  static void SetUpTestSuite() { MyTool_Start(); }
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (xvfb-run)";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(BrowserKeysAvailable()) << "the X server lacks the XTest extension";
  }
  void TearDown() override { SetRootWindows("_NET_CLIENT_LIST", {}); }
  testsupport::TempDir dir;
};

// Keys reach the window in front as the key string names them, Ctrl+A and
// Ctrl+V included.
TEST_F(X11Test, KeysArriveInOurOwnWindow) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  int entered = 0;
  QObject::connect(field, &QLineEdit::returnPressed, [&] { ++entered; });
  window.resize(300, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  MyPlatform_ActivateWindow(window.winId());
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == field; }));
  ASSERT_EQ(MyPlatform_ActiveWindow(), window.winId());

  struct Step {
    const char* keys;
    const char* clipboard;  // put there before the keys, when not null
    const char* text;       // the field's text after them
  } steps[] = {
      {"hello +world", nullptr, "hello World"}, {" 42", nullptr, "hello World 42"},
      {"(^a)", "pasted", "hello World 42"},     {"(^v)", nullptr, "pasted"},
      {"+(ab)c", nullptr, "pastedABc"},
  };
  for (const Step& s : steps) {
    if (s.clipboard) MyClipboard_SetText(s.clipboard);
    EXPECT_TRUE(MySendKeys_Send(s.keys, true));
    EXPECT_TRUE(WaitFor([&] { return field->text().toStdString() == s.text; }, 3000))
        << s.keys << ": " << field->text().toStdString();
  }
  EXPECT_TRUE(MySendKeys_Send("~", true));
  EXPECT_TRUE(WaitFor([&] { return entered == 1; }, 3000));
  // No modifier stays down after a key string.
  EXPECT_TRUE(WaitFor([] { return QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier; }));
}

// The browser's bookmark manager gets the keys and pastes of its browser; the
// user's clipboard text is back afterwards, and the browser pasted ours.
TEST_F(X11Test, FindInBrowserDrivesTheBookmarkManager) {
  const std::string address = "https://a.example/My%20Page?x=1&y";
  struct Case {
    const char* source;
    const char* program;
    const char* title;
    std::vector<std::string> log;
  } cases[] = {
      {"Google Chrome",
       "chrome",
       "New Tab - Google Chrome",
       {"key:^L", "key:^V",
        "text:chrome://bookmarks?q=https%3A%2F%2Fa%2Eexample%2FMy%2520Page%3Fx%3D1%26y",
        "enter:chrome://bookmarks?q=https%3A%2F%2Fa%2Eexample%2FMy%2520Page%3Fx%3D1%26y"}},
      {"Microsoft Edge",
       "msedge",
       "New tab - Microsoft\u200b Edge",
       {"key:^L", "key:^V",
        "text:edge://favorites?q=https%3A%2F%2Fa%2Eexample%2FMy%2520Page%3Fx%3D1%26y",
        "enter:edge://favorites?q=https%3A%2F%2Fa%2Eexample%2FMy%2520Page%3Fx%3D1%26y"}},
      {"Vivaldi",
       "vivaldi-bin",
       "Start Page - Vivaldi",
       {"key:^L", "key:^V", "text:vivaldi://bookmarks", "enter:vivaldi://bookmarks", "key:^F",
        "key:^A", "key:^V", "text:" + address}},
      {"Firefox",
       "firefox-esr",
       "New Tab \u2014 Mozilla Firefox",
       {"key:^+O", "key:^F", "key:^V", "text:https://a.example/My Page x 1 y"}},
  };
  for (const Case& c : cases) {
    FakeBrowser browser(dir.Path(), c.program, c.title);
    ASSERT_NE(browser.window, 0u) << c.program;
    MyClipboard_SetText("the user's text");
    MessageBoxTexts boxes;
    FindInBrowser(c.source, "My Page", address);
    EXPECT_TRUE(boxes.texts.empty()) << c.source << ": " << boxes.texts.front();
    EXPECT_TRUE(WaitFor([&] { return Lines(browser.log) == c.log; }, 3000)) << c.source;
    std::ostringstream got;
    for (const std::string& l : Lines(browser.log)) got << l << "\n";
    EXPECT_EQ(Lines(browser.log), c.log) << c.source << "\n" << got.str();
    EXPECT_EQ(MyClipboard_GetText(), "the user's text") << c.source;
  }
}

// Not running, minimised, and a window the window manager does not list.
TEST_F(X11Test, FindInBrowserTellsWhyItCannot) {
  const std::string notStarted =
      "Google Chrome not started.\n\nPlease start Google Chrome before using this feature.";
  const std::string minimized =
      "Google Chrome seems to be minimized.\n\nPlease show Google Chrome as normal window, then "
      "try again.";
  auto messages = [] {
    MyClipboard_SetText("the user's text");
    MessageBoxTexts boxes;
    FindInBrowser("Google Chrome", "x", "http://a.example/");
    EXPECT_EQ(MyClipboard_GetText(), "the user's text");
    return boxes.texts;
  };
  EXPECT_EQ(messages(), std::vector<std::string>{notStarted});

  // The title names the browser but the program is another one, and the
  // other way round: neither is the browser.
  {
    FakeBrowser impostor(dir.Path(), "chromium-like", "Google Chrome");
    FakeBrowser untitled(dir.Path(), "chrome", "Some Page");
    ASSERT_NE(impostor.window, 0u);
    ASSERT_NE(untitled.window, 0u);
    EXPECT_EQ(messages(), std::vector<std::string>{notStarted});
  }

  FakeBrowser chrome(dir.Path(), "chrome", "New Tab - Google Chrome");
  ASSERT_NE(chrome.window, 0u);
  FakeBrowser other(dir.Path(), "firefox", "Mozilla Firefox");
  ASSERT_NE(other.window, 0u);

  // Where a window manager lists its clients, only listed windows count.
  SetRootWindows("_NET_CLIENT_LIST", {other.window});
  EXPECT_EQ(MyPlatform_TopLevelWindows(), std::vector<uint64_t>{other.window});
  EXPECT_EQ(messages(), std::vector<std::string>{notStarted});
  SetRootWindows("_NET_CLIENT_LIST", {chrome.window, other.window});
  EXPECT_EQ(MyPlatform_TopLevelWindows(), (std::vector<uint64_t>{other.window, chrome.window}));

  SetHidden(chrome.window);
  EXPECT_TRUE(MyPlatform_WindowMinimized(chrome.window));
  EXPECT_EQ(messages(), std::vector<std::string>{minimized});
  EXPECT_TRUE(Lines(chrome.log).empty());
}

}  // namespace

namespace {

// With a window manager the browser is brought to the front through it; when
// it does not follow, the keys are not sent and nothing is said.
TEST_F(X11Test, FindInBrowserAsksTheWindowManager) {
  FakeBrowser chrome(dir.Path(), "chrome", "New Tab - Google Chrome");
  ASSERT_NE(chrome.window, 0u);
  const std::string address = "http://a.example/";
  const std::string search = "chrome://bookmarks?q=http%3A%2F%2Fa%2Eexample%2F";
  {
    WindowManager wm(true);
    ASSERT_TRUE(wm.Running());
    MyClipboard_SetText("the user's text");
    MessageBoxTexts boxes;
    FindInBrowser("Google Chrome", "x", address);
    EXPECT_EQ(wm.requests, 1);
    EXPECT_EQ(MyPlatform_ActiveWindow(), chrome.window);
    EXPECT_TRUE(boxes.texts.empty());
    const std::vector<std::string> want = {"key:^L", "key:^V", "text:" + search, "enter:" + search};
    EXPECT_TRUE(WaitFor([&] { return Lines(chrome.log) == want; }, 3000));
    EXPECT_EQ(Lines(chrome.log), want);
    EXPECT_EQ(MyClipboard_GetText(), "the user's text");
  }

  // Another window stays in front: our own, focused before the request.
  QWidget own;
  auto* field = new QLineEdit(&own);
  own.resize(100, 50);
  own.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
  MyPlatform_ActivateWindow(own.winId());
  ASSERT_EQ(MyPlatform_ActiveWindow(), own.winId());
  const size_t logged = Lines(chrome.log).size();
  WindowManager wm(false);
  ASSERT_TRUE(wm.Running());
  MyClipboard_SetText("the user's text");
  MessageBoxTexts boxes;
  FindInBrowser("Google Chrome", "x", address);
  EXPECT_EQ(wm.requests, 1);
  EXPECT_TRUE(boxes.texts.empty());
  // No keys sent to whoever is in front: a key sent now reaches the field
  // after any that were, so the field holds it alone.
  ASSERT_TRUE(MySendKeys_Send("z", true));
  EXPECT_TRUE(WaitFor([&] { return !field->text().isEmpty(); }));
  EXPECT_EQ(field->text().toStdString(), "z");
  EXPECT_EQ(Lines(chrome.log).size(), logged);
  EXPECT_EQ(MyClipboard_GetText(), "the user's text");
}

}  // namespace
