#include "app/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include "app/mainform.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "checking/laststatus.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mypaths.h"
#include "tracing/mytrace.h"

namespace {

std::string gProgramPath;

struct PathKey {
  const char* key;
  std::string RAAA::*field;
};
const PathKey kPathKeys[] = {
    {"BookmarkChrome", &RAAA::BookmarkFileChrome},
    {"BookmarkEdge", &RAAA::BookmarkFileEdge},
    {"BookmarkBrave", &RAAA::BookmarkFileBrave},
    {"BookmarkVivaldi", &RAAA::BookmarkFileVivaldi},
    {"BookmarkFirefox3", &RAAA::BookmarkFileFirefox},
    {"exe_browser_Chrome", &RAAA::ExeChrome},
    {"exe_browser_Edge", &RAAA::ExeEdge},
    {"exe_browser_Firefox", &RAAA::ExeFirefox},
    {"exe_browser_Brave", &RAAA::ExeBrave},
    {"exe_browser_Vivaldi", &RAAA::ExeVivaldi},
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Settings_SetProgramPath(const std::string& path) { gProgramPath = path; }

std::string Settings_ProgramPath() {
  if (!gProgramPath.empty()) return gProgramPath;
  return QCoreApplication::applicationFilePath().toStdString();
}

std::string SettingsFileName() { return AppState.DataFolder + "/morvane.ini"; }

bool LoadSettings() {
  MY_TRACE("LoadSettings");
  TMyIniFile ini(SettingsFileName());
  const std::string fileType = ini.ReadString("General", "Filetype", "");
  const int index =
      fileType.empty() ? -1 : frmMain->cmbBrowser->findText(QString::fromStdString(fileType));
  if (index >= 0) {
    frmMain->cmbBrowser->setCurrentIndex(index);
    CheckFile->Source = fileType;
    LoadLastStatus(fileType);
  } else {
    CheckFile->Source.clear();
    frmMain->cmbBrowser->setCurrentIndex(-1);
  }
  const std::string program = Settings_ProgramPath();
  for (const PathKey& k : kPathKeys)
    AppState.*k.field = MyPath_FromPortable(ini.ReadString("General", k.key, ""), program);
  AppState.RemoveFromBrowserTip = ini.ReadBool("ShowTip", "RemoveFromBrowser", true);
  LoadExclusions();
  return true;
}

void SaveSettings() {
  MY_TRACE("SaveSettings");
  bool saved = true;
  {
    TMyIniFile ini(SettingsFileName());
    ini.WriteInteger("General", "version", 400);
    const std::string source = frmMain->cmbBrowser->currentText().toStdString();
    if (IsBrowserSource(source)) ini.WriteString("General", "FileType", source);
    const std::string program = Settings_ProgramPath();
    for (const PathKey& k : kPathKeys)
      ini.WriteString("General", k.key, MyPath_ToPortable(AppState.*k.field, program));
    const bool maximized = frmMain->isMaximized();
    ini.WriteInteger("Window", "state", maximized ? 2 : 1);
    if (!maximized && !frmMain->isMinimized()) {
      // As the show handler applies them: the client area's place and size.
      ini.WriteInteger("Window", "left", frmMain->geometry().x());
      ini.WriteInteger("Window", "top", frmMain->geometry().y());
      ini.WriteInteger("Window", "width", frmMain->width());
      ini.WriteInteger("Window", "height", frmMain->height());
    }
    ini.WriteBool("General", "AlwaysOnTop", MainAlwaysOnTop);
    ini.WriteBool("ShowTip", "RemoveFromBrowser", AppState.RemoveFromBrowserTip);
    saved = !ini.Modified() || ini.UpdateFile();
  }
  // The column widths go to the same file: when it could not be written, they
  // cannot be either. Settings that did not change are not written, so the
  // widths can be the write that fails.
  if (saved) saved = frmMain->vtBookmarks->SaveColumnWidths(SettingsFileName(), "MainWindow");
  MyFile_ReportSave(saved, Translate("Settings could not be saved:"), SettingsFileName());
  if (!AppState.Portable) WriteSetupPath();
}

// The file QSettings("korvel", "morvane") uses here, named each time: the
// organisation path QSettings keeps would miss a changed configuration folder.
QString SetupPathFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/korvel/morvane.conf";
}

std::string ReadSetupPath() {
  QSettings settings(SetupPathFile(), QSettings::IniFormat);
  return settings.value("setuppath").toString().toStdString();
}

void WriteSetupPath() {
  // QSettings makes a new file with the umask's bits (0644) and keeps the bits
  // of a file it replaces: the file is made first, its user's alone, and one
  // an older version left open is closed.
  const std::string file = SetupPathFile().toStdString();
  if (MyFile_Exists(file)) {
    MyFile_MakePrivate(file);
  } else if (MyDir_Force(FolderOf(file))) {
    (void)MyFile_SaveString(file, "", false);  // silent, as the value's own write is
  }
  QSettings settings(SetupPathFile(), QSettings::IniFormat);
  if (!settings.isWritable()) return;
  const std::string program = Settings_ProgramPath();
  const std::string stored = settings.value("setuppath").toString().toStdString();
  const bool leadsHere =
      !stored.empty() && MyFile_Exists(MyPath_IncludeSlash(stored) + BaseName(program));
  if (leadsHere || MyFile_Exists(program + ".map")) return;
  settings.setValue("setuppath", QString::fromStdString(FolderOf(program)));
  settings.sync();
}
