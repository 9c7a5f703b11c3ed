// The developer machine's hooks: silent on a user's machine, wired where the
// program starts on the developer's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/mydevtools.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "tests/support/testsupport.h"

namespace {

// Counts the calls to the window test below; each DevHome resets it to 0, so a case sees only the
// calls made from its own start-up on.
int IdeAsked = 0;
bool IdeWindowOpen() {
  ++IdeAsked;
  return true;
}

// A home of its own, with the developer machine's files and its marker when
// asked, and the library started again on it; the development environment's
// window counts as open.
class DevHome {
 public:
  // HOME, the files, the marker and the window test are all set before MyTool_Stop and
  // MyTool_Start, so the library started again finds this home as it starts.
  DevHome(bool devPC, bool marker) {
    const char* old = std::getenv("HOME");
    hadHome_ = old != nullptr;
    // The old HOME is kept so the destructor can put it back, or unset HOME if it was not set.
    if (old) savedHome_ = old;
    setenv("HOME", dir_.Path().c_str(), 1);
    if (devPC) {
      std::filesystem::create_directory(dir_.File("mysys"));
      std::ofstream(dir_.File("mysys/korvel_dlog.exe")) << "";
      std::ofstream(dir_.File("mysys/korvel.ini")) << "";
    }
    if (marker) std::ofstream(dir_.File("Telmo-PC.txt")) << "";
    IdeAsked = 0;
    MyDevTools_SetIdeWindowTest(&IdeWindowOpen);
    MyTool_Stop();
    MyTool_Start();
  }
  // Puts HOME back and drops the window test and UI hooks before starting the library again, so
  // the next case begins on the real home with no test callbacks.
  ~DevHome() {
    if (hadHome_) {
      setenv("HOME", savedHome_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    MyDevTools_SetIdeWindowTest(nullptr);
    MyUiHooks_Clear();
    MyTool_Stop();
    MyTool_Start();
  }
  DevHome(const DevHome&) = delete;
  DevHome& operator=(const DevHome&) = delete;
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  testsupport::TempDir dir_;
  bool hadHome_ = false;
  std::string savedHome_;
};

}  // namespace

TEST(DevTools, TheEnvironmentIsLookedForOnceAtStartAndOnlyOnTheDeveloperMachine) {
  const struct {
    bool devPC;
    int cached;
    int asked;
  } cases[] = {{false, 0, 0}, {true, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devPC ? "developer machine" : "user machine");
    DevHome home(c.devPC, false);
    EXPECT_EQ(MyIsUnderIDECacheValue(), c.cached);
    EXPECT_EQ(IdeAsked, c.asked);
    EXPECT_EQ(MyIsUnderIDE(), c.cached == 1);
    // The count is unchanged after MyIsUnderIDE, so that answer came from the value cached at
    // start-up.
    EXPECT_EQ(IdeAsked, c.asked) << "asked again after start-up";
  }
}

TEST(DevTools, LibraryRefreshActsOnlyOnTheDeveloperMachineWithItsMarker) {
  const struct {
    bool devPC;
    bool marker;
    bool told;
  } cases[] = {
      {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("devPC ") + (c.devPC ? "yes" : "no") + ", marker " +
                 (c.marker ? "yes" : "no"));
    DevHome home(c.devPC, c.marker);
    EXPECT_EQ(MyIsDevPCMarker(), c.marker);
    std::vector<std::string> told;
    TMyUiHooks hooks;
    hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
    MyUiHooks_Install(hooks);
    // The folder "missing" is never created, so this file cannot exist; only the developer machine
    // with its marker turns that into an info message.
    const std::string source = home.File("missing/loader.so");
    MyDevRefreshLibrary(source, "WebView2Loader.dll");
    if (c.told) {
      EXPECT_EQ(told, std::vector<std::string>{"File not found: " + source +
                                               "\r\n\r\nCannot check and copy WebView2Loader.dll"});
    } else {
      EXPECT_TRUE(told.empty());
    }
  }
}
