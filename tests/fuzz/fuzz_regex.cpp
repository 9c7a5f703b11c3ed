// fuzz-deps: regex
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "regex/myregextools.h"
#include "regex/regexpr_zk.h"

namespace {

// The deepest nesting the guard allows must fit the stack under the
// sanitizers too: drive the matcher right up to its limit once.
void DeepOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  (void)MyRegex_AllMatches(std::string(300, 'a'), "(a)*", false);
  (void)MyRegex_AllMatches(std::string(600, 'a'), "(?:a|b)+", false);
  (void)MyRegex_AllMatches(std::string(400, 'a'), "(a{1,2}?)*", false);
  (void)MyRegex_AllMatches(std::string(60, '(') + std::string(60, ')'), "\\((?R)?\\)", false);
}

// Modifier bits 0..5: i, r, s, g, m, x.
void ApplyModifiers(TRegExpr& re, uint8_t mods) {
  re.SetModifier_i(mods & 1);
  re.SetModifier_r(mods & 2);
  re.SetModifier_s(mods & 4);
  re.SetModifier_g(mods & 8);
  re.SetModifier_m(mods & 16);
  re.SetModifier_x(mods & 32);
}

// Every match of the engine's search with groups, or its error; `budget`
// tells that the call budget, not the search, ended it.
std::string Outcome(const std::u16string& pattern, const std::u16string& text, uint8_t mods,
                    int64_t memoAfter, bool& budget) {
  TRegExpr::SetBacktrackMemoAfter(memoAfter);
  TRegExpr re;
  TRegExpr::SetBacktrackMemoAfter(TRegExpr::kMemoAfterDefault);
  ApplyModifiers(re, mods);
  re.SetPattern(pattern);
  budget = false;
  std::string out;
  try {
    bool found = re.Exec(text);
    for (int rounds = 0; found && rounds < 50; ++rounds) {
      for (int g = 0; g < 90; ++g) {
        out += std::to_string(re.MatchStart(g)) + ',' + std::to_string(re.MatchLength(g)) + ' ';
      }
      out += ';';
      found = re.ExecNext();
    }
  } catch (const ERegExpr& e) {
    budget = e.ErrorCode == 9999 && re.RecursionDepth() <= TRegExpr::kDepthLimit;
    out += "error " + std::to_string(e.ErrorCode);
  }
  return out;
}

}  // namespace

// Input: one byte of engine modifiers, then pattern and text split at the
// first NUL byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Backtracking is exponential by design for some patterns; bound each search.
  TRegExpr::SetMatchBudget(50000);
  DeepOnce();
  if (size < 1) return 0;
  const uint8_t mods = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.find('\0');
  std::string pattern = rest.substr(0, cut);
  std::string text = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  if (pattern.size() > 40) pattern.resize(40);
  if (text.size() > 64) text.resize(64);

  int64_t pos = 0, len = 0;
  MyRegex_Find(text, pattern, pos, len, false);
  if (pos > 0 && (pos - 1 + len > int64_t(text.size()) || len < 1)) __builtin_trap();
  (void)MyRegex_FirstMatch(text, pattern, false);
  (void)MyRegex_AllMatches(text, pattern, false);
  (void)MyRegex_ReplaceAll(text, pattern, "[$0]", false);

  // The engine itself, with every modifier combination.
  TRegExpr re;
  ApplyModifiers(re, mods);
  // Bytes as units 0..255, or (bit 6) decoded as UTF-8 so that the engine
  // also meets units above 255 and surrogates under every modifier.
  std::u16string p16(pattern.begin(), pattern.end());
  std::u16string t16(text.begin(), text.end());
  if (mods & 64) {
    p16 = QString::fromUtf8(pattern.data(), qsizetype(pattern.size())).toStdU16String();
    t16 = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU16String();
  }
  re.SetPattern(p16);
  try {
    int rounds = 0;
    bool found = re.Exec(t16);
    while (found && rounds++ < 200) {
      int64_t s = re.MatchStart(0), l = re.MatchLength(0);
      if (s < 1 || l < 0 || s - 1 + l > int64_t(t16.size())) __builtin_trap();
      for (int g = 1; g < 90; ++g) {
        int64_t gs = re.MatchStart(g), gl = re.MatchLength(g);
        if (gs != -1 && (gs < 1 || gl < 0 || gs - 1 + gl > int64_t(t16.size()))) __builtin_trap();
      }
      found = re.ExecNext();
    }
  } catch (const ERegExpr&) {
  }

  // Remembering failed branch tries must change no outcome: the same search
  // with the memo from the first try and without it.
  bool plainBudget = false, memoBudget = false;
  const std::string plain = Outcome(p16, t16, mods, -1, plainBudget);
  const std::string memo = Outcome(p16, t16, mods, 0, memoBudget);
  if (!plainBudget && plain != memo) __builtin_trap();
  return 0;
}
