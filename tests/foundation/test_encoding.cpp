#include <gtest/gtest.h>

#include <string>

#include "foundation/mytextencoding.h"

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
  };
  for (const Row& r : rows) EXPECT_EQ(MyTextEnc_IsValidUtf8(r.bytes), r.valid) << r.bytes;
  EXPECT_TRUE(MyTextEnc_IsAscii(""));
  EXPECT_FALSE(MyTextEnc_IsAscii(Bytes({'a', 0x80})));
  EXPECT_TRUE(MyTextEnc_IsUtf8(Bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9})));
  EXPECT_FALSE(MyTextEnc_IsUtf8(Bytes({0xEF, 0xBB, 0xBF, 'a'})));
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
      "\xEF\xBB\xBF" "marked UTF-8 caf\xC3\xA9",
      "\xEF\xBB\xBF" "ascii after a mark",
      "mid \xEF\xBB\xBF" "mark",
      "Windows-1252 caf\xE9 \x80",
      std::string("\xFF\xFE" "A\0B\0", 6),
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
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(MyTextEnc_ToUtf8(r.in), r.out) << r.in;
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
