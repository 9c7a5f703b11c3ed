/*
 * Reads the code map appended behind the executable and turns run-time addresses into unit, line
 * and routine tokens, with libbacktrace debug information as a second source. MapBuildAppendix
 * writes the marker, a 16-digit zero-padded length and zlib data, and MapAppendixOffset finds and
 * checks that tail; TMyMapFile::Load inflates it once into line and routine tables sorted for the
 * binary searches in Lookup, which first subtracts the load base. One process-wide TMyMapFile from
 * TraceMapFile serves every annotation call. TraceSetForeignImageBase moves both the map lookup
 * and DebugLineInfo onto the image base of another run.
 */
#include "tracing/mymapfile.h"

#include <cxxabi.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "platform/myzlib.h"
#include "tracing/mytraceutils.h"

// libbacktrace ships with GCC; its three entry points are declared here so
// that no compiler-internal include folder is needed.
extern "C" {
struct backtrace_state;
typedef void (*backtrace_error_callback)(void* data, const char* msg, int errnum);
typedef int (*backtrace_full_callback)(void* data, uintptr_t pc, const char* filename, int lineno,
                                       const char* function);
typedef void (*backtrace_syminfo_callback)(void* data, uintptr_t pc, const char* symname,
                                           uintptr_t symval, uintptr_t symsize);
backtrace_state* backtrace_create_state(const char* filename, int threaded,
                                        backtrace_error_callback error_callback, void* data);
int backtrace_pcinfo(backtrace_state* state, uintptr_t pc, backtrace_full_callback callback,
                     backtrace_error_callback error_callback, void* data);
int backtrace_syminfo(backtrace_state* state, uintptr_t addr, backtrace_syminfo_callback callback,
                      backtrace_error_callback error_callback, void* data);
}

namespace {

// Set in the reporter: addresses come from the crashed copy of the program,
// whose image lay elsewhere.
std::atomic<uint64_t> ForeignBase{0};

// kLengthDigits is the width of the decimal length field after the marker; kMinimumAppendix is the
// least number of bytes, digits included, the reader accepts after the marker.
constexpr size_t kLengthDigits = 16;
constexpr size_t kMinimumAppendix = 1000;

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// dl_iterate_phdr callback: stores the load bias of the first object visited and returns 1 so the
// walk stops after it.
int FirstImageBase(dl_phdr_info* info, size_t, void* data) {
  *static_cast<uint64_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the program itself
}

backtrace_state* DebugState() {
  // Created once under the thread-safe static initialisation; creation errors are swallowed, and
  // an unknown exe path passes nullptr so libbacktrace chooses the file itself.
  static backtrace_state* state = [] {
    const std::string exe = MyPlatform_ExePath();
    // threaded = 1: looked up from the trace thread, error paths and the reporter.
    return backtrace_create_state(
        exe.empty() ? nullptr : exe.c_str(), 1, [](void*, const char*, int) {}, nullptr);
  }();
  return state;
}

}  // namespace

// Examples: "$00401A2F" drops the "$" and yields 0x401A2F; an empty text, 17 digits or "0x10"
// (stops at 'x') return false.
bool TraceParseHexAddress(std::string_view text, uint64_t& value) {
  value = 0;
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  if (text.empty() || text.size() > 16) return false;
  for (char c : text) {
    int v = 0;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      return false;
    value = value << 4 | static_cast<uint64_t>(v);
  }
  return true;
}

std::string TraceDemangle(const char* name) {
  if (name == nullptr) return {};
  int status = -1;
  // __cxa_demangle mallocs its result and sets status 0 only on success; a C name such as "main"
  // fails and comes back unchanged, and free(nullptr) does nothing.
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);
  return out;
}

std::string MapMarker() {
  // Built at run time so that the marker never stands in the program's own
  // bytes: the last occurrence in the file is then always the appended one.
  std::string m = "\x01KORVEL";
  m += "-CODEMAP-1\x02";
  return m;
}

// Example: a map compressing to 300 bytes is padded to 984, so the appendix is the marker,
// "0000000000000984" and 984 bytes, giving exactly the 1000 bytes the reader requires. An empty
// result means compression failed.
std::string MapBuildAppendix(std::string_view mapText) {
  std::string packed = MyZlib_Compress(mapText, 9);
  if (packed.empty()) return {};
  // The reader wants at least 1000 bytes behind the marker; zlib ignores
  // anything after its stream's end, so a short map is padded.
  if (packed.size() + kLengthDigits < kMinimumAppendix)
    packed.resize(kMinimumAppendix - kLengthDigits, '\0');
  std::string length = std::to_string(packed.size());
  length.insert(0, kLengthDigits - length.size(), '0');
  return MapMarker() + length + packed;
}

// Only the last marker counts, and its length field must equal every byte after the digits, so an
// appendix followed by any other bytes is rejected; the return value is the marker's offset.
size_t MapAppendixOffset(std::string_view bytes) {
  const std::string marker = MapMarker();
  const size_t at = bytes.rfind(marker);
  if (at == std::string_view::npos) return std::string_view::npos;
  const std::string_view rest = bytes.substr(at + marker.size());
  if (rest.size() < kMinimumAppendix) return std::string_view::npos;
  const std::string_view digits = rest.substr(0, kLengthDigits);
  if (!AllDigits(digits)) return std::string_view::npos;
  const uint64_t length = std::strtoull(std::string(digits).c_str(), nullptr, 10);
  if (length < kMinimumAppendix - kLengthDigits || length != rest.size() - kLengthDigits)
    return std::string_view::npos;
  return at;
}

// The extension is dropped only when the last dot follows the last slash: "/opt/prog.exe" checks
// "/opt/prog.dbg", while "/opt/a.b/prog" checks "/opt/a.b/prog.dbg".
TMyMapFile::TMyMapFile(std::string fileName) : FFileName(std::move(fileName)) {
  std::string dbg = FFileName;
  const size_t slash = dbg.rfind('/');
  const size_t dot = dbg.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) dbg.resize(dot);
  HasDebugFile = MyPlatform_FileExists(dbg + ".dbg");
}

// call_once lets the first caller load while concurrent callers wait; true only when at least one
// address record was parsed, which Lookup relies on before reading LineItems.back().
bool TMyMapFile::Loaded() {
  std::call_once(FLoadOnce, [this] { Load(); });
  return !LineItems.empty();
}

void TMyMapFile::Load() {
  std::string bytes;
  if (!TraceLoadBytes(FFileName, bytes)) return;
  const size_t at = MapAppendixOffset(bytes);
  if (at == std::string::npos) return;
  // Skips the marker and the 16 length digits to reach the zlib stream; the file bytes are
  // released right after.
  std::string text = TraceInflate(std::string_view(bytes).substr(at + MapMarker().size() + 16));
  bytes = {};
  // The inflated text must start with this unit line, otherwise the map is treated as absent.
  if (text.rfind("u[$1:", 0) != 0) return;
  int32_t unit = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == 'u') {
      UnitNames.push_back(line.substr(1));
      unit = static_cast<int32_t>(UnitNames.size()) - 1;
    } else if (unit < 0) {
      continue;
    } else if (line[0] == 'p') {
      // The first field becomes the routine token and the remainder its first line, 0 when it does
      // not parse.
      std::string rest = line.substr(1);
      std::string token = TraceCutField(rest);
      ProcItems.push_back({unit, static_cast<int32_t>(TraceStrToInt(rest, 0)), std::move(token)});
    } else {
      std::string rest = line;
      const std::string address = TraceCutField(rest);
      // Records whose address field is not all decimal digits are dropped.
      if (!AllDigits(address)) continue;
      LineItems.push_back({std::strtoull(address.c_str(), nullptr, 10), unit,
                           static_cast<int32_t>(TraceStrToInt(rest, 0))});
    }
  }
  // At one address the end of a run sorts before the start of the next, so
  // an address behind it finds the new run.
  std::stable_sort(LineItems.begin(), LineItems.end(), [](const LineItem& a, const LineItem& b) {
    if (a.address != b.address) return a.address < b.address;
    if ((a.line == 0) != (b.line == 0)) return a.line == 0;
    return a.unit < b.unit;
  });
  // Ordered by unit then first line so Lookup can find a routine with one upper_bound over (unit,
  // line).
  std::sort(ProcItems.begin(), ProcItems.end(), [](const ProcItem& a, const ProcItem& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.firstLine < b.firstLine;
  });
}

bool TMyMapFile::Lookup(const std::string& addressText, std::string& unit, std::string& routine,
                        std::string& line) {
  unit.clear();
  routine.clear();
  line.clear();
  uint64_t d = 0;
  if (!TraceParseHexAddress(TraceTrim(addressText), d) || !Loaded()) return false;
  if (d < FLoadBase) return false;
  d -= FLoadBase;
  if (LineItems.back().address < d) return false;
  // The last record below d: the code of a return address lies before it.
  auto it = std::lower_bound(LineItems.begin(), LineItems.end(), d,
                             [](const LineItem& r, uint64_t v) { return r.address < v; });
  if (it == LineItems.begin()) return false;
  --it;
  // An end-of-run record means d lies in a gap between runs of known code.
  if (it->line <= 0) return false;
  // When the next record belongs to another unit the run was never closed, so the address is not
  // trusted.
  if (std::next(it) != LineItems.end() && std::next(it)->unit != it->unit) return false;
  unit = UnitNames[static_cast<size_t>(it->unit)];
  line = std::to_string(it->line);
  // The routine whose first line is the nearest at or before the line; a
  // routine's own first line belongs to it, not to the one above.
  auto p = std::upper_bound(ProcItems.begin(), ProcItems.end(), std::make_pair(it->unit, it->line),
                            [](const std::pair<int32_t, int32_t>& v, const ProcItem& r) {
                              return v.first != r.unit ? v.first < r.unit : v.second < r.firstLine;
                            });
  // No earlier routine in the same unit leaves the routine empty while the lookup still succeeds.
  if (p != ProcItems.begin() && std::prev(p)->unit == it->unit) routine = std::prev(p)->token;
  return true;
}

uint64_t TraceImageBase() {
  // Computed once; stays 0 when dl_iterate_phdr visits nothing.
  static const uint64_t base = [] {
    uint64_t b = 0;
    dl_iterate_phdr(FirstImageBase, &b);
    return b;
  }();
  return base;
}

TMyMapFile& TraceMapFile() {
  // Made once and never deleted, so the reference stays valid for late error paths.
  static auto* map = [] {
    auto* m = new TMyMapFile(MyPlatform_ExePath());
    m->SetLoadBase(TraceImageBase());
    if (!m->HasDebugFile) {
      // Debug information inside the program counts as a debug file.
      TDebugLineInfo info;
      // Probes an address inside this program's own code (+1 because DebugLineInfo looks one byte
      // back); a resolved file name shows the executable carries debug information.
      m->HasDebugFile = DebugLineInfo(reinterpret_cast<uint64_t>(&TraceImageBase) + 1, info) &&
                        !info.file.empty();
    }
    return m;
  }();
  return *map;
}

// The first call triggers the one-time load of the appended map.
bool HasAppendedMap() { return TraceMapFile().Loaded(); }

// Both the map reader and DebugLineInfo must shift addresses, so the base is set in both places.
void TraceSetForeignImageBase(uint64_t base) {
  TraceMapFile().SetLoadBase(base);
  ForeignBase.store(base);
}

std::string MapTraceAnnotation(const std::string& addressText) {
  std::string unit, routine, line;
  if (!TraceMapFile().Lookup(addressText, unit, routine, line) || line.empty()) return {};
  return " (" + line + ")";
}

std::string MapAddressText(const std::string& addressText) {
  std::string unit, routine, line;
  if (!TraceMapFile().Lookup(addressText, unit, routine, line) || unit.empty()) return {};
  std::string out = unit;
  if (!line.empty()) out += " (" + line + ")";
  // Example: "unitToken (17) - routineToken", or just "unitToken (17)" when no routine precedes
  // the line.
  if (!routine.empty()) out += " - " + routine;
  return out;
}

bool DebugLineInfo(uint64_t address, TDebugLineInfo& info) {
  info = {};
  backtrace_state* state = DebugState();
  if (state == nullptr || address == 0) return false;
  const uint64_t foreign = ForeignBase.load();
  // Example: a crashed run based at 0x7f0000000000 reporting 0x7f0000001234 is looked up as this
  // run's base + 0x1234; addresses below the foreign base are rejected.
  if (foreign != 0) {
    if (address < foreign) return false;
    address = address - foreign + TraceImageBase();
  }
  struct Found {
    TDebugLineInfo* info;
    bool any;
  } found{&info, false};
  // address - 1 keeps a return address inside the call instruction rather than on the next line.
  backtrace_pcinfo(
      state, static_cast<uintptr_t>(address - 1),
      [](void* data, uintptr_t, const char* file, int line, const char* function) -> int {
        auto* f = static_cast<Found*>(data);
        // Returning 0 lets libbacktrace move on to the next frame when this one has nothing.
        if (file == nullptr && function == nullptr) return 0;
        std::string name = file != nullptr ? file : "";
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        f->info->file = name;
        f->info->line = line;
        f->info->routine = TraceDemangle(function);
        f->any = true;
        return 1;  // the innermost (inlined) place is the most precise
      },
      [](void*, const char*, int) {}, &found);
  if (!found.any) {
    backtrace_syminfo(
        state, static_cast<uintptr_t>(address - 1),
        [](void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
          auto* f = static_cast<Found*>(data);
          if (symname == nullptr) return;
          f->info->routine = TraceDemangle(symname);
          f->any = true;
        },
        [](void*, const char*, int) {}, &found);
  }
  return found.any;
}
