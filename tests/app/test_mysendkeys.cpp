#include <gtest/gtest.h>

#include "app/mysendkeys.h"

namespace {

std::string Describe(const std::vector<TSendKeyEvent>& events) {
  std::string out;
  for (const TSendKeyEvent& e : events) {
    if (!out.empty()) out += ' ';
    switch (e.Key) {
      case kVkShift:
        out += "Shift";
        break;
      case kVkControl:
        out += "Ctrl";
        break;
      case kVkAlt:
        out += "Alt";
        break;
      case kVkReturn:
        out += "Enter";
        break;
      case ' ':
        out += "Space";
        break;
      default:
        if (e.Key > ' ' && e.Key < 127) {
          out += static_cast<char>(e.Key);
        } else {
          out += "#" + std::to_string(e.Key);
        }
    }
    out += e.Down ? "v" : "^";
  }
  return out;
}

TEST(MySendKeys, KeyStringsBecomeKeyEvents) {
  struct Case {
    const char* keys;
    const char* events;
  } cases[] = {
      {"", ""},
      {"(^+o)", "Ctrlv Shiftv Ov O^ Shift^ Ctrl^"},
      {"~", "Enterv Enter^"},
      {"(^l)", "Ctrlv Lv L^ Ctrl^"},
      {"^a", "Ctrlv Av A^ Ctrl^"},
      // Outside a group the held keys go after the next key only.
      {"+ab", "Shiftv Av A^ Shift^ Bv B^"},
      {"^~x", "Ctrlv Enterv Enter^ Ctrl^ Xv X^"},
      // In a group they stay down until ")"; Enter inside does not end it.
      {"%(f~x)y", "Altv Fv F^ Enterv Enter^ Xv X^ Alt^ Yv Y^"},
      // Let go in the order Shift, Ctrl, Alt, whatever the order of pressing.
      {"%^+q", "Altv Ctrlv Shiftv Qv Q^ Shift^ Ctrl^ Alt^"},
      {"++a", "Shiftv Av A^ Shift^"},
      // Letters as capitals, digits and the blank by their own codes.
      {"Ab 9", "Av A^ Bv B^ Spacev Space^ 9v 9^"},
      // "{" is nothing, "}" a key of its own code; characters from 128 are nothing.
      {"{a}", "Av A^ }v }^"},
      {"caf\xC3\xA9", "Cv C^ Av A^ Fv F^"},
      // Keys still held at the end are let go: nothing stays down.
      {"^", "Ctrlv Ctrl^"},
      {"(+%b", "Shiftv Altv Bv B^ Shift^ Alt^"},
      {")a", "Av A^"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(MySendKeys_Parse(c.keys)), c.events) << c.keys;
}

TEST(MySendKeys, AnEmptyStringSendsNothing) { EXPECT_FALSE(MySendKeys_Send("", true)); }

}  // namespace
