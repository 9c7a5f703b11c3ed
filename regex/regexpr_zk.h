#pragma once

// The system's regular-expression engine: a backtracking matcher over a
// compiled program of 16-bit units, working on UTF-16 code units with 1-based
// positions. Every failure leaves through ERegExpr. One object serves one
// thread at a time.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class ERegExpr : public std::runtime_error {
 public:
  ERegExpr(const std::string& message, int32_t errorCode, int64_t errorPos)
      : std::runtime_error(message), ErrorCode(errorCode), ErrorPos(errorPos) {}
  int32_t ErrorCode;
  int64_t ErrorPos;
};

using TRegExprCharChecker = bool (*)(char16_t);

struct TRegExprCharCheckerInfo {
  TRegExprCharChecker CharChecker = nullptr;
  const void* Owner = nullptr;
};

class TRegExpr {
 public:
  static constexpr int kBracketCount = 90;  // 0 (whole match) .. 89
  static constexpr int kLevelCount = 21;    // recursion levels 0 .. 20
  static constexpr int kLoopStackMax = 10;
  static constexpr int kCheckerMax = 30;
  static constexpr int32_t kDepthLimit = 500;

  TRegExpr();
  virtual ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  // Stores the error, then raises ERegExpr with its text (and " (pos N)" for
  // compile codes below 1000).
  virtual void RaiseError(int32_t errorCode);
  virtual std::u16string ErrorText(int32_t errorCode) const;

  void SetPattern(const std::u16string& pattern);
  const std::u16string& Pattern() const { return pattern_; }

  void SetModifier_i(bool value);
  void SetModifier_r(bool value);
  void SetModifier_s(bool value);
  void SetModifier_g(bool value);
  void SetModifier_m(bool value);
  void SetModifier_x(bool value);
  bool Modifier_i() const { return mods_.i; }
  bool Modifier_r() const { return mods_.r; }
  bool Modifier_s() const { return mods_.s; }
  bool Modifier_g() const { return mods_.g; }
  bool Modifier_m() const { return mods_.m; }
  bool Modifier_x() const { return mods_.x; }

  // Takes its own copy of the text (moved in when the caller passes a temporary).
  bool Exec(std::u16string text);
  bool ExecNext();
  // The text of the last Exec.
  const std::u16string& InputString() const { return input_; }

  // 1-based start and length in code units of group n (0 = whole match) of the
  // last match; -1 when the group has no bracket or did not take part.
  int64_t MatchStart(int n) const;
  int64_t MatchLength(int n) const;

  int32_t TakeLastError();
  int32_t LastError() const { return lastError_; }
  // Code units of the pattern the parser consumed (the " (pos N)" value).
  int64_t CompilePos() const { return compilePos_; }
  // The nesting counter of the matcher; far above kDepthLimit once the guard
  // fired, for the rest of the object's life.
  int64_t RecursionDepth() const { return depth_; }
  // Repetitions counted by RegRepeat since creation (lets tests see runaway
  // counting without timing anything).
  int64_t RegRepeatRounds() const { return repeatRounds_; }
  // Nodes the first-character analysis of the last compile walked from (lets
  // tests see a runaway walk without timing anything).
  int64_t FirstCharSteps() const { return firstCharSteps_; }
  bool IsCompiled() const { return prog_ != nullptr; }

  // For fuzzing only: when above 0, a search that enters the matcher more
  // often than this raises 9999 (without breaking the object), so that
  // legitimately exponential patterns cannot stall a bounded run. Objects take
  // the value current at their creation; the system never sets it.
  static void SetMatchBudget(int64_t calls);

  // For tests and fuzzing: the number of branch tries within one start
  // position after which the matcher starts remembering where it failed
  // (0: from the first try; below 0: never). Objects take the value current at
  // their creation; the system keeps the default.
  static constexpr int64_t kMemoAfterDefault = 2048;
  static void SetBacktrackMemoAfter(int64_t tries);

  // The printed name of an opcode ("BRANCH", "OPEN[3]", ...); 1011 outside the table.
  std::u16string DumpOp(int32_t op);

 private:
  struct Modifiers {
    bool i = false, r = true, s = true, g = true, m = false, x = false;
  };
  using Pos = const char16_t*;

  [[noreturn]] void Fail(int32_t errorCode);
  void InvalidateProgram();
  void RegisterCheckers();

  // Compiler (regexpr_zk_compile.cpp).
  void Compile();
  void DoCompile();
  int64_t ParseReg(int bracket, int& flags);
  int64_t ParseBranch(int& flags);
  int64_t ParsePiece(int& flags);
  int64_t ParseAtom(int& flags);
  int64_t ParseGroup(int& flags);
  int64_t ParseClass(int& flags);
  int64_t ParseLiteralRun(int& flags);
  int64_t ParseNamedGroup(char16_t terminator, int& flags);
  bool IsLiteralEscape(char16_t c) const;
  char16_t ParseEscapeChar();
  void ParseBraces(int32_t& min, int32_t& max);
  std::u16string ParseName(char16_t terminator);
  int FindGroupByName(const std::u16string& name) const;
  int AllocBracket();
  void SkipBlanks();
  void CompileNegativeLookbehind(int64_t closeIndex);
  int64_t FixedLength(int64_t node) const;
  int64_t EmitNode(uint16_t op);
  void EmitUnit(char16_t c);
  void EmitInt32(int32_t v);
  void EmitInt64(int64_t v);
  void InsertNode(uint16_t op, int64_t at, int extraUnits);
  void Tail(int64_t p, int64_t val);
  void OpTail(int64_t p, int64_t val);
  void FillFirstCharSet(int64_t node);
  void AddClassToFirstCharSet(int64_t node);
  void AddCheckerToFirstCharSet(TRegExprCharChecker checker, bool negated);
  void FindRequiredLiteral(int64_t first);

  // Program access.
  uint16_t Op(int64_t p) const { return prog_[p]; }
  int64_t Next(int64_t p) const {
    int64_t off = GetInt64(p + 1);
    return off == 0 ? 0 : p + off;
  }
  static int64_t Operand(int64_t p) { return p + kNodeHeader; }
  int32_t GetInt32(int64_t p) const {
    int32_t v;
    std::memcpy(&v, &prog_[p], sizeof v);
    return v;
  }
  int64_t GetInt64(int64_t p) const {
    int64_t v;
    std::memcpy(&v, &prog_[p], sizeof v);
    return v;
  }
  void PutInt32(int64_t p, int32_t v) { std::memcpy(&prog_[p], &v, sizeof v); }
  void PutInt64(int64_t p, int64_t v) { std::memcpy(&prog_[p], &v, sizeof v); }

  // Matcher (regexpr_zk_match.cpp).
  bool ExecPrim(int64_t offset);
  bool MatchAt(Pos start);
  Pos NextAfterVertSep(Pos s) const;
  bool MatchPrim(int64_t node);
  bool MatchBranch(int64_t scan);
  bool MatchOpen(int64_t scan, int n);
  // Kept out of MatchOpen so that its saved captures do not widen every
  // group's frame on the matcher's recursion.
  [[gnu::noinline]] bool MatchNegativeLookahead(int64_t scan, int n, Pos saveStart,
                                                int savedBracket, bool savedCommit);
  bool MatchClose(int64_t scan, int n);
  bool MatchRepeat(int64_t scan);
  bool MatchLoopEntry(int64_t scan);
  bool MatchLoop(int64_t scan, bool lazy);
  bool MatchRecursion(int64_t scan);
  bool MatchSubCall(int64_t scan, int group);
  bool MatchBackRef(int group, bool ci);
  int64_t RegRepeat(int64_t node, int64_t max);
  bool ClassMatches(int64_t node, char16_t c);
  bool ClassMatchesSlow(int64_t node, char16_t c);
  const uint64_t* ClassBitmap(int64_t node);
  bool ClassItemsContain(int64_t items, char16_t c);
  void ClearLevel(int level);
  void ResetMemo();
  void StartMemo();
  uint16_t* MemoCell(int64_t branch);
  bool MatchStretch(Pos begin, Pos end);

 public:
  static constexpr int kNodeHeader = 5;  // opcode + 64-bit next distance

 private:
  std::u16string pattern_;
  Modifiers mods_;
  Modifiers compMods_;

  // Program.
  std::unique_ptr<char16_t[]> prog_;
  int64_t progSize_ = 0;
  int64_t code_ = 0;
  // Membership of units 0..255 per class node, built on first use: node -> slot + 1.
  std::unique_ptr<int32_t[]> classSlot_;
  std::vector<uint64_t> classBits_;
  bool writing_ = false;
  int nextBracket_ = 1;
  const char16_t* patStart_ = nullptr;
  const char16_t* patEnd_ = nullptr;
  const char16_t* parse_ = nullptr;
  int64_t compilePos_ = 0;

  bool firstChars_[256] = {};
  std::vector<bool> firstCharSeen_;  // nodes FillFirstCharSet has walked from
  int64_t firstCharSteps_ = 0;
  bool anchored_ = false;
  // The only top-level alternative starts at a line start ('^' under m), so
  // only the input start and places after a line separator can match.
  bool lineStart_ = false;
  std::u16string regMust_;
  int64_t regMustLen_ = 0;

  // Groups.
  int grpIndex_[kBracketCount];
  int groupCount_ = 0;
  std::u16string groupNames_[kBracketCount];
  bool atomic_[kBracketCount] = {};
  bool committed_[kBracketCount] = {};
  bool subCalled_[kBracketCount] = {};
  int64_t openNode_[kBracketCount] = {};
  int bracketsUsed_ = 1;
  Pos starts_[kLevelCount][kBracketCount];
  Pos ends_[kLevelCount][kBracketCount];
  int maxLevelUsed_ = 0;

  // Lookaround.
  bool lookahead_ = false;
  bool lookaheadNeg_ = false;
  int lookaheadBracket_ = 0;
  bool lookbehindPos_ = false;
  std::unique_ptr<TRegExpr> lookbehindNeg_;
  int64_t lookbehindLen_ = 0;
  bool inLookbehind_ = false;

  // Character checkers.
  TRegExprCharCheckerInfo checkers_[kCheckerMax];
  int checkerCount_ = 0;
  int chkWord_, chkNotWord_, chkSpace_, chkNotSpace_, chkDigit_, chkNotDigit_;
  int chkVert_, chkNotVert_, chkHorz_, chkNotHorz_, chkLower_, chkUpper_;

  // Run state.
  std::u16string input_;
  Pos inStart_ = nullptr;
  Pos inEnd_ = nullptr;
  Pos reginput_ = nullptr;
  int currentBracket_ = -1;
  int level_ = 0;
  int32_t loopStack_[kLoopStackMax + 1] = {};
  int loopStackIdx_ = 0;

  // Failure memo of the backtracking: for (branch node, position) the deepest
  // nesting at which trying that branch from there failed. Without
  // back-references, calls, recursion, counted loops and atomic groups, what
  // follows a branch depends on nothing but the node and the position, so
  // the same try at the same or a smaller depth fails again, and no deeper
  // than before (the nesting guard fires exactly as without the memo).
  static constexpr int64_t kMemoCells = int64_t(1) << 22;
  bool memoSafe_ = false;
  int memoState_ = 0;  // 0 not started, 1 on, -1 too big for this input
  int64_t memoAfter_ = kMemoAfterDefault;
  int64_t branchTries_ = 0;
  std::unique_ptr<int32_t[]> memoSlot_;  // branch node -> row + 1, -1 when none
  std::vector<std::unique_ptr<uint16_t[]>> memoRows_;

  // Errors and guard.
  int32_t lastError_ = 0;
  int32_t errorOp_ = 0;
  char16_t errorChar_ = 0;
  int64_t depth_ = 0;
  int64_t repeatRounds_ = 0;
  int64_t budget_ = 0;
  int64_t calls_ = 0;
};
