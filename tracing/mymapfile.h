#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The code map appended behind the executable by the build's map tool:
//   marker, 16 decimal digits giving the length of the rest, zlib data.
// The inflated text holds lines "u<unit token>", "p<routine token>\t<first
// line>" and "<address>\t<line>" records of the unit above; addresses are
// offsets from the image base, line 0 ends a run of code.
std::string MapMarker();
// The part to append for a map text (marker, length, compressed text).
std::string MapBuildAppendix(std::string_view mapText);
// Where the appended part of a file's bytes begins; npos when it has none
// that checks.
size_t MapAppendixOffset(std::string_view fileBytes);

class TMyMapFile {
 public:
  // fileName: the executable whose appended map is read at the first lookup.
  explicit TMyMapFile(std::string fileName);
  TMyMapFile(const TMyMapFile&) = delete;
  TMyMapFile& operator=(const TMyMapFile&) = delete;

  // addressText: 16 hexadecimal digits of a run-time address. The image base
  // is taken off first. False (all answers empty) when the map does not know it.
  bool Lookup(const std::string& addressText, std::string& unit, std::string& routine,
              std::string& line);
  // The run-time image base taken off before a lookup (the reporter sets the
  // crashed process's base).
  void SetLoadBase(uint64_t base) { FLoadBase = base; }
  uint64_t LoadBase() const { return FLoadBase; }
  bool Loaded();

  // A ".dbg" file beside the executable, or debug information in it.
  bool HasDebugFile = false;

 private:
  struct LineItem {
    uint64_t address;
    int32_t unit;
    int32_t line;
  };
  struct ProcItem {
    int32_t unit;
    int32_t firstLine;
    std::string token;
  };
  void Load();

  std::string FFileName;
  uint64_t FLoadBase = 0;
  std::once_flag FLoadOnce;
  std::vector<LineItem> LineItems;
  std::vector<ProcItem> ProcItems;
  std::vector<std::string> UnitNames;
};

// 1 to 16 hexadecimal digits, with or without a leading "$".
bool TraceParseHexAddress(std::string_view text, uint64_t& value);
// A C++ symbol name made readable; the name itself when it is no C++ name.
std::string TraceDemangle(const char* name);

// The running program's image base (0 when unknown).
uint64_t TraceImageBase();
// For addresses of another run of this program (the crash reporter): the
// image base that run had.
void TraceSetForeignImageBase(uint64_t base);
// The reader of the running program, made at the first use.
TMyMapFile& TraceMapFile();
// The running program carries an appended map (decided once).
bool HasAppendedMap();
// " (" + line + ")" when the map knows the address, else empty.
std::string MapTraceAnnotation(const std::string& addressText);
// unit token, " (" + line + ")" when there is a line, " - " + routine token
// when there is one; empty when the map gives no unit.
std::string MapAddressText(const std::string& addressText);

// Debug line information of the running program for a code address (a
// return address is looked up one byte back). False when there is none.
struct TDebugLineInfo {
  std::string routine;
  std::string file;  // without folder
  int32_t line = 0;
};
bool DebugLineInfo(uint64_t address, TDebugLineInfo& info);
