#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/dlg_csv_fields.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/filereaders.h"
#include "foundation/myuihooks.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "testsupport.h"

namespace {

using Rows = std::vector<std::string>;

TEST(UrlFieldDialogs, RowsOfTheFirstNonEmptyLine) {
  const struct {
    const char* text;
    bool csv;
    Rows rows;
  } cases[] = {
      {"\"a\",\"b\",\"c\"\r\nx,y", true, {"#1:  a", "#2:  b", "#3:  c"}},
      {"\r\n\r\nname,,http://x/\n", true, {"#1:  name", "#2:  <empty>", "#3:  http://x/"}},
      {"\"q, r\",s", true, {"#1:  q, r", "#2:  s"}},
      {"\"Say \"hi\"\",\"http://x/\"", true, {"#1:  Say \"hi\"", "#2:  http://x/"}},
      {"a,b,", true, {"#1:  a", "#2:  b"}},
      {"one\ttwo, three\t \n", false, {"#1:  one", "#2:  two, three", "#3:  <empty>"}},
      {"", true, {"#1:  <empty>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlFieldRows(c.text, c.csv), c.rows) << c.text;
}

// A hostile file: a million blank lines before a line of two million fields.
// The rows stop at the last field a reader can take, and the pass is linear
// (it used to cut both from the front, and ran for minutes).
TEST(UrlFieldDialogs, OnlyTheFieldsAReaderCanTakeAreListed) {
  const std::string fields = std::string(1000, '\n') + std::string(1000000, '\r') + "\r\n" + "u0" +
                             std::string(2000000, ',') + "\n";
  for (bool csv : {true, false}) {
    std::string text = fields;
    if (!csv) std::replace(text.begin(), text.end(), ',', '\t');
    const Rows rows = UrlFieldRows(text, csv);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kMaxUrlField) + 1) << csv;
    EXPECT_EQ(rows.front(), "#1:  u0");
    EXPECT_EQ(rows.back(), "#1001:  <empty>");
  }
}

// A field of megabytes is shown as the list shows a cell: its first 2048
// bytes, cut at the start of a character (a 10 MB field froze the dialog).
TEST(UrlFieldDialogs, LongFieldsAreShownAsTheListShowsThem) {
  std::string e;
  for (int i = 0; i < 600000; ++i) e += "\xC3\xA9";
  std::string shown = "a";
  for (int i = 0; i < 1023; ++i) shown += "\xC3\xA9";
  const std::string text = "a" + e + ",http://x/," + std::string(3000, 'z') + "\n";
  for (bool csv : {true, false}) {
    std::string line = text;
    if (!csv) std::replace(line.begin(), line.end(), ',', '\t');
    EXPECT_EQ(UrlFieldRows(line, csv),
              (Rows{"#1:  " + shown, "#2:  http://x/", "#3:  " + std::string(2048, 'z')}))
        << csv;
  }
}

TEST(UrlFieldDialogs, ChoiceByOkDoubleClickOrNone) {
  const std::string text = "a,b,c\n";
  {
    TdlgCsvFields dlg(nullptr, text);
    EXPECT_EQ(dlg.windowTitle(), "Fields");
    ASSERT_EQ(dlg.ListView1->count(), 3);
    ModalAnswerer answer([](QWidget* w) {
      auto* d = static_cast<TdlgUrlFields*>(w);
      d->ListView1->setCurrentRow(2);
      d->findChild<QPushButton*>("OKBtn")->click();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.FieldIndex, 2);
  }
  {
    TdlgTabFields dlg(nullptr, "a\tb\n");
    ModalAnswerer answer([](QWidget* w) { static_cast<TdlgUrlFields*>(w)->OKBtnClick(); });
    dlg.exec();
    EXPECT_EQ(dlg.FieldIndex, 0) << "nothing selected";
  }
  {
    TdlgTabFields dlg(nullptr, "a\tb\n");
    ModalAnswerer answer([](QWidget* w) {
      auto* d = static_cast<TdlgUrlFields*>(w);
      d->ListView1DblClick(nullptr);  // no selection: stays open
      d->ListView1->setCurrentRow(1);
      d->ListView1DblClick(d->ListView1->item(1));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.FieldIndex, 1);
  }
  {
    TdlgCsvFields dlg(nullptr, text);
    ModalAnswerer answer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    dlg.exec();
    EXPECT_EQ(dlg.FieldIndex, 0) << "closed without a choice";
  }
}

// Reads `text` as a CSV file source, the Fields dialog answered with row 1 (the
// second field); notes the rows the dialog offered, the addresses read and the
// messages shown.
struct CsvRead {
  Rows offered, urls, messages;
};
CsvRead ReadCsvThroughTheDialog(const std::string& text) {
  testsupport::TempDir dir;
  const std::string file = dir.File("list.csv");
  std::ofstream(file) << text;
  AppState.Exclusions = std::make_unique<TExclusionList>();
  BookmarkUi_Clear();
  BookmarkUi_InstallDialogs();
  TBookmarkUiHooks hooks = BookmarkUi();
  hooks.openFile = [file](const std::string&, const std::string&) { return file; };
  BookmarkUi_Install(hooks);
  CsvRead read;
  TMyUiHooks ui;
  ui.info = [&](const std::string& t, bool) { read.messages.push_back(t); };
  MyUiHooks_Install(ui);

  ModalAnswerer answer([&](QWidget* w) {
    auto* d = static_cast<TdlgUrlFields*>(w);
    for (int i = 0; i < d->ListView1->count(); ++i) {
      read.offered.push_back(d->ListView1->item(i)->text().toStdString());
    }
    d->ListView1->setCurrentRow(1);
    d->OKBtnClick();
  });
  CheckFile->Source = kSourceCsv;
  LoadBookmarks(true);
  for (const auto& b : *Bookmarks) read.urls.push_back(b->Url);

  FreeBookmarks();
  DefaultBookmarkRows().Rows.clear();
  CheckFile->Clear();
  BookmarkUi_Clear();
  MyUiHooks_Clear();
  return read;
}

TEST(UrlFieldDialogs, TheCsvReaderAsksThroughTheDialog) {
  const CsvRead read = ReadCsvThroughTheDialog("title,http://a/\r\nother,http://b/\r\n");
  EXPECT_EQ(read.offered, (Rows{"#1:  title", "#2:  http://a/"}));
  EXPECT_EQ(read.urls, (Rows{"http://a/", "http://b/"}));
  EXPECT_TRUE(read.messages.empty());
}

// A first line whose first value holds a stray quote: the dialog offers its
// three fields, and every row of the file gets its own address.
TEST(UrlFieldDialogs, AStrayQuoteInTheFirstLineCostsNoRowItsAddress) {
  const std::string rest =
      "\"Tom\"s page\",http://h/2,\"f\"\r\n"
      "\"My \"best\" site\",http://h/3,\"folder\"\r\n"
      "\"bad\"x,\"http://h/4\",\"c\"\r\n"
      "plain,http://h/5,d\r\n";
  const struct {
    std::string first;
    Rows offered;
  } cases[] = {
      {"\"Tom\"s page\",http://h/1,\"f\"", {"#1:  Tom\"s page", "#2:  http://h/1", "#3:  f"}},
      {"\"My \"best\" site\",http://h/1,\"folder\"",
       {"#1:  My \"best\" site", "#2:  http://h/1", "#3:  folder"}},
      {"\"bad\"x,\"http://h/1\",\"c\"", {"#1:  bad\"x", "#2:  http://h/1", "#3:  c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const CsvRead read = ReadCsvThroughTheDialog(c.first + "\r\n" + rest);
    EXPECT_EQ(read.offered, c.offered);
    EXPECT_EQ(read.urls,
              (Rows{"http://h/1", "http://h/2", "http://h/3", "http://h/4", "http://h/5"}));
    EXPECT_TRUE(read.messages.empty());
  }
}

}  // namespace
