#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/myascii.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Byte by byte, the fold written out by hand.
size_t NaiveFind(std::string_view text, std::string_view needle, size_t from) {
  const auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (size_t at = from; at + needle.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < needle.size() && low(text[at + k]) == low(needle[k])) ++k;
    if (k == needle.size()) return at;
  }
  return npos;
}

}  // namespace

TEST(Ascii, FindTextFoldsAsciiLettersOnly) {
  struct Case {
    std::string_view text, needle;
    size_t from, want;
  };
  const Case cases[] = {
      {"<Style>x</STYLE>", "</style", 0, 8},
      {"abcABC", "CAb", 0, 2},
      {"abcABC", "abc", 1, 3},
      {"xx</svG", "</svg", 0, 2},    // needle ends at the text's end
      {"xx</sv", "</svg", 0, npos},  // would run past it
      {"short", "longer needle", 0, npos},
      {"abc", "", 2, 2},
      {"abc", "", 3, 3},
      {"abc", "a", 4, npos},                      // start past the end
      {"\xC3\x84rger", "\xC3\xA4rger", 0, npos},  // UTF-8 letters are not folded
      {"stra\xC3\x9F"
       "E",
       "\xC3\x9F"
       "e",
       0, 4},
      {"[x]{X}", "{x", 0, 3},  // '[' and '{' are not case pairs of anything
      {"@import", "@IMPORT", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyAscii_FindText(c.text, c.needle, c.from), c.want)
        << "text " << c.text << " needle " << c.needle << " from " << c.from;
  }
}

TEST(Ascii, FindTextAgreesWithAByteWalkOnMixedText) {
  // Letters in both cases, their neighbours in the code table and UTF-8 bytes.
  const std::string alphabet = "aAbB@[`{<\xC3\x84";
  std::mt19937 rng(23);
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 24, ' '), needle(rng() % 4, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    for (char& c : needle) c = alphabet[rng() % alphabet.size()];
    const size_t from = rng() % (text.size() + 2);
    ASSERT_EQ(MyAscii_FindText(text, needle, from), NaiveFind(text, needle, from))
        << "text " << text << " needle " << needle << " from " << from;
    const bool at = MyAscii_SameTextAt(text, from, needle);
    ASSERT_EQ(at,
              from <= text.size() && NaiveFind(text.substr(from, needle.size()), needle, 0) == 0)
        << "text " << text << " needle " << needle << " at " << from;
  }
}

TEST(Ascii, CopiesAndComparisonsKeepEveryOtherByte) {
  const std::string mixed = "Hello, W\xC3\x96rld! [@`{]";
  EXPECT_EQ(MyAscii_LowerCopy(mixed), "hello, w\xC3\x96rld! [@`{]");
  EXPECT_EQ(MyAscii_UpperCopy(mixed), "HELLO, W\xC3\x96RLD! [@`{]");
  EXPECT_TRUE(MyAscii_SameText("Content-Length:", "content-length:"));
  EXPECT_FALSE(MyAscii_SameText("Content-Length:", "content-length"));
  EXPECT_FALSE(MyAscii_SameText("@", "`"));  // 0x40 and 0x60 differ by the case bit only
  EXPECT_FALSE(MyAscii_SameText("\xC3\x96", "\xC3\xB6"));
  EXPECT_TRUE(MyAscii_SameTextAt("a javascript:x", 2, "JavaScript:"));
  EXPECT_FALSE(MyAscii_SameTextAt("javascript", 0, "javascript:"));
  EXPECT_FALSE(MyAscii_SameTextAt("abc", 4, ""));
}
