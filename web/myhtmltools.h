#pragma once

// Text-level HTML routines on UTF-8 text: linking plain addresses, removing
// comments and scripts, decoding character references, reading one attribute
// of one kind of tag, and the page's BASE HREF. Plain functions without state;
// positions are 1-based bytes, 0 meaning none. Tag and attribute names fold
// ASCII case only, so positions always index the caller's text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Plain web addresses in a mark-up text become <a href="...">...</a>; an
// address written between "&lt;" and "&gt;" keeps those brackets outside.
std::string MyHtml_LinkifyUrls(const std::string& text);

// Writes conditional-comment markers ("<![endif]-->", "<!--[if") and closing
// tags ("</x", never "</ x") one way.
std::string MyHtml_TidyConditionalComments(const std::string& text);
// Whether MyHtml_TidyConditionalComments would change the text (most pages: no).
bool MyHtml_NeedsTidying(std::string_view text);

// Removes comments (conditional ones stay), script blocks and, unless
// keepNoscript, noscript blocks; blocks never closed stay. Bytes of code 8 are
// removed as well.
std::string MyHtml_StripScripts(const std::string& text, bool keepNoscript);

// Code values 130-159 that Windows-1252 gives other characters than Latin-1
// mapped to their Unicode value; every other value unchanged.
uint32_t MyHtml_Cp1252ToUnicode(uint32_t value);

// When one of the 116 known entity names followed by ";" starts right after
// the "&" at the 1-based position pos: ch is its character (UTF-8), pos moves
// past the ";" and the answer is True. Else nothing changes.
bool MyHtml_NamedEntityAt(std::string_view text, size_t& pos, std::string& ch);

// Named entities, with nbspAsBlank "&nbsp;" as a blank, with numeric the
// references "&#ddd;" and "&#xhh;" (only when at least 8 characters follow
// the "&"). "<", ">", "&" and the double quote stay encoded; a reference to
// no character (surrogate, above U+10FFFF) gives U+FFFD.
std::string MyHtml_DecodeEntities(const std::string& text, bool nbspAsBlank, bool numeric);

// "&lt;", "&gt;", "&amp;", "&quot;" (any case) and the decimal references of
// those four characters: the step after MyHtml_DecodeEntities.
std::string MyHtml_DecodeSpecialChars(const std::string& text);

// References below 128 become their character; higher ones are written again
// as "&#" decimal ";"; a reference without digits or ";" is dropped.
std::string MyHtml_DecodeNumericRefs(const std::string& text);

// Where MyHtml_FindTagAttribute found its value (1-based; all 0 when not found).
struct TMyHtmlAttrPos {
  size_t TagStart = 0;    // the tag's "<" in the page text
  size_t TagEnd = 0;      // its ">" (the text's last byte when it has none)
  size_t NameStart = 0;   // within the tag's text: the attribute name
  size_t ValueEnd = 0;    // the closing quote, or the value's last byte when unquoted
  size_t ValueFirst = 0;  // the value's first byte
  size_t ValueLast = 0;   // the value's last byte
};

// The value of attribute attrName of the first tag tagName ("<A", "<META", or
// "<" for any tag; a missing "<" is added) that carries a non-empty one, with
// TAB, CR and LF removed; "" when none. A tag with no closing ">" runs to the
// end of the text.
std::string MyHtml_FindTagAttribute(std::string_view tagName, std::string_view attrName,
                                    std::string_view html, TMyHtmlAttrPos& pos);
std::string MyHtml_FindTagAttribute(std::string_view tagName, std::string_view attrName,
                                    std::string_view html, size_t& tagStart, size_t& tagEnd,
                                    size_t& nameStart, size_t& valueEnd, size_t& valueFirst,
                                    size_t& valueLast);
std::string MyHtml_GetTagAttribute(std::string_view tagName, std::string_view attrName,
                                   std::string_view html);

// The HREF of the first BASE tag, normalised and cut to its folder when it
// names a file; "" when there is none.
std::string MyHtml_GetBaseHref(const std::string& html);

// Index of a tag's closing ">" from `from` on, not counting one inside a quoted
// value (a quote right after "=", blanks allowed, opens one; an unclosed quote
// ends at the next ">"); the text's last index when there is none.
size_t MyHtml_QuotedTagEnd(std::string_view html, size_t from);

// As browsers read a page, a "<" opens a tag, comment or processing instruction
// only when a letter, "/", "!" or "?" follows it; any other "<" ("a < b" in a
// script, "<3", "<=") is text.
inline bool MyHtml_IsTagStart(std::string_view html, size_t at) {
  if (at + 1 >= html.size() || html[at] != '<') return false;
  const char c = html[at + 1];
  return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '/' || c == '!' || c == '?';
}

// A tag's name as the page scanners read it, from the "<" at `lt`: an optional
// "/" (a closing tag) and the TAB, LF, CR and blanks after it, then a run of
// ASCII letters, "!" and "-", and digits too when `withDigits`. Start == End
// when no name follows.
struct TMyHtmlTagName {
  bool Closing = false;
  size_t Start = 0;  // index of the name's first byte
  size_t End = 0;    // index past its last byte
};
inline TMyHtmlTagName MyHtml_ReadTagName(std::string_view html, size_t lt, bool withDigits) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const auto nameChar = [withDigits](char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '!' || c == '-' ||
           (withDigits && c >= '0' && c <= '9');
  };
  const size_t n = html.size();
  TMyHtmlTagName name;
  size_t k = lt + 1;
  if (k < n && html[k] == '/') {
    name.Closing = true;
    ++k;
    while (k < n && blank(html[k])) ++k;
  }
  name.Start = k;
  while (k < n && nameChar(html[k])) ++k;
  name.End = k;
  return name;
}

// Index of the first "<" from `from` on that starts a tag; npos when none.
inline size_t MyHtml_NextTagStart(std::string_view html, size_t from) {
  for (size_t lt = html.find('<', from); lt != std::string_view::npos; lt = html.find('<', lt + 1))
    if (MyHtml_IsTagStart(html, lt)) return lt;
  return std::string_view::npos;
}
