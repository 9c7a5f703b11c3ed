// fuzz-deps: foundation
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "foundation/mytextencoding.h"
#include "foundation/mytextsimd.h"

// Text routines on arbitrary bytes: no crash, no undefined behaviour, and the
// byte-length promise of case conversion holds for every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);

  const std::string lower = MyLowerCase(in);
  const std::string upper = MyUpperCase(in);
  if (lower.size() != in.size() || upper.size() != in.size()) abort();

  // Split the input into text, search and replacement at the first two 0x01 bytes.
  const size_t a = in.find('\x01');
  const size_t b = a == std::string::npos ? a : in.find('\x01', a + 1);
  const std::string text = in.substr(0, a);
  const std::string search = a == std::string::npos ? "" : in.substr(a + 1, b - a - 1);
  const std::string repl = b == std::string::npos ? "" : in.substr(b + 1);
  MyStringReplace(text, search, repl, true);
  if (MyStringReplace(text, search, search, false) != text) abort();
  const int32_t pos = MyPosText(search, text);
  if (pos < 0 || static_cast<size_t>(pos) > text.size()) abort();

  const std::string utf8 = MyTextEnc_ToUtf8(in);
  if (MyTextEnc_IsValidUtf8(in) && in.find('\0') == std::string::npos &&
      MyTextEnc_BomKind(in) == MY_BOM_NONE && in.find("\xEF\xBB\xBF") == std::string::npos &&
      utf8 != in)
    abort();
  // ASCII once its marks are gone, as plain files joined after their marks,
  // comes back as that ASCII, NUL bytes as blanks.
  if (!MyTextEnc_IsAscii(in)) {
    std::string plain = in;
    MyTextEnc_RemoveBom(plain);
    if (MyTextEnc_IsAscii(plain) && MyTextEnc_IsValidUtf8(in)) {
      for (char& c : plain)
        if (c == '\0') c = ' ';
      if (utf8 != plain) abort();
    }
  }
  MyTextEnc_HasUtf16Bom(in);
  // A head said to convert anew is no UTF-8 as it stands.
  if (MyTextEnc_ConvertsToNewText(in) && MyTextEnc_BomKind(in) != MY_BOM_UTF8 &&
      (MyTextEnc_IsAscii(in) || MyTextEnc_IsValidUtf8(in)))
    abort();
  // The vector steps only ever give the scalar code's answer faster.
  if (MyTextSimd_Enabled()) {
    MyTextSimd_SetEnabled(false);
    const std::string scalar = MyTextEnc_ToUtf8(in);
    const bool scalarUtf8 = MyTextEnc_IsUtf8(in);
    MyTextSimd_SetEnabled(true);
    if (scalar != utf8 || scalarUtf8 != MyTextEnc_IsUtf8(in)) abort();
  }

  MyStrToIntDigits(in, -1);
  MyHexToInt(in);
  MyHexToStr(in);
  MyHtmlColorToColor(in);
  MyStrHash_4Digits(in);
  std::string rest = in, piece;
  while (MyNextLine(rest, piece)) {
  }
  rest = in;
  while (MyNextField(rest, piece)) {
  }
  MyLineBreaksToCrLf(in);
  MyRemoveQuotes(in);
  return 0;
}
