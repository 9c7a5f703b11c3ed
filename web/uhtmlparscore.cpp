/*
 * Splits Html into a flat list of elements in one forward pass and fills in the link fields of
 * that list. Parse tracks script, svg, style, pre and title state, so a run of text gets the kind
 * of the region it sits in, and style text is cut into chunks. Elements are carved from fixed
 * blocks by NewElement; Elements holds pointers into those blocks that free nothing. ExtractLinks
 * then walks the list, resolving link attributes and writing the result back into the tag text.
 * HasAnchor collects A names once, from whatever Elements holds at its first call.
 */
#include "web/uhtmlparscore.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "platform/myascii.h"
#include "tracing/mytrace.h"
#include "web/myhtmltools.h"
#include "web/myurltools.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// The closing tag of a paired name gets id + 1; an unpaired name keeps its id even when written
// "</...".
struct TTagInfo {
  int32_t id;
  bool paired;
};

// Keys are lowercase and view string literals, so the views stay valid for the program's life; the
// table is built once, at the first call.
const std::unordered_map<std::string_view, TTagInfo>& TagTable() {
  static const std::unordered_map<std::string_view, TTagInfo> table = {
      {"p", {3, true}},
      {"ul", {5, true}},
      {"ol", {7, true}},
      {"li", {9, true}},
      {"h1", {11, true}},
      {"h2", {13, true}},
      {"h3", {15, true}},
      {"h4", {17, true}},
      {"h5", {19, true}},
      {"h6", {21, true}},
      {"hr", {23, true}},
      {"abbr", {25, true}},
      {"frameset", {28, true}},
      {"img", {30, true}},
      {"source", {32, true}},
      {"picture", {34, true}},
      {"image", {36, true}},
      {"form", {39, true}},
      {"strong", {46, true}},
      {"b", {48, true}},
      {"em", {50, true}},
      {"i", {52, true}},
      {"u", {54, true}},
      {"html", {56, true}},
      {"body", {58, true}},
      {"head", {60, true}},
      {"title", {62, true}},
      {"object", {65, true}},
      {"embed", {69, true}},
      {"time", {73, true}},
      {"figure", {75, true}},
      {"main", {77, true}},
      {"nav", {79, true}},
      {"cite", {81, true}},
      {"aside", {83, true}},
      {"header", {85, true}},
      {"footer", {87, true}},
      {"article", {89, true}},
      {"section", {91, true}},
      {"blockquote", {93, true}},
      {"pre", {95, true}},
      {"tbody", {97, true}},
      {"div", {99, true}},
      {"span", {101, true}},
      {"a", {103, true}},
      {"area", {105, true}},
      {"iframe", {107, true}},
      {"table", {109, true}},
      {"tr", {111, true}},
      {"th", {113, true}},
      {"td", {115, true}},
      {"dd", {117, true}},
      {"font", {119, true}},
      {"applet", {121, true}},
      {"svg", {123, true}},
      {"text", {126, true}},
      {"script", {128, true}},
      {"noscript", {130, true}},
      {"style", {132, true}},
      {"qrtframeurl", {136, true}},
      {"qrtmobilechange", {138, true}},
      {"br", {2, false}},
      {"frame", {27, false}},
      {"marquee", {38, false}},
      {"button", {41, false}},
      {"textarea", {42, false}},
      {"select", {43, false}},
      {"input", {44, false}},
      {"link", {45, false}},
      {"base", {67, false}},
      {"meta", {68, false}},
      {"param", {71, false}},
      {"class", {72, false}},
      {"!--", {135, false}},
  };
  return table;
}

// Repeated forward searches for one needle (or, with anyOf, for any of its
// bytes; with foldCase, folding ASCII case): remembers the last answer, so a
// page that lacks the needle is not searched to its end again and again.
class TNextFinder {
 public:
  enum TMode { kExact, kAnyOf, kFoldCase };
  TNextFinder(std::string_view text, std::string_view needle, TMode mode = kExact)
      : text_(text), needle_(needle), mode_(mode) {}
  // A cached answer still holds for any later start that is not past it. Example: a search from 10
  // found 50, so From(30) returns 50 without searching, while From(60) searches again. A npos
  // answer stays npos for every later start.
  size_t From(size_t from) {
    if (searched_ && from >= searchedFrom_ && (found_ == npos || found_ >= from)) return found_;
    searched_ = true;
    searchedFrom_ = from;
    found_ = mode_ == kAnyOf   ? text_.find_first_of(needle_, from)
             : mode_ == kExact ? text_.find(needle_, from)
                               : MyAscii_FindText(text_, needle_, from);
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  TMode mode_;
  bool searched_ = false;
  size_t searchedFrom_ = 0;
  size_t found_ = npos;
};

// Class and id values with their white space made single blanks.
std::string CollapsedAttribute(std::string_view tagText, std::string_view name) {
  const std::string v = MyHtml_GetTagAttribute("<", name, tagText);
  // Most values are clean already: nothing to trim, turn or collapse.
  bool clean = !v.empty() && v.front() > ' ' && v.back() > ' ';
  for (size_t k = 0; clean && k < v.size(); ++k)
    clean = v[k] != '\r' && v[k] != '\n' && v[k] != '\t' && !(v[k] == ' ' && v[k + 1] == ' ');
  if (clean) return v;
  const std::string t = MyTrimControls(v);
  std::string r;
  r.reserve(t.size());
  for (size_t k = 0; k < t.size(); ++k) {
    const char c = t[k];
    // A CR LF pair becomes one blank: "a\r\nb" gives "a b" before runs of blanks are collapsed.
    if (c == '\r' && k + 1 < t.size() && t[k + 1] == '\n') ++k;
    r += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  return MyTrimControls(MyCollapseSpaces(r));
}

}  // namespace

void TMyHtmlElem::SetTagText(const std::string& text) {
  if (TagText != text) TagText = text;
}

TMyHtmlParserCore::TMyHtmlParserCore() = default;

// The pointers in Elements have a deleter that does nothing, so clearing them frees nothing; the
// blocks below hold the storage.
TMyHtmlParserCore::~TMyHtmlParserCore() {
  Elements.clear();
  // Last to first, as the elements were made.
  while (!blocks_.empty()) blocks_.pop_back();
}

// Blocks hold 4096 elements each and are never moved or resized, so a returned reference stays
// valid until the parser is destroyed.
TMyHtmlElem& TMyHtmlParserCore::NewElement() {
  constexpr size_t kBlock = 4096;
  if (blocks_.empty() || blockUsed_ == kBlock) {
    blocks_.emplace_back(new TMyHtmlElem[kBlock]);
    blockUsed_ = 0;
  }
  TMyHtmlElem* e = &blocks_.back()[blockUsed_++];
  Elements.emplace_back(e);
  return *e;
}

void TMyHtmlParserCore::Parse() {
  MY_TRACE("TMyHtmlParserCore::Parse");
  // Elements are appended, not replaced; only the anchor cache is reset for the new page.
  if (MyHtml_NeedsTidying(Html)) Html = MyHtml_TidyConditionalComments(Html);
  AnchorNames.Clear();
  AnchorsCollected = false;
  BaseUrl = MyHtml_GetBaseHref(Html);
  const std::string_view html(Html);
  const size_t n = html.size();
  const auto& table = TagTable();

  bool inScript = false, inSvg = false, inSvgText = false, inStyle = false, inPre = false,
       inTitle = false;
  // Positions only grow in this loop, so each finder's cached answer is reused across many tags.
  TNextFinder commentEnd(html, "-->");
  TNextFinder styleEnd(html, "</style", TNextFinder::kFoldCase);
  TNextFinder svgEnd(html, "</svg", TNextFinder::kFoldCase);
  TNextFinder piEnd(html, "?>");
  // About a tag and a text run per "<".
  size_t tags = 0;
  // One tag and one text run per "<": a page with 1000 "<" reserves 2002 more slots.
  for (size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) ++tags;
  Elements.reserve(Elements.size() + 2 * tags + 2);

  auto add = [&](size_t first, size_t stop, int32_t id) -> TMyHtmlElem& {
    TMyHtmlElem& e = NewElement();
    e.TagText.assign(html.data() + first, stop - first);
    e.TagId = id;
    e.BaseTagId = id;
    return e;
  };

  size_t i = 0;
  while (i < n) {
    // Comments, several in a row; conditional comments are read as tags below.
    if (!inStyle) {
      // "<!--" not followed by "[" is a comment; "<!--[if" falls through to the tag path. The
      // search for "-->" starts at the first "-", so "<!-->" is a whole five-byte comment. An
      // unclosed comment stops this loop and is read as a tag.
      while (i + 3 < n && html[i] == '<' && html[i + 1] == '!' && html[i + 2] == '-' &&
             html[i + 3] == '-' && !(i + 4 < n && html[i + 4] == '[')) {
        const size_t close = commentEnd.From(i + 2);
        if (close == npos) break;
        add(i, close + 3, kHtmlIdComment);
        i = close + 3;
      }
      if (i >= n) break;
    }

    // "<?" ends after "?>" when that comes before the next "<", otherwise just before that "<";
    // with neither, parsing stops and the rest of the page yields no element.
    if (html[i] == '<' && i + 1 < n && html[i + 1] == '?') {
      const size_t question = piEnd.From(i + 2);
      const size_t lt = html.find('<', i + 2);
      size_t stop;
      if (question != npos && (lt == npos || question < lt))
        stop = question + 2;
      else if (lt != npos)
        stop = lt;
      else
        break;  // nothing made of it, and no tag can follow
      add(i, stop, kHtmlIdUnknown);
      i = stop;
      continue;
    }

    if (MyHtml_IsTagStart(html, i)) {
      const TMyHtmlTagName tagName = MyHtml_ReadTagName(html, i, true);
      bool closing = tagName.Closing;
      const size_t nameStart = tagName.Start;
      const size_t k = tagName.End;
      // No name in the table is longer than this.
      char lowerName[16];
      const size_t nameLen = k - nameStart;
      for (size_t c = 0; c < nameLen && c < sizeof lowerName; ++c) {
        const char ch = html[nameStart + c];
        lowerName[c] = MyAscii_Lower(ch);
      }
      const std::string_view name(lowerName, std::min(nameLen, sizeof lowerName));
      TTagInfo info{kHtmlIdUnknown, false};
      // A name followed directly by "=" is unknown, and "text" counts as svg text only inside svg.
      if (nameLen <= sizeof lowerName && !(k < n && html[k] == '=')) {
        const auto it = table.find(name);
        if (it != table.end() && !(it->second.id == kHtmlIdSvgText && !inSvg)) info = it->second;
      }
      switch (info.id) {
        case kHtmlIdScript:
        // noscript (130) switches the same flag as script, so its content is also read with the
        // plain tag-end rule below.
        case kHtmlIdScript + 2:  // noscript
          inScript = !closing;
          break;
        case kHtmlIdSvg:
          inSvg = !closing;
          if (closing) inSvgText = false;
          break;
        case kHtmlIdSvgText:
          inSvgText = !closing;
          break;
        case kHtmlIdStyle:
          inStyle = !closing;
          break;
        case 95:  // pre
          inPre = !closing;
          break;
        case kHtmlIdTitle:
          inTitle = !closing;
          break;
        default:
          break;
      }
      size_t end;
      // Inside script, svg or style a tag ends at the first ">" and quotes are ignored; elsewhere
      // quoted ">" are skipped. With no ">" at all the tag runs to the last byte of the page.
      if (inScript || inSvg || inStyle) {
        end = html.find('>', k);
        if (end == npos) end = n - 1;
      } else {
        end = MyHtml_QuotedTagEnd(html, k);
      }
      const size_t stop = end + 1;
      int32_t id = info.id;
      bool paired = info.paired;
      const std::string_view tagText = html.substr(i, stop - i);
      // A tag whose text reaches past "</style" ends the style region and is stored as a closing
      // style tag.
      if (inStyle && MyAscii_ContainsText(tagText, "</style")) {
        inStyle = false;
        id = kHtmlIdStyle;
        paired = true;
        closing = true;
      }
      // Example: "</div>" gets 100 while its BaseTagId stays 99; "</br>" keeps 2 and only Closing
      // marks it.
      TMyHtmlElem& e = add(i, stop, paired && closing ? id + 1 : id);
      e.BaseTagId = id;
      e.Paired = paired;
      e.Closing = closing;
      e.InSvg = id == kHtmlIdSvg || id == kHtmlIdSvgText || (inSvg && !inSvgText);
      if (paired) {
        // The substring test is a cheap filter: "width" also passes it, and CollapsedAttribute
        // then finds no id.
        if (MyAscii_ContainsText(tagText, "class"))
          e.SetClass(CollapsedAttribute(e.TagText, "class"));
        if (MyAscii_ContainsText(tagText, "id")) e.SetId(CollapsedAttribute(e.TagText, "id"));
      }
      i = stop;
      continue;
    }

    // A text run.
    size_t runEnd = npos;
    if (inStyle) {
      const size_t close = styleEnd.From(i);
      if (close == npos) {
        inStyle = false;
      } else {
        // Plenty of "<" and ">" before "</style" means markup, not a style sheet.
        size_t lts = 0, gts = 0;
        // Counting stops once both signs pass three; with four or more of each the text is treated
        // as markup, and the run ends at the next tag instead.
        for (size_t k = i; k < close && (lts <= 3 || gts <= 3); ++k) {
          lts += html[k] == '<';
          gts += html[k] == '>';
        }
        if (lts <= 3 || gts <= 3) runEnd = close;
      }
    }
    // With no "</svg" ahead, the svg region is over. Inside svg, style mode is dropped, so its
    // text is not cut into style chunks.
    if (inSvg) {
      if (svgEnd.From(i) == npos) {
        inSvg = false;
        inSvgText = false;
      } else {
        inStyle = false;
      }
    }
    if (runEnd == npos) {
      // A "<" that starts no tag stays in the run.
      runEnd = MyHtml_NextTagStart(html, i);
      if (runEnd == npos) runEnd = n;
      // Inside pre each line is its own run, and a CR LF stays with its line: "a\r\nb<" gives
      // "a\r\n" and then "b".
      if (inPre) {
        const size_t brk = html.substr(0, runEnd).find_first_of("\r\n", i);
        if (brk != npos)
          runEnd = (html[brk] == '\r' && brk + 1 < n && html[brk + 1] == '\n') ? brk + 2 : brk + 1;
      }
    }

    if (inStyle) {
      // Style chunks: each @import or url() reference ends a chunk.
      const std::string runLower = MyAscii_LowerCopy(html.substr(i, runEnd - i));
      const std::string_view run(runLower);
      TNextFinder imports(run, "@import"), urls(run, "url"), doubleQuotes(run, "\""),
          singleQuotes(run, "'"), opens(run, "("), closes(run, ")"),
          stops(run, ";\r\n\t", TNextFinder::kAnyOf);
      size_t c = 0;
      while (c < run.size()) {
        // Example: in "a{background:url(x.png)} b{}" the keyword is at 13 and p is 13. The "(" is
        // found at 16 and the ")" at 22, so the chunk is "a{background:url(x.png)", and "} b{}" is
        // added after the loop.
        const size_t kw = std::min(imports.From(c), urls.From(c));
        if (kw == npos) break;
        const size_t p =
            std::min({doubleQuotes.From(kw), singleQuotes.From(kw), opens.From(kw), urls.From(kw)});
        size_t end = npos;
        if (p != npos) {
          if (run[p] == '"' || run[p] == '\'') {
            end = (run[p] == '"' ? doubleQuotes : singleQuotes).From(p + 1);
          } else {
            const size_t open = run[p] == '(' ? p : opens.From(p + 3);
            if (open != npos) end = closes.From(open + 1);
          }
        }
        // Without a closing quote or parenthesis, a chunk ends at the first ";", CR, LF or tab, or
        // else at the run's end.
        if (end == npos) end = stops.From(kw);
        if (end == npos) end = run.size() - 1;
        add(i + c, i + end + 1, kHtmlIdStyleText);
        c = end + 1;
      }
      if (c < run.size()) add(i + c, runEnd, kHtmlIdStyleText);
    } else if (inSvg && inSvgText) {
      // Each svg text run gets one blank appended to its text.
      add(i, runEnd, kHtmlIdText).TagText += ' ';
    } else if (inSvg) {
      add(i, runEnd, kHtmlIdSvgContent).InSvg = true;
    } else {
      add(i, runEnd, inTitle ? kHtmlIdTitleText : kHtmlIdText);
    }
    i = runEnd;
  }
}

void TMyHtmlParserCore::ExtractLinks(const std::string& pageUrl) {
  MY_TRACE("TMyHtmlParserCore::ExtractLinks");
  std::unordered_map<std::string, std::pair<std::string, std::string>> resolved;
  for (size_t index = 0; index < Elements.size(); ++index) {
    TMyHtmlElem& e = *Elements[index];
    // Elements already marked IsLink are skipped. A FORM never gets IsLink, so a second call
    // handles it again.
    if (e.IsLink) continue;
    const char* tag;
    const char* attr;
    switch (e.TagId) {
      case kHtmlIdA:
        tag = "A";
        attr = "HREF";
        break;
      case kHtmlIdArea:
        tag = "AREA";
        attr = "HREF";
        break;
      case kHtmlIdFrame:
        tag = "FRAME";
        attr = "SRC";
        break;
      case kHtmlIdIframe:
        tag = "IFRAME";
        attr = "SRC";
        break;
      case kHtmlIdForm:
        tag = "FORM";
        attr = "ACTION";
        break;
      default:
        continue;
    }
    TMyHtmlAttrPos pos;
    const std::string value = MyHtml_FindTagAttribute(tag, attr, e.TagText, pos);
    if (value.empty()) continue;
    e.SetLinkValue(MyHtml_DecodeNumericRefs(value));
    std::string link = MyTrimControls(MyReplaceChar(e.LinkValue(), '\\', '/'));
    // Empty links, a bare "#" and a "#name" that matches an anchor on the page keep only
    // LinkValue.
    if (link.empty() || link == "#") continue;
    if (link[0] == '#' && HasAnchor(link)) continue;
    if (MyAscii_SameTextAt(link, 0, "javascript:")) {
      int32_t at = MyPosText("http://", link);
      if (at == 0) at = MyPosText("https://", link);
      if (at > 0) {
        link.erase(0, static_cast<size_t>(at) - 1);
        link = link.substr(0, link.find('\''));
        link = link.substr(0, link.find('"'));
      }
    }
    if (!MyAscii_ContainsText(link, "javascript:")) {
      // A page repeats its links (menus, tags, paging): each is resolved once.
      auto [known, fresh] = resolved.try_emplace(link);
      if (fresh) {
        known->second.first = MyUrl_ResolveLink(BaseUrl, pageUrl, link);
        known->second.second = MyUrl_StripFragment(known->second.first);
      }
      link = known->second.first;
      e.SetLinkUrl(known->second.second);
    } else {
      e.SetLinkUrl(MyUrl_StripFragment(link));
    }
    e.SetLinkFragment(link.substr(e.LinkUrl().size()));
    // The link without its fragment, then the fragment: the link as it stands.
    const std::string& text = e.TagText;
    std::string rewritten;
    rewritten.reserve(text.size() + link.size());
    // The attribute value located by pos is swapped for the resolved link, and the text before and
    // after it is kept as written.
    rewritten.append(text, 0, pos.ValueFirst - 1).append(link).append(text, pos.ValueLast);
    if (rewritten != text) e.TagText.swap(rewritten);
    e.IsLink = e.TagId != kHtmlIdForm;
  }
  LinksExtracted = true;
}

bool TMyHtmlParserCore::HasAnchor(const std::string& name) {
  MY_TRACE("TMyHtmlParserCore::HasAnchor");
  // Collected only once: elements parsed after the first call are never looked at.
  if (!AnchorsCollected) {
    AnchorsCollected = true;
    std::vector<std::string> anchors;
    for (const auto& e : Elements) {
      if (e->TagId != kHtmlIdA) continue;
      std::string anchor = MyHtml_GetTagAttribute("a", "NAME", e->TagText);
      if (anchor.empty()) anchor = MyHtml_GetTagAttribute("a", "ID", e->TagText);
      if (!anchor.empty()) anchors.push_back(std::move(anchor));
    }
    // Sorted once and added in order: inserting each name at its place costs
    // quadratic time on a page with many anchors in falling order.
    std::stable_sort(anchors.begin(), anchors.end(),
                     [this](const std::string& a, const std::string& b) {
                       return AnchorNames.Compare(a, b) < 0;
                     });
    for (std::string& anchor : anchors) {
      // After sorting, equal names sit side by side, so comparing with the last one added drops
      // duplicates under the list's own comparison.
      if (AnchorNames.Empty() || AnchorNames.Compare(AnchorNames.Items().back(), anchor) != 0)
        AnchorNames.Add(std::move(anchor));
    }
  }
  // A leading "#" is stripped, so "#top" and "top" find the same anchor.
  const std::string_view wanted =
      !name.empty() && name[0] == '#' ? std::string_view(name).substr(1) : std::string_view(name);
  return AnchorNames.IndexOf(wanted) >= 0;
}
