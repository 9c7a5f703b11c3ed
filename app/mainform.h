#pragma once

// The one main window: its life from creation to close (settings, first load
// of the bookmarks once the window is active and the event loop idle, caption,
// status line, the close sequence) and its commands (menus, tool bar, pop-up
// menu, short-cuts, the list's keys and colours). Main thread only.

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bookmarks/bookmarkview.h"
#include "checking/check.h"
#include "foundation/gui/mycolor.h"
#include "foundation/gui/mywindows.h"

class ImageList;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class TBookmark;
class TZKToolBar;
class TZKTree;
class TZKTreeItem;

class TfrmMain : public TMyForm<QMainWindow>, public TCheckWindow {
 public:
  // Runs the creation steps (folders, settings, list, menus); programFolder
  // "" is the real one, tests give a fake one.
  explicit TfrmMain(const std::string& programFolder = "");
  ~TfrmMain() override;

  // Lifecycle.
  void FormShow();
  void FormActivate();
  void FirstIdle();
  void ParseCommandLine();
  void UpdateCaption();
  void ShowStatus(const std::string& message);
  void ScaleForDpi();
  // The window went to another screen or its screen's DPI changed: the image
  // lists and pixel sizes follow when the DPI or the pixel ratio differ.
  void DpiChanged();
  bool FormCloseQuery();
  // The session or a terminal asked the program to end (SIGTERM, SIGHUP,
  // SIGINT): it closes as after a confirmed close, without asking; a dialog
  // open at that moment is cancelled first, and from then on no box waits for
  // an answer (its text goes to standard error and the error log).
  void CloseBySignal();

  // The check run's side of the window.
  QObject* CheckMessageTarget() override { return this; }
  TBookmarkView& CheckRows() override { return *FView; }
  void AllowListSort() override;
  // A run's progress texts reach the status line at most every
  // ProgressIntervalMs, the newest one; its empty texts (the run's start and
  // end) at once, and no progress text after them.
  void ShowStatusMessage(const std::string& text) override;
  void PressSortButton() override { pbSortClick(); }
  void PostCloseMessage() override;
  void SetBusyCursor(bool busy) override;
  int32_t ShowCheckSummary(const std::string& markup) override;

  // Commands.
  void UpdateControls() override;
  void PopupMenu1Popup();
  void cmbBrowserChange();
  void ActionCheckAllExecute();
  void mnuCheckSelectedBookmarksClick();
  void pbCancelClick();
  void pbSortClick();
  void mnuDoubleBookmarksClick();
  void pbCloseDuplicatesClick() { mnuDoubleBookmarksClick(); }
  void ActionFindExecute();
  void ActionFindNextExecute();
  void FindFirst(const std::string& text);
  TBookmark* SelectedBookmark() const;
  void OpenSelectedUrl();
  void mnuRightCopyClick();
  void ActionShowLogExecute();
  void EditDeleteBookmark();
  void mnuAddToExclusionListClick();
  void mnuOpenClick();
  void mnuExportClick();
  void mnuAlwaysOnTopClick();
  void mnuHelpContentsClick();
  void mnuHelpHomepageClick();
  void mnuAboutClick();
  void mnuExclusionListClick();
  void ShowBrowserExeDialog(const std::string& browserName);
  void mnuOpenWithChromeClick();
  void mnuOpenWithEdgeClick();
  void mnuOpenWithFirefoxClick();
  void mnuOpenWithBraveClick();
  void mnuOpenWithVivaldiClick();
  void vtBookmarksKeyDown(int& key, Qt::KeyboardModifiers shift);
  void vtBookmarksFormatCell(TZKTreeItem* e, bool rowSelected, int column, TColor& textColor,
                             bool& bold);

  // Whether the duplicates view is on (the check mark of "Find duplicates").
  bool InDuplicatesView() const;
  bool Activated() const { return FActivated; }
  bool FirstLoadDone() const { return FFirstLoadDone; }
  bool MaximizeOnActivate() const { return FMaximizeOnActivate; }

  QComboBox* cmbBrowser = nullptr;
  TZKTree* vtBookmarks = nullptr;
  TZKToolBar* ZKToolbar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* mnuDEBUG = nullptr;
  // The commands the window itself reaches, set where they are made; their
  // object names stay, for the skins and for tests that look them up.
  QAction* pbCheck = nullptr;
  QAction* pbCancel = nullptr;
  QAction* pbSort = nullptr;
  QAction* pbCloseDuplicates = nullptr;
  QAction* pbRemove = nullptr;
  QAction* pbVerify = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuExport = nullptr;
  QAction* mnuDoubleBookmarks = nullptr;
  QAction* mnuCheck = nullptr;
  QAction* mnuCheckSingle = nullptr;
  QAction* mnuAbort = nullptr;
  QAction* mnuSort = nullptr;
  QAction* mnuAlwaysOnTop = nullptr;
  QAction* mnuRightBrowse = nullptr;
  QAction* mnuRightDelete = nullptr;
  QAction* mnuAddToExclusionList = nullptr;
  QAction* mnuCheckSelectedBookmarks = nullptr;
  QAction* mnuRightCopy = nullptr;
  QAction* mnuRightShowLog = nullptr;

  int colImage = -1;
  int colName = -1;
  int colUrl = -1;
  int colStatus = -1;
  int colStatusText = -1;
  int colAbsolutePath = -1;
  int colFolder = -1;

  // Where the window reaches the parts attached to it; unset ones do nothing.
  // The check run (the scheduler), its abort, the result files of a source,
  // the helper program's clean-up, the browser integration.
  std::function<bool()> CheckRun;
  std::function<void()> AbortCheckRun;
  std::function<void(const std::string& source)> SaveResults;
  std::function<void(const std::string& source)> LoadResults;
  std::function<void(const std::string& source)> CloseResults;
  std::function<void()> CleanHelpers;
  std::function<void(const std::string& url)> OpenUrl;
  std::function<void(const std::string& name, const std::string& url)> FindBookmark;
  // The open-file dialog (initial folder, "description|patterns" filter).
  std::function<std::string(const std::string& folder, const std::string& filter)> OpenFileDialog;
  // The export's save-file dialog (owner, initial folder, filter); unset: the real one.
  std::function<std::string(QWidget* owner, const std::string& folder, const std::string& filter)>
      SaveFileDialog;
  // How long a confirmed close waits for a run to end.
  int32_t CloseWaitMs = 5000;
  int32_t ProgressIntervalMs = 100;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void SetTexts();
  void BuildMenus();
  void BuildToolBar();
  void BuildList();
  void BuildImageLists();
  QAction* Act(const char* name, const std::string& text, void (TfrmMain::*handler)());
  void SelectAlone(TZKTreeItem* e);
  void WaitForModifiersUp();
  void LoadAndShowSource();
  void ReloadSource();
  void PutStatus(const std::string& message);
  void ProgressIntervalEnded();
  // The close's end of the run: its helpers, temp and the helpers' folders.
  void RemoveRunsTraces();

  // The list's state images (12), the 16-pixel list (no designed images) and
  // the tool bar's icons (24), each rebuilt for the screen from its designed twin.
  ImageList* ImageList12 = nullptr;
  ImageList* ImageList12_SAV = nullptr;
  ImageList* ImageList16 = nullptr;
  ImageList* ImageList16_SAV = nullptr;
  ImageList* ImageList24 = nullptr;
  ImageList* ImageList24_SAV = nullptr;
  std::unique_ptr<TBookmarkView> FView;
  std::unique_ptr<TMyCheck> FCheck;
  // Runs while a progress text shown lately holds the status line; the
  // newest text that came meanwhile waits for its end.
  QTimer* FProgressTimer = nullptr;
  std::optional<std::string> FPendingProgress;
  bool FInFirstIdle = false;
  bool FImageListsSaved = false;
  bool FActivated = false;
  bool FMaximizeOnActivate = false;
  bool FFirstLoadDone = false;
  bool FInCloseQuery = false;
  bool FCloseWithoutAsking = false;
  bool FMade = false;  // past its creation: a close can run
  bool FShown = false;
  // What the window was last scaled for, and its screen's DPI signal.
  int FScaledDpi = 0;
  qreal FScaledRatio = 0;
  QMetaObject::Connection FScreenDpi;
};

extern TfrmMain* frmMain;
extern bool MainAlwaysOnTop;

// The help page and the home page.
inline constexpr const char* kHelpUrl = "https://www.korvel.example/morvane/help/";
inline constexpr const char* kHomepageUrl = "https://www.korvel.example/morvane/";

// The caption for the portable flag and the loaded file name.
std::string MainCaption(bool portable, const std::string& fileName);
