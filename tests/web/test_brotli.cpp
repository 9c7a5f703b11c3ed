#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "web/mybrotli.h"
#include "web/mybrotlientry.h"

namespace {

std::string BrotliEncode(const std::string& in, int quality = 9) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(size, '\0');
  EXPECT_EQ(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                                  reinterpret_cast<const uint8_t*>(in.data()), &size,
                                  reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_TRUE);
  out.resize(size);
  return out;
}

std::string Json(size_t records) {
  std::mt19937 rng(11);
  std::string s = "{\"items\":[";
  for (size_t i = 0; i < records; ++i)
    s += "{\"id\":" + std::to_string(rng() % 100000) + ",\"url\":\"https://example.net/" +
         std::to_string(rng() % 977) + "\"},";
  return s + "{}]}";
}

}  // namespace

TEST(BrotliDecode, DecodesWhatTheEncoderMade) {
  const std::string text = Json(3000);
  for (int quality : {0, 5, 11}) EXPECT_EQ(MyBrotli_DecodeText(BrotliEncode(text, quality)), text);
  std::mt19937 rng(3);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  EXPECT_EQ(MyBrotli_Decompress(BrotliEncode(noise)), noise);
}

TEST(BrotliDecode, OutputFarOverTwentyTimesTheBody) {
  std::string text(2 << 20, 'q');
  text += "end";
  const std::string br = BrotliEncode(text);
  ASSERT_GT(text.size(), br.size() * 20);
  // The library entry reports the exact size it needs when the buffer is too
  // small; the body decoder streams and needs no second call.
  std::string small(br.size() * 20, '\0');
  size_t len = small.size();
  EXPECT_FALSE(VexDLL_DecompressBrotli(reinterpret_cast<const uint8_t*>(br.data()), br.size(),
                                       reinterpret_cast<uint8_t*>(small.data()), len));
  EXPECT_EQ(len, text.size());
  EXPECT_EQ(MyBrotli_DecodeText(br), text);
}

TEST(BrotliDecode, PlainHtmlLabelledBrIsReturnedUnchanged) {
  for (const std::string& page :
       {std::string("<!doctype html><HTML><p>x</p></HTML>"), std::string("junk <BoDy>text"),
        std::string("<html"), std::string("\x00\x01<body>", 8)})
    EXPECT_EQ(MyBrotli_DecodeText(page), page);
}

TEST(BrotliDecode, DamagedTruncatedAndOversizedBodiesGiveEmptyText) {
  const std::string text = Json(2000);
  const std::string br = BrotliEncode(text);
  std::string damaged = br;
  for (size_t i = 4; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
  EXPECT_EQ(MyBrotli_DecodeText(damaged), "");
  EXPECT_EQ(MyBrotli_DecodeText(br.substr(0, br.size() / 2)), "");
  EXPECT_EQ(MyBrotli_DecodeText(""), "");
  EXPECT_EQ(MyBrotli_DecodeText("plain text, not compressed at all"), "");

  // A bomb: the decoder stops counting just past the cap.
  const std::string bomb = BrotliEncode(std::string(kMyMaxDecodedBodySize + 1, 'z'), 5);
  ASSERT_LT(bomb.size(), 10000u);
  size_t len = 16;
  std::string out(len, '\0');
  EXPECT_FALSE(VexDLL_DecompressBrotli(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size(),
                                       reinterpret_cast<uint8_t*>(out.data()), len));
  EXPECT_EQ(len, kMyMaxDecodedBodySize + 1);
  EXPECT_EQ(MyBrotli_DecodeText(bomb), "");
}

TEST(BrotliDecode, BodiesAtTheCapDecodeWholeAndOneByteMoreIsRefused) {
  // One letter with a mark every 4093 bytes that depends on its place, so a
  // chunk of the decoder's ring buffer put in the wrong place shows.
  std::string atCap(kMyMaxDecodedBodySize, 'z');
  for (size_t i = 0; i < atCap.size(); i += 4093)
    atCap[i] = static_cast<char>('a' + (i / 4093) % 26);
  std::string decoded = MyBrotli_DecodeText(BrotliEncode(atCap, 1));
  EXPECT_TRUE(decoded == atCap) << decoded.size();
  EXPECT_EQ(MyBrotli_DecodeText(BrotliEncode(atCap + "!", 1)).size(), 0u);

  // A body of a few MiB keeps no block sized for the cap.
  const std::string json = Json(120000);
  ASSERT_GT(json.size(), 4u << 20);
  decoded = MyBrotli_DecodeText(BrotliEncode(json, 5));
  EXPECT_TRUE(decoded == json) << decoded.size();
  EXPECT_LT(decoded.capacity(), 2 * json.size());
}
