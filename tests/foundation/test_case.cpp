#include <gtest/gtest.h>

#include <QChar>
#include <functional>
#include <string>
#include <vector>

#include "foundation/mycase.h"
#include "tracing/mytrace.h"

namespace {

std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

int Utf8Len(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

}  // namespace

TEST(Case, LowerAndUpperOfCommonText) {
  EXPECT_EQ(MyLowerCase("ABC xyz 09"), "abc xyz 09");
  EXPECT_EQ(MyUpperCase("abc XYZ 09"), "ABC XYZ 09");
  EXPECT_EQ(MyLowerCase("\xC3\x84\xC3\x96\xC3\x9C"), "\xC3\xA4\xC3\xB6\xC3\xBC");  // ÄÖÜ -> äöü
  EXPECT_EQ(MyUpperCase("\xC3\xA4\xC3\xB6\xC3\xBC"), "\xC3\x84\xC3\x96\xC3\x9C");
  EXPECT_EQ(MyLowerCase("\xD0\x9F\xD0\xA0\xD0\x98"), "\xD0\xBF\xD1\x80\xD0\xB8");  // ПРИ
  // U+0130 and the Kelvin sign lower to one-byte letters: they stay.
  EXPECT_EQ(MyLowerCase("A\xC4\xB0Z"), "a\xC4\xB0z");
  EXPECT_EQ(MyLowerCase("\xE2\x84\xAA"), "\xE2\x84\xAA");
  // ÿ upper-cases to U+0178 (2 bytes both), ı (U+0131) to I (1 byte): kept.
  EXPECT_EQ(MyUpperCase("\xC3\xBF"), "\xC5\xB8");
  EXPECT_EQ(MyUpperCase("\xC4\xB1"), "\xC4\xB1");
  // Outside the BMP nothing changes (Deseret capital letter).
  EXPECT_EQ(MyLowerCase("\xF0\x90\x90\x80"), "\xF0\x90\x90\x80");
}

TEST(Case, InvalidBytesAreCopiedAndLengthKept) {
  const std::vector<std::string> cases = {
      std::string("AB\xFF"
                  "CD"),
      std::string("\xC3"),  // cut-off lead byte at the end
      std::string("\xC3"
                  "A\xC3\x84"),         // lead byte followed by ASCII
      std::string("\xE2\x82"),          // three-byte sequence cut off
      std::string("\xC0\x80\xC1\xBF"),  // overlong forms
      std::string("\xE0\x80\x80"),      // overlong three-byte
      std::string("\xED\xA0\x80"
                  "A"),                         // encoded surrogate
      std::string("\x80\x80\xBF\xC3\x84"),      // stray continuation bytes
      std::string("\xF4\x90\x80\x80\xC3\x84"),  // beyond U+10FFFF
      std::string("x\xF0\x9F\x98\x80"
                  "ABC",
                  8),
      std::string("A\0B\xC3\x84", 5),
  };
  for (const std::string& in : cases) {
    SCOPED_TRACE(in);
    const std::string lower = MyLowerCase(in);
    const std::string upper = MyUpperCase(in);
    ASSERT_EQ(lower.size(), in.size());
    ASSERT_EQ(upper.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(in[i]);
      // Bytes that cannot be part of a mapped letter stay as they were.
      if (b >= 0x80 && b != 0xC3 && b != 0x84 && b != 0xA4) {
        EXPECT_EQ(lower[i], in[i]) << "at " << i;
      }
    }
  }
  EXPECT_EQ(MyLowerCase(std::string("AB\xFF"
                                    "CD")),
            std::string("ab\xFF"
                        "cd"));
  EXPECT_EQ(MyLowerCase(std::string("\xC3"
                                    "A\xC3\x84")),
            std::string("\xC3"
                        "a\xC3\xA4"));
}

TEST(Case, EveryBmpCodePointKeepsItsLength) {
  // The code points whose simple lower case has another UTF-8 length are
  // exactly the ones that must stay; all others follow the platform's mapping.
  int differing = 0;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      EXPECT_EQ(MyWideLowerCaseChar(static_cast<char16_t>(c)), c);
      continue;
    }
    const std::string in = Utf8(c);
    const std::string out = MyLowerCase(in);
    ASSERT_EQ(out.size(), in.size()) << std::hex << c;
    const uint32_t platform = QChar::toLower(static_cast<char32_t>(c));
    if (Utf8Len(platform) != Utf8Len(c)) {
      ++differing;
      EXPECT_EQ(out, in) << std::hex << c;
      EXPECT_EQ(MyCaseTable[c], c) << std::hex << c;
    } else {
      EXPECT_EQ(out, Utf8(platform)) << std::hex << c;
      EXPECT_EQ(MyWideLowerCaseChar(static_cast<char16_t>(c)), platform);
    }
  }
  EXPECT_EQ(differing, 24);
  for (uint32_t c : {0x130u, 0x212Au, 0x2126u, 0x212Bu, 0x1E9Eu})
    EXPECT_EQ(MyCaseTable[c], c) << std::hex << c;
}

TEST(Case, WideLowerCase) {
  EXPECT_EQ(MyWideLowerCase(u"AbC\u00C4\u0130\u212A\U00010400"),
            u"abc\u00E4\u0130\u212A\U00010400");
  EXPECT_EQ(MyWideLowerCaseChar(u'Z'), u'z');
}

TEST(Case, PosTextFoldsAsciiOnly) {
  struct Row {
    std::string sub, text;
    int32_t pos;
  } rows[] = {
      {"ABC", "xabc", 2},
      {"abc", "xABC", 2},
      {"\xC3\xA4", "\xC3\x84", 0},  // ä in Ä: not folded
      {"c", "abcabc", 3},
      {"", "abc", 0},
      {"abcd", "abc", 0},
      {"b\xC3\x84",
       "A\xC3\x84"
       "B\xC3\x84",
       4},
      {"x", "", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MyPosText(r.sub, r.text), r.pos) << r.sub << " in " << r.text;
    EXPECT_EQ(MyContainsText(r.text, r.sub), r.pos > 0);
  }
}

TEST(Case, StringReplace) {
  struct Row {
    std::string text, search, replacement;
    bool ignoreCase;
    std::string result;
  } rows[] = {
      {"aAa", "a", "b", true, "bbb"},
      {"aAa", "a", "b", false, "bAb"},
      {"aaa", "aa", "x", false, "xa"},
      {"aaaa", "aa", "x", true, "xx"},
      {"x\xC3\xA4\xC3\x84", "\xC3\x84", "Q", true, "xQQ"},  // xäÄ, Ä
      {"x\xC3\xA4\xC3\x84", "\xC3\x84", "Q", false, "x\xC3\xA4Q"},
      {"a\\10B\\10", "\\10", "-", true, "a-B-"},  // no letters
      {"abc", "", "x", true, "abc"},
      {"a-b-c", "-", "", false, "abc"},
      {"Hello World", "WORLD", "There", true, "Hello There"},
      {"no match", "zz", "y", true, "no match"},
      {"", "a", "b", true, ""},
      // Invalid bytes in the text must not shift the positions found.
      {std::string("\xFF"
                   "AB\xC3"
                   "ab"),
       "ab", "<>", true,
       std::string("\xFF"
                   "<>\xC3"
                   "<>")},
      {std::string("\xC3"
                   "\xC3\x84"
                   "x"),
       "\xC3\xA4", "!", true,
       std::string("\xC3"
                   "!x")},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MyStringReplace(r.text, r.search, r.replacement, r.ignoreCase), r.result)
        << r.text << " / " << r.search;
    EXPECT_EQ(MyStringReplaceFast(r.text, r.search, r.replacement, r.ignoreCase), r.result);
  }
}

namespace {

// The case routines as a routine table knows them: only these, in this order.
const std::vector<std::string> kCaseRoutines = {
    "MyIsAscii",       "MyLowerCase", "MyUpperCase",   "MyWideLowerCaseChar",
    "MyWideLowerCase", "MyPosText",   "MyContainsText"};

int32_t CaseRoutineIndex(int64_t id) {
  if (id == -1) return static_cast<int32_t>(kCaseRoutines.size());
  for (size_t i = 0; i < kCaseRoutines.size(); ++i)
    if (MyTraceId(kCaseRoutines[i].c_str()) == id) return static_cast<int32_t>(i);
  return -1;
}

std::string CaseRoutineName(int64_t) { return {}; }

}  // namespace

// Each routine is counted once by the tracer's profile, so each reported its
// entry and its exit; one that skipped either would leave its count at 0.
TEST(Case, EveryRoutineReportsToTheTracer) {
  MyTrace_Stop();
  RegisterRoutineTable(&CaseRoutineIndex, &CaseRoutineName);
  EnableProfiling();
  ASSERT_TRUE(TraceProfilingOn());
  // Octal escapes: the letter after them is not taken as a further digit.
  const std::vector<std::function<void()>> calls = {
      [] { (void)MyIsAscii("abc"); },           [] { (void)MyLowerCase("\303\204B"); },
      [] { (void)MyUpperCase("\303\244b"); },   [] { (void)MyWideLowerCaseChar(u'A'); },
      [] { (void)MyWideLowerCase(u"AB"); },     [] { (void)MyPosText("B", "abc"); },
      [] { (void)MyContainsText("abc", "B"); },
  };
  ASSERT_EQ(calls.size(), kCaseRoutines.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    ResetProfile();
    calls[i]();
    const std::vector<TTraceProfileEntry> profile = GetTraceProfile();
    ASSERT_EQ(profile.size(), kCaseRoutines.size());
    EXPECT_EQ(profile[i].calls, 1u) << kCaseRoutines[i];
  }
  EXPECT_NE(BuildTraceLog(false).find("  Idle"), std::string::npos);
  MyTrace_Stop();
  RegisterRoutineTable(nullptr, nullptr);
  MyTrace_Stop();
}
