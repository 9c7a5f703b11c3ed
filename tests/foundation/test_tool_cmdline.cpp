#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/mytool.h"
#include "tests/support/testsupport.h"

TEST(CmdLine, SwitchTable) {
  struct Case {
    const char* text;
    const char* name;
    bool found;
    const char* rest;
  } cases[] = {
      {"prog.exe /check /exit", "check", true, "prog.exe /exit"},
      {"prog.exe /exit", "exit", true, "prog.exe"},
      {"prog.exe /check /exit", "/check", true, "prog.exe /exit"},
      {"prog.exe /CHECK /exit", "-check", true, "prog.exe /exit"},
      {"prog.exe -check x", "check", true, "prog.exe x"},
      {"prog.exe x -check", "check", true, "prog.exe x"},
      {"/check", "check", false, "/check"},  // the switch alone is not recognised
      {"prog.exe /checked", "check", false, "prog.exe /checked"},
      {"prog.exe /check /check ", "check", true, "prog.exe "},
      {"prog.exe a -x /x", "x", true, "prog.exe a"},
      // Never inside a quoted value.
      {"\"/p/m\" File=\"/x/check list/a.htm\" /check", "check", true,
       "\"/p/m\" File=\"/x/check list/a.htm\""},
      {"\"/p/m\" File=\"/a /check\"", "check", false, "\"/p/m\" File=\"/a /check\""},
      {"prog.exe /x", "", false, "prog.exe /x"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(MyCmdLine_Switch(text, c.name), c.found) << c.text << " / " << c.name;
    EXPECT_EQ(text, c.rest) << c.text << " / " << c.name;
  }
}

TEST(CmdLine, KeyValueTable) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* rest;
  } cases[] = {
      {"File=\"C:\\x y.htm\" /check", "File", "C:\\x y.htm", "= /check"},
      {"prog file=\"/a b\"", "FILE=", "/a b", "prog ="},
      {"prog /cmd=\"/t/x.txt\" /y", "/cmd", "/t/x.txt", "prog = /y"},
      {"prog File=noquotes", "File", "", "prog =noquotes"},  // key removed, no value
      {"prog File=\"open", "File", "", "prog =\"open"},
      {"prog other=\"x\"", "File", "", "prog other=\"x\""},
      {"prog x=\"\"", "x", "", "prog ="},
      {"prog =\"v\"", "", "", "prog =\"v\""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(MyGetKeyValue(text, c.key), c.value) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(CmdLine, RebuiltFromArgv) {
  EXPECT_EQ(MyCmdLine_FromArgs({"/usr/bin/morvane", "File=/home/u/check list/a.htm", "/check"}),
            "\"/usr/bin/morvane\" File=\"/home/u/check list/a.htm\" /check");
  EXPECT_EQ(MyCmdLine_FromArgs({"/p/q", "/cmd=/t/x y.txt", "two words", "plain", ""}),
            "\"/p/q\" /cmd=\"/t/x y.txt\" \"two words\" plain \"\"");
  // A path holding "=" is no key.
  EXPECT_EQ(MyCmdLine_FromArgs({"/p", "/home/u/a=b c.htm", "a b=c"}),
            "\"/p\" \"/home/u/a=b c.htm\" \"a b=c\"");
  EXPECT_EQ(MyCmdLine_FromArgs({"/p", "k=\"already\""}), "\"/p\" k=\"already\"");
  EXPECT_EQ(MyCmdLine_FromArgs({"/p", "k="}), "\"/p\" k=\"\"");
  // The rebuilt text round-trips through the parsers.
  std::string text =
      MyCmdLine_FromArgs({"/usr/bin/morvane", "File=/x/check list/a.htm", "/check", "/exit"});
  EXPECT_TRUE(MyCmdLine_Switch(text, "check"));
  EXPECT_TRUE(MyCmdLine_Switch(text, "exit"));
  EXPECT_EQ(MyGetKeyValue(text, "File"), "/x/check list/a.htm");
  char a0[] = "/bin/prog";
  char a1[] = "Url=http://x/a b";
  char* argv[] = {a0, a1, nullptr};
  MyCmdLine_Set(2, argv);
  EXPECT_EQ(MyCmdLine(), "\"/bin/prog\" Url=\"http://x/a b\"");
}

TEST(UniqueId, FormatAndCounterWrap) {
  {
    std::lock_guard<TMyCriticalSection> guard(MyToolLock());
    MyUniqueCounter = 999998;
  }
  const std::string a = MyUniqueId("tmp");
  const std::string b = MyUniqueId("tmp");
  const std::string c = MyUniqueId("tmp");
  ASSERT_EQ(a.size(), 3u + 17u + 6u);
  EXPECT_EQ(a.substr(0, 3), "tmp");
  EXPECT_EQ(a.substr(20), "999999");
  EXPECT_EQ(b.substr(20), "1");
  EXPECT_EQ(c.substr(20), "2");
  for (char ch : a.substr(3, 17)) EXPECT_TRUE(ch >= '0' && ch <= '9') << a;
  EXPECT_EQ(a.substr(3, 2), "20");  // the year has four digits
}

TEST(UniqueId, ManyThreadsNeverShareAnId) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5000;
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kEach; ++i) ids[t].push_back(MyUniqueId("x"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(ToolStart, DeveloperMachineNeedsBothMarkers) {
  testsupport::TempDir home;
  const char* old = getenv("HOME");
  const std::string saved = old ? old : "";
  setenv("HOME", home.Path().c_str(), 1);
  std::filesystem::create_directory(home.File("mysys"));
  std::ofstream(home.File("mysys/korvel_dlog.exe")) << "";
  MyTool_Stop();
  MyTool_Start();
  EXPECT_FALSE(MyDevPC);
  EXPECT_TRUE(MyBeepOn);
  EXPECT_EQ(MyUniqueCounter, 1);
  std::ofstream(home.File("mysys/korvel.ini")) << "";
  MyTool_Start();  // a second start does nothing
  EXPECT_FALSE(MyDevPC);
  MyTool_Stop();
  MyTool_Start();
  EXPECT_TRUE(MyDevPC);
  EXPECT_TRUE(MyUniqueId("p").ends_with("2"));  // the first id of a run ends in 2
  if (old) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  // Without a GUI the keys read as up and the beep does nothing.
  EXPECT_FALSE(MyShiftDown());
  EXPECT_FALSE(MyCtrlDown());
  EXPECT_FALSE(MyAltDown());
  MyBeep();
}

namespace {
int beeps = 0;
bool FakeDown() { return true; }
void FakeBeep() { ++beeps; }
}  // namespace

TEST(KeyState, RoutedThroughInstalledHooks) {
  TMyKeyStateHooks hooks;
  hooks.ShiftDown = &FakeDown;
  hooks.Beep = &FakeBeep;
  MyKeyState_SetHooks(hooks);
  EXPECT_TRUE(MyShiftDown());
  EXPECT_FALSE(MyCtrlDown());  // no hook: up
  const bool saved = MyBeepOn;
  MyBeepOn = true;
  MyBeep();
  MyBeepOn = false;
  MyBeep();  // silenced by the flag
  MyBeepOn = saved;
  EXPECT_EQ(beeps, 1);
  MyKeyState_SetHooks(TMyKeyStateHooks{});
  EXPECT_FALSE(MyShiftDown());
}
