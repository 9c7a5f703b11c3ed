#include "foundation/mytextsimd.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
// GCC 12's AVX-512 headers fill vectors from an undefined one, which its own
// uninitialised-use checks then report at every set1 and conversion.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define MY_TEXT_AVX2 __attribute__((target("avx2")))
// The small steps are inlined into the loops, which have the same target.
#define MY_TEXT_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline
// The conversions also come in 64-byte steps, where a byte compress packs each
// character's bytes straight out of its lane, no tables.
#define MY_TEXT_AVX512_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt"
#define MY_TEXT_AVX512 __attribute__((target(MY_TEXT_AVX512_TARGET)))
#define MY_TEXT_AVX512_STEP __attribute__((target(MY_TEXT_AVX512_TARGET), always_inline)) inline
#endif

namespace {

std::atomic<bool> gTurnedOff{false};
std::atomic<bool> gWideTurnedOff{false};

}  // namespace

void MyTextSimd_SetEnabled(bool on) { gTurnedOff = !on; }
void MyTextSimd_SetWideEnabled(bool on) { gWideTurnedOff = !on; }

#if defined(__x86_64__)

namespace {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool UseAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vbmi2");
  return has && !gWideTurnedOff;
}

// UTF-8 is checked by looking at each byte with the one before it: three
// 16-entry tables, indexed by the earlier byte's high and low nibble and this
// byte's high nibble, each give the faults that nibble allows; a fault is
// there when all three allow it. Each fault has a bit of its own, so the AND
// of the three never mixes two faults.
constexpr uint8_t kTooShort = 1 << 0;    // a lead byte not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;     // a continuation after ASCII
constexpr uint8_t kOverlong2 = 1 << 2;   // C0, C1
constexpr uint8_t kOverlong3 = 1 << 3;   // E0 80-9F
constexpr uint8_t kOverlong4 = 1 << 4;   // F0 80-8F
constexpr uint8_t kTooLargeF4 = 1 << 5;  // F4 90-BF
constexpr uint8_t kTooLarge = 1 << 6;    // F5-FF
constexpr uint8_t kTwoConts = 1 << 7;    // a continuation after a continuation

constexpr uint8_t kAnyLow = kTooShort | kTooLong | kTwoConts;
constexpr uint8_t kContByte = kTooLong | kOverlong2 | kTwoConts | kTooLarge;

// clang-format off
// Indexed by the earlier byte's high nibble.
constexpr uint8_t kPrevHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0-7
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // 8-B
    kTooShort | kOverlong2,                                                          // C
    kTooShort,                                                                       // D
    kTooShort | kOverlong3,                                                          // E
    kTooShort | kOverlong4 | kTooLargeF4 | kTooLarge};                               // F
// Indexed by the earlier byte's low nibble.
constexpr uint8_t kPrevLow[16] = {
    kAnyLow | kOverlong2 | kOverlong3 | kOverlong4,  // 0
    kAnyLow | kOverlong2,                            // 1
    kAnyLow, kAnyLow,                                // 2-3
    kAnyLow | kTooLargeF4,                           // 4
    kAnyLow | kTooLarge, kAnyLow | kTooLarge, kAnyLow | kTooLarge, kAnyLow | kTooLarge,  // 5-8
    kAnyLow | kTooLarge, kAnyLow | kTooLarge, kAnyLow | kTooLarge, kAnyLow | kTooLarge,  // 9-C
    kAnyLow | kTooLarge, kAnyLow | kTooLarge, kAnyLow | kTooLarge};                      // D-F
// Indexed by this byte's high nibble.
constexpr uint8_t kThisHigh[16] = {
    kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge,  // 0-3
    kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge,  // 4-7
    kContByte | kOverlong3 | kOverlong4,                                                         // 8
    kContByte | kOverlong3 | kTooLargeF4,                                                        // 9
    kContByte | kTooLargeF4, kContByte | kTooLargeF4,                                            // A-B
    kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge, kTooShort | kTooLarge};  // C-F
// clang-format on

MY_TEXT_AVX2 __m256i Table(const uint8_t (&t)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(half);
}

// The 32 bytes before `input` in the text, each moved on by N places.
template <int N>
MY_TEXT_AVX2 __m256i Earlier(__m256i input, __m256i before) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(before, input, 0x21), 16 - N);
}

struct Utf8Checker {
  __m256i prevHigh, prevLow, thisHigh, nibble;
  __m256i before = _mm256_setzero_si256();
  __m256i error = _mm256_setzero_si256();
  // Set where a sequence begun in the last 32 bytes is not finished in them.
  __m256i unfinished = _mm256_setzero_si256();
  // Set where a byte was NUL.
  __m256i nuls = _mm256_setzero_si256();
  MyUtf8Tally tally;

  MY_TEXT_AVX2 Utf8Checker()
      : prevHigh(Table(kPrevHigh)),
        prevLow(Table(kPrevLow)),
        thisHigh(Table(kThisHigh)),
        nibble(_mm256_set1_epi8(0x0F)) {}

  // 32 bytes of plain ASCII: only a sequence left open before them can be wrong.
  MY_TEXT_AVX2 void Ascii(__m256i input) {
    error = _mm256_or_si256(error, unfinished);
    unfinished = _mm256_setzero_si256();
    before = input;
  }

  MY_TEXT_AVX2 void Step(__m256i input) {
    nuls = _mm256_or_si256(nuls, _mm256_cmpeq_epi8(input, _mm256_setzero_si256()));
    const auto highs = static_cast<uint32_t>(_mm256_movemask_epi8(input));
    if (highs == 0) {
      Ascii(input);
      return;
    }
    tally.HighBytes += static_cast<size_t>(std::popcount(highs));
    const __m256i prev1 = Earlier<1>(input, before);
    const __m256i prev2 = Earlier<2>(input, before);
    const __m256i prev3 = Earlier<3>(input, before);
    const __m256i a =
        _mm256_shuffle_epi8(prevHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
    const __m256i b = _mm256_shuffle_epi8(prevLow, _mm256_and_si256(prev1, nibble));
    const __m256i c =
        _mm256_shuffle_epi8(thisHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
    const __m256i faults = _mm256_and_si256(_mm256_and_si256(a, b), c);
    // The second continuation of a three- or four-byte sequence and the third
    // of a four-byte one must be continuations: the one fault they are
    // allowed, two continuations in a row, is taken back there.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 1)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 1)));
    const __m256i must = _mm256_cmpgt_epi8(_mm256_or_si256(third, fourth), _mm256_setzero_si256());
    const __m256i mustBit = _mm256_and_si256(must, _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(faults, mustBit));
    const __m256i marks = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(input, _mm256_set1_epi8(static_cast<char>(0xBF))),
                         _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xBB)))),
        _mm256_cmpeq_epi8(prev2, _mm256_set1_epi8(static_cast<char>(0xEF))));
    tally.Marks +=
        static_cast<size_t>(std::popcount(static_cast<uint32_t>(_mm256_movemask_epi8(marks))));
    // The last three bytes may open a sequence the next 32 must finish.
    const __m256i limits =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    unfinished = _mm256_subs_epu8(input, limits);
    before = input;
  }

  MY_TEXT_AVX2 bool Failed() const { return !_mm256_testz_si256(error, error); }
};

MyUtf8Tally Fault(size_t end) {
  MyUtf8Tally tally;
  tally.FaultEnd = end;
  return tally;
}

MY_TEXT_AVX2 MyUtf8Tally ScanUtf8Avx2(const unsigned char* p, size_t n) {
  Utf8Checker check;
  size_t i = 0;
  // 64 bytes a round: a run of ASCII goes twice as fast, and a fault is
  // looked for half as often.
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      check.nuls = _mm256_or_si256(
          check.nuls, _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), _mm256_setzero_si256()));
      check.Ascii(b);
    } else {
      check.Step(a);
      check.Step(b);
      if (check.Failed()) return Fault(i + 64);
    }
  }
  for (; i + 32 <= n; i += 32) {
    check.Step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    if (check.Failed()) return Fault(i + 32);
  }
  // The rest, then blanks: a sequence open at the end meets ASCII and fails,
  // and a blank is neither a NUL nor a byte above 127.
  alignas(32) unsigned char last[32];
  std::memset(last, ' ', sizeof last);
  std::memcpy(last, p + i, n - i);
  check.Step(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
  if (check.Failed()) return Fault(n);
  check.tally.Nul = !_mm256_testz_si256(check.nuls, check.nuls);
  check.tally.Valid = true;
  return check.tally;
}

// Shuffles that pack four characters, each as its UTF-8 bytes at the front of
// a 32-bit lane, into the bytes they take. Indexed by which of the four need
// two bytes or more (low nibble) and three (high nibble).
struct PackTables {
  uint8_t Shuffle[256][16];
  uint8_t Length[256];
};

constexpr PackTables MakePackTables() {
  PackTables t{};
  for (int index = 0; index < 256; ++index) {
    int o = 0;
    for (int u = 0; u < 4; ++u) {
      const bool two = ((index >> u) & 1) != 0;
      const bool three = ((index >> (u + 4)) & 1) != 0;
      const int length = three ? 3 : two ? 2 : 1;
      for (int b = 0; b < length && o < 16; ++b)
        t.Shuffle[index][o++] = static_cast<uint8_t>(4 * u + b);
    }
    t.Length[index] = static_cast<uint8_t>(o);
    for (; o < 16; ++o) t.Shuffle[index][o] = 0x80;
  }
  return t;
}

constexpr PackTables kPack = MakePackTables();

// Shuffles that pack eight characters below U+0800, each as its UTF-8 bytes at
// the front of a 16-bit lane, into the bytes they take. Indexed by which of
// the eight need two bytes; each takes 8 bytes and one more per such character.
struct PairTables {
  uint8_t Shuffle[256][16];
};

constexpr PairTables MakePairTables() {
  PairTables t{};
  for (int index = 0; index < 256; ++index) {
    int o = 0;
    for (int u = 0; u < 8; ++u) {
      t.Shuffle[index][o++] = static_cast<uint8_t>(2 * u);
      if (((index >> u) & 1) != 0) t.Shuffle[index][o++] = static_cast<uint8_t>(2 * u + 1);
    }
    for (; o < 16; ++o) t.Shuffle[index][o] = 0x80;
  }
  return t;
}

constexpr PairTables kPairs = MakePairTables();

// Sixteen characters of U+0001-U+07FF, one per 16-bit lane, written as UTF-8.
MY_TEXT_AVX2_STEP void PutNarrowChars(__m256i c, unsigned char*& o) {
  const __m256i low6 =
      _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi16(0xC0), _mm256_srli_epi16(c, 6)),
                      _mm256_slli_epi16(low6, 8));
  const __m256i isTwo = _mm256_cmpgt_epi16(c, _mm256_set1_epi16(0x7F));
  const __m256i bytes = _mm256_blendv_epi8(c, two, isTwo);
  // One bit per character: those of the low half in bits 0-7, the high in 16-23.
  const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(isTwo, isTwo)));
  const uint32_t lo = mask & 0xFF;
  const uint32_t hi = (mask >> 16) & 0xFF;
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs.Shuffle[lo]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs.Shuffle[hi])), 1);
  const __m256i packed = _mm256_shuffle_epi8(bytes, shuffle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
  o += 8 + std::popcount(lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_extracti128_si256(packed, 1));
  o += 8 + std::popcount(hi);
}

// Eight characters of U+0001-U+FFFF, none a surrogate, one per 32-bit lane,
// written as UTF-8.
MY_TEXT_AVX2_STEP void PutChars(__m256i c, unsigned char*& o) {
  const __m256i low6 =
      _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
  const __m256i mid6 = _mm256_or_si256(
      _mm256_and_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xC0), _mm256_srli_epi32(c, 6)),
                      _mm256_slli_epi32(low6, 8));
  const __m256i three = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xE0), _mm256_srli_epi32(c, 12)),
                      _mm256_slli_epi32(mid6, 8)),
      _mm256_slli_epi32(low6, 16));
  const __m256i isTwo = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
  const __m256i isThree = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
  const __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(c, two, isTwo), three, isThree);
  const int twos = _mm256_movemask_ps(_mm256_castsi256_ps(isTwo));
  const int threes = _mm256_movemask_ps(_mm256_castsi256_ps(isThree));
  const int lo = (twos & 15) | ((threes & 15) << 4);
  const int hi = (twos >> 4) | ((threes >> 4) << 4);
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPack.Shuffle[lo]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPack.Shuffle[hi])), 1);
  const __m256i packed = _mm256_shuffle_epi8(bytes, shuffle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
  o += kPack.Length[lo];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_extracti128_si256(packed, 1));
  o += kPack.Length[hi];
}

MY_TEXT_AVX2_STEP bool Any(__m256i v) { return !_mm256_testz_si256(v, v); }

// Whether sixteen UTF-16 units, one per 16-bit lane, are all plain
// characters: none is NUL, U+FEFF or a surrogate.
MY_TEXT_AVX2_STEP bool PlainUnits(__m256i v) {
  // Every unit from 1 to D7FF is plain: one wrapping subtraction and an
  // unsigned compare tell. Only where one is not are NUL, the mark and the
  // surrogates looked for one by one.
  const __m256i less = _mm256_sub_epi16(v, _mm256_set1_epi16(1));
  const __m256i low = _mm256_min_epu16(less, _mm256_set1_epi16(static_cast<short>(0xD7FE)));
  if (_mm256_testc_si256(_mm256_cmpeq_epi16(low, less), _mm256_set1_epi8(-1))) return true;
  const __m256i nul = _mm256_cmpeq_epi16(v, _mm256_setzero_si256());
  const __m256i mark = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(static_cast<short>(0xFEFF)));
  const __m256i surrogate =
      _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800))),
                         _mm256_set1_epi16(static_cast<short>(0xD800)));
  return !Any(_mm256_or_si256(_mm256_or_si256(nul, mark), surrogate));
}

// Sixteen ASCII units, one per 16-bit lane, as their sixteen bytes.
MY_TEXT_AVX2_STEP bool PutAsciiUnits(__m256i v, unsigned char*& o) {
  if (!_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) return false;
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
  o += 16;
  return true;
}

// Sixteen UTF-16 units, one per 16-bit lane, written as UTF-8; false, with
// nothing written, when one of them is not a plain character.
MY_TEXT_AVX2_STEP bool PutUnits(__m256i v, unsigned char*& o) {
  if (!PlainUnits(v)) return false;
  if (PutAsciiUnits(v, o)) return true;
  if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)))) {
    PutNarrowChars(v, o);
  } else {
    PutChars(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)), o);
    PutChars(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)), o);
  }
  return true;
}

template <bool BigEndian>
MY_TEXT_AVX2 size_t Utf16ToUtf8Avx2(const unsigned char* p, size_t units, unsigned char*& to) {
  // A local cursor: through the reference, every store could move it.
  unsigned char* o = to;
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  size_t k = 0;
  for (; k + 16 <= units; k += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * k));
    if constexpr (BigEndian) v = _mm256_shuffle_epi8(v, swap);
    if (!PutUnits(v, o)) break;
  }
  to = o;
  return k;
}

// Sixteen characters below U+10000 at a time, narrowed to UTF-16 units.
MY_TEXT_AVX2 size_t Utf32ToUtf8Avx2(const unsigned char* p, size_t chars, bool bigEndian,
                                    unsigned char*& to) {
  // A local cursor: through the reference, every store could move it.
  unsigned char* o = to;
  const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2,
                                        1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m256i beyond = _mm256_set1_epi32(~0xFFFF);
  size_t k = 0;
  for (; k + 16 <= chars; k += 16) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * k));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * k + 32));
    if (bigEndian) {
      a = _mm256_shuffle_epi8(a, swap);
      b = _mm256_shuffle_epi8(b, swap);
    }
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), beyond)) break;
    // The pack works within each 128-bit half: put the quarters back in order.
    const __m256i units = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    if (!PutUnits(units, o)) break;
  }
  to = o;
  return k;
}

// Eight characters, each as one or two bytes at the front of a 16-bit lane,
// packed into the bytes they take; bit u of `twos` says character u takes two.
MY_TEXT_AVX2_STEP void PutEight(__m128i pairs, uint32_t twos, unsigned char*& o) {
  const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs.Shuffle[twos]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, shuffle));
  o += 8 + std::popcount(twos);
}

MY_TEXT_AVX2 size_t Cp1252ToUtf8Avx2(const unsigned char* p, size_t n, unsigned char*& to) {
  // A local cursor: through the reference, every store could move it.
  unsigned char* o = to;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i nul = _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
    const auto highs = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    if (highs == 0) {
      if (Any(nul)) break;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
      o += 32;
      continue;
    }
    // 80-9F are the code page's own letters, left to the table.
    const __m256i own =
        _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xE0))),
                          _mm256_set1_epi8(static_cast<char>(0x80)));
    if (Any(_mm256_or_si256(nul, own))) break;
    // A0-FF is U+00A0-U+00FF: C2 or C3 (the byte's top two bits after C0),
    // then the byte with its second bit cleared. ASCII stays one byte.
    const __m256i lead =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi8(0x03)),
                        _mm256_set1_epi8(static_cast<char>(0xC0)));
    const __m256i first = _mm256_blendv_epi8(v, lead, v);
    const __m256i second = _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xBF)));
    // Bytes 0-7 and 16-23 as pairs, then 8-15 and 24-31.
    const __m256i low = _mm256_unpacklo_epi8(first, second);
    const __m256i high = _mm256_unpackhi_epi8(first, second);
    PutEight(_mm256_castsi256_si128(low), highs & 0xFF, o);
    PutEight(_mm256_castsi256_si128(high), (highs >> 8) & 0xFF, o);
    PutEight(_mm256_extracti128_si256(low, 1), (highs >> 16) & 0xFF, o);
    PutEight(_mm256_extracti128_si256(high, 1), highs >> 24, o);
  }
  to = o;
  return i;
}

// Indexes for _mm512_permutex2var_epi8 that move 64 bytes on by N places,
// the first N from the 64 before them.
struct EarlierIndexes {
  uint8_t Index[4][64];
};

constexpr EarlierIndexes MakeEarlierIndexes() {
  EarlierIndexes t{};
  for (int n = 1; n <= 3; ++n)
    for (int j = 0; j < 64; ++j) t.Index[n][j] = static_cast<uint8_t>(j >= n ? j - n : 128 - n + j);
  return t;
}

constexpr EarlierIndexes kEarlier = MakeEarlierIndexes();

MY_TEXT_AVX512_STEP __m512i Table512(const uint8_t (&t)[16]) {
  return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// The check of Utf8Checker, 64 bytes a step.
struct Utf8Checker512 {
  __m512i prevHigh, prevLow, thisHigh, nibble, earlier1, earlier2, earlier3, limits;
  __m512i before = _mm512_setzero_si512();
  __m512i error = _mm512_setzero_si512();
  __m512i unfinished = _mm512_setzero_si512();
  bool nul = false;
  MyUtf8Tally tally;

  MY_TEXT_AVX512 Utf8Checker512()
      : prevHigh(Table512(kPrevHigh)),
        prevLow(Table512(kPrevLow)),
        thisHigh(Table512(kThisHigh)),
        nibble(_mm512_set1_epi8(0x0F)),
        earlier1(_mm512_loadu_si512(kEarlier.Index[1])),
        earlier2(_mm512_loadu_si512(kEarlier.Index[2])),
        earlier3(_mm512_loadu_si512(kEarlier.Index[3])),
        // The last three bytes may open a sequence the next 64 must finish.
        limits(_mm512_mask_blend_epi8(
            __mmask64{0x7} << 61, _mm512_set1_epi8(-1),
            _mm512_set_epi64(static_cast<int64_t>(0xBFDFEF0000000000ull), 0, 0, 0, 0, 0, 0, 0))) {}

  MY_TEXT_AVX512 void Step(__m512i input) {
    nul |= _mm512_test_epi8_mask(input, input) != ~__mmask64{0};
    const __mmask64 highs = _mm512_movepi8_mask(input);
    if (highs == 0) {
      error = _mm512_or_si512(error, unfinished);
      unfinished = _mm512_setzero_si512();
      before = input;
      return;
    }
    tally.HighBytes += static_cast<size_t>(std::popcount(static_cast<uint64_t>(highs)));
    const __m512i prev1 = _mm512_permutex2var_epi8(input, earlier1, before);
    const __m512i prev2 = _mm512_permutex2var_epi8(input, earlier2, before);
    const __m512i prev3 = _mm512_permutex2var_epi8(input, earlier3, before);
    const __m512i a =
        _mm512_shuffle_epi8(prevHigh, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble));
    const __m512i b = _mm512_shuffle_epi8(prevLow, _mm512_and_si512(prev1, nibble));
    const __m512i c =
        _mm512_shuffle_epi8(thisHigh, _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble));
    const __m512i faults = _mm512_and_si512(_mm512_and_si512(a, b), c);
    const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8(static_cast<char>(0xE0 - 1)));
    const __m512i fourth = _mm512_subs_epu8(prev3, _mm512_set1_epi8(static_cast<char>(0xF0 - 1)));
    const __m512i later = _mm512_or_si512(third, fourth);
    const __m512i mustBit = _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(later, later),
                                                  _mm512_set1_epi8(static_cast<char>(0x80)));
    error = _mm512_or_si512(error, _mm512_xor_si512(faults, mustBit));
    const __mmask64 marks =
        _mm512_cmpeq_epi8_mask(input, _mm512_set1_epi8(static_cast<char>(0xBF))) &
        _mm512_cmpeq_epi8_mask(prev1, _mm512_set1_epi8(static_cast<char>(0xBB))) &
        _mm512_cmpeq_epi8_mask(prev2, _mm512_set1_epi8(static_cast<char>(0xEF)));
    tally.Marks += static_cast<size_t>(std::popcount(static_cast<uint64_t>(marks)));
    unfinished = _mm512_subs_epu8(input, limits);
    before = input;
  }

  MY_TEXT_AVX512 bool Failed() const { return _mm512_test_epi8_mask(error, error) != 0; }
};

MY_TEXT_AVX512 MyUtf8Tally ScanUtf8Avx512(const unsigned char* p, size_t n) {
  Utf8Checker512 check;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    check.Step(_mm512_loadu_si512(p + i));
    if (check.Failed()) return Fault(i + 64);
  }
  // The rest, then blanks, as ScanUtf8Avx2 ends.
  alignas(64) unsigned char last[64];
  std::memset(last, ' ', sizeof last);
  std::memcpy(last, p + i, n - i);
  check.Step(_mm512_load_si512(last));
  if (check.Failed()) return Fault(n);
  check.tally.Nul = check.nul;
  check.tally.Valid = true;
  return check.tally;
}

// The first n bytes of v, n at most 64, at o, and not a byte past them.
MY_TEXT_AVX512_STEP void PutFirst(__m512i v, unsigned n, unsigned char*& o) {
  _mm512_mask_storeu_epi8(o, n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1, v);
  o += n;
}

// Characters none of them NUL, each as its UTF-8 bytes at the front of its
// lane and zeros behind them, packed into the bytes they take.
MY_TEXT_AVX512_STEP void PutLanes(__m512i bytes, unsigned char*& o) {
  const __mmask64 keep = _mm512_test_epi8_mask(bytes, bytes);
  PutFirst(_mm512_maskz_compress_epi8(keep, bytes),
           static_cast<unsigned>(std::popcount(static_cast<uint64_t>(keep))), o);
}

// Sixteen plain UTF-16 units, one per 16-bit lane, written as UTF-8.
MY_TEXT_AVX512_STEP void PutUnits512(__m256i units, unsigned char*& o) {
  if (PutAsciiUnits(units, o)) return;
  const __m512i c = _mm512_cvtepu16_epi32(units);
  const __m512i low6 =
      _mm512_or_si512(_mm512_and_si512(c, _mm512_set1_epi32(0x3F)), _mm512_set1_epi32(0x80));
  const __m512i mid6 = _mm512_or_si512(
      _mm512_and_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0x3F)), _mm512_set1_epi32(0x80));
  const __m512i two =
      _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(0xC0), _mm512_srli_epi32(c, 6)),
                      _mm512_slli_epi32(low6, 8));
  const __m512i three = _mm512_or_si512(
      _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(0xE0), _mm512_srli_epi32(c, 12)),
                      _mm512_slli_epi32(mid6, 8)),
      _mm512_slli_epi32(low6, 16));
  const __mmask16 isTwo = _mm512_cmpgt_epu32_mask(c, _mm512_set1_epi32(0x7F));
  const __mmask16 isThree = _mm512_cmpgt_epu32_mask(c, _mm512_set1_epi32(0x7FF));
  PutLanes(_mm512_mask_mov_epi32(_mm512_mask_mov_epi32(c, isTwo, two), isThree, three), o);
}

template <bool BigEndian>
MY_TEXT_AVX512 size_t Utf16ToUtf8Avx512(const unsigned char* p, size_t units, unsigned char*& to) {
  // A local cursor: through the reference, every store could move it.
  unsigned char* o = to;
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  size_t k = 0;
  for (; k + 16 <= units; k += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * k));
    if constexpr (BigEndian) v = _mm256_shuffle_epi8(v, swap);
    if (!PlainUnits(v)) break;
    PutUnits512(v, o);
  }
  to = o;
  return k;
}

MY_TEXT_AVX512 size_t Utf32ToUtf8Avx512(const unsigned char* p, size_t chars, bool bigEndian,
                                        unsigned char*& to) {
  unsigned char* o = to;
  const __m512i swap =
      _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  size_t k = 0;
  for (; k + 16 <= chars; k += 16) {
    __m512i c = _mm512_loadu_si512(p + 4 * k);
    if (bigEndian) c = _mm512_shuffle_epi8(c, swap);
    if (_mm512_test_epi32_mask(c, _mm512_set1_epi32(~0xFFFF)) != 0) break;
    const __m256i units = _mm512_cvtepi32_epi16(c);
    if (!PlainUnits(units)) break;
    PutUnits512(units, o);
  }
  to = o;
  return k;
}

MY_TEXT_AVX512 size_t Cp1252ToUtf8Avx512(const unsigned char* p, size_t n, unsigned char*& to) {
  unsigned char* o = to;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i nul = _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(v) == 0) {
      if (Any(nul)) break;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
      o += 32;
      continue;
    }
    // 80-9F are the code page's own letters, left to the table.
    const __m256i own =
        _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xE0))),
                          _mm256_set1_epi8(static_cast<char>(0x80)));
    if (Any(_mm256_or_si256(nul, own))) break;
    // A0-FF is U+00A0-U+00FF: C2 or C3, then the byte with its second bit
    // cleared, in a 16-bit lane each.
    const __m512i c = _mm512_cvtepu8_epi16(v);
    const __m512i two =
        _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi16(0xC0), _mm512_srli_epi16(c, 6)),
                        _mm512_slli_epi16(_mm512_and_si512(c, _mm512_set1_epi16(0xBF)), 8));
    PutLanes(_mm512_mask_mov_epi16(c, _mm512_cmpgt_epu16_mask(c, _mm512_set1_epi16(0x7F)), two), o);
  }
  to = o;
  return i;
}

}  // namespace

bool MyTextSimd_Enabled() { return HasAvx2() && !gTurnedOff; }

MyUtf8Tally MyTextSimd_ScanUtf8(const unsigned char* p, size_t n) {
  return UseAvx512() ? ScanUtf8Avx512(p, n) : ScanUtf8Avx2(p, n);
}

size_t MyTextSimd_Utf16ToUtf8(const unsigned char* p, size_t units, bool bigEndian,
                              unsigned char*& o) {
  if (UseAvx512())
    return bigEndian ? Utf16ToUtf8Avx512<true>(p, units, o) : Utf16ToUtf8Avx512<false>(p, units, o);
  return bigEndian ? Utf16ToUtf8Avx2<true>(p, units, o) : Utf16ToUtf8Avx2<false>(p, units, o);
}

size_t MyTextSimd_Utf32ToUtf8(const unsigned char* p, size_t chars, bool bigEndian,
                              unsigned char*& o) {
  if (UseAvx512()) return Utf32ToUtf8Avx512(p, chars, bigEndian, o);
  return Utf32ToUtf8Avx2(p, chars, bigEndian, o);
}

size_t MyTextSimd_Cp1252ToUtf8(const unsigned char* p, size_t n, unsigned char*& o) {
  if (UseAvx512()) return Cp1252ToUtf8Avx512(p, n, o);
  return Cp1252ToUtf8Avx2(p, n, o);
}

#else

// Without AVX2 the scalar code does all of it.
bool MyTextSimd_Enabled() { return false; }
MyUtf8Tally MyTextSimd_ScanUtf8(const unsigned char*, size_t) { return {}; }
size_t MyTextSimd_Utf16ToUtf8(const unsigned char*, size_t, bool, unsigned char*&) { return 0; }
size_t MyTextSimd_Utf32ToUtf8(const unsigned char*, size_t, bool, unsigned char*&) { return 0; }
size_t MyTextSimd_Cp1252ToUtf8(const unsigned char*, size_t, unsigned char*&) { return 0; }

#endif
