#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <string>

#include "apptest.h"
#include "components/zktoolbar.h"
#include "components/zktree.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "foundation/myinifiles.h"

namespace {

// The stored window geometry (the client area's) comes back on the screen,
// frame included, and no larger than it, and what is saved at close is what
// was shown: a window that fits keeps its place from run to run, one that did
// not fit is not stored again.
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
    WriteSettings("[Window]\r\nleft=" + std::to_string(c.left) +
                  "\r\ntop=" + std::to_string(c.top) + "\r\nwidth=" + std::to_string(c.width) +
                  "\r\nheight=" + std::to_string(c.height) + "\r\n");
    TfrmMain& w = Open();
    const QRect frame = w.frameGeometry();
    EXPECT_TRUE(area.contains(c.whole ? frame : QRect(frame.topLeft(), QSize(1, 1))))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    if (std::string(c.name) == "fits") {
      EXPECT_EQ(w.geometry().topLeft(), QPoint(c.left, c.top));
      EXPECT_EQ(w.size(), QSize(c.width, c.height));
    }
    const QPoint shownAt = w.geometry().topLeft();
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

// The window is scaled for the DPI it opens with, and again when it goes to
// another screen or its screen's DPI changes: state images, tool-bar icons
// and the image column follow.
TEST_F(MainWindowTest, TheWindowFollowsTheDpiOfItsScreen) {
  struct Reset {
    ~Reset() { MyDpi_SetOverride(0); }
  } reset;
  auto sizes = [this] {
    TfrmMain& w = *window;
    return std::vector<int>{w.vtBookmarks->Images()->Width(), w.ZKToolbar1->iconSize().width(),
                            w.vtBookmarks->ColumnWidth(w.colImage)};
  };
  MyDpi_SetOverride(144);
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  EXPECT_EQ(sizes(), (std::vector<int>{16, 32, 30}));
  MyDpi_SetOverride(192);
  emit w.windowHandle()->screenChanged(w.screen());
  EXPECT_EQ(sizes(), (std::vector<int>{24, 48, 40}));
  MyDpi_SetOverride(96);
  emit w.screen()->logicalDotsPerInchChanged(96);
  EXPECT_EQ(sizes(), (std::vector<int>{12, 24, 20}));
}

}  // namespace
