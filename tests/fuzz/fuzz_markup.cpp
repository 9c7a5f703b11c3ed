// fuzz-deps: components
// The mark-up renderer over any text: measuring with a hit test, then
// drawing, on a canvas with fixed metrics. Bookmark names and page titles
// reach it through the list's mark-up cells and the message dialog.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/markuptext.h"

namespace {

class FixedCanvas : public IMarkupCanvas {
 public:
  TMarkupFont Font() const override { return font_; }
  void SetFont(const TMarkupFont& f) override { font_ = f; }
  TColor BrushColor() const override { return brush_; }
  void SetBrushColor(TColor c) override {
    brush_ = c;
    clear_ = false;
  }
  void SetBrushClear(bool clear) override { clear_ = clear; }
  bool BrushClear() const override { return clear_; }
  int TextWidth(const std::string& t) override { return static_cast<int>(t.size()) * 7; }
  int TextHeight(const std::string&) override { return font_.Size >= 12 ? 16 : 13; }
  void TextOut(int, int, const std::string& t) override { drawn_ += t.size(); }

 private:
  TMarkupFont font_;
  TColor brush_ = clWhite;
  bool clear_ = true;
  size_t drawn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FixedCanvas canvas;
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(0, 0, 120, 100), text, true, QPoint(10, 5), 2, false, false);
  DrawMarkupText(info, canvas, QRect(0, 0, 120, 100), text, true, QPoint(0, 0), 2, true, true);
  return 0;
}
