#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tracing/mysysinfo.h"
#include "tracing/mytraceutils.h"
#include "tracing/myversion.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

TEST(SysInfo, SizeText) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1023.99 KB"},
      {1048576, "1.00 MB"},
      {1073741824ull, "1.00 GB"},
      {5ull * 1073741824ull + 536870912ull, "5.50 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SysInfoSizeText(c.bytes), c.text) << c.bytes;
}

TEST(SysInfo, UptimeText) {
  const double start = TraceEncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
  const double second = 1.0 / 86400;
  const struct {
    double start;
    double seconds;
    const char* text;
  } cases[] = {
      {0, 100, "0ms"},           {start, 5, "5 seconds"},     {start, 59, "59 seconds"},
      {start, 60, "1 minutes"},  {start, 3599, "59 minutes"}, {start, 3600, "1 hours"},
      {start, -7300, "2 hours"},  // a clock set back counts its distance
  };
  for (const auto& c : cases)
    EXPECT_EQ(SysInfoUptimeText(c.start, start + c.seconds * second), c.text) << c.seconds;
}

TEST(SysInfo, ProcessorFromCpuinfo) {
  auto cpuinfo = [](int n, const std::string& name) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += "processor\t: " + std::to_string(i) + "\nvendor_id\t: X\nmodel name\t: " + name + "\n\n";
    return s;
  };
  EXPECT_EQ(SysInfoProcessorText(cpuinfo(1, "Intel(R)  Core(TM)   i5 CPU")),
            "Intel(R) Core(TM) i5 CPU");
  EXPECT_EQ(SysInfoProcessorText(cpuinfo(8, "AMD Ryzen 7")), "8x AMD Ryzen 7");
  EXPECT_EQ(SysInfoProcessorText(cpuinfo(20, "AMD Ryzen 9")), "16x AMD Ryzen 9");
  EXPECT_EQ(SysInfoProcessorText("processor : 0\n"), "");
}

TEST(SysInfo, AddressSpaceFromMaps) {
  const std::string maps =
      "555555554000-555555556000 r--p 00000000 08:01 123 /usr/bin/prog\n"
      "555555556000-555555558000 r-xp 00002000 08:01 123 /usr/bin/prog\n"
      "555555560000-555555570000 rw-p 00000000 00:00 0 [heap]\n"
      "7ffff0000000-7ffff0001000 rw-p 00000000 00:00 0 \n"
      "7ffff0001000-7ffff4000000 ---p 00000000 00:00 0 \n"
      "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0 [stack]\n"
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
  const TSysInfoAddressSpace s = SysInfoAddressSpace(maps);
  EXPECT_EQ(s.allocated, 0x10000u + 0x1000u + 0x21000u);  // heap, anonymous, stack; not ---p
  EXPECT_EQ(s.largestFree, 0x7ffff0000000ull - 0x555555570000ull);
}

TEST(SysInfo, MemoryFromMeminfo) {
  EXPECT_EQ(SysInfoMemoryText("MemTotal:       16384000 kB\nMemFree:  1 kB\n"
                              "MemAvailable:    8192512 kB\n"),
            "8001/16000 MB (free/total)");
}

TEST(SysInfo, CommandLine) {
  EXPECT_EQ(SysInfoCommandLine({"/opt/p/morvane"}, "/opt/p/morvane"), "");
  EXPECT_EQ(SysInfoCommandLine({"morvane"}, "/opt/p/morvane"), "morvane");
  EXPECT_EQ(SysInfoCommandLine({"/opt/p/qvedge", "/cmd=/tmp/a b.ini"}, "/opt/p/qvedge"),
            "/opt/p/qvedge \"/cmd=/tmp/a b.ini\"");
  EXPECT_EQ(SysInfoCommandLine({"/p/q", "https://u:secret@h/x"}, "/p/q"), "/p/q https://h/x");
}

TEST(SysInfo, LoginsLeaveAddresses) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"URL: https://user:pw@example.org/a@b", "URL: https://example.org/a@b"},
      {"URL: http://user@example.org", "URL: http://example.org"},
      {"ftp://a:b@h1/ and http://c@h2?x=y@z", "ftp://h1/ and http://h2?x=y@z"},
      {"mail me: a@b.example", "mail me: a@b.example"},
      {"https://example.org/", "https://example.org/"},
  };
  for (const auto& c : cases) EXPECT_EQ(TraceStripUrlLogins(c.in), c.out) << c.in;
  SysInfoSetReportInfo("URL: https://bob:hunter2@example.org/x");
  EXPECT_EQ(SysInfoReportInfo(), "URL: https://example.org/x");
  SysInfoSetReportInfo("");
}

TEST(SysInfo, EnglishMonthUnderAnyLocale) {
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  EXPECT_EQ(SysInfoDateTimeText(TraceEncodeDateTime(2026, 3, 5, 7, 8, 9, 0)),
            "05-Mar-2026 07:08:09");
  EXPECT_EQ(SysInfoDateTimeText(TraceEncodeDateTime(2025, 12, 31, 23, 59, 59, 0)),
            "31-Dec-2025 23:59:59");
  unsetenv("LC_ALL");
  unsetenv("LANG");
  std::setlocale(LC_ALL, "C");
}

// The reports carry the same version as the window: four numbers whose first
// two are the ones the caption and About show.
TEST(SysInfo, ExeVersionIsTheProgramsVersionInFourNumbers) {
  std::string version;
  for (const std::string& line : Lines(GetSystemInfoText()))
    if (line.rfind("Exe-Version    : ", 0) == 0) version = line.substr(17);
  std::vector<std::string> numbers;
  std::stringstream parts(version);
  for (std::string n; std::getline(parts, n, '.');) numbers.push_back(n);
  ASSERT_EQ(numbers.size(), 4u) << version;
  for (const std::string& n : numbers) {
    EXPECT_FALSE(n.empty()) << version;
    EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << version;
  }
  EXPECT_EQ(numbers[0] + "." + numbers[1], MyProductVersion());
  EXPECT_EQ(version.rfind(std::string(MyProductVersion()) + ".", 0), 0u) << version;
}

TEST(SysInfo, BlockHasTwelveLabelledLines) {
  SysInfo_Start();
  SysInfoSetDisplayMode(1280, 1024, 24);
  const char* labels[] = {"Date/Time",     "Application",    "Commandline",     "Exe-Version",
                          "Exe-Uptime",    "Windows",        "System language", "Memory",
                          "Alloc. memory", "Max free block", "Processor",       "Display mode"};
  std::string text = GetSystemInfoText();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines = Lines(text.substr(0, text.size() - 2));
  ASSERT_EQ(lines.size(), 12u) << text;
  for (size_t i = 0; i < 12; ++i) {
    std::string label = labels[i];
    label.resize(15, ' ');
    EXPECT_EQ(lines[i].substr(0, 17), label + ": ") << lines[i];
  }
  EXPECT_EQ(lines[1], "Application    : tracing_tests");
  EXPECT_EQ(lines[4], "Exe-Uptime     : 0 seconds");
  EXPECT_EQ(lines[11], "Display mode   : 1280x1024, 24bit");
  EXPECT_NE(lines[7].find(" MB (free/total)"), std::string::npos);
  EXPECT_NE(lines[5].find("("), std::string::npos);

  SysInfoSetReportInfo("  URL: https://a:b@example.org/  ");
  lines = Lines(GetSystemInfoText());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[12], "URL: https://example.org/");
  SysInfoSetReportInfo("");
}

}  // namespace
