#pragma once

// Splits an HTML page into a flat list of elements in page order (tags, text
// runs, comments, style chunks) and finds and resolves the page's links. No
// tree is built and nothing is repaired: a tag with no closing ">" runs to the
// end of the page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mystringlist.h"

// Element kinds besides the tag ids (a paired tag's closing tag is its id + 1).
enum : int32_t {
  kHtmlIdUnknown = 0,
  kHtmlIdText = 1,
  kHtmlIdBr = 2,
  kHtmlIdFrame = 27,
  kHtmlIdImg = 30,
  kHtmlIdImage = 36,
  kHtmlIdForm = 39,
  kHtmlIdInput = 45,
  kHtmlIdTitle = 62,
  kHtmlIdTitleText = 64,
  kHtmlIdA = 103,
  kHtmlIdArea = 105,
  kHtmlIdIframe = 107,
  kHtmlIdSvg = 123,
  kHtmlIdSvgContent = 125,
  kHtmlIdSvgText = 126,
  kHtmlIdScript = 128,
  kHtmlIdStyle = 132,
  kHtmlIdStyleText = 134,
  kHtmlIdComment = 135,
};

class TMyHtmlElem {
 public:
  // Replaces the text only when it differs.
  void SetTagText(const std::string& text);
  // Frees the texts of an element its reader is done with; its kind stays.
  void FreeTexts() {
    std::string().swap(TagText);
    FAttrs.reset();
  }

  std::string TagText;    // the whole tag "<...>", or the text run, comment or style chunk
  int32_t TagId = 0;      // kind; a paired tag's closing tag has its id + 1
  int32_t BaseTagId = 0;  // the id without the closing offset
  bool Paired = false;
  bool Closing = false;  // written "</..."
  bool IsLink = false;   // A, AREA, FRAME, IFRAME (a FORM gets the link fields only)
  bool InSvg = false;

  // The attributes few elements have live apart, made for the first one set:
  // a page of a hundred thousand links is mostly text runs and closing tags.
  const std::string& LinkValue() const { return FAttrs ? FAttrs->LinkValue : Empty(); }
  const std::string& LinkUrl() const { return FAttrs ? FAttrs->LinkUrl : Empty(); }
  const std::string& LinkFragment() const { return FAttrs ? FAttrs->LinkFragment : Empty(); }
  const std::string& Class() const { return FAttrs ? FAttrs->Class : Empty(); }
  const std::string& Id() const { return FAttrs ? FAttrs->Id : Empty(); }
  void SetLinkValue(std::string value) {
    if (FAttrs || !value.empty()) Attrs().LinkValue = std::move(value);
  }
  void SetLinkUrl(std::string value) {
    if (FAttrs || !value.empty()) Attrs().LinkUrl = std::move(value);
  }
  void SetLinkFragment(std::string value) {
    if (FAttrs || !value.empty()) Attrs().LinkFragment = std::move(value);
  }
  void SetClass(std::string value) {
    if (FAttrs || !value.empty()) Attrs().Class = std::move(value);
  }
  void SetId(std::string value) {
    if (FAttrs || !value.empty()) Attrs().Id = std::move(value);
  }

 private:
  struct TAttrs {
    std::string LinkValue;     // link attribute as written, numeric references decoded
    std::string LinkUrl;       // absolute link without its fragment
    std::string LinkFragment;  // the fragment put aside: LinkUrl and it stand in the tag
    std::string Class;         // class attribute, white space collapsed
    std::string Id;            // id attribute, white space collapsed
  };
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  TAttrs& Attrs() {
    if (!FAttrs) FAttrs = std::make_unique<TAttrs>();
    return *FAttrs;
  }
  std::unique_ptr<TAttrs> FAttrs;
};

// Elements live in blocks their parser owns, so a page of a hundred thousand
// elements costs a few allocations instead of one each; the list's pointers
// only point.
struct TMyHtmlElemInBlock {
  void operator()(TMyHtmlElem*) const noexcept {}
};
using TMyHtmlElemPtr = std::unique_ptr<TMyHtmlElem, TMyHtmlElemInBlock>;

class TMyHtmlParserCore {
 public:
  TMyHtmlParserCore();
  ~TMyHtmlParserCore();
  TMyHtmlParserCore(const TMyHtmlParserCore&) = delete;
  TMyHtmlParserCore& operator=(const TMyHtmlParserCore&) = delete;

  // Tidies Html, fills BaseUrl and appends the page's elements.
  void Parse();
  // Fills the link fields of A, AREA, FRAME, IFRAME and FORM elements and
  // writes the resolved link (with its fragment) into their tag texts.
  void ExtractLinks(const std::string& pageUrl);
  // An A tag of the page has this NAME or ID (a leading "#" ignored; case folded).
  bool HasAnchor(const std::string& name);

  std::string Html;     // the page, set by the caller
  std::string BaseUrl;  // the page's BASE HREF
  TStringList AnchorNames{true, false};
  std::vector<TMyHtmlElemPtr> Elements;  // page order, owned through the blocks below
  bool AnchorsCollected = false;
  bool LinksExtracted = false;

 private:
  TMyHtmlElem& NewElement();

  std::vector<std::unique_ptr<TMyHtmlElem[]>> blocks_;
  size_t blockUsed_ = 0;
};
