#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/mydatetime.h"

// Small byte-level text routines over UTF-8 strings: positions and lengths are
// byte counts and 1-based where a position is answered (0 = absent).

std::string MyLeftStr(std::string_view text, int32_t n);
std::string MyRightStr(std::string_view text, int32_t n);
// Nothing left once the bytes below 33 are removed at both ends.
bool MyIsBlank(std::string_view text);
std::string MyTrimControls(std::string_view text);
std::string MyRemoveChar(std::string_view text, char c);
std::string MyReplaceChar(std::string_view text, char from, char to);
// Overwrites count bytes from the 1-based start; the range is clipped to the text.
void MyFillChars(std::string& text, char c, int32_t start, int32_t count);
std::string MyRemoveTabCrLf(std::string_view text);
std::string MyCollapseSpaces(std::string_view text);
// Unchanged when the text holds a CR LF; else LF, or failing that CR, becomes CR LF.
std::string MyLineBreaksToCrLf(std::string_view text);
std::string MyRemoveQuotes(std::string_view text);
std::string MyDigitsOnly(std::string_view text);
// The decimal value of all digits in the text, wherever they stand, negative
// when the trimmed text starts with "-"; `def` when there are none or the
// value does not fit in 32 bits.
int32_t MyStrToIntDigits(std::string_view text, int32_t def);

// Cuts the text up to the first TAB, CR or LF and removes that one separator.
std::string MyCutField(std::string& text);
bool MyNextField(std::string& text, std::string& field);
// Cuts the text up to the first CR or LF; oneBreak removes exactly one line
// break (CR LF counts as one), otherwise every CR and LF that follows.
std::string MyCutLine(std::string& text, bool oneBreak);
bool MyNextLine(std::string& text, std::string& line);
std::string MyDupeString(std::string_view text, int32_t n);

int32_t MyCountChar(std::string_view text, char c);
// Non-overlapping, counted from the left; 0 for an empty substring.
int32_t MyCountStr(std::string_view text, std::string_view sub);
int32_t MyRPos(std::string_view sub, std::string_view text);
// First occurrence at or after start (0 counts as 1).
int32_t MyPosEx(std::string_view sub, std::string_view text, int32_t start);

inline std::string MyBoolToStr(bool b) { return b ? "1" : "0"; }
inline std::string MyIfThenStr(bool b, const std::string& a, const std::string& c) {
  return b ? a : c;
}
inline int32_t MyIfThenInt(bool b, int32_t a, int32_t c) { return b ? a : c; }
inline int32_t MyMaxInt(int32_t a, int32_t b) { return a > b ? a : b; }

// Pairs of hex digits to bytes; a pair that is not hex gives a NUL byte, a
// last single digit is ignored.
std::string MyHexToStr(std::string_view text);
// Optional "$" or "0x" prefix; wraps at 32 bits. A text with any other
// character than a hex digit answers 0.
int32_t MyHexToInt(std::string_view text);
// RRGGBB (no "#") to the colour value 0x00BBGGRR; 0 (black) when not hex.
int32_t MyHtmlColorToColor(std::string_view text);
// Whole seconds between now and the date-time, whichever is later.
int64_t MySecondsSince(TDateTime dateTime);
int64_t MyMinutesSince(TDateTime dateTime);
// Four decimal digits, 1000 to 9999.
std::string MyStrHash_4Digits(std::string_view bytes);
