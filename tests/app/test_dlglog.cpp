/*
 * Drives the log dialog against a loopback HTTP server. Each case shows a dialog, clicks GET,
 * Header or Abort, and waits until its Busy flag drops. It then reads the log memo, the source
 * memo, the tab captions and the button states. The server records every request, so what was sent
 * can be compared with what the dialog logged. Stalled routes hold a request open to exercise
 * Abort, refused closing and destruction while busy. Later cases cover the start address, the page
 * control's looks and how the main window opens the dialog.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dlg_log.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "components/plusmemo.h"
#include "components/zkpagecontrol.h"
#include "components/zktree.h"
#include "httpserver.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::HttpServer;

// The log's lines, split as the memo holds them.
std::vector<std::string> Lines(const TPlusMemo* memo) {
  std::vector<std::string> lines;
  const QStringList parts = memo->toPlainText().split('\n');
  for (const QString& p : parts) lines.push_back(p.toStdString());
  // A text ending in a newline splits into one empty last part, which is dropped: "a\nb\n" gives
  // {"a","b"}, while "a\n\n" keeps one empty line as {"a",""}.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Compares whole lines only, so a prefix or a part of a line never matches.
bool HasLine(const TPlusMemo* memo, const std::string& line) {
  for (const std::string& l : Lines(memo))
    if (l == line) return true;
  return false;
}

// A shown dialog on the address, idle.
std::unique_ptr<TdlgLog> Shown(const std::string& startUrl) {
  TestApp();
  auto dialog = std::make_unique<TdlgLog>(nullptr);
  dialog->StartUrl = startUrl;
  // No case is about the idle class, which two busy loops per processor
  // hold back for minutes.
  dialog->RequestPriority = QThread::NormalPriority;
  dialog->show();
  return dialog;
}

// Runs one request by its button and waits until the dialog is idle again.
bool Request(TdlgLog& dialog, QPushButton* button) {
  button->click();
  // Returns false when WaitFor gives up before the dialog is idle; callers ASSERT on it so that a
  // hung request stops the case at once.
  return WaitFor([&] { return !dialog.Busy; });
}

// An answer that waits before its headers until the client gives up.
void Stalled(const HttpRequest&, HttpResponse& r) {
  // 120000 ms is two minutes, so the answer only comes if the client waits that long; the abort
  // and close cases end it sooner and ask the server whether the stall was cut short.
  r.stallBeforeHeadersMs = 120000;
  r.body = "late";
}

// The text colour the memo's highlighting gives a whole line; none when it
// gives the line no colour of its own.
std::optional<QColor> LineColour(const TPlusMemo* memo, const std::string& prefix) {
  // Only the first block that starts with the prefix is judged; later lines with the same prefix
  // are never looked at.
  for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next()) {
    if (!b.text().startsWith(QString::fromStdString(prefix))) continue;
    for (const QTextLayout::FormatRange& f : b.layout()->formats())
      if (f.start == 0 && f.length == b.length() - 1) return f.format.foreground().color();
    return std::nullopt;
  }
  // No block starts with the prefix, so the case fails here and the caller also sees no colour.
  ADD_FAILURE() << "no line " << prefix;
  return std::nullopt;
}

}  // namespace

TEST(LogDialog, GetFollowsEveryHopAndShowsTheLastBody) {
  HttpServer server;
  // Two redirects with different codes lead to /c, so the server must see three GETs and the log
  // must hold three hops.
  server.Route("/a", testsupport::Redirect(302, "/b"));
  server.Route("/b", testsupport::Redirect(301, "/c"));
  server.Route("/c", [](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html");
    r.body = "<html>\r<body>end</body>\r</html>\r";  // breaks of a classic Mac file
  });
  auto dialog = Shown(server.Url("/a"));
  EXPECT_EQ(dialog->dfUrl->text().toStdString(), server.Url("/a"));
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing starts by itself";
  ASSERT_TRUE(Request(*dialog, dialog->pbGET));

  std::vector<std::string> paths;
  for (const HttpRequest& q : server.Requests()) paths.push_back(q.method + " " + q.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"GET /a", "GET /b", "GET /c"}));
  // Each hop's request and answer in the log, in order.
  const std::vector<std::string> log = Lines(dialog->MemoLog);
  // at only moves forward, so each hop's Connect line must come after the previous one; a hop
  // logged out of order runs at past the end and fails the check.
  size_t at = 0;
  for (const char* hop : {"/a", "/b", "/c"}) {
    const std::string connect = "cmd> Connect (InternetConnect) - " + server.Url(hop);
    while (at < log.size() && log[at] != connect) ++at;
    EXPECT_LT(at, log.size()) << "no request line for " << hop;
  }
  // Status and request lines are only looked for somewhere in the log, not in any order.
  for (const char* line :
       {"hdr> HTTP/1.1 302 Found", "hdr> HTTP/1.1 301 Moved Permanently", "hdr> HTTP/1.1 200 OK",
        "hdr> GET /a HTTP/1.1", "hdr> GET /b HTTP/1.1", "hdr> GET /c HTTP/1.1"})
    EXPECT_TRUE(HasLine(dialog->MemoLog, line)) << line;

  // The body's \r breaks come back as \n, one per line, as the memo gives its text back.
  EXPECT_EQ(dialog->MemoSource->Text(), "<html>\n<body>end</body>\n</html>\n");
  // The log in the colours of its line prefixes; the source plain, though
  // its lines start with "<".
  EXPECT_EQ(LineColour(dialog->MemoLog, "hdr> "), ColorToQColor(0x808000));
  EXPECT_EQ(LineColour(dialog->MemoLog, "cmd> "), ColorToQColor(0x000080));
  EXPECT_EQ(LineColour(dialog->MemoSource, "<html>"), std::nullopt);
  // The 3 counts the source's three lines after the \r breaks became lines.
  EXPECT_EQ(dialog->tsHtmlSource->Caption(), "HTML Sourcecode  (3)  ");
  // The log caption carries the memo's own line count, which must also match the lines Lines()
  // split out.
  EXPECT_EQ(dialog->tsLog->Caption(),
            "Logfile  (" + std::to_string(dialog->MemoLog->LineCount()) + ")  ");
  EXPECT_EQ(static_cast<size_t>(dialog->MemoLog->LineCount()), log.size());
  // After a GET the log tab is the active page, not the source tab.
  EXPECT_EQ(dialog->ZKPageControl1->ActivePage(), dialog->tsLog);
  EXPECT_TRUE(dialog->pbGET->isEnabled());
  EXPECT_TRUE(dialog->pbHeader->isEnabled());
  EXPECT_FALSE(dialog->pbAbort->isEnabled());

  // A second request starts from empty texts.
  server.ClearRequests();
  ASSERT_TRUE(Request(*dialog, dialog->pbGET));
  // The server record was cleared, but the log count equal to the first run's shows the log was
  // emptied before the second request rather than appended to.
  EXPECT_EQ(static_cast<size_t>(dialog->MemoLog->LineCount()), log.size());
  EXPECT_EQ(dialog->tsHtmlSource->Caption(), "HTML Sourcecode  (3)  ");
}

// A body of up to the client's 64 MiB would hold the GUI thread for a minute
// in the text control; the source tab shows the first MiB and says how much
// it left out. The log keeps every line.

TEST(LogDialog, ALargeBodyShowsItsFirstMebibyteAndTheBytesLeftOut) {
  constexpr size_t kMax = TdlgLog::kSourceShownMax;
  const std::string line = "<p>a line of the page</p>\n";
  std::string lines;
  while (lines.size() < 3 * kMax) lines += line;
  struct Case {
    const char* what;
    std::string body;
    std::string shown;  // as the memo gives it back, "\n" between lines
  };
  // The first case is kMax - 1 letters plus a newline, exactly kMax bytes, so it is shown whole
  // with no note.
  const Case cases[] = {
      {"exactly the limit, whole", std::string(kMax - 1, 'a') + "\n",
       std::string(kMax - 1, 'a') + "\n"},
      {"lines, cut at the limit", lines,
       lines.substr(0, kMax) + "\n[" + std::to_string(lines.size() - kMax) +
           " more bytes not shown]"},
      {"one long line, a character across the limit",
       std::string(kMax - 1, 'b') + "\xC3\xA9" + std::string(kMax, 'c'),
       std::string(kMax - 1, 'b') + "\n[" + std::to_string(kMax + 2) + " more bytes not shown]"},
  };
  HttpServer server;
  // current points into cases while its request runs; the route reads it when the request arrives
  // at the server.
  const Case* current = nullptr;
  server.Route("/big", [&current](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html");
    r.body = current->body;
  });
  auto dialog = Shown(server.Url("/big"));
  for (const Case& c : cases) {
    current = &c;
    ASSERT_TRUE(Request(*dialog, dialog->pbGET)) << c.what;
    // In the last case the body is (kMax - 1) + 2 + kMax = 2·kMax + 1 bytes; the two bytes the
    // case calls a character would cross the limit, so the cut falls before them at kMax - 1 bytes
    // and leaves out 2·kMax + 1 - (kMax - 1) = kMax + 2.
    EXPECT_EQ(dialog->MemoSource->Text(), c.shown) << c.what;
    // The log keeps its status line however much of the body was cut.
    EXPECT_TRUE(HasLine(dialog->MemoLog, "hdr> HTTP/1.1 200 OK")) << c.what;
  }
}

TEST(LogDialog, HeadShowsTheHeadersAndNoSource) {
  HttpServer server;
  server.Route("/page", [](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("X-Served-By", "loopback");
    r.body = "a body that\nnever shows\n";
  });
  auto dialog = Shown(server.Url("/page"));
  // Text left in the source memo beforehand must be cleared by the Header request, whose body
  // never shows.
  dialog->MemoSource->SetText("left over\n");
  ASSERT_TRUE(Request(*dialog, dialog->pbHeader));
  EXPECT_EQ(dialog->MemoSource->Text(), "");
  EXPECT_EQ(dialog->tsHtmlSource->Caption(), "HTML Sourcecode  (0)  ");
  EXPECT_TRUE(HasLine(dialog->MemoLog, "hdr> HTTP/1.1 200 OK"));
  EXPECT_TRUE(HasLine(dialog->MemoLog, "hdr> X-Served-By: loopback"));
  // Header makes exactly one request; no second one fetches the body.
  ASSERT_EQ(server.RequestCount(), 1u);
}

TEST(LogDialog, TheTypedAddressIsPreparedBeforeItIsSent) {
  HttpServer server;
  // EchoRequest answers any path, so each case is judged by the target the server received.
  server.Fallback(testsupport::EchoRequest());
  const std::string host = server.Url("");  // "http://127.0.0.1:PORT"
  // bare is host and port without the scheme, so the fourth case can put an upper-case scheme in
  // front of it.
  const std::string bare = host.substr(std::string("http://").size());
  const struct {
    std::string typed;
    std::string target;
  } cases[] = {
      {host + "/a b/c d.html", "/a%20b/c%20d.html"},
      {host + "/q?x=1&amp;y=2", "/q?x=1&y=2"},
      {host + "/page#part", "/page"},
      {"HTTP://" + bare + "/up", "/up"},
      {host + "/r?to=HTTPS://example.invalid/", "/r?to=https://example.invalid/"},
  };
  auto dialog = Shown("");
  for (const auto& c : cases) {
    // The record is emptied per case, so requests[0] belongs to this typed address.
    server.ClearRequests();
    dialog->dfUrl->setText(QString::fromStdString(c.typed));
    ASSERT_TRUE(Request(*dialog, dialog->pbGET)) << c.typed;
    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.typed;
    // Spaces become %20, "&amp;" becomes "&", the fragment is dropped, and an upper-case scheme
    // inside the query comes out lower-case.
    EXPECT_EQ(requests[0].target, c.target) << c.typed;
    EXPECT_EQ(dialog->dfUrl->text().toStdString(), c.typed) << "the field keeps what was typed";
  }
}

TEST(LogDialog, AbortEndsAStalledRequestAndTheDialogIsIdleAgain) {
  HttpServer server;
  server.Route("/stall", Stalled);
  auto dialog = Shown(server.Url("/stall"));
  // click() rather than Request(), so the busy state can be seen before any answer.
  dialog->pbGET->click();
  EXPECT_TRUE(dialog->Busy);
  EXPECT_FALSE(dialog->pbGET->isEnabled());
  EXPECT_FALSE(dialog->pbHeader->isEnabled());
  EXPECT_TRUE(dialog->pbAbort->isEnabled());
  // The log fills while the request waits for its answer.
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }));
  ASSERT_TRUE(
      WaitFor([&] { return HasLine(dialog->MemoLog, "cmd> Send GET request (HttpSendRequest)"); }));
  EXPECT_TRUE(dialog->Busy);

  dialog->pbAbort->click();
  ASSERT_TRUE(WaitFor([&] { return !dialog->Busy; }));
  EXPECT_TRUE(server.WaitForStallsCutShort(1)) << "the connection was given up";
  EXPECT_TRUE(dialog->pbGET->isEnabled());
  EXPECT_TRUE(dialog->pbHeader->isEnabled());
  EXPECT_FALSE(dialog->pbAbort->isEnabled());
  EXPECT_EQ(dialog->MemoSource->Text(), "");
  EXPECT_EQ(dialog->tsHtmlSource->Caption(), "HTML Sourcecode  (0)  ");
  // No override cursor is left set once the aborted request has ended.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The next request is not aborted by the last one's flag.
  server.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.body = "now\n"; });
  ASSERT_TRUE(Request(*dialog, dialog->pbGET));
  // "now\n" in the source shows the whole answer arrived and this request was not cut short.
  EXPECT_EQ(dialog->MemoSource->Text(), "now\n");
}

TEST(LogDialog, ClosingIsRefusedWhileBusyEscIncluded) {
  HttpServer server;
  server.Route("/stall", Stalled);
  auto dialog = Shown(server.Url("/stall"));
  dialog->pbGET->click();
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }));

  // Every way of closing is tried: the close query, close(), Esc and reject(); each one leaves the
  // dialog shown and busy.
  EXPECT_FALSE(dialog->FormCloseQuery());
  EXPECT_FALSE(dialog->close());
  EXPECT_TRUE(dialog->isVisible());
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->Busy);

  dialog->pbAbortClick();
  ASSERT_TRUE(WaitFor([&] { return !dialog->Busy; }));
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible()) << "Esc closes an idle dialog";
}

TEST(LogDialog, ADialogDestroyedWhileBusyEndsItsRequest) {
  HttpServer server;
  server.Route("/stall", Stalled);
  auto dialog = Shown(server.Url("/stall"));
  dialog->pbGETClick();
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }));
  // Destroying the dialog mid-request must end the connection and leave no override cursor.
  dialog.reset();
  EXPECT_TRUE(server.WaitForStallsCutShort(1));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  QCoreApplication::processEvents();  // the thread's queued calls die with the dialog
}

TEST(LogDialog, ModalDialogIgnoresEscUntilTheRequestEnded) {
  HttpServer server;
  server.Route("/stall", Stalled);
  TestApp();
  TdlgLog dialog(nullptr);
  dialog.StartUrl = server.Url("/stall");
  int escapes = 0;
  // The answerer runs once exec() has shown the dialog, so every step below happens inside its
  // modal loop.
  ModalAnswerer answer([&](QWidget* w) {
    auto* d = static_cast<TdlgLog*>(w);
    d->pbGETClick();
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }));
    QTest::keyClick(d, Qt::Key_Escape);
    // Counts the Esc presses that left the dialog shown; only the first, sent while busy, is
    // expected to.
    escapes += d->isVisible() ? 1 : 0;
    d->pbAbortClick();
    ASSERT_TRUE(WaitFor([d] { return !d->Busy; }));
    QTest::keyClick(d, Qt::Key_Escape);
  });
  // The second Esc, after the abort, is what ends exec() with Rejected.
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(escapes, 1) << "the first Esc came while busy";
}

TEST(LogDialog, AnAddressThatIsNotHttpIsRefused) {
  auto dialog = Shown("");
  // Refused are a non-http scheme, a bare word, a file address and the empty string.
  for (const char* typed : {"ftp://x", "x", "file:///tmp/a.html", ""}) {
    // The log gets known text before each try, so the check below shows a refused address leaves
    // it untouched.
    dialog->MemoLog->SetText("kept\n");
    dialog->dfUrl->setText(typed);
    std::string shown;
    {
      ModalAnswerer answer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text().toStdString();
        box->buttons().first()->click();
      });
      dialog->pbGET->click();
    }
    EXPECT_EQ(shown, "Error in URL") << typed;
    EXPECT_FALSE(dialog->Busy) << typed;
    EXPECT_TRUE(dialog->pbGET->isEnabled()) << typed;
    EXPECT_EQ(dialog->MemoLog->Text(), "kept\n") << typed;
    // The caption stays "Log" without a line count, as before any request.
    EXPECT_EQ(dialog->tsLog->Caption(), "Log") << typed;
  }
}

TEST(LogDialog, OpensWithTheStartAddressOnlyWhenItIsHttp) {
  const struct {
    const char* start;
    const char* field;
  } cases[] = {
      {"http://127.0.0.1:1/x", "http://127.0.0.1:1/x"},
      {"HTTPS://127.0.0.1:1/y", "HTTPS://127.0.0.1:1/y"},
      {"", "https://"},
      {"ftp://127.0.0.1/z", "https://"},
      {"/home/user/page.html", "https://"},
  };
  for (const auto& c : cases) {
    auto dialog = Shown(c.start);
    EXPECT_EQ(dialog->dfUrl->text().toStdString(), c.field) << c.start;
    EXPECT_EQ(dialog->tsLog->Caption(), "Log");
    EXPECT_EQ(dialog->tsHtmlSource->Caption(), "HTML-Source");
    EXPECT_EQ(dialog->ZKPageControl1->ActivePage(), dialog->tsLog);
    EXPECT_TRUE(dialog->pbGET->isDefault());
    EXPECT_FALSE(dialog->pbAbort->isEnabled());
    EXPECT_TRUE(dialog->MemoLog->isReadOnly());
    EXPECT_TRUE(dialog->MemoSource->isReadOnly());
  }
}

TEST(LogDialog, ThePagesWearSlantedTabsWithTheOrangeAccent) {
  auto dialog = Shown("");
  TZKPageControl* pages = dialog->ZKPageControl1;
  EXPECT_EQ(pages->TabPosition(), tpTop);
  EXPECT_EQ(pages->TabSlant(), slRight);
  EXPECT_EQ(pages->TabHeight(), 26);
  EXPECT_EQ(pages->Options(), TPageOptions(pgBoldActiveTab));
  EXPECT_TRUE(pages->ThemeXP());
  EXPECT_FALSE(pages->ThemeUser());
  EXPECT_FALSE(pages->ThemeWindows());
  // The grab is converted to 32-bit RGB so that each pixel compares as a plain rgb value.
  const QImage img = pages->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect tab = pages->TabRect(0);
  int orange = 0;
  // Counts pixels on the row two below the tab's top edge that have the accent colour; more than
  // half of the tab's width must have it.
  for (int x = tab.left(); x <= tab.right(); ++x)
    orange += img.pixel(x, tab.top() + 2) == ColorToQColor(0x149BF0).rgb();
  EXPECT_GT(orange, tab.width() / 2);
}

TEST_F(MainWindowTest, ShowLogOpensTheDialogOnTheSelectedAddress) {
  TfrmMain& w = OpenChrome({{"Alpha", "http://127.0.0.1:1/a"}, {"Beta", "http://127.0.0.1:1/b"}});
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 2);

  std::vector<std::string> fields;
  // While the dialog is shown, the global dlgLog must point at it; the answerer notes the URL
  // field and rejects the dialog.
  ModalAnswerer answer(
      [&](QWidget* d) {
        auto* dialog = dynamic_cast<TdlgLog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dlgLog, dialog);
        fields.push_back(dialog->dfUrl->text().toStdString());
        dialog->reject();
      },
      true);
  t.ClearSelection();
  // Selecting the second row makes its address the dialog's start address.
  t.SelectItem(t.GetItem(1));
  w.findChild<QAction*>("mnuRightShowLog")->trigger();
  ASSERT_TRUE(WaitFor([&] { return fields.size() == 1; }));
  t.ClearSelection();
  w.findChild<QAction*>("ActionShowLog")->trigger();  // Ctrl+L
  ASSERT_TRUE(WaitFor([&] { return fields.size() == 2; }));
  EXPECT_EQ(fields, (std::vector<std::string>{"http://127.0.0.1:1/b", "https://"}));
  // dlgLog is cleared once the dialog has closed.
  EXPECT_EQ(dlgLog, nullptr);

  // While AppState.Checking is set the action opens nothing, so the answerer's count stays at two.
  AppState.Checking = true;
  w.ActionShowLogExecute();
  AppState.Checking = false;
  EXPECT_EQ(answer.Seen(), 2) << "no dialog while a check runs";
}
