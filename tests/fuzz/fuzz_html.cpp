// fuzz-deps: web
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/mytextencoding.h"
#include "web/myhtmltools.h"
#include "web/uhtmlparscore.h"

namespace {

bool IsValidUtf8(const std::string& s) {
  std::u16string units;
  return MyUtf8_ToUtf16(s, units);
}

}  // namespace

// Every page parses without a crash or a hang, its elements give back the page,
// and decoding valid UTF-8 never yields invalid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);

  TMyHtmlParserCore parser;
  parser.Html = page;
  parser.Parse();
  std::string joined;
  bool svgText = false;
  for (const auto& e : parser.Elements) {
    joined += e->TagText;
    svgText |= e->TagId == kHtmlIdText && !e->TagText.empty() && e->TagText.back() == ' ';
  }
  const bool ranOut = parser.Html.find("<?") != std::string::npos;
  if (!svgText && !ranOut && joined != parser.Html) __builtin_trap();
  parser.ExtractLinks("file:///home/u/bookmarks.html");
  parser.HasAnchor("#top");

  const std::string decoded = MyHtml_DecodeEntities(page, true, true);
  if (IsValidUtf8(page) && !IsValidUtf8(decoded)) __builtin_trap();
  const std::string refs = MyHtml_DecodeNumericRefs(page);
  if (IsValidUtf8(page) && !IsValidUtf8(refs)) __builtin_trap();
  MyHtml_DecodeSpecialChars(decoded);
  MyHtml_StripScripts(page, size % 2 == 0);

  TMyHtmlAttrPos pos;
  const std::string value = MyHtml_FindTagAttribute("<A", "HREF", page, pos);
  if (!value.empty() &&
      (pos.TagStart == 0 || pos.TagEnd > size || pos.TagStart > pos.TagEnd || pos.ValueFirst == 0 ||
       pos.ValueLast < pos.ValueFirst || pos.ValueLast > pos.TagEnd - pos.TagStart + 1))
    __builtin_trap();
  MyHtml_GetTagAttribute("<META", "CHARSET", page);
  MyHtml_GetBaseHref(page);
  return 0;
}
