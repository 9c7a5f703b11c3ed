// The first load of a stored source waits until the window has been painted,
// so the window is on the screen while a large store is read.

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>

#include "apptest.h"
#include "components/zktree.h"

namespace {

// Calls `painted` at each paint of a widget of `window`.
class PaintProbe : public QObject {
 public:
  PaintProbe(QWidget* window, std::function<void()> painted)
      : window_(window), painted_(std::move(painted)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType() &&
        static_cast<QWidget*>(o)->window() == window_)
      painted_();
    return false;
  }

 private:
  QWidget* window_;
  std::function<void()> painted_;
};

TEST_F(MainWindowTest, FirstPaintComesBeforeTheFirstLoad) {
  WriteChromeStore({{"One", "http://127.0.0.1:1/a"}, {"Two", "http://127.0.0.1:1/b"}});
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  Make();
  int rowsAtFirstPaint = -1;
  bool loadedAtFirstPaint = true;
  PaintProbe probe(window.get(), [&] {
    if (rowsAtFirstPaint >= 0) return;
    rowsAtFirstPaint = window->vtBookmarks->GetCount();
    loadedAtFirstPaint = window->FirstLoadDone();
  });
  qApp->installEventFilter(&probe);
  // As the program starts it: shown, activated by the platform.
  window->show();
  const bool loaded = WaitFor([this] { return window->FirstLoadDone(); });
  qApp->removeEventFilter(&probe);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loadedAtFirstPaint);
  EXPECT_EQ(rowsAtFirstPaint, 0);
  EXPECT_EQ(window->vtBookmarks->GetCount(), 2);
}

}  // namespace
