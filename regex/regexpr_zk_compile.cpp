// Two-pass compiler: the first pass only counts the program's size (and
// registers groups, names and the negative lookbehind), the second writes it.

#include <cstring>

#include "regex/regexpr_zk.h"
#include "regex/regexpr_zk_internal.h"
#include "tracing/mytrace.h"

using namespace regexpr_zk;

namespace {

// Flag bits passed up the parser. kHasWidth marks an item treated as consuming text, and
// quantifiers other than '?' reject items without it. kSimple marks a single node matching one
// unit, which a quantifier can wrap in one STAR, PLUS or BRACES node. kSpStart travels up from
// pieces and gates FindRequiredLiteral in DoCompile.
enum Flags { kWorst = 0, kHasWidth = 1, kSimple = 2, kSpStart = 4 };

// '{' counts as a quantifier, so any brace after an atom is handed to ParseBraces, which fails on
// a malformed form.
bool IsQuantifierChar(char16_t c) { return c == u'*' || c == u'+' || c == u'?' || c == u'{'; }
bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsClassEscape(char16_t c) {
  switch (c) {
    case u'd':
    case u'D':
    case u'w':
    case u'W':
    case u's':
    case u'S':
    case u'h':
    case u'H':
    case u'v':
    case u'V':
      return true;
    default:
      return false;
  }
}
// Returns the digit's value 0–15, or -1 for any non-hex unit; each caller treats -1 as an error.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
// A name may start with an ASCII letter, an underscore or any non-ASCII unit QChar reports as a
// letter; digits may follow (IsNameChar) but never lead.
bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
         (c > 127 && QChar::isLetter(char32_t(c)));
}
bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); }

}  // namespace

// ---- emitting ----

namespace {

// Nodes whose outcome depends on more than the position: captured text,
// loop counters, levels of calls.
bool DependsOnMatchState(uint16_t op) {
  // The last range covers subroutine calls to groups 1 through kBracketCount-1; the strict >
  // leaves out OP_SUBCALL itself.
  return op == OP_BSUBEXP || op == OP_BSUBEXPCI || op == OP_RECUR || op == OP_LOOPENTRY ||
         op == OP_LOOP || op == OP_LOOPNG ||
         (op > OP_SUBCALL && op < OP_SUBCALL + TRegExpr::kBracketCount);
}

}  // namespace

// Appends a node header: the op unit, then a 64-bit next link set to zero, which Tail treats as
// the chain's end. Returns the node's index. In pass 1 nothing is written and only code_ advances,
// so both passes must make identical calls for their sizes to agree.
int64_t TRegExpr::EmitNode(uint16_t op) {
  int64_t at = code_;
  if (DependsOnMatchState(op)) memoSafe_ = false;
  if (writing_) {
    prog_[code_] = op;
    PutInt64(code_ + 1, 0);
  }
  code_ += kNodeHeader;
  return at;
}

// Sizes count char16_t units: a unit takes 1, an int32 takes 2, an int64 takes 4.
void TRegExpr::EmitUnit(char16_t c) {
  if (writing_) prog_[code_] = c;
  code_ += 1;
}

void TRegExpr::EmitInt32(int32_t v) {
  if (writing_) PutInt32(code_, v);
  code_ += 2;
}

void TRegExpr::EmitInt64(int64_t v) {
  if (writing_) PutInt64(code_, v);
  code_ += 4;
}

// Places a node of `op` (and room for `extraUnits` of operand) in front of the
// node at `at`, which moves up behind it.
void TRegExpr::InsertNode(uint16_t op, int64_t at, int extraUnits) {
  // size is the header plus the operand units; e.g. a BRACES node with extraUnits 4 has room for
  // two int32 bounds.
  int64_t size = kNodeHeader + extraUnits;
  if (DependsOnMatchState(op)) memoSafe_ = false;
  if (writing_) {
    // Shifts everything from at up to the current end by size. Tail stores links as distances (val
    // - scan), so links inside the moved block stay valid. Pass 1 counted the same inserts, so the
    // buffer has room.
    std::memmove(&prog_[at + size], &prog_[at], size_t(code_ - at) * sizeof(char16_t));
    prog_[at] = op;
    PutInt64(at + 1, 0);
    // Zeroes the operand units so the bounds are defined before the caller writes them.
    for (int64_t k = at + kNodeHeader; k < at + size; ++k) prog_[k] = 0;
    // Subroutine calls jump to recorded opening nodes, which move with the rest.
    for (int b = 1; b < nextBracket_; ++b) {
      // The >= also moves a bracket whose OPEN sits exactly at `at`. E.g. "(a)*" records group 1's
      // OPEN at ret, then the quantifier inserts a BRANCH there, so openNode_[1] grows by size.
      if (openNode_[b] >= at) openNode_[b] += size;
    }
  }
  code_ += size;
}

// Links the last node of the chain starting at p to val.
void TRegExpr::Tail(int64_t p, int64_t val) {
  // Pass 1 has no program to walk; links only exist in pass 2.
  if (!writing_) return;
  int64_t scan = p;
  for (;;) {
    // Walks to the node whose link is still zero, then stores the distance to val. E.g. last node
    // at 20 and val 35 give an offset of 15; a val before scan gives a negative, backward link.
    int64_t next = Next(scan);
    if (next == 0) break;
    scan = next;
  }
  PutInt64(scan + 1, val - scan);
}

void TRegExpr::OpTail(int64_t p, int64_t val) {
  // Only a BRANCH has an alternative body to extend. Any other node, and 0, is a no-op, which lets
  // ParseReg call this over a whole chain.
  if (!writing_ || p == 0 || Op(p) != OP_BRANCH) return;
  Tail(Operand(p), val);
}

// ---- parsing helpers ----

void TRegExpr::SkipBlanks() {
  // Blanks and '#' comments are skipped only under the x modifier.
  if (!compMods_.x) return;
  while (parse_ < patEnd_) {
    char16_t c = *parse_;
    // Tab, LF, CR and space are the blanks.
    if (c == 9 || c == 10 || c == 13 || c == 32) {
      ++parse_;
    } else if (c == u'#') {
      while (parse_ < patEnd_ && *parse_ != 10 && *parse_ != 13) ++parse_;
    } else {
      break;
    }
  }
  compilePos_ = parse_ - patStart_;
}

int TRegExpr::AllocBracket() {
  // Fails once every bracket slot is taken; capturing and non-capturing groups both take slots.
  if (nextBracket_ >= kBracketCount) Fail(102);
  int b = nextBracket_++;
  // bracketsUsed_ keeps the highest slot count reached; DoCompile resets it to 1.
  if (b >= bracketsUsed_) bracketsUsed_ = b + 1;
  return b;
}

int TRegExpr::FindGroupByName(const std::u16string& name) const {
  // A linear search over groups 1..groupCount_. It returns the group number, not the bracket, or
  // -1. Duplicate names are rejected in pass 1, so the first hit is the only one.
  for (int g = 1; g <= groupCount_; ++g) {
    if (groupNames_[g] == name) return g;
  }
  return -1;
}

// Reads a name up to `terminator` and consumes the terminator.
std::u16string TRegExpr::ParseName(char16_t terminator) {
  const char16_t* start = parse_;
  if (parse_ >= patEnd_) {
    compilePos_ = parse_ - patStart_;
    Fail(140);
  }
  if (!IsNameStart(*parse_)) {
    compilePos_ = parse_ - patStart_;
    Fail(141);
  }
  while (parse_ < patEnd_ && IsNameChar(*parse_)) ++parse_;
  compilePos_ = parse_ - patStart_;
  // Running out of text and a wrong following unit fail with separate codes. On success parse_
  // ends one past the terminator.
  if (parse_ >= patEnd_) Fail(140);
  if (*parse_ != terminator) Fail(141);
  std::u16string name(start, parse_);
  ++parse_;
  compilePos_ = parse_ - patStart_;
  return name;
}

// These are escapes that stand for one literal unit: the listed control and hex letters, and every
// non-alphanumeric unit such as \. or \\. Other letters and digits are class escapes, assertions,
// backreferences or errors.
bool TRegExpr::IsLiteralEscape(char16_t c) const {
  switch (c) {
    case u'a':
    case u'e':
    case u'f':
    case u'n':
    case u'r':
    case u't':
    case u'c':
    case u'x':
      return true;
    default:
      return !IsAsciiAlnum(c);
  }
}

// parse_ is on the unit after a backslash, which is a literal escape.
char16_t TRegExpr::ParseEscapeChar() {
  // Precondition: parse_ is on the unit after the backslash, and that unit passed IsLiteralEscape.
  // The method consumes the whole escape and returns its value.
  char16_t c = *parse_++;
  compilePos_ = parse_ - patStart_;
  switch (c) {
    case u'a':
      return 7;
    case u'e':
      return 27;
    case u'f':
      return 12;
    case u'n':
      return 10;
    case u'r':
      return 13;
    case u't':
      return 9;
    case u'c': {
      if (parse_ >= patEnd_) Fail(117);
      char16_t l = *parse_;
      if (!IsLowerAZ(l) && !IsUpperAZ(l)) Fail(117);
      ++parse_;
      compilePos_ = parse_ - patStart_;
      // The letter is folded to lower case, then 'a' is subtracted and 1 added; e.g. \cM gives 'm'
      // - 'a' + 1 = 13, and \cA gives 1.
      return char16_t((l | 0x20) - u'a' + 1);
    }
    case u'x': {
      if (parse_ < patEnd_ && *parse_ == u'{') {
        ++parse_;
        uint32_t v = 0;
        for (;;) {
          compilePos_ = parse_ - patStart_;
          if (parse_ >= patEnd_) Fail(111);
          char16_t d = *parse_;
          if (d == u'}') break;
          int h = HexValue(d);
          if (h < 0) Fail(108);
          // The check comes before the shift, so any value above 0xFFFF fails. v ≤ 0xFFF gives at
          // most 0xFFF*16+15 = 0xFFFF, while leading zeros keep v at 0.
          if (v > 0xFFF) Fail(112);
          v = v * 16 + uint32_t(h);
          ++parse_;
        }
        // Steps over the '}' that ended the loop.
        ++parse_;
        compilePos_ = parse_ - patStart_;
        return char16_t(v);
      }
      // The short form takes exactly two hex digits; e.g. \x41 gives 4*16+1 = 65.
      if (patEnd_ - parse_ < 2) Fail(111);
      int h1 = HexValue(parse_[0]);
      int h2 = HexValue(parse_[1]);
      if (h1 < 0 || h2 < 0) Fail(108);
      parse_ += 2;
      compilePos_ = parse_ - patStart_;
      return char16_t(h1 * 16 + h2);
    }
    default:
      return c;
  }
}

// Parses {n}, {n,} and {n,m} with parse_ just past '{'. A lower bound is required, so "{,m}"
// fails.
void TRegExpr::ParseBraces(int32_t& min, int32_t& max) {
  // parse_ is past '{'.
  auto number = [this](int32_t& out) {
    const char16_t* start = parse_;
    int64_t v = 0;
    while (parse_ < patEnd_ && IsDigitChar(*parse_)) {
      // A ninth digit fails, so values stay below 10^8 and fit int32 without overflow.
      if (parse_ - start >= 8) {
        compilePos_ = parse_ - patStart_;
        Fail(122);
      }
      v = v * 10 + (*parse_ - u'0');
      ++parse_;
    }
    compilePos_ = parse_ - patStart_;
    out = int32_t(v);
    return parse_ > start;
  };
  if (!number(min)) Fail(121);
  if (parse_ >= patEnd_) Fail(121);
  if (*parse_ == u'}') {
    max = min;
  } else if (*parse_ == u',') {
    ++parse_;
    // An empty upper bound, as in {3,}, becomes kOpenBound.
    if (!number(max)) max = kOpenBound;
    if (parse_ >= patEnd_ || *parse_ != u'}') Fail(121);
  } else {
    Fail(121);
  }
  ++parse_;
  compilePos_ = parse_ - patStart_;
  // Reversed bounds such as {5,2} fail.
  if (max < min) Fail(124);
}

// ---- grammar ----

int64_t TRegExpr::ParseReg(int bracket, int& flags) {
  // Returns the first node of a group or of the whole pattern: the OPEN node when bracket > 0,
  // else the first BRANCH. flags lose kHasWidth if any alternative lacks it and gain kSpStart from
  // any alternative.
  flags = kHasWidth;
  // Inline modifiers inside the bracket change compMods_. Restoring saved at the closing ')' keeps
  // their effect inside this bracket.
  Modifiers saved = compMods_;
  int64_t ret = 0;
  if (bracket > 0) {
    ret = EmitNode(uint16_t(OP_OPEN + bracket));
    // Recorded only in pass 2, where positions are real; InsertNode keeps it current when nodes
    // are later placed in front.
    if (writing_) openNode_[bracket] = ret;
  }
  int fl = 0;
  int64_t br = ParseBranch(fl);
  if (ret) {
    Tail(ret, br);
  } else {
    ret = br;
  }
  if (!(fl & kHasWidth)) flags &= ~kHasWidth;
  flags |= fl & kSpStart;
  // Each new alternative hangs off the one before it, not off a walk along
  // all of them from the front (quadratic in the number of alternatives).
  int64_t lastBranch = br;
  while (parse_ < patEnd_ && *parse_ == u'|') {
    ++parse_;
    compilePos_ = parse_ - patStart_;
    br = ParseBranch(fl);
    Tail(lastBranch, br);
    lastBranch = br;
    if (!(fl & kHasWidth)) flags &= ~kHasWidth;
    flags |= fl & kSpStart;
  }
  // Every alternative ends at one shared ender: CLOSE+bracket for a group, END for the whole
  // pattern.
  int64_t ender = EmitNode(bracket > 0 ? uint16_t(OP_CLOSE + bracket) : uint16_t(OP_END));
  Tail(lastBranch, ender);
  if (writing_) {
    // The BRANCH chain links alternative to alternative; this walk links the end of each
    // alternative's body to the ender. E.g. top-level "a|b" gives BRANCH(a) → BRANCH(b) → END, and
    // both a and b continue to END.
    for (int64_t b = ret; b != 0; b = Next(b)) OpTail(b, ender);
  }
  compilePos_ = parse_ - patStart_;
  if (bracket > 0) {
    // A group needs its ')'. At top level, leftover text fails with one code for a stray ')' and
    // another for anything else.
    if (parse_ >= patEnd_ || *parse_ != u')') Fail(103);
    ++parse_;
    compilePos_ = parse_ - patStart_;
    compMods_ = saved;
  } else if (parse_ < patEnd_) {
    if (*parse_ == u')') Fail(104);
    Fail(105);
  }
  return ret;
}

int64_t TRegExpr::ParseBranch(int& flags) {
  // An alternative is a BRANCH whose operand is its chain of pieces, ended by '|', ')' or the end
  // of text. flags gain kHasWidth from any piece but kSpStart only from the first.
  flags = kWorst;
  int64_t ret = EmitNode(OP_BRANCH);
  int64_t chain = 0;
  for (;;) {
    SkipBlanks();
    if (parse_ >= patEnd_ || *parse_ == u'|' || *parse_ == u')') break;
    int fl = 0;
    int64_t latest = ParsePiece(fl);
    flags |= fl & kHasWidth;
    if (chain == 0) {
      flags |= fl & kSpStart;
    } else {
      Tail(chain, latest);
    }
    chain = latest;
  }
  // An empty alternative, as in "a|" or "()", still gets a NOTHING body, so the BRANCH has an
  // operand.
  if (chain == 0) EmitNode(OP_NOTHING);
  return ret;
}

int64_t TRegExpr::ParsePiece(int& flags) {
  // Parses an atom and at most one quantifier. Simple atoms get one wrapping node; other atoms
  // become BRANCH/BACK loops or a LOOPENTRY…LOOP pair. Returns the front node, which may now be
  // the inserted wrapper.
  int fl = 0;
  int64_t ret = ParseAtom(fl);
  SkipBlanks();
  if (parse_ >= patEnd_ || !IsQuantifierChar(*parse_)) {
    flags = fl;
    return ret;
  }
  char16_t op = *parse_++;
  compilePos_ = parse_ - patStart_;
  int32_t min = 0, max = 0;
  if (op == u'{') ParseBraces(min, max);
  // Repeating an item without width, e.g. "^*", fails unless the quantifier is '?'.
  if (!(fl & kHasWidth) && op != u'?') Fail(106);

  bool lazy = false, possessive = false;
  // A following '?' makes the quantifier lazy and a '+' makes it possessive; only one such suffix
  // is read.
  if (parse_ < patEnd_ && *parse_ == u'?') {
    lazy = true;
    ++parse_;
  } else if (parse_ < patEnd_ && *parse_ == u'+') {
    possessive = true;
    ++parse_;
  }
  compilePos_ = parse_ - patStart_;
  // Without the g modifier, every quantifier that is not possessive is lazy.
  if (!compMods_.g && !possessive) lazy = true;

  const bool simple = (fl & kSimple) != 0;
  // Wraps the atom as LOOPENTRY (inserted in front), then the body, then LOOP with lo, hi and a
  // back distance. The body and the entry both link to LOOP, and loop - ret lets LOOP find its
  // entry. E.g. "(ab){2,3}?" gives LOOPNG with bounds 2 and 3.
  auto complexLoop = [&](int32_t lo, int32_t hi, bool ng) {
    InsertNode(OP_LOOPENTRY, ret, 0);
    int64_t loop = EmitNode(ng ? OP_LOOPNG : OP_LOOP);
    EmitInt32(lo);
    EmitInt32(hi);
    EmitInt64(loop - ret);
    Tail(Operand(ret), loop);
    Tail(ret, loop);
  };

  switch (op) {
    case u'*':
      flags = kWorst | kSpStart;
      if (simple) {
        InsertNode(possessive ? OP_STAR_POSS : lazy ? OP_STARNG : OP_STAR, ret, 0);
      } else if (lazy) {
        complexLoop(0, kOpenBound, true);
      } else {
        // x* as (x&|): a BRANCH loop closed by BACK.
        InsertNode(OP_BRANCH, ret, 0);
        OpTail(ret, EmitNode(OP_BACK));
        OpTail(ret, ret);
        Tail(ret, EmitNode(OP_BRANCH));
        Tail(ret, EmitNode(OP_NOTHING));
      }
      break;
    case u'+':
      flags = kHasWidth | kSpStart;
      if (simple) {
        InsertNode(possessive ? OP_PLUS_POSS : lazy ? OP_PLUSNG : OP_PLUS, ret, 0);
      } else if (lazy) {
        complexLoop(1, kOpenBound, true);
      } else {
        // x+ as x(&|).
        int64_t next = EmitNode(OP_BRANCH);
        Tail(ret, next);
        Tail(EmitNode(OP_BACK), ret);
        Tail(next, EmitNode(OP_BRANCH));
        Tail(ret, EmitNode(OP_NOTHING));
      }
      break;
    case u'?':
      flags = kWorst;
      if (simple && (lazy || possessive)) {
        InsertNode(possessive ? OP_BRACES_POSS : OP_BRACESNG, ret, 4);
        if (writing_) {
          PutInt32(ret + kNodeHeader, 0);
          PutInt32(ret + kNodeHeader + 2, 1);
        }
      } else if (possessive) {
        // A possessive '?' on a non-simple atom fails.
        Fail(131);
      } else if (lazy) {
        complexLoop(0, 1, true);
      } else {
        // x? as (x|).
        InsertNode(OP_BRANCH, ret, 0);
        Tail(ret, EmitNode(OP_BRANCH));
        int64_t next = EmitNode(OP_NOTHING);
        Tail(ret, next);
        OpTail(ret, next);
      }
      break;
    default:  // '{'
      // The piece has width only when at least one repeat is required; e.g. a{0,3} can match
      // empty.
      flags = (min > 0 ? kHasWidth : kWorst) | kSpStart;
      if (simple) {
        InsertNode(possessive ? OP_BRACES_POSS : lazy ? OP_BRACESNG : OP_BRACES, ret, 4);
        if (writing_) {
          PutInt32(ret + kNodeHeader, min);
          PutInt32(ret + kNodeHeader + 2, max);
        }
      } else if (possessive) {
        // A possessive brace quantifier on a non-simple atom fails.
        Fail(131);
      } else {
        complexLoop(min, max, lazy);
      }
      break;
  }
  SkipBlanks();
  // A quantifier directly after a quantified piece, as in "a**", fails; blanks between them are
  // skipped under x. The lazy or possessive suffix was already consumed, so "a*?" is not affected.
  if (parse_ < patEnd_ && IsQuantifierChar(*parse_)) {
    compilePos_ = parse_ - patStart_;
    Fail(107);
  }
  return ret;
}

int64_t TRegExpr::ParseAtom(int& flags) {
  // Reads one atom at parse_, which ParseBranch has checked is before patEnd_. Assertions leave
  // flags at kWorst (no width); single-unit matchers set kHasWidth|kSimple.
  flags = kWorst;
  char16_t c = *parse_++;
  compilePos_ = parse_ - patStart_;
  switch (c) {
    case u'^':
      return EmitNode(compMods_.m ? OP_BOLML : OP_BOL);
    case u'$':
      return EmitNode(compMods_.m ? OP_EOLML : OP_EOL);
    case u'.':
      // With s, '.' is one simple ANY node. Without s, ANYML is not marked simple, so '.*' takes
      // the loop forms.
      if (compMods_.s) {
        flags = kHasWidth | kSimple;
        return EmitNode(OP_ANY);
      }
      flags = kHasWidth;
      return EmitNode(OP_ANYML);
    case u'[':
      return ParseClass(flags);
    case u'(':
      return ParseGroup(flags);
    case u'|':
    case u')':
      Fail(114);
    // A quantifier with nothing before it, as in "*a", fails.
    case u'?':
    case u'+':
    case u'*':
      Fail(115);
    case u'\\': {
      if (parse_ >= patEnd_) Fail(116);
      char16_t e = *parse_;
      // Literal escapes are re-read by ParseLiteralRun from the backslash, so "\.\." becomes one
      // EXACTLY run.
      if (IsLiteralEscape(e)) {
        --parse_;
        return ParseLiteralRun(flags);
      }
      ++parse_;
      compilePos_ = parse_ - patStart_;
      switch (e) {
        case u'A':
          return EmitNode(OP_BOL);
        case u'z':
          return EmitNode(OP_EOL);
        case u'Z':
          return EmitNode(OP_EOL2);
        case u'b':
          return EmitNode(OP_BOUND);
        case u'B':
          return EmitNode(OP_NOTBOUND);
        default:
          break;
      }
      flags = kHasWidth | kSimple;
      switch (e) {
        case u'd':
          return EmitNode(OP_ANYDIGIT);
        case u'D':
          return EmitNode(OP_NOTDIGIT);
        case u'w':
          return EmitNode(OP_ANYLETTER);
        case u'W':
          return EmitNode(OP_NOTLETTER);
        case u's':
          return EmitNode(OP_ANYSPACE);
        case u'S':
          return EmitNode(OP_NOTSPACE);
        case u'h':
          return EmitNode(OP_ANYHORZSEP);
        case u'H':
          return EmitNode(OP_NOTHORZSEP);
        case u'v':
          return EmitNode(OP_ANYVERTSEP);
        case u'V':
          return EmitNode(OP_NOTVERTSEP);
        default:
          break;
      }
      // Only one digit is read: "\12" is a backreference to group 1 followed by a literal '2'.
      if (e >= u'1' && e <= u'9') {
        int64_t ret = EmitNode(compMods_.i ? OP_BSUBEXPCI : OP_BSUBEXP);
        EmitUnit(char16_t(e - u'0'));
        return ret;
      }
      // Any other letter, or '0', after a backslash fails, and the unit is kept in errorChar_.
      flags = kWorst;
      errorChar_ = e;
      Fail(101);
    }
    default:
      --parse_;
      return ParseLiteralRun(flags);
  }
}

int64_t TRegExpr::ParseLiteralRun(int& flags) {
  // Gathers consecutive plain characters and literal escapes into one EXACTLY or EXACTLYCI node: a
  // 32-bit length, then the units.
  std::u16string run;
  const char16_t* lastStart = parse_;
  bool first = true;
  for (;;) {
    if (!first) SkipBlanks();
    if (parse_ >= patEnd_) break;
    const char16_t* elemStart = parse_;
    char16_t c = *parse_;
    char16_t lit;
    if (c == u'\\') {
      if (patEnd_ - parse_ < 2 || !IsLiteralEscape(parse_[1])) break;
      ++parse_;
      lit = ParseEscapeChar();
    } else {
      // '{' ends a run except at its start, so a leading "{" is literal while "a{2}" stops before
      // the brace.
      bool meta = c == u'^' || c == u'$' || c == u'.' || c == u'[' || c == u'(' || c == u')' ||
                  c == u'|' || c == u'?' || c == u'*' || c == u'+' || (c == u'{' && !first);
      if (meta) break;
      lit = c;
      ++parse_;
    }
    run += lit;
    // lastStart is where the most recent element began, so that element can be handed back to a
    // quantifier.
    lastStart = elemStart;
    first = false;
  }
  // E.g. in "abc*" the run "abc" is followed by '*', so parse_ goes back to 'c' and this node
  // holds "ab". The next piece is then "c*".
  if (run.size() > 1) {
    const char16_t* afterRun = parse_;
    SkipBlanks();
    if (parse_ < patEnd_ && IsQuantifierChar(*parse_)) {
      // The quantifier takes the last character only.
      parse_ = lastStart;
      run.pop_back();
    } else {
      parse_ = afterRun;
    }
  }
  compilePos_ = parse_ - patStart_;
  // Only a one-unit run is simple, so a quantified single character can use STAR.
  flags = kHasWidth | (run.size() == 1 ? kSimple : 0);
  int64_t ret = EmitNode(compMods_.i ? OP_EXACTLYCI : OP_EXACTLY);
  EmitInt32(int32_t(run.size()));
  for (char16_t u : run) EmitUnit(u);
  return ret;
}

// Emits ANYOF or ANYBUT (CI forms under i), then items: CI_CHECKER n for class escapes and common
// ranges, CI_RANGE lo hi, one CI_CHARS list of single members, and CI_END. The node always has
// width and is simple.
int64_t TRegExpr::ParseClass(int& flags) {
  bool negated = false;
  if (parse_ < patEnd_ && *parse_ == u'^') {
    negated = true;
    ++parse_;
  }
  // The case mode is fixed when the class begins.
  const bool ci = compMods_.i;
  int64_t ret = EmitNode(negated ? (ci ? OP_ANYBUTCI : OP_ANYBUT) : (ci ? OP_ANYOFCI : OP_ANYOF));
  std::u16string chars;
  auto emitChecker = [this](int n) {
    EmitUnit(CI_CHECKER);
    EmitUnit(char16_t(n));
  };
  auto classEscapeChecker = [this](char16_t e) {
    switch (e) {
      case u'd':
        return chkDigit_;
      case u'D':
        return chkNotDigit_;
      case u'w':
        return chkWord_;
      case u'W':
        return chkNotWord_;
      case u's':
        return chkSpace_;
      case u'S':
        return chkNotSpace_;
      case u'h':
        return chkHorz_;
      case u'H':
        return chkNotHorz_;
      case u'v':
        return chkVert_;
      // After IsClassEscape, only 'V' reaches the default.
      default:
        return chkNotVert_;
    }
  };
  // Reads one member character; -1 after a class escape (already emitted).
  auto readChar = [&](bool afterDash) -> int32_t {
    char16_t c = *parse_;
    if (c != u'\\') {
      ++parse_;
      compilePos_ = parse_ - patStart_;
      return c;
    }
    ++parse_;
    compilePos_ = parse_ - patStart_;
    if (parse_ >= patEnd_) Fail(110);
    char16_t e = *parse_;
    if (IsClassEscape(e)) {
      // A class escape cannot end a range, as in "[a-\d]".
      if (afterDash) Fail(118);
      ++parse_;
      compilePos_ = parse_ - patStart_;
      emitChecker(classEscapeChecker(e));
      return -1;
    }
    if (IsLiteralEscape(e)) return ParseEscapeChar();
    ++parse_;
    compilePos_ = parse_ - patStart_;
    errorChar_ = e;
    Fail(101);
  };

  // first lets a ']' right after '[' or "[^" count as a member.
  bool first = true;
  for (;;) {
    if (parse_ >= patEnd_) {
      compilePos_ = parse_ - patStart_;
      Fail(113);
    }
    if (*parse_ == u']' && !first) {
      ++parse_;
      break;
    }
    first = false;
    int32_t lo = readChar(false);
    if (lo < 0) continue;
    // A '-' right before ']', or in the last unit, is a literal member, not a range.
    if (patEnd_ - parse_ >= 2 && *parse_ == u'-' && parse_[1] != u']') {
      ++parse_;
      int32_t hi = readChar(true);
      if (lo > hi) {
        // Only this exact reversed pair is accepted, and only under r; any other lo > hi fails.
        if (compMods_.r && lo == 0x430 && hi == 0x42F) {
          // Both cases of the basic Russian alphabet.
          EmitUnit(CI_RANGE);
          EmitUnit(0x430);
          EmitUnit(0x44F);
          EmitUnit(CI_RANGE);
          EmitUnit(0x410);
          EmitUnit(0x42F);
          continue;
        }
        Fail(109);
      }
      // These three ranges are stored as checker references instead of CI_RANGE items.
      if (lo == u'a' && hi == u'z') {
        emitChecker(chkLower_);
      } else if (lo == u'A' && hi == u'Z') {
        emitChecker(chkUpper_);
      } else if (lo == u'0' && hi == u'9') {
        emitChecker(chkDigit_);
      } else {
        // Range ends are kept as written even under i; the matcher tries both cases.
        EmitUnit(CI_RANGE);
        EmitUnit(char16_t(lo));
        EmitUnit(char16_t(hi));
      }
    } else {
      // Under i, single members are stored upper-cased; e.g. 'a' is kept as 'A'.
      chars += ci ? UpCase(char16_t(lo)) : char16_t(lo);
    }
  }
  compilePos_ = parse_ - patStart_;
  // All single members share one list written after the ranges and checkers, whatever their order
  // in the pattern.
  if (!chars.empty()) {
    EmitUnit(CI_CHARS);
    EmitInt32(int32_t(chars.size()));
    for (char16_t u : chars) EmitUnit(u);
  }
  EmitUnit(CI_END);
  flags = kHasWidth | kSimple;
  return ret;
}

int64_t TRegExpr::ParseNamedGroup(char16_t terminator, int& flags) {
  // Groups are registered only in pass 1. Pass 2 allocates the same brackets in the same order, so
  // grpIndex_ stays valid.
  std::u16string name = ParseName(terminator);
  int b = AllocBracket();
  if (!writing_) {
    // A second group with the same name fails.
    if (FindGroupByName(name) >= 0) Fail(143);
    ++groupCount_;
    grpIndex_[groupCount_] = b;
    groupNames_[groupCount_] = name;
  }
  return ParseReg(b, flags);
}

int64_t TRegExpr::ParseGroup(int& flags) {
  // Entered just past '('. A plain group is capturing, and its group number maps to a bracket
  // through grpIndex_. "(?" forms dispatch on the next unit.
  flags = kWorst;
  const char16_t* open = parse_ - 1;
  if (parse_ >= patEnd_ || *parse_ != u'?') {
    int b = AllocBracket();
    if (!writing_) {
      ++groupCount_;
      grpIndex_[groupCount_] = b;
    }
    return ParseReg(b, flags);
  }
  ++parse_;
  compilePos_ = parse_ - patStart_;
  if (parse_ >= patEnd_) Fail(120);
  char16_t c = *parse_++;
  compilePos_ = parse_ - patStart_;
  auto expectClose = [this](int32_t code) {
    if (parse_ >= patEnd_ || *parse_ != u')') Fail(code);
    ++parse_;
    compilePos_ = parse_ - patStart_;
  };
  switch (c) {
    case u':':
      // Non-capturing groups still take a bracket but get no group number.
      return ParseReg(AllocBracket(), flags);
    case u'>': {
      int b = AllocBracket();
      // An atomic group marks its bracket, which later makes DoCompile clear memoSafe_.
      atomic_[b] = true;
      return ParseReg(b, flags);
    }
    case u'\'':
      return ParseNamedGroup(u'\'', flags);
    // (?P<name>…) defines a named group, (?P=name) is a backreference and (?P>name) a subroutine
    // call to that group.
    case u'P': {
      if (parse_ >= patEnd_) Fail(140);
      char16_t k = *parse_++;
      compilePos_ = parse_ - patStart_;
      if (k == u'<') return ParseNamedGroup(u'>', flags);
      if (k != u'=' && k != u'>') Fail(140);
      int g = FindGroupByName(ParseName(u')'));
      if (g < 0) Fail(142);
      // The named backreference is marked simple, so it can take the single-node quantifier forms;
      // FixedLength rejects BRACES around one.
      flags = kHasWidth | (k == u'=' ? kSimple : 0);
      int64_t ret;
      if (k == u'=') {
        ret = EmitNode(compMods_.i ? OP_BSUBEXPCI : OP_BSUBEXP);
        EmitUnit(char16_t(g));
      } else {
        ret = EmitNode(uint16_t(OP_SUBCALL + g));
      }
      return ret;
    }
    case u'&': {
      int g = FindGroupByName(ParseName(u')'));
      if (g < 0) Fail(142);
      flags = kHasWidth;
      return EmitNode(uint16_t(OP_SUBCALL + g));
    }
    // (?R) and (?0) recurse into the whole pattern.
    case u'R':
    case u'0':
      expectClose(132);
      flags = kHasWidth;
      return EmitNode(OP_RECUR);
    // (?#…) runs to the first ')', even after a backslash. A COMMENT node takes its place.
    case u'#':
      while (parse_ < patEnd_ && *parse_ != u')') ++parse_;
      compilePos_ = parse_ - patStart_;
      if (parse_ >= patEnd_) Fail(125);
      ++parse_;
      compilePos_ = parse_ - patStart_;
      return EmitNode(OP_COMMENT);
    case u'=':
    // A lookahead's bracket and polarity are stored for the matcher and FillFirstCharSet.
    case u'!': {
      if (parse_ >= patEnd_) Fail(150);
      int b = AllocBracket();
      lookahead_ = true;
      lookaheadNeg_ = c == u'!';
      lookaheadBracket_ = b;
      int64_t ret = ParseReg(b, flags);
      // Anything after the lookahead's ')' fails, so a lookahead must end the pattern.
      if (parse_ != patEnd_) Fail(154);
      return ret;
    }
    case u'<': {
      if (parse_ >= patEnd_ || (*parse_ != u'=' && *parse_ != u'!')) Fail(152);
      char16_t k = *parse_++;
      compilePos_ = parse_ - patStart_;
      if (parse_ >= patEnd_) Fail(152);
      // A lookbehind must sit at the very start of the pattern.
      if (open != patStart_) Fail(154);
      // A positive lookbehind compiles in line, as an atomic bracket flagged by lookbehindPos_.
      if (k == u'=') {
        int b = AllocBracket();
        atomic_[b] = true;
        lookbehindPos_ = true;
        return ParseReg(b, flags);
      }
      // A lookbehind's own text may not look behind again: its program runs on
      // a cut-out stretch where that could not be honoured.
      if (inLookbehind_) Fail(153);
      // Negative lookbehind: its text, up to the parenthesis that closes it.
      const char16_t* p = parse_;
      // Finds this group's ')' by counting nested parentheses. Escaped units are skipped, and so
      // are character classes, whose '(' and ')' are members.
      int depth = 0;
      bool inClass = false;
      while (p < patEnd_) {
        char16_t u = *p;
        if (u == u'\\') {
          p += 2;
          continue;
        }
        if (inClass) {
          if (u == u']') inClass = false;
        } else if (u == u'[') {
          inClass = true;
          // A ']' first in the class (also after '^') is a member, not its end.
          if (p + 1 < patEnd_ && p[1] == u'^') ++p;
          if (p + 1 < patEnd_ && p[1] == u']') ++p;
        } else if (u == u'(') {
          ++depth;
        } else if (u == u')') {
          if (depth == 0) break;
          --depth;
        }
        ++p;
      }
      // An unclosed or empty lookbehind fails.
      if (p >= patEnd_ || p == parse_) Fail(152);
      // The sub-program is compiled once, in pass 1. Both passes skip the text and emit one
      // COMMENT, so their sizes agree.
      if (!writing_) CompileNegativeLookbehind(p - patStart_);
      parse_ = p + 1;
      compilePos_ = parse_ - patStart_;
      return EmitNode(OP_COMMENT);
    }
    default:
      break;
  }
  // (?1) to (?99) is a subroutine call by group number, with one or two digits.
  if (c >= u'1' && c <= u'9') {
    int n = c - u'0';
    if (parse_ < patEnd_ && IsDigitChar(*parse_)) {
      n = n * 10 + (*parse_++ - u'0');
      compilePos_ = parse_ - patStart_;
      // A two-digit number beyond the bracket range fails.
      if (n > kBracketCount - 1) Fail(133);
      expectClose(133);
    } else {
      expectClose(132);
    }
    flags = kHasWidth;
    return EmitNode(uint16_t(OP_SUBCALL + n));
  }
  // Inline modifiers such as "(?s-i)": letters before '-' switch a modifier on, letters after it
  // switch it off. Only the first unit must be a lower-case letter or '-'; m | 0x20 folds later
  // upper-case letters.
  if (c == u'-' || IsLowerAZ(c)) {
    // Inline modifiers: they hold to the end of the enclosing bracket.
    bool on = true;
    --parse_;
    for (;;) {
      compilePos_ = parse_ - patStart_;
      if (parse_ >= patEnd_) Fail(127);
      char16_t m = *parse_++;
      compilePos_ = parse_ - patStart_;
      if (m == u')') break;
      if (m == u'-') {
        on = false;
        continue;
      }
      switch (m | 0x20) {
        case u'i':
          compMods_.i = on;
          break;
        case u'r':
          compMods_.r = on;
          break;
        case u's':
          compMods_.s = on;
          break;
        case u'g':
          compMods_.g = on;
          break;
        case u'm':
          compMods_.m = on;
          break;
        case u'x':
          compMods_.x = on;
          break;
        default:
          Fail(127);
      }
    }
    // The COMMENT node stands in place of the modifier group; FillFirstCharSet and FixedLength
    // pass over it.
    return EmitNode(OP_COMMENT);
  }
  // Any other unit after "(?" fails.
  Fail(120);
}

void TRegExpr::CompileNegativeLookbehind(int64_t closeIndex) {
  // Compiles the negative lookbehind's text, from parse_ up to closeIndex, as a separate TRegExpr
  // and keeps it with its fixed length. An error in the sub-pattern is raised again with the sub's
  // code.
  int64_t begin = parse_ - patStart_;
  auto sub = std::make_unique<TRegExpr>();
  // The mark makes the sub reject nested lookbehinds and start with memoSafe_ false.
  sub->inLookbehind_ = true;
  sub->SetPattern(pattern_.substr(size_t(begin), size_t(closeIndex - begin)));
  try {
    sub->Compile();
  } catch (const ERegExpr& e) {
    Fail(e.ErrorCode);
  }
  // Node 1 is the sub-program's first node, just after the magic unit. A variable width fails,
  // e.g. "(?<!a+)".
  int64_t len = sub->FixedLength(1);
  if (len < 0) Fail(153);
  lookbehindNeg_ = std::move(sub);
  lookbehindLen_ = len;
}

// The length every match of this (sub)program has, or -1 when it can vary.
int64_t TRegExpr::FixedLength(int64_t node) const {
  // Computes the width only for a program of one top-level alternative; e.g. "ab\d{3}" gives 2 + 3
  // = 5. Any alternation, group or unlisted node gives -1, and so does a chain that ends without
  // reaching END.
  if (Op(node) != OP_BRANCH || Op(Next(node)) != OP_END) return -1;
  int64_t len = 0;
  for (int64_t scan = Operand(node); scan != 0; scan = Next(scan)) {
    uint16_t op = Op(scan);
    switch (op) {
      case OP_END:
        return len;
      case OP_EXACTLY:
      case OP_EXACTLYCI:
        len += GetInt32(Operand(scan));
        break;
      case OP_ANY:
      case OP_ANYML:
      case OP_ANYOF:
      case OP_ANYBUT:
      case OP_ANYOFCI:
      case OP_ANYBUTCI:
      case OP_ANYDIGIT:
      case OP_NOTDIGIT:
      case OP_ANYLETTER:
      case OP_NOTLETTER:
      case OP_ANYSPACE:
      case OP_NOTSPACE:
      case OP_ANYHORZSEP:
      case OP_NOTHORZSEP:
      case OP_ANYVERTSEP:
      case OP_NOTVERTSEP:
        len += 1;
        break;
      case OP_BOUND:
      case OP_NOTBOUND:
      case OP_COMMENT:
        break;
      case OP_BRACES:
      case OP_BRACESNG:
      case OP_BRACES_POSS: {
        int32_t lo = GetInt32(Operand(scan));
        int32_t hi = GetInt32(Operand(scan) + 2);
        uint16_t inner = Op(Operand(scan) + 4);
        // Only an exact repeat counts, and not of a backreference, whose width depends on the
        // captured text.
        if (lo != hi || inner == OP_BSUBEXP || inner == OP_BSUBEXPCI) return -1;
        len += lo;
        break;
      }
      default:
        return -1;
    }
  }
  return -1;
}

// ---- first-character table and program facts ----

void TRegExpr::AddCheckerToFirstCharSet(TRegExprCharChecker checker, bool negated) {
  // Only the first 256 unit values are tracked. A unit is added when the checker's answer differs
  // from negated, so negated=true adds the complement.
  for (int c = 0; c < 256; ++c) {
    if (checker(char16_t(c)) != negated) firstChars_[c] = true;
  }
}

void TRegExpr::AddClassToFirstCharSet(int64_t node) {
  for (int c = 0; c < 256; ++c) {
    if (ClassMatches(node, char16_t(c))) firstChars_[c] = true;
  }
}

// Marks in firstChars_ each unit below 256 that a match starting at node could begin with, walking
// the chain and recursing into alternatives. firstCharSeen_ must be sized to the program before
// the call.
void TRegExpr::FillFirstCharSet(int64_t node) {
  auto addUnit = [this](char16_t u) {
    if (u < 256) firstChars_[u] = true;
  };
  auto addAll = [this]() {
    for (bool& b : firstChars_) b = true;
  };
  // Adds what the single-unit node at `n` can match.
  auto addSimple = [&](int64_t n) -> bool {
    switch (Op(n)) {
      case OP_ANY:
      case OP_ANYML:
        addAll();
        return true;
      case OP_ANYOF:
      case OP_ANYOFCI:
      case OP_ANYBUT:
      case OP_ANYBUTCI:
        AddClassToFirstCharSet(n);
        return true;
      case OP_ANYDIGIT:
        AddCheckerToFirstCharSet(checkers_[chkDigit_].CharChecker, false);
        return true;
      case OP_NOTDIGIT:
        AddCheckerToFirstCharSet(checkers_[chkDigit_].CharChecker, true);
        return true;
      case OP_ANYLETTER:
        AddCheckerToFirstCharSet(checkers_[chkWord_].CharChecker, false);
        return true;
      case OP_NOTLETTER:
        AddCheckerToFirstCharSet(checkers_[chkWord_].CharChecker, true);
        return true;
      case OP_ANYSPACE:
        AddCheckerToFirstCharSet(checkers_[chkSpace_].CharChecker, false);
        return true;
      case OP_NOTSPACE:
        AddCheckerToFirstCharSet(checkers_[chkSpace_].CharChecker, true);
        return true;
      case OP_ANYHORZSEP:
        AddCheckerToFirstCharSet(checkers_[chkHorz_].CharChecker, false);
        return true;
      case OP_NOTHORZSEP:
        AddCheckerToFirstCharSet(checkers_[chkHorz_].CharChecker, true);
        return true;
      case OP_ANYVERTSEP:
        AddCheckerToFirstCharSet(checkers_[chkVert_].CharChecker, false);
        return true;
      case OP_NOTVERTSEP:
        AddCheckerToFirstCharSet(checkers_[chkVert_].CharChecker, true);
        return true;
      case OP_EXACTLY:
        // Operand(n)+2 skips the run's 32-bit length to reach its first unit.
        addUnit(prog_[Operand(n) + 2]);
        return true;
      case OP_EXACTLYCI: {
        char16_t u = prog_[Operand(n) + 2];
        addUnit(u);
        // Under case folding, each case variant of the first unit is added too.
        addUnit(UpCase(u));
        addUnit(LoCase(u));
        addUnit(InvertCase(u));
        return true;
      }
      // A backreference's text depends on captures, so it may start with anything.
      case OP_BSUBEXP:
      case OP_BSUBEXPCI:
        addAll();
        return true;
      default:
        return false;
    }
  };

  int64_t scan = node;
  while (scan != 0) {
    // A walk from a node adds the same units every time, and alternatives
    // rejoin: without this, n groups of empty alternatives cost 2^n walks.
    if (firstCharSeen_[size_t(scan)]) return;
    firstCharSeen_[size_t(scan)] = true;
    ++firstCharSteps_;
    uint16_t op = Op(scan);
    int64_t next = Next(scan);
    if (op > OP_OPEN && op < OP_OPEN + kBracketCount) {
      // The negative lookahead's own text does not limit where a match starts.
      if (lookaheadNeg_ && op - OP_OPEN == lookaheadBracket_) {
        // A negative lookahead can succeed anywhere.
        addAll();
        return;
      }
      scan = next;
      continue;
    }
    if (op > OP_CLOSE && op < OP_CLOSE + kBracketCount) {
      scan = next;
      continue;
    }
    if (op > OP_SUBCALL && op < OP_SUBCALL + kBracketCount) {
      addAll();
      return;
    }
    switch (op) {
      case OP_BOL:
      case OP_BOLML:
      case OP_BOUND:
      case OP_NOTBOUND:
      case OP_COMMENT:
      case OP_NOTHING:
        scan = next;
        break;
      // End-of-line assertions mark entry 0, plus vertical separators under m, then end the walk.
      case OP_EOL:
      case OP_EOL2:
      case OP_EOLML:
        firstChars_[0] = true;
        if (mods_.m) AddCheckerToFirstCharSet(checkers_[chkVert_].CharChecker, false);
        return;
      // END may be reached without consuming text, and a recursion may start with anything, so
      // every unit is marked.
      case OP_END:
      case OP_RECUR:
        addAll();
        return;
      // These link back to nodes that this walk already covered from the loop's start.
      case OP_BACK:
      case OP_LOOP:
      case OP_LOOPNG:
        return;
      case OP_BRANCH: {
        // The last alternative goes on in this walk, so that a long run of
        // optional pieces does not nest one call per piece.
        int64_t b = scan;
        // Each earlier alternative is walked in its own call.
        for (; Op(Next(b)) == OP_BRANCH; b = Next(b)) FillFirstCharSet(Operand(b));
        scan = Operand(b);
        break;
      }
      // Zero repeats are allowed, so the walk also goes past the star.
      case OP_STAR:
      case OP_STARNG:
      case OP_STAR_POSS:
        addSimple(Operand(scan));
        scan = next;
        break;
      // At least one repeat is needed, so the repeated unit alone decides.
      case OP_PLUS:
      case OP_PLUSNG:
      case OP_PLUS_POSS:
        addSimple(Operand(scan));
        return;
      case OP_BRACES:
      case OP_BRACESNG:
      case OP_BRACES_POSS:
        addSimple(Operand(scan) + 4);
        // Only a zero lower bound lets the walk go past the braces.
        if (GetInt32(Operand(scan)) > 0) return;
        scan = next;
        break;
      case OP_LOOPENTRY: {
        // Walks the loop body. The LOOP node follows the entry, and only a zero lower bound lets
        // the walk continue past it.
        FillFirstCharSet(Operand(scan));
        int64_t loop = next;
        if (GetInt32(Operand(loop)) > 0) return;
        scan = Next(loop);
        break;
      }
      default:
        // Any other node must be a single-unit matcher; otherwise compilation fails, with the op
        // kept in errorOp_.
        if (addSimple(scan)) return;
        errorOp_ = op;
        Fail(123);
    }
  }
}

void TRegExpr::FindRequiredLiteral(int64_t first) {
  // Scans the alternative's top-level chain for the longest EXACTLY node; on ties the later one
  // wins because of >=. Group bodies are not entered, and EXACTLYCI is ignored. E.g. "ab(c)def"
  // picks "def". regMustLen_ is set either way, but regMust_ only gets text longer than one unit.
  int64_t longest = 0;
  int64_t len = 0;
  for (int64_t scan = first; scan != 0; scan = Next(scan)) {
    if (Op(scan) == OP_EXACTLY) {
      int64_t l = GetInt32(Operand(scan));
      if (l >= len) {
        longest = scan;
        len = l;
      }
    }
    if (Op(scan) == OP_END) break;
  }
  regMustLen_ = len;
  if (longest != 0 && len > 1) {
    regMust_.assign(&prog_[Operand(longest) + 2], size_t(len));
  }
}

void TRegExpr::Compile() {
  MY_TRACE("TRegExpr.Compile");
  // An empty pattern fails before any state is touched. On any later failure the program is
  // invalidated and the exception rethrown.
  if (pattern_.empty()) Fail(1003);
  try {
    DoCompile();
  } catch (...) {
    InvalidateProgram();
    throw;
  }
}

void TRegExpr::DoCompile() {
  // Resets per-compile state, runs both passes, then derives the first-character table, anchoring
  // and required literal.
  for (int i = 0; i < kBracketCount; ++i) {
    grpIndex_[i] = -1;
    groupNames_[i].clear();
    atomic_[i] = false;
    committed_[i] = false;
    subCalled_[i] = false;
    openNode_[i] = 0;
  }
  // Group 0, the whole match, uses bracket 0.
  grpIndex_[0] = 0;
  groupCount_ = 0;
  bracketsUsed_ = 1;
  lastError_ = 0;
  lookbehindNeg_.reset();
  lookbehindLen_ = 0;
  lookahead_ = lookaheadNeg_ = lookbehindPos_ = false;
  lookaheadBracket_ = 0;
  InvalidateProgram();
  regMust_.clear();
  regMustLen_ = 0;
  anchored_ = false;
  lineStart_ = false;
  for (bool& b : firstChars_) b = false;

  patStart_ = pattern_.data();
  patEnd_ = patStart_ + pattern_.size();
  int flags = 0;

  // Pass 1: size only.
  memoSafe_ = !inLookbehind_;
  compMods_ = mods_;
  writing_ = false;
  // Starts at 1 to leave room for the magic unit that pass 2 writes first.
  code_ = 1;
  nextBracket_ = 1;
  parse_ = patStart_;
  compilePos_ = 0;
  ParseReg(0, flags);
  int64_t size = code_;

  // Pass 2: write.
  std::unique_ptr<char16_t[]> prog(new char16_t[size_t(size)]());
  prog_ = std::move(prog);
  progSize_ = size;
  compMods_ = mods_;
  writing_ = true;
  code_ = 0;
  EmitUnit(kMagic);
  nextBracket_ = 1;
  parse_ = patStart_;
  compilePos_ = 0;
  try {
    ParseReg(0, flags);
  } catch (...) {
    // writing_ is switched off so later calls cannot write into the partial program.
    writing_ = false;
    throw;
  }
  writing_ = false;
  // Both passes must produce the same size; any difference fails.
  if (code_ != size) Fail(1001);
  // memoSafe_ is cleared for each atomic bracket, which includes positive lookbehinds.
  for (int b = 1; b < bracketsUsed_; ++b) {
    if (atomic_[b]) memoSafe_ = false;  // committed alternatives outlive a try
  }

  // Holds one seen flag per program unit, dropped once the walk ends.
  firstCharSeen_.assign(size_t(size), false);
  firstCharSteps_ = 0;
  FillFirstCharSet(1);
  firstCharSeen_.clear();
  // Only a single top-level alternative can be anchored or have a required literal.
  if (Op(Next(1)) == OP_END) {
    int64_t scan = Operand(1);
    // The pattern is anchored when its first node is BOL, as from ^ without m or from \A.
    // lineStart_ skips COMMENT and NOTHING nodes before testing for BOLML.
    anchored_ = Op(scan) == OP_BOL;
    int64_t first = scan;
    while (Op(first) == OP_COMMENT || Op(first) == OP_NOTHING) first = Next(first);
    lineStart_ = Op(first) == OP_BOLML;
    if (flags & kSpStart) FindRequiredLiteral(scan);
  }
}
