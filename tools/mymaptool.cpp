// Build-time map tool: reads the line table and the routine symbols of a
// freshly linked program (binutils objdump and nm), writes the code map with
// enciphered unit and routine names, and appends it behind the program. A map
// appended before is replaced.
//
//   mymaptool --exe <program> --key <text> [--objdump <path>] [--nm <path>]
//
// Exit code 0 on success; 1 with a message when a step fails.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tracing/mymapfile.h"
#include "tracing/mytracecipher.h"

namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool RunCapture(const std::string& command, std::string& output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  return pclose(pipe) == 0;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The demangled name without its parameter list and qualifiers.
std::string RoutineName(std::string name) {
  for (const char* suffix : {" const", " volatile", " &", " &&"}) {
    const size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
      name.resize(name.size() - n);
  }
  if (name.empty() || name.back() != ')') return name;
  int depth = 0;
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return i > 0 ? name.substr(0, i) : name;
  }
  return name;
}

struct Record {
  uint64_t address;
  int line;  // 0: end of a run of code
};

struct Unit {
  std::vector<Record> records;
  std::map<std::string, int> routines;  // name -> first line
};

}  // namespace

int main(int argc, char** argv) {
  std::string exe, key, objdump = "objdump", nm = "nm";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--exe")
      exe = argv[i + 1];
    else if (a == "--key")
      key = argv[i + 1];
    else if (a == "--objdump")
      objdump = argv[i + 1];
    else if (a == "--nm")
      nm = argv[i + 1];
  }
  if (exe.empty()) {
    std::cerr << "mymaptool: --exe is missing\n";
    return 1;
  }

  // Line table: "<file> <line> 0x<address> [view] [x]"; "-" as the line ends a run.
  std::string lines;
  if (!RunCapture(objdump + " --dwarf=decodedline --wide " + Quote(exe) + " 2>/dev/null", lines)) {
    std::cerr << "mymaptool: objdump failed on " << exe << "\n";
    return 1;
  }
  std::map<std::string, Unit> units;
  std::map<uint64_t, std::pair<std::string, int>> firstLineAt;
  {
    // A unit is a compilation unit ("CU: <source>:"). Lines of code inlined
    // from headers are left out: such an address takes the unit's line
    // before it, the line in the unit's own source that the code belongs to.
    std::istringstream in(lines);
    std::string line, unit;
    while (std::getline(in, line)) {
      if (line.rfind("CU: ", 0) == 0 && line.size() > 5 && line.back() == ':') {
        unit = BaseName(line.substr(4, line.size() - 5));
        continue;
      }
      const std::vector<std::string> t = Split(line);
      if (unit.empty() || t.size() < 3 || t[2].rfind("0x", 0) != 0) continue;
      const bool end = t[1] == "-";
      if (!end && t[1].find_first_not_of("0123456789") != std::string::npos) continue;
      if (!end && BaseName(t[0]) != unit) continue;
      const uint64_t address = std::stoull(t[2], nullptr, 16);
      const int number = end ? 0 : std::stoi(t[1]);
      // Of several records at one address the last one holds.
      auto& records = units[unit].records;
      if (!records.empty() && records.back().address == address && records.back().line != 0)
        records.back().line = number;
      else
        records.push_back({address, number});
      if (!end) firstLineAt.emplace(address, std::make_pair(unit, number));
    }
  }
  if (units.empty()) {
    std::cerr << "mymaptool: " << exe << " has no line table\n";
    return 1;
  }

  // Routines: "<address> <type> <demangled name>"; the unit and first line
  // are those of the line record at the routine's address.
  std::string symbols;
  if (!RunCapture(nm + " --defined-only -C " + Quote(exe) + " 2>/dev/null", symbols)) {
    std::cerr << "mymaptool: nm failed on " << exe << "\n";
    return 1;
  }
  {
    std::istringstream in(symbols);
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() < 20 || line[16] != ' ' || line[18] != ' ') continue;
      const char type = line[17];
      if (type != 'T' && type != 't' && type != 'W' && type != 'w') continue;
      const uint64_t address = std::stoull(line.substr(0, 16), nullptr, 16);
      const auto at = firstLineAt.find(address);
      if (at == firstLineAt.end()) continue;
      const std::string name = RoutineName(line.substr(19));
      auto& routines = units[at->second.first].routines;
      routines.emplace(name, at->second.second);
    }
  }

  std::string text;
  for (const auto& [name, unit] : units) {
    text += "u[$1:" + TraceEncipherName(name, key) + "]\n";
    for (const auto& [routine, first] : unit.routines)
      text += "p[$1:" + TraceEncipherName(routine, key) + "]\t" + std::to_string(first) + "\n";
    for (const Record& r : unit.records)
      text += std::to_string(r.address) + "\t" + std::to_string(r.line) + "\n";
  }
  const std::string appendix = MapBuildAppendix(text);
  if (appendix.empty()) {
    std::cerr << "mymaptool: compression failed\n";
    return 1;
  }

  std::string bytes;
  {
    std::ifstream in(exe, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::cerr << "mymaptool: cannot read " << exe << "\n";
      return 1;
    }
  }
  std::error_code ec;
  const size_t old = MapAppendixOffset(bytes);
  if (old != std::string::npos) std::filesystem::resize_file(exe, old, ec);
  if (ec) {
    std::cerr << "mymaptool: cannot cut the old map off " << exe << "\n";
    return 1;
  }
  std::ofstream out(exe, std::ios::binary | std::ios::app);
  out.write(appendix.data(), static_cast<std::streamsize>(appendix.size()));
  out.close();
  if (!out) {
    std::cerr << "mymaptool: cannot append the map to " << exe << "\n";
    return 1;
  }
  return 0;
}
