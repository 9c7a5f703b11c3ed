#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <string>

#include "apptest.h"
#include "foundation/myinifiles.h"

namespace {

// The stored window geometry comes back on the screen and no larger than it,
// and what is saved at close is what was shown: a window that fits keeps its
// place from run to run, one that did not fit is not stored again.
TEST_F(MainWindowTest, StoredGeometryIsFittedIntoTheScreenAndSavedAsShown) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    int left, top, width, height;
    bool whole;  // else the window's least size, which its contents set later, may stick out
  } cases[] = {
      {"fits", 100, 80, 400, 300, true},
      {"larger than the screen", 0, 0, 100000, 100000, true},
      {"above and left of it", -5000, -5000, 400, 300, true},
      {"past its right and lower edges", area.right() - 100, area.bottom() - 50, 400, 300, true},
      {"values at their limits", 2147483647, -2147483647, -5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("[Window]\r\nleft=" + std::to_string(c.left) + "\r\ntop=" +
                  std::to_string(c.top) + "\r\nwidth=" + std::to_string(c.width) +
                  "\r\nheight=" + std::to_string(c.height) + "\r\n");
    TfrmMain& w = Open();
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(area.contains(c.whole ? frame : QRect(frame.topLeft(), QSize(1, 1))))
        << frame.x() << "," << frame.y() << " " << frame.width()
                                      << "x" << frame.height();
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    if (std::string(c.name) == "fits") {
      EXPECT_EQ(w.pos(), QPoint(c.left, c.top));
      EXPECT_EQ(w.size(), QSize(c.width, c.height));
    }
    const QPoint shownAt = w.pos();
    const QSize shownSize = w.size();
    ASSERT_TRUE(Close());
    window.reset();
    TMyIniFile ini(DataFile("morvane.ini"));
    EXPECT_EQ(ini.ReadInteger("Window", "left", -1), shownAt.x());
    EXPECT_EQ(ini.ReadInteger("Window", "top", -1), shownAt.y());
    EXPECT_EQ(ini.ReadInteger("Window", "width", -1), shownSize.width());
    EXPECT_EQ(ini.ReadInteger("Window", "height", -1), shownSize.height());
  }
}

}  // namespace
