#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/gui/mycolor.h"

class ImageList;
class TZKPageControl;

// A control put where it cannot go.
class EInvalidOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TPageOption : unsigned {
  pgBoldActiveTab = 1,
  pgCustomTabsPopup = 2,
  pgHideBorder = 4,
  pgTabsPopup = 8,
  pgTabCloseButton = 16
};
using TPageOptions = unsigned;
enum TTabPosition { tpTop, tpBottom };
enum TTabStyle {
  tsClassic,
  tsSkinSilver,
  tsSkinBlue,
  tsContrast,
  tsWin,
  tsWinXP,
  tsWinBlue,
  tsSystem
};
enum TTabSlant { slNone, slLeft, slRight };
enum TTabAlignment { taLeftJustify, taRightJustify, taCenter };

// One page. It joins its control when made with it as parent and leaves it
// when destroyed.
class TZKTabSheet : public QWidget {
 public:
  explicit TZKTabSheet(TZKPageControl* control);
  ~TZKTabSheet() override;

  TZKPageControl* PageControl() const { return FPageControl; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  bool PageVisible() const { return FPageVisible; }
  void SetPageVisible(bool on);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool on);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int width);
  int PageIndex() const;
  void SetPageIndex(int index);
  // Shown in the strip: page and tab both visible.
  bool HasVisibleTab() const { return FPageVisible && FTabVisible; }
  // What the sheet is filled with, and what controls on it take as background.
  TColor SheetColor() const;

  std::function<void(QObject*)> OnShow;
  std::function<void(QObject*)> OnHide;
  std::function<void(QObject*)> OnPaint;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TZKPageControl;
  TZKPageControl* FPageControl;
  // Set while the control itself brings the sheet to the front, and from
  // creation until the sheet was first shown: such a z-order change is no
  // choice of a page.
  bool FShowGuard = true;
  std::string FCaption;
  TColor FColor = clBtnFace;
  int FImageIndex = -1;
  bool FPageVisible = true;
  bool FTabVisible = true;
  int FTabWidth = 0;
};

// Tab-strip geometry as pure rules, in scaled pixels.
struct TZKTabStrip {
  int Width = 0;       // client width
  int Height = 0;      // client height
  int TabHeight = 25;  // TH, scaled
  int X0 = 0;          // first tab's left
  int Overlap = 0;     // of neighbouring tabs
  int RightLimit = 0;  // tabs end before it
  bool Bottom = false;
  std::vector<int> Widths;  // TabWidthOf of every page
  std::vector<bool> Shown;  // page has a visible tab
};
// The page index under the point, or -1.
int ZKPage_TabAt(const TZKTabStrip& strip, int activeIndex, QPoint point);
// `TabHeight` is raised to even for bottom tabs and for slanted top tabs.
int ZKPage_SlantIndent(int& tabHeight, TTabPosition position, TTabSlant slant, bool themeUserOrXP);
// New tab widths from the natural ones so the shown tabs fit the limit:
// never below `floor` and at most 100 rounds. No pages: nothing to do.
std::vector<int> ZKPage_AutoFit(const std::vector<int>& natural,
                                const std::vector<bool>& tabVisible, int rightLimit, int floor,
                                int onePixel);
// Colours of a tab scheme (active/inactive face and border) and the rest.
struct TZKTabScheme {
  TColor AF, IF, AB, IB, Hot, Gap;
  TColor Accent;  // clNone: no accent bar
};
TZKTabScheme ZKPage_Scheme(bool themeUser, bool themeXP, bool themeWindows, TTabStyle style,
                           TTabPosition position, TTabSlant slant);
TColor BlendPercent(TColor a, TColor b, int percent);
TColor TabBackColor(bool themeUser, bool themeXP, bool themeWindows, TTabStyle style);

// The system's page control: its own tab strip above or below one shown page.
// Arrow keys and the wheel never change the page.
class TZKPageControl : public QWidget {
 public:
  explicit TZKPageControl(QWidget* parent = nullptr);
  ~TZKPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TZKTabSheet* Pages(int index) const;
  int IndexOfPage(const TZKTabSheet* page) const;
  TZKTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TZKTabSheet* page);
  int ActivePageIndex() const { return IndexOfPage(FActivePage); }
  void SetActivePageIndex(int index);
  void SelectNextPage();
  // Makes ActivePageDefault active and installs Ctrl+Tab where asked.
  void Loaded();
  // Puts a control on this one: a tab sheet joins the pages; anything else
  // throws EInvalidOperation and stays where it was.
  void InsertControl(QWidget* control);
  void ValidateInsert(const QWidget* control) const;

  TZKTabSheet* ActivePageDefault = nullptr;
  bool AllowCtrlTab = false;

  bool ThemeUser() const { return FThemeUser; }
  bool ThemeXP() const { return FThemeXP; }
  bool ThemeWindows() const { return FThemeWindows; }
  void SetThemeUser(bool on);
  void SetThemeXP(bool on);
  void SetThemeWindows(bool on);
  void SetAutoFitTabs(bool on);
  void SetBackgroundWinColor(bool on);
  bool BackgroundWinColor() const { return FBackgroundWinColor; }
  void SetTabListColor(TColor c);
  void SetTabListThemed(bool on);
  void SetImages(ImageList* images);
  ImageList* Images() const { return FImages; }
  void SetIndent(int indent);
  TPageOptions Options() const { return FOptions; }
  void SetOptions(TPageOptions options);
  bool ShowTabs() const { return FShowTabs; }
  void SetShowTabs(bool on);
  void SetTabAlignment(TTabAlignment a);
  int TabHeight() const { return FTabHeight; }
  void SetTabHeight(int h);
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition p);
  TTabSlant TabSlant() const { return FTabSlant; }
  void SetTabSlant(TTabSlant s);
  TTabStyle TabStyle() const { return FTabStyle; }
  void SetTabStyle(TTabStyle s);
  void SetIsTabControl(bool on);
  int SlantIndent() const { return FSlantIndent; }

  std::function<void(QObject*, int x, int y)> OnCustomTabsPopup;
  std::function<void(QObject*, int pageIndex)> OnTabClick;
  std::function<void(QObject*)> OnChange;
  std::function<void(QObject*, int pageIndex, bool& allowChange)> OnChanging;
  std::function<void(QObject*, int pageIndex)> OnPageClose;

  int TabWidthOf(const TZKTabSheet* page) const;
  QRect TabRect(int index) const;
  TZKTabSheet* TabAt(QPoint p) const;
  QRect PageArea() const;
  QRect CloseButtonRect() const;
  QRect TabsButtonRect() const;
  TColor SheetColor(const TZKTabSheet* sheet) const;
  void AutoFitTabs();
  // The tabs pop-up menu as last built (for tests).
  QMenu* TabsMenu() const { return FTabsMenu; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  friend class TZKTabSheet;
  void AddPage(TZKTabSheet* page);
  void RemovePage(TZKTabSheet* page);
  void Realign();
  void RecomputeSlantIndent();
  // In tab-control mode the control is exactly the strip high.
  int TabControlHeight() const;
  void ApplyTabControlHeight();
  TZKTabStrip Strip() const;
  void ShowTabsPopup();
  void SetCloseState(unsigned state);
  void DrawTab(QPainter& p, const QRect& r, TZKTabSheet* page, bool active);
  void DrawCloseButton(QPainter& p);
  bool CloseButtonAllowed() const;
  // What a hover change of the page's tab repaints.
  QRect HotRect(const TZKTabSheet* page) const;
  void SheetZOrderChanged(TZKTabSheet* sheet);
  // No tab or button is under the mouse any more.
  void MouseLeft();

  std::vector<TZKTabSheet*> FPages;
  TZKTabSheet* FActivePage = nullptr;
  TZKTabSheet* FHotPage = nullptr;
  TZKTabSheet* FPressedPage = nullptr;
  ImageList* FImages = nullptr;
  QMenu* FTabsMenu = nullptr;
  bool FThemeUser = true;
  bool FThemeXP = false;
  bool FThemeWindows = false;
  bool FAutoFitTabs = true;
  bool FBackgroundWinColor = false;
  bool FIsTabControl = false;
  TColor FTabListColor = clBtnFace;
  bool FTabListThemed = false;
  int FIndent = 0;
  TPageOptions FOptions = 0;
  bool FShowTabs = true;
  TTabAlignment FTabAlignment = taCenter;
  int FTabHeight = 25;
  TTabPosition FTabPosition = tpTop;
  TTabSlant FTabSlant = slNone;
  TTabStyle FTabStyle = tsSystem;
  bool FLayoutDirty = true;
  bool FPopupButtonPressed = false;
  bool FPopupButtonHot = false;
  int FSlantIndent = 0;
  unsigned FCloseButtonState = 0;
  QRect FCloseTabRect;  // null: unset
  bool FDestroying = false;
};
