/*
 * Lays out a small HTML-like mark-up (b, i, u, br, a, font, background and li) on an abstract
 * canvas, drawing it or, with draw false, only measuring it and finding the link under a point.
 * DrawMarkupText makes one Renderer per call, and its Run walks the text one character at a time.
 * Outside a tag it gathers words and Flush decodes, measures, wraps and draws each one. Inside a
 * tag it gathers the name and the attributes and applies them at a blank or at ">"; opening tags
 * push the font and brush on a style stack and closing tags pop them. TQtMarkupCanvas is the
 * QPainter canvas: it keeps its own font record and brush state, and saves the painter's state for
 * its lifetime.
 */
#include "components/markuptext.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "foundation/gui/mywindows.h"
#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "web/myhtmltools.h"

namespace {

enum TagId { tagNone = 0, tagA = 1, tagB, tagBr, tagFont, tagI, tagU, tagBackground };
enum AttrId { attrNone = 0, attrColor = 1, attrName, attrHref, attrSize, attrFace };

// The openings TagAt accepts. Tags that take attributes are listed with a trailing blank, so "<a>"
// or "<font>" without attributes stays visible text.
const char* const kTags[] = {"<br>",    "<b>",          "</b>",         "<u>",  "</u>",
                             "<i>",     "</i>",         "<a ",          "</a>", "<font ",
                             "</font>", "<background ", "</background>"};

bool TagAt(const std::string& s, size_t i) {
  for (const char* t : kTags) {
    const size_t n = std::char_traits<char>::length(t);
    // The size check keeps substr inside the text. The lower-casing lets "<B>" count as a tag.
    if (s.size() - i >= n && MyLowerCase(std::string_view(s).substr(i, n)) == t) return true;
  }
  return false;
}

// Names are compared in lower case; an unknown name gives tagNone, which ApplyTag ignores.
int TagIdOf(const std::string& name) {
  const std::string n = MyLowerCase(name);
  if (n == "a") return tagA;
  if (n == "b") return tagB;
  if (n == "br") return tagBr;
  if (n == "font") return tagFont;
  if (n == "i") return tagI;
  if (n == "u") return tagU;
  if (n == "background") return tagBackground;
  return tagNone;
}

int AttrIdOf(const std::string& name) {
  const std::string n = MyLowerCase(name);
  if (n == "color") return attrColor;
  if (n == "name") return attrName;
  if (n == "href") return attrHref;
  if (n == "size") return attrSize;
  if (n == "face") return attrFace;
  return attrNone;
}

// One leading and one trailing double quote removed.
std::string Unquote(std::string v) {
  if (!v.empty() && v.front() == '"') v.erase(0, 1);
  if (!v.empty() && v.back() == '"') v.pop_back();
  return v;
}

// Writes one code point as one to four UTF-8 bytes. For example, 0xE9 becomes 0xC0|(0xE9>>6)=0xC3
// followed by 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Numeric references inside one word. The page-text decoder wants eight
// characters after the "&" before it reads one, which a word that ends at
// its ";" never has. The four special characters are left to the step that
// decodes them, so nothing is decoded twice.
std::string DecodeNumericInWord(const std::string& w) {
  std::string out;
  size_t i = 0;
  while (i < w.size()) {
    // At least one character must follow "&#". At most 9 digits are read, so v stays well inside
    // 64 bits.
    if (w[i] == '&' && i + 2 < w.size() && w[i + 1] == '#') {
      size_t j = i + 2;
      const bool hex = j < w.size() && (w[j] == 'x' || w[j] == 'X');
      if (hex) ++j;
      uint64_t v = 0;
      size_t digits = 0;
      while (j < w.size() && digits < 9 &&
             (hex ? std::isxdigit(static_cast<unsigned char>(w[j]))
                  : std::isdigit(static_cast<unsigned char>(w[j])))) {
        const char c = w[j];
        v = v * (hex ? 16 : 10) +
            static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10));
        ++j;
        ++digits;
      }
      // A reference is decoded only when ";" comes right after its digits. "&#x41;" reads hex 41
      // (65) and becomes "A", while "&#1234567890;" stops after 9 digits at a "0" and stays as
      // text.
      if (digits > 0 && j < w.size() && w[j] == ';' && v != '<' && v != '>' && v != '&' &&
          v != '"') {
        uint32_t cp = MyHtml_Cp1252ToUnicode(static_cast<uint32_t>(v));
        // The range test looks at v, the number as written. Zero, anything above 0x10FFFF and the
        // surrogate range give U+FFFD.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) cp = 0xFFFD;
        AppendUtf8(out, cp);
        i = j + 1;
        continue;
      }
    }
    out += w[i++];
  }
  return out;
}

std::string DecodeWord(const std::string& word) {
  // Words without "&" skip all three decoding passes. The numeric pass runs between the entity
  // pass and the special-character pass.
  if (word.find('&') == std::string::npos) return word;
  return MyHtml_DecodeSpecialChars(DecodeNumericInWord(MyHtml_DecodeEntities(word, true, true)));
}

struct TStyle {
  TColor Background;
  TMarkupFont Font;
};

class Renderer {
 public:
  Renderer(TMyDrawHtmlInfo& info, IMarkupCanvas& canvas, const QRect& rect, bool wordWrap,
           QPoint query, int margin, bool dark, bool draw)
      : info_(info),
        c_(canvas),
        left_(rect.left()),
        top_(rect.top()),
        right_(rect.left() + rect.width()),
        wrap_(wordWrap),
        query_(query),
        margin_(margin),
        dark_(dark),
        draw_(draw) {}

  // Line breaks come only from <br> and wrapping, so CR and LF in the text are dropped. Text that
  // does not open with a tag gets the default font face and size around it, which also gives the
  // style stack an entry.
  void Run(std::string s) {
    s = MyRemoveChar(MyRemoveChar(s, '\r'), '\n');
    s = MyStringReplaceFast(s, "<li>", "\xE2\x80\xA2 ", true);
    if (!s.empty() && s[0] != '<') {
      s = "<font face=\"" + MyDefaultFontName() + "\" size=\"" +
          std::to_string(MyDefaultFontSize()) + "\">" + s + "</font>";
    }
    // Width, Height and Href from an earlier call must not carry over.
    info_ = TMyDrawHtmlInfo{};
    x_ = left_ + margin_;
    y_ = top_ + margin_;
    // Text is drawn without a filled background until a background colour is set; SetBrushColor
    // ends this clear mode.
    c_.SetBrushClear(true);
    for (size_t i = 0; i < s.size(); ++i) {
      const char ch = s[i];
      if (!inTag_) {
        // A blank stays with the word before it and ends that word, so lines wrap between words.
        if (ch == ' ') {
          word_ += ch;
          Flush();
        } else if (ch == '<' && TagAt(s, i)) {
          Flush();
          inTag_ = true;
          tagName_.clear();
          applied_ = closing_ = inQuotes_ = readingName_ = readingValue_ = false;
        } else if (std::string_view(".,;/\\?!").find(ch) != std::string_view::npos) {
          word_ += ch;
          Flush();
        } else {
          word_ += ch;
        }
        continue;
      }
      // A ">" ends the tag even inside quotes.
      if (ch == '>') {
        const int id = TagIdOf(tagName_);
        ApplyPending(id);
        lastTag_ = tagName_;
        anyTag_ = true;
        inTag_ = readingName_ = readingValue_ = false;
        // Only </a> ends the link: a tag inside the link text (a bold word)
        // keeps it, so its line parts are still hit-tested when it wraps.
        if (id == tagA) inLink_ = !closing_;
        closing_ = false;
        // At </a> the area from the link's start, or from its last line start, up to here is
        // tested. At <a> that area is still empty, so nothing is hit.
        if (id == tagA) TestLink();
      } else if (ch == ' ' && !inQuotes_) {
        ApplyPending(TagIdOf(tagName_));
        attrName_.clear();
        attrValue_.clear();
        readingName_ = true;
        readingValue_ = false;
      } else if (ch == '=' && !inQuotes_) {
        readingValue_ = true;
        readingName_ = false;
        attrValue_.clear();
      } else if (ch == '/' && !inQuotes_) {
        closing_ = true;
      } else {
        // The quote is kept in the value; Unquote strips it later.
        if (ch == '"') inQuotes_ = !inQuotes_;
        if (readingValue_) {
          attrValue_ += ch;
        } else if (readingName_) {
          attrName_ += ch;
        } else {
          tagName_ += ch;
        }
      }
    }
    Flush();
    c_.SetBrushClear(false);
    // Height is the top of the last line plus one line in the current font plus a bottom margin of
    // at least 4 scaled pixels. For example, with a last line top 40 below top_, a 16-pixel line
    // and margin 2, it is 56 plus the larger of the scaled 4 and 2.
    int last = 0;
    if (anyTag_) {
      last = c_.TextHeight(lastTag_);
    } else if (!s.empty()) {
      // Text that starts with an unknown "<" read no tag: one line of it.
      last = c_.TextHeight("Pp");
    }
    info_.Height = (y_ - top_) + last + std::max(MyDpi_Scale(4), margin_);
  }

 private:
  // The tag itself is applied once, at its first blank or at its ">"; each
  // attribute when the next blank or the ">" comes.
  void ApplyPending(int id) {
    // Attributes on a closing tag are ignored.
    if (readingValue_) {
      if (!closing_) ApplyAttribute(id, AttrIdOf(attrName_), attrValue_);
    } else if (!applied_) {
      applied_ = true;
      ApplyTag(id);
    }
  }

  void ApplyTag(int id) {
    if (id == tagNone) return;
    // A break moves down by the tallest word on the line, or by one font height when the line is
    // empty, so "<br><br>" leaves a blank line. A link that spans the break is tested line by
    // line.
    if (id == tagBr) {
      if (inLink_) TestLink();
      x_ = left_ + margin_;
      y_ += lineHeight_ >= 1 ? lineHeight_ : c_.TextHeight("Pp");
      lineHeight_ = 0;
      if (inLink_) StartLinkArea();
      return;
    }
    // A closing tag pops the latest pushed style, whatever tag pushed it. The brush is reset only
    // for </background> or when its colour differs, because setting a colour also ends clear mode.
    if (closing_) {
      if (!stack_.empty()) {
        const TStyle s = stack_.back();
        stack_.pop_back();
        c_.SetFont(s.Font);
        if (id == tagBackground || s.Background != c_.BrushColor()) {
          c_.SetBrushColor(s.Background);
        }
      }
      if (id == tagBackground) c_.SetBrushClear(true);
      return;
    }
    // The push happens before any change, also for font and background, so their closing tags have
    // a style to pop. Their changes come from attributes.
    stack_.push_back(TStyle{c_.BrushColor(), c_.Font()});
    TMarkupFont f = c_.Font();
    switch (id) {
      case tagA:
        f.Underline = true;
        f.Color = dark_ ? 0xF8B48A : 0xFF0000;
        linkHref_.clear();
        StartLinkArea();
        break;
      case tagB:
        f.Bold = true;
        break;
      case tagI:
        f.Italic = true;
        break;
      case tagU:
        f.Underline = true;
        break;
      default:
        return;
    }
    c_.SetFont(f);
  }

  void ApplyAttribute(int tag, int attr, const std::string& raw) {
    const std::string v = Unquote(raw);
    if (tag == tagA && attr == attrHref) {
      linkHref_ = v;
    } else if (tag == tagFont) {
      TMarkupFont f = c_.Font();
      if (attr == attrFace) {
        f.Name = v;
      } else if (attr == attrSize) {
        // A size that is not a number falls back to the default font size.
        f.Size = MyStrToIntDigits(v, MyDefaultFontSize());
      } else if (attr == attrColor) {
        f.Color = static_cast<TColor>(MyHtmlColorToColor(MyRemoveChar(v, '#')));
      } else {
        return;
      }
      c_.SetFont(f);
    } else if (tag == tagBackground && attr == attrColor) {
      c_.SetBrushColor(static_cast<TColor>(MyHtmlColorToColor(MyRemoveChar(v, '#'))));
    }
  }

  void StartLinkArea() {
    // Link positions are stored relative to the rectangle's top left, which is the frame query_ is
    // compared in.
    linkX_ = x_ - left_;
    linkY_ = y_ - top_;
  }

  // The link area ends here; a query point inside it names the link's target
  // (its href, whatever other attributes the tag carries).
  void TestLink() {
    if (draw_) return;
    const int ex = x_ - left_;
    // The bottom edge uses tallest_, the tallest word so far, not just the current line's height.
    const int ey = y_ + tallest_ - top_;
    if (query_.x() >= linkX_ && query_.x() < ex && query_.y() >= linkY_ && query_.y() < ey) {
      info_.Href = linkHref_;
    }
  }

  void Flush() {
    if (word_.empty()) return;
    const std::string w = DecodeWord(word_);
    word_.clear();
    const int width = c_.TextWidth(w);
    const int height = c_.TextHeight(w);
    // A word wraps only when it would pass the right edge less the margin. A word wider than a
    // whole line is placed on the new line anyway and runs past the edge.
    if (wrap_ && x_ + width > right_ - margin_) {
      if (inLink_) TestLink();
      x_ = left_ + margin_;
      y_ += lineHeight_;
      lineHeight_ = 0;
      if (inLink_) StartLinkArea();
      // A blank that would start the new line is dropped.
      if (w.find_first_not_of(' ') == std::string::npos) return;
    }
    // A word lower than the line so far is moved down to share its bottom. For example, with a
    // line height of 20 and a word height of 14, it is drawn at y_+6.
    if (draw_) c_.TextOut(x_, std::max(y_, y_ + lineHeight_ - height), w);
    x_ += width;
    // Width is the absolute x reached, left_ included.
    info_.Width = std::max(info_.Width, x_);
    tallest_ = std::max(tallest_, height);
    lineHeight_ = std::max(lineHeight_, height);
  }

  TMyDrawHtmlInfo& info_;
  IMarkupCanvas& c_;
  const int left_, top_, right_;
  const bool wrap_;
  const QPoint query_;
  const int margin_;
  const bool dark_, draw_;

  int x_ = 0, y_ = 0, lineHeight_ = 0, tallest_ = 0;
  std::string word_, tagName_, attrName_, attrValue_, lastTag_, linkHref_;
  bool inTag_ = false, readingName_ = false, readingValue_ = false, closing_ = false;
  bool inQuotes_ = false, inLink_ = false, applied_ = false, anyTag_ = false;
  int linkX_ = 0, linkY_ = 0;
  std::vector<TStyle> stack_;
};

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void DrawMarkupText(TMyDrawHtmlInfo& info, IMarkupCanvas& canvas, const QRect& rect,
                    const std::string& text, bool wordWrap, QPoint query, int margin, bool dark,
                    bool draw) {
  Renderer(info, canvas, rect, wordWrap, query, margin, dark, draw).Run(text);
}

// ---- QPainter canvas ---------------------------------------------------------

TQtMarkupCanvas::TQtMarkupCanvas(QPainter* painter, const QFont& font, TColor textColor)
    : painter_(painter), qfont_(font) {
  font_.Name = font.family().toStdString();
  // Without a point size, the pixel size is converted at 72/96; for example, 16 px gives 12 pt.
  font_.Size = font.pointSize() > 0 ? font.pointSize() : std::max(1, font.pixelSize() * 72 / 96);
  font_.Color = textColor;
  font_.Bold = font.bold();
  font_.Italic = font.italic();
  font_.Underline = font.underline();
  font_.StrikeOut = font.strikeOut();
  // The save lets the destructor's restore undo the font and pen set by TextOut.
  if (painter_) painter_->save();
}

TQtMarkupCanvas::~TQtMarkupCanvas() {
  if (painter_) painter_->restore();
}

void TQtMarkupCanvas::SetFont(const TMarkupFont& font) {
  // A pixel-sized font keeps its pixels until another size is asked for.
  if (font.Size != font_.Size) qfont_.setPointSize(std::max(1, font.Size));
  font_ = font;
  qfont_.setFamily(Q(font.Name));
  qfont_.setBold(font.Bold);
  qfont_.setItalic(font.Italic);
  qfont_.setUnderline(font.Underline);
  qfont_.setStrikeOut(font.StrikeOut);
}

void TQtMarkupCanvas::SetBrushColor(TColor color) {
  brush_ = color;
  clear_ = false;
}

int TQtMarkupCanvas::TextWidth(const std::string& text) {
  return QFontMetrics(qfont_).horizontalAdvance(Q(text));
}

// The height depends only on the current font; the text is ignored.
int TQtMarkupCanvas::TextHeight(const std::string&) { return QFontMetrics(qfont_).height(); }

void TQtMarkupCanvas::TextOut(int x, int y, const std::string& text) {
  if (!painter_) return;
  const QFontMetrics fm(qfont_);
  const QString s = Q(text);
  // The background rectangle is filled unless clear mode is on.
  if (!clear_)
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ColorToQColor(brush_));
  painter_->setFont(qfont_);
  painter_->setPen(ColorToQColor(font_.Color));
  // drawText takes a baseline, so the ascent is added to the top y the renderer passes.
  painter_->drawText(x, y + fm.ascent(), s);
}
