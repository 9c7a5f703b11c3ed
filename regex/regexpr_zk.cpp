#include "regex/regexpr_zk.h"

#include <atomic>
#include <cstring>

#include "foundation/mytextencoding.h"
#include "regex/regexpr_zk_internal.h"

using namespace regexpr_zk;

namespace {

bool ChkWord(char16_t c) { return IsWordChar(c); }
bool ChkNotWord(char16_t c) { return !IsWordChar(c); }
bool ChkSpace(char16_t c) { return IsSpaceChar(c); }
bool ChkNotSpace(char16_t c) { return !IsSpaceChar(c); }
bool ChkDigit(char16_t c) { return IsDigitChar(c); }
bool ChkNotDigit(char16_t c) { return !IsDigitChar(c); }
bool ChkVert(char16_t c) { return IsVertSep(c); }
bool ChkNotVert(char16_t c) { return !IsVertSep(c); }
bool ChkHorz(char16_t c) { return IsHorzSep(c); }
bool ChkNotHorz(char16_t c) { return !IsHorzSep(c); }
bool ChkLower(char16_t c) { return IsLowerAZ(c); }
bool ChkUpper(char16_t c) { return IsUpperAZ(c); }

std::atomic<int64_t> gMatchBudget{0};
std::atomic<int64_t> gMemoAfter{TRegExpr::kMemoAfterDefault};

}  // namespace

void TRegExpr::SetMatchBudget(int64_t calls) { gMatchBudget.store(calls); }
void TRegExpr::SetBacktrackMemoAfter(int64_t tries) { gMemoAfter.store(tries); }

TRegExpr::TRegExpr() {
  budget_ = gMatchBudget.load(std::memory_order_relaxed);
  memoAfter_ = gMemoAfter.load(std::memory_order_relaxed);
  for (int i = 0; i < kBracketCount; ++i) grpIndex_[i] = -1;
  grpIndex_[0] = 0;
  for (int l = 0; l < kLevelCount; ++l) {
    for (int b = 0; b < kBracketCount; ++b) {
      starts_[l][b] = nullptr;
      ends_[l][b] = nullptr;
    }
  }
  RegisterCheckers();
}

TRegExpr::~TRegExpr() = default;

void TRegExpr::RegisterCheckers() {
  auto add = [this](TRegExprCharChecker f) {
    if (checkerCount_ >= kCheckerMax) Fail(130);
    checkers_[checkerCount_].CharChecker = f;
    checkers_[checkerCount_].Owner = this;
    return checkerCount_++;
  };
  chkWord_ = add(ChkWord);
  chkNotWord_ = add(ChkNotWord);
  chkSpace_ = add(ChkSpace);
  chkNotSpace_ = add(ChkNotSpace);
  chkDigit_ = add(ChkDigit);
  chkNotDigit_ = add(ChkNotDigit);
  chkVert_ = add(ChkVert);
  chkNotVert_ = add(ChkNotVert);
  chkHorz_ = add(ChkHorz);
  chkNotHorz_ = add(ChkNotHorz);
  chkLower_ = add(ChkLower);
  chkUpper_ = add(ChkUpper);
}

void TRegExpr::InvalidateProgram() {
  prog_.reset();
  progSize_ = 0;
  classSlot_.reset();
  classBits_.clear();
  ResetMemo();
}

void TRegExpr::SetPattern(const std::u16string& pattern) {
  if (pattern == pattern_ && prog_) return;
  pattern_ = pattern;
  InvalidateProgram();
}

#define MY_SET_MODIFIER(letter)                     \
  void TRegExpr::SetModifier_##letter(bool value) { \
    if (mods_.letter == value) return;              \
    mods_.letter = value;                           \
    InvalidateProgram();                            \
  }
MY_SET_MODIFIER(i)
MY_SET_MODIFIER(r)
MY_SET_MODIFIER(s)
MY_SET_MODIFIER(g)
MY_SET_MODIFIER(m)
MY_SET_MODIFIER(x)
#undef MY_SET_MODIFIER

int32_t TRegExpr::TakeLastError() {
  int32_t code = lastError_;
  lastError_ = 0;
  return code;
}

int64_t TRegExpr::MatchStart(int n) const {
  if (n < 0 || n >= kBracketCount) return -1;
  int b = grpIndex_[n];
  if (b < 0 || !starts_[0][b] || !ends_[0][b]) return -1;
  return (starts_[0][b] - inStart_) + 1;
}

int64_t TRegExpr::MatchLength(int n) const {
  if (n < 0 || n >= kBracketCount) return -1;
  int b = grpIndex_[n];
  if (b < 0 || !starts_[0][b] || !ends_[0][b]) return -1;
  return ends_[0][b] - starts_[0][b];
}

std::u16string TRegExpr::DumpOp(int32_t op) {
  auto num = [](const char16_t* name, int n) {
    std::u16string s = name;
    s += u'[';
    for (char c : std::to_string(n)) s += char16_t(c);
    s += u']';
    return s;
  };
  if (op > OP_OPEN && op < OP_OPEN + kBracketCount) return num(u"OPEN", op - OP_OPEN);
  if (op > OP_CLOSE && op < OP_CLOSE + kBracketCount) return num(u"CLOSE", op - OP_CLOSE);
  if (op > OP_SUBCALL && op < OP_SUBCALL + kBracketCount) return num(u"SUBCALL", op - OP_SUBCALL);
  switch (op) {
    case OP_END:
      return u"END";
    case OP_BOL:
      return u"BOL";
    case OP_EOL:
      return u"EOL";
    case OP_ANY:
      return u"ANY";
    case OP_ANYOF:
      return u"ANYOF";
    case OP_ANYBUT:
      return u"ANYBUT";
    case OP_BRANCH:
      return u"BRANCH";
    case OP_BACK:
      return u"BACK";
    case OP_EXACTLY:
      return u"EXACTLY";
    case OP_NOTHING:
      return u"NOTHING";
    case OP_STAR:
      return u"STAR";
    case OP_PLUS:
      return u"PLUS";
    case OP_ANYDIGIT:
      return u"ANYDIGIT";
    case OP_NOTDIGIT:
      return u"NOTDIGIT";
    case OP_ANYLETTER:
      return u"ANYLETTER";
    case OP_NOTLETTER:
      return u"NOTLETTER";
    case OP_ANYSPACE:
      return u"ANYSPACE";
    case OP_NOTSPACE:
      return u"NOTSPACE";
    case OP_BRACES:
      return u"BRACES";
    case OP_COMMENT:
      return u"COMMENT";
    case OP_EXACTLYCI:
      return u"EXACTLY/CI";
    case OP_ANYOFCI:
      return u"ANYOF/CI";
    case OP_ANYBUTCI:
      return u"ANYBUT/CI";
    case OP_LOOPENTRY:
      return u"LOOPENTRY";
    case OP_LOOP:
      return u"LOOP";
    case OP_EOL2:
      return u"EOL2";
    case OP_BSUBEXP:
      return u"BSUBEXP";
    case OP_BSUBEXPCI:
      return u"BSUBEXP/CI";
    case OP_STARNG:
      return u"STARNG";
    case OP_PLUSNG:
      return u"PLUSNG";
    case OP_BRACESNG:
      return u"BRACESNG";
    case OP_LOOPNG:
      return u"LOOPNG";
    case OP_BOLML:
      return u"BOLML";
    case OP_EOLML:
      return u"EOLML";
    case OP_ANYML:
      return u"ANYML";
    case OP_BOUND:
      return u"BOUND";
    case OP_NOTBOUND:
      return u"NOTBOUND";
    case OP_ANYHORZSEP:
      return u"ANYHORZSEP";
    case OP_NOTHORZSEP:
      return u"NOTHORZSEP";
    case OP_ANYVERTSEP:
      return u"ANYVERTSEP";
    case OP_NOTVERTSEP:
      return u"NOTVERTSEP";
    case OP_ANYCATEG:
      return u"ANYCATEG";
    case OP_NOTCATEG:
      return u"NOTCATEG";
    case OP_STAR_POSS:
      return u"STAR_POSS";
    case OP_PLUS_POSS:
      return u"PLUS_POSS";
    case OP_BRACES_POSS:
      return u"BRACES_POSS";
    case OP_RECUR:
      return u"RECURSION";
    default:
      break;
  }
  Fail(1011);
}

std::u16string TRegExpr::ErrorText(int32_t code) const {
  switch (code) {
    case 0:
      return u"No errors";
    case 100:
      return u"TRegExpr compile: null argument";
    case 101:
      return std::u16string(u"TRegExpr compile: unknown meta-character: \\") + errorChar_;
    case 102:
      return u"TRegExpr compile: ParseReg: too many ()";
    case 103:
      return u"TRegExpr compile: ParseReg: unmatched ()";
    case 104:
      return u"TRegExpr compile: ParseReg: unmatched ()";
    case 105:
      return u"TRegExpr compile: ParseReg: junk at end";
    case 106:
      return u"TRegExpr compile: *+ operand could be empty";
    case 107:
      return u"TRegExpr compile: nested quantifier *?+";
    case 108:
      return u"TRegExpr compile: bad hex digit";
    case 109:
      return u"TRegExpr compile: invalid [] range";
    case 110:
      return u"TRegExpr compile: parse atom trailing \\";
    case 111:
      return u"TRegExpr compile: no hex code after \\x";
    case 112:
      return u"TRegExpr compile: hex code after \\x is too big";
    case 113:
      return u"TRegExpr compile: unmatched []";
    case 114:
      return u"TRegExpr compile: internal fail on char \"|\", \")\"";
    case 115:
      return u"TRegExpr compile: quantifier ?+*{ follows nothing";
    case 116:
      return u"TRegExpr compile: trailing \\";
    case 117:
      return u"TRegExpr compile: no letter \"A\"..\"Z\" after \\c";
    case 118:
      return u"TRegExpr compile: metachar after \"-\" in [] range";
    case 119:
      return u"TRegExpr compile: RarseAtom internal disaster";
    case 120:
      return u"TRegExpr compile: incorrect expression in (?...) brackets";
    case 121:
      return u"TRegExpr compile: incorrect {} braces";
    case 122:
      return u"TRegExpr compile: braces {} argument too big";
    case 123: {
      std::u16string name;
      try {
        name = const_cast<TRegExpr*>(this)->DumpOp(errorOp_);
      } catch (const ERegExpr&) {
        name = u"?";
      }
      return u"TRegExpr compile: unknown opcode in FillFirstCharSet (" + name + u")";
    }
    case 124:
      return u"TRegExpr compile: braces {} min param greater then max";
    case 125:
      return u"TRegExpr compile: unclosed (?#comment)";
    case 126:
      return u"TRegExpr compile: if you use braces {} and non-greedy ops *?, +?, ?? for complex "
             u"cases, enable {$DEFINE ComplexBraces}";
    case 127:
      return u"TRegExpr compile: incorrect modifier in (?...)";
    case 128:
      return u"TRegExpr compile: LinePairedSeparator must countain two different chars or be "
             u"empty";
    case 129:
      return u"TRegExpr compile: invalid category after \\p or \\P";
    case 130:
      return u"TRegExpr compile: too small CharCheckers array";
    case 131:
      return u"TRegExpr compile: possessive + after complex braces: (foo){n,m}+";
    case 132:
      return u"TRegExpr compile: bad recursion (?R)";
    case 133:
      return u"TRegExpr compile: bad subroutine call";
    case 140:
      return u"TRegExpr compile: bad named group";
    case 141:
      return u"TRegExpr compile: bad identifier in named group";
    case 142:
      return u"TRegExpr compile: bad back-reference to named group";
    case 143:
      return u"TRegExpr compile: named group defined more than once";
    case 150:
      return u"TRegExpr compile: bad lookahead";
    case 152:
      return u"TRegExpr compile: bad lookbehind";
    case 153:
      return u"TRegExpr compile: lookbehind (?<!foo) must have fixed length";
    case 154:
      return u"TRegExpr compile: lookaround brackets must be at the very beginning/ending";
    case 1000:
      return u"TRegExpr exec: RegRepeat called inappropriately";
    case 1001:
      return u"TRegExpr exec: MatchPrim memory corruption";
    case 1002:
      return u"TRegExpr exec: MatchPrim corrupted pointers";
    case 1003:
      return u"TRegExpr exec: empty expression";
    case 1004:
      return u"TRegExpr exec: corrupted opcode (no magic byte)";
    case 1006:
      return u"TRegExpr exec: offset must be >0";
    case 1007:
      return u"TRegExpr exec: ExecNext without Exec(Pos)";
    case 1008:
      return u"TRegExpr exec: invalid opcode in char class";
    case 1011:
      return u"TRegExpr dump: corrupted opcode";
    case 1013:
      return u"TRegExpr compile: incorrect  modifier";
    case 1014:
      return u"TRegExpr exec: loop stack exceeded";
    case 1015:
      return u"TRegExpr exec: loop without loop entry";
    case 9999:
      return u"TRegExpr: Recursion depth exceeded";
    default:
      return u"Unknown error";
  }
}

void TRegExpr::RaiseError(int32_t errorCode) {
  lastError_ = errorCode;
  std::string message = MyUtf16_ToUtf8(ErrorText(errorCode));
  if (errorCode < 1000) message += " (pos " + std::to_string(compilePos_) + ")";
  throw ERegExpr(message, errorCode, compilePos_);
}

void TRegExpr::Fail(int32_t errorCode) {
  RaiseError(errorCode);
  // A descendant's RaiseError that returns must not let the engine go on.
  throw ERegExpr(MyUtf16_ToUtf8(ErrorText(errorCode)), errorCode, compilePos_);
}
