/*
 * Runs a check of the marked bookmarks, driven by the Qt event loop on the main thread.
 * CheckBookmarks resets the marked rows and calls HandOut, which posts one TCheckBookmarkEvent per
 * marked row while fewer than kMaxRunning checks run. HandleCheckEvent passes each event to
 * CheckSingleBookmark, which settles a file address at once or starts a TCheckThread for a web
 * address. Every result, from a file test, a finished thread or the watchdog, ends in CheckDone.
 * CheckDone writes the verdict, moves AppState's Running, Done and Total counters, hands out more
 * work and ends the run once nothing runs.
 */
#include "checking/check.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <filesystem>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "checking/check2.h"
#include "checking/checkresult.h"
#include "checking/helperrun.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "tracing/mytrace.h"
#include "web/myhtmltools.h"
#include "web/myurltools.h"
#include "web/mywininet.h"

TMyCheck* MyCheck = nullptr;

namespace {

// Lowers ASCII letters only; every other byte is kept as it is.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The prefix must already be lowercase, because only the text side is lowered.
bool StartsText(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

std::string BlanksEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

// A name holding NUL names no file: the system would read it cut short.
bool PathExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::string MyCheck_RequestUrl(const std::string& url, bool everyScheme) {
  MY_TRACE("MyCheck_RequestUrl");
  std::string out = MyUrl_StripFragment(
      MyHtml_DecodeSpecialChars(MyHtml_DecodeEntities(BlanksEscaped(url), true, true)));
  // min(size, 1) makes position 0 the only candidate, and leaves none for an empty text.
  const size_t last = everyScheme ? out.size() : std::min<size_t>(out.size(), 1);
  for (size_t i = 0; i < last; ++i) {
    for (const char* prefix : {"https://", "http://"}) {
      const size_t n = std::char_traits<char>::length(prefix);
      if (out.size() - i >= n && Lower(out.substr(i, n)) == prefix) {
        out.replace(i, n, prefix);
        // Skips the replaced prefix, so the next position looked at is the first character after
        // it.
        i += n - 1;
        break;
      }
    }
  }
  return out;
}

// ---- the window's defaults ---------------------------------------------------

bool TCheckWindow::IsOffline() { return MyWinInet_IsOffline(); }

// The type is registered once, on the first call; every later call returns the same type.
QEvent::Type TCheckBookmarkEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// ---- the scheduler -----------------------------------------------------------

TMyCheck::TMyCheck(TCheckWindow* window, QObject* owner) : QObject(owner), FWindow(window) {}

TMyCheck::~TMyCheck() { MyFree(); }

void TMyCheck::MyInit() {
  MY_TRACE("TMyCheck::MyInit");
  Threads.clear();
  SetAbort(false);
  Timer = std::make_unique<QTimer>();
  Timer->setInterval(kWatchdogMs);
  // Each tick of the timer, every kWatchdogMs milliseconds, runs WatchdogTimer for the whole life
  // of the scheduler.
  connect(Timer.get(), &QTimer::timeout, this, [this] { WatchdogTimer(); });
  Timer->start();
}

void TMyCheck::MyFree() {
  TCheckThread::FreeEndedThreads();
  if (Timer) Timer->stop();
  Timer.reset();
  Threads.clear();
}

TBookmark* TMyCheck::RowBookmark(int32_t index) const {
  return FWindow->CheckRows().RowBookmark(index);
}

bool TMyCheck::CheckBookmarks() {
  MY_TRACE("TMyCheck::CheckBookmarks");
  // Answers false without starting when a run is going, the list is empty or the system is
  // offline; the last two cases still let the list be sorted again.
  if (AppState.Checking) return false;
  TBookmarkView& rows = FWindow->CheckRows();
  if (rows.RowCount() == 0) {
    FWindow->AllowListSort();
    return false;
  }
  if (FWindow->IsOffline()) {
    MyUi_Info(Translate("Check not possible") + "\r\n" +
              Translate("Internet Explorer is in offline mode"));
    FWindow->AllowListSort();
    return false;
  }
  FWindow->SetBusyCursor(true);
  AppState.Checking = true;
  FWindow->UpdateControls();
  FWindow->ShowStatusMessage("");
  SetAbort(false);
  ResetHelperMessages();
  Threads.clear();
  if (Bookmarks) {
    // FinalUrl and Retried are cleared on every bookmark, marked or not, so a new run starts with
    // no retry used.
    for (auto& b : *Bookmarks) {
      b->FinalUrl.clear();
      b->Retried = false;
    }
  }
  rows.BeginUpdate();
  // Only marked rows are cleared and shown as waiting; unmarked rows keep their earlier result.
  for (int32_t i = 0; i < rows.RowCount(); ++i) {
    TBookmark* b = rows.RowBookmark(i);
    if (b == nullptr || !b->ToCheck) continue;
    rows.SetRowText(i, TBookmarkCell::Status, "");
    rows.SetRowText(i, TBookmarkCell::StatusText, "");
    rows.SetRowImage(i, kCheckImageWaiting);
    b->Error.clear();
    b->Status.clear();
  }
  rows.EndUpdate();
  AppState.Running = 0;
  AppState.Done = 0;
  FScanFrom = 0;
  HandOut();
  // Nothing was marked: the run has nothing to wait for.
  if (AppState.Running == 0) EndRun();
  return true;
}

void TMyCheck::HandOut() {
  MY_TRACE("TMyCheck::HandOut");
  while (AppState.Done < AppState.Total && AppState.Running < kMaxRunning && !IsAborted()) {
    const int32_t index = NextMarkedIndex();
    if (index < 0) break;
    // Clearing the mark before posting keeps the next scan from handing the row out twice. Running
    // counts the check from this point, and CheckDone takes it off again.
    RowBookmark(index)->ToCheck = false;
    ++AppState.Running;
    QCoreApplication::postEvent(FWindow->CheckMessageTarget(), new TCheckBookmarkEvent(index));
  }
}

int32_t TMyCheck::NextMarkedIndex() const {
  const TBookmarkView& rows = FWindow->CheckRows();
  const int32_t count = rows.RowCount();
  // FScanFrom only moves past unmarked rows. Example: rows 0 and 1 unmarked and row 2 marked give
  // index 2, with FScanFrom left at 2; once HandOut unmarks row 2, the next scan moves past it.
  for (int32_t i = FScanFrom; i < count; ++i) {
    const TBookmark* b = rows.RowBookmark(i);
    if (b != nullptr && b->ToCheck) return i;
    // Rows before a found one are unmarked until a retry marks one again.
    FScanFrom = i + 1;
  }
  return -1;
}

bool TMyCheck::HandleCheckEvent(QEvent* e) {
  if (e->type() != TCheckBookmarkEvent::EventType()) return false;
  CheckSingleBookmark(static_cast<TCheckBookmarkEvent*>(e)->Index);
  return true;
}

void TMyCheck::ShowCheckProgress() {
  FWindow->ShowStatusMessage(CheckProgressText(AppState.Done, AppState.Running, AppState.Total));
}

void TMyCheck::CheckSingleBookmark(int32_t index) {
  MY_TRACE("TMyCheck::CheckSingleBookmark");
  // An event still queued after the run ended or was aborted is dropped without a report.
  if (!AppState.Checking) return;
  ShowCheckProgress();
  TBookmark* b = RowBookmark(index);
  if (b == nullptr) {
    CheckDone(index, "", "", 0, kCheckCodeNotChecked);
    return;
  }
  std::string checkUrl = MyTrimControls(b->Url);
  // An address from a browser source with no colon at all is taken as a host name and asked for
  // over https.
  if (IsBrowserSource(CurrentSourceName()) && checkUrl.find(':') == std::string::npos) {
    checkUrl = "https://" + checkUrl;
  }
  b->CheckUrl = checkUrl;
  if (IsExcluded(b->Url)) {
    CheckDone(index, "", "", 0, kCheckCodeExcluded);
    return;
  }
  // A web address is asked for with its blanks escaped. Blanks move no part's
  // bounds, so this one split serves both the decision here and the
  // classification of the answer.
  std::string asked = BlanksEscaped(checkUrl);
  const RCrackUrl parts = MyUrl_Crack(asked);
  const std::string scheme = Lower(parts.Scheme);
  // A second character ':' (a drive letter) or a leading '/' marks a local path, whatever the
  // split made of it.
  const bool localForm =
      (checkUrl.size() > 1 && checkUrl[1] == ':') || (!checkUrl.empty() && checkUrl[0] == '/');
  // A failed split still gives its scheme. File or local forms are tested as files, http or https
  // count as a bad address, and any other scheme is not checked.
  if (!parts.bOk) {
    if (scheme == "file" || localForm) {
      FileTest(index, b);
    } else {
      const bool web = scheme == "http" || scheme == "https";
      CheckDone(index, "", "", 0, web ? kCheckCodeBadUrl : kCheckCodeNotChecked);
    }
    return;
  }
  // After a good split, a scheme that holds "file" anywhere goes to the file test; only http and
  // https get a network check.
  if (scheme.find("file") != std::string::npos || localForm) {
    FileTest(index, b);
  } else if (scheme == "https" || scheme == "http") {
    // The split keeps only a port's digits: ":+80" would be asked for as port 80.
    if (!MyUrl_IsSoundAuthority(parts)) {
      CheckDone(index, "", "", 0, kCheckCodeBadUrl);
      return;
    }
    b->CheckUrl = std::move(asked);
    StartCheckThread(index, b, parts);
  } else {
    CheckDone(index, "", "", 0, kCheckCodeNotChecked);
  }
}

// Local files on this system are absolute paths: "file:///home/u/x.htm" (its
// escapes decoded) or "/home/u/x.htm". A drive-letter form from stored Windows
// data names nothing here and counts as missing.
void TMyCheck::FileTest(int32_t index, TBookmark* b) {
  MY_TRACE("TMyCheck::FileTest");
  std::string u = b->CheckUrl.str();
  int32_t code = kCheckCodeNotChecked;
  // The verdict is on the file that opening the bookmark opens.
  const std::string path = MyPath_OfLocalAddress(u);
  if (!path.empty()) {
    code = PathExists(path) ? kCheckCodeFileFound : kCheckCodeFileMissing;
  } else {
    u = MyReplaceChar(u, '|', ':');
    if (u.size() > 1 && u[1] == ':') u = "FILE://" + u;
    if (StartsText(u, "file://")) {
      std::string rest = u.substr(7);
      // Erasing 9 characters keeps the slash, so "localhost/C:/x" leaves "/C:/x", with its colon
      // at 2.
      if (StartsText(rest, "localhost/")) rest.erase(0, 9);
      const size_t colon = rest.find(':');
      if (colon != std::string::npos && colon >= 1) code = kCheckCodeFileMissing;
    }
  }
  b->CheckUrl = u;
  CheckDone(index, "", "", 0, code);
}

void TMyCheck::StartCheckThread(int32_t index, TBookmark* b, const RCrackUrl& parts) {
  MY_TRACE("TMyCheck::StartCheckThread");
  TCheckThread::FreeEndedThreads();
  auto* t = new TCheckThread(this, Clock);
  Threads.emplace_back(t);
  const std::string url = MyCheck_RequestUrl(b->CheckUrl, false);
  t->Index = index;
  // A bookmark marked for retry is checked through the helper on its second pass.
  t->UseHelper = b->Retried;
  t->Url = url;
  t->Checked = parts;
  t->TriesLeft = 2;
  t->UsePreconfigProxy = true;
  t->SystemCookies = false;
  t->UserAgent = GetUserAgent();
  t->Timeout = 60;
  TBookmarkView& rows = FWindow->CheckRows();
  rows.SetRowText(index, TBookmarkCell::StatusText, Translate("checking..."));
  rows.SetRowImage(index, kCheckImageChecking);
  // When the StartThread hook is set, it is called in place of starting the thread.
  if (StartThread) {
    StartThread(t);
  } else {
    t->start(QThread::IdlePriority);
  }
}

void TMyCheck::RemoveThread(const TCheckThread* thread) {
  Threads.erase(std::remove_if(Threads.begin(), Threads.end(),
                               [thread](const QPointer<TCheckThread>& p) {
                                 // Entries whose thread is gone are dropped too, because a
                                 // QPointer turns null when its object is deleted.
                                 return p.isNull() || p.data() == thread;
                               }),
                Threads.end());
}

void TMyCheck::ThreadFinished(TCheckThread* thread) {
  MY_TRACE("TMyCheck::ThreadFinished");
  RemoveThread(thread);
  TBookmark* b = RowBookmark(thread->Index);
  const std::string scheme = Lower(thread->Checked.Scheme);
  // A thread for any other scheme reports only its scheme as the result.
  if (scheme != "http" && scheme != "https") {
    CheckDone(thread->Index, "", scheme, 0, kCheckCodeNone);
    return;
  }
  // A helper run that got no answer leaves the result already stored on the bookmark.
  if (thread->UseHelper && !thread->HelperAnswered) {
    CheckDone(thread->Index, "", "", 0, kCheckCodeNoAnswer);
    return;
  }
  if (b) {
    b->FinalUrl = thread->FinalUrl;
    // The browser engine names the page it loaded in its own form (no fragment,
    // escaped), which is no move of its own.
    if (ComparableUrl(b->CheckUrl) == ComparableUrl(MyUrl_StripQuery(b->FinalUrl))) {
      b->FinalUrl.clear();
    }
    // A redirect whose final address was cleared above, or never set, still shows as moved through
    // the placeholder.
    if (thread->Redirected && b->FinalUrl.empty()) b->FinalUrl = kRedirectPlaceholder;
  }
  // Any 2xx status counts as success; every other one, 0 included, goes in as an HTTP error with
  // its number. Both calls pass the scheme "https", so http and https are classified alike.
  if (thread->StatusCode >= 200 && thread->StatusCode <= 299) {
    CheckDone(thread->Index, thread->Body, "https", 0, kCheckCodeNone, &thread->Checked);
  } else {
    CheckDone(thread->Index, thread->Body, "https", thread->StatusCode, kCheckCodeHttpError,
              &thread->Checked);
  }
}

void TMyCheck::SetResult(int32_t index, const std::string& error, const std::string& status) {
  TBookmark* b = RowBookmark(index);
  const std::string code = CleanStatusText(error);
  // The shown status goes through RedirectedStatus with the bookmark's addresses; without a
  // bookmark, the status is used as given.
  const std::string shown =
      CleanStatusText(b ? RedirectedStatus(b->Url, b->FinalUrl, status) : status);
  ShowResult(index, code, shown);
  if (b) {
    b->Error = code;
    b->Status = shown;
  }
}

void TMyCheck::ShowResult(int32_t index, const std::string& code, const std::string& shown) {
  TBookmarkView& rows = FWindow->CheckRows();
  rows.SetRowText(index, TBookmarkCell::Status, code);
  rows.SetRowText(index, TBookmarkCell::StatusText, shown);
}

void TMyCheck::CheckDone(int32_t index, const std::string& body, const std::string& scheme,
                         int32_t httpStatus, int32_t code, const RCrackUrl* checked) {
  MY_TRACE("TMyCheck::CheckDone");
  // A report that arrives after EndRun is dropped and counts neither as running nor as done.
  if (!AppState.Checking) return;
  FWindow->CheckRows().SetRowImage(index, kCheckImageDone);
  TBookmark* b = RowBookmark(index);
  if (code == kCheckCodeNoAnswer && b && !IsAborted()) {
    // The bookmark still holds the direct check's result; its row shows "checking...".
    ShowResult(index, b->Error, b->Status);
  } else {
    const TCheckVerdict v =
        ClassifyCheck(IsAborted(), body, scheme, httpStatus, code, b ? b->CheckUrl.str() : "",
                      b ? b->FinalUrl.str() : "", checked);
    SetResult(index, v.Error, v.Status);
    // A retry raises Total by one, so the HandOut below can hand the same row out again. Example:
    // with Total 1, this report makes Done 1 and Running 0, the retry makes Total 2, and HandOut
    // posts the row once more instead of the run ending.
    if (v.Retry && b) MarkForRetry(b);
  }
  --AppState.Running;
  ++AppState.Done;
  ShowCheckProgress();
  if (AppState.Done < AppState.Total && AppState.Running < kMaxRunning && !IsAborted()) HandOut();
  // Also when nothing was left to hand out: a run with no check going has ended.
  if (AppState.Running <= 0) EndRun();
}

void TMyCheck::MarkForRetry(TBookmark* b) {
  // The retry goes through the helper; without it the direct result stands.
  if (b->Retried || !MyUrl_IsHttp(b->Url) || AppState.HelperUnused) return;
  b->ToCheck = true;
  b->Retried = true;
  ++AppState.Total;
  // The retried row may lie before the scan position, so the scan starts over from row 0.
  FScanFrom = 0;
}

void TMyCheck::EndRun() {
  MY_TRACE("TMyCheck::EndRun");
  AppState.Running = 0;
  AppState.Checking = false;
  FWindow->UpdateControls();
  FWindow->ShowStatusMessage("");
  FWindow->AllowListSort();
  CleanHelperCacheInBackground();
  // The summary is shown only when AppState.CmdLineExit is set.
  if (AppState.CmdLineExit) ShowSummary();
  FWindow->SetBusyCursor(false);
}

void TMyCheck::ShowSummary() {
  int32_t errors = 0;
  int32_t warnings = 0;
  if (Bookmarks) {
    for (const auto& b : *Bookmarks) {
      // A bookmark with an error counts as an error. Otherwise any status other than the
      // translated "OK" is a warning, an empty status included.
      if (!b->Error.empty()) {
        ++errors;
      } else if (b->Status != Translate("OK")) {
        ++warnings;
      }
    }
  }
  if (errors > 0 || warnings > 0) FWindow->PressSortButton();
  // An answer of 2 from the summary posts the window's close message.
  if (FWindow->ShowCheckSummary(CheckSummaryText(warnings, errors)) == 2) {
    FWindow->PostCloseMessage();
  }
}

void TMyCheck::WatchdogTimer() {
  MY_TRACE("TMyCheck::WatchdogTimer");
  // The last threads of a run end after their reports.
  TCheckThread::FreeEndedThreads();
  if (AppState.Running == 0) return;
  // Walking from the end lets an erase leave the entries not yet visited in their places.
  for (size_t i = Threads.size(); i-- > 0;) {
    if (i >= Threads.size()) continue;  // a report below shrank the list
    QPointer<TCheckThread> t = Threads[i];
    if (t.isNull()) {
      Threads.erase(Threads.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!t->Deadline.IsExpired()) continue;
    // The expired thread is asked to stop, taken off the list and reported as given up, and
    // CheckDone counts it as done at once.
    t->StopFlag.SetValue(true);
    Threads.erase(Threads.begin() + static_cast<std::ptrdiff_t>(i));
    // Never ended by force: a killed thread could leave a lock held.
    t->CloseHandles();
    CheckDone(t->Index, "", "", 0, kCheckCodeGivenUp);
  }
}

void TMyCheck::CheckAbort() {
  MY_TRACE("TMyCheck::CheckAbort");
  if (!AppState.Checking || IsAborted()) return;
  SetAbort(true);
  for (const auto& t : Threads) {
    if (t) t->CloseHandles();
  }
  // The threads' reports arrive through the event loop.
  MyWaitFor([] { return !AppState.Checking; }, -1);
  TBookmarkView& rows = FWindow->CheckRows();
  // Every row, not only the checked ones, ends with the done image.
  for (int32_t i = 0; i < rows.RowCount(); ++i) rows.SetRowImage(i, kCheckImageDone);
}
