#pragma once

// Opcodes and character sets shared by the compiler and the matcher of TRegExpr.

#include <QChar>
#include <cstdint>

namespace regexpr_zk {

enum Opcode : uint16_t {
  OP_END = 0,
  OP_BOL = 1,
  OP_EOL = 2,
  OP_ANY = 3,
  OP_ANYOF = 4,
  OP_ANYBUT = 5,
  OP_BRANCH = 6,
  OP_BACK = 7,
  OP_EXACTLY = 8,
  OP_NOTHING = 9,
  OP_STAR = 10,
  OP_PLUS = 11,
  OP_ANYDIGIT = 12,
  OP_NOTDIGIT = 13,
  OP_ANYLETTER = 14,
  OP_NOTLETTER = 15,
  OP_ANYSPACE = 16,
  OP_NOTSPACE = 17,
  OP_BRACES = 18,
  OP_COMMENT = 19,
  OP_EXACTLYCI = 20,
  OP_ANYOFCI = 21,
  OP_ANYBUTCI = 22,
  OP_LOOPENTRY = 23,
  OP_LOOP = 24,
  OP_EOL2 = 25,
  OP_BSUBEXP = 28,
  OP_BSUBEXPCI = 29,
  OP_STARNG = 30,
  OP_PLUSNG = 31,
  OP_BRACESNG = 32,
  OP_LOOPNG = 33,
  OP_BOLML = 34,
  OP_EOLML = 35,
  OP_ANYML = 36,
  OP_BOUND = 37,
  OP_NOTBOUND = 38,
  OP_ANYHORZSEP = 39,
  OP_NOTHORZSEP = 40,
  OP_ANYVERTSEP = 41,
  OP_NOTVERTSEP = 42,
  OP_ANYCATEG = 43,
  OP_NOTCATEG = 44,
  OP_STAR_POSS = 45,
  OP_PLUS_POSS = 46,
  OP_BRACES_POSS = 47,
  OP_RECUR = 48,
  OP_OPEN = 50,      // OPEN n = 50 + n, n = 1..89
  OP_CLOSE = 140,    // CLOSE n = 140 + n
  OP_SUBCALL = 230,  // SUBCALL n = 230 + n
  OP_LAST = 319,
};

// Class items.
enum ClassItem : char16_t { CI_END = 1, CI_CHECKER = 2, CI_RANGE = 3, CI_CHARS = 4 };

constexpr char16_t kMagic = 216;
constexpr int32_t kInfinite = 2147483647;
constexpr int32_t kOpenBound = 2147483646;

inline bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c == u'_';
}
inline bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsSpaceChar(char16_t c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
inline bool IsHorzSep(char16_t c) {
  return c == 9 || c == 32 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}
inline bool IsVertSep(char16_t c) {
  return (c >= 10 && c <= 13) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
inline bool IsLowerAZ(char16_t c) { return c >= u'a' && c <= u'z'; }
inline bool IsUpperAZ(char16_t c) { return c >= u'A' && c <= u'Z'; }

// Per-unit case mapping: ASCII by arithmetic, above 127 through Qt's
// locale-independent single-unit tables.
inline char16_t UpCase(char16_t c) {
  if (c < 128) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  char32_t u = QChar::toUpper(char32_t(c));
  return u > 0xFFFF ? c : char16_t(u);
}
inline char16_t LoCase(char16_t c) {
  if (c < 128) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  char32_t l = QChar::toLower(char32_t(c));
  return l > 0xFFFF ? c : char16_t(l);
}
// The other case of a unit: its upper case, or its lower case when it has none.
inline char16_t InvertCase(char16_t c) {
  char16_t u = UpCase(c);
  return u != c ? u : LoCase(c);
}

}  // namespace regexpr_zk
