#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Byte-order-mark kinds answered by MyTextEnc_BomKind.
constexpr int32_t MY_BOM_UTF8 = 0;     // EF BB BF
constexpr int32_t MY_BOM_UTF16BE = 1;  // FE FF
constexpr int32_t MY_BOM_UTF16LE = 2;  // FF FE
constexpr int32_t MY_BOM_UTF32BE = 3;  // 00 00 FE FF
constexpr int32_t MY_BOM_UTF32LE = 4;  // FF FE 00 00
constexpr int32_t MY_BOM_NONE = 5;

// Tested in the order UTF-8, UTF-32 BE, UTF-32 LE, UTF-16 BE, UTF-16 LE, so
// FF FE 00 00 is UTF-32 little-endian.
int32_t MyTextEnc_BomKind(std::string_view bytes);
bool MyTextEnc_HasUtf16Bom(std::string_view bytes);
// True for an empty text.
bool MyTextEnc_IsAscii(std::string_view bytes);
// Strict UTF-8 (no overlong forms, nothing above U+10FFFF; encoded surrogates
// pass) holding at least one byte above 127: pure ASCII answers False.
bool MyTextEnc_IsValidUtf8(std::string_view bytes);
// MyTextEnc_IsValidUtf8 after the marks are removed.
bool MyTextEnc_IsUtf8(std::string_view bytes);
// Deletes every EF BB BF anywhere, then at most one leading UTF-32 or UTF-16 mark.
void MyTextEnc_RemoveBom(std::string& bytes);
// The bytes of a loaded text file as UTF-8: valid UTF-8 as it is; UTF-16 and
// UTF-32 with a mark decoded; anything else read as Windows-1252. Never fails;
// NUL bytes become blanks and marks are removed.
std::string MyTextEnc_ToUtf8(std::string_view bytes);
// MyTextEnc_ToUtf8 of the bytes from `from` on, written over `bytes`: a whole
// file of ASCII or UTF-8 is converted where it lies, without a second copy.
void MyTextEnc_ToUtf8InPlace(std::string& bytes, size_t from = 0);
// True when the conversion of a text that starts with these bytes moves or
// decodes every byte (a leading UTF-8 mark, or no UTF-8 at all), so that it
// costs nothing to read the text somewhere else first. False may be wrong
// (the fault may come later); true never is.
bool MyTextEnc_ConvertsToNewText(std::string_view head);

// MyTextEnc_ToUtf8 of a text given piece by piece (as TMyFileChunks hands a
// file on), into `out`. When the first piece settles that the conversion
// decodes the text as UTF-16, UTF-32 or Windows-1252, whatever follows, each
// piece is decoded as it comes; otherwise the pieces are gathered in `out`
// and checked as UTF-8 as they come, and at the end what UTF-8 needs is done
// where they lie (or the whole text is converted anew when it is no UTF-8).
class TMyTextDecoder {
 public:
  // `expectedBytes`: the text's size as far as known, for the room of `out`.
  TMyTextDecoder(std::string& out, size_t expectedBytes) : out_(out), expected_(expectedBytes) {}
  // Forgets every piece, for a text that is given again from its start.
  void Reset();
  // Answers how many of the bytes it took: all but at most four (of a
  // character or a surrogate pair the piece's end cut), all when `last`.
  size_t Take(std::string_view bytes, bool last);
  // Once gathering, room at the end of `out` for the next piece to be read
  // straight to (see TMyFileChunks::Room); nullptr while decoding.
  char* Room(size_t n);

 private:
  void Finish();

  std::string& out_;
  size_t expected_;
  bool started_ = false;
  int kind_ = 0;
  // The gathered pieces' UTF-8 checks so far.
  bool valid_ = true;
  bool high_ = false;
  bool nul_ = false;
  size_t marks_ = 0;
  size_t scanned_ = 0;   // gathered bytes checked so far
  size_t roomAt_ = 0;    // where Room's room starts in `out`
  bool roomed_ = false;  // the next piece lies there
};

inline bool MyUtf16_IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool MyUtf16_IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool MyUtf16_IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
// The character a high and a low surrogate encode together.
inline char32_t MyUtf16_JoinSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The code point at units[i], i moved past its units: a surrogate pair gives its
// character; a surrogate without its partner comes back as its own value, for
// the caller to replace or keep.
inline char32_t MyUtf16_NextCodePoint(std::u16string_view units, size_t& i) {
  const uint32_t c = units[i++];
  if (MyUtf16_IsHighSurrogate(c) && i < units.size() && MyUtf16_IsLowSurrogate(units[i]))
    return MyUtf16_JoinSurrogates(c, units[i++]);
  return c;
}

// The length of the valid UTF-8 sequence at p[i], a byte above 127 (no
// overlong forms, nothing above U+10FFFF); 0 for none, with `taken` the bytes
// of its longest valid start (at least the lead byte).
size_t MyUtf8_SequenceAt(const unsigned char* p, size_t n, size_t i, size_t& taken);
// One code point appended as UTF-8 (1 to 4 bytes); the caller keeps it a character.
void MyUtf8_Append(std::string& out, uint32_t codePoint);
// UTF-16 code units as UTF-8: surrogate pairs joined, a lone surrogate becomes U+FFFD.
std::string MyUtf16_ToUtf8(std::u16string_view units);
// Strict UTF-8 to UTF-16: false, with `out` unspecified, on any malformed sequence.
bool MyUtf8_ToUtf16(std::string_view text, std::u16string& out);
