// Build-time generator of the routine table: scans the source folders for the
// one-line trace macro, checks that every routine name and identifier is
// unique, and writes a C++ unit that hands the tracer the dense index and the
// enciphered name of every routine.
//
//   mytracegen --out <file.cpp> --key <text> --root <folder> <subfolder>...
//
// Exit code 0 on success; 1 with "file:line: error: ..." lines on a clash or
// a malformed macro, so the build stops there.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"

namespace fs = std::filesystem;

namespace {

struct Use {
  std::string name;
  std::string file;
  int line = 0;
};

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A small C++ lexer: enough to skip comments, string and character literals
// (raw strings too) so that only real uses of the macro count.
class Scanner {
 public:
  Scanner(const std::string& text, const std::string& file, std::vector<Use>& uses,
          std::vector<std::string>& errors)
      : t_(text), file_(file), uses_(uses), errors_(errors) {}

  void Run() {
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == '/' && Peek(1) == '/') {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      } else if (c == '/' && Peek(1) == '*') {
        i_ += 2;
        while (i_ < t_.size() && !(t_[i_] == '*' && Peek(1) == '/')) Advance();
        i_ += 2;
      } else if (c == '"') {
        SkipQuoted('"');
      } else if (c == '\'') {
        SkipQuoted('\'');
      } else if (IsIdentChar(c)) {
        Token();
      } else {
        ++i_;
      }
    }
  }

 private:
  char Peek(size_t k) const { return i_ + k < t_.size() ? t_[i_ + k] : '\0'; }
  void Advance() {
    if (t_[i_] == '\n') ++line_;
    ++i_;
  }
  void SkipBlanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n'))
      Advance();
  }
  void SkipQuoted(char q) {
    ++i_;
    while (i_ < t_.size() && t_[i_] != q && t_[i_] != '\n') {
      if (t_[i_] == '\\') ++i_;
      ++i_;
    }
    if (i_ < t_.size() && t_[i_] == q) ++i_;
  }
  void SkipRaw() {
    // At the opening quote of R"delim( ... )delim".
    const size_t open = t_.find('(', i_);
    if (open == std::string::npos) {
      i_ = t_.size();
      return;
    }
    const std::string close = ")" + t_.substr(i_ + 1, open - i_ - 1) + "\"";
    const size_t end = t_.find(close, open);
    const size_t stop = end == std::string::npos ? t_.size() : end + close.size();
    while (i_ < stop) Advance();
  }
  void Token() {
    const size_t start = i_;
    const bool number = t_[i_] >= '0' && t_[i_] <= '9';
    while (i_ < t_.size() &&
           (IsIdentChar(t_[i_]) ||
            (number && (t_[i_] == '.' || (t_[i_] == '\'' && IsIdentChar(Peek(1)))))))
      ++i_;
    const std::string tok = t_.substr(start, i_ - start);
    if (!number && i_ < t_.size() && t_[i_] == '"' &&
        (tok == "R" || tok == "LR" || tok == "uR" || tok == "UR" || tok == "u8R")) {
      SkipRaw();
      return;
    }
    if (tok == "MY_TRACE") Macro();
  }
  void Macro() {
    const int line = line_;
    SkipBlanks();
    if (i_ >= t_.size() || t_[i_] != '(') return;
    ++i_;
    SkipBlanks();
    // The macro's own definition names a parameter, not a literal.
    if (i_ >= t_.size() || t_[i_] != '"') return;
    ++i_;
    std::string name;
    while (i_ < t_.size() && t_[i_] != '"' && t_[i_] != '\n' && t_[i_] != '\\') name += t_[i_++];
    if (i_ >= t_.size() || t_[i_] != '"') {
      Error(line, "MY_TRACE takes one plain string literal (no escapes, one line)");
      return;
    }
    ++i_;
    SkipBlanks();
    if (i_ >= t_.size() || t_[i_] != ')') {
      Error(line, "MY_TRACE takes one plain string literal, closed by ')'");
      return;
    }
    ++i_;
    if (name.empty()) {
      Error(line, "MY_TRACE with an empty routine name");
      return;
    }
    uses_.push_back({name, file_, line});
  }
  void Error(int line, const std::string& what) {
    errors_.push_back(file_ + ":" + std::to_string(line) + ": error: " + what);
  }

  const std::string& t_;
  const std::string& file_;
  std::vector<Use>& uses_;
  std::vector<std::string>& errors_;
  size_t i_ = 0;
  int line_ = 1;
};

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp";
}

std::string Hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llXull", static_cast<unsigned long long>(v));
  return buf;
}

std::string Generate(const std::vector<Use>& uses, const std::string& key) {
  std::vector<std::pair<int64_t, std::string>> rows;
  for (const auto& u : uses)
    rows.emplace_back(MyTraceId(u.name.c_str()), TraceEncipherName(u.name, key));
  std::sort(rows.begin(), rows.end());
  std::ostringstream o;
  o << "// Generated at build time by mytracegen from the trace lines of the sources.\n"
       "// Do not edit.\n"
       "#include <algorithm>\n#include <array>\n#include <cstdint>\n#include <string>\n\n"
       "#include \"tracing/myroutinetable.h\"\n#include \"tracing/mytrace.h\"\n\n"
       "namespace {\n\n"
       "struct RoutineEntry {\n  uint64_t id;\n  const char* name;\n};\n\n"
       "// Sorted by identifier as a signed number; the position is the dense index.\n"
       "constexpr std::array<RoutineEntry, "
    << rows.size() << "> kRoutines{{\n";
  for (const auto& [id, body] : rows)
    o << "    {" << Hex(static_cast<uint64_t>(id)) << ", \"" << body << "\"},\n";
  o << "}};\n\n"
       "int32_t Find(int64_t id) {\n"
       "  const auto it = std::lower_bound(\n"
       "      kRoutines.begin(), kRoutines.end(), id,\n"
       "      [](const RoutineEntry& e, int64_t v) { return static_cast<int64_t>(e.id) < v; });\n"
       "  if (it == kRoutines.end() || static_cast<int64_t>(it->id) != id) return -1;\n"
       "  return static_cast<int32_t>(it - kRoutines.begin());\n"
       "}\n\n"
       "int32_t RoutineIndex(int64_t id) {\n"
       "  if (id == -1) return static_cast<int32_t>(kRoutines.size());\n"
       "  return Find(id);\n"
       "}\n\n"
       "const char* RoutineRawName(int64_t id) {\n"
       "  const int32_t k = Find(id);\n"
       "  return k < 0 ? nullptr : kRoutines[static_cast<size_t>(k)].name;\n"
       "}\n\n"
       "std::string RoutineName(int64_t id) {\n"
       "  const char* name = RoutineRawName(id);\n"
       "  return name == nullptr ? std::string() : std::string(name);\n"
       "}\n\n"
       "}  // namespace\n\n"
       "int32_t MyRoutineTable_Count() { return static_cast<int32_t>(kRoutines.size()); }\n\n"
       "int32_t MyRoutineTable_Index(int64_t id) { return RoutineIndex(id); }\n\n"
       "std::string MyRoutineTable_Name(int64_t id) { return RoutineName(id); }\n\n"
       "void MyRoutineTable_Register() { RegisterRoutineTable(&RoutineIndex, &RoutineName, "
       "&RoutineRawName); }\n";
  return o.str();
}

int Usage() {
  std::cerr << "usage: mytracegen --out <file.cpp> --key <text> --root <folder> <subfolder>...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, key, root;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--out" || a == "--key" || a == "--root") && i + 1 < argc) {
      (a == "--out" ? out : a == "--key" ? key : root) = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      folders.push_back(a);
    }
  }
  if (out.empty() || root.empty() || folders.empty()) return Usage();

  std::vector<std::string> files;
  try {
    for (const auto& f : folders) {
      const fs::path dir = fs::path(root) / f;
      if (!fs::is_directory(dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && IsSource(e.path())) files.push_back(e.path().string());
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "mytracegen: error: cannot list the sources: " << e.what() << "\n";
    return 1;
  }
  std::sort(files.begin(), files.end());

  std::vector<Use> uses;
  std::vector<std::string> errors;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      errors.push_back(file + ": error: cannot read");
      continue;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Scanner(text, file, uses, errors).Run();
  }

  std::map<std::string, const Use*> byName;
  std::map<int64_t, const Use*> byId;
  for (const auto& u : uses) {
    const auto [n, fresh] = byName.emplace(u.name, &u);
    if (!fresh) {
      errors.push_back(u.file + ":" + std::to_string(u.line) + ": error: duplicate trace name \"" +
                       u.name + "\", first used at " + n->second->file + ":" +
                       std::to_string(n->second->line));
      continue;
    }
    const int64_t id = MyTraceId(u.name.c_str());
    if (id == -1) {
      errors.push_back(u.file + ":" + std::to_string(u.line) + ": error: trace name \"" + u.name +
                       "\" hashes to the reserved id -1; choose another name");
      continue;
    }
    const auto [d, freshId] = byId.emplace(id, &u);
    if (!freshId) {
      errors.push_back(u.file + ":" + std::to_string(u.line) + ": error: duplicate trace id " +
                       std::to_string(id) + " of \"" + u.name + "\" and \"" + d->second->name +
                       "\" (" + d->second->file + ":" + std::to_string(d->second->line) +
                       "); rename one of them");
    }
  }
  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << e << "\n";
    std::cerr << "mytracegen: routine table not written (" << errors.size() << " error"
              << (errors.size() == 1 ? "" : "s") << ")\n";
    return 1;
  }

  const std::string code = Generate(uses, key);
  // Unchanged output keeps its date, so nothing downstream rebuilds.
  {
    std::ifstream old(out, std::ios::binary);
    if (old) {
      const std::string before((std::istreambuf_iterator<char>(old)),
                               std::istreambuf_iterator<char>());
      if (before == code) return 0;
    }
  }
  const std::string temp = out + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o << code;
    if (!o.flush()) {
      std::cerr << "mytracegen: error: cannot write " << temp << "\n";
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(temp, out, ec);
  if (ec) {
    std::cerr << "mytracegen: error: cannot write " << out << ": " << ec.message() << "\n";
    return 1;
  }
  std::cout << "mytracegen: " << uses.size() << " routines\n";
  return 0;
}
