#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "web/mygzipdecode.h"

namespace {

std::string SamplePage(int seed, size_t paragraphs) {
  std::mt19937 rng(seed);
  static const char* words[] = {"bookmark", "link",  "check", "folder", "page", "the",
                                "server",   "title", "href",  "news",   "and",  "of"};
  std::string s =
      "<!DOCTYPE html><html><head><title>Page " + std::to_string(seed) + "</title></head><body>\n";
  for (size_t p = 0; p < paragraphs; ++p) {
    s += "<p class=\"t\">";
    for (int w = 0; w < 12; ++w) {
      s += words[rng() % 12];
      s += ' ';
    }
    s += "<a href=\"https://example.org/" + std::to_string(rng() % 100000) + "\">more</a></p>\n";
  }
  return s + "</body></html>\n";
}

// windowBits -15 raw deflate, 15 zlib, 31 gzip (zlib's own minimal header).
std::string Deflate(const std::string& in, int windowBits, int level = 6,
                    int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  std::string out(deflateBound(&s, in.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

// A gzip member built by hand so that every optional header field can be set.
std::string GzipWithFlags(const std::string& text, uint8_t flags) {
  std::string g = {'\x1F', '\x8B', '\x08', static_cast<char>(flags)};
  PutLe32(g, 0x5F000000);  // modification time
  g += '\x00';             // extra flags
  g += '\x03';             // operating system
  if (flags & 0x04) {
    g += '\x06';
    g += '\x00';
    g += std::string("AB\x02\x00xy", 6);
  }
  if (flags & 0x08) g += std::string("bookmarks.html") + '\0';
  if (flags & 0x10) g += std::string("made for a test") + '\0';
  if (flags & 0x02) {
    const uint32_t hcrc = Crc(g);
    g += static_cast<char>(hcrc & 0xFF);
    g += static_cast<char>((hcrc >> 8) & 0xFF);
  }
  g += Deflate(text, -15);
  PutLe32(g, Crc(text));
  PutLe32(g, static_cast<uint32_t>(text.size()));
  return g;
}

// `size` bytes of one letter with a mark every 4093 bytes that depends on its
// place: compresses fast and well, and any chunk put in the wrong place shows.
std::string MarkedRun(size_t size) {
  std::string text(size, 'z');
  for (size_t i = 0; i < size; i += 4093) text[i] = static_cast<char>('a' + (i / 4093) % 26);
  return text;
}

std::string WithStoredSize(std::string gz, uint32_t size) {
  for (int k = 0; k < 4; ++k) gz[gz.size() - 4 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
  return gz;
}

}  // namespace

TEST(GzipDecode, EveryHeaderFlagCombinationDecodesAlike) {
  const std::string page = SamplePage(1, 200);
  for (uint8_t flags = 0; flags < 32; flags += 2) {  // bit 0 (FTEXT) carries no field
    SCOPED_TRACE(static_cast<int>(flags));
    EXPECT_EQ(MyGzip_DecodeText(GzipWithFlags(page, flags)), page);
  }
  // zlib's own gzip writer, as servers send it.
  EXPECT_EQ(MyGzip_DecodeText(Deflate(page, 31)), page);
}

TEST(GzipDecode, DamagedOrShortBodiesGiveEmptyText) {
  const std::string page = SamplePage(2, 50);
  const std::string good = GzipWithFlags(page, 0x1E);
  ASSERT_EQ(MyGzip_DecodeText(good), page);
  struct Case {
    const char* what;
    std::string body;
  };
  std::string crcDamaged = good;
  crcDamaged[crcDamaged.size() - 7] ^= 0x40;
  std::string sizeDamaged = good;
  sizeDamaged[sizeDamaged.size() - 2] ^= 0x01;
  std::string noTrailer = good.substr(0, good.size() - 8);
  const Case cases[] = {
      {"crc damaged", crcDamaged},
      {"size damaged", sizeDamaged},
      {"trailer cut off", noTrailer},
      {"header only", good.substr(0, 10)},
      {"magic only", std::string("\x1F\x8B\x08", 3)},
      // FNAME never terminated before the trailer.
      {"name runs into trailer", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03nameXXXXXXXX", 22)},
      // FEXTRA longer than the body.
      {"extra too long", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\x03\xFF\x7F"
                                     "abcdefgh",
                                     20)},
      {"comment without end", std::string("\x1F\x8B\x08\x10\0\0\0\0\0\x03"
                                          "abcdefghij",
                                          20)},
      {"header crc missing", std::string("\x1F\x8B\x08\x02\0\0\0\0\0\x03"
                                         "\x01"
                                         "2345678",
                                         18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MyGzip_DecodeText(c.body), "");
    std::string target = "stale";
    EXPECT_FALSE(MyGzip_Inflate(c.body, target));
  }
}

TEST(GzipDecode, ZlibFramingIsCheckedWithAdler32) {
  const std::string page = SamplePage(3, 80);
  std::string z = Deflate(page, 15);
  ASSERT_EQ(static_cast<uint8_t>(z[0]), 0x78);
  EXPECT_EQ(MyGzip_DecodeText(z), page);
  for (int level : {1, 9}) EXPECT_EQ(MyGzip_DecodeText(Deflate(page, 15, level)), page);
  std::string wrong = z;
  wrong.back() ^= 0x10;
  EXPECT_EQ(MyGzip_DecodeText(wrong), "");
  // A small window (CINFO below 7) is still zlib framing.
  std::string small = Deflate(page, 8);
  EXPECT_LT(static_cast<uint8_t>(small[0]) >> 4, 7);
  EXPECT_EQ(MyGzip_DecodeText(small), page);
}

TEST(GzipDecode, ZlibHeaderWithADictionaryIdSkipsSixBytes) {
  // 0x78 0x20: method 8, FDICT set, and 0x7820 is a multiple of 31.
  const std::string page = SamplePage(5, 20);
  std::string z = {'\x78', '\x20', 'D', 'I', 'C', 'T'};
  z += Deflate(page, -15);
  const uint32_t adler =
      static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(page.data()), page.size()));
  for (int shift : {24, 16, 8, 0}) z += static_cast<char>((adler >> shift) & 0xFF);
  EXPECT_EQ(MyGzip_DecodeText(z), page);
  // Too short for the header and the checksum.
  EXPECT_EQ(MyGzip_DecodeText(z.substr(0, 5)), "");
  EXPECT_EQ(MyGzip_DecodeText(std::string{'\x78', '\x9C', 'a', 'b'}), "");
}

TEST(GzipDecode, RawDeflateThatLooksLikeZlibByItsLowBitsIsStillInflated) {
  // Raw deflate often starts with 0x7D; a mask test on 0x78 would take it for
  // zlib, cut two bytes and four more as a checksum, and lose the page.
  std::string page;
  std::string raw;
  for (int seed = 0; seed < 2000; ++seed) {
    page = SamplePage(seed, 3 + seed % 40);
    raw = Deflate(page, -15);
    if (static_cast<uint8_t>(raw[0]) == 0x7D) break;
  }
  ASSERT_EQ(static_cast<uint8_t>(raw[0]), 0x7D);
  EXPECT_EQ(MyGzip_DecodeText(raw), page);
  // The same page, raw, at every level: whatever its first byte.
  for (int level = 1; level <= 9; ++level)
    EXPECT_EQ(MyGzip_DecodeText(Deflate(page, -15, level)), page);
}

TEST(GzipDecode, RawDeflateThatBreaksOffGivesWhatWasInflated) {
  const std::string page = SamplePage(4, 400);
  const std::string raw = Deflate(page, -15);
  const std::string partial = MyGzip_DecodeText(raw.substr(0, raw.size() / 2));
  ASSERT_FALSE(partial.empty());
  EXPECT_LT(partial.size(), page.size());
  EXPECT_EQ(page.compare(0, partial.size(), partial), 0);
  // Truncated gzip and zlib fail their checks instead.
  const std::string gz = Deflate(page, 31);
  EXPECT_EQ(MyGzip_DecodeText(gz.substr(0, gz.size() / 2)), "");
  const std::string z = Deflate(page, 15);
  EXPECT_EQ(MyGzip_DecodeText(z.substr(0, z.size() / 2)), "");
}

TEST(GzipDecode, OutputThatGrowsManyTimesTheInputAndIncompressibleData) {
  std::string repetitive(3 << 20, 'x');
  for (size_t i = 0; i < repetitive.size(); i += 4099) repetitive[i] = 'y';
  EXPECT_EQ(MyGzip_DecodeText(Deflate(repetitive, 31, 9)), repetitive);
  EXPECT_EQ(MyGzip_DecodeText(Deflate(repetitive, -15, 9)), repetitive);
  std::mt19937 rng(7);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  EXPECT_EQ(MyGzip_DecodeText(Deflate(noise, 31)), noise);
  EXPECT_EQ(MyGzip_DecodeText(Deflate(noise, 15)), noise);
}

TEST(GzipDecode, OutputIsCappedAtTheLimit) {
  const std::string text(1000, 'a');
  std::string target;
  for (int windowBits : {-15, 15, 31}) {
    SCOPED_TRACE(windowBits);
    const std::string body = Deflate(text, windowBits);
    EXPECT_TRUE(MyGzip_Inflate(body, target, 1000));
    EXPECT_EQ(target, text);
    EXPECT_FALSE(MyGzip_Inflate(body, target, 999));
    EXPECT_EQ(target, "");
  }
}

TEST(GzipDecode, CompressionBombIsRefused) {
  // About 65 KB on the wire, 64 MiB + 1 decoded: one byte past the cap.
  const std::string huge(kMyMaxDecodedBodySize + 1, '\0');
  const std::string raw = Deflate(huge, -15, 9, Z_RLE);
  ASSERT_LT(raw.size(), 100000u);
  std::string gz("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
  gz += raw;
  PutLe32(gz, Crc(huge));
  PutLe32(gz, static_cast<uint32_t>(huge.size()));
  EXPECT_EQ(MyGzip_DecodeText(gz), "");
  EXPECT_EQ(MyGzip_DecodeText(raw), "");
  // The same data under a one byte larger limit is a body.
  std::string target;
  EXPECT_TRUE(MyGzip_Inflate(gz, target, kMyMaxDecodedBodySize + 1));
  EXPECT_EQ(target.size(), huge.size());
}

TEST(GzipDecode, EmptyAndPlainBodies) {
  EXPECT_EQ(MyGzip_DecodeText(""), "");
  EXPECT_EQ(MyGzip_DecodeText(Deflate("", 31)), "");
  EXPECT_EQ(MyGzip_DecodeText(Deflate("x", 15)), "x");
  // Plain text labelled deflate is not deflate data: nothing usable comes out.
  EXPECT_EQ(MyGzip_DecodeText("<html><body>plain</body></html>"), "");
}

TEST(GzipDecode, BodiesAtTheCapDecodeWholeAndOneByteMoreIsRefused) {
  const std::string atCap = MarkedRun(kMyMaxDecodedBodySize);
  const std::string overCap = atCap + "!";
  for (const std::string* text : {&atCap, &overCap}) {
    // One raw stream, framed three ways.
    const std::string raw = Deflate(*text, -15, 1, Z_RLE);
    std::string gz("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
    gz += raw;
    PutLe32(gz, Crc(*text));
    PutLe32(gz, static_cast<uint32_t>(text->size()));
    std::string z = "\x78\x01" + raw;
    const uint32_t adler = static_cast<uint32_t>(
        adler32_z(1, reinterpret_cast<const Bytef*>(text->data()), text->size()));
    for (int shift : {24, 16, 8, 0}) z += static_cast<char>((adler >> shift) & 0xFF);
    for (const std::string& body : {raw, z, gz}) {
      const std::string decoded = MyGzip_DecodeText(body);
      if (text == &atCap)
        EXPECT_TRUE(decoded == atCap) << decoded.size();
      else
        EXPECT_EQ(decoded.size(), 0u);
    }
  }
}

TEST(GzipDecode, AStoredSizeThatLiesGivesEmptyText) {
  std::string text;
  for (int seed = 0; text.size() < (5u << 20); ++seed) text += SamplePage(seed, 300);
  const std::string gz = Deflate(text, 31);
  const uint32_t size = static_cast<uint32_t>(text.size());
  for (uint32_t claimed : {0u, 1u, size / 4, size - 1, size + 1, size * 2, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    std::string target = "stale";
    EXPECT_FALSE(MyGzip_Inflate(WithStoredSize(gz, claimed), target));
    EXPECT_EQ(target.size(), 0u);
  }
  // Honest bodies of every framing decode alike, and a body of a few MiB keeps
  // no block sized for the cap.
  for (int windowBits : {-15, 15, 31}) {
    SCOPED_TRACE(windowBits);
    const std::string decoded = MyGzip_DecodeText(Deflate(text, windowBits));
    EXPECT_TRUE(decoded == text) << decoded.size();
    EXPECT_LT(decoded.capacity(), 2 * text.size());
  }
}
