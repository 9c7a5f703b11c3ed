#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <string>

#include "foundation/gui/mycolor.h"

class QPainter;

// The system's small mark-up language: b, i, u, br, font (face, size, color),
// a (href) and background (color), recognised only in exact spellings; every
// other "<" is text. Laid out here, word by word, never by Qt's rich text,
// whose rules differ (there <p>, <br/> and <a> are tags).

struct TMarkupFont {
  std::string Name;
  int Size = 9;  // points
  TColor Color = clBlack;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// What the renderer needs of a canvas. Text cells are measured and drawn
// with their top-left corner at (x, y).
class IMarkupCanvas {
 public:
  virtual ~IMarkupCanvas() = default;
  virtual TMarkupFont Font() const = 0;
  virtual void SetFont(const TMarkupFont& font) = 0;
  virtual TColor BrushColor() const = 0;
  // Setting a colour makes the brush solid: text cells are then filled.
  virtual void SetBrushColor(TColor color) = 0;
  virtual void SetBrushClear(bool clear) = 0;
  virtual bool BrushClear() const = 0;
  virtual int TextWidth(const std::string& text) = 0;
  virtual int TextHeight(const std::string& text) = 0;
  virtual void TextOut(int x, int y, const std::string& text) = 0;
};

struct TMyDrawHtmlInfo {
  std::string Href;    // the link under the query point (measuring only)
  int32_t Width = 0;   // rightmost x the text reached, rectangle left and margin included
  int32_t Height = 0;  // height of the text block
};

// Draws (draw) or measures and hit-tests (not draw) the mark-up text inside
// `rect`; `query` is relative to the rectangle's top-left corner.
void DrawMarkupText(TMyDrawHtmlInfo& info, IMarkupCanvas& canvas, const QRect& rect,
                    const std::string& text, bool wordWrap, QPoint query, int margin, bool dark,
                    bool draw);

// A canvas over a QPainter; without a painter it only measures. While a
// background colour is in force text cells are filled with it.
class TQtMarkupCanvas : public IMarkupCanvas {
 public:
  TQtMarkupCanvas(QPainter* painter, const QFont& font, TColor textColor);
  ~TQtMarkupCanvas() override;

  TMarkupFont Font() const override { return font_; }
  void SetFont(const TMarkupFont& font) override;
  TColor BrushColor() const override { return brush_; }
  void SetBrushColor(TColor color) override;
  void SetBrushClear(bool clear) override { clear_ = clear; }
  bool BrushClear() const override { return clear_; }
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;
  void TextOut(int x, int y, const std::string& text) override;

  QFont QtFont() const { return qfont_; }

 private:
  QPainter* painter_;
  TMarkupFont font_;
  QFont qfont_;
  TColor brush_ = clWhite;
  bool clear_ = true;
};
