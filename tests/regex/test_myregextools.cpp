#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/myuihooks.h"
#include "regex/myregextools.h"
#include "regex/regexpr_zk.h"

namespace {

struct FindCase {
  std::string text;
  std::string pattern;
  bool ok;
  int64_t position;
  int64_t length;
};

TEST(MyRegexFind, PositionsInBytes) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
  const std::vector<FindCase> cases = {
      {"aBBc", "Regex(b+)", true, 2, 2},
      {"aBBc", "  REGEX (b+)  ", true, 2, 2},
      {"a\xC3\xA9"
       "b",
       "\xC3\xA9", true, 2, 2},
      {"a\xC3\xA9"
       "b",
       "\xC3\x89", true, 2, 2},  // É finds é
      {emoji + "xy", "y", true, 6, 1},
      {"\xE2\x82\xAC"
       "ab",
       "b", true, 5, 1},
      {"abc", "x*", true, -1, -1},
      {"abc", "", true, -1, -1},
      {"abc", "zz", true, -1, -1},
      {"abc", "(a", false, -1, -1},
      {"abc", "regex()", true, -1, -1},  // no filter term: the whole text is the pattern
      {"a regex() b", "regex()", true, 3, 5},
      // Latin-1 bytes are not UTF-8; each still counts one byte.
      {"caf\xE9 <meta x>", "<meta[^>]*>", true, 6, 8},
      {"\xE9\xE9\xE9"
       "ab\xFF",
       "b\xFF", true, 5, 2},
      {"\xED\xA0\x80z", "z", true, 4, 1},  // an encoded surrogate is three raw bytes
      // A call into a group of a bracket quantified after it was compiled.
      {"abc", "(?:xyz(c))?(?1)", true, 3, 1},
      {"xyzcc", "(?:xyz(c))?(?1)", true, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.text);
    int64_t pos = 0, len = 0;
    EXPECT_EQ(MyRegex_Find(c.text, c.pattern, pos, len, false), c.ok);
    EXPECT_EQ(pos, c.position);
    EXPECT_EQ(len, c.length);
  }
}

TEST(MyRegexFirstMatch, CutFromCallersText) {
  EXPECT_EQ(MyRegex_FirstMatch("aBBc", "b+", false), "BB");
  EXPECT_EQ(MyRegex_FirstMatch("abc", "x*", false), "");
  EXPECT_EQ(MyRegex_FirstMatch("abc", "(a", false), "");
  EXPECT_EQ(MyRegex_FirstMatch("x \xC3\x89T\xC3\x89 y", "\xC3\xA9t\xC3\xA9", false),
            "\xC3\x89T\xC3\x89");
  EXPECT_EQ(MyRegex_FirstMatch("caf\xE9 <META http-equiv=refresh>", "<meta[^>]*>", false),
            "<META http-equiv=refresh>");
  // An escaped capital keeps its meaning; a class range matches both cases.
  EXPECT_EQ(MyRegex_FirstMatch("ab-CD", "\\W", false), "-");
  EXPECT_EQ(MyRegex_FirstMatch("12abCD34", "[A-Z]+", false), "abCD");
  EXPECT_EQ(MyRegex_FirstMatch("xa+b a.b", "Regex( a.b )", false), "");
  EXPECT_EQ(MyRegex_FirstMatch("x a+b y", "Regex( a.b )", false), " a+b ");
}

TEST(MyRegexAllMatches, OnePerLine) {
  EXPECT_EQ(MyRegex_AllMatches("a1b22", "\\d+", false), "1\r\n22\r\n");
  EXPECT_EQ(MyRegex_AllMatches("ab", "x*", false), "\r\n\r\n\r\n");
  EXPECT_EQ(MyRegex_AllMatches("abc", "z", false), "");
  EXPECT_EQ(MyRegex_AllMatches("abc", "", false), "");
  EXPECT_EQ(MyRegex_AllMatches("abc", "(a", false), "");
  EXPECT_EQ(MyRegex_AllMatches("\xC3\xA9"
                               "A\xE9"
                               "a\xF0\x9F\x98\x80"
                               "A",
                               "a", false),
            "A\r\na\r\nA\r\n");
  // The recursion guard turns into the empty result, no exception.
  EXPECT_EQ(MyRegex_AllMatches(std::string(300, 'a'), "(a)*", false), "");
  EXPECT_EQ(MyRegex_AllMatches(std::string(50, 'a'), "(a)*", false),
            std::string(50, 'a') + "\r\n\r\n");
}

TEST(MyRegexReplaceAll, TemplateAndEdges) {
  EXPECT_EQ(MyRegex_ReplaceAll("abcB", "b", "[$0$0]", false), "a[bb]c[BB]");
  EXPECT_EQ(MyRegex_ReplaceAll("abcB", "b", "<$1 $$0>", false), "a<$1 $b>c<$1 $B>");
  EXPECT_EQ(MyRegex_ReplaceAll("abc", "", "x", false), "abc");
  EXPECT_EQ(MyRegex_ReplaceAll("abc", "(a", "x", false), "abc");
  EXPECT_EQ(MyRegex_ReplaceAll("abc", "z", "x", false), "abc");
  EXPECT_EQ(MyRegex_ReplaceAll("ab", "x*", "-", false), "-a-b-");
  EXPECT_EQ(MyRegex_ReplaceAll("aXa", "x", "", false), "aa");
  EXPECT_EQ(MyRegex_ReplaceAll("aXa", "x", "$0$", false), "aX$a");
  // The lookbehind's text is not part of the match, so it is kept once.
  EXPECT_EQ(MyRegex_ReplaceAll("abAB", "(?<=a)b", "[$0]", false), "a[b]A[B]");
  EXPECT_EQ(MyRegex_ReplaceAll("abAB", "a(?=b)", "[$0]", false), "[a]b[A]B");
  EXPECT_EQ(MyRegex_ReplaceAll("\xE9t\xE9 \xC3\xA9T\xC3\xA9", "t", "[$0]", false),
            "\xE9[t]\xE9 \xC3\xA9[T]\xC3\xA9");
  EXPECT_EQ(MyRegex_ReplaceAll(std::string(300, 'a'), "(a)*", "x", false), std::string(300, 'a'));
}

TEST(MyRegexParseFilterTerm, Forms) {
  struct Case {
    std::string term;
    bool result;
    std::string pattern;
  };
  const std::vector<Case> cases = {
      {"Regex( a.b )", true, " a.b "},
      {"  rEgEx  (x(y)z)  ", true, "x(y)z"},
      {"regex()", false, ""},
      {"regex( )", true, " "},
      {"regex(a", false, ""},
      {"regexp(a)", false, ""},
      {"rege(a)", false, ""},
      {"(a)", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    std::string pattern = "junk";
    EXPECT_EQ(MyRegex_ParseFilterTerm(c.term, pattern), c.result);
    EXPECT_EQ(pattern, c.pattern);
  }
}

TEST(MyRegexLowerPattern, LowersAllButEscapes) {
  const struct {
    std::u16string pattern, lowered;
  } cases[] = {
      {u"AB\\W\\D[A-Z]\\x4A", u"ab\\W\\D[a-z]\\x4a"},
      // Group names, recursion and modifier letters are letters like any other.
      {u"(?P<Name>X)(?P=Name)(?P>Name)(?R)", u"(?p<name>x)(?p=name)(?p>name)(?r)"},
      {u"(?I)\\P{Lu}", u"(?i)\\P{lu}"},
      {u"[(?P]\u00C9", u"[(?p]\u00E9"},
      {u"[]A]B", u"[]a]b"},
      {u"A\\", u"a\\"},
      {u"\\\\A", u"\\\\a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyRegex_LowerPattern(c.pattern), c.lowered) << "case " << (&c - cases);
  }
  // The escapes keep their meaning through the helpers; a lower-cased "(?P"
  // asks for a modifier the engine does not know, so that pattern yields nothing.
  EXPECT_EQ(MyRegex_FirstMatch("a b", "\\W", false), " ");
  EXPECT_EQ(MyRegex_FirstMatch("xAbAb", "(?P<G>ab)(?P=G)", false), "");
}

TEST(MyRegexReportError, Messages) {
  TRegExpr re;
  re.SetPattern(u"(a");
  EXPECT_THROW(re.Exec(u"a"), ERegExpr);
  EXPECT_EQ(MyRegex_ErrorMessage(re), "Error #103: REGEX compile: ParseReg: unmatched ()");
  EXPECT_EQ(MyRegex_ErrorMessage(re), "Error executing regular expression.");  // taken

  TRegExpr deep;
  deep.SetPattern(u"(a)*");
  EXPECT_THROW(deep.Exec(std::u16string(300, u'a')), ERegExpr);
  EXPECT_EQ(MyRegex_ErrorMessage(deep),
            "The following regular expression exceeded internal memory limits. Please check your "
            "regular expression for massive backtracking which may be the cause of that problem.");

  // Shown only when asked, and then through the core's message hook, under
  // its own header line.
  std::vector<std::pair<std::string, std::string>> shown;
  TMyUiHooks hooks;
  hooks.message = [&](const std::string& header, const std::string& text) {
    shown.emplace_back(header, text);
  };
  MyUiHooks_Install(hooks);
  int64_t pos = 0, len = 0;
  EXPECT_FALSE(MyRegex_Find("abc", "Regex(a{3,2})", pos, len, false));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(MyRegex_Find("abc", "Regex(a{3,2})", pos, len, true));
  MyUiHooks_Clear();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Error executing regular expression");
  EXPECT_EQ(shown[0].second,
            "Error #124: REGEX compile: braces {} min param greater then max\r\n\r\nREGEX:\r\n"
            "<b>Regex(a{3,2})</b>");

  // Never shown off the main thread, even when asked.
  shown.clear();
  MyUiHooks_Install(hooks);
  bool ok = true;
  std::thread worker([&] { ok = MyRegex_Find("abc", "(a", pos, len, true); });
  worker.join();
  MyUiHooks_Clear();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
