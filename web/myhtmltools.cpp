#include "web/myhtmltools.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "foundation/mytextencoding.h"
#include "platform/myascii.h"
#include "regex/myregextools.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

constexpr size_t npos = std::string_view::npos;

inline bool IsBlankTabCrLf(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Values that are no Unicode scalar (surrogates, beyond U+10FFFF) become U+FFFD,
// so decoding never produces invalid UTF-8.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp == 0) cp = 0xFFFD;
  MyUtf8_Append(out, cp);
}

struct TEntity {
  std::string_view name;
  uint32_t cp;
};

// Sorted by name (byte order) for binary search; thinsp is a plain blank here.
constexpr std::array<TEntity, 116> kEntities = {{
    {"AElig", 198},   {"Aacute", 193},  {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},
    {"Atilde", 195},  {"Auml", 196},    {"Ccedil", 199}, {"ETH", 208},    {"Eacute", 201},
    {"Ecirc", 202},   {"Egrave", 200},  {"Euml", 203},   {"Iacute", 205}, {"Icirc", 206},
    {"Igrave", 204},  {"Iuml", 207},    {"Ntilde", 209}, {"OElig", 338},  {"Oacute", 211},
    {"Ocirc", 212},   {"Ograve", 210},  {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},
    {"THORN", 222},   {"Uacute", 218},  {"Ucirc", 219},  {"Ugrave", 217}, {"Uuml", 220},
    {"Yacute", 221},  {"Yuml", 376},    {"aacute", 225}, {"acirc", 226},  {"acute", 180},
    {"aelig", 230},   {"agrave", 224},  {"apos", 39},    {"aring", 229},  {"atilde", 227},
    {"auml", 228},    {"bdquo", 8222},  {"brvbar", 166}, {"bull", 8226},  {"ccedil", 231},
    {"cedil", 184},   {"cent", 162},    {"copy", 169},   {"curren", 164}, {"deg", 176},
    {"divide", 247},  {"eacute", 233},  {"ecirc", 234},  {"egrave", 232}, {"eth", 240},
    {"euml", 235},    {"euro", 8364},   {"frac12", 189}, {"frac14", 188}, {"frac34", 190},
    {"ge", 8805},     {"hellip", 8230}, {"iacute", 237}, {"icirc", 238},  {"iexcl", 161},
    {"igrave", 236},  {"iquest", 191},  {"iuml", 239},   {"laquo", 171},  {"ldquo", 8220},
    {"le", 8804},     {"lsaquo", 8249}, {"lsquo", 8216}, {"macr", 175},   {"mdash", 8212},
    {"micro", 181},   {"middot", 183},  {"ndash", 8211}, {"not", 172},    {"ntilde", 241},
    {"oacute", 243},  {"ocirc", 244},   {"oelig", 339},  {"ograve", 242}, {"ordf", 170},
    {"ordm", 186},    {"oslash", 248},  {"otilde", 245}, {"ouml", 246},   {"para", 182},
    {"plusmn", 177},  {"pound", 163},   {"raquo", 187},  {"rdquo", 8221}, {"reg", 174},
    {"rsaquo", 8250}, {"rsquo", 8217},  {"sbquo", 8218}, {"sect", 167},   {"shy", 173},
    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},   {"szlig", 223},  {"thinsp", 32},
    {"thorn", 254},   {"times", 215},   {"trade", 8482}, {"uacute", 250}, {"ucirc", 251},
    {"ugrave", 249},  {"uml", 168},     {"uuml", 252},   {"yacute", 253}, {"yen", 165},
    {"yuml", 255},
}};
static_assert(std::is_sorted(kEntities.begin(), kEntities.end(),
                             [](const TEntity& a, const TEntity& b) { return a.name < b.name; }));
constexpr size_t kLongestEntity = 6;

const TEntity* LookUpEntity(std::string_view name) {
  const auto it = std::lower_bound(kEntities.begin(), kEntities.end(), name,
                                   [](const TEntity& e, std::string_view n) { return e.name < n; });
  return it != kEntities.end() && it->name == name ? &*it : nullptr;
}

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char kOpenPlaceholder[] = "\x07KlammerAuf\x07";
const char kClosePlaceholder[] = "\x07KlammerZu\x07";
const char kLinkPattern[] =
    "\\b(?:(?:(?:https?|ftp|ftps|file)://|www\\.|ftp\\.)|www\\.|ftp\\.)"
    "[-A-Z0-9+&@#/%=~_|$?!:,;.]*[-A-Z0-9+&@#/%=~_|$]";

// Next "<NAME" followed by a blank, TAB, LF or CR, from byte `from`.
size_t FindNamedTag(std::string_view html, std::string_view upperTag, size_t from) {
  while (from < html.size()) {
    const size_t lt = html.find('<', from);
    if (lt == npos) return npos;
    if (MyAscii_SameTextAt(html, lt, upperTag) && lt + upperTag.size() < html.size() &&
        IsBlankTabCrLf(html[lt + upperTag.size()]))
      return lt;
    from = lt + 1;
  }
  return npos;
}

std::string RegexEscape(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && static_cast<unsigned char>(c) < 128) r += '\\';
    r += c;
  }
  return r;
}

// 0-based index of the attribute name within one tag's text, or npos.
size_t FindAttributeName(std::string_view tag, std::string_view upperAttr, bool metaCharset) {
  // A blank, TAB, LF or CR, the name, and "=" right after it.
  for (size_t k = MyAscii_FindText(tag, upperAttr, 1); k != npos;
       k = MyAscii_FindText(tag, upperAttr, k + 1)) {
    if (IsBlankTabCrLf(tag[k - 1]) && k + upperAttr.size() < tag.size() &&
        tag[k + upperAttr.size()] == '=')
      return k;
  }
  // White space, the name, optional white space, "=", as the engine sees it.
  // The engine is asked only when some occurrence of the name could match:
  // white space there is ASCII white space or a character beyond ASCII.
  const auto spaceLike = [](char c) {
    return IsBlankTabCrLf(c) || c == '\v' || c == '\f' || static_cast<unsigned char>(c) >= 0x80;
  };
  bool candidate = false;
  for (size_t k = MyAscii_FindText(tag, upperAttr, 1); k != npos && !candidate;
       k = MyAscii_FindText(tag, upperAttr, k + 1)) {
    size_t after = k + upperAttr.size();
    while (after < tag.size() && spaceLike(tag[after])) ++after;
    candidate = spaceLike(tag[k - 1]) && after < tag.size() && tag[after] == '=';
  }
  if (candidate) {
    int64_t position = -1;
    int64_t length = -1;
    const std::string tagText(tag);
    if (MyRegex_Find(tagText, "\\s" + RegexEscape(upperAttr) + "\\s*=", position, length, false) &&
        position > 0) {
      const size_t hit = MyAscii_FindText(tag, upperAttr, static_cast<size_t>(position));
      if (hit != npos) return hit;
    }
  }
  // A charset inside a content value: content="text/html;charset=utf-8".
  if (metaCharset) {
    const size_t k = MyAscii_FindText(tag, ";CHARSET", 0);
    if (k != npos) return k + 1;
  }
  return npos;
}

}  // namespace

std::string MyHtml_LinkifyUrls(const std::string& text) {
  MY_TRACE("MyHtml_LinkifyUrls");
  std::string s = MyStringReplace(text, "&lt;", kOpenPlaceholder, true);
  s = MyStringReplace(s, "&gt;", kClosePlaceholder, true);
  s = MyRegex_ReplaceAll(s, kLinkPattern, "<a href=\"$0\">$0</a>", false);
  s = MyStringReplace(s, kOpenPlaceholder, "&lt;", false);
  return MyStringReplace(s, kClosePlaceholder, "&gt;", false);
}

bool MyHtml_NeedsTidying(std::string_view text) {
  for (size_t lt = text.find('<'); lt != npos; lt = text.find('<', lt + 1)) {
    if (text.compare(lt, 3, "</ ") == 0 || MyAscii_SameTextAt(text, lt, "<[ENDIF]") ||
        MyAscii_SameTextAt(text, lt, "<![ENDIF] -->") || MyAscii_SameTextAt(text, lt, "<!--[ IF"))
      return true;
  }
  return false;
}

std::string MyHtml_TidyConditionalComments(const std::string& text) {
  MY_TRACE("MyHtml_TidyConditionalComments");
  if (!MyHtml_NeedsTidying(text)) return text;
  std::string s = MyStringReplace(text, "<[endif]-->", "<![endif]-->", true);
  s = MyStringReplace(s, "<[endif] -->", "<![endif]-->", true);
  s = MyStringReplace(s, "<![endif] -->", "<![endif]-->", true);
  s = MyStringReplace(s, "<!--[ if", "<!--[if", true);
  // Replacing "</ " by "</" until none is left drops every blank after "</":
  // done in one pass, so a long run of blanks costs no more than one.
  if (s.find("</ ") == npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size();) {
    out += s[k];
    if (s[k] == '/' && k > 0 && s[k - 1] == '<') {
      ++k;
      while (k < s.size() && s[k] == ' ') ++k;
    } else {
      ++k;
    }
  }
  return out;
}

std::string MyHtml_StripScripts(const std::string& text, bool keepNoscript) {
  MY_TRACE("MyHtml_StripScripts");
  const std::string s = MyHtml_TidyConditionalComments(text);
  std::string marked = s;
  const size_t n = s.size();
  auto mark = [&](size_t first, size_t last) {
    last = std::min(last, n - 1);
    std::fill(marked.begin() + static_cast<ptrdiff_t>(first),
              marked.begin() + static_cast<ptrdiff_t>(last) + 1, '\x08');
  };
  bool commentMarking = true;
  // The last "-->" search, kept so that a page without one is searched once.
  size_t commentEndFrom = npos;
  size_t commentEnd = npos;
  size_t script = npos;
  size_t noscript = npos;
  size_t i = 0;
  while (i < n) {
    while (commentMarking && i + 3 < n && s[i] == '<' && s[i + 1] == '!' &&
           (s[i + 2] == '[' || (s[i + 2] == '-' && s[i + 3] == '-'))) {
      if (s[i + 2] == '[' || s.compare(i, 5, "<!--[") == 0) break;  // conditional comment
      if (commentEndFrom == npos || i + 2 < commentEndFrom ||
          (commentEnd != npos && commentEnd < i + 2)) {
        commentEndFrom = i + 2;
        commentEnd = s.find("-->", i + 2);
      }
      const size_t close = commentEnd;
      if (close == npos) break;
      const size_t last = close + 2;
      const std::string_view comment(s.data() + i, last - i + 1);
      if (MyAscii_FindText(comment, "<![ENDIF]-->", 0) == npos &&
          !MyAscii_SameTextAt(comment, 0, "<!--[IF"))
        mark(i, last);
      i = last + 1;
    }
    if (i >= n) break;
    if (script != npos && s[i] == '/' && i + 1 < n && s[i + 1] == '>') {
      const size_t lt = s.find_last_of("<>", i);
      if (lt != npos && s[lt] == '<' && MyAscii_SameTextAt(s, lt, "<SCRIPT")) {
        mark(script, i + 1);
        script = npos;
        i += 2;
        continue;
      }
    }
    if (MyHtml_IsTagStart(s, i)) {
      const TMyHtmlTagName tagName = MyHtml_ReadTagName(s, i, false);
      const bool closing = tagName.Closing;
      const size_t k = tagName.End;
      const char first = k > tagName.Start ? s[tagName.Start] : '\0';
      if (first == 'n' || first == 'N' || first == 's' || first == 'S') {
        const std::string_view name(s.data() + tagName.Start, k - tagName.Start);
        const auto is = [&](std::string_view upper) { return MyAscii_SameText(name, upper); };
        size_t* block = nullptr;
        if (is("SCRIPT")) {
          commentMarking = true;
          noscript = npos;
          block = &script;
        } else if (is("NOSCRIPT") && !keepNoscript) {
          commentMarking = true;
          script = npos;
          block = &noscript;
        } else if (is("STYLE")) {
          commentMarking = closing;
        }
        if (block && !closing && (*block == npos || block == &noscript)) {
          *block = i;
        } else if (block && closing && *block != npos) {
          const size_t gt = s.find('>', k);
          const size_t last = gt == npos ? n - 1 : gt;
          mark(*block, last);
          *block = npos;
          i = last + 1;
          continue;
        }
        i = k;
        continue;
      }
    }
    ++i;
  }
  marked.erase(std::remove(marked.begin(), marked.end(), '\x08'), marked.end());
  return marked;
}

uint32_t MyHtml_Cp1252ToUnicode(uint32_t value) {
  static constexpr uint16_t kHigh[32] = {
      128,    129,    0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 141,    142,    143,    144,    0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 157,    158,    0x0178};
  return value >= 128 && value < 160 ? kHigh[value - 128] : value;
}

bool MyHtml_NamedEntityAt(std::string_view text, size_t& pos, std::string& ch) {
  if (pos == 0 || pos > text.size() || text[pos - 1] != '&') return false;
  const size_t nameStart = pos;  // 0-based index after the "&"
  const size_t limit = std::min(text.size(), nameStart + kLongestEntity + 1);
  for (size_t k = nameStart; k < limit; ++k) {
    if (text[k] != ';') continue;
    const TEntity* e = LookUpEntity(text.substr(nameStart, k - nameStart));
    if (!e) return false;
    ch.clear();
    MyUtf8_Append(ch, e->cp);
    pos = k + 2;
    return true;
  }
  return false;
}

std::string MyHtml_DecodeEntities(const std::string& text, bool nbspAsBlank, bool numeric) {
  MY_TRACE("MyHtml_DecodeEntities");
  size_t i = text.find('&');
  if (i == npos) return text;
  const size_t n = text.size();
  std::string out(text, 0, i);
  out.reserve(n);
  std::string ch;
  while (i < n) {
    const char* amp = static_cast<const char*>(std::memchr(text.data() + i, '&', n - i));
    const size_t at = amp ? static_cast<size_t>(amp - text.data()) : n;
    out.append(text, i, at - i);
    i = at;
    if (i >= n) break;
    size_t pos = i + 1;
    if (MyHtml_NamedEntityAt(text, pos, ch)) {
      out += ch;
      i = pos - 1;
      continue;
    }
    if (nbspAsBlank && text.compare(i, 6, "&nbsp;") == 0) {
      out += ' ';
      i += 6;
      continue;
    }
    if (numeric && i + 1 < n && text[i + 1] == '#' && n - i - 1 >= 8) {
      const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
      const size_t first = i + (hex ? 3 : 2);
      const size_t maxDigits = hex ? 6 : 7;
      uint32_t value = 0;
      bool valid = true;
      size_t k = first;
      size_t next = first + maxDigits;  // scan resumes here without a ";"
      for (; k < first + maxDigits; ++k) {
        const char c = text[k];
        if (c == ';') {
          next = k + 1;
          break;
        }
        const int d = hex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
        if (d < 0) {
          valid = false;
          break;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      if (valid && value >= 32 && value != '<' && value != '>' && value != '&' && value != '"') {
        if (value == 160) value = 32;
        value = MyHtml_Cp1252ToUnicode(value);
        if (value != 65279) AppendCodePoint(out, value);
        i = next;
        continue;
      }
    }
    out += '&';
    ++i;
  }
  return out;
}

std::string MyHtml_DecodeSpecialChars(const std::string& text) {
  MY_TRACE("MyHtml_DecodeSpecialChars");
  if (text.find('&') == npos) return text;
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (MyAscii_SameTextAt(text, i, "&LT;")) {
      out += '<';
      i += 4;
    } else if (MyAscii_SameTextAt(text, i, "&GT;")) {
      out += '>';
      i += 4;
    } else if (MyAscii_SameTextAt(text, i, "&AMP;")) {
      out += '&';
      i += 5;
    } else if (MyAscii_SameTextAt(text, i, "&QUOT;")) {
      out += '"';
      i += 6;
    } else {
      size_t k = i + 2;
      uint32_t value = 0;
      if (i + 1 < n && text[i + 1] == '#') {
        while (k < n && k < i + 7 && IsDigit(text[k])) value = value * 10 + (text[k++] - '0');
      }
      if (k > i + 2 && k < n && text[k] == ';' &&
          (value == '<' || value == '>' || value == '&' || value == '"')) {
        out += static_cast<char>(value);
        i = k + 1;
      } else {
        out += '&';
        ++i;
      }
    }
  }
  return out;
}

std::string MyHtml_DecodeNumericRefs(const std::string& text) {
  MY_TRACE("MyHtml_DecodeNumericRefs");
  if (text.find("&#") == npos) return text;
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i + 2 < n) {
    if (text[i] != '&' || text[i + 1] != '#') {
      out += text[i++];
      continue;
    }
    const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
    size_t k = i + (hex ? 3 : 2);
    const size_t first = k;
    uint64_t value = 0;
    constexpr uint64_t kSaturated = 0xFFFFFFFFull;
    for (; k < n; ++k) {
      const int d = hex ? HexDigit(text[k]) : (IsDigit(text[k]) ? text[k] - '0' : -1);
      if (d < 0) break;
      value = std::min(kSaturated, value * (hex ? 16 : 10) + static_cast<uint64_t>(d));
    }
    const bool digits = k > first;
    const bool semicolon = k < n && text[k] == ';';
    if (digits && semicolon) {
      if (value == 0)
        MyUtf8_Append(out, 0xFFFD);  // NUL is no character to hand on
      else if (value < 128)
        out += static_cast<char>(value);
      else
        out += "&#" + std::to_string(value) + ";";
    }
    // A broken reference is dropped with its ";"; any other byte after it stays.
    i = semicolon ? k + 1 : k;
  }
  if (i < n) out.append(text, i, npos);
  return out;
}

std::string MyHtml_FindTagAttribute(std::string_view tagName, std::string_view attrName,
                                    std::string_view html, TMyHtmlAttrPos& pos) {
  MY_TRACE("MyHtml_FindTagAttribute");
  pos = TMyHtmlAttrPos();
  std::string upperTag = MyAscii_UpperCopy(tagName);
  if (upperTag.empty() || upperTag[0] != '<') upperTag.insert(upperTag.begin(), '<');
  const std::string upperAttr = MyAscii_UpperCopy(attrName);
  if (MyAscii_FindText(html, upperTag, 0) == npos || MyAscii_FindText(html, upperAttr, 0) == npos)
    return std::string();
  const bool anyTag = upperTag == "<";
  const bool metaCharset = upperTag == "<META" && upperAttr == "CHARSET";

  size_t from = 0;
  while (from < html.size()) {
    const size_t start = anyTag ? html.find('<', from) : FindNamedTag(html, upperTag, from);
    if (start == npos) break;
    const size_t end = MyHtml_QuotedTagEnd(html, start + 1);
    const std::string_view tag = html.substr(start, end - start + 1);
    // The tag's own ">" never belongs to a value.
    const size_t tagLimit = tag.back() == '>' ? tag.size() - 1 : tag.size();
    const size_t nameAt = FindAttributeName(tag, upperAttr, metaCharset);
    if (nameAt != npos) {
      size_t k = nameAt + upperAttr.size();
      while (k < tag.size() && IsBlankTabCrLf(tag[k])) ++k;
      if (k >= tag.size() || tag[k] != '=') return std::string();
      ++k;
      while (k < tag.size() && IsBlankTabCrLf(tag[k])) ++k;
      size_t valueFirst = k;
      size_t valueStop = k;  // one past the value
      size_t valueEnd;
      if (k < tagLimit && (tag[k] == '"' || tag[k] == '\'')) {
        const char quote = tag[k];
        valueFirst = valueStop = k + 1;
        while (valueStop < tagLimit && tag[valueStop] != quote && tag[valueStop] != '\0')
          ++valueStop;
        valueEnd = valueStop < tagLimit && tag[valueStop] == quote ? valueStop : valueStop - 1;
      } else {
        while (valueStop < tagLimit) {
          const char c = tag[valueStop];
          if (c == ' ' || c == '\n' || c == '\r' || c == '\0' || c == '"' || c == '\'') break;
          if (c == '>' && (valueStop == 0 || tag[valueStop - 1] != '?')) break;
          ++valueStop;
        }
        valueEnd = valueStop - 1;
      }
      if (valueStop > valueFirst) {
        std::string value;
        value.reserve(valueStop - valueFirst);
        for (size_t v = valueFirst; v < valueStop; ++v)
          if (tag[v] != '\t' && tag[v] != '\r' && tag[v] != '\n') value += tag[v];
        pos.TagStart = start + 1;
        pos.TagEnd = end + 1;
        pos.NameStart = nameAt + 1;
        pos.ValueEnd = valueEnd + 1;
        pos.ValueFirst = valueFirst + 1;
        pos.ValueLast = valueStop;
        return value;
      }
    }
    from = end + 1;
  }
  return std::string();
}

std::string MyHtml_FindTagAttribute(std::string_view tagName, std::string_view attrName,
                                    std::string_view html, size_t& tagStart, size_t& tagEnd,
                                    size_t& nameStart, size_t& valueEnd, size_t& valueFirst,
                                    size_t& valueLast) {
  TMyHtmlAttrPos pos;
  std::string value = MyHtml_FindTagAttribute(tagName, attrName, html, pos);
  tagStart = pos.TagStart;
  tagEnd = pos.TagEnd;
  nameStart = pos.NameStart;
  valueEnd = pos.ValueEnd;
  valueFirst = pos.ValueFirst;
  valueLast = pos.ValueLast;
  return value;
}

std::string MyHtml_GetTagAttribute(std::string_view tagName, std::string_view attrName,
                                   std::string_view html) {
  TMyHtmlAttrPos pos;
  return MyHtml_FindTagAttribute(tagName, attrName, html, pos);
}

std::string MyHtml_GetBaseHref(const std::string& html) {
  MY_TRACE("MyHtml_GetBaseHref");
  std::string base =
      MyTrimControls(MyReplaceChar(MyHtml_GetTagAttribute("<BASE", "HREF", html), '\\', '/'));
  if (base.empty() || base == "/") return base;
  base = MyUrl_Normalize(base);
  if (MyUrl_HasWebFileExtension(base)) base = MyUrl_ExtractDir(base);
  return base;
}

size_t MyHtml_QuotedTagEnd(std::string_view html, size_t from) {
  const size_t n = html.size();
  size_t i = from;
  while (i < n) {
    const char c = html[i];
    if (c == '>') return i;
    if (c == '=') {
      size_t k = i + 1;
      while (k < n && IsBlankTabCrLf(html[k])) ++k;
      if (k < n && (html[k] == '"' || html[k] == '\'')) {
        const size_t close = html.find(html[k], k + 1);
        if (close == npos) {
          const size_t gt = html.find('>', k + 1);
          return gt == npos ? n - 1 : gt;
        }
        i = close + 1;
        continue;
      }
      i = k;
      continue;
    }
    ++i;
  }
  return n - 1;
}
