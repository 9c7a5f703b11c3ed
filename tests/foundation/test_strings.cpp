#include <gtest/gtest.h>

#include <string>

#include "foundation/mystrings.h"

TEST(Strings, TextsAndLines) {
  EXPECT_EQ(MyRightStr("abc", 5), "abc");
  EXPECT_EQ(MyRightStr("abc", 2), "bc");
  EXPECT_EQ(MyRightStr("abc", -1), "");
  EXPECT_EQ(MyLeftStr("abc", 0), "");
  EXPECT_EQ(MyLeftStr("abc", 2), "ab");
  EXPECT_EQ(MyLeftStr("abc", 9), "abc");
  EXPECT_TRUE(MyIsBlank(" \t\r\n"));
  EXPECT_TRUE(MyIsBlank(""));
  EXPECT_FALSE(MyIsBlank(" x "));
  EXPECT_EQ(MyTrimControls("\x01 a b\t\r\n"), "a b");
  EXPECT_EQ(MyTrimControls(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(MyRemoveChar("a-b-c", '-'), "abc");
  EXPECT_EQ(MyReplaceChar("a-b-c", '-', '+'), "a+b+c");
  EXPECT_EQ(MyRemoveTabCrLf("a\tb\r\nc"), "abc");
  EXPECT_EQ(MyCollapseSpaces("  a   b \t c "), " a b \t c ");
  EXPECT_EQ(MyDigitsOnly("a1.2-3x"), "123");
  EXPECT_EQ(MyDupeString("ab", 3), "ababab");
  EXPECT_EQ(MyDupeString("ab", 0), "");
  EXPECT_EQ(MyDupeString("ab", -4), "");

  std::string fill = "abcdef";
  MyFillChars(fill, '*', 2, 3);
  EXPECT_EQ(fill, "a***ef");
  MyFillChars(fill, '#', 1, 0);
  EXPECT_EQ(fill, "a***ef");
  MyFillChars(fill, '#', 5, 10);  // clipped, no write past the end
  EXPECT_EQ(fill, "a***##");
}

TEST(Strings, LineBreaksAndQuotes) {
  struct Row {
    std::string in, out;
  } breaks[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb\nc", "a\r\nb\nc"},  // one CR LF: the lone LF stays
      {"a\r\nb\rc\n", "a\r\nb\rc\n"},
      {"a\rb\nc", "a\rb\r\nc"},  // LF wins over CR
      {"plain", "plain"},
  };
  for (const Row& r : breaks) EXPECT_EQ(MyLineBreaksToCrLf(r.in), r.out);

  Row quotes[] = {
      {"\"x\"", "x"}, {"'x'", "x"}, {"'x\"", "'x\""}, {"\"", ""},     {"'", ""},
      {"\"\"", ""},   {"x", "x"},   {"", ""},         {"\"a", "\"a"}, {"'a b'", "a b"},
  };
  for (const Row& r : quotes) EXPECT_EQ(MyRemoveQuotes(r.in), r.out) << r.in;
}

TEST(Strings, StrToIntDigits) {
  struct Row {
    std::string text;
    int32_t def, result;
  } rows[] = {
      {"-12", 7, -12},
      {"1.234", 7, 1234},
      {"12 abc 3", 7, 123},
      {"", 7, 7},
      {"abc", -1, -1},
      {"99999999999", 7, 7},  // beyond 32 bits
      {"2147483647", 7, 2147483647},
      {"2147483648", 7, 7},
      {"-2147483647", 7, -2147483647},
      {"  -5 ", 7, -5},
      {"5-", 7, 5},
      {"0000000000000000000042", 7, 42},
      {"99999999999999999999999999999999", 3, 3},
  };
  for (const Row& r : rows) EXPECT_EQ(MyStrToIntDigits(r.text, r.def), r.result) << r.text;
}

TEST(Strings, CutFieldsAndLines) {
  std::string t = "a\tb";
  EXPECT_EQ(MyCutField(t), "a");
  EXPECT_EQ(t, "b");
  EXPECT_EQ(MyCutField(t), "b");
  EXPECT_EQ(t, "");

  t = "a\r\nb";
  EXPECT_EQ(MyCutField(t), "a");
  EXPECT_EQ(t, "\nb");
  EXPECT_EQ(MyCutField(t), "");
  EXPECT_EQ(t, "b");

  t = "a\r\n\r\nb";
  EXPECT_EQ(MyCutLine(t, false), "a");
  EXPECT_EQ(t, "b");
  t = "a\r\n\r\nb";
  EXPECT_EQ(MyCutLine(t, true), "a");
  EXPECT_EQ(t, "\r\nb");
  t = "a\n\rb";  // LF CR is two breaks
  EXPECT_EQ(MyCutLine(t, true), "a");
  EXPECT_EQ(t, "\rb");
  t = "last";
  EXPECT_EQ(MyCutLine(t, true), "last");
  EXPECT_EQ(t, "");

  // Reading all lines and fields with the Next routines.
  std::string text = "one\r\n\r\ntwo\nthree\r\n";
  std::string line, all;
  while (MyNextLine(text, line)) all += "[" + line + "]";
  EXPECT_EQ(all, "[one][two][three]");

  text = "  \r\n \r\n";
  EXPECT_FALSE(MyNextLine(text, line));

  text = "x\t\ty";
  std::string field;
  all.clear();
  while (MyNextField(text, field)) all += "[" + field + "]";
  EXPECT_EQ(all, "[x][][y]");
}

TEST(Strings, SearchingAndCounting) {
  EXPECT_EQ(MyCountChar("a,b,,c", ','), 3);
  EXPECT_EQ(MyCountStr("aaaa", "aa"), 2);
  EXPECT_EQ(MyCountStr("aaa", "aa"), 1);
  EXPECT_EQ(MyCountStr("abc", ""), 0);
  EXPECT_EQ(MyRPos("b", "abcb"), 4);
  EXPECT_EQ(MyRPos("x", "abcb"), 0);
  EXPECT_EQ(MyRPos("", "abc"), 0);
  EXPECT_EQ(MyPosEx("b", "abcb", 3), 4);
  EXPECT_EQ(MyPosEx("b", "abcb", 0), 2);
  EXPECT_EQ(MyPosEx("b", "abcb", 1), 2);
  EXPECT_EQ(MyPosEx("b", "abcb", 5), 0);
  EXPECT_EQ(MyPosEx("b", "abcb", 99), 0);
  EXPECT_EQ(MyPosEx("", "abcb", 1), 0);
  EXPECT_EQ(MyPosEx("b", "", 1), 0);
  EXPECT_EQ(MyPosEx("B", "abcb", 1), 0);  // case-sensitive
}

TEST(Strings, Values) {
  EXPECT_EQ(MyBoolToStr(true), "1");
  EXPECT_EQ(MyBoolToStr(false), "0");
  EXPECT_EQ(MyIfThenStr(false, "a", "b"), "b");
  EXPECT_EQ(MyIfThenInt(true, 1, 2), 1);
  EXPECT_EQ(MyMaxInt(-3, -7), -3);

  EXPECT_EQ(MyHexToStr("41424"), "AB");
  EXPECT_EQ(MyHexToStr("4G"), std::string(1, '\0'));
  EXPECT_EQ(MyHexToStr("00ff7f"), std::string("\0\xff\x7f", 3));
  EXPECT_EQ(MyHexToStr(""), "");

  struct Row {
    std::string text;
    int32_t value;
  } hex[] = {
      {"1F", 31},
      {"$1f", 31},
      {"0x1F", 31},
      {"0X10", 16},
      {"$0x10", 16},
      {"FFFFFFFF", -1},
      {"80000000", INT32_MIN},
      {"1FFFFFFFF", -1},  // wraps at 32 bits
      {"", 0},
      {"$", 0},
      {"12G", 0},  // not a hex number
  };
  for (const Row& r : hex) EXPECT_EQ(MyHexToInt(r.text), r.value) << r.text;

  Row colors[] = {
      {"FF0000", 0x0000FF}, {"00FF00", 0x00FF00}, {"0000ff", 0xFF0000},
      {"123456", 0x563412}, {"ZZ0000", 0},        {"", 0},
  };
  for (const Row& r : colors) EXPECT_EQ(MyHtmlColorToColor(r.text), r.value) << r.text;
}

TEST(Strings, TimeSpans) {
  // Past and future give the same positive span; a minute is cut down.
  for (int sign : {-1, 1}) {
    const int64_t s = MySecondsSince(MyNow() + sign * 150.0 / 86400.0);
    EXPECT_GE(s, 149);
    EXPECT_LE(s, 151);
    EXPECT_EQ(MyMinutesSince(MyNow() + sign * 150.0 / 86400.0), 2);
  }
  EXPECT_EQ(MySecondsSince(MyEncodeDateTime(1900, 1, 1)) / 86400 > 40000, true);
}

TEST(Strings, Hash4Digits) {
  EXPECT_EQ(MyStrHash_4Digits(""), "5381");
  // Stable across runs: the value names files.
  EXPECT_EQ(MyStrHash_4Digits("a"), MyStrHash_4Digits("a"));
  EXPECT_NE(MyStrHash_4Digits("a"), MyStrHash_4Digits("b"));
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += static_cast<char>(i * 37 % 256);
    const std::string h = MyStrHash_4Digits(text);
    ASSERT_EQ(h.size(), 4u) << i;
    const int v = std::stoi(h);
    ASSERT_GE(v, 1000);
    ASSERT_LE(v, 9999);
  }
  // h = 5381*6 + 'a' = 32383, above 9999: 32383 mod 5381 + 7 = 104, doubled
  // to 1664.
  EXPECT_EQ(MyStrHash_4Digits("a"), "1664");
}
