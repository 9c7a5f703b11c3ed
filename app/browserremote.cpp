#include "app/browserremote.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "app/mysendkeys.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/mytool.h"
#include "platform/gui/mysendinput.h"
#include "platform/gui/mywindowlist.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

// How the bookmark manager is reached: a Chromium-family manager takes the
// search in its address ("?q="), Vivaldi's and Firefox's through their own
// search boxes.
enum class Manager { Chromium, Vivaldi, Firefox };

// Each browser's way in: the manager kind and, for the Chromium family, the
// manager's address before the search.
struct ManagerOf {
  const char* source;
  Manager manager;
  const char* searchAddress;
};
const ManagerOf kManagers[] = {
    {kSourceChrome, Manager::Chromium, "chrome://bookmarks?q="},
    {kSourceEdge, Manager::Chromium, "edge://favorites?q="},
    {kSourceBrave, Manager::Chromium, "chrome://bookmarks?q="},
    {kSourceVivaldi, Manager::Vivaldi, ""},
    {kSourceFirefox, Manager::Firefox, ""},
};

const ManagerOf& ManagerFor(const TBrowserProgram& b) {
  for (const ManagerOf& m : kManagers)
    if (std::string(b.Source) == m.source) return m;
  return kManagers[0];
}

// How long a paste the browser has not asked for yet may keep the clipboard.
constexpr int32_t kPasteWaitMs = 2000;

// Where keys cannot reach other programs (Wayland, no X server).
constexpr const char* kPasteIntoManager =
    "%1 cannot be operated from ZK-Morvane on this desktop.\r\n\r\nThe search text of the "
    "selected bookmark is on the clipboard: open the bookmark manager of %1 and paste it into "
    "its search box.";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The browser's window the user works in: its title names the browser and
// its process runs one of the browser's program files; toolkits' hidden
// windows are passed over.
uint64_t FindBrowserWindow(const TBrowserProgram& b) {
  const std::string part = MyLowerCase(b.ShortName);
  for (uint64_t w : MyPlatform_TopLevelWindows()) {
    if (MyLowerCase(MyWindowText(w)).find(part) == std::string::npos) continue;
    if (IsTypicalProgramName(b, MyWindowExeName(w)) && MyPlatform_WindowShown(w)) return w;
  }
  return 0;
}

// Puts the text on the clipboard, pastes it with Ctrl+V and waits `ms`, then
// on until the browser has taken it: under X11 the browser reads the
// clipboard from this program later, so changing it sooner would paste
// the wrong text.
void Paste(const std::string& text, int32_t ms) {
  const uint64_t before = MyPlatform_ClipboardPastes();
  MyClipboard_SetText(text);
  MySendKeys_Send("(^v)", true);
  MyDelay(ms);
  for (int32_t waited = 0; waited < kPasteWaitMs && MyPlatform_ClipboardPastes() == before;
       waited += 10) {
    MyDelay(10);
  }
}

// The search text where keys cannot reach other programs.
std::string ManagerSearchText(const TBrowserProgram& b, const std::string& address) {
  return ManagerFor(b).manager == Manager::Firefox ? MakeSearchText(address) : address;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where the UTF-8 character after the one at `i` starts.
size_t NextCharacter(const std::string& text, size_t i) {
  for (++i; i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;) ++i;
  return i;
}

}  // namespace

TBrowserOfSource BrowserOfSource(const std::string& source) {
  const TBrowserProgram* b = BrowserProgramOf(source);
  if (!b) return {};
  return {b->ShortName, b->ProgramNames[0]};
}

std::string MakeSearchText(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" with two characters after it goes with them, whatever they are.
    if (text[i] == '%') {
      const size_t first = NextCharacter(text, i);
      if (first < text.size()) {
        const size_t second = NextCharacter(text, first);
        if (second < text.size()) {
          s += ' ';
          i = NextCharacter(text, second) - 1;
          continue;
        }
      }
    }
    const char c = text[i];
    s += (IsAsciiAlnum(c) || c == '.' || c == '/' || c == ':') ? c : ' ';
  }
  std::string out;
  for (char c : s)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > 200) {
    out.resize(200);
    const size_t blank = out.rfind(' ');
    if (blank != std::string::npos) out.resize(blank);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

bool ShellOpenAllowed(const std::string& address) {
  const std::string lower = MyLowerCase(address);
  for (const char* scheme : {"http://", "https://", "ftp://", "ftps://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  // Judged by the file the check judged; one that is not there goes on, so that
  // opening tells it missing.
  const std::string path = MyPath_OfLocalAddress(address);
  if (path.empty()) return false;
  struct stat st {};
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

void OpenInBrowser(const std::string& source, const std::string& raw) {
  MY_TRACE("OpenInBrowser");
  // A browser takes " --switch" for a switch as well: the guard sees what it would.
  const std::string address = MyTrimControls(raw);
  if (!address.empty() && address[0] == '-') {
    MyMsgBox_Info("Error in URL");
    return;
  }
  if (const TBrowserProgram* b = BrowserProgramOf(source)) {
    std::string& exe = AppState.*b->Exe;
    if (!MyFile_Exists(exe)) exe = b->Find();
    if (!MyFile_Exists(exe)) {
      const std::string name = b->ShortName;
      MyTaskDialog_Message(
          name + " not found",
          "Please select " + name + " in:<br><b>Options + Browser EXE + " + name + "</b>");
      return;
    }
    // Chromium reads no switch after "--"; Firefox has no such mark.
    std::vector<std::string> args{"--", address};
    if (std::string_view(b->Source) == kSourceFirefox) args.erase(args.begin());
    MyShell_Run(exe, args);
    return;
  }
  if (!ShellOpenAllowed(address)) {
    MyMsgBox_Info("This address is not opened:\r\n" + MyUrl_HidePassword(address) +
                  "\r\n\r\nOnly web and FTP addresses and documents are opened.");
    return;
  }
  MyShell_Open(address);
}

bool BrowserKeysAvailable() {
  return QGuiApplication::platformName() == "xcb" && MyPlatform_KeyboardAvailable();
}

void FindInBrowser(const std::string& source, const std::string& name, const std::string& address) {
  MY_TRACE("FindInBrowser");
  (void)name;  // the bookmark manager finds a bookmark by its address
  const TBrowserProgram* b = BrowserProgramOf(source);
  if (!b) {
    MyMsgBox_InfoTop("Browser not supported");
    return;
  }
  if (!BrowserKeysAvailable()) {
    MyClipboard_SetText(ManagerSearchText(*b, address));
    MyMsgBox_InfoTop(ReplaceAll(kPasteIntoManager, "%1", source));
    return;
  }
  const std::string saved = MyClipboard_GetText();
  const uint64_t window = FindBrowserWindow(*b);
  if (window == 0) {
    MyMsgBox_InfoTop(ReplaceAll("%1 not started.\r\n\r\nPlease start %1 before using this feature.",
                                "%1", source));
  } else if (MyPlatform_WindowMinimized(window)) {
    MyMsgBox_InfoTop(ReplaceAll(
        "%1 seems to be minimized.\r\n\r\nPlease show %1 as normal window, then try again.", "%1",
        source));
  } else {
    MyPlatform_ActivateWindow(window);
    MyDelay(100);
    if (MyPlatform_ActiveWindow() == window) {
      const ManagerOf& m = ManagerFor(*b);
      switch (m.manager) {
        case Manager::Chromium:
          MySendKeys_Send("(^l)", true);
          MyDelay(200);
          Paste(m.searchAddress + MyUrl_Encode(address), 200);
          MySendKeys_Send("~", true);
          MyDelay(200);
          break;
        case Manager::Vivaldi:
          MySendKeys_Send("(^l)", true);
          MyDelay(200);
          Paste("vivaldi://bookmarks", 200);
          MySendKeys_Send("~", true);
          MyDelay(500);
          MySendKeys_Send("(^f)", true);
          MyDelay(200);
          MySendKeys_Send("(^a)", true);
          MyDelay(100);
          Paste(address, 250);
          break;
        case Manager::Firefox:
          MySendKeys_Send("(^+o)", true);
          MyDelay(500);
          MySendKeys_Send("(^f)", true);
          MyDelay(50);
          Paste(MakeSearchText(address), 250);
          break;
      }
    }
  }
  MyClipboard_SetText(saved);
}
