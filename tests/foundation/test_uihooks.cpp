#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/myuihooks.h"

TEST(UiHooks, DefaultsWithoutGuiAreSafe) {
  MyUiHooks_Clear();
  testing::internal::CaptureStderr();
  MyUi_Info("plain note");
  MyUi_InfoTop("top note");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("plain note"), std::string::npos);
  EXPECT_NE(err.find("top note"), std::string::npos);
  EXPECT_EQ(MyUi_YesNoCancel("q"), MY_IDCANCEL);
  EXPECT_EQ(MyUi_YesNoCancelTop("q"), MY_IDCANCEL);
  EXPECT_EQ(MyUi_YesNoTop("q"), MY_IDNO);
  EXPECT_FALSE(MyUi_AskTryAgain("Try again?"));
}

TEST(UiHooks, InstalledHooksReceiveTextAndModality) {
  std::vector<std::string> seen;
  TMyUiHooks hooks;
  hooks.info = [&](const std::string& t, bool top) { seen.push_back(t + (top ? "/top" : "")); };
  hooks.yesNoCancel = [&](const std::string& t, bool top) {
    seen.push_back(t + (top ? "/top" : ""));
    return MY_IDNO;
  };
  hooks.yesNo = [&](const std::string& t, bool top) {
    seen.push_back(t + (top ? "/top" : ""));
    return MY_IDYES;
  };
  MyUiHooks_Install(hooks);
  MyUi_Info("a");
  MyUi_InfoTop("b");
  EXPECT_EQ(MyUi_YesNoCancel("c"), MY_IDNO);
  EXPECT_EQ(MyUi_YesNoCancelTop("d"), MY_IDNO);
  EXPECT_TRUE(MyUi_AskTryAgain("e"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b/top", "c", "d/top", "e/top"}));

  // A message with a header goes to its own hook when there is one, else to
  // the info hook with the header as its first line.
  seen.clear();
  MyUi_Message("Head", "body");
  hooks.message = [&](const std::string& h, const std::string& t) { seen.push_back(h + "|" + t); };
  MyUiHooks_Install(hooks);
  MyUi_Message("Head", "body");
  EXPECT_EQ(seen, (std::vector<std::string>{"Head\r\n\r\nbody", "Head|body"}));

  // A partial set keeps the defaults for what it leaves out.
  TMyUiHooks onlyInfo;
  onlyInfo.info = [&](const std::string&, bool) {};
  MyUiHooks_Install(onlyInfo);
  EXPECT_FALSE(MyUi_AskTryAgain("f"));
  MyUiHooks_Clear();
}

// Once the program closes by a signal nobody answers: the installed boxes are
// not reached, each text goes to standard error, a question with the answer
// it takes.
TEST(UiHooks, NobodyAnswersReachesNoHook) {
  int reached = 0;
  TMyUiHooks hooks;
  hooks.info = [&](const std::string&, bool) { ++reached; };
  hooks.message = [&](const std::string&, const std::string&) { ++reached; };
  hooks.yesNoCancel = [&](const std::string&, bool) { return ++reached, MY_IDYES; };
  hooks.yesNo = [&](const std::string&, bool) { return ++reached, MY_IDYES; };
  MyUiHooks_Install(hooks);
  MyUi_SetNobodyAnswers(true);
  testing::internal::CaptureStderr();
  MyUi_Info("Settings could not be saved:\r\n/data/morvane.ini");
  MyUi_Message("Head", "body");
  const int32_t closeNow = MyUi_YesNoCancel("Close now?");
  const bool again = MyUi_AskTryAgain("Try again?");
  const std::string err = testing::internal::GetCapturedStderr();
  MyUi_SetNobodyAnswers(false);
  MyUiHooks_Clear();
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(closeNow, MY_IDCANCEL);
  EXPECT_FALSE(again);
  for (const char* text : {"Settings could not be saved:\n/data/morvane.ini\n", "Head\n\nbody\n",
                           "Close now?\n(answered Cancel", "Try again?\n(answered No"})
    EXPECT_NE(err.find(text), std::string::npos) << text << " in\n" << err;
}
