// The backtracking matcher. MatchPrim recurses on the native stack; the hot
// cases stay in its loop and the heavier ones live in helpers of their own so
// that each level's frame stays small (500 levels must fit a thread's stack
// even under AddressSanitizer).

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "regex/regexpr_zk.h"
#include "regex/regexpr_zk_internal.h"
#include "tracing/mytrace.h"

using namespace regexpr_zk;

namespace {

// Gives back one level on every way out of MatchPrim, exceptions included.
class DepthGuard {
 public:
  explicit DepthGuard(int64_t& depth) : depth_(depth) {}
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int64_t& depth_;
};

}  // namespace

bool TRegExpr::Exec(std::u16string text) {
  MY_TRACE("TRegExpr.Exec");
  input_ = std::move(text);
  inStart_ = input_.data();
  inEnd_ = inStart_ + input_.size();
  ResetMemo();
  return ExecPrim(1);
}

bool TRegExpr::ExecNext() {
  MY_TRACE("TRegExpr.ExecNext");
  Pos s = starts_[0][0];
  Pos e = ends_[0][0];
  if (!s || !e) Fail(1007);
  int64_t offset = (e - inStart_) + 1;
  if (s == e) ++offset;
  return ExecPrim(offset);
}

void TRegExpr::ClearLevel(int level) {
  for (int b = 0; b < bracketsUsed_; ++b) {
    starts_[level][b] = nullptr;
    ends_[level][b] = nullptr;
  }
}

bool TRegExpr::ExecPrim(int64_t offset) {
  calls_ = 0;
  for (int l = 0; l <= maxLevelUsed_; ++l) ClearLevel(l);
  maxLevelUsed_ = 0;
  for (int b = 0; b < bracketsUsed_; ++b) {
    committed_[b] = false;
    subCalled_[b] = false;
  }
  if (!prog_) {
    Compile();
    for (int l = 0; l < kLevelCount; ++l) {
      for (int b = 0; b < kBracketCount; ++b) {
        starts_[l][b] = nullptr;
        ends_[l][b] = nullptr;
      }
    }
  }
  if (depth_ > kDepthLimit) {
    // Once the guard fired the object stays broken, whatever the input.
    depth_ = kInfinite;
    Fail(9999);
  }
  if (inStart_ == inEnd_ && regMustLen_ > 0) return false;
  if (offset < 1) Fail(1006);
  if (offset > (inEnd_ - inStart_) + 1) return false;
  loopStackIdx_ = 0;
  // An anchored program tries its one position under the same first-character
  // test as every other start.
  for (Pos s = inStart_ + offset - 1; s <= inEnd_; ++s) {
    if (lineStart_ && s > inStart_ && !IsVertSep(s[-1])) {
      s = NextAfterVertSep(s);
      if (s > inEnd_) break;
    }
    char16_t c = s < inEnd_ ? *s : char16_t(0);
    if (c >= 256 || firstChars_[c]) {
      if (MatchAt(s)) return true;
    }
    if (anchored_) break;
  }
  return false;
}

// The first place after `s` that follows a line separator; past inEnd_ when
// there is none. A block of units none of which is below 14 or above 0x84
// holds no separator and is passed over whole (the portable step passes over
// only blocks below 0x80); any other block is looked at unit by unit.
TRegExpr::Pos TRegExpr::NextAfterVertSep(Pos s) const {
#if defined(__SSE2__)
  const __m128i fourteen = _mm_set1_epi16(14);
  const __m128i nel = _mm_set1_epi16(0x84);
  while (inEnd_ - s >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Signed: units from 0x8000 up count as below 14 and are looked at.
    const __m128i maybe = _mm_or_si128(_mm_cmplt_epi16(v, fourteen), _mm_cmpgt_epi16(v, nel));
    if (_mm_movemask_epi8(maybe) != 0) {
      for (int i = 0; i < 8; ++i)
        if (IsVertSep(s[i])) return s + i + 1;
    }
    s += 8;
  }
#else
  constexpr uint64_t kFourteen = 0x000E000E000E000Eull;
  constexpr uint64_t kSigns = 0x8000800080008000ull;
  constexpr uint64_t kAbove127 = 0xFF80FF80FF80FF80ull;
  while (inEnd_ - s >= 4) {
    uint64_t v;
    std::memcpy(&v, s, sizeof v);
    if ((((v - kFourteen) & ~v & kSigns) | (v & kAbove127)) != 0) {
      for (int i = 0; i < 4; ++i)
        if (IsVertSep(s[i])) return s + i + 1;
    }
    s += 4;
  }
#endif
  while (s < inEnd_ && !IsVertSep(*s)) ++s;
  return s + 1;
}

bool TRegExpr::MatchAt(Pos start) {
  if (lookbehindNeg_ && start - inStart_ >= lookbehindLen_) {
    bool behind = false;
    try {
      behind = lookbehindNeg_->MatchStretch(start - lookbehindLen_, start);
    } catch (const ERegExpr& e) {
      Fail(e.ErrorCode);  // so that this object's last error tells what happened
    }
    if (behind) return false;
  }
  reginput_ = start;
  currentBracket_ = -1;
  level_ = 0;
  branchTries_ = 0;
  if (!MatchPrim(1)) return false;
  Pos mStart = start;
  Pos mEnd = reginput_;
  if (lookbehindPos_ && starts_[0][1] && ends_[0][1]) mStart += ends_[0][1] - starts_[0][1];
  if (lookahead_ && lookaheadBracket_ > 0) {
    Pos ls = starts_[0][lookaheadBracket_];
    Pos le = ends_[0][lookaheadBracket_];
    if (ls && le && le > ls) mEnd -= le - ls;
  }
  if (mEnd < mStart) mEnd = mStart;
  starts_[0][0] = mStart;
  ends_[0][0] = mEnd;
  return true;
}

// Runs this (lookbehind) program on exactly [begin, end) of another input.
bool TRegExpr::MatchStretch(Pos begin, Pos end) {
  if (!prog_) Compile();
  inStart_ = begin;
  inEnd_ = end;
  for (int l = 0; l <= maxLevelUsed_; ++l) ClearLevel(l);
  maxLevelUsed_ = 0;
  loopStackIdx_ = 0;
  reginput_ = begin;
  currentBracket_ = -1;
  level_ = 0;
  return MatchPrim(1);
}

bool TRegExpr::ClassItemsContain(int64_t p, char16_t c) {
  for (;;) {
    switch (prog_[p]) {
      case CI_END:
        return false;
      case CI_CHECKER:
        if (checkers_[prog_[p + 1]].CharChecker(c)) return true;
        p += 2;
        break;
      case CI_RANGE:
        if (c >= prog_[p + 1] && c <= prog_[p + 2]) return true;
        p += 3;
        break;
      case CI_CHARS: {
        int32_t n = GetInt32(p + 1);
        const char16_t* s = &prog_[p + 3];
        for (int32_t k = 0; k < n; ++k) {
          if (s[k] == c) return true;
        }
        p += 3 + n;
        break;
      }
      default:
        Fail(1008);
    }
  }
}

const uint64_t* TRegExpr::ClassBitmap(int64_t node) {
  if (!classSlot_) {
    classSlot_.reset(new int32_t[size_t(progSize_)]());
  }
  int32_t slot = classSlot_[node];
  if (slot == 0) {
    size_t base = classBits_.size();
    classBits_.resize(base + 4, 0);
    for (int c = 0; c < 256; ++c) {
      if (ClassMatchesSlow(node, char16_t(c)))
        classBits_[base + size_t(c >> 6)] |= 1ull << (c & 63);
    }
    slot = int32_t(base / 4) + 1;
    classSlot_[node] = slot;
  }
  return &classBits_[size_t(slot - 1) * 4];
}

bool TRegExpr::ClassMatches(int64_t node, char16_t c) {
  if (c < 256) return (ClassBitmap(node)[c >> 6] >> (c & 63)) & 1;
  return ClassMatchesSlow(node, c);
}

bool TRegExpr::ClassMatchesSlow(int64_t node, char16_t c) {
  uint16_t op = Op(node);
  bool ci = op == OP_ANYOFCI || op == OP_ANYBUTCI;
  bool negated = op == OP_ANYBUT || op == OP_ANYBUTCI;
  int64_t items = Operand(node);
  bool in = ClassItemsContain(items, c);
  if (!in && ci) {
    char16_t u = UpCase(c);
    if (u != c) in = ClassItemsContain(items, u);
    if (!in) {
      char16_t l = LoCase(c);
      if (l != c) in = ClassItemsContain(items, l);
    }
  }
  return in != negated;
}

bool TRegExpr::MatchPrim(int64_t node) {
  if (++depth_ > kDepthLimit) {
    // Parked far above the limit: the object stays broken from now on.
    depth_ = kInfinite;
    Fail(9999);
  }
  DepthGuard guard(depth_);
  if (budget_ > 0 && ++calls_ > budget_) Fail(9999);
  if (node == 0) Fail(1002);
  int64_t scan = node;
  while (scan != 0) {
    const uint16_t op = prog_[scan];
    int64_t next = Next(scan);
    switch (op) {
      case OP_END:
        return true;
      case OP_BOL:
        if (reginput_ != inStart_) return false;
        break;
      case OP_EOL:
        if (reginput_ < inEnd_) return false;
        break;
      case OP_EOL2:
        if (reginput_ < inEnd_) {
          Pos p = reginput_;
          bool lf = p + 1 == inEnd_ && p[0] == 10;
          bool crlf = p + 2 == inEnd_ && p[0] == 13 && p[1] == 10;
          if (!lf && !crlf) return false;
        }
        break;
      case OP_BOLML: {
        Pos p = reginput_;
        if (p == inStart_) break;
        if (p - inStart_ >= 2 && p[-2] == 13 && p[-1] == 10) break;
        if (IsVertSep(p[-1]) && !(p[-1] == 13 && p < inEnd_ && p[0] == 10)) break;
        return false;
      }
      case OP_EOLML: {
        Pos p = reginput_;
        if (p >= inEnd_) break;
        if (p + 1 < inEnd_ && p[0] == 13 && p[1] == 10) break;
        if (IsVertSep(p[0]) && !(p[0] == 10 && p > inStart_ && p[-1] == 13)) break;
        return false;
      }
      case OP_ANY:
        if (reginput_ >= inEnd_) return false;
        ++reginput_;
        break;
      case OP_ANYML:
        if (reginput_ >= inEnd_ || IsVertSep(*reginput_)) return false;
        ++reginput_;
        break;
      case OP_ANYOF:
      case OP_ANYBUT:
      case OP_ANYOFCI:
      case OP_ANYBUTCI:
        if (reginput_ >= inEnd_ || !ClassMatches(scan, *reginput_)) return false;
        ++reginput_;
        break;
      case OP_ANYDIGIT:
      case OP_NOTDIGIT:
        if (reginput_ >= inEnd_ || IsDigitChar(*reginput_) != (op == OP_ANYDIGIT)) return false;
        ++reginput_;
        break;
      case OP_ANYLETTER:
      case OP_NOTLETTER:
        if (reginput_ >= inEnd_ || IsWordChar(*reginput_) != (op == OP_ANYLETTER)) return false;
        ++reginput_;
        break;
      case OP_ANYSPACE:
      case OP_NOTSPACE:
        if (reginput_ >= inEnd_ || IsSpaceChar(*reginput_) != (op == OP_ANYSPACE)) return false;
        ++reginput_;
        break;
      case OP_ANYHORZSEP:
      case OP_NOTHORZSEP:
        if (reginput_ >= inEnd_ || IsHorzSep(*reginput_) != (op == OP_ANYHORZSEP)) return false;
        ++reginput_;
        break;
      case OP_ANYVERTSEP:
      case OP_NOTVERTSEP:
        if (reginput_ >= inEnd_ || IsVertSep(*reginput_) != (op == OP_ANYVERTSEP)) return false;
        ++reginput_;
        break;
      case OP_EXACTLY: {
        int32_t len = GetInt32(Operand(scan));
        const char16_t* s = &prog_[Operand(scan) + 2];
        if (inEnd_ - reginput_ < len || s[0] != reginput_[0]) return false;
        if (len > 1 && std::memcmp(s, reginput_, size_t(len) * sizeof(char16_t)) != 0) {
          return false;
        }
        reginput_ += len;
        break;
      }
      case OP_EXACTLYCI: {
        int32_t len = GetInt32(Operand(scan));
        const char16_t* s = &prog_[Operand(scan) + 2];
        if (inEnd_ - reginput_ < len) return false;
        for (int32_t k = 0; k < len; ++k) {
          char16_t c = reginput_[k];
          if (c != s[k] && c != InvertCase(s[k])) return false;
        }
        reginput_ += len;
        break;
      }
      case OP_BOUND:
      case OP_NOTBOUND: {
        bool before = reginput_ > inStart_ && IsWordChar(reginput_[-1]);
        bool after = reginput_ < inEnd_ && IsWordChar(reginput_[0]);
        if ((before != after) != (op == OP_BOUND)) return false;
        break;
      }
      case OP_BRANCH:
        if (Op(next) != OP_BRANCH) {
          next = Operand(scan);
          break;
        }
        return MatchBranch(scan);
      case OP_NOTHING:
      case OP_COMMENT:
      case OP_BACK:
        break;
      case OP_STAR:
      case OP_PLUS:
      case OP_BRACES:
      case OP_STARNG:
      case OP_PLUSNG:
      case OP_BRACESNG:
      case OP_STAR_POSS:
      case OP_PLUS_POSS:
      case OP_BRACES_POSS:
        return MatchRepeat(scan);
      case OP_LOOPENTRY:
        return MatchLoopEntry(scan);
      case OP_LOOP:
        return MatchLoop(scan, false);
      case OP_LOOPNG:
        return MatchLoop(scan, true);
      case OP_BSUBEXP:
      case OP_BSUBEXPCI:
        if (!MatchBackRef(prog_[Operand(scan)], op == OP_BSUBEXPCI)) return false;
        break;
      case OP_RECUR:
        if (!MatchRecursion(scan)) return false;
        break;
      default:
        if (op > OP_OPEN && op < OP_OPEN + kBracketCount) return MatchOpen(scan, op - OP_OPEN);
        if (op > OP_CLOSE && op < OP_CLOSE + kBracketCount) return MatchClose(scan, op - OP_CLOSE);
        if (op > OP_SUBCALL && op < OP_SUBCALL + kBracketCount) {
          if (!MatchSubCall(scan, op - OP_SUBCALL)) return false;
          break;
        }
        Fail(1001);
    }
    scan = next;
  }
  Fail(1002);
}

void TRegExpr::ResetMemo() {
  memoState_ = 0;
  branchTries_ = 0;
  memoSlot_.reset();
  memoRows_.clear();
}

void TRegExpr::StartMemo() {
  // One row of 16-bit depths per branch node met, each as long as the input
  // plus one; the whole memo stays within a few megabytes.
  if ((inEnd_ - inStart_) + 1 > kMemoCells) {
    memoState_ = -1;
    return;
  }
  memoSlot_.reset(new int32_t[size_t(progSize_)]());
  memoState_ = 1;
}

uint16_t* TRegExpr::MemoCell(int64_t branch) {
  const int64_t stride = (inEnd_ - inStart_) + 1;
  int32_t& slot = memoSlot_[branch];
  if (slot == 0) {
    if (int64_t(memoRows_.size() + 1) * stride > kMemoCells) {
      slot = -1;
    } else {
      memoRows_.emplace_back(new uint16_t[size_t(stride)]());
      slot = int32_t(memoRows_.size());
    }
  }
  if (slot < 0) return nullptr;
  return &memoRows_[size_t(slot - 1)][reginput_ - inStart_];
}

bool TRegExpr::MatchBranch(int64_t scan) {
  uint16_t* memo = nullptr;
  if (memoState_ > 0) {
    memo = MemoCell(scan);
    if (memo && depth_ <= *memo) return false;
  } else if (memoState_ == 0 && memoSafe_ && memoAfter_ >= 0 && ++branchTries_ > memoAfter_) {
    StartMemo();
    if (memoState_ > 0) memo = MemoCell(scan);
  }
  Pos save = reginput_;
  int savedBracket = currentBracket_;
  for (int64_t b = scan; b != 0 && Op(b) == OP_BRANCH; b = Next(b)) {
    if (MatchPrim(Operand(b))) return true;
    reginput_ = save;
    currentBracket_ = savedBracket;
    if (savedBracket > 0 && atomic_[savedBracket] && committed_[savedBracket]) return false;
  }
  if (memo && *memo < depth_) *memo = uint16_t(depth_);
  return false;
}

bool TRegExpr::MatchOpen(int64_t scan, int n) {
  Pos saveStart = starts_[level_][n];
  int savedBracket = currentBracket_;
  bool savedCommit = committed_[n];
  // A fresh entry into an atomic bracket may try all its alternatives again.
  committed_[n] = false;
  starts_[level_][n] = reginput_;
  currentBracket_ = n;
  if (lookaheadNeg_ && n == lookaheadBracket_) {
    return MatchNegativeLookahead(scan, n, saveStart, savedBracket, savedCommit);
  }
  if (MatchPrim(Next(scan))) return true;
  starts_[level_][n] = saveStart;
  committed_[n] = savedCommit;
  currentBracket_ = savedBracket;
  return false;
}

bool TRegExpr::MatchNegativeLookahead(int64_t scan, int n, Pos saveStart, int savedBracket,
                                      bool savedCommit) {
  Pos p = reginput_;
  // What the lookahead's text captured when it matched must not outlive it:
  // the attempt fails, and a later start position would see those captures.
  Pos savedStarts[kBracketCount];
  Pos savedEnds[kBracketCount];
  const size_t used = size_t(bracketsUsed_) * sizeof(Pos);
  std::memcpy(savedStarts, starts_[level_], used);
  std::memcpy(savedEnds, ends_[level_], used);
  bool found = MatchPrim(Next(scan));
  reginput_ = p;
  if (found) {
    std::memcpy(starts_[level_], savedStarts, used);
    std::memcpy(ends_[level_], savedEnds, used);
    starts_[level_][n] = saveStart;
    committed_[n] = savedCommit;
    currentBracket_ = savedBracket;
    return false;
  }
  starts_[level_][n] = p;
  ends_[level_][n] = p;
  return true;
}

bool TRegExpr::MatchClose(int64_t scan, int n) {
  currentBracket_ = -1;
  if (atomic_[n]) committed_[n] = true;
  Pos saveEnd = ends_[level_][n];
  ends_[level_][n] = reginput_;
  if (subCalled_[n]) return true;
  if (MatchPrim(Next(scan))) return true;
  ends_[level_][n] = saveEnd;
  return false;
}

bool TRegExpr::MatchBackRef(int group, bool ci) {
  int b = group < kBracketCount ? grpIndex_[group] : -1;
  if (b < 0) return false;
  Pos s = starts_[level_][b];
  Pos e = ends_[level_][b];
  if (!s || !e || e < s) return false;
  int64_t len = e - s;
  if (inEnd_ - reginput_ < len) return false;
  for (int64_t k = 0; k < len; ++k) {
    char16_t c = reginput_[k];
    char16_t d = s[k];
    if (c != d && (!ci || c != InvertCase(d))) return false;
  }
  reginput_ += len;
  return true;
}

int64_t TRegExpr::RegRepeat(int64_t node, int64_t max) {
  Pos p = reginput_;
  int64_t avail = inEnd_ - p;
  int64_t limit = max < avail ? max : avail;
  int64_t n = 0;
  uint16_t op = Op(node);
  switch (op) {
    case OP_ANY:
      n = limit;
      break;
    case OP_EXACTLY: {
      char16_t c = prog_[Operand(node) + 2];
      while (n < limit && p[n] == c) ++n;
      break;
    }
    case OP_EXACTLYCI: {
      char16_t c = prog_[Operand(node) + 2];
      char16_t inv = InvertCase(c);
      while (n < limit && (p[n] == c || p[n] == inv)) ++n;
      break;
    }
    case OP_ANYOF:
    case OP_ANYBUT:
    case OP_ANYOFCI:
    case OP_ANYBUTCI: {
      const uint64_t* bits = ClassBitmap(node);
      while (n < limit) {
        char16_t c = p[n];
        if (c < 256 ? !((bits[c >> 6] >> (c & 63)) & 1) : !ClassMatchesSlow(node, c)) break;
        ++n;
      }
      break;
    }
    case OP_ANYDIGIT:
      while (n < limit && IsDigitChar(p[n])) ++n;
      break;
    case OP_NOTDIGIT:
      while (n < limit && !IsDigitChar(p[n])) ++n;
      break;
    case OP_ANYLETTER:
      while (n < limit && IsWordChar(p[n])) ++n;
      break;
    case OP_NOTLETTER:
      while (n < limit && !IsWordChar(p[n])) ++n;
      break;
    case OP_ANYSPACE:
      while (n < limit && IsSpaceChar(p[n])) ++n;
      break;
    case OP_NOTSPACE:
      while (n < limit && !IsSpaceChar(p[n])) ++n;
      break;
    case OP_ANYHORZSEP:
      while (n < limit && IsHorzSep(p[n])) ++n;
      break;
    case OP_NOTHORZSEP:
      while (n < limit && !IsHorzSep(p[n])) ++n;
      break;
    case OP_ANYVERTSEP:
      while (n < limit && IsVertSep(p[n])) ++n;
      break;
    case OP_NOTVERTSEP:
      while (n < limit && !IsVertSep(p[n])) ++n;
      break;
    case OP_BSUBEXP:
    case OP_BSUBEXPCI: {
      // Each repetition is the whole captured text; the caller has settled
      // the empty capture, which would never move on.
      while (n < max && MatchBackRef(prog_[Operand(node)], op == OP_BSUBEXPCI)) ++n;
      repeatRounds_ += n;
      return n;
    }
    default:
      Fail(1000);
  }
  reginput_ = p + n;
  repeatRounds_ += n;
  return n;
}

bool TRegExpr::MatchRepeat(int64_t scan) {
  const uint16_t op = Op(scan);
  int64_t min, max, operand;
  switch (op) {
    case OP_STAR:
    case OP_STARNG:
    case OP_STAR_POSS:
      min = 0;
      max = kInfinite;
      operand = Operand(scan);
      break;
    case OP_PLUS:
    case OP_PLUSNG:
    case OP_PLUS_POSS:
      min = 1;
      max = kInfinite;
      operand = Operand(scan);
      break;
    default:
      min = GetInt32(Operand(scan));
      max = GetInt32(Operand(scan) + 2);
      operand = Operand(scan) + 4;
      break;
  }
  const bool lazy = op == OP_STARNG || op == OP_PLUSNG || op == OP_BRACESNG;
  const bool possessive = op == OP_STAR_POSS || op == OP_PLUS_POSS || op == OP_BRACES_POSS;
  const int64_t next = Next(scan);
  int32_t nextCh = -1;
  if (Op(next) == OP_EXACTLY) nextCh = prog_[Operand(next) + 2];
  const Pos save = reginput_;
  auto nextOk = [&]() {
    return nextCh < 0 || (reginput_ < inEnd_ && *reginput_ == char16_t(nextCh));
  };
  int32_t savedLoop[kLoopStackMax + 1];
  int savedIdx = loopStackIdx_;
  auto tryRest = [&]() {
    if (!nextOk()) return false;
    if (savedIdx > 0) std::memcpy(savedLoop, loopStack_, sizeof savedLoop);
    if (MatchPrim(next)) return true;
    if (savedIdx > 0) std::memcpy(loopStack_, savedLoop, sizeof savedLoop);
    loopStackIdx_ = savedIdx;
    return false;
  };

  int64_t width = 1;
  uint16_t oop = Op(operand);
  if (oop == OP_BSUBEXP || oop == OP_BSUBEXPCI) {
    int g = prog_[Operand(operand)];
    int b = g < kBracketCount ? grpIndex_[g] : -1;
    Pos s = b >= 0 ? starts_[level_][b] : nullptr;
    Pos e = b >= 0 ? ends_[level_][b] : nullptr;
    if (s && e && e == s) {
      // An empty capture repeated: every count ends at the same place, so
      // one try settles it instead of counting up to the upper bound.
      if (tryRest()) return true;
      reginput_ = save;
      return false;
    }
    if (s && e && e > s) width = e - s;
  }

  int64_t count = RegRepeat(operand, max);
  if (possessive) {
    if (count >= min && tryRest()) return true;
    reginput_ = save;
    return false;
  }
  if (lazy) {
    for (int64_t k = min; k <= count; ++k) {
      reginput_ = save + k * width;
      if (tryRest()) return true;
    }
  } else {
    for (int64_t k = count; k >= min; --k) {
      reginput_ = save + k * width;
      if (tryRest()) return true;
    }
  }
  reginput_ = save;
  return false;
}

bool TRegExpr::MatchLoopEntry(int64_t scan) {
  if (loopStackIdx_ >= kLoopStackMax) Fail(1014);
  int saved = loopStackIdx_;
  Pos save = reginput_;
  loopStack_[++loopStackIdx_] = 0;
  bool r = MatchPrim(Next(scan));
  loopStackIdx_ = saved;
  if (!r) reginput_ = save;
  return r;
}

bool TRegExpr::MatchLoop(int64_t scan, bool lazy) {
  if (loopStackIdx_ <= 0) Fail(1015);
  const int64_t entry = scan - GetInt64(Operand(scan) + 4);
  const int64_t body = Operand(entry);
  const int32_t min = GetInt32(Operand(scan));
  const int32_t max = GetInt32(Operand(scan) + 2);
  const Pos save = reginput_;
  const int idx = loopStackIdx_;
  const int32_t c = loopStack_[idx];
  auto oneMore = [&]() {
    loopStack_[idx] = c + 1;
    if (MatchPrim(body)) return true;
    loopStack_[idx] = c;
    loopStackIdx_ = idx;
    reginput_ = save;
    return false;
  };
  // The counter leaves the stack while the rest runs, so that an enclosing
  // loop finds its own counter on top.
  auto rest = [&]() {
    loopStackIdx_ = idx - 1;
    if (MatchPrim(Next(scan))) return true;
    loopStackIdx_ = idx;
    loopStack_[idx] = c;
    reginput_ = save;
    return false;
  };
  if (c < min) return oneMore();
  if (!lazy) {
    if (c < max && oneMore()) return true;
    return rest();
  }
  if (rest()) return true;
  return c < max && oneMore();
}

bool TRegExpr::MatchRecursion(int64_t scan) {
  (void)scan;
  if (level_ >= kLevelCount - 1) return false;
  Pos save = reginput_;
  ++level_;
  if (level_ > maxLevelUsed_) maxLevelUsed_ = level_;
  ClearLevel(level_);
  bool r = MatchPrim(1);
  --level_;
  if (!r) reginput_ = save;
  return r;
}

bool TRegExpr::MatchSubCall(int64_t scan, int group) {
  (void)scan;
  int b = grpIndex_[group];
  if (b <= 0 || openNode_[b] == 0) return false;
  if (level_ >= kLevelCount - 1) return false;
  bool savedFlag = subCalled_[b];
  subCalled_[b] = true;
  Pos save = reginput_;
  ++level_;
  if (level_ > maxLevelUsed_) maxLevelUsed_ = level_;
  ClearLevel(level_);
  bool r = MatchPrim(openNode_[b]);
  --level_;
  subCalled_[b] = savedFlag;
  if (!r) reginput_ = save;
  return r;
}
