#include "app/browserremote.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "tracing/mytrace.h"

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      s += ' ';
      i += 2;
      continue;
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
  if (!IsLocalAddress(address)) return false;
  const std::string path = lower.rfind("file://", 0) == 0 ? MyPath_FromFileUrl(address) : address;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

void OpenInBrowser(const std::string& source, const std::string& address) {
  MY_TRACE("OpenInBrowser");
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
    MyShell_Run(exe, std::vector<std::string>{address});
    return;
  }
  if (ShellOpenAllowed(address)) MyShell_Open(address);
}
