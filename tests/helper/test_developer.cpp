// Developer mode in process: the window shows the page, the answer goes to a
// message box instead of the exchange file, and "GO" loads the typed address.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/mytool.h"
#include "helper/qvedgeform.h"
#include "helper/qvedgemain.h"
#include "httpserver.h"
#include "testsupport.h"

namespace {

// The form's waits for the page and its HTML: guards a loaded machine does
// not outlast, so that only the outcome decides.
constexpr int32_t kLoadWaitMs = 240000;
constexpr int32_t kHtmlWaitMs = 120000;

// Waits with events running until `done` holds or the guard has passed: longer
// than the form's own waits, so that the form's answer comes first.
template <class F>
bool WaitFor(F done) {
  TMyTimeout timeout;
  timeout.SetMilliseconds(kLoadWaitMs + kHtmlWaitMs + 60000);
  while (!done()) {
    if (timeout.IsExpired()) return false;
    MyDelay(10);
  }
  return true;
}

// The form's waits set to the guards for one case, and set back after it.
struct GuardWaits {
  const int32_t navigationMs = QVEdgeNavigationMs;
  const int32_t htmlMs = QVEdgeHtmlMs;
  GuardWaits() {
    QVEdgeNavigationMs = kLoadWaitMs;
    QVEdgeHtmlMs = kHtmlWaitMs;
  }
  ~GuardWaits() {
    QVEdgeNavigationMs = navigationMs;
    QVEdgeHtmlMs = htmlMs;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(QVEdgeDeveloper, AnswerInABoxAndGoLoadsTheTypedAddress) {
  testsupport::HttpServer server;
  auto page = [](const std::string& text) {
    return [text](const testsupport::HttpRequest&, testsupport::HttpResponse& r) {
      r.AddHeader("Content-Type", "text/html");
      r.body = "<html><body>" + text + "</body></html>";
    };
  };
  server.Route("/dev", page("developer"));
  server.Route("/typed", page("typed"));
  testsupport::TempDir dir;

  QVEdge_PrepareProcess();
  int argc = 1;
  char name[] = "helper_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  DeveloperMode = true;
  const GuardWaits waits;
  HandOffIniPath = dir.File("qvedge_dev.ini");
  std::ofstream(HandOffIniPath) << "url=" << server.Url("/dev") << "\n";
  HandOffUrl = server.Url("/dev");
  HandOffCacheDir = dir.File("cache");
  const std::string task = ReadFile(HandOffIniPath);

  std::string boxText;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text().toStdString();
      box->accept();
    }
  });
  answerer.start(20);
  {
    TfrmQVEdgeMain form;
    form.Start();
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(WaitFor([&] { return !boxText.empty(); })) << "no answer box";
    EXPECT_EQ(boxText, "StatusCode: 200\nUrlAfterCheck: " + server.Url("/dev"));
    EXPECT_EQ(form.LastStatus(), 200);
    // Nothing written: the task file as it was, no marker, the window still open.
    EXPECT_EQ(ReadFile(HandOffIniPath), task);
    EXPECT_FALSE(std::filesystem::exists(HandOffIniPath + ".done"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(std::filesystem::is_directory(HandOffCacheDir));

    auto* address = form.findChild<QLineEdit*>();
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text().toStdString(), server.Url("/dev"));
    address->setText(QString::fromStdString(server.Url("/typed")));
    QToolButton* go = nullptr;
    for (QToolButton* b : form.findChildren<QToolButton*>())
      if (b->text() == "GO") go = b;
    ASSERT_NE(go, nullptr);
    go->click();
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& r : server.Requests())
        if (r.path == "/typed") return true;
      return false;
    })) << "GO did not load the typed address";
    form.close();
  }
  QVEdge_FreeLoader();
  QVEdge_Clear();
}
