/*
 * Builds and runs the main window: the bookmark list with its status bar, the tool bar with the
 * source chooser, the menus, the short-cuts and the drawn images. The constructor wires the
 * bookmark module's UI hooks, the check object and the callbacks that save results. The first show
 * places the window from the settings file and reads the command line. The first idle moment after
 * the first activation loads the chosen source. Commands work through the shared AppState and
 * Bookmarks, and the close may abort a running check and wait for it to end.
 */
#include "app/mainform.h"

#include "bookmarks/gui/bookmarktreeview.h"

#include "tracing/gui/myexcepthandler.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <csignal>

#include "app/browserremote.h"
#include "app/dlg_about.h"
#include "app/dlg_browserexe.h"
#include "app/dlg_csv_fields.h"
#include "app/dlg_exclusions.h"
#include "app/dlg_export.h"
#include "app/dlg_find.h"
#include "app/dlg_log.h"
#include "app/duplicatesview.h"
#include "app/settings.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/browserprofiles.h"
#include "checking/helperrun.h"
#include "checking/laststatus.h"
#include "components/mytaskdialog.h"
#include "components/zktoolbar.h"
#include "components/zktree.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mystringlist.h"
#include "foundation/mytool.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "tracing/myversion.h"

// Set by the constructor and cleared by the destructor; main's close-signal handler tests it
// before calling CloseBySignal.
TfrmMain* frmMain = nullptr;
// Mirrors the Always on Top check mark; it is read from the settings at the first idle moment and
// flipped by its menu command.
bool MainAlwaysOnTop = false;

namespace {

// The order in which the sources fill the source chooser, so an index in the chooser is an index
// into this table.
const char* const kSourceNames[] = {kSourceChrome,  kSourceEdge,    kSourceBrave,
                                    kSourceVivaldi, kSourceFirefox, kSourceText,
                                    kSourceCsv,     kSourceTab,     kSourceHtml};

// Splits at the last '/' only: "/home/u/b.json" gives "/home/u", while a name without a slash
// gives "" and so does "/b".
std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- caption ---------------------------------------------------------------

std::string MainCaption(bool portable, const std::string& fileName) {
  // The caption is the name and version, a portable mark, nine blanks, and then the file name in
  // brackets unless the name is empty or "-1".
  std::string caption = std::string("ZK-Morvane ") + MyProductVersion();
  if (portable) caption += " / Portable";
  caption += std::string(9, ' ');
  if (fileName.empty() || fileName == "-1") return caption;
  const QList<uint> chars = QString::fromStdString(fileName).toUcs4();
  std::string name = fileName;
  // Counted in code points, not bytes, so a cut never splits a character. Example: a 100-character
  // name becomes its first 20 characters, five dots and its last 41, 66 characters in all.
  if (chars.size() > 80) {
    auto part = [&chars](qsizetype from, qsizetype count) {
      return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + from), count)
          .toStdString();
    };
    name = part(0, 20) + "....." + part(chars.size() - 41, 41);
  }
  return caption + "[" + name + "]";
}

// ---- creation ------------------------------------------------------------

TfrmMain::TfrmMain(const std::string& programFolder) : TMyForm<QMainWindow>(nullptr) {
  MY_TRACE("FormCreate");
  frmMain = this;
  MyForm_SetMainForm(this);
  setObjectName("frmMain");
  // The window is a stack object in main, so closing it must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The application title. Only the name: on X11 Qt appends a display name
  // that was set to every window's caption.
  QApplication::setApplicationName("ZK-Morvane");

  // BuildImageLists comes first because BuildList hands ImageList12 to the list. BuildList comes
  // before BuildMenus, which attaches the context menu to the list's view.
  BuildImageLists();
  BuildList();
  BuildToolBar();
  BuildMenus();
  // Any index change these additions cause is ignored by cmbBrowserChange, which returns until the
  // first activation.
  for (const char* name : kSourceNames) cmbBrowser->addItem(QString::fromUtf8(name));

  if (programFolder.empty())
    InitAppFolders();
  else
    InitAppFolders(programFolder);
  // An error log that is not its user's own, in a folder where it cannot be
  // replaced, is neither read nor written: there is none this run.
  const std::string errorLog = AppState.DataFolder + "/" + kMyErrorLogName;
  if (!MyFile_IsUnread(errorLog)) {
    if (MyExcept) MyExcept->SetErrorLogFile(errorLog);
    MyFile_DeleteIfOlder(errorLog, 7);
  } else if (MyExcept) {
    MyExcept->SetErrorLogFile("");
  }
  // The form's exception-handler component: trace thread and its window; the
  // main program keeps the auto-continue and the frozen-program limit off.
  (new TMyExceptHandler(this))->Loaded();

  // The tree view wraps the list and becomes the bookmark module's view; the destructor unsets it
  // before FView is freed.
  FView = std::make_unique<TBookmarkTreeView>(*vtBookmarks);
  SetBookmarkView(FView.get());
  // Through these hooks the bookmark module asks the window for the current source, a file to
  // open, CSV or tab field choices and the busy cursor. Each lambda captures this, so
  // BookmarkUi_Clear in the destructor drops them.
  TBookmarkUiHooks hooks;
  hooks.currentSource = [this] { return cmbBrowser->currentText().toStdString(); };
  hooks.openFile = [this](const std::string& folder, const std::string& filter) {
    return OpenFileDialog(folder, filter);
  };
  hooks.fileChanged = [this] { UpdateCaption(); };
  hooks.csvFieldIndex = [this](const std::string& text) {
    TdlgCsvFields dialog(this, text);
    dialog.exec();
    return dialog.FieldIndex;
  };
  hooks.tabFieldIndex = [this](const std::string& text) {
    TdlgTabFields dialog(this, text);
    dialog.exec();
    return dialog.FieldIndex;
  };
  hooks.takeLastStatus = TakeLastStatus;
  hooks.busyCursor = [](bool busy) { MySetCursor(busy ? 1 : 0); };
  BookmarkUi_Install(hooks);
  // OpenFileDialog is a replaceable member, and the openFile hook calls whatever it holds at the
  // time of the call.
  OpenFileDialog = [this](const std::string& folder, const std::string& filter) {
    return MyDialog_OpenFile(this, folder, filter, true);
  };

  // A source change keeps the list's results; the close keeps stored results
  // when the list could not be read.
  SaveResults = SaveLastStatus;
  CloseResults = SaveLastStatusIfListed;
  LoadResults = LoadLastStatus;

  LoadSettings();
  SetTexts();
  CreateBookmarkList();
  // The window owns the check object. MyCheck is the shared pointer others use, and the destructor
  // resets it only if it still points here.
  FCheck = std::make_unique<TMyCheck>(this);
  MyCheck = FCheck.get();
  MyCheck->MyInit();
  // The check callbacks go through MyCheck at call time rather than holding the object.
  CheckRun = [] { return MyCheck->CheckBookmarks(); };
  AbortCheckRun = [] { MyCheck->CheckAbort(); };
  CleanHelpers = [] {
    KillHelperProcesses();
    CleanHelperCache(true);
  };
  // Helper processes and their cache are cleaned before the first check can start one.
  CleanHelpers();
  StopHelperStarts(false);
  OpenUrl = [this](const std::string& url) {
    OpenInBrowser(cmbBrowser->currentText().toStdString(), url);
  };
  FindBookmark = [this](const std::string& name, const std::string& url) {
    FindInBrowser(cmbBrowser->currentText().toStdString(), name, url);
  };
  // The Close button is shown only while the duplicates view is on; mnuDoubleBookmarksClick
  // switches it.
  pbCloseDuplicates->setVisible(false);
  mnuDEBUG->menuAction()->setVisible(false);
  // FMade tells CloseBySignal that a close can now be posted. Before this point a signal only sets
  // FCloseWithoutAsking, which is handled just below.
  FMade = true;
  // A signal while the window was being made (its start waits for helpers
  // with pending events handled) closes it now that there is one to close.
  if (FCloseWithoutAsking) PostCloseMessage();
}

TfrmMain::~TfrmMain() {
  MY_TRACE("FormDestroy");
  // MyFree runs while the window and the bookmarks still exist.
  if (FCheck) FCheck->MyFree();
  if (MyCheck == FCheck.get()) MyCheck = nullptr;
  FCheck.reset();
  // The rows, cleared with the bookmarks, show the bookmarks' texts where they lie.
  FreeBookmarks();
  // The view pointer and the hooks both refer to this window and are dropped before it goes.
  SetBookmarkView(nullptr);
  BookmarkUi_Clear();
  FreeAppState();
  // Cleared only if they still point here, so a newer window keeps its registration.
  if (frmMain == this) frmMain = nullptr;
  if (MyForm_MainForm() == this) MyForm_SetMainForm(nullptr);
}

void TfrmMain::BuildList() {
  vtBookmarks = new TZKTree(this);
  vtBookmarks->setObjectName("vtBookmarks");
  vtBookmarks->SetImages(ImageList12);
  // The image column has a fixed width, which FormShow and ScaleForDpi set again from the DPI.
  vtBookmarks->AddColumn({.Name = "colImage", .Caption = "", .Width = 20, .Fixed = true});
  vtBookmarks->AddColumn({"colName", "Name", 140});
  vtBookmarks->AddColumn({"colUrl", "URL", 120});
  vtBookmarks->AddColumn({"colStatus", "Error", 100});
  vtBookmarks->AddColumn({"colStatusText", "Status", 200});
  vtBookmarks->AddColumn({"colAbsolutePath", "Absolute Path", 200});
  vtBookmarks->AddColumn({"colFolder", "Folder", 200});
  // Binds each column member to the column of the same name; SetTexts skips any member left
  // negative.
  vtBookmarks->aaa_OnInitColumnVariables = [this](QObject*) {
    vtBookmarks->InitColumnVariable(colImage, "colImage");
    vtBookmarks->InitColumnVariable(colName, "colName");
    vtBookmarks->InitColumnVariable(colUrl, "colUrl");
    vtBookmarks->InitColumnVariable(colStatus, "colStatus");
    vtBookmarks->InitColumnVariable(colStatusText, "colStatusText");
    vtBookmarks->InitColumnVariable(colAbsolutePath, "colAbsolutePath");
    vtBookmarks->InitColumnVariable(colFolder, "colFolder");
  };
  vtBookmarks->SetMultiSelect(true);
  vtBookmarks->SetAllowSort(true);
  vtBookmarks->Loaded();
  // Double-click and Enter both open the selected address, while Ctrl+Enter edits instead.
  vtBookmarks->OnDblClick = [this](QObject*) { OpenSelectedUrl(); };
  vtBookmarks->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
    vtBookmarksKeyDown(key, shift);
  };
  vtBookmarks->OnFormatCell = [this](QObject*, TZKTreeItem* e, bool rowSelected, int column,
                                     TColor& textColor, bool& bold) {
    vtBookmarksFormatCell(e, rowSelected, column, textColor, bold);
  };
  setCentralWidget(vtBookmarks->Widget());

  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  StatusPanel0 = new QLabel(bar);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(150);
  StatusPanel1 = new QLabel(bar);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(200);
  bar->addWidget(StatusPanel0);
  bar->addWidget(StatusPanel1, 1);
  setStatusBar(bar);
  // Single-shot: each expiry shows at most one pending progress text and restarts the timer only
  // then.
  FProgressTimer = new QTimer(this);
  FProgressTimer->setSingleShot(true);
  connect(FProgressTimer, &QTimer::timeout, this, [this] { ProgressIntervalEnded(); });
}

QAction* TfrmMain::Act(const char* name, const std::string& text, void (TfrmMain::*handler)()) {
  auto* a = new QAction(QString::fromStdString(text), this);
  a->setObjectName(name);
  // A null handler gives an action with no connection, for items that are connected separately or
  // not at all.
  if (handler) connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  return a;
}

void TfrmMain::BuildToolBar() {
  ZKToolbar1 = new TZKToolBar(this);
  ZKToolbar1->setObjectName("ZKToolbar1");
  ZKToolbar1->setMovable(false);
  ZKToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(ZKToolbar1);

  cmbBrowser = new QComboBox(ZKToolbar1);
  cmbBrowser->setObjectName("cmbBrowser");
  // The placeholder shows while no source is selected, at index -1, which UpdateControls reads as
  // no source.
  cmbBrowser->setPlaceholderText("<Select source>");
  cmbBrowser->setMaxVisibleItems(20);
  cmbBrowser->setMinimumContentsLength(18);
  // Every index change, by the user or by the program, reaches cmbBrowserChange, which filters out
  // the early and busy ones.
  connect(cmbBrowser, &QComboBox::currentIndexChanged, this, [this] { cmbBrowserChange(); });
  ZKToolbar1->addWidget(cmbBrowser);
  ZKToolbar1->addSeparator();
  auto tool = [this](const char* name, const char* caption, const char* hint,
                     void (TfrmMain::*handler)()) {
    QAction* a = Act(name, caption, handler);
    if (*hint) a->setToolTip(hint);
    ZKToolbar1->addAction(a);
    return a;
  };
  pbCheck = tool("pbCheck", "Check", "Check pages", &TfrmMain::ActionCheckAllExecute);
  // The Abort button has no caption, only its hint and its icon.
  pbCancel = tool("pbCancel", "", "Abort", &TfrmMain::pbCancelClick);
  ZKToolbar1->addSeparator();
  pbSort = tool("pbSort", "Sort", "Sort errors to top", &TfrmMain::pbSortClick);
  ZKToolbar1->addSeparator();
  pbCloseDuplicates = tool("pbCloseDuplicates", "Close", "", &TfrmMain::pbCloseDuplicatesClick);
  ZKToolbar1->addSeparator();
  pbRemove = tool("pbRemove", "Edit/Delete", "", &TfrmMain::EditDeleteBookmark);
  pbVerify = tool("pbVerify", "Open URL", "", &TfrmMain::OpenSelectedUrl);
}

void TfrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu2");
  auto menu = [bar](const char* name, const char* text) {
    QMenu* m = bar->addMenu(text);
    m->setObjectName(name);
    return m;
  };
  QMenu* file = menu("mnuFile", "File");
  mnuOpen = Act("mnuOpen", "Open file...", &TfrmMain::mnuOpenClick);
  file->addAction(mnuOpen);
  file->addSeparator();
  mnuExport = Act("mnuExport", "Export to file...", &TfrmMain::mnuExportClick);
  file->addAction(mnuExport);
  file->addSeparator();
  // Exit goes through close, so it passes FormCloseQuery just as the close box does.
  QAction* mnuExit = Act("mnuExit", "Exit", nullptr);
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);
  file->addAction(mnuExit);

  QMenu* tools = menu("mnuFind", "Tools");
  tools->addAction(Act("mnuFindFirst", "Find...\tCtrl+F", &TfrmMain::ActionFindExecute));
  tools->addAction(Act("mnuFindNext", "Find next\tF3", &TfrmMain::ActionFindNextExecute));
  tools->addSeparator();
  mnuDoubleBookmarks = Act("mnuDoubleBookmarks", "Find duplicates", nullptr);
  mnuDoubleBookmarks->setCheckable(true);
  // The handler sets the check mark itself; the toggle Qt made is undone first.
  connect(mnuDoubleBookmarks, &QAction::triggered, this, [this](bool checked) {
    // Example: the mark was off, so Qt turns it on and passes true. It is set back to off, and
    // mnuDoubleBookmarksClick reads off as entering the view and turns it on.
    mnuDoubleBookmarks->setChecked(!checked);
    mnuDoubleBookmarksClick();
  });
  tools->addAction(mnuDoubleBookmarks);

  QMenu* check = menu("mnuBookmarks", "Check");
  mnuCheck = Act("mnuCheck", "Check pages\tF9", &TfrmMain::ActionCheckAllExecute);
  check->addAction(mnuCheck);
  mnuCheckSingle = Act("mnuCheckSingle", "Check selected pages\tCtrl+K",
                       &TfrmMain::mnuCheckSelectedBookmarksClick);
  check->addAction(mnuCheckSingle);
  mnuAbort = Act("mnuAbort", "Abort", &TfrmMain::pbCancelClick);
  check->addAction(mnuAbort);
  check->addSeparator();
  mnuSort = Act("mnuSort", "Sort errors to top", &TfrmMain::pbSortClick);
  check->addAction(mnuSort);

  QMenu* options = menu("mnuOptions", "Options");
  mnuAlwaysOnTop = Act("mnuAlwaysOnTop", "Always on Top", &TfrmMain::mnuAlwaysOnTopClick);
  mnuAlwaysOnTop->setCheckable(true);
  options->addAction(mnuAlwaysOnTop);
  options->addSeparator();
  options->addAction(
      Act("mnuExclusionList", "Exclusion List...", &TfrmMain::mnuExclusionListClick));
  options->addSeparator();
  // These entries open the browser-program dialog for the named source; they do not change the
  // source.
  QMenu* openWith = options->addMenu("Browser EXE");
  openWith->setObjectName("mnuOptionsOpenWith");
  openWith->addAction(Act("mnuOpenWithChrome", "Chrome", &TfrmMain::mnuOpenWithChromeClick));
  openWith->addAction(Act("mnuOpenWithEdge", "Edge", &TfrmMain::mnuOpenWithEdgeClick));
  openWith->addAction(Act("mnuOpenWithFirefox", "Firefox", &TfrmMain::mnuOpenWithFirefoxClick));
  openWith->addAction(Act("mnuOpenWithBrave", "Brave", &TfrmMain::mnuOpenWithBraveClick));
  openWith->addAction(Act("mnuOpenWithVivaldi", "Vivaldi", &TfrmMain::mnuOpenWithVivaldiClick));

  QMenu* help = menu("mnuHelp", "Help");
  help->addAction(Act("mnuHelpContents", "Help\tF1", &TfrmMain::mnuHelpContentsClick));
  help->addAction(Act("mnuHelpHomepage", "Homepage", &TfrmMain::mnuHelpHomepageClick));
  help->addSeparator();
  help->addAction(Act("mnuAbout", "About...", &TfrmMain::mnuAboutClick));

  mnuDEBUG = menu("mnuDEBUG", "_____DEBUG");
  QAction* leak = mnuDEBUG->addAction("MemoryLeak");
  leak->setObjectName("mnuDebug_MemoryLeak");
  // Test entries of the crash reporter: a list never freed, a fatal fault.
  connect(leak, &QAction::triggered, this, [] { (void)new TStringList(); });
  mnuDEBUG->addSeparator();
  QAction* crash = mnuDEBUG->addAction("Crash");
  crash->setObjectName("mnuDebugCrash");
  connect(crash, &QAction::triggered, this, [] { std::raise(SIGSEGV); });

  // Each short-cut is attached once: the same sequence on two actions fires neither.
  auto shortcut = [this](const char* name, const QKeySequence& keys, void (TfrmMain::*handler)()) {
    // The menu texts only show the keys after a tab; these window-level actions are what the keys
    // actually trigger.
    QAction* a = Act(name, "", handler);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  };
  shortcut("ActionFind", QKeySequence(Qt::CTRL | Qt::Key_F), &TfrmMain::ActionFindExecute);
  shortcut("ActionFindNext", QKeySequence(Qt::Key_F3), &TfrmMain::ActionFindNextExecute);
  shortcut("ActionHelp", QKeySequence(Qt::Key_F1), &TfrmMain::mnuHelpContentsClick);
  shortcut("ActionCheckAll", QKeySequence(Qt::Key_F9), &TfrmMain::ActionCheckAllExecute);
  shortcut("ActionShowLog", QKeySequence(Qt::CTRL | Qt::Key_L), &TfrmMain::ActionShowLogExecute);
  shortcut("ActionDEBUG", QKeySequence(Qt::CTRL | Qt::Key_D), nullptr);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  mnuRightBrowse = Act("mnuRightBrowse", "Open URL\tEnter", &TfrmMain::OpenSelectedUrl);
  PopupMenu1->addAction(mnuRightBrowse);
  mnuRightDelete = Act("mnuRightDelete", "Edit/Delete\tCtrl+Enter", &TfrmMain::EditDeleteBookmark);
  PopupMenu1->addAction(mnuRightDelete);
  mnuAddToExclusionList =
      Act("mnuAddToExclusionList", "Exclude from checks", &TfrmMain::mnuAddToExclusionListClick);
  PopupMenu1->addAction(mnuAddToExclusionList);
  PopupMenu1->addSeparator();
  mnuCheckSelectedBookmarks = Act("mnuCheckSelectedBookmarks", "Check selected pages\tCtrl+K",
                                  &TfrmMain::mnuCheckSelectedBookmarksClick);
  PopupMenu1->addAction(mnuCheckSelectedBookmarks);
  PopupMenu1->addSeparator();
  mnuRightCopy = Act("mnuRightCopy", "Copy URL to Clipboard\tCtrl+C", &TfrmMain::mnuRightCopyClick);
  PopupMenu1->addAction(mnuRightCopy);
  PopupMenu1->addSeparator();
  mnuRightShowLog = Act("mnuRightShowLog", "Show Log...\tCtrl+L", &TfrmMain::ActionShowLogExecute);
  PopupMenu1->addAction(mnuRightShowLog);
  // The context menu's entries are enabled anew each time it opens, from the selection and the
  // current state.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  QWidget* view = vtBookmarks->VT();
  // A right-click on the list's inner view opens the menu at the clicked point, mapped to screen
  // coordinates.
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { PopupMenu1->popup(view->mapToGlobal(pos)); });
}

void TfrmMain::SetTexts() {
  const char* headers[] = {"", "Name", "URL", "Error", "Status", "Absolute Path", "Folder"};
  const int columns[] = {colImage,      colName,         colUrl,   colStatus,
                         colStatusText, colAbsolutePath, colFolder};
  // Seven headers for seven column members, in the same order; a member still negative has no
  // column and is skipped.
  for (int i = 0; i < 7; ++i)
    if (columns[i] >= 0) vtBookmarks->SetColumnCaption(columns[i], Translate(headers[i]));
}

// ---- show, activate, first idle ----------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
  TMyForm<QMainWindow>::showEvent(event);
  // Only the first show runs FormShow. Later shows, such as the one after the always-on-top flag
  // changes, skip it.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmMain::FormShow() {
  MY_TRACE("FormShow");
  ScaleForDpi();
  // The DPI watch follows the window: when it moves to another screen, the old connection is
  // dropped, the new screen's signal is connected and the scale is checked.
  if (QWindow* handle = windowHandle()) {
    auto watch = [this](QScreen* screen) {
      disconnect(FScreenDpi);
      if (screen)
        FScreenDpi =
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { DpiChanged(); });
    };
    watch(handle->screen());
    connect(handle, &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
      watch(screen);
      DpiChanged();
    });
  }
  // Example of the defaults: with no saved values, a size of 800 by 600 after scaling and a 1920
  // by 1080 primary screen at 0,0, the window is centred at 560,240.
  TMyIniFile ini(SettingsFileName());
  const QRect screen = MyScreen_Info(this).Primary;
  const int w = ini.ReadInteger("Window", "width", MyDpi_Scale(800));
  const int h = ini.ReadInteger("Window", "height", MyDpi_Scale(600));
  const int left = ini.ReadInteger("Window", "left", screen.left() + (screen.width() - w) / 2);
  const int top = ini.ReadInteger("Window", "top", screen.top() + (screen.height() - h) / 2);
  // Kept on the screen and no larger than it, whatever the file says or the
  // screen's scale makes of the default; what is saved at close then fits too.
  // The place is the client area's: an X11 window manager puts a new window's
  // client where it asks (static gravity) and builds the frame around it.
  setGeometry(MyForm_FitOnScreen(this, left, top, w, h));
  // A saved state of 2 maximizes the window, but only at its first activation, in FormActivate.
  FMaximizeOnActivate = ini.ReadInteger("Window", "state", -1) == 2;
  // Saved widths are loaded first, and then the image column is forced back to its DPI width
  // whatever the file said.
  vtBookmarks->LoadColumnWidths(SettingsFileName(), "MainWindow");
  vtBookmarks->SetColumnWidth(colImage, MyDpi_Scale(20));
  UpdateCaption();
  UpdateControls();
  ShowStatus("");
  // Parsed last, once the chooser and controls are ready; the file it names is loaded only at the
  // first idle moment.
  ParseCommandLine();
}

void TfrmMain::changeEvent(QEvent* event) {
  TMyForm<QMainWindow>::changeEvent(event);
  // Only changes that make the window active count; deactivations and other changes pass straight
  // through.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  const bool first = !FActivated;
  FormActivate();
  // The first idle moment after the first activation.
  if (first) QTimer::singleShot(0, this, [this] { FirstIdle(); });
}

void TfrmMain::FormActivate() {
  // Runs on every activation but maximizes only once, at the first.
  if (!FActivated && FMaximizeOnActivate) {
    FMaximizeOnActivate = false;
    showMaximized();
  }
  FActivated = true;
}

void TfrmMain::FirstIdle() {
  // Re-entry guard: a nested call returns at once, and the Clear member resets the flag on every
  // way out.
  if (FInFirstIdle) return;
  FInFirstIdle = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{FInFirstIdle};
  // Also does nothing after the first load, so the source is loaded only once.
  if (!FActivated || FFirstLoadDone) return;
  MY_TRACE("FirstIdle");
  FFirstLoadDone = true;
  LoadAndShowSource();

  TMyIniFile ini(SettingsFileName());
  MainAlwaysOnTop = ini.ReadBool("General", "AlwaysOnTop", false);
  mnuAlwaysOnTop->setChecked(MainAlwaysOnTop);
  // Setting the flag hides the window, hence the show after it.
  if (MainAlwaysOnTop) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
  // The command-line check runs once, after the source is loaded, and the switch is cleared first
  // so it cannot run again.
  if (AppState.CmdLineCheck) {
    AppState.CmdLineCheck = false;
    ActionCheckAllExecute();
  }
}

void TfrmMain::ParseCommandLine() {
  std::string text = MyCmdLine();
  const std::string file = MyGetKeyValue(text, "File");
  // Without a File value naming an existing file, the command line changes nothing, and the check
  // and exit switches are ignored as well.
  if (file.empty() || !BookmarkFile_Exists(file)) return;
  // The HTML source is selected for the file; since the window has not been activated yet, this is
  // not handled as a source change.
  cmbBrowser->setCurrentText(QString::fromUtf8(kSourceHtml));
  CheckFile->Source.clear();
  AppState.CmdLineFile = file;
  // The file's value is out of the text, so a path holding "check" is no switch.
  AppState.CmdLineCheck = MyCmdLine_Switch(text, "check");
  AppState.CmdLineExit = MyCmdLine_Switch(text, "exit");
}

void TfrmMain::UpdateCaption() {
  setWindowTitle(QString::fromStdString(MainCaption(AppState.Portable, CheckFile->FileName)));
}

void TfrmMain::ShowStatus(const std::string& message) {
  // A direct status stops the timer and drops any pending progress text, so a late progress text
  // cannot overwrite it.
  FProgressTimer->stop();
  FPendingProgress.reset();
  PutStatus(message);
}

// Each text the label shows lays out the status bar and the whole window
// again; two progress texts a check cost more than the check's own work.
void TfrmMain::ShowStatusMessage(const std::string& text) {
  if (text.empty()) {
    ShowStatus(text);
  } else if (FProgressTimer->isActive()) {
    FPendingProgress = text;
  } else {
    PutStatus(text);
    FProgressTimer->start(ProgressIntervalMs);
  }
}

void TfrmMain::ProgressIntervalEnded() {
  // If no text arrived during the interval, the timer stays off and the next text shows at once.
  if (!FPendingProgress) return;
  PutStatus(*FPendingProgress);
  FPendingProgress.reset();
  FProgressTimer->start(ProgressIntervalMs);
}

void TfrmMain::PutStatus(const std::string& message) {
  // The count is of the bookmark list, not of the rows shown, so the duplicates view still shows
  // the full count.
  const size_t count = Bookmarks ? Bookmarks->size() : 0;
  StatusPanel0->setText(
      QString::fromStdString(Translate("Bookmarks:") + " " + std::to_string(count)));
  StatusPanel1->setText(QString::fromStdString(message.empty() ? Translate("OK") : message));
}

// The designed images: the list's states (0 normal, 1 checking, 2 waiting,
// 3 first of a duplicate group, 4 further duplicate) and the tool buttons'.
void TfrmMain::BuildImageLists() {
  ImageList12 = new ImageList(12, 12, this);
  ImageList12_SAV = new ImageList(12, 12, this);
  ImageList16 = new ImageList(16, 16, this);
  ImageList16_SAV = new ImageList(16, 16, this);
  ImageList24 = new ImageList(24, 24, this);
  ImageList24_SAV = new ImageList(24, 24, this);
  // Drawn large so the rescaled images stay sharp.
  auto state = [](QColor color, bool round, bool filled) {
    // Example: each state image is a 40-pixel shape at 12,12 inside a 64-pixel square, drawn with
    // a 6-pixel pen and later scaled down to 12 pixels.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    // An invalid colour leaves image 0, the normal state, fully transparent.
    if (color.isValid()) {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(color, 6));
      p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
      const QRect r(12, 12, 40, 40);
      if (round)
        p.drawEllipse(r);
      else
        p.drawRoundedRect(r, 6, 6);
    }
    return QIcon(pm);
  };
  ImageList12->Add(state(QColor(), false, false));
  ImageList12->Add(state(QColor(0, 120, 215), true, true));
  ImageList12->Add(state(QColor(128, 128, 128), true, false));
  ImageList12->Add(state(QColor(230, 120, 0), false, true));
  ImageList12->Add(state(QColor(230, 120, 0), false, false));
  QStyle* st = style();
  // The six tool icons come in the order of the tool buttons, Check to Open URL, and ScaleForDpi
  // assigns them by index.
  for (QStyle::StandardPixmap icon :
       {QStyle::SP_MediaPlay, QStyle::SP_BrowserStop, QStyle::SP_ArrowUp,
        QStyle::SP_DialogCloseButton, QStyle::SP_TrashIcon, QStyle::SP_ArrowRight})
    ImageList24->Add(st->standardIcon(icon));
}

void TfrmMain::ScaleForDpi() {
  MyForm_Setup(this);
  // The first call keeps the designed images; every call rebuilds from them.
  MyImageList_Rescale(*ImageList12, *ImageList12_SAV, 12);
  MyImageList_Rescale(*ImageList16, *ImageList16_SAV, 16);
  MyImageList_Rescale(*ImageList24, *ImageList24_SAV, 24);
  FImageListsSaved = true;
  ZKToolbar1->setIconSize(QSize(ImageList24->Width(), ImageList24->Height()));
  QAction* const tools[] = {pbCheck, pbCancel, pbSort, pbCloseDuplicates, pbRemove, pbVerify};
  // Six actions and six icons: the index pairs each button with the icon added at its place in
  // BuildImageLists.
  for (int i = 0; i < 6; ++i) tools[i]->setIcon(ImageList24->Icon(i));
  vtBookmarks->SetColumnWidth(colImage, MyDpi_Scale(20));
  MyForm_SetDarkMode(this, false);
  // The DPI and device pixel ratio are remembered so that DpiChanged can skip a signal that
  // changed neither.
  FScaledDpi = MyDpi_PixelsPerInch();
  FScaledRatio = devicePixelRatioF();
}

void TfrmMain::DpiChanged() {
  MY_TRACE("DpiChanged");
  // Qt moves and sizes the window in logical pixels itself.
  if (MyDpi_PixelsPerInch() == FScaledDpi && devicePixelRatioF() == FScaledRatio) return;
  ScaleForDpi();
}

// ---- close -------------------------------------------------------------------

bool TfrmMain::FormCloseQuery() {
  MY_TRACE("FormCloseQuery");
  // A close asked for while this one waits for its question or its run joins it.
  if (FInCloseQuery) return false;
  FInCloseQuery = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{FInCloseQuery};
  if (AppState.Checking) {
    // After a signal the answer is taken as yes without showing a box; otherwise any answer but
    // Yes keeps the window open.
    const int32_t answer = FCloseWithoutAsking
                               ? MY_IDYES
                               : MyMsgBox_YesNoCancel(Translate(
                                     "A check is currently running.\r\n\r\nClose ZK-Morvane now?"));
    // A signal while the question was open cancelled it and closes all the same.
    if (answer != MY_IDYES && !FCloseWithoutAsking) return false;
    // Abort is requested and the Abort button disabled, so it cannot be pressed again while the
    // close waits.
    SetAbort(true);
    pbCancel->setEnabled(false);
    // Pending events are handled so that the check threads can report and end.
    if (!MyWaitFor([] { return !AppState.Checking; }, CloseWaitMs)) {
      // Unsaved, but nothing of the run left behind.
      RemoveRunsTraces();
      // If the check has not ended within CloseWaitMs, the process ends here with status 0,
      // skipping the settings, the results and all destructors.
      _exit(0);
    }
  }
  // Results are kept for the current source, then the settings are saved, then the run's temporary
  // folders are removed; only after that may the close go ahead.
  if (CloseResults) CloseResults(cmbBrowser->currentText().toStdString());
  SaveSettings();
  RemoveRunsTraces();
  return true;
}

void TfrmMain::RemoveRunsTraces() {
  // The helpers end before their folders go: one still starting would write
  // into temp again, and a check thread still going would start another.
  StopHelperStarts(true);
  if (CleanHelpers) CleanHelpers();
  MyDir_DeleteTree(AppState.TempFolder, true);
  MyDir_DeleteTree(AppState.EdgeDataFolder, true);
}

void TfrmMain::CloseBySignal() {
  MY_TRACE("CloseBySignal");
  FCloseWithoutAsking = true;
  // Nobody may be there to answer: a box that waited would keep the close
  // from its end (the save, temp, the helpers' folder), so from here on no
  // message or question waits, and each open dialog's loop returns with no
  // answer; the close runs once they have.
  MyUi_SetNobodyAnswers(true);
  MyDialogs_EndAll();
  // Before the window is made, or while a close query is already running, only the flag is set:
  // the constructor posts the close itself, and the running query reads the flag.
  if (FMade && !FInCloseQuery) PostCloseMessage();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  MY_TRACE("FormClose");
  if (MyExcept) MyExcept->SetTerminateSilently();
}

void TfrmMain::customEvent(QEvent* event) {
  // The check message: one check starts per posted event.
  if (MyCheck && MyCheck->HandleCheckEvent(event)) return;
  TMyForm<QMainWindow>::customEvent(event);
}

void TfrmMain::PostCloseMessage() {
  // Posted rather than called, so the close runs from the event loop after the current handler
  // returns.
  QTimer::singleShot(0, this, [this] { close(); });
}

void TfrmMain::AllowListSort() { vtBookmarks->SetAllowSort(true); }

void TfrmMain::SetBusyCursor(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

int32_t TfrmMain::ShowCheckSummary(const std::string& markup) {
  return MyTaskDialog_Choice("", markup, {Translate("OK"), Translate("Exit")});
}

// ---- enabled state -------------------------------------------------------------

bool TfrmMain::InDuplicatesView() const { return mnuDoubleBookmarks->isChecked(); }

void TfrmMain::UpdateControls() {
  const bool checking = AppState.Checking;
  const bool rows = vtBookmarks->GetCount() > 0;
  const bool source = cmbBrowser->currentIndex() >= 0;
  // While a check runs, starting a check, sorting and the duplicates view are off, and only Abort
  // is on.
  for (QAction* a : {pbCheck, pbSort, mnuCheck, mnuCheckSingle, mnuSort, mnuDoubleBookmarks})
    a->setEnabled(!checking);
  cmbBrowser->setEnabled(!checking);
  pbCancel->setEnabled(checking);
  mnuAbort->setEnabled(checking);
  pbVerify->setEnabled(true);
  // Edit/Delete works only for browser sources.
  pbRemove->setEnabled(IsBrowserSource(cmbBrowser->currentText().toStdString()));
  mnuOpen->setEnabled(!checking && source);
  mnuExport->setEnabled(!checking && rows);
  // In the duplicates view every check and sort command is off, Abort included, whatever the check
  // state.
  if (InDuplicatesView())
    for (QAction* a : {pbCheck, pbSort, mnuCheck, mnuCheckSingle, mnuAbort, mnuSort})
      a->setEnabled(false);
  ZKToolbar1->ArrangeButtons();
}

void TfrmMain::PopupMenu1Popup() {
  const bool checking = AppState.Checking;
  const bool selection = vtBookmarks->GetFirstSelected() != nullptr;
  const bool dup = InDuplicatesView();
  // Checking and excluding need a selection, no running check and a view other than the duplicates
  // view; opening and copying need only a selection.
  mnuCheckSelectedBookmarks->setEnabled(!checking && selection && !dup);
  mnuAddToExclusionList->setEnabled(!checking && selection && !dup);
  mnuRightShowLog->setEnabled(!checking);
  mnuRightBrowse->setEnabled(selection);
  mnuRightCopy->setEnabled(selection);
  mnuRightDelete->setEnabled(selection && IsBrowserSource(cmbBrowser->currentText().toStdString()));
  MyForm_SetDarkMode(this, false);
}

// ---- source ------------------------------------------------------------------

void TfrmMain::cmbBrowserChange() {
  // Programmatic selections before the first activation (settings, command
  // line) are not changes.
  if (!FActivated || AppState.Checking) return;
  MY_TRACE("cmbBrowserChange");
  UpdateControls();
  ReloadSource();
}

// Reads the current source into the list and shows it with the first row selected.
void TfrmMain::LoadAndShowSource() {
  LoadBookmarks(true);
  UpdateCaption();
  UpdateControls();
  ShowStatus("");
  vtBookmarks->SelectFirst();
  vtBookmarks->SetFocus();
}

void TfrmMain::ReloadSource() {
  // The bookmark list, not the rows: a duplicates view without duplicates has
  // none while the results of every bookmark are there to keep.
  if (!CheckFile->Source.empty() && Bookmarks && !Bookmarks->empty() && SaveResults)
    SaveResults(CheckFile->Source);
  // The duplicates view is left first, which sorts the bookmarks by folder and shows them all,
  // before the list is cleared.
  if (InDuplicatesView()) mnuDoubleBookmarksClick();
  CheckFile->Clear();
  CheckFile->Source = cmbBrowser->currentText().toStdString();
  // Results for the new source are loaded before its bookmarks are read.
  if (LoadResults) LoadResults(CheckFile->Source);
  LoadAndShowSource();
}

// ---- checks ------------------------------------------------------------------

void TfrmMain::ActionCheckAllExecute() {
  if (AppState.Checking || InDuplicatesView() || !CheckRun) return;
  // Sorting by header is switched off for the run; AllowListSort turns it on again.
  vtBookmarks->SetAllowSort(false);
  // The count returned by MarkNodesToCheck becomes the run's total before the run starts.
  AppState.Total = MarkNodesToCheck(true);
  CheckRun();
}

void TfrmMain::mnuCheckSelectedBookmarksClick() {
  if (AppState.Checking || InDuplicatesView() || !CheckRun) return;
  if (!vtBookmarks->GetFirstSelected()) return;
  vtBookmarks->SetAllowSort(false);
  AppState.Total = MarkNodesToCheck(false);
  CheckRun();
}

void TfrmMain::pbCancelClick() {
  // Does nothing when no check runs or an abort is already under way; the button is disabled at
  // once, so the abort is requested only once.
  if (!AppState.Checking || IsAborted()) return;
  pbCancel->setEnabled(false);
  if (AbortCheckRun) AbortCheckRun();
}

void TfrmMain::pbSortClick() {
  // The duplicates view keeps its groups: sorting would show every row under its check mark.
  if (AppState.Checking || InDuplicatesView()) return;
  // Off and on again: the sort column is reset.
  vtBookmarks->SetAllowSort(false);
  vtBookmarks->SetAllowSort(true);
  // The bookmark list itself is sorted with errors first and the rows are rebuilt from it, so the
  // row order follows the list.
  SortBookmarks(CompareErrorsFirst);
  ShowAllBookmarks();
  vtBookmarks->SelectFirst();
}

void TfrmMain::mnuDoubleBookmarksClick() {
  if (AppState.Checking) return;
  // Arrow's destructor restores the cursor on every way out.
  MySetCursor(1);
  struct Arrow {
    ~Arrow() { MySetCursor(0); }
  } arrow;
  // The check mark still holds the old state here, because the menu handler undid Qt's toggle, so
  // a set mark means leaving the view.
  const bool leave = InDuplicatesView();
  mnuDoubleBookmarks->setChecked(!leave);
  // Header sorting is allowed only outside the duplicates view.
  vtBookmarks->SetAllowSort(leave);
  if (leave) {
    // Leaving sorts the list back by folder before all rows are shown again.
    SortBookmarks(CompareByFolder);
    ShowAllBookmarks();
  } else {
    ShowDuplicates();
  }
  pbCloseDuplicates->setVisible(!leave);
  UpdateControls();
}

// ---- find ----------------------------------------------------------------------

namespace {
bool RowMatches(const TZKTreeItem* e, const std::string& lowerText) {
  // Rows without a bookmark never match; a match is a lower-case substring of the name or the
  // address.
  const auto* b = static_cast<const TBookmark*>(e->Data);
  if (!b) return false;
  return MyLowerCase(b->Name).find(lowerText) != std::string::npos ||
         MyLowerCase(b->Url).find(lowerText) != std::string::npos;
}
}  // namespace

void TfrmMain::SelectAlone(TZKTreeItem* e) {
  vtBookmarks->ClearSelection();
  vtBookmarks->SelectItem(e);
}

void TfrmMain::FindFirst(const std::string& text) {
  // The text is stored even when empty, and an empty text then finds nothing.
  AppState.LastFindText = text;
  if (text.empty()) return;
  const std::string lower = MyLowerCase(text);
  // Searches from the top and selects only the first match; with no match the selection stays as
  // it was.
  for (int i = 0; i < vtBookmarks->GetCount(); ++i) {
    TZKTreeItem* e = vtBookmarks->GetItem(i);
    if (RowMatches(e, lower)) {
      SelectAlone(e);
      return;
    }
  }
}

void TfrmMain::ActionFindExecute() {
  TdlgFind dialog(this);
  if (dialog.exec() == QDialog::Accepted) FindFirst(AppState.LastFindText);
}

void TfrmMain::ActionFindNextExecute() {
  if (AppState.LastFindText.empty()) return;
  const std::string lower = MyLowerCase(AppState.LastFindText);
  TZKTreeItem* selected = vtBookmarks->GetFirstSelected();
  // Starts after the first selected row, or at the top when nothing is selected, and stops at the
  // end without wrapping.
  for (TZKTreeItem* e = selected ? vtBookmarks->GetNext(selected) : vtBookmarks->GetFirst(); e;
       e = vtBookmarks->GetNext(e)) {
    if (RowMatches(e, lower)) {
      SelectAlone(e);
      return;
    }
  }
}

// ---- rows ------------------------------------------------------------------------

TBookmark* TfrmMain::SelectedBookmark() const {
  TZKTreeItem* e = vtBookmarks->GetFirstSelected();
  // Only the first of several selected rows counts for the single-row commands.
  return e ? static_cast<TBookmark*>(e->Data) : nullptr;
}

void TfrmMain::OpenSelectedUrl() {
  TBookmark* b = SelectedBookmark();
  if (b && OpenUrl) OpenUrl(b->Url);
}

void TfrmMain::ActionShowLogExecute() {
  MY_TRACE("TfrmMain.ActionShowLogExecute");
  if (AppState.Checking) return;
  // The dialog lives only for this call; dlgLog points to it while it is open and is cleared after
  // exec.
  std::unique_ptr<TdlgLog> dialog = std::make_unique<TdlgLog>(this);
  dlgLog = dialog.get();
  if (TBookmark* b = SelectedBookmark()) dlgLog->StartUrl = b->Url;
  dlgLog->exec();
  dlgLog = nullptr;
}

void TfrmMain::mnuRightCopyClick() {
  if (TBookmark* b = SelectedBookmark()) MyClipboard_SetText(b->Url);
}

void TfrmMain::EditDeleteBookmark() {
  TBookmark* b = SelectedBookmark();
  if (!b) return;
  const std::string source = cmbBrowser->currentText().toStdString();
  // A source that is not a browser gets only an explanation, and nothing in it is changed.
  if (!IsBrowserSource(source)) {
    MyTaskDialog_Message(source,
                         Translate("ZK-Morvane cannot change the selected document.<br><br>Dead "
                                   "links must be changed or deleted directly in the orginal "
                                   "document."));
    return;
  }
  // The tip shows until its box is ticked; any answer other than 1, the Continue choice, stops
  // here.
  if (AppState.RemoveFromBrowserTip) {
    bool dontShow = false;
    const int32_t answer = MyTaskDialog_ChoiceCheck(
        Translate("Edit/Delete Bookmark"),
        Translate("ZK-Morvane will open the bookmark manager in your browser and search the "
                  "selected bookmark. Then you can easily change or delete this bookmark."),
        Translate("Do not show again"), {Translate("Continue"), Translate("Cancel")}, dontShow);
    if (dontShow) AppState.RemoveFromBrowserTip = false;
    if (answer != 1) return;
  }
  if (FindBookmark) FindBookmark(b->Name, b->Url);
}

void TfrmMain::mnuAddToExclusionListClick() {
  if (AppState.Checking || InDuplicatesView()) return;
  TZKTreeItem* first = vtBookmarks->GetFirstSelected();
  if (!first || !first->Data) return;
  // Any answer but Yes adds nothing.
  if (MyMsgBox_YesNoCancel(Translate("Add selected URLs to exclusion list?")) != MY_IDYES) return;
  // The rows are taken before any cell changes: in a list sorted by a changed
  // column a row moves, and a walk from its new place would miss others.
  const std::vector<TZKTreeItem*> rows = vtBookmarks->GetSelectedItems();
  std::vector<std::string> urls;
  for (TZKTreeItem* e : rows)
    if (const auto* b = static_cast<const TBookmark*>(e->Data)) urls.push_back(b->Url);
  // All addresses go in one call; only the rows whose address the list then reports as excluded
  // get the new status.
  AddExclusions(urls);
  vtBookmarks->BeginUpdate();
  for (TZKTreeItem* e : rows) {
    auto* b = static_cast<TBookmark*>(e->Data);
    // An address the list refused is checked by the next run: its row keeps
    // what it shows.
    if (!b || !IsExcluded(b->Url)) continue;
    b->Error.clear();
    b->Status = "excluded";
    e->SetText(colStatus, b->Error);
    e->SetText(colStatusText, b->Status);
  }
  vtBookmarks->EndUpdate();
  // One sort for the whole batch.
  vtBookmarks->RepaintNode(nullptr, -1);
}

void TfrmMain::WaitForModifiersUp() {
  // Bounded, so a modifier state that never clears (no keyboard) cannot hang the window.
  MyWaitFor(
      [] {
        return !(QGuiApplication::queryKeyboardModifiers() &
                 (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
      },
      3000);
}

void TfrmMain::vtBookmarksKeyDown(int& key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The key is set to 0 so that it counts as handled.
    key = 0;
    // The command that follows opens another window, so it waits first, within a bounded time, for
    // the modifiers to be released.
    WaitForModifiersUp();
    if (ctrl)
      EditDeleteBookmark();
    else
      OpenSelectedUrl();
  } else if (ctrl && key == Qt::Key_K) {
    key = 0;
    // Ctrl+K is consumed even while a check runs, but then does nothing.
    if (!AppState.Checking) mnuCheckSelectedBookmarksClick();
  } else if (ctrl && key == Qt::Key_C) {
    key = 0;
    mnuRightCopyClick();
  }
}

void TfrmMain::vtBookmarksFormatCell(TZKTreeItem* e, bool rowSelected, int, TColor& textColor,
                                     bool& bold) {
  const auto* b = e ? static_cast<const TBookmark*>(e->Data) : nullptr;
  if (!b) return;
  // Error rows are red and bold, warnings blue, and all others the normal text colour; a selected
  // row always uses the highlight text colour, the same in every column.
  if (!b->Error.empty()) {
    textColor = rowSelected ? clHighlightText : clRed;
    bold = true;
  } else if (IsWarning(b)) {
    textColor = rowSelected ? clHighlightText : clBlue;
  } else {
    textColor = rowSelected ? clHighlightText : clWindowText;
  }
}

// ---- other commands ---------------------------------------------------------------

void TfrmMain::mnuOpenClick() {
  const std::string source = cmbBrowser->currentText().toStdString();
  // Only browser sources ask for a file; for any other source the command just reloads.
  if (IsBrowserSource(source)) {
    struct Place {
      const char* source;
      std::string (*profile)();
      std::string (*file)();
      std::string RAAA::*field;
    };
    static const Place kPlaces[] = {
        {kSourceChrome, ChromeProfileFolder, ChromeBookmarksFile, &RAAA::BookmarkFileChrome},
        {kSourceEdge, EdgeProfileFolder, EdgeBookmarksFile, &RAAA::BookmarkFileEdge},
        {kSourceBrave, BraveProfileFolder, BraveBookmarksFile, &RAAA::BookmarkFileBrave},
        {kSourceVivaldi, VivaldiProfileFolder, VivaldiBookmarksFile, &RAAA::BookmarkFileVivaldi},
        {kSourceFirefox, FirefoxProfilesFolder, FirefoxPlacesFile, &RAAA::BookmarkFileFirefox},
    };
    for (const Place& p : kPlaces) {
      if (source != p.source) continue;
      // The picker opens in the folder of the current bookmarks file if that folder exists, and
      // otherwise in the profile folder.
      std::string folder = DirOf(p.file());
      if (folder.empty() || !MyDir_Exists(folder)) folder = p.profile();
      const bool firefox = source == kSourceFirefox;
      const std::string picked = OpenFileDialog(
          folder, firefox ? "Bookmarks (places.sqlite)|places.sqlite" : "Bookmarks (*.*)|*.*");
      // A cancelled or missing choice returns without reloading; a picked file is stored in the
      // state field for its source and then read.
      if (picked.empty() || !MyFile_Exists(picked)) return;
      AppState.*p.field = picked;
      break;
    }
  }
  ReloadSource();
}

void TfrmMain::mnuExportClick() {
  TdlgExport dialog(this, *vtBookmarks, IsBrowserSource(cmbBrowser->currentText().toStdString()));
  // The window's save dialog, when it is set, replaces the export dialog's own.
  if (SaveFileDialog) dialog.SaveFileDialog = SaveFileDialog;
  dialog.exec();
}

void TfrmMain::mnuAlwaysOnTopClick() {
  // The geometry and the maximized state are taken before the flag change hides the window.
  const QRect noted = geometry();
  const bool maximized = isMaximized();
  MainAlwaysOnTop = !MainAlwaysOnTop;
  mnuAlwaysOnTop->setChecked(MainAlwaysOnTop);
  setWindowFlag(Qt::WindowStaysOnTopHint, MainAlwaysOnTop);
  // A changed window flag hides the window; it comes back where it was.
  if (maximized) {
    showMaximized();
  } else {
    show();
    setGeometry(noted);
  }
}

void TfrmMain::mnuHelpContentsClick() { MyShell_Open(kHelpUrl); }
void TfrmMain::mnuHelpHomepageClick() { MyShell_Open(kHomepageUrl); }

// ---- dialogs -----------------------------------------------------------------------

void TfrmMain::mnuAboutClick() {
  TdlgAbout dialog(this);
  dialog.exec();
}

void TfrmMain::mnuExclusionListClick() {
  TdlgExclusionList dialog(this);
  dialog.exec();
}

void TfrmMain::ShowBrowserExeDialog(const std::string& browserName) {
  TdlgBrowserEXE dialog(this, browserName);
  dialog.exec();
}

void TfrmMain::mnuOpenWithChromeClick() { ShowBrowserExeDialog(kSourceChrome); }
void TfrmMain::mnuOpenWithEdgeClick() { ShowBrowserExeDialog(kSourceEdge); }
void TfrmMain::mnuOpenWithFirefoxClick() { ShowBrowserExeDialog(kSourceFirefox); }
void TfrmMain::mnuOpenWithBraveClick() { ShowBrowserExeDialog(kSourceBrave); }
void TfrmMain::mnuOpenWithVivaldiClick() { ShowBrowserExeDialog(kSourceVivaldi); }
