/*
 * Unit tests for the tracing helpers: CRC-32 as text, Base64 and its checksummed form, scrambling,
 * wildcard extraction, string and number helpers, date stamps, INI reading, file load and save,
 * inflating, the temp folder, restarting, the assert handler and termination. Each test feeds
 * fixed inputs to one helper and compares the result against hand-picked expectations. File tests
 * work in a fresh testsupport::TempDir each. The restart test copies a fixture program next to a
 * shell script and watches for the files either one writes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/testsupport.h"
#include "tracing/mybase64.h"
#include "tracing/mytraceutils.h"

namespace {

// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode keeps CR, LF and other bytes exactly as given.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// TraceCrc32Text gives the CRC in decimal; empty input gives an empty string, not "0".
TEST(TraceUtils, Crc32KnownValues) {
  struct Case {
    std::string in;
    std::string crc;
  } cases[] = {
      {"", ""},
      {"123456789", "3421780262"},  // CBF43926, the CRC-32 check value
      {"a", "3904355907"},
      {"The quick brown fox jumps over the lazy dog", "1095738169"},
      {std::string("\0\xff", 2),
       std::to_string(crc32(0, reinterpret_cast<const Bytef*>("\0\xff"), 2))},
  };
  // Streaming the input names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(TraceCrc32Text(c.in), c.crc) << c.in;
}

TEST(TraceUtils, Base64Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TraceBase64Encode(c.plain), c.coded);
    EXPECT_EQ(TraceBase64Decode(c.coded), c.plain);
  }
  std::string all;
  // Every byte value 0..255 must survive a round trip.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(TraceBase64Decode(TraceBase64Encode(all)), all);
}

TEST(TraceUtils, Base64RejectsWhatItCannotDecode) {
  // Each input is rejected as a whole: a stray character, one lone symbol, '=' inside, a length of
  // 5, short padding, leading padding and a blank.
  for (const char* bad : {"Zm9v!", "Z", "Zm=v", "Zm9vY", "Zg=", "=Zg=", "Zm 9v"})
    EXPECT_EQ(TraceBase64Decode(bad), "") << bad;
  EXPECT_EQ(TraceBase64Decode("Zm8"), "fo");  // unpadded tail still decodes
}

TEST(TraceUtils, CheckSumEncoding) {
  // Even empty text gets the separator, because its CRC text is empty too.
  EXPECT_EQ(TraceEncodeWithCheckSum(""), TraceBase64Encode(":"));
  EXPECT_EQ(TraceDecodeWithCheckSum(TraceEncodeWithCheckSum("")), "");
  const std::string text = "TCheckThread: http://example.com/ \xC3\xA4";
  const std::string coded = TraceEncodeWithCheckSum(text);
  EXPECT_EQ(coded, TraceBase64Encode(TraceCrc32Text(text) + ":" + text));
  EXPECT_EQ(TraceDecodeWithCheckSum(coded), text);
  // A changed check part, a changed body, no colon, not Base64: all empty.
  std::string plain = TraceBase64Decode(coded);
  // Changing the first CRC digit leaves a well-formed string whose check no longer matches.
  plain[0] = plain[0] == '1' ? '2' : '1';
  EXPECT_EQ(TraceDecodeWithCheckSum(TraceBase64Encode(plain)), "");
  // Appending to the body after the CRC was taken makes the check fail.
  EXPECT_EQ(TraceDecodeWithCheckSum(TraceBase64Encode(TraceCrc32Text(text) + ":" + text + "x")),
            "");
  EXPECT_EQ(TraceDecodeWithCheckSum(TraceBase64Encode("nocolon")), "");
  // Input that is not Base64 fails before any colon is looked for.
  EXPECT_EQ(TraceDecodeWithCheckSum("%%%"), "");
}

TEST(TraceUtils, ScrambleRoundTrip) {
  // Scrambling twice with the same key must restore the text and keep its length.
  const std::string key = "Qv7rTm2Kez";
  for (const std::string& text : {std::string(), std::string("a"), std::string("Hello, World"),
                                  std::string("\0\x01\xff tail", 8), std::string(100, 'Q')}) {
    const std::string once = TraceScramble(text, key);
    EXPECT_EQ(once.size(), text.size());
    EXPECT_EQ(TraceScramble(once, key), text);
    if (!text.empty()) {
      EXPECT_NE(once, text);
    }
  }
  // Worked: each byte is XORed with the key byte, so 'a' 0x61 becomes 0x60 '`', 'b' 0x62 becomes
  // 'c' and 'c' 0x63 becomes 'b'. An empty key leaves the text as it is.
  EXPECT_EQ(TraceScramble("abc", "\x01"), "`cb");
  EXPECT_EQ(TraceScramble("abc", ""), "abc");
}

// The pattern needs exactly one '*'. The match ends at the first suffix and starts at the last
// prefix before it. With an empty suffix, the match runs from the last prefix to the end.
TEST(TraceUtils, WildcardExtract) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"a [$1:abc] b [$1:def] c", "[$1:*]", "[$1:abc]"},
      {"no token here", "[x*]", ""},
      {"  [x0000000000000001] name", "[x*]", "[x0000000000000001]"},
      {"[x[x12] tail", "[x*]", "[x12]"},  // last prefix before the suffix
      {"head]tail]", "*]", "head]"},
      {"one[x two[x three", "[x*", "[x three"},
      {"abc", "a*c*", ""},  // two stars
      {"abc", "abc", ""},   // no star
      {"[$1:open", "[$1:*]", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TraceWildcardExtract(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
}

TEST(TraceUtils, StrToIntAndTextHelpers) {
  struct Case {
    const char* in;
    int64_t expected;
  } cases[] = {{"123", 123},    {" -42 ", -42},
               {"a1b2c3", 123}, {"", 7},
               {"abc", 7},      {"-", 7},
               {"x-5", 5},      {"22631", 22631},
               {"00012", 12},   {"9223372036854775807", INT64_MAX}};
  // Non-digits are dropped, so "a1b2c3" gives 123. A minus counts only at the start, so "x-5"
  // gives 5. Input with no digits gives the default 7.
  for (const auto& c : cases) EXPECT_EQ(TraceStrToInt(c.in, 7), c.expected) << c.in;

  // Control bytes below a blank are trimmed along with tabs and line ends.
  EXPECT_EQ(TraceTrim("\t\r\n  a b \x01"), "a b");
  EXPECT_EQ(TraceTrim("\xC3\xA4"), "\xC3\xA4");  // UTF-8 bytes are not blanks
  EXPECT_EQ(TraceDigitsOnly("v1.2-3"), "123");
  // Runs of blanks shrink to one; a trailing blank stays.
  EXPECT_EQ(TraceCollapseSpaces("a   b  c "), "a b c ");
  EXPECT_EQ(TraceRemoveChar("a,b,,c", ','), "abc");
  // Replacement ignores case; an empty pattern changes nothing.
  EXPECT_EQ(TraceReplaceAll("Error: ERROR error", "error", "ok"), "ok: ok ok");
  EXPECT_EQ(TraceReplaceAll("abc", "", "x"), "abc");
  // Despite its name, TraceIncludeBackslash appends '/'; an empty path becomes "/".
  EXPECT_EQ(TraceIncludeBackslash(""), "/");
  EXPECT_EQ(TraceIncludeBackslash("/tmp"), "/tmp/");
  EXPECT_EQ(TraceIncludeBackslash("/tmp/"), "/tmp/");
  EXPECT_EQ(TraceMax(-3, 2), 2);
  EXPECT_EQ(TraceIfThen(false, "x", "y"), "y");
}

// Counting is case-sensitive and skips past each match, so "aaaa" holds "aa" twice, not three
// times; an empty needle counts 0.
TEST(TraceUtils, CountOf) {
  struct Case {
    const char* text;
    const char* sub;
    int32_t n;
  } cases[] = {{"aaaa", "aa", 2},
               {"aaa", "aa", 1},
               {"abc", "", 0},
               {"", "a", 0},
               {"x===== ERROR-LOG =====y===== ERROR-LOG =====", "===== ERROR-LOG =====", 2},
               {"abcabc", "ABC", 0}};
  for (const auto& c : cases) EXPECT_EQ(TraceCountOf(c.text, c.sub), c.n) << c.text << "/" << c.sub;
}

// Tab, CR and LF each end a field, so CRLF leaves an empty field between them. Each call removes
// the field and its separator from s.
TEST(TraceUtils, CutField) {
  std::string s = "a\tb\r\nc";
  EXPECT_EQ(TraceCutField(s), "a");
  EXPECT_EQ(TraceCutField(s), "b");
  EXPECT_EQ(TraceCutField(s), "");  // the LF after the CR
  EXPECT_EQ(TraceCutField(s), "c");
  EXPECT_EQ(s, "");
  EXPECT_EQ(TraceCutField(s), "");
}

// Dates are day counts from 1899-12-30 as doubles: 0.5 is noon that day and 2000-01-01 is 36526.
// The stamp of 0 is empty, and 999 ms does not round up into the next second.
TEST(TraceUtils, DatesAndStamps) {
  EXPECT_EQ(TraceDateStamp(0), "");
  EXPECT_EQ(TraceDateStamp(TraceEncodeDateTime(2024, 2, 29, 23, 59, 58, 999)), "20240229235958");
  EXPECT_EQ(TraceDateStamp(TraceEncodeDateTime(1899, 12, 31, 0, 0, 0, 0)), "18991231000000");
  EXPECT_DOUBLE_EQ(TraceEncodeDateTime(1899, 12, 30, 12, 0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(TraceEncodeDateTime(2000, 1, 1, 0, 0, 0, 0), 36526.0);

  const double now = TraceNow();
  // Past and future both count whole days truncated: 3.5 days ago gives 3, 2.1 days ahead gives 2.
  EXPECT_EQ(TraceDaysSince(now - 3.5), 3);
  EXPECT_EQ(TraceDaysSince(now + 2.1), 2);
  // 150 s ago is 2 whole minutes; 59 s ahead is 0.
  EXPECT_EQ(TraceMinutesSince(now - 150.0 / 86400), 2);
  EXPECT_EQ(TraceMinutesSince(now + 59.0 / 86400), 0);

  const std::string a = TraceUniqueStamp();
  const std::string b = TraceUniqueStamp();
  ASSERT_GE(a.size(), 18u);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
  // From index 17 on, the stamp is a number that rises by one per call.
  EXPECT_EQ(std::stoll(b.substr(17)), std::stoll(a.substr(17)) + 1);
}

// Sizes 12 to 32 scale by dpi/96 and then drop to a listed size: 16 at 200 dpi is 33.3, which
// gives 32. Sizes 20 and 48 come back unchanged even at 192 dpi.
TEST(TraceUtils, IconSizes) {
  struct Case {
    int32_t size, dpi, expected;
  } cases[] = {{12, 96, 12},  {12, 144, 16}, {12, 192, 24}, {16, 143, 16}, {16, 144, 24},
               {16, 200, 32}, {24, 144, 32}, {24, 192, 48}, {32, 96, 32},  {32, 144, 48},
               {32, 192, 64}, {20, 192, 20}, {48, 192, 48}};
  for (const auto& c : cases)
    EXPECT_EQ(TraceIconSizeForDpi(c.size, c.dpi), c.expected) << c.size << "@" << c.dpi;
}

// Keys match ignoring case and blanks, and the value keeps any '=' after the first. A line with an
// empty key is skipped, the first of two equal keys wins, and a section header is never a key.
TEST(TraceUtils, IniRead) {
  testsupport::TempDir dir;
  const std::string file = dir.File("korvel.ini");
  WriteAll(file,
           "[section]\r\n=skipped=1\r\n  MyMapExe = /opt/map tool \r\nmytracePW2=secret=x\r\n"
           "mymapexe=second\r\nempty=\r\n");
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {{"MyMapExe", "/opt/map tool"},
               {"MYMAPEXE", "/opt/map tool"},
               {"mytracePW2", "secret=x"},
               {"empty", ""},
               {"missing", ""},
               {"", ""},
               {"[section]", ""}};
  for (const auto& c : cases) EXPECT_EQ(TraceIniRead(file, c.key), c.expected) << c.key;
  EXPECT_EQ(TraceIniRead(dir.File("none.ini"), "MyMapExe"), "");
}

TEST(TraceUtils, LoadAndSave) {
  testsupport::TempDir dir;
  const std::string file = dir.File("korvel_tracelog.dat");
  std::string data = "old";
  // A failed load still clears the target string.
  EXPECT_FALSE(TraceLoadText(file, data));
  EXPECT_EQ(data, "");

  const std::string text = "===== TRACE-LOG =====\r\n\xC3\xA4\0end";
  ASSERT_TRUE(TraceSaveText(file, text));
  // The saved bytes must equal the text exactly, with nothing prepended.
  EXPECT_EQ(ReadAll(file), text);  // no byte-order mark added
  ASSERT_TRUE(TraceLoadBytes(file, data));
  EXPECT_EQ(data, text);

  // Saving empty text still creates a zero-byte file.
  ASSERT_TRUE(TraceSaveText(file, ""));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // A read-only file is replaced all the same.
  ASSERT_TRUE(TraceSaveText(file, "before"));
  // With only owner read permission left, a save must still succeed.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  ASSERT_TRUE(TraceSaveText(file, "after"));
  EXPECT_EQ(ReadAll(file), "after");

  // A folder in the file's place: the load fails, nothing is left beside it.
  EXPECT_FALSE(TraceLoadText(dir.Path(), data));
  std::filesystem::create_directory(dir.File("taken"));
  // Saving onto a directory fails and leaves the directory in place.
  EXPECT_FALSE(TraceSaveText(dir.File("taken"), "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken")));
}

TEST(TraceUtils, SaveNeverShortensALongName) {
  testsupport::TempDir dir;
  const std::string name(300, 'n');
  // The name is longer than most file systems allow for one entry; the save must fail rather than
  // write under a shortened name.
  EXPECT_FALSE(TraceSaveText(dir.File(name), "x"));
  const std::string cut = dir.File(name).substr(0, 230);
  EXPECT_FALSE(std::filesystem::exists(cut));
  size_t entries = 0;
  // An empty directory also shows that no temporary file was left behind.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 0u);
}

TEST(TraceUtils, InflateZlibAndRaw) {
  std::string plain;
  for (int i = 0; i < 5000; ++i) plain += "u[$1:abc]\tline " + std::to_string(i) + "\n";
  // compress writes zlib framing: a two-byte header, the deflate data, then a four-byte Adler-32.
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                     reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
            Z_OK);
  packed.resize(size);
  EXPECT_EQ(TraceInflate(packed), plain);
  // Raw deflate: the same stream without its two-byte header and checksum.
  EXPECT_EQ(TraceInflate(packed.substr(2, packed.size() - 6)), plain);
  EXPECT_EQ(TraceInflate(packed.substr(0, packed.size() / 2)), "");  // cut short
  EXPECT_EQ(TraceInflate("not compressed at all"), "");
  EXPECT_EQ(TraceInflate(""), "");
  // The map pads a short stream: what follows the checksum is not looked at.
  EXPECT_EQ(TraceInflate(packed + std::string(700, '\0')), plain);
  std::string badCheck = packed;
  // Flipping a bit of the Adler-32 must fail even with padding after it.
  badCheck[badCheck.size() - 1] ^= 1;
  EXPECT_EQ(TraceInflate(badCheck + std::string(700, '\0')), "");
}

TEST(TraceUtils, InflateTakesAHeaderWithATooLargeWindowForRawDeflate) {
  // A stored block, not the last: 0x88 0x1C passes the zlib header check (a
  // multiple of 31, method 8) but names a 64 KiB window, which no zlib stream
  // has, so these bytes can only be raw deflate. Then an empty final block.
  const std::string data = "twenty-eight bytes of text!!";
  // The stored block's length 0x001C sits after 0x88 little-endian, followed by its complement
  // 0xFFE3. The closing block 0x01 is final, stored and empty: length 0, complement 0xFFFF.
  ASSERT_EQ(data.size(), 0x1Cu);
  const std::string raw =
      std::string("\x88\x1C\x00\xE3\xFF", 5) + data + std::string("\x01\x00\x00\xFF\xFF", 5);
  EXPECT_EQ(TraceInflate(raw), data);
  // Without the final block the stream is incomplete and gives nothing.
  EXPECT_EQ(TraceInflate(raw.substr(0, raw.size() - 5)), "");  // no final block
}

TEST(TraceUtils, TempFolderIsPrivate) {
  const std::string dir = TraceTempFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  const auto perms = std::filesystem::status(dir).permissions();
  // No group or other permission bits may be set.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// argv[0] is dropped. A File= argument or one with a blank empties the whole list, not just that
// entry.
TEST(TraceUtils, RestartPassesPlainArgumentsOnly) {
  using V = std::vector<std::string>;
  struct Case {
    V argv;
    V expected;
  } cases[] = {
      {{"/opt/morvane"}, {}},
      {{"/opt/morvane", "/check"}, {"/check"}},
      {{"/opt/morvane", "/check", "-exit"}, {"/check", "-exit"}},
      {{"/opt/morvane", "File=/home/u/a.htm", "/check"}, {}},  // written File="..."
      {{"/opt/morvane", "/home/u/my file.htm"}, {}},           // written in quotes
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TraceRestartArguments(c.argv), c.expected);
}

// Waits, bounded, for a file another process writes.
bool AppearsWithin(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The program, copied into a folder of its own, restarts from there; a
// "pelvo" beside it writes the arguments it was given, one a line.
TEST(TraceUtils, RestartGoesThroughTheRestartProgramBesideIt) {
  // The fixture runs as "prog restart <up> <args>". With an executable pelvo it hands the restart
  // over; a File= argument leaves out the /param line.
  const struct {
    const char* args;
    bool pelvoRuns;
    std::string expected;  // pelvo's arguments; {exe} stands for the program
  } cases[] = {
      {"/check", true, "/restart\n/exe=\"{exe}\"\n/param=\"restart {up} /check\"\n"},
      {"File=/home/u/a.htm", true, "/restart\n/exe=\"{exe}\"\n"},
      // A pelvo that cannot run leaves the restart to the program itself.
      {"/check", false, ""},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const std::string exe = dir.File("prog");
    const std::string up = dir.File("up");
    const std::string seen = dir.File("pelvo.txt");
    std::filesystem::copy_file(TRACEFIXTURE_NOMAP_PATH, exe);
    // Writing to a temp name and then moving it means the watched file appears only once it is
    // complete.
    WriteAll(dir.File("pelvo"),
             "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" '" + seen + "'\n");
    // Without the exec bit the script cannot run, which takes the program's own restart path.
    if (c.pelvoRuns)
      std::filesystem::permissions(dir.File("pelvo"), std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
    const std::string command = "'" + exe + "' restart '" + up + "' '" + c.args + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << c.args;
    if (!c.pelvoRuns) {
      EXPECT_TRUE(AppearsWithin(up, 30)) << "the program started itself again";
      EXPECT_FALSE(std::filesystem::exists(seen));
      continue;
    }
    ASSERT_TRUE(AppearsWithin(seen, 30)) << c.args;
    std::string expected = c.expected;
    // Each placeholder is replaced at its first occurrence only.
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{exe}", exe}, {"{up}", up}}) {
      const size_t at = expected.find(mark);
      if (at != std::string::npos) expected.replace(at, mark.size(), value);
    }
    EXPECT_EQ(ReadAll(seen), expected);
    EXPECT_FALSE(std::filesystem::exists(up)) << "pelvo alone starts the program again";
  }
}

// With no handler, a failed assert is dropped; a true condition never reaches the handler; nullptr
// removes it.
TEST(TraceUtils, AssertReachesOnlyAnInstalledHandler) {
  // Static, so the captureless lambda can reach it.
  static std::string seen;
  TraceAssert(false, "dropped");
  SetTraceAssertHandler([](const std::string& text) { seen += text; });
  TraceAssert(true, "fine");
  TraceAssert(false, "Error: MyTrace_Leave");
  SetTraceAssertHandler(nullptr);
  TraceAssert(false, "dropped again");
  EXPECT_EQ(seen, "Error: MyTrace_Leave");
}

}  // namespace

namespace {

// EXPECT_EXIT runs this in a child. The "^$" match needs empty stderr, so the atexit hook must not
// run and the exit code must still be 0.
TEST(TraceUtilsDeathTest, TerminateEndsAtOnceWithCodeZero) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("clean-up ran", stderr); });
        TerminateApplication();
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
