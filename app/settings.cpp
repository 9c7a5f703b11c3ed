#include "app/settings.h"

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QLockFile>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/mainform.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "checking/laststatus.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mypaths.h"
#include "foundation/mytextencoding.h"
#include "platform/myfolders.h"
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

void SaveSettingsFile();

}  // namespace

void Settings_SetProgramPath(const std::string& path) { gProgramPath = path; }

std::string Settings_ProgramPath() {
  if (!gProgramPath.empty()) return gProgramPath;
  // The file's name as the file system has it: Qt's name for a program
  // folder that is not UTF-8 leads nowhere, and it answers none then.
  return MyPlatform_ExePath();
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
  // The start said they cannot be kept: no write, and no second word of it.
  if (!AppState.SettingsUnsaved) SaveSettingsFile();
  if (!AppState.Portable) WriteSetupPath();
}

namespace {

void SaveSettingsFile() {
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
}

// The file QSettings("korvel", "morvane") uses, in the configuration folder
// the data folder is in (a relative $XDG_CONFIG_HOME is no such folder), named
// each time: the organisation path QSettings keeps would miss a changed one.
// Empty when there is no configuration folder.
std::string SetupPathFile() {
  const std::string config = MyAppDataFolder();
  return config.empty() ? std::string() : config + "/korvel/morvane.conf";
}

// The file is shared with whatever else keeps its settings there, so it is
// read only up to this size: the note and a few neighbours fit many times
// over. Of a larger file the note could lie past what was read, and a
// rewrite could not keep the rest, so such a file is neither read nor written.
constexpr int64_t kSetupPathFileMax = 64 * 1024;

// How long the close waits for another program's write of the file to end.
constexpr int kSetupPathLockWaitMs = 5000;

bool LoadSetupPathFile(const std::string& file, std::string& text) {
  bool tooLarge = false;
  return MyFile_LoadOwnStringUpTo(file, text, kSetupPathFileMax, tooLarge);
}

// The folder holding it, when it is its user's alone; a "korvel" folder
// another user made or can change holds nothing read or written.
bool SetupPathFolderIsOwn(bool make) {
  if (SetupPathFile().empty()) return false;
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

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// One entry of an ini file as QSettings splits the file: leading blanks and
// line breaks skipped; a backslash takes the next character along (a line
// break too), quotes hold line breaks, '=' and ';'; an unquoted ';' ends the
// entry and starts a comment to the line's end.
struct TIniLine {
  size_t begin = 0;
  size_t end = 0;
  size_t equals = std::string_view::npos;  // the first unquoted '='
};

std::vector<TIniLine> IniLines(std::string_view text) {
  std::vector<TIniLine> lines;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && IsIniSpace(text[i])) ++i;
    if (i == n) break;
    if (text[i] == ';') {
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    }
    TIniLine line;
    line.begin = i;
    bool inQuotes = false;
    for (; i < n; ++i) {
      const char c = text[i];
      if (c == '"') {
        inQuotes = !inQuotes;
      } else if (c == '\\') {
        if (i + 2 < n && ((text[i + 1] == '\r' && text[i + 2] == '\n') ||
                          (text[i + 1] == '\n' && text[i + 2] == '\r')))
          ++i;
        ++i;
      } else if (!inQuotes && (c == '\n' || c == '\r' || c == ';')) {
        break;
      } else if (!inQuotes && c == '=' && line.equals == std::string_view::npos) {
        line.equals = i;
      }
    }
    line.end = std::min(i, n);
    i = line.end;
    lines.push_back(line);
  }
  return lines;
}

// Whether the line starts a section, and whether that is [General], which
// QSettings names without regard to case.
bool IsSection(std::string_view text, const TIniLine& line, bool& general) {
  if (text[line.begin] != '[') return false;
  std::string_view name = text.substr(line.begin + 1, line.end - line.begin - 1);
  name = TrimBlanks(name.substr(0, name.find(']')));
  general = name.size() == 7;
  for (size_t i = 0; general && i < name.size(); ++i)
    general = std::tolower(static_cast<unsigned char>(name[i])) == "general"[i];
  return true;
}

bool IsSetupPathLine(std::string_view text, const TIniLine& line) {
  return line.equals != std::string_view::npos &&
         TrimBlanks(text.substr(line.begin, line.equals - line.begin)) == "setuppath";
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The lines of [General] (and those before any section, which QSettings
// counts to it) that set "setuppath", in the file's order; where the first
// [General] line lies, npos when there is none.
std::vector<TIniLine> SetupPathLines(std::string_view text, size_t& generalHeader) {
  std::vector<TIniLine> found;
  generalHeader = std::string_view::npos;
  bool general = true;
  for (const TIniLine& line : IniLines(text)) {
    bool isGeneral = false;
    if (IsSection(text, line, isGeneral)) {
      general = isGeneral;
      if (general && generalHeader == std::string_view::npos) generalHeader = line.begin;
    } else if (general && IsSetupPathLine(text, line)) {
      found.push_back(line);
    }
  }
  return found;
}

// "setuppath" of the file's text as QSettings reads it: the last one.
std::string SetupPathOf(std::string_view text) {
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
  size_t header = 0;
  const std::vector<TIniLine> lines = SetupPathLines(text, header);
  if (lines.empty()) return {};
  const TIniLine& last = lines.back();
  return QtIniText(text.substr(last.equals + 1, last.end - last.equals - 1));
}

// The file's text with "setuppath" set, every other byte kept: the line that
// QSettings reads replaced, else one added under the first [General], else a
// [General] section with it put first, as QSettings puts it.
std::string WithSetupPath(std::string_view text, std::string_view folder) {
  const std::string entry = "setuppath=" + QtIniValue(folder);
  const size_t mark = text.substr(0, kUtf8Mark.size()) == kUtf8Mark ? kUtf8Mark.size() : 0;
  const std::string_view body = text.substr(mark);
  size_t header = 0;
  const std::vector<TIniLine> lines = SetupPathLines(body, header);
  std::string out(text.substr(0, mark));
  if (!lines.empty()) {
    // Blanks before a comment stay the comment's.
    const TIniLine& last = lines.back();
    size_t end = last.end;
    while (end > last.equals + 1 && (body[end - 1] == ' ' || body[end - 1] == '\t')) --end;
    return out.append(body.substr(0, last.begin)).append(entry).append(body.substr(end));
  }
  // New lines end as the file's first line does.
  const size_t firstBreak = body.find_first_of("\r\n");
  std::string eol = "\n";
  if (firstBreak != std::string_view::npos && body[firstBreak] == '\r')
    eol = body.substr(firstBreak, 2) == "\r\n" ? "\r\n" : "\r";
  if (header == std::string_view::npos)
    return out + "[General]" + eol + entry + eol + std::string(body);
  // After the header's line and its line break.
  size_t at = body.find_first_of("\r\n", header);
  if (at == std::string_view::npos) return out.append(body).append(eol).append(entry).append(eol);
  at += body.substr(at, 2) == "\r\n" ? 2 : 1;
  return out.append(body.substr(0, at)).append(entry).append(eol).append(body.substr(at));
}

}  // namespace

std::string ReadSetupPath() {
  std::string text;
  if (!SetupPathFolderIsOwn(false) || !LoadSetupPathFile(SetupPathFile(), text)) return {};
  return SetupPathOf(text);
}

void WriteSetupPath() {
  // Made as every file of the program is (a new file of its user's alone put
  // in place of the name), never through a link or into a "korvel" folder of
  // another user; what another user put in its place is not read. The value
  // is written as QSettings writes it, and the rest of the file stays: it is
  // not rewritten when it could not be read whole.
  if (!SetupPathFolderIsOwn(true)) return;
  const std::string file = SetupPathFile();
  // The lock QSettings takes around its own read and write of the file: a key
  // another program writes meanwhile is then in what is read here, and its
  // write waits for the rename. Not taken in time, the file is left as it is.
  QLockFile lock(QFile::decodeName(QByteArray::fromStdString(file + ".lock")));
  if (!lock.tryLock(kSetupPathLockWaitMs)) return;
  std::string replaced;
  if (!MyFile_ForceOwn(file, replaced)) return;
  MyFile_MakePrivate(file);
  std::string text;
  if (MyFile_Exists(file) && !LoadSetupPathFile(file, text)) return;
  const std::string program = Settings_ProgramPath();
  const std::string folder = FolderOf(program);
  if (folder.empty()) return;
  const std::string stored = SetupPathOf(text);
  const bool leadsHere =
      !stored.empty() && MyFile_Exists(MyPath_IncludeSlash(stored) + BaseName(program));
  if (leadsHere || MyFile_Exists(program + ".map")) return;
  // Silent, as the value's own write was.
  (void)MyFile_SaveString(file, WithSetupPath(text, folder), true);
}
