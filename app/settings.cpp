#include "app/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStandardPaths>
#include <cctype>
#include <cstring>
#include <string_view>

#include "app/mainform.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "checking/laststatus.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mypaths.h"
#include "foundation/mytextencoding.h"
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

namespace {

// The file QSettings("korvel", "morvane") would use here, named each time: the
// organisation path QSettings keeps would miss a changed configuration folder.
std::string SetupPathFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
         "/korvel/morvane.conf";
}

// The folder holding it, when it is its user's alone; a "korvel" folder
// another user made or can change holds nothing read or written.
bool SetupPathFolderIsOwn(bool make) {
  const std::string folder = MyPath_ExcludeBackslash(FolderOf(SetupPathFile()));
  if (make ? !MyDir_Force(folder) : !MyDir_Exists(folder)) return false;
  return MyDir_Claim(folder).empty();
}

// A value as QSettings writes it into an ini file: UTF-8, '"' and '\' and
// control characters escaped, quoted when it holds ';', ',' or '=' or begins
// or ends with a blank, a leading '@' doubled.
std::string QtIniValue(std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = !value.empty() && value.front() == '@' ? "@" : "";
  bool quoted = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  bool hexBefore = false;  // a hex digit after "\x.." must not join it
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ';' || c == ',' || c == '=') quoted = true;
    if (hexBefore && std::isxdigit(u)) {
      out += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
      continue;
    }
    hexBefore = false;
    const char* named = std::strchr("\a\b\f\n\r\t\v", c);
    if (c != '\0' && named != nullptr) {
      out += '\\';
      out += "abfnrtv"[named - "\a\b\f\n\r\t\v"];
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\x";
      if (u >= 16) out += kHex[u >> 4];
      out += kHex[u & 15];
      hexBefore = true;
    } else {
      out += c;
    }
  }
  return quoted ? '"' + out + '"' : out;
}

// The text of a value as QSettings reads it back. A list (an unquoted ','
// makes one) reads as empty, as QSettings gives no text for it.
std::string QtIniText(std::string_view raw) {
  std::string out;
  size_t keep = 0;  // trailing blanks up to here stay: they were escaped
  bool inQuotes = false;
  bool anyQuotes = false;  // a quoted value keeps its blanks
  size_t i = 0;
  const auto skipBlanks = [&raw, &i] {
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  };
  const auto number = [&raw, &i](unsigned base) {
    unsigned value = 0;
    while (i < raw.size()) {
      const int c = std::tolower(static_cast<unsigned char>(raw[i]));
      const unsigned d = std::isdigit(c) ? c - '0' : std::isxdigit(c) ? c - 'a' + 10 : 99;
      if (d >= base) break;
      value = value * base + d;
      ++i;
    }
    return value;
  };
  skipBlanks();
  while (i < raw.size()) {
    const char c = raw[i++];
    if (c == '\\') {
      if (i >= raw.size()) break;
      const char e = raw[i++];
      const char* named = e == '\0' ? nullptr : std::strchr("abfnrtv", e);
      if (named != nullptr) {
        out += "\a\b\f\n\r\t\v"[named - "abfnrtv"];
      } else if (e == '"' || e == '\'' || e == '?' || e == '\\') {
        out += e;
      } else if (e == 'x') {
        MyUtf8_Append(out, number(16) & 0xFFFF);  // QSettings takes one UTF-16 unit
      } else if (e >= '0' && e <= '7') {
        --i;
        MyUtf8_Append(out, number(8) & 0xFFFF);
      }  // any other character after a backslash is dropped
      keep = out.size();
    } else if (c == '"') {
      inQuotes = !inQuotes;
      anyQuotes = true;
      if (!inQuotes) skipBlanks();
    } else if (c == ',' && !inQuotes) {
      return std::string();
    } else if (c == ';' && !inQuotes) {
      break;  // a comment to the line's end
    } else {
      out += c;
    }
  }
  while (!anyQuotes && out.size() > keep && (out.back() == ' ' || out.back() == '\t'))
    out.pop_back();
  if (out.size() > 1 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "setuppath" of the file's text: the last in section [General] or before any
// section, as QSettings reads it.
std::string SetupPathOf(std::string_view text) {
  bool general = true;
  std::string value;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.front() == '[') {
      general = TrimBlanks(line.substr(1, line.find(']') - 1)) == "General";
      continue;
    }
    const size_t eq = line.find('=');
    if (general && eq != std::string_view::npos && TrimBlanks(line.substr(0, eq)) == "setuppath")
      value = QtIniText(line.substr(eq + 1));
  }
  return value;
}

}  // namespace

std::string ReadSetupPath() {
  std::string text;
  if (!SetupPathFolderIsOwn(false) || !MyFile_LoadOwnString(SetupPathFile(), text)) return {};
  return SetupPathOf(text);
}

void WriteSetupPath() {
  // Made as every file of the program is (a new file of its user's alone put
  // in place of the name), never through a link or into a "korvel" folder of
  // another user; what another user put in its place is not read. The value
  // is written as QSettings writes it.
  if (!SetupPathFolderIsOwn(true)) return;
  const std::string file = SetupPathFile();
  std::string replaced;
  if (!MyFile_ForceOwn(file, replaced)) return;
  MyFile_MakePrivate(file);
  std::string text;
  (void)MyFile_LoadOwnString(file, text);
  const std::string program = Settings_ProgramPath();
  const std::string stored = SetupPathOf(text);
  const bool leadsHere =
      !stored.empty() && MyFile_Exists(MyPath_IncludeSlash(stored) + BaseName(program));
  if (leadsHere || MyFile_Exists(program + ".map")) return;
  // Silent, as the value's own write was.
  (void)MyFile_SaveString(file, "[General]\nsetuppath=" + QtIniValue(FolderOf(program)) + "\n",
                          true);
}
