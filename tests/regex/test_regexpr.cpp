#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QString>

#include "regex/regexpr_zk.h"

namespace {

// Applies a modifier string such as "i-g": letters before '-' on, after it off.
void ApplyModifiers(TRegExpr& re, const std::string& mods) {
  bool on = true;
  for (char c : mods) {
    switch (c) {
      case '-':
        on = false;
        break;
      case 'i':
        re.SetModifier_i(on);
        break;
      case 'r':
        re.SetModifier_r(on);
        break;
      case 's':
        re.SetModifier_s(on);
        break;
      case 'g':
        re.SetModifier_g(on);
        break;
      case 'm':
        re.SetModifier_m(on);
        break;
      case 'x':
        re.SetModifier_x(on);
        break;
      default:
        FAIL() << "bad modifier " << c;
    }
  }
}

struct CompileErrorCase {
  std::u16string pattern;
  int32_t code;
  int64_t pos;
};

TEST(RegExprCompile, ErrorCodesAndPositions) {
  const std::vector<CompileErrorCase> cases = {
      {u"(a", 103, 2},
      {u"a)", 104, 1},
      {u"*a", 115, 1},
      {u"a|+", 115, 3},
      {u"a**", 107, 2},
      {u"a{2}{3}", 107, 4},
      {u"(?z)", 127, 3},
      {u"(?i:abc)", 127, 4},
      {u"(?i", 127, 3},
      {u"(?Q)", 120, 3},
      {u"(?", 120, 2},
      {u"a{,3}", 121, 2},
      {u"a{}", 121, 2},
      {u"a{3x}", 121, 3},
      {u"a{", 121, 2},
      {u"a{3,2}", 124, 6},
      {u"a{123456789}", 122, 10},
      {u"a{1,123456789}", 122, 12},
      {u"\\p{L}", 101, 2},
      {u"\\0", 101, 2},
      {u"\\k", 101, 2},
      {u"[\\q]", 101, 3},
      {u"(?<!ab|c)x", 153, 4},
      {u"(?<!a*)x", 153, 4},
      {u"(?<!(a))x", 153, 4},
      {u"(?<!(?<!a)b)c", 153, 4},  // a lookbehind's text may not look behind again
      {u"(?<!\\p)x", 101, 4},      // the lookbehind engine's own error
      {u"x(?<!a)", 154, 5},
      {u"(?=a)x", 154, 5},
      {u"x(?<=a)", 154, 5},
      {u"((?=a))", 154, 6},
      {u"a(?=", 150, 4},
      {u"(?<x)", 152, 3},
      {u"(?<name>a)", 152, 3},
      {u"(?<!)", 152, 4},
      {u"(?P=n)(?P<n>a)", 142, 6},
      {u"(?&n)", 142, 5},
      {u"(?P<n>a)(?P<n>b)", 143, 14},
      {u"(?P<1a>x)", 141, 4},
      {u"(?P<ab", 140, 6},
      {u"(?Px)", 140, 4},
      {u"(a*)*", 106, 5},
      {u"^*", 106, 2},
      {u"(a|)+", 106, 5},
      {u"(a*){2}", 106, 7},
      {u"\\xG1", 108, 2},
      {u"\\x{12G}", 108, 5},
      {u"[b-a]", 109, 4},
      {u"[a\\", 110, 3},
      {u"\\x1", 111, 2},
      {u"\\x{12", 111, 5},
      {u"\\x{10000}", 112, 7},
      {u"[abc", 113, 4},
      {u"[]", 113, 2},
      {u"a\\", 116, 2},
      {u"\\c1", 117, 2},
      {u"\\c", 117, 2},
      {u"[a-\\d]", 118, 4},
      {u"(?#abc", 125, 6},
      {u"(a)?+", 131, 5},
      {u"(a){2}+", 131, 7},
      {u"(?Rx)", 132, 3},
      {u"(?1x)", 132, 3},
      {u"(?12x)", 133, 4},
      {u"(?90)", 133, 4},
      {u"(?0x)", 132, 3},
      {u"a{1,2}{3}", 107, 6},
      {u"x{0,1}?+", 107, 7},
      {u"(?P>n)(?P<n>a)", 142, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    TRegExpr re;
    re.SetPattern(c.pattern);
    try {
      re.Exec(u"abc");
      ADD_FAILURE() << "no error";
    } catch (const ERegExpr& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
      EXPECT_EQ(e.ErrorPos, c.pos);
      EXPECT_EQ(re.LastError(), c.code);
      EXPECT_FALSE(re.IsCompiled());
    }
  }
}

TEST(RegExprCompile, NinetyBracketsAreTooMany) {
  std::u16string p;
  for (int i = 0; i < 89; ++i) p += u"(a)";
  TRegExpr ok;
  ok.SetPattern(p);
  EXPECT_TRUE(ok.Exec(std::u16string(89, u'a')));
  EXPECT_EQ(ok.MatchStart(89), 89);
  TRegExpr re;
  re.SetPattern(p + u"(a)");
  try {
    re.Exec(u"a");
    ADD_FAILURE() << "no error";
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 102);
  }
}

TEST(RegExprCompile, FirstCharTableWalksEachNodeOnce) {
  // Sixty groups of two empty alternatives: every path rejoins the next group,
  // so walking each path on its own would take 2^60 steps.
  std::u16string p;
  for (int i = 0; i < 60; ++i) p += u"(|)";
  p += u"z";
  TRegExpr re;
  re.SetPattern(p);
  ASSERT_TRUE(re.Exec(u"az"));
  EXPECT_EQ(re.MatchStart(0), 2);
  EXPECT_EQ(re.MatchLength(0), 1);
  EXPECT_LT(re.FirstCharSteps(), 1000);
  EXPECT_FALSE(re.Exec(u"ab"));  // the table still holds only 'z'

  // A long run of optional pieces does not nest the analysis once per piece
  // (that overflowed the stack); the matcher's own guard then stops the search.
  std::u16string optional;
  for (int i = 0; i < 100000; ++i) optional += u"x?";
  TRegExpr longer;
  longer.SetPattern(optional);
  try {
    longer.Exec(u"y");
    ADD_FAILURE() << "no error";
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 9999);
  }
  EXPECT_TRUE(longer.IsCompiled());
}

TEST(RegExprCompile, ManyAlternatives) {
  // Eighty thousand alternatives link up in order: the last one and one in
  // the middle are found, and the order of trying them still rules.
  std::u16string p;
  for (int k = 0; k < 80000; ++k) {
    if (k) p += u'|';
    p += u"kw" + QString::number(k).toStdU16String() + u"x";
  }
  TRegExpr re;
  re.SetPattern(p + u"|kw1");
  ASSERT_TRUE(re.Exec(u"a kw79999x b kw40000x kw1x"));
  EXPECT_EQ(re.MatchStart(0), 3);
  EXPECT_EQ(re.MatchLength(0), 8);
  ASSERT_TRUE(re.ExecNext());
  EXPECT_EQ(re.MatchStart(0), 14);
  EXPECT_EQ(re.MatchLength(0), 8);
  ASSERT_TRUE(re.ExecNext());
  EXPECT_EQ(re.MatchStart(0), 23);
  EXPECT_EQ(re.MatchLength(0), 4);
  EXPECT_FALSE(re.ExecNext());
  re.SetPattern(u"(" + p + u")z");
  ASSERT_TRUE(re.Exec(u"kw7xkw7xz"));
  EXPECT_EQ(re.MatchStart(0), 5);
  EXPECT_EQ(re.MatchLength(0), 5);
  EXPECT_EQ(re.MatchStart(1), 5);
  EXPECT_EQ(re.MatchLength(1), 4);
}

TEST(RegExprCompile, MessagesVerbatim) {
  TRegExpr re;
  re.SetPattern(u"(a");
  try {
    re.Exec(u"a");
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_STREQ(e.what(), "TRegExpr compile: ParseReg: unmatched () (pos 2)");
  }
  EXPECT_EQ(re.ErrorText(124), u"TRegExpr compile: braces {} min param greater then max");
  EXPECT_EQ(re.ErrorText(1013), u"TRegExpr compile: incorrect  modifier");
  EXPECT_EQ(re.ErrorText(128),
            u"TRegExpr compile: LinePairedSeparator must countain two different chars or be "
            u"empty");
  EXPECT_EQ(re.ErrorText(119), u"TRegExpr compile: RarseAtom internal disaster");
  EXPECT_EQ(re.ErrorText(4242), u"Unknown error");
  EXPECT_EQ(re.TakeLastError(), 103);
  EXPECT_EQ(re.TakeLastError(), 0);

  re.SetPattern(u"\\p");
  try {
    re.Exec(u"a");
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_STREQ(e.what(), "TRegExpr compile: unknown meta-character: \\p (pos 2)");
  }
  // Run-time codes carry no position suffix.
  re.SetPattern(u"");
  try {
    re.Exec(u"a");
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 1003);
    EXPECT_STREQ(e.what(), "TRegExpr exec: empty expression");
  }
}

TEST(RegExprCompile, OpcodeNames) {
  TRegExpr re;
  EXPECT_EQ(re.DumpOp(6), u"BRANCH");
  EXPECT_EQ(re.DumpOp(20), u"EXACTLY/CI");
  EXPECT_EQ(re.DumpOp(53), u"OPEN[3]");
  EXPECT_EQ(re.DumpOp(229), u"CLOSE[89]");
  EXPECT_EQ(re.DumpOp(231), u"SUBCALL[1]");
  for (int32_t bad : {26, 49, 50, 140, 230, 320}) {
    try {
      re.DumpOp(bad);
      ADD_FAILURE() << bad;
    } catch (const ERegExpr& e) {
      EXPECT_EQ(e.ErrorCode, 1011);
    }
  }
}

struct MatchCase {
  std::u16string pattern;
  std::u16string text;
  std::string mods;
  int64_t start;  // -1: no match
  int64_t length;
};

TEST(RegExprMatch, Table) {
  const std::vector<MatchCase> cases = {
      {u"$", u"ab", "", 3, 0},
      {u"foo(?=bar)", u"foobar", "", 1, 3},
      {u"foo(?!bar)", u"foobar", "", -1, 0},
      {u"foo(?!bar)", u"foobaz", "", 1, 3},
      {u"x*(?!a)", u"a", "", 2, 0},
      {u"(?<=a)b", u"ab", "", 2, 1},
      {u"(?<!a)b", u"ab", "", -1, 0},
      {u"(?<!a)b", u"cb", "", 2, 1},
      {u"(?<!a)b", u"b", "", 1, 1},
      {u"(?<!ab)c", u"abcxbc", "", 6, 1},
      {u"(?<!A)b", u"ab", "i", 2, 1},  // the lookbehind keeps default modifiers
      {u"(?>a|ab)c", u"abc", "", -1, 0},
      {u"(?>ab|a)x", u"abax", "", 3, 2},
      {u"(?>a+)a", u"aaa", "", 1, 3},
      {u"(a|ab)c", u"abc", "", 1, 3},
      {u"a++a", u"aaa", "", -1, 0},
      {u"a+a", u"aaa", "", 1, 3},
      {u"x\\Z", u"x\r\n", "", 1, 1},
      {u"\\Z", u"x\r\n", "", 4, 0},
      {u"\\Z", u"x\r\n", "m", 2, 0},
      {u"x\\Z", u"x\n", "", 1, 1},
      {u"^\\Z", u"\n", "", -1, 0},  // anchored, yet the table still rules the one start
      {u"\\A\\Z", u"", "", 1, 0},
      {u"^x", u"xy", "", 1, 1},
      {u"x\\Z", u"x\n\n", "", -1, 0},
      {u"x$", u"x\n", "", -1, 0},
      {u"x\\z", u"x", "", 1, 1},
      {u"^b", u"a\r\nb", "m", 4, 1},
      {u"^b", u"a\r\nb", "", -1, 0},
      {u"(?m)$", u"a\nb", "", 4, 0},
      {u"a$", u"a\r\nb", "m", 1, 1},
      {u"\\Aa", u"ba", "", -1, 0},
      {u"{abc}", u"x{abc}", "", 2, 5},
      {u"ab+", u"abbb", "", 1, 4},
      {u"ab{2}", u"abbb", "", 1, 3},
      {u"(?P<n>a)(?P=n)", u"aa", "", 1, 2},
      {u"(?'n'a)(?&n)", u"aa", "", 1, 2},
      {u"(a)(?1)", u"aa", "", 1, 2},
      {u"(a)\\1", u"aA", "", -1, 0},
      {u"(a)\\1", u"aA", "i", 1, 2},
      {u"[\u0430-\u042F]+", u"x\u0436\u0416", "", 2, 2},
      {u"a+", u"aaa", "-g", 1, 1},
      {u"a+?", u"aaa", "", 1, 1},
      {u"a{2,}", u"aaaa", "", 1, 4},
      {u"a{2,3}?", u"aaaa", "", 1, 2},
      {u"a b#c\nc", u"abc", "x", 1, 3},
      {u"[ ]", u"a b", "x", 2, 1},
      {u".", u"\n", "", 1, 1},
      {u".", u"\n", "-s", -1, 0},
      {u".+", u"ab\r\ncd", "-s", 1, 2},
      {u"[A-Z]+", u"1aBc2", "i", 2, 3},
      {u"[_-z]+", u"A_b", "i", 1, 3},
      {u"[^a]", u"Ab", "i", 2, 1},
      {u"\u00e9", u"\u00c9", "i", 1, 1},
      {u"\\bfoo\\b", u"afoo foo", "", 6, 3},
      {u"\\Bo", u"o oo", "", 4, 1},
      {u"\\d+", u"ab12", "", 3, 2},
      {u"\\D\\W\\S", u"1a. a!b", "", 3, 3},
      {u"\\h+", u"a \u3000\tb", "", 2, 3},
      {u"\\v", u"a\u2028", "", 2, 1},
      {u"\\s", u"a\u000bb c", "", 4, 1},
      {u"\\x41\\x{42}\\cc\\t", u"AB\x03\t", "", 1, 4},
      {u"\\.\\_", u"a._", "", 2, 2},
      {u"(?:ab){2,3}", u"abababab", "", 1, 6},
      {u"(?:ab){2,3}?", u"abababab", "", 1, 4},
      {u"(?:(?:a)+?b){2}", u"xabab", "", 2, 4},
      {u"(?:a|b)*?c", u"abc", "", 1, 3},
      {u"(?:ab)??b", u"abb", "", 1, 3},
      {u"(?:ab)??b", u"bab", "", 1, 1},
      {u"(a(?1)?b)", u"xaabbx", "", 2, 4},
      {u"a(?R)?b", u"aaabbb", "", 1, 6},
      {u"(?R)", u"x", "", -1, 0},
      // A sibling recursion's captures do not show through at the same level.
      {u"(?:(a)|b\\1)(?R)?(?R)?", u"aaba", "", 1, 2},
      {u"a|b|", u"c", "", 1, 0},
      {u"(?i)ab(?-i)c", u"ABc", "", 1, 3},
      {u"(?i)ab(?-i)c", u"ABC", "", -1, 0},
      {u"((?i)a)b", u"AB", "", -1, 0},
      {u"a.?c", u"ac", "", 1, 2},
      {u"(a*)?", u"aa", "", 1, 2},  // '?' may repeat what can match empty
      {u"(?0)", u"x", "", -1, 0},
      {u"a(?0)?b", u"aabb", "", 1, 4},
      {u"(?P<n>a)(?P>n)", u"aa", "", 1, 2},
      {u"(?1)(a)", u"aa", "", 1, 2},
      {u"(ab)*+", u"abab", "", 1, 4},  // possessive '+' after a group has no effect
      {u"(?-s).", u"a\r\nb", "", 1, 1},
      {u"$", u"a\r\nb", "m", 2, 0},
      {u"(?<!ab{2})x", u"abbx cx", "", 7, 1},
      {u"(?=)", u"a", "", 1, 0},
      {u"(?!)", u"a", "", -1, 0},
      {u"a\\d*?1", u"a221", "", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()) + " / mods " + c.mods);
    TRegExpr re;
    ApplyModifiers(re, c.mods);
    re.SetPattern(c.pattern);
    bool found = false;
    try {
      found = re.Exec(c.text);
    } catch (const ERegExpr& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    if (c.start < 0) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(re.MatchStart(0), c.start);
      EXPECT_EQ(re.MatchLength(0), c.length);
    }
  }
}

// Every match of a search as "start,length|group 1|...", matches joined by ';'
// ("-" for a group that took no part); as many groups as the first expected
// match names.
std::string AllMatchesWithGroups(TRegExpr& re, const std::u16string& text, int groups) {
  std::string out;
  bool found = re.Exec(text);
  for (int round = 0; found && round < 20; ++round) {
    if (!out.empty()) out += ';';
    for (int g = 0; g <= groups; ++g) {
      if (g > 0) out += '|';
      int64_t s = re.MatchStart(g);
      out += s < 0 ? std::string("-") : std::to_string(s) + "," + std::to_string(re.MatchLength(g));
    }
    found = re.ExecNext();
  }
  return out;
}

struct GroupsCase {
  std::u16string pattern;
  std::u16string text;
  std::string expected;  // "" when nothing matches
};

TEST(RegExprMatch, CapturesOfEveryMatch) {
  const std::vector<GroupsCase> cases = {
      // Calls into a group whose enclosing bracket got a quantifier after it
      // was compiled: the call must land on the group's moved opening node.
      {u"(?:xyz(c))?(?1)", u"abc", "3,1|-"},
      {u"(?:xyz(c))?(?1)", u"xyzcc", "1,5|4,1"},
      {u"(?:x(A))?(?1)", u"q", ""},
      {u"(?:x(A))?(?1)", u"xAA", "1,3|2,1"},
      {u"(?:[x](A))?(?1)", u"xAA", "1,3|2,1"},
      {u"(?:x(A)){1,2}(?1)", u"xAxAA", "1,5|4,1"},
      {u"(?:x(A))*(?1)", u"xAxAA", "1,5|4,1"},
      {u"(?:x(A))+?(?1)", u"xAxAA", "1,5|4,1"},
      {u"(?:(?:y(B))?z)?(?1)", u"yBzB", "1,4|2,1"},
      {u"(?:(?:y(B))?z)?(?1)", u"zB", "1,2|-"},
      // What a negative lookahead captured while it matched (so failing the
      // attempt) is gone at the next start position.
      {u"(?!(a))", u"ab", "2,0|-;3,0|-"},
      {u"(?!(a)a|\\1)", u"aab", "2,0|-;3,0|-;4,0|-"},
      {u"(?:(a)|b)(?!(c))", u"abac", "1,1|1,1|-;2,1|-|-"},
      // A ']' right after '[^' is a member, so the lookbehind's text runs on
      // to the parenthesis after the class.
      {u"(?<![^](])x", u"x", "1,1"},
      {u"(?<![^])])x", u")xax", "2,1"},
      {u"(?<![^]a])x", u"]xbxax", "2,1;6,1"},
      // Under '(?m)^' only the input start and places after a line separator
      // are tried, never the place between CR and LF.
      {u"(?m)^", u"a\nb\r\nc", "1,0;3,0;6,0"},
      {u"(?m)^$", u"\r\n", "3,0"},  // the table has no CR with the object's m off,
      {u"(?m)^\\d\\d", u"12\r\n34 56\n", "1,2;5,2"},
      {u"(?m)^b",
       u"a\rb\u2028b\u0085b\x0B"
       u"b",
       "3,1;5,1;7,1;9,1"},
      {u"(?m)^(b)", u"ab", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()) + " on " +
                 std::string(c.text.begin(), c.text.end()));
    const size_t firstEnd = c.expected.find(';');
    const std::string first = c.expected.substr(0, firstEnd);
    const int groups = int(std::count(first.begin(), first.end(), '|'));
    TRegExpr re;
    re.SetPattern(c.pattern);
    try {
      EXPECT_EQ(AllMatchesWithGroups(re, c.text, groups), c.expected);
    } catch (const ERegExpr& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Every line start of a long text, whatever the separator and wherever it sits
// among its neighbours: the same places as a plain walk over the units finds.
// The units next to the separators' values are there to be told apart.
TEST(RegExprMatch, LineStartsAfterEverySeparator) {
  const std::u16string pool = {u'a',   u'b',   9,      10,     11,     12,     13,
                               14,     0x7F,   0x80,   0x84,   0x85,   0x86,   0x2027,
                               0x2028, 0x2029, 0x202A, 0x800A, 0x850D, 0xFFFF, 0x0A0B};
  const auto sep = [](char16_t c) {
    return (c >= 10 && c <= 13) || c == 0x85 || c == 0x2028 || c == 0x2029;
  };
  uint32_t seed = 99;
  for (int round = 0; round < 20; ++round) {
    std::u16string text;
    for (int i = 0; i < 300 + round; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Long plain runs too, so that whole words are passed over.
      text += (seed >> 16) % 3 == 0 ? pool[(seed >> 8) % pool.size()] : u'a';
    }
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'b' && (i == 0 || sep(text[i - 1]))) {
        expected += (expected.empty() ? "" : ";") + std::to_string(i + 1) + ",1";
      }
    }
    TRegExpr re;
    re.SetPattern(u"(?m)^b");
    EXPECT_EQ(AllMatchesWithGroups(re, text, 0), expected) << "round " << round;
  }
}

TEST(RegExprMatch, RussianRangeNeedsR) {
  TRegExpr re;
  re.SetModifier_r(false);
  re.SetPattern(u"[\u0430-\u042F]");
  try {
    re.Exec(u"x");
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 109);
  }
}

TEST(RegExprMatch, Groups) {
  TRegExpr re;
  re.SetPattern(u"(a)(?:x)(b)?(?P<c>c)");
  ASSERT_TRUE(re.Exec(u"zaxc"));
  EXPECT_EQ(re.MatchStart(0), 2);
  EXPECT_EQ(re.MatchLength(0), 3);
  EXPECT_EQ(re.MatchStart(1), 2);
  EXPECT_EQ(re.MatchLength(1), 1);
  EXPECT_EQ(re.MatchStart(2), -1);  // did not take part
  EXPECT_EQ(re.MatchLength(2), -1);
  EXPECT_EQ(re.MatchStart(3), 4);
  EXPECT_EQ(re.MatchStart(4), -1);  // no such group
  EXPECT_EQ(re.MatchStart(90), -1);
}

TEST(RegExprMatch, ExecNextSweep) {
  TRegExpr re;
  re.SetPattern(u"a*");
  std::vector<int64_t> starts;
  bool found = re.Exec(u"bbb");
  while (found) {
    EXPECT_EQ(re.MatchLength(0), 0);
    starts.push_back(re.MatchStart(0));
    found = re.ExecNext();
  }
  EXPECT_EQ(starts, (std::vector<int64_t>{1, 2, 3, 4}));

  re.SetPattern(u"\\d+");
  std::vector<std::pair<int64_t, int64_t>> got;
  found = re.Exec(u"a1b22c");
  while (found) {
    got.emplace_back(re.MatchStart(0), re.MatchLength(0));
    found = re.ExecNext();
  }
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}, {4, 2}}));
}

TEST(RegExprMatch, RunTimeErrors) {
  TRegExpr re;
  re.SetPattern(u"a");
  try {
    re.ExecNext();
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 1007);
  }
  EXPECT_FALSE(re.Exec(u"b"));
  try {
    re.ExecNext();
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 1007);
  }
  // Eleven nested group repetitions overflow the loop stack.
  std::u16string p;
  for (int i = 0; i < 11; ++i) p += u"(?:";
  p += u"a";
  for (int i = 0; i < 11; ++i) p += u"){1,2}";
  re.SetPattern(p);
  try {
    re.Exec(u"a");
    ADD_FAILURE();
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 1014);
  }
  std::u16string ten = p.substr(3, p.size() - 3 - 6);
  re.SetPattern(ten);
  EXPECT_TRUE(re.Exec(u"a"));
}

TEST(RegExprMatch, DepthGuardIsSticky) {
  TRegExpr re;
  re.SetPattern(u"(a)*");
  try {
    re.Exec(std::u16string(300, u'a'));
    ADD_FAILURE() << "no error";
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 9999);
    EXPECT_STREQ(e.what(), "TRegExpr: Recursion depth exceeded");
  }
  EXPECT_GT(re.RecursionDepth(), 500);
  for (int round = 0; round < 3; ++round) {
    re.SetPattern(round % 2 ? u"b" : u"x");
    try {
      re.Exec(u"b");
      ADD_FAILURE() << "guard not sticky";
    } catch (const ERegExpr& e) {
      EXPECT_EQ(e.ErrorCode, 9999);
    }
    // Parked, never counting on towards an overflow.
    EXPECT_GT(re.RecursionDepth(), 500);
    EXPECT_LE(re.RecursionDepth(), 2147483647);
  }
  // Shorter input stays under the limit, and the counter comes back to 0.
  TRegExpr ok;
  ok.SetPattern(u"(a)*");
  EXPECT_TRUE(ok.Exec(std::u16string(100, u'a')));
  EXPECT_EQ(ok.MatchLength(0), 100);
  EXPECT_EQ(ok.RecursionDepth(), 0);
}

TEST(RegExprMatch, DepthRestoredAfterOtherErrors) {
  TRegExpr re;
  std::u16string p;
  for (int i = 0; i < 11; ++i) p += u"(?:";
  p += u"a";
  for (int i = 0; i < 11; ++i) p += u"){1,2}";
  re.SetPattern(p);
  EXPECT_THROW(re.Exec(u"a"), ERegExpr);
  EXPECT_EQ(re.RecursionDepth(), 0);
}

TEST(RegExprMatch, EmptyBackReferenceRepeatEndsAtOnce) {
  // As once written, each of these counted up to 2^31 rounds of nothing.
  const std::vector<std::u16string> patterns = {u"(a?)\\1*", u"(a?)\\1+x", u"(a?)\\1{3,}?b",
                                                u"(a?)\\1*+c"};
  for (const auto& p : patterns) {
    SCOPED_TRACE(std::string(p.begin(), p.end()));
    TRegExpr re;
    re.SetPattern(p);
    re.Exec(u"bxbc");
    EXPECT_LT(re.RegRepeatRounds(), 100);
  }
  TRegExpr re;
  re.SetPattern(u"(a?)\\1+x");
  ASSERT_TRUE(re.Exec(u"bx"));
  EXPECT_EQ(re.MatchStart(0), 2);
  re.SetPattern(u"(a)\\1*");
  ASSERT_TRUE(re.Exec(u"baaaa"));
  EXPECT_EQ(re.MatchLength(0), 4);
  re.SetPattern(u"(ab)\\1{1,2}?x");
  ASSERT_TRUE(re.Exec(u"ababababx"));
  EXPECT_EQ(re.MatchStart(0), 3);
  EXPECT_EQ(re.MatchLength(0), 7);
}

TEST(RegExprMatch, RecursionDeeperThanTwentyFailsQuietly) {
  TRegExpr re;
  re.SetPattern(u"\\((?R)?\\)");
  std::u16string ok = std::u16string(20, u'(') + std::u16string(20, u')');
  ASSERT_TRUE(re.Exec(ok));
  EXPECT_EQ(re.MatchLength(0), 40);
  std::u16string deep = std::u16string(30, u'(') + std::u16string(30, u')');
  ASSERT_TRUE(re.Exec(deep));  // only the innermost 21 levels fit
  EXPECT_EQ(re.MatchLength(0), 42);
  EXPECT_EQ(re.MatchStart(0), 10);
}

TEST(RegExprObject, ModifiersAndRecompile) {
  TRegExpr re;
  EXPECT_FALSE(re.Modifier_i());
  EXPECT_TRUE(re.Modifier_r());
  EXPECT_TRUE(re.Modifier_s());
  EXPECT_TRUE(re.Modifier_g());
  EXPECT_FALSE(re.Modifier_m());
  EXPECT_FALSE(re.Modifier_x());
  re.SetPattern(u"A");
  EXPECT_FALSE(re.Exec(u"a"));
  EXPECT_TRUE(re.IsCompiled());
  re.SetPattern(u"A");
  EXPECT_TRUE(re.IsCompiled());
  re.SetModifier_i(true);
  EXPECT_FALSE(re.IsCompiled());
  EXPECT_TRUE(re.Exec(u"a"));
  // An offset past the end is simply no match.
  re.SetPattern(u"$");
  EXPECT_TRUE(re.Exec(u""));
  EXPECT_EQ(re.MatchStart(0), 1);
  EXPECT_FALSE(re.ExecNext());
}

}  // namespace

namespace {

TEST(RegExprObject, MatchBudgetBoundsExponentialSearches) {
  // Without the failure memo, which would otherwise make this search short.
  TRegExpr::SetMatchBudget(10000);
  TRegExpr::SetBacktrackMemoAfter(-1);
  TRegExpr re;
  TRegExpr::SetMatchBudget(0);
  TRegExpr::SetBacktrackMemoAfter(TRegExpr::kMemoAfterDefault);
  re.SetPattern(u"(?:a|a)*b");
  try {
    re.Exec(std::u16string(40, u'a'));
    ADD_FAILURE() << "no error";
  } catch (const ERegExpr& e) {
    EXPECT_EQ(e.ErrorCode, 9999);
  }
  // Unlike the nesting guard, the budget leaves the object usable.
  EXPECT_EQ(re.RecursionDepth(), 0);
  EXPECT_TRUE(re.Exec(u"aab"));
  // Objects made without a budget are not bounded.
  TRegExpr free;
  free.SetPattern(u"(?:a|a)*b");
  EXPECT_FALSE(free.Exec(std::u16string(12, u'a')));
}

}  // namespace

namespace {

// All matches of a search (groups 1..9 included) or its error; `budget` tells
// that the search ran out of its call budget rather than ending.
std::string SearchOutcome(TRegExpr& re, const std::u16string& pattern, const std::u16string& text,
                          bool& budget) {
  budget = false;
  re.SetPattern(pattern);
  try {
    std::string out = AllMatchesWithGroups(re, text, 9);
    return out.empty() ? "none" : out;
  } catch (const ERegExpr& e) {
    // The nesting guard parks the depth counter; the budget leaves it at 0.
    budget = e.ErrorCode == 9999 && re.RecursionDepth() <= TRegExpr::kDepthLimit;
    return "error " + std::to_string(e.ErrorCode);
  }
}

}  // namespace

TEST(RegExprMatch, FailureMemoKeepsEveryOutcome) {
  // Random patterns from pieces of the syntax, searched with the memo from
  // the first branch try and without it: the same matches, groups and
  // errors, the nesting guard included.
  const std::vector<std::u16string> pieces = {
      u"a",   u"b",    u"ab",  u"(a)", u"(a|b)", u"(?:a|ab)", u"(a+)",  u"(?:aa|a)",
      u"(",   u"(?:",  u")",   u")",   u"|",     u"|",        u"*",     u"+",
      u"?",   u"*?",   u"+?",  u"??",  u"*+",    u"{1,3}",    u"{2}",   u"^",
      u"$",   u"(?m)", u"(?!", u"(?=", u".",     u"[ab]",     u"[^a]",  u"\\b",
      u"\\d", u"(?i)", u"\\n", u"\\1", u"(?>",   u"(?1)",     u"{0,2}?"};
  const std::vector<std::u16string> texts = {u"",
                                             u"b",
                                             u"aab",
                                             u"abAB\nab",
                                             u"ab\nab\naab\nba",
                                             std::u16string(24, u'a') + u"b",
                                             std::u16string(300, u'a')};
  uint32_t seed = 20261214;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int compared = 0, memoRan = 0, deep = 0;
  for (int round = 0; round < 4000; ++round) {
    std::u16string pattern;
    const uint32_t count = 1 + rnd(9);
    for (uint32_t k = 0; k < count; ++k) pattern += pieces[rnd(uint32_t(pieces.size()))];
    TRegExpr::SetMatchBudget(200000);
    TRegExpr::SetBacktrackMemoAfter(-1);
    TRegExpr plain;
    TRegExpr::SetBacktrackMemoAfter(0);
    TRegExpr memo;
    TRegExpr::SetBacktrackMemoAfter(TRegExpr::kMemoAfterDefault);
    TRegExpr::SetMatchBudget(0);
    for (const auto& text : texts) {
      bool plainBudget = false, memoBudget = false;
      const std::string a = SearchOutcome(plain, pattern, text, plainBudget);
      const std::string b = SearchOutcome(memo, pattern, text, memoBudget);
      if (plainBudget) {
        memoRan += !memoBudget;
        continue;  // the memo may finish what the plain search could not
      }
      ++compared;
      EXPECT_FALSE(memoBudget);
      EXPECT_EQ(a, b) << std::string(pattern.begin(), pattern.end()) << " on "
                      << std::string(text.begin(), text.end()).substr(0, 40);
      if (a.rfind("error 9999", 0) == 0) {
        ++deep;
        break;  // both objects are spent now
      }
    }
  }
  // The table reaches the nesting guard and searches only the memo finishes.
  EXPECT_GT(compared, 10000);
  EXPECT_GT(deep, 0);
  EXPECT_GT(memoRan, 0);
}

TEST(RegExprMatch, FailureMemoEndsNestedRepetitions) {
  // Each of these tries every way of splitting the run before it fails at
  // the end; remembered failures bring that within a small call budget.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"^(a+)+$", std::u16string(40, u'a') + u"b"},
      {u"^(a|aa)+$", std::u16string(60, u'a') + u"b"},
      {u"(?:a|a)*b", std::u16string(40, u'a')},
      {u"(\\w+\\s?)+$", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first.begin(), c.first.end()));
    TRegExpr::SetMatchBudget(100000);
    TRegExpr re;
    TRegExpr::SetMatchBudget(0);
    re.SetPattern(c.first);
    try {
      EXPECT_FALSE(re.Exec(c.second));
    } catch (const ERegExpr& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // The same search still matches where it can, with the last iteration's group.
  TRegExpr re;
  re.SetPattern(u"^(a|aa)+$");
  ASSERT_TRUE(re.Exec(std::u16string(61, u'a')));
  EXPECT_EQ(re.MatchLength(0), 61);
  EXPECT_EQ(re.MatchStart(1), 61);
  EXPECT_EQ(re.MatchLength(1), 1);
}
