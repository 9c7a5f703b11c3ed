#pragma once

// The check run over the marked bookmarks of the main window's list: at most
// six checks at a time, handed out through a posted event so that each starts
// from the event loop; addresses that need no network are decided at once, web
// addresses go to check threads whose results come back on the main thread; a
// failed web address gets one retry through the helper program; a watchdog
// gives up threads past their deadline. Main thread only.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mytool.h"

class TBookmark;
class TBookmarkView;
class TCheckThread;
struct RCrackUrl;

// The state images of a row during a run.
inline constexpr int32_t kCheckImageDone = 0;
inline constexpr int32_t kCheckImageChecking = 1;
inline constexpr int32_t kCheckImageWaiting = 2;

// What the run needs from the main window. The list's rows are addressed in
// creation order and carry their bookmarks; a bookmark's ToCheck marks its
// row for the run.
class TCheckWindow {
 public:
  virtual ~TCheckWindow() = default;
  // Receives the posted TCheckBookmarkEvent and hands it to TMyCheck::HandleCheckEvent.
  virtual QObject* CheckMessageTarget() = 0;
  virtual TBookmarkView& CheckRows() = 0;
  // The list sorts again: its owner switched sorting off for the run.
  virtual void AllowListSort() = 0;
  // Controls enabled or disabled after AppState.Checking changed.
  virtual void UpdateControls() = 0;
  virtual void ShowStatusMessage(const std::string& text) = 0;
  // The sort button: errors first.
  virtual void PressSortButton() = 0;
  virtual void PostCloseMessage() = 0;
  virtual bool IsOffline();
  virtual void SetBusyCursor(bool busy) = 0;
  // The command-line run's closing dialog ("OK", "Exit"): the 1-based button.
  virtual int32_t ShowCheckSummary(const std::string& markup) = 0;
};

// The check message: WParam is the row index in creation order.
class TCheckBookmarkEvent : public QEvent {
 public:
  static constexpr int32_t WM_CHECK_BOOKMARK = 1148;  // WM_USER + 124
  explicit TCheckBookmarkEvent(int32_t index) : QEvent(EventType()), Index(index) {}
  static QEvent::Type EventType();
  const int32_t Index;
};

class TMyCheck : public QObject {
  Q_OBJECT

 public:
  static constexpr int32_t kMaxRunning = 6;
  static constexpr int32_t kWatchdogMs = 15000;
  // Stands for "redirected" when the client ended somewhere it did not name.
  static constexpr const char* kRedirectPlaceholder = "https://redirected.invalid/";

  explicit TMyCheck(TCheckWindow* window, QObject* owner = nullptr);
  ~TMyCheck() override;

  void MyInit();
  void MyFree();
  // Starts a run over the marked rows; false when none started. A refused
  // start switches the list's sorting back on, as the caller switched it off.
  bool CheckBookmarks();
  void CheckSingleBookmark(int32_t index);
  void CheckAbort();
  void WatchdogTimer();
  void ThreadFinished(TCheckThread* thread);
  // `checked` is the address the check split, for the classification of a
  // web answer; null for the results that need none.
  void CheckDone(int32_t index, const std::string& body, const std::string& scheme,
                 int32_t httpStatus, int32_t code, const RCrackUrl* checked = nullptr);
  void MarkForRetry(TBookmark* bookmark);
  int32_t NextMarkedIndex() const;
  void ShowCheckProgress();
  void SetResult(int32_t index, const std::string& error, const std::string& status);
  // The row's two result cells only.
  void ShowResult(int32_t index, const std::string& code, const std::string& shown);
  // The main window's customEvent: true when the event was the check message.
  bool HandleCheckEvent(QEvent* e);

  std::unique_ptr<QTimer> Timer;
  std::vector<QPointer<TCheckThread>> Threads;

  // Seams: how a prepared thread is started (unset: at idle priority), and
  // the clock of the threads' deadlines (null: the system's).
  std::function<void(TCheckThread*)> StartThread;
  TMyTickSource Clock = nullptr;

 private:
  void HandOut();
  void EndRun();
  void ShowSummary();
  void FileTest(int32_t index, TBookmark* bookmark);
  void StartCheckThread(int32_t index, TBookmark* bookmark, const RCrackUrl& parts);
  TBookmark* RowBookmark(int32_t index) const;
  void RemoveThread(const TCheckThread* thread);

  TCheckWindow* FWindow;
  mutable int32_t FScanFrom = 0;
};

extern TMyCheck* MyCheck;

// The address a request goes to, from one stored or typed: blanks as "%20",
// HTML character references decoded, the fragment removed, and "http://" or
// "https://" in any case written in lower case: the leading one, or with
// `everyScheme` every one in the text.
std::string MyCheck_RequestUrl(const std::string& url, bool everyScheme);
