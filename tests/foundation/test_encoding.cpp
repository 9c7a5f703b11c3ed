#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/myfiles.h"
#include "foundation/mytextencoding.h"
#include "foundation/mytextsimd.h"
#include "tests/support/testsupport.h"

namespace {

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Encodes a UTF-8 text as UTF-16 or UTF-32 with its mark, the way other
// programs write such files.
std::string Encode(const std::u32string& text, int width, bool bigEndian) {
  std::string out;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  };
  put(0xFEFF, width);
  for (char32_t c : text) {
    if (width == 2 && c > 0xFFFF) {
      put(0xD800 + ((c - 0x10000) >> 10), 2);
      put(0xDC00 + ((c - 0x10000) & 0x3FF), 2);
    } else {
      put(c, width);
    }
  }
  return out;
}

}  // namespace

TEST(TextEncoding, BomKinds) {
  struct Row {
    std::string bytes;
    int32_t kind;
  } rows[] = {
      {Bytes({0xEF, 0xBB, 0xBF, 'a'}), MY_BOM_UTF8},
      {Bytes({0xFE, 0xFF, 0, 'A'}), MY_BOM_UTF16BE},
      {Bytes({0xFF, 0xFE, 'A', 0}), MY_BOM_UTF16LE},
      {Bytes({0, 0, 0xFE, 0xFF}), MY_BOM_UTF32BE},
      {Bytes({0xFF, 0xFE, 0, 0, 'A'}), MY_BOM_UTF32LE},
      {Bytes({0xFF, 0xFE, 0}), MY_BOM_UTF16LE},  // too short for UTF-32
      {Bytes({0xEF, 0xBB}), MY_BOM_NONE},
      {"", MY_BOM_NONE},
      {"plain", MY_BOM_NONE},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MyTextEnc_BomKind(r.bytes), r.kind);
    EXPECT_EQ(MyTextEnc_HasUtf16Bom(r.bytes), r.kind == MY_BOM_UTF16BE || r.kind == MY_BOM_UTF16LE);
  }
}

TEST(TextEncoding, ValidUtf8) {
  struct Row {
    std::string bytes;
    bool valid;
  } rows[] = {
      {"", false},
      {"ascii only", false},
      {Bytes({0xC3, 0xA9}), true},
      {Bytes({'x', 0xE2, 0x82, 0xAC, 'y'}), true},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), true},
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {Bytes({0xED, 0xA0, 0x80}), true},  // encoded surrogate passes
      {Bytes({0xC0, 0x80}), false},       // overlong
      {Bytes({0xE0, 0x9F, 0xBF}), false},
      {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false},  // above U+10FFFF
      {Bytes({0xF5, 0x80, 0x80, 0x80}), false},
      {Bytes({'a', 0xE2}), false},  // cut off at the end
      {Bytes({0xE2, 0x82}), false},
      {Bytes({0x80}), false},
      {Bytes({0xC3, 0xA9, 0xFF}), false},
      {Bytes({0xEF, 0xBB, 0xBF}), true},  // a mark is a character above 127
      // Past a run of whole ASCII words, and a word whose last byte is high.
      {"0123456789abcdef" + Bytes({0xC3, 0xA9}), true},
      {"0123456789abcdef" + Bytes({0x80}), false},
      {"0123456" + Bytes({0xC3, 0xA9}) + "0123456789", true},
      {"0123456" + Bytes({0xC3}) + "0123456789", false},
  };
  for (const Row& r : rows) EXPECT_EQ(MyTextEnc_IsValidUtf8(r.bytes), r.valid) << r.bytes;
  EXPECT_TRUE(MyTextEnc_IsAscii(""));
  EXPECT_FALSE(MyTextEnc_IsAscii(Bytes({'a', 0x80})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9})));
  EXPECT_FALSE(MyTextEnc_IsUtf8(Bytes({0xEF, 0xBB, 0xBF, 'a'})));
  // The leading mark of another encoding is taken off before the test, as are
  // marks anywhere.
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xFF, 0xFE, 0xC3, 0xA9})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xFE, 0xFF, 0xC3, 0xA9})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0x00, 0x00, 0xFE, 0xFF, 0xC3, 0xA9})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xFF, 0xFE, 0x00, 0x00, 0xC3, 0xA9})));
  EXPECT_FALSE(MyTextEnc_IsUtf8(Bytes({0xFF, 0xFE, 0xFF, 0xFE, 0xC3, 0xA9})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xFF, 0xEF, 0xBB, 0xBF, 0xFE, 0xC3, 0xA9})));
  EXPECT_FALSE(MyTextEnc_IsUtf8(Bytes({0xFF, 0xFE, 'a', 0})));
}

TEST(TextEncoding, RemoveBom) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {Bytes({0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBB, 0xBF, 'b'}), "ab"},
      {Bytes({0xFF, 0xFE, 0, 0, 'a'}), "a"},
      {Bytes({0, 0, 0xFE, 0xFF, 'a'}), "a"},
      {Bytes({0xFE, 0xFF, 0xFE, 0xFF, 'a'}), Bytes({0xFE, 0xFF, 'a'})},  // one leading mark only
      {Bytes({'a', 0xFF, 0xFE}), Bytes({'a', 0xFF, 0xFE})},
      {Bytes({0xEF, 0xBB, 0xBF, 0xFF, 0xFE, 'x'}), "x"},
      {Bytes({0xEF, 0xEF, 0xBB, 0xBF, 0xBB, 0xBF}), Bytes({0xEF, 0xBB, 0xBF})},
      {"", ""},
  };
  for (Row& r : rows) {
    std::string s = r.in;
    MyTextEnc_RemoveBom(s);
    EXPECT_EQ(s, r.out);
  }
}

TEST(TextEncoding, InPlaceConversionGivesTheSameText) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "caf\xC3\xA9 with a NUL\0 inside",
      "\xEF\xBB\xBF"
      "marked UTF-8 caf\xC3\xA9",
      "\xEF\xBB\xBF"
      "ascii after a mark",
      "mid \xEF\xBB\xBF"
      "mark",
      "Windows-1252 caf\xE9 \x80",
      std::string("\xFF\xFE"
                  "A\0B\0",
                  6),
      " \t\r\n",
  };
  for (const std::string& in : cases) {
    std::string s = in;
    MyTextEnc_ToUtf8InPlace(s);
    EXPECT_EQ(s, MyTextEnc_ToUtf8(in)) << in;
  }
}

TEST(TextEncoding, ToUtf8DecodesEveryMarkedForm) {
  // "Aé€😀" in each encoding that carries a mark.
  const std::u32string text = U"A\u00E9\u20AC\U0001F600";
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  for (int width : {2, 4}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " big " << big);
      EXPECT_EQ(MyTextEnc_ToUtf8(Encode(text, width, big)), utf8);
    }
  }
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0xFF, 0xFE, 'A', 0, 'B', 0})), "AB");
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0xFE, 0xFF, 0, 'A', 0, 'B'})), "AB");
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0xFF, 0xFE, 0, 0, 'A', 0, 0, 0})), "A");
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'A'})), "A");
  // A lone surrogate becomes U+FFFD; an odd last byte is dropped.
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0xFF, 0xFE, 0x00, 0xD8, 'B', 0, 'C'})),
            "\xEF\xBF\xBD"
            "B");
  // A UTF-32 value beyond Unicode is not passed on as bytes.
  EXPECT_EQ(MyTextEnc_ToUtf8(Bytes({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 'x', 0, 0, 0})),
            "\xEF\xBF\xBDx");
}

TEST(TextEncoding, ToUtf8PlainAndFallback) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"plain text\r\n", "plain text\r\n"},
      {std::string("a\0b", 3), "a b"},
      {Bytes({0xEF, 0xBB, 0xBF, 'x', 0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), "x\xC3\xA9"},
      // Not UTF-8 and no mark: Windows-1252.
      {Bytes({'H', 0xE9}), "H\xC3\xA9"},
      {Bytes({0x80, ' ', 0x9F, 0xFF}), "\xE2\x82\xAC \xC5\xB8\xC3\xBF"},
      {Bytes({0x93, 'q', 0x94}), "\xE2\x80\x9Cq\xE2\x80\x9D"},
      // The bytes that 1252 leaves unassigned survive as C1 controls.
      {Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {Bytes({0xC3, 0xA9, 0xE9}), "\xC3\x83\xC2\xA9\xC3\xA9"},
      {Bytes({0xFF, 0xFE, ' ', 0}), " "},
      // A marked file whose text is plain ASCII loses the mark, not garbled into letters.
      {Bytes({0xEF, 0xBB, 0xBF, 'k', '=', 'v'}), "k=v"},
      // So do marks anywhere in ASCII, as in files joined one after the other.
      {Bytes({0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBB, 0xBF, 'b'}), "ab"},
      {Bytes({'a', 0xEF, 0xBB, 0xBF, 'b', 0xEF, 0xBB, 0xBF}), "ab"},
      {Bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0, 'c'}), " c"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(MyTextEnc_ToUtf8(r.in), r.out) << r.in;
}

TEST(TextEncoding, Utf16CodePointsPairSurrogatesAndHandBackLoneOnes) {
  struct Row {
    std::u16string units;
    std::u32string points;
  };
  const Row rows[] = {
      {u"a\u00E9\uFFFF", U"a\u00E9\uFFFF"},
      {std::u16string{0xD83D, 0xDE00, u'x'}, U"\U0001F600x"},
      {std::u16string{0xDBFF, 0xDFFF}, U"\U0010FFFF"},
      {std::u16string{0xD800, 0xDC00}, U"\U00010000"},
      // Without its partner a surrogate is handed back as it is.
      {std::u16string{0xD83D}, std::u32string{0xD83D}},
      {std::u16string{0xD83D, u'x'}, std::u32string{0xD83D, U'x'}},
      {std::u16string{0xDE00, 0xD83D}, std::u32string{0xDE00, 0xD83D}},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, std::u32string{0xD83D, 0x1F600}},
  };
  for (const Row& r : rows) {
    std::u32string points;
    for (size_t i = 0; i < r.units.size();) points.push_back(MyUtf16_NextCodePoint(r.units, i));
    EXPECT_EQ(points, r.points);
  }
}

TEST(TextEncoding, Utf16AndUtf8ConvertBothWays) {
  const std::u16string wide = u"a\u00E9\u20AC\U0001F600";
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(MyUtf16_ToUtf8(wide), utf8);
  std::u16string back;
  ASSERT_TRUE(MyUtf8_ToUtf16(utf8, back));
  EXPECT_EQ(back, wide);
  // A lone surrogate has no UTF-8 form of its own.
  EXPECT_EQ(MyUtf16_ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  for (const std::string bad : {"\xC0\x80", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
    EXPECT_FALSE(MyUtf8_ToUtf16(bad, back)) << bad;
}

namespace {

// The bytes with every EF BB BF taken out, left to right, and no other mark.
std::string WithoutUtf8Marks(const std::string& bytes) {
  std::string out = bytes;
  for (size_t at = out.find("\xEF\xBB\xBF"); at != std::string::npos;
       at = out.find("\xEF\xBB\xBF", at))
    out.erase(at, 3);
  return out;
}

// The conversion written out step by step from its rules, out of the
// library's tests and marks: the oracle for the one-pass conversion.
std::string ReferenceToUtf8(const std::string& bytes) {
  std::string result;
  bool wide = false;
  if (MyTextEnc_IsAscii(bytes)) {
    result = bytes;
  } else if (MyTextEnc_IsUtf8(bytes) || MyTextEnc_IsAscii(WithoutUtf8Marks(bytes))) {
    // Plain text whose only bytes above 127 are marks, as files joined after
    // their marks: ASCII, not letters of a code page.
    result = bytes;
    MyTextEnc_RemoveBom(result);
  } else if (MyTextEnc_HasUtf16Bom(bytes)) {
    const bool big = MyTextEnc_BomKind(bytes) == MY_BOM_UTF16BE;
    std::u16string units;
    for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
      const auto a = static_cast<unsigned char>(bytes[k]);
      const auto b = static_cast<unsigned char>(bytes[k + 1]);
      units += static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a);
    }
    result = MyUtf16_ToUtf8(units);
    wide = true;
  } else if (MyTextEnc_BomKind(bytes) == MY_BOM_UTF32LE ||
             MyTextEnc_BomKind(bytes) == MY_BOM_UTF32BE) {
    return MyTextEnc_ToUtf8(bytes);  // not under test here
  } else {
    // Windows-1252 by the C library, its five unassigned bytes as C1 controls.
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no WINDOWS-1252 converter";
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
        MyUtf8_Append(result, b);
        continue;
      }
      char in[1] = {ch};
      char out[8];
      char* ip = in;
      char* op = out;
      size_t il = 1, ol = sizeof out;
      EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
      result.append(out, static_cast<size_t>(op - out));
    }
    iconv_close(cd);
    MyTextEnc_RemoveBom(result);
  }
  bool blank = true;
  for (const char c : result) blank = blank && static_cast<unsigned char>(c) < 33;
  if (blank) {
    if (wide) result = bytes;
    MyTextEnc_RemoveBom(result);
  }
  for (char& c : result)
    if (c == '\0') c = ' ';
  MyTextEnc_RemoveBom(result);
  return result;
}

}  // namespace

TEST(TextEncoding, OnePassConversionAgreesWithTheRulesOnMixedInput) {
  // Pieces that meet every branch: marks of each kind anywhere, NUL bytes,
  // runs long enough for the eight-byte steps, valid and broken sequences,
  // Windows-1252 letters, UTF-16 units with surrogates.
  const std::vector<std::string> pieces = {"a",
                                           "abcdefghijk",
                                           std::string("\0", 1),
                                           " ",
                                           "\r\n",
                                           "\xEF\xBB\xBF",
                                           "\xFF\xFE",
                                           "\xFE\xFF",
                                           std::string("\0\0\xFE\xFF", 4),
                                           std::string("\xFF\xFE\0\0", 4),
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xED\xA0\x80",
                                           "\x80",
                                           "\xC3",
                                           "\xE9",
                                           "\x93",
                                           std::string("\0\xD8", 2),
                                           std::string("\0\xDC", 2),
                                           std::string("A\0", 2),
                                           "\xEF\xBB",
                                           "\xBF",
                                           "\t\t\t\t\t\t\t\t\t"};
  std::mt19937 rng(2024);
  for (int round = 0; round < 40000; ++round) {
    std::string in;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) in += pieces[rng() % pieces.size()];
    ASSERT_EQ(MyTextEnc_ToUtf8(in), ReferenceToUtf8(in)) << testing::PrintToString(in);
    // In place, from the start and past a leading mark as the file loader does.
    for (const size_t from : {size_t{0}, size_t{3}}) {
      if (from > in.size()) continue;
      std::string place = in;
      MyTextEnc_ToUtf8InPlace(place, from);
      ASSERT_EQ(place, MyTextEnc_ToUtf8(in.substr(from))) << testing::PrintToString(in);
    }
  }
}

// One unit or byte that leaves the plain path, at every place among ASCII
// runs long enough for the word-at-a-time steps, in each marked UTF-16 form
// and as Windows-1252.
TEST(TextEncoding, WordStepsAgreeWithTheRulesAtEveryPlace) {
  const std::vector<uint32_t> units = {0, 0x7F, 0x80, 0xE9, 0x20AC, 0xFEFF, 0xD83D, 0xDE00, 0xFFFF};
  for (const bool big : {false, true}) {
    for (const uint32_t u : units) {
      for (size_t at = 0; at < 12; ++at) {
        std::u16string text(20, u'x');
        text[at] = static_cast<char16_t>(u);
        std::string in = big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : text) {
          const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
          in += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        ASSERT_EQ(MyTextEnc_ToUtf8(in), ReferenceToUtf8(in)) << testing::PrintToString(in);
      }
    }
  }
  for (const int b : {0, 0x80, 0x81, 0x93, 0xA0, 0xE9, 0xFF}) {
    for (size_t at = 0; at < 20; ++at) {
      std::string in = std::string(24, 'x') + "\xE9";  // never UTF-8
      in[at] = static_cast<char>(b);
      ASSERT_EQ(MyTextEnc_ToUtf8(in), ReferenceToUtf8(in)) << testing::PrintToString(in);
    }
  }
}

TEST(TextEncoding, FileLoaderDropsOneLeadingMarkBeforeConverting) {
  struct Row {
    std::string in, out;
  } rows[] = {
      // One mark, then a mark before ASCII: still ASCII under the first.
      {"\xEF\xBB\xBF\xEF\xBB\xBFk=v", "k=v"},
      {"\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
      {std::string("\xEF\xBB\xBF\0x", 5), " x"},
      {"\xEF\xBB\xBF\xE9", "\xC3\xA9"},
      {"\xEF\xBB\xBF", ""},
      // Two marked files joined: the second one's mark goes too.
      {"\xEF\xBB\xBF[s]\r\na=1\r\n\xEF\xBB\xBF"
       "b=2\r\n",
       "[s]\r\na=1\r\nb=2\r\n"},
  };
  testsupport::TempDir dir;
  for (const Row& r : rows) {
    const std::string path = dir.File("t.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.in;
    std::string out = "stale";
    ASSERT_TRUE(MyFile_LoadText(path, out));
    EXPECT_EQ(out, r.out) << testing::PrintToString(r.in);
  }
}

// Large files are converted piece by piece as they are read, decoded at once
// when their first piece settles how, else checked as UTF-8 piece by piece:
// each way must give what the conversion gives of the bytes, also when the
// first bytes mislead (a fault only later, a mark that mends one) and where
// the pieces' ends cut a sequence, a surrogate pair or a character.
TEST(TextEncoding, LargeFilesLoadAsTheirBytesConvert) {
  const std::string body = "https://example.org/\xC3\xA4\xE4\xB8\xAD x\r\n";  // UTF-8
  std::string utf8;
  while (utf8.size() < 100000) utf8 += body;
  std::string latin(utf8.size(), 'a');
  for (size_t k = 7; k < latin.size(); k += 40) latin[k] = '\xE9';
  std::string lateFault = utf8;
  lateFault[90000] = '\xE9';
  // The four bytes of U+1F600 across the head's end.
  std::string split = std::string(4094, 'a') + "\xF0\x9F\x98\x80" + utf8;
  const std::u32string wide = U"Stra\u00dfe \u4e2d\U0001F600 https://a.b/\r\n";
  std::u32string wideText;
  while (wideText.size() < 40000) wideText += wide;
  // Characters of four bytes in every encoding, so that a piece of any even
  // size ends inside one, after one, two or three bytes of padding.
  const std::u32string beyond(100000, U'\U0001F600');
  std::string beyondUtf8;
  for (int k = 0; k < 100000; ++k) beyondUtf8 += "\xF0\x9F\x98\x80";
  std::u32string asciiText;
  while (asciiText.size() < 40000) asciiText += U"https://a.b/c\r\n";
  std::string ascii;
  while (ascii.size() < 100000) ascii += "https://a.b/c\r\n";
  // UTF-16 whose bytes read as UTF-8 for a while (U+A9C3 is C3 A9).
  const std::string utf8ish = Encode(std::u32string(3000, U'\uA9C3') + wideText, 2, false);
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"UTF-8", utf8},
      {"UTF-8 after a mark", "\xEF\xBB\xBF" + utf8},
      {"a mark after the mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + utf8},
      {"a mark, then a fault after the head", "\xEF\xBB\xBF" + lateFault},
      {"a mark, then NUL bytes", "\xEF\xBB\xBF" + std::string(70000, '\0') + utf8},
      {"Windows-1252 after a UTF-8 mark", "\xEF\xBB\xBF" + latin},
      {"Windows-1252", latin},
      {"a fault after the head", lateFault},
      {"a sequence across the head's end", split},
      {"UTF-16 LE", Encode(wideText, 2, false)},
      {"UTF-16 BE", Encode(wideText, 2, true)},
      {"UTF-32 LE", Encode(wideText, 4, false)},
      {"NUL bytes", std::string(70000, '\0') + utf8},
      {"UTF-16 of ASCII only", Encode(asciiText, 2, false)},
      {"UTF-16 that starts like UTF-8", utf8ish},
      {"UTF-16 pairs across the pieces' ends", Encode(beyond, 2, false)},
      {"UTF-16 BE pairs across the pieces' ends", Encode(beyond, 2, true)},
      {"UTF-16 with an odd last byte", Encode(wideText, 2, false) + "x"},
      {"UTF-32 BE", Encode(wideText, 4, true)},
      {"UTF-32 with two bytes over", Encode(beyond, 4, false) + "xy"},
      {"a mark that mends the first fault", "\xC3\xEF\xBB\xBF\xA4" + utf8},
      {"Windows-1252 with a mark by its first fault", "ab\xE9\xEF\xBB\xBF" + latin},
      {"UTF-8 sequences across the pieces' ends", beyondUtf8},
      {"one byte, then sequences across the ends", "a" + beyondUtf8},
      {"two bytes, then sequences across the ends", "ab" + beyondUtf8},
      {"three bytes, then sequences across the ends", "abc" + beyondUtf8},
      {"sequences across the ends, then a fault", beyondUtf8 + "\xE9"},
      {"ASCII files joined after their marks", "\xEF\xBB\xBF" + ascii + "\xEF\xBB\xBF" + ascii},
      {"ASCII with a mark after the head", ascii + "\xEF\xBB\xBF" + ascii},
  };
  testsupport::TempDir dir;
  for (const Row& r : rows) {
    const std::string path = dir.File("large.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.bytes;
    std::string_view bytes = r.bytes;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string out = "stale";
    ASSERT_TRUE(MyFile_LoadText(path, out)) << r.what;
    EXPECT_EQ(out, ReferenceToUtf8(std::string(bytes))) << r.what;
  }
}

// True only where the bytes cannot be UTF-8 kept where they lie.
TEST(TextEncoding, AHeadTellsATextThatConvertsAnew) {
  struct Row {
    std::string head;
    bool anew;
  } rows[] = {
      {"", false},
      {"plain ascii", false},
      {"\xC3\xA4 valid", false},
      {"\xEF\xBB\xBF mark", true},
      {Bytes({0xFF, 0xFE, 'a', 0}), true},
      {Bytes({0, 0, 0xFE, 0xFF}), true},
      {"caf\xE9 au lait", true},
      // Sequences the cut may have split stay possible UTF-8.
      {"ab\xF0", false},
      {"ab\xF0\x9F", false},
      {"ab\xF0\x9F\x98", false},
      {"ab\xE4\xB8", false},
      {"ab\xC3", false},
      // Not so a fault before the last sequence.
      {"\x80-ab", true},
      {"\xC3\xA4\xA4 ab", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MyTextEnc_ConvertsToNewText(r.head), r.anew) << testing::PrintToString(r.head);
}

namespace {

// The vector steps turned off for one scope, for the scalar result beside theirs.
struct ScalarOnly {
  ScalarOnly() { MyTextSimd_SetEnabled(false); }
  ~ScalarOnly() { MyTextSimd_SetEnabled(true); }
};

std::string ScalarToUtf8(const std::string& bytes) {
  const ScalarOnly scalar;
  return MyTextEnc_ToUtf8(bytes);
}

bool ScalarIsValidUtf8(const std::string& bytes) {
  const ScalarOnly scalar;
  return MyTextEnc_IsValidUtf8(bytes);
}

}  // namespace

// Every pair of bytes and the edges of every longer sequence, at each place
// round a 32- or 64-byte step, among ASCII: the vector check of UTF-8 agrees
// with the byte-by-byte one, in steps of either width.
TEST(TextEncoding, VectorUtf8CheckAgreesAtEveryStepEdge) {
  if (!MyTextSimd_Enabled()) GTEST_SKIP() << "no AVX2 on this processor";
  const auto agree = [](const std::string& s) {
    const bool scalar = ScalarIsValidUtf8(s);
    ASSERT_EQ(MyTextEnc_IsValidUtf8(s), scalar) << testing::PrintToString(s);
    MyTextSimd_SetWideEnabled(false);
    const bool narrow = MyTextEnc_IsValidUtf8(s);
    MyTextSimd_SetWideEnabled(true);
    ASSERT_EQ(narrow, scalar) << testing::PrintToString(s);
  };
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (const size_t at : {size_t{30}, size_t{31}, size_t{62}, size_t{63}}) {
        std::string s(128, 'x');
        s[at] = static_cast<char>(a);
        s[at + 1] = static_cast<char>(b);
        agree(s);
        agree(s.substr(0, at + 2));  // the pair last in the text
      }
    }
  }
  const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBB, 0xBF, 0xC0, 0xEF, 0xFF};
  for (int lead = 0xC0; lead <= 0xFF; ++lead) {
    for (const int b : edges) {
      for (const int c : edges) {
        for (const int d : edges) {
          for (const size_t at : {28, 29, 30, 31, 32, 60, 61, 62, 63, 64}) {
            std::string s(134, 'y');
            s[at] = static_cast<char>(lead);
            s[at + 1] = static_cast<char>(b);
            s[at + 2] = static_cast<char>(c);
            s[at + 3] = static_cast<char>(d);
            agree(s);
            agree(s.substr(0, at + 3));
          }
        }
      }
    }
  }
}

// Long texts of each encoding, with every character that leaves the plain
// path somewhere in them: the conversion with the vector steps gives the
// bytes it gives without them.
TEST(TextEncoding, VectorStepsGiveTheScalarResultInEveryEncoding) {
  if (!MyTextSimd_Enabled()) GTEST_SKIP() << "no AVX2 on this processor";
  const std::vector<uint32_t> rare = {
      0,      1,      0x7F,   0x80,   0x93,   0xA0,   0xE9,   0x7FF,  0x800,   0x20AC,   0xD7FF,
      0xD800, 0xD83D, 0xDE00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFF, 0xFFFD, 0x1F600, 0x10FFFF, 0x110000};
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> chars(rng() % 300);
    const unsigned rareOdds = 2 + rng() % 60;  // from crowded to sparse
    for (uint32_t& c : chars) {
      if (rng() % rareOdds == 0) {
        c = rare[rng() % rare.size()];
      } else {
        const unsigned kind = rng() % 8;
        c = kind < 5   ? 0x20 + rng() % 0x5F
            : kind < 6 ? 0xA0 + rng() % 0x60
                       : 0x4E00 + rng() % 0x100;
      }
    }
    std::string utf8, latin, wide16[2],
        wide32[2] = {std::string("\xFF\xFE\0\0", 4), std::string("\0\0\xFE\xFF", 4)};
    wide16[0] = "\xFF\xFE";
    wide16[1] = "\xFE\xFF";
    for (const uint32_t c : chars) {
      if (c <= 0x10FFFF && !MyUtf16_IsSurrogate(c)) MyUtf8_Append(utf8, c);
      latin += static_cast<char>(c < 0x100 ? c : 'q');
      for (int big = 0; big < 2; ++big) {
        for (int k = 0; k < 4; ++k)
          wide32[big] += static_cast<char>(c >> (big ? 24 - 8 * k : 8 * k));
        const uint32_t u = c > 0xFFFF ? 0xD800 + ((c - 0x10000) >> 10 & 0x3FF) : c;
        wide16[big] += big ? std::string{static_cast<char>(u >> 8), static_cast<char>(u)}
                           : std::string{static_cast<char>(u), static_cast<char>(u >> 8)};
        if (c > 0xFFFF) {
          const uint32_t low = 0xDC00 + ((c - 0x10000) & 0x3FF);
          wide16[big] += big ? std::string{static_cast<char>(low >> 8), static_cast<char>(low)}
                             : std::string{static_cast<char>(low), static_cast<char>(low >> 8)};
        }
      }
    }
    std::string broken = utf8;
    if (!broken.empty()) broken[rng() % broken.size()] = static_cast<char>(rng());
    // Marks anywhere, inside sequences too, where taking them out mends the text.
    std::string marked = utf8;
    for (int k = rng() % 3; k >= 0; --k) marked.insert(rng() % (marked.size() + 1), "\xEF\xBB\xBF");
    for (const std::string& in :
         {utf8, broken, marked, latin, wide16[0], wide16[1], wide32[0], wide32[1],
          "\xEF\xBB\xBF" + utf8, utf8.substr(0, utf8.size() / 2 + 1), wide16[0] + marked}) {
      ASSERT_EQ(MyTextEnc_ToUtf8(in), ScalarToUtf8(in)) << testing::PrintToString(in);
      {
        // The 32-byte steps too, where the processor would take wider ones.
        MyTextSimd_SetWideEnabled(false);
        const std::string narrow = MyTextEnc_ToUtf8(in);
        const bool narrowValid = MyTextEnc_IsValidUtf8(in);
        MyTextSimd_SetWideEnabled(true);
        ASSERT_EQ(narrow, ScalarToUtf8(in)) << testing::PrintToString(in);
        ASSERT_EQ(narrowValid, ScalarIsValidUtf8(in)) << testing::PrintToString(in);
      }
      ASSERT_EQ(MyTextEnc_IsValidUtf8(in), ScalarIsValidUtf8(in)) << testing::PrintToString(in);
      std::string unmarked = in;
      MyTextEnc_RemoveBom(unmarked);
      ASSERT_EQ(MyTextEnc_IsUtf8(in), MyTextEnc_IsValidUtf8(unmarked))
          << testing::PrintToString(in);
      const ScalarOnly scalar;
      ASSERT_EQ(MyTextEnc_IsUtf8(in), MyTextEnc_IsValidUtf8(unmarked))
          << testing::PrintToString(in);
    }
  }
}
