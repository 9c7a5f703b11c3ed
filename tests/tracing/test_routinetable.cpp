#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "tracing/myroutinetable.h"
#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"

namespace {

const char kKey[] = "fixture-key";

// Two names with the same 64-bit FNV-1a identifier, found by a collision search.
#define COLLIDING_NAME_1 "Z5de8c662063b091"
#define COLLIDING_NAME_2 "Z5916a76803abaff"
static_assert(MyTraceId(COLLIDING_NAME_1) == MyTraceId(COLLIDING_NAME_2));

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct GenResult {
  int exitCode = -1;
  std::string errors;
  std::string output;
};

// Runs the generator over the given sub-folders of root.
GenResult RunGenerator(const testsupport::TempDir& dir, const std::string& root,
                       const std::string& folders) {
  const std::string out = dir.File("table.cpp");
  const std::string err = dir.File("stderr.txt");
  std::filesystem::remove(out);
  const std::string cmd = std::string("'") + MYTRACEGEN_PATH + "' --out '" + out + "' --key " +
                          kKey + " --root '" + root + "' " + folders + " >/dev/null 2>'" + err +
                          "'";
  const int status = std::system(cmd.c_str());
  GenResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.errors = ReadFile(err);
  r.output = ReadFile(out);
  return r;
}

struct Row {
  int64_t id;
  std::string body;
};

std::vector<Row> Rows(const std::string& code) {
  std::vector<Row> rows;
  const std::regex row(R"re(\{0x([0-9A-F]{16})ull, "([^"]*)"\})re");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), row); it != std::sregex_iterator();
       ++it)
    rows.push_back(
        {static_cast<int64_t>(std::stoull((*it)[1].str(), nullptr, 16)), (*it)[2].str()});
  return rows;
}

TEST(RoutineTableGenerator, FindsEveryRealTraceLineAndNothingElse) {
  testsupport::TempDir dir;
  const std::string root = dir.File("src");
  WriteFile(root + "/foundation/a.cpp",
            "#include \"tracing/mytrace.h\"\n"
            "void A() {\n  MY_TRACE(\"Alpha\");\n}\n"
            "void B() { MY_TRACE ( \"TMyIniFile::ReadString\" ) ; }\n"
            "// MY_TRACE(\"InLineComment\");\n"
            "/* MY_TRACE(\"InBlockComment\");\n */\n"
            "const char* s = \"MY_TRACE(\\\"InString\\\")\";\n"
            "const char* r = R\"x(MY_TRACE(\"InRawString\"))x\";\n"
            "const char q = '\"'; int n = 1'000'000;\n"
            "void C() { MY_TRACE(\"Gamma\"); }\n");
  WriteFile(root + "/foundation/deep/b.h",
            "#define MY_TRACE(name) nothing\ninline void D() { MY_TRACE(\"Delta\"); }\n");
  WriteFile(root + "/notscanned/c.cpp", "void E() { MY_TRACE(\"Epsilon\"); }\n");
  WriteFile(root + "/foundation/notes.txt", "MY_TRACE(\"InText\")\n");

  const GenResult r = RunGenerator(dir, root, "foundation missingfolder");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const auto rows = Rows(r.output);
  std::vector<std::string> names;
  for (const auto& row : rows) {
    const std::string name = DecipherName(row.body, kKey);
    EXPECT_EQ(row.id, MyTraceId(name.c_str())) << name;
    EXPECT_EQ(row.body.find(name), std::string::npos);  // the plain name is not in the table
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Delta", "Gamma", "TMyIniFile::ReadString"}));
  // Dense indexes follow the signed order of the ids.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].id, rows[i].id);
  EXPECT_NE(r.output.find("void MyRoutineTable_Register()"), std::string::npos);
}

TEST(RoutineTableGenerator, RejectsClashesAndMalformedLines) {
  struct Case {
    const char* what;
    std::string a;
    std::string b;
    std::string message;
  } cases[] = {
      {"same name in two files", "void A() { MY_TRACE(\"Alpha\"); }\n",
       "\nvoid B() { MY_TRACE(\"Alpha\"); }\n", "b.cpp:2: error: duplicate trace name \"Alpha\""},
      {"same name twice in a file",
       "void A() { MY_TRACE(\"X\"); }\nvoid B() { MY_TRACE(\"X\"); }\n", "",
       "a.cpp:2: error: duplicate trace name \"X\""},
      {"same id", "void A() { MY_TRACE(\"" COLLIDING_NAME_1 "\"); }\n",
       "void B() { MY_TRACE(\"" COLLIDING_NAME_2 "\"); }\n", "error: duplicate trace id"},
      {"escape in the name", "void A() { MY_TRACE(\"a\\\"b\"); }\n", "",
       "a.cpp:1: error: MY_TRACE takes one plain string literal"},
      {"two literals", "void A() { MY_TRACE(\"a\" \"b\"); }\n", "",
       "a.cpp:1: error: MY_TRACE takes one plain string literal"},
      {"empty name", "void A() { MY_TRACE(\"\"); }\n", "",
       "error: MY_TRACE with an empty routine name"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const std::string root = dir.File("src");
    WriteFile(root + "/app/a.cpp", c.a);
    WriteFile(root + "/helper/b.cpp", c.b);
    const GenResult r = RunGenerator(dir, root, "app helper");
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.what << ": " << r.errors;
    EXPECT_EQ(r.output, "") << c.what << ": no table is written";
  }
}

TEST(RoutineTableGenerator, NameCipherRoundTrip) {
  using S = std::string;
  for (const S& name : {S("A"), S("TMyTimeout::SetSeconds"), S("MyFile_SaveString"),
                        S("TfrmMain::ActionCheckAllExecute"), S(300, 'n')}) {
    for (const S& key : {S(), S("k"), S("korvel-routine-table"), S(64, 'K')}) {
      const std::string body = TraceEncipherName(name, key);
      EXPECT_EQ(body.find_first_of(" \r\n\t]"), std::string::npos);  // fits in a "[$1:...]" token
      EXPECT_EQ(DecipherName(body, key), name) << name << " / " << key;
    }
    const std::string body = TraceEncipherName(name, "right key");
    EXPECT_EQ(DecipherName(body, "wrong key"), body);
    std::string damaged = body;
    damaged.back() = damaged.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(DecipherName(damaged, "right key"), damaged);
  }
  EXPECT_EQ(DecipherName("no check here", "k"), "no check here");
}

TEST(RoutineTable, GeneratedTableAnswersTheTracer) {
  const int32_t n = MyRoutineTable_Count();
  EXPECT_EQ(MyRoutineTable_Index(-1), n);
  EXPECT_LT(MyRoutineTable_Index(MyTraceId("Not a routine of this program")), 0);
  EXPECT_EQ(MyRoutineTable_Name(MyTraceId("Not a routine of this program")), "");
}

}  // namespace
