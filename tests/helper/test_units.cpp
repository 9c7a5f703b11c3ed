// The helper's own units in process: the packed-page routines and the start
// without any task.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/mychecksum.h"
#include "foundation/mypaths.h"
#include "helper/qvedgemain.h"

TEST(QVEdgeChecksum, KnownValues) {
  struct Case {
    std::string text, checksum, base64;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "1993550816", "Zg=="},
      {"fo", "2943590935", "Zm8="},
      {"foobar", "2666930069", "Zm9vYmFy"},
      // The standard check value of CRC-32 (CBF43926): unsigned, no leading zeros.
      {"123456789", "3421780262", "MTIzNDU2Nzg5"},
      {std::string("a\0b", 3), "367556721", "YQBi"},  // nine digits, no zero in front
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MyCheckSumText(c.text), c.checksum);
    EXPECT_EQ(Base64EncodeText(c.text), c.base64);
  }
}

TEST(QVEdgeChecksum, PackedPageIsChecksumColonAndText) {
  EXPECT_EQ(MyEncodeWithCheckSum(""), "Og==");
  EXPECT_EQ(MyEncodeWithCheckSum("123456789"), Base64EncodeText("3421780262:123456789"));
  const std::string page = "<html>\xC3\xA4:</html>";
  EXPECT_EQ(MyEncodeWithCheckSum(page), Base64EncodeText(MyCheckSumText(page) + ":" + page));
}

namespace {

// Runs in the death test's own process: answers the first modal box after
// writing its text to stderr, where the parent looks for it.
void StartWithoutTask() {
  int argc = 1;
  char name[] = "helper_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "box: %s\n", box->text().toUtf8().constData());
      box->accept();
    }
  });
  answerer.start(20);
  ReadHandOffIni();
  std::fprintf(stderr, "still running\n");
}

}  // namespace

TEST(QVEdgeStart, NoCommandLineAndNoDeveloperFileShowsTheToolNameAndEnds) {
  ASSERT_FALSE(std::filesystem::exists(MyPath_AppDir() + "qvedge_dev.ini"));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithoutTask(), ::testing::ExitedWithCode(0), "box: ZK-Morvane Help Tool");
}
