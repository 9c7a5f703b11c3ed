#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/mystringlist.h"

TEST(StringList, TextJoinsWithCrLfAfterEveryLine) {
  TStringList l;
  EXPECT_EQ(l.Text(), "");
  l.Add("a");
  l.Add("");
  l.Add("b");
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringList, SetTextSplitsAtEveryKindOfLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
      {"x\r\r\n", {"x", ""}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.Items(), c.lines) << "text: " << c.text;
  }
}

TEST(StringList, UnsortedKeepsOrderAndFindsIgnoringAsciiCase) {
  TStringList l;
  l.Add("Zeta");
  l.Add("alpha");
  l.Insert(1, "Mid");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"Zeta", "Mid", "alpha"}));
  EXPECT_EQ(l.IndexOf("ALPHA"), 2);
  EXPECT_EQ(l.IndexOf("beta"), -1);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("ALPHA"), -1);
  EXPECT_EQ(l.IndexOf("alpha"), 2);
  l.Delete(0);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"Mid", "alpha"}));
  // Non-ASCII letters are compared as bytes, never folded.
  TStringList u;
  u.Add("\xC3\x84");  // Ä
  EXPECT_EQ(u.IndexOf("\xC3\xA4"), -1);
}

TEST(StringList, SortedAddKeepsOrderAndHandlesDuplicates) {
  TStringList l(true);
  EXPECT_EQ(l.Add("m"), 0);
  EXPECT_EQ(l.Add("B"), 0);
  EXPECT_EQ(l.Add("z"), 2);
  EXPECT_EQ(l.Add("a"), 0);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "B", "m", "z"}));
  // Ignored duplicate: the index of the one already there.
  EXPECT_EQ(l.Add("b"), 1);
  EXPECT_EQ(l.Count(), 4);
  int32_t index = -1;
  EXPECT_TRUE(l.Find("M", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(l.Find("c", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_THROW(l.Insert(0, "x"), std::logic_error);

  l.SetDuplicates(TDuplicates::dupAccept);
  EXPECT_EQ(l.Add("b"), 2);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "B", "b", "m", "z"}));
  l.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(l.Add("A"), std::logic_error);
}

TEST(StringList, SortingAnUnsortedListAndSetTextOnSorted) {
  TStringList l;
  l.SetText("c\r\nA\r\nb\r\n");
  l.SetSorted(true);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"A", "b", "c"}));
  l.SetText("y\nx\ny\n");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"x", "y"}));
  // Case-sensitive order puts upper-case ASCII first.
  l.SetText("b\nB\na\n");
  l.SetCaseSensitive(true);
  l.SetText("b\nB\na\n");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  l.SetText("Key=v1\nnoequals\n=empty name\nother=a=b\n");
  EXPECT_EQ(l.Names(0), "Key");
  EXPECT_EQ(l.Names(1), "");
  EXPECT_EQ(l.Values("key"), "v1");
  EXPECT_EQ(l.Values("other"), "a=b");
  EXPECT_EQ(l.Values("missing"), "");
  EXPECT_EQ(l.IndexOfName(""), 2);
  l.SetValue("KEY", "v2");
  EXPECT_EQ(l[0], "KEY=v2");
  l.SetValue("new", "n");
  EXPECT_EQ(l[l.Count() - 1], "new=n");
  l.SetValue("other", "");
  EXPECT_EQ(l.IndexOfName("other"), -1);
}

TEST(StringList, BadIndexesThrow) {
  TStringList l;
  l.Add("a");
  EXPECT_THROW(l[1], std::out_of_range);
  EXPECT_THROW(l[-1], std::out_of_range);
  EXPECT_THROW(l.Delete(1), std::out_of_range);
  EXPECT_THROW(l.Insert(2, "x"), std::out_of_range);
  l.Insert(1, "b");  // at the end is allowed
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, MoveExchangeAndPutOnSorted) {
  TStringList l;
  l.SetText("a\nb\nc\n");
  l.Move(0, 2);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"b", "c", "a"}));
  l.Exchange(0, 2);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "c", "b"}));
  l.SetSorted(true);
  l.Put(0, "z");  // re-placed in order
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"b", "c", "z"}));
}
