#pragma once

// One-call regular-expression routines on UTF-8 text: the only way the rest of
// the system uses the engine. Every search ignores case (pattern and text are
// both lower-cased), results are cut from the caller's own text, and positions
// count bytes of that text, 1-based. No exception leaves these routines: a bad
// pattern or an engine failure gives the "nothing" result, and is shown to the
// user only when `report` is true and the caller runs on the main thread.
//
// Text that is not valid UTF-8 (a raw Latin-1 page, say) is searched as well:
// each invalid byte stands for one character of its own, so positions and
// slices stay exact.

#include <cstdint>
#include <string>

class TRegExpr;

// The first match of `pattern` (or of a "Regex(...)" filter term) in `text`;
// "" when there is none, when the match is empty, or on an error.
std::string MyRegex_FirstMatch(const std::string& text, const std::string& pattern, bool report);

// True unless an error happened. `position` (1-based) and `length` are bytes of
// `text`; both -1 when there is no match, when the match is empty, or on an
// error. `pattern` may be a "Regex(...)" filter term.
bool MyRegex_Find(const std::string& text, const std::string& pattern, int64_t& position,
                  int64_t& length, bool report);

// Every match followed by CR LF, in order (an empty match gives an empty
// line); "" when there is none or on an error.
std::string MyRegex_AllMatches(const std::string& text, const std::string& pattern, bool report);

// `text` with every match replaced by `templ`, in which each "$0" stands for
// the matched text (other dollar forms stay literal); `text` unchanged when
// there is no match or on an error.
std::string MyRegex_ReplaceAll(const std::string& text, const std::string& pattern,
                               const std::string& templ, bool report);

// Internal routines of the unit, declared for the tests.

// i off, r off, s on, g on, m off, x off.
void MyRegex_SetDefaultModifiers(TRegExpr& regex);

// Lower-cases literal text and class contents; a backslash and the unit after
// it stay as they are, and so do the letters that select group syntax
// ("(?P<", "(?P=", "(?P>", "(?R)").
std::u16string MyRegex_LowerPattern(const std::u16string& pattern);

// Unwraps "Regex( ... )" (any case, blanks around allowed); false when `term`
// is no filter term or its pattern is empty. The pattern keeps its blanks.
bool MyRegex_ParseFilterTerm(const std::string& term, std::string& pattern);

// Builds the message for the failure just caught (taking the engine's last
// error) and shows it when asked and on the main thread. Always true.
bool MyRegex_ReportError(TRegExpr& regex, const std::string& pattern, bool report);

// The message MyRegex_ReportError shows, without showing it (taken apart for
// the tests; takes the engine's last error as well).
std::string MyRegex_ErrorMessage(TRegExpr& regex);
