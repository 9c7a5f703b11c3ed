#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mysimpleini.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void NoWait(int32_t) {}

class Ini : public ::testing::Test {
 protected:
  void SetUp() override { MyFile_SetWaitHook(&NoWait); }
  void TearDown() override { MyFile_SetWaitHook(nullptr); }
  std::string P(const std::string& name) const { return dir.File(name); }
  testsupport::TempDir dir;
};

std::vector<std::string> Lines(TMyIniFile& ini) { return ini.Lines().Items(); }

}  // namespace

TEST(IniEscape, ThreeCharactersOnly) {
  EXPECT_EQ(EscapeIniValue("a\\b\n\r"), "a\\92b\\10\\13");
  EXPECT_EQ(UnescapeIniValue("a\\92b\\10\\13"), "a\\b\n\r");
  EXPECT_EQ(UnescapeIniValue("\\9210"), "\\10");  // not a line feed
  EXPECT_EQ(EscapeIniValue("x=[y]"), "x=[y]");
  for (const std::string v : {"\\10", "\\", "\\\\92\n", "\\13\\92\\10", "plain"}) {
    EXPECT_EQ(UnescapeIniValue(EscapeIniValue(v)), v) << v;
    EXPECT_EQ(UnescapeSimpleIniValue(EscapeSimpleIniValue(v)), v) << v;
  }
}

TEST_F(Ini, ReadingSectionsKeysAndValues) {
  Write(P("a.ini"),
        "top=ignored\r\n"
        "  [General]  \r\n"
        "Filetype=html\r\n"
        " spaced=1\r\n"
        "blank=   \r\n"
        "num=-42\r\n"
        "big=2147483648\r\n"
        "neg=-2147483648\r\n"
        "bad=12x\r\n"
        "t=1\r\n"
        "f=0\r\n"
        "=novalue\r\n"
        "esc=a\\92b\\10\\13\r\n"
        "[general]\r\n"
        "later=no\r\n"
        "[Other\r\n"
        "k=v\r\n");
  TMyIniFile ini(P("a.ini"));
  EXPECT_EQ(ini.ReadString("GENERAL", "filetype", "d"), "html");
  EXPECT_EQ(ini.ReadString("General", "top", "d"), "d");
  EXPECT_EQ(ini.ReadString("", "top", "d"), "d");  // before any section: never found
  EXPECT_EQ(ini.ReadString("General", "spaced", "d"), "d");
  EXPECT_EQ(ini.ReadString("General", " spaced", "d"), "1");
  EXPECT_EQ(ini.ReadString("General", "blank", "d"), "d");
  EXPECT_EQ(ini.ReadString("General", "esc", "d"), "a\\b");
  EXPECT_EQ(ini.ReadString("General", "later", "d"), "d");  // second [general] never counts
  EXPECT_EQ(ini.ReadString("Othe", "k", "d"), "v");  // the last character goes, whatever it is
  EXPECT_EQ(ini.ReadInteger("General", "num", 7), -42);
  EXPECT_EQ(ini.ReadInteger("General", "big", 7), 7);
  EXPECT_EQ(ini.ReadInteger("General", "neg", 7), INT32_MIN);
  EXPECT_EQ(ini.ReadInteger("General", "bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("General", "missing", 7), 7);
  EXPECT_TRUE(ini.ReadBool("General", "t", false));
  EXPECT_FALSE(ini.ReadBool("General", "f", true));
  EXPECT_TRUE(ini.ReadBool("General", "num", true));
  EXPECT_EQ(ini.FindSection("nope"), -1);
}

TEST_F(Ini, WritingPlacesKeysAndSections) {
  TMyIniFile ini("");
  ini.SetText("[A]\r\nx=1\r\n\r\n[B]\r\n");
  ini.WriteInteger("A", "y", 2);
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "x=1", "", "y=2", "[B]"}));
  ini.WriteString("b", "k", "v");
  ini.WriteString("S", "k", "line\nbreak");
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "x=1", "", "y=2", "[B]", "k=v", "", "[S]",
                                                  "k=line\\10break"}));
  ini.WriteString("a", "X", "one");  // same key, case of the last write
  EXPECT_EQ(ini.Lines()[1], "X=one");
  ini.Tidy();
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "X=one", "y=2", "", "[B]", "k=v", "",
                                                  "[S]", "k=line\\10break"}));
  EXPECT_FALSE(ini.UpdateFile());  // no file name

  TMyIniFile empty("");
  empty.WriteBool("N", "k", true);
  EXPECT_EQ(Lines(empty), (std::vector<std::string>{"", "[N]", "k=1"}));
}

TEST_F(Ini, AnIndentedSectionHeaderIsAHeaderForEveryOperation) {
  TMyIniFile ini("");
  ini.SetText("[A]\r\nx=1\r\n  [B]\r\ny=2\r\n");
  EXPECT_EQ(ini.ReadString("A", "y", "none"), "none");  // B's key is not A's
  EXPECT_EQ(ini.ReadString("B", "y", "none"), "2");
  ini.WriteString("A", "z", "3");
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "x=1", "z=3", "  [B]", "y=2"}));
  EXPECT_EQ(ini.ReadString("B", "z", "none"), "none");
  // A section line holds no key, even one written to look like a key line.
  ini.SetText("[A]\r\n [k=1\r\nk=2\r\n");
  EXPECT_EQ(ini.ReadString("A", "k", "none"), "none");
  EXPECT_EQ(ini.ReadString("k=", "k", "none"), "2");
  ini.EraseSection("B");
  ini.SetText("[A]\r\nx=1\r\n\t[B]\r\ny=2\r\n");
  ini.EraseSection("A");
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"\t[B]", "y=2"}));
}

TEST_F(Ini, EraseSection) {
  TMyIniFile ini("");
  ini.SetText("[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n\r\n[C]\r\nc=1\r\n");
  ini.EraseSection("b");  // its blank line before, and the one ending it, go too
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "a=1", "[C]", "c=1"}));
  ini.EraseSection("A");
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[C]", "c=1"}));
  ini.EraseSection("missing");
  ini.EraseSection("C");
  EXPECT_EQ(ini.Lines().Count(), 0);
}

// Reads a value by walking the lines as the file format defines it: the first
// section line of the name (trimmed, begins with "["), then its lines up to
// the next section line, the first whose text before "=" is the key.
std::string WalkTrim(const std::string& t) {
  size_t a = 0, b = t.size();
  while (a < b && static_cast<unsigned char>(t[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(t[b - 1]) < 33) --b;
  return t.substr(a, b - a);
}

bool WalkSame(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool WalkIsHeader(const std::string& line) {
  const std::string t = WalkTrim(line);
  return !t.empty() && t[0] == '[';
}

// The line of the first section of the name; -1 when there is none.
int32_t WalkSection(const TStringList& lines, const std::string& section) {
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string t = WalkTrim(lines[i]);
    if (!t.empty() && t[0] == '[' &&
        WalkSame(t.size() < 2 ? "" : t.substr(1, t.size() - 2), section))
      return i;
  }
  return -1;
}

bool WalkKeyLine(const std::string& line, const std::string& key) {
  const size_t eq = line.find('=');
  return eq != std::string::npos && eq > 0 && WalkSame(line.substr(0, eq), key);
}

std::string WalkRead(const TStringList& lines, const std::string& section, const std::string& key,
                     bool& found) {
  found = false;
  const int32_t s = WalkSection(lines, section);
  if (s < 0) return {};
  for (int32_t i = s + 1; i < lines.Count() && !WalkIsHeader(lines[i]); ++i) {
    if (WalkKeyLine(lines[i], key)) {
      found = true;
      return lines[i].substr(lines[i].find('=') + 1);
    }
  }
  return {};
}

TEST_F(Ini, LookUpsAnswerAsAWalkOverTheLinesAfterAnyEdits) {
  // Sections and keys that meet the rules' corners: case variants, a blank
  // before a key or a header, an "=" inside a key, a key that starts like a
  // header, an empty section name.
  const std::vector<std::string> sections = {"A", "a", "B", " C", "", "D]", "E"};
  const std::vector<std::string> keys = {"k", "K", "x", " k", "k=v", "[k", "", "long key"};
  std::mt19937 rng(12345);
  const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  TMyIniFile ini("");
  ini.SetText("top=1\r\n[A]\r\nk=0\r\n\r\n  [B]\r\nx=1\r\n[a]\r\nk=dup\r\n");
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 100);
    const std::string section = pick(sections);
    if (op < 70) {
      ini.WriteString(section, pick(keys), std::to_string(step));
    } else if (op < 80) {
      ini.EraseSection(section);
    } else if (op < 88) {
      ini.Tidy();
    } else if (op < 92) {
      ini.SetText(ini.Lines().Text());
    } else {
      ini.ReadString(section, pick(keys), "");
    }
    for (const auto& sec : sections) {
      for (const auto& key : keys) {
        bool found = false;
        const std::string walked = WalkRead(ini.Lines(), sec, key, found);
        std::string raw = "absent";
        if (found) raw = walked;
        const int32_t line = ini.FindKey(sec, key);
        const std::string indexed =
            line < 0 ? "absent" : ini.Lines()[line].substr(ini.Lines()[line].find('=') + 1);
        ASSERT_EQ(indexed, raw) << "step " << step << " [" << sec << "] " << key << "\n"
                                << ini.Lines().Text();
      }
    }
  }
}

// Writes a value by walking the lines as the file format defines it: into the
// first section of the name (appended with a blank line before it when there
// is none), over its first line of the key, else before the next section line
// or at the end.
void WalkWrite(TStringList& lines, const std::string& section, const std::string& key,
               const std::string& raw) {
  int32_t s = WalkSection(lines, section);
  if (s < 0) {
    lines.Add("");
    s = lines.Add("[" + section + "]");
  }
  int32_t i = s + 1;
  for (; i < lines.Count() && !WalkIsHeader(lines[i]); ++i) {
    if (WalkKeyLine(lines[i], key)) {
      lines.Put(i, key + "=" + raw);
      return;
    }
  }
  if (i < lines.Count()) {
    lines.Insert(i, key + "=" + raw);
  } else {
    lines.Add(key + "=" + raw);
  }
}

// Long runs of writes with nothing in between that needs the lines in their
// places, round many sections, mixed with reads, overwrites and the odd key
// or section the look-ups cannot follow: the lines, and the file saved from
// them, are those of the walk above, byte for byte.
TEST_F(Ini, WritesRoundTheSectionsGiveTheLinesOfAWalk) {
  const std::vector<std::string> sections = {"A", "a", "B", "C", "D", "E", "F", " G", "D]"};
  const std::vector<std::string> keys = {"k", "K", "x", "y", "long key", "z", "k=v", " k"};
  std::mt19937 rng(777);
  const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  const std::string start = "top=1\r\n[A]\r\nk=0\r\n\r\n  [B]\r\nx=1\r\n[a]\r\nk=dup\r\n";
  const std::string path = dir.File("walk.ini");
  ASSERT_TRUE(MyFile_SaveText(path, start, false));
  TMyIniFile ini(path);
  TStringList walk;
  walk.SetText(start);
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(rng() % 1000);
    const std::string section = pick(sections);
    const std::string key = op < 900 ? pick(keys) : "key" + std::to_string(step);
    if (op < 970) {
      const std::string value = std::to_string(step);
      ini.WriteString(section, key, value);
      WalkWrite(walk, section, key, value);
    } else if (op < 975) {
      ini.EraseSection(section);
      TMyIniFile erased("");
      erased.SetText(walk.Text());
      erased.EraseSection(section);
      walk.SetText(erased.Lines().Text());
    } else {
      bool found = false;
      const std::string raw = WalkRead(walk, section, key, found);
      EXPECT_EQ(ini.ReadString(section, key, "absent"), found && !raw.empty() ? raw : "absent")
          << "step " << step;
    }
    if (step % 1000 == 999) {
      ASSERT_EQ(ini.Lines().Text(), walk.Text()) << "step " << step;
    }
  }
  ASSERT_EQ(ini.Lines().Text(), walk.Text());
  ASSERT_TRUE(ini.UpdateFile());
  TMyIniFile tidy("");
  tidy.SetText(walk.Text());
  tidy.Tidy();
  std::string saved;
  ASSERT_TRUE(MyFile_LoadString(path, saved));
  EXPECT_EQ(saved, tidy.Lines().Text());
}

TEST_F(Ini, SavedOnlyWhenChangedAndTidied) {
  const std::string original = "\r\n[A]\r\n\r\nx=1\r\n[B]\r\ny=2\r\n";
  Write(P("s.ini"), original);
  {
    TMyIniFile ini(P("s.ini"));
    ini.ReadString("A", "x", "");
    ini.WriteInteger("A", "x", 1);  // the same line again
  }
  EXPECT_EQ(Read(P("s.ini")), original);
  {
    TMyIniFile ini(P("s.ini"));
    ini.WriteString("B", "z", "3");
  }
  EXPECT_EQ(Read(P("s.ini")), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=3\r\n");
  // A missing file is created when something was written.
  {
    TMyIniFile ini(P("new.ini"));
    EXPECT_EQ(ini.ReadString("A", "x", "def"), "def");
    ini.WriteString("A", "x", "v");
  }
  EXPECT_EQ(Read(P("new.ini")), "[A]\r\nx=v\r\n");
}

TEST_F(Ini, LoadsOtherEncodings) {
  // UTF-16 LE with mark: "[A]\r\nk=\u00e4\r\n"
  std::string bytes = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[A]\r\nk=\u00e4\r\n")) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  Write(P("u16.ini"), bytes);
  EXPECT_EQ(MyIni_ReadString(P("u16.ini"), "A", "k", ""), "\xC3\xA4");
  Write(P("bom.ini"), "\xEF\xBB\xBF[A]\r\nk=1\r\n");
  EXPECT_TRUE(MyIni_ReadBool(P("bom.ini"), "a", "K", false));
  EXPECT_FALSE(MyIni_ReadBool(P("missing.ini"), "a", "K", false));
  EXPECT_TRUE(MyIni_ReadBool(P("missing.ini"), "a", "K", true));
  EXPECT_FALSE(fs::exists(P("missing.ini")));
  EXPECT_EQ(Read(P("bom.ini")), "\xEF\xBB\xBF[A]\r\nk=1\r\n");  // one-shot reads never write
}

TEST_F(Ini, FailedSaveIsReportedAndRetriedLater) {
  fs::create_directory(P("blocked.ini"));  // a folder where the file should go
  TMyIniFile ini(P("blocked.ini"));
  ini.WriteString("A", "k", "v");
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_TRUE(ini.Modified());  // still unsaved
  fs::remove(P("blocked.ini"));
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(Read(P("blocked.ini")), "[A]\r\nk=v\r\n");
}

TEST_F(Ini, AFileThatCannotBeReadIsNeverWrittenOver) {
  // A pipe exists but is never read as a file; a save would replace it with
  // only the keys written since.
  ASSERT_EQ(mkfifo(P("pipe.ini").c_str(), 0600), 0);
  {
    TMyIniFile ini(P("pipe.ini"));
    EXPECT_EQ(ini.ReadString("A", "k", "default"), "default");
    ini.WriteString("A", "k", "v");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
  }  // nor when it is freed
  EXPECT_TRUE(fs::is_fifo(P("pipe.ini")));

  // Once the file can be read again, loading it makes saves possible again.
  fs::remove(P("pipe.ini"));
  Write(P("pipe.ini"), "[A]\r\nold=1\r\n");
  TMyIniFile ini(P("pipe.ini"));
  ASSERT_EQ(mkfifo(P("other.ini").c_str(), 0600), 0);
  EXPECT_FALSE(ini.LoadFromFile(P("other.ini")));  // another file does not block this one
  ini.WriteString("A", "k", "v");
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(Read(P("pipe.ini")), "[A]\r\nold=1\r\nk=v\r\n");
}

TEST_F(Ini, OneShotReadsFromManyThreads) {
  Write(P("t.ini"), "[A]\r\nk=v\r\n");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j) good += MyIni_ReadString(P("t.ini"), "A", "k", "") == "v";
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 400);
}

TEST_F(Ini, SimpleIniFormat) {
  Write(P("x.txt"), "  Statuscode=200\r\n\tUrl = x\r\nEmpty=\r\n[Sec]\r\nesc=a\\92\\10b\r\n");
  TMySimpleIni ini;
  EXPECT_TRUE(ini.LoadFromFile(P("x.txt")));
  EXPECT_EQ(ini.ReadString("statuscode", "d"), "200");
  EXPECT_EQ(ini.ReadInteger("StatusCode", -1), 200);
  EXPECT_EQ(ini.ReadString("Url", "d"), "d");  // "Url " is the key there
  EXPECT_EQ(ini.ReadString("Url ", "d"), "x");
  EXPECT_EQ(ini.ReadString("Empty", "d"), "");  // present but empty: not the default
  EXPECT_EQ(ini.ReadString("esc", "d"), "a\\\nb");
  EXPECT_EQ(ini.ReadInteger("missing", 5), 5);
  EXPECT_EQ(ini.ReadInteger("Empty", 5), 5);
  ini.WriteString("STATUSCODE", "404");
  ini.WriteString("new", "1\r\n2");
  EXPECT_EQ(ini.Lines()[0], "STATUSCODE=404");
  EXPECT_EQ(ini.Lines()[ini.Lines().Count() - 1], "new=1\\13\\102");
  EXPECT_EQ(MySimpleIni_ReadString(P("x.txt"), "url ", "d"), "x");
  EXPECT_EQ(MySimpleIni_ReadString(P("missing"), "url", "d"), "d");
  TMySimpleIni missing;
  EXPECT_FALSE(missing.LoadFromFile(P("missing")));
}

TEST_F(Ini, SimpleIniSectionLineIsWrittenOnce) {
  TMySimpleIni ini("Exchange");
  ini.WriteString("cmd", "check");
  EXPECT_EQ(ini.GetText(), "[Exchange]\r\ncmd=check\r\n");
  EXPECT_TRUE(ini.SaveToFile(P("e.txt")));
  TMySimpleIni again("EXCHANGE");
  EXPECT_TRUE(again.LoadFromFile(P("e.txt")));
  EXPECT_TRUE(again.SaveToFile(P("e.txt")));
  EXPECT_EQ(Read(P("e.txt")), "[Exchange]\r\ncmd=check\r\n");
  TMySimpleIni none;
  none.SetText("  a=1\n");
  EXPECT_EQ(none.GetText(), "a=1\r\n");
  EXPECT_FALSE(none.SaveToFile(P("no/such/folder/x")));
}

// Many keys written round a few sections, some written again with their
// letters in another case and some with values to escape: the file holds
// each section's keys in the order of their first writes, byte for byte.
TEST_F(Ini, ManyKeysRoundTheSectionsAreSavedInPlace) {
  const std::string path = P("many.ini");
  Write(path, "[Section1]\r\nold=1\r\n");
  constexpr int kKeys = 3000;
  const auto value = [](int i) {
    return i % 11 == 0 ? "v\\" + std::to_string(i) : "v" + std::to_string(i);
  };
  {
    TMyIniFile ini(path);
    for (int i = 0; i < kKeys; ++i)
      ini.WriteString("Section" + std::to_string(i % 3), "Key" + std::to_string(i), value(i));
    for (int i = 0; i < kKeys; i += 7)
      ini.WriteString("SECTION" + std::to_string(i % 3), "KEY" + std::to_string(i), "new");
    ASSERT_TRUE(ini.UpdateFile());
  }
  std::string expected;
  for (const int section : {1, 0, 2}) {
    expected += (expected.empty() ? "" : "\r\n") + std::string("[Section") +
                std::to_string(section) + "]\r\n";
    if (section == 1) expected += "old=1\r\n";
    for (int i = section; i < kKeys; i += 3) {
      expected += i % 7 == 0 ? "KEY" + std::to_string(i) + "=new"
                             : "Key" + std::to_string(i) + "=" + EscapeIniValue(value(i));
      expected += "\r\n";
    }
  }
  EXPECT_EQ(Read(path), expected);
}
