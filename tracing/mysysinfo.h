#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The block of twelve labelled lines that begins every error log and every
// trace log written with system information. Safe to build from any thread:
// it reads /proc, /etc/os-release, uname and values cached on the GUI thread.

// Run at the unit's start: the time the uptime line counts from; the lines
// that do not change are kept for the crash handler.
void SysInfo_Start();
std::string GetSystemInfoText();

// For the crash handler, which may neither lock nor allocate: what the block
// needs, as blocks of the crash record ("sys-" keys), read now where it
// changes. The reporter makes the block from them.
void SysInfo_WriteForCrash(int fd);
bool SysInfoIsRecordKey(const std::string& key);
// The block from the record's fields.
std::string SysInfoTextFromRecord(const std::map<std::string, std::string>& fields);

// The operating system's name and kernel for the block ("Windows" line),
// e.g. "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)".
std::string GetWindowsVersionText();
// Kernel major * 1000 + minor, cached; 0 when unknown.
int32_t GetWindowsBuildNumber();
// Every supported system counts as the current generation.
int32_t GetWindowsVersionNumber();

// Set by the GUI at start and on screen changes; QScreen is not safe off the
// GUI thread, so the block only reads these copies.
void SysInfoSetDisplayMode(int32_t width, int32_t height, int32_t depth);
// Text added after the twelfth line of every report; logins inside addresses
// are removed before it is kept.
void SysInfoSetReportInfo(const std::string& text);
std::string SysInfoReportInfo();

// Pieces of the block, exposed for their rules.
std::string SysInfoSizeText(uint64_t bytes);
// startTime and now in the system's date-time (days); "0ms" when start is 0.
std::string SysInfoUptimeText(double startTime, double now);
std::string SysInfoDateTimeText(double t);
// The processor line from the text of /proc/cpuinfo.
std::string SysInfoProcessorText(std::string_view cpuinfo);
// The sum of anonymous mappings that can be used and the largest gap between
// mappings, from the text of /proc/self/maps.
struct TSysInfoAddressSpace {
  uint64_t allocated = 0;
  uint64_t largestFree = 0;
};
TSysInfoAddressSpace SysInfoAddressSpace(std::string_view maps);
// "available/total MB (free/total)" from the text of /proc/meminfo.
std::string SysInfoMemoryText(std::string_view meminfo);
// The command line rebuilt from the arguments (program first); empty when it
// is only the program's own full path.
std::string SysInfoCommandLine(const std::vector<std::string>& args, const std::string& exePath);
// Removes "user:password@" from every address in the text.
std::string TraceStripUrlLogins(std::string_view text);
