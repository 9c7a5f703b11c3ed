#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/dlg_csv_fields.h"
#include "app/dlg_export.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "components/zkcheckbox.h"
#include "components/zkplaincontrols.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

using testsupport::FixtureNode;

enum class Ticks { Design, All, None, StatusAndFolder };

struct SaveAsk {
  int calls = 0;
  bool ownerIsExportDialog = false;
  std::string folder, filter;
};

class ExportTest : public MainWindowTest {
 protected:
  // Opens the window on a Chrome store: one link in the bar, one in a
  // sub-folder; the first row gets a check result.
  TfrmMain& OpenBrowserSource(const std::string& firstName) {
    const std::string folder = config + "/google-chrome/Default";
    MyDir_Force(folder);
    EXPECT_TRUE(MyFile_SaveString(
        folder + "/Bookmarks",
        testsupport::ChromiumStoreText(
            FixtureNode::Folder(
                "Bar", {FixtureNode::Link(firstName, "http://127.0.0.1:1/a"),
                        FixtureNode::Folder(
                            "Sub", {FixtureNode::Link("Z\xC3\xBCrich", "http://127.0.0.1:1/b")})}),
            FixtureNode::Folder("Other", {}), FixtureNode::Folder("Synced", {})),
        false));
    WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
    TfrmMain& w = Open();
    EXPECT_EQ(w.vtBookmarks->GetCount(), 2);
    w.vtBookmarks->GetItem(0)->SetText(w.colStatus, "404");
    w.vtBookmarks->GetItem(0)->SetText(w.colStatusText, "Not Found");
    return w;
  }

  // Opens the window on a text file of two addresses; the second row gets a
  // check result with quotes, a TAB and a line break in it.
  TfrmMain& OpenFileSource() {
    TfrmMain& w = Open();
    picked = dir.File("links.txt");
    EXPECT_TRUE(
        MyFile_SaveString(picked, "http://127.0.0.1:1/x and http://127.0.0.1:1/y\r\n", false));
    w.cmbBrowser->setCurrentText("Text file");
    EXPECT_EQ(w.vtBookmarks->GetCount(), 2);
    w.vtBookmarks->GetItem(1)->SetText(w.colStatus, "301");
    w.vtBookmarks->GetItem(1)->SetText(w.colStatusText, "Moved\t\"here\"\r\n");
    return w;
  }

  // Runs "Export to file..." with these ticks and format, the save dialog
  // answering `file`; notes the boxes' states as the dialog came up.
  void Export(TfrmMain& w, Ticks ticks, bool csv, const std::string& file) {
    ask = SaveAsk();
    w.SaveFileDialog = [this, file](QWidget* owner, const std::string& folder,
                                    const std::string& filter) {
      ++ask.calls;
      ask.ownerIsExportDialog = dynamic_cast<TdlgExport*>(owner) != nullptr;
      ask.folder = folder;
      ask.filter = filter;
      return file;
    };
    result = -1;
    messages.clear();
    ModalAnswerer answer(
        [&](QWidget* modal) {
          if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages.push_back(box->text().toStdString());
            box->buttons().first()->click();
            return;
          }
          auto* d = dynamic_cast<TdlgExport*>(modal);
          ASSERT_NE(d, nullptr);
          QObject::connect(d, &QDialog::finished, [this](int r) { result = r; });
          shown.clear();
          for (TZKCheckBox* b :
               {d->cbName, d->cbUrl, d->cbError, d->cbStatus, d->cbAbsolutePath, d->cbFolder})
            shown += std::string(b->isChecked() ? "x" : "-") + (b->isEnabled() ? "" : "d");
          for (TZKCheckBox* b :
               {d->cbName, d->cbUrl, d->cbError, d->cbStatus, d->cbAbsolutePath, d->cbFolder}) {
            bool want = b->isChecked();
            if (ticks == Ticks::All) want = true;
            if (ticks == Ticks::None) want = false;
            if (ticks == Ticks::StatusAndFolder) want = b == d->cbStatus || b == d->cbFolder;
            // As the user would: a disabled box does not take the click.
            if (b->isChecked() != want) b->click();
          }
          (csv ? d->cbCSV : d->cbTabDelimited)->click();
          // Queued, so that a message box it raises is answered here too.
          QTimer::singleShot(0, d->OKBtn, &QPushButton::click);
        },
        true);
    w.findChild<QAction*>("mnuExport")->trigger();
  }

  struct Case {
    Ticks ticks;
    bool csv;
    std::string bytes;
  };

  // Exports each case; `boxes` is how the six boxes come up every time.
  template <size_t N>
  void ExpectBytes(TfrmMain& w, const Case (&cases)[N], const char* boxes) {
    const std::string out = dir.File("out.txt");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.ticks) << " csv=" << c.csv);
      Export(w, c.ticks, c.csv, out);
      EXPECT_EQ(shown, boxes);
      EXPECT_EQ(result, QDialog::Accepted);
      EXPECT_EQ(MyFile_ReadString(out), c.bytes);
      EXPECT_TRUE(messages.empty());
    }
  }

  SaveAsk ask;
  int result = -1;
  std::string shown;  // the six boxes: x ticked, - not, d disabled
  std::vector<std::string> messages;
};

TEST_F(ExportTest, BytesBySourceFormatAndTicks) {
  {
    SCOPED_TRACE("browser source");
    TfrmMain& w = OpenBrowserSource("Say \"yes\", or not");
    // A sort by header changes the display only: rows go out as they were added.
    w.vtBookmarks->SortBy(w.colName, Qt::DescendingOrder);
    ASSERT_EQ(w.vtBookmarks->GetFirst()->GetText(w.colUrl), "http://127.0.0.1:1/b");
    const Case cases[] = {
        {Ticks::Design, true,
         "\"Say \"yes\", or not\",\"http://127.0.0.1:1/a\",\"404\",\"Not Found\",\"Bar\","
         "\"Bar\"\r\n"
         "\"Z\xC3\xBCrich\",\"http://127.0.0.1:1/b\",\"\",\"\",\"Bar\\Sub\",\"Sub\"\r\n"},
        {Ticks::Design, false,
         "Say \"yes\", or not\thttp://127.0.0.1:1/a\t404\tNot Found\tBar\tBar\r\n"
         "Z\xC3\xBCrich\thttp://127.0.0.1:1/b\t\t\tBar\\Sub\tSub\r\n"},
        {Ticks::All, true,
         "\"Say \"yes\", or not\",\"http://127.0.0.1:1/a\",\"404\",\"Not Found\",\"Bar\","
         "\"Bar\"\r\n"
         "\"Z\xC3\xBCrich\",\"http://127.0.0.1:1/b\",\"\",\"\",\"Bar\\Sub\",\"Sub\"\r\n"},
        {Ticks::StatusAndFolder, true, "\"Not Found\",\"Bar\"\r\n\"\",\"Sub\"\r\n"},
        {Ticks::StatusAndFolder, false, "Not Found\tBar\r\n\tSub\r\n"},
        {Ticks::None, true, "\r\n\r\n"},
        {Ticks::None, false, "\r\n\r\n"},
    };
    ExpectBytes(w, cases, "xxxxxx");
    EXPECT_EQ(ask.calls, 1);
    EXPECT_TRUE(ask.ownerIsExportDialog);
    EXPECT_EQ(ask.folder, AppState.DataFolder);
    EXPECT_EQ(ask.filter, "*.*|*.*");
    ASSERT_TRUE(Close());
  }
  window.reset();
  AppState = RAAA();
  {
    SCOPED_TRACE("file source");
    TfrmMain& w = OpenFileSource();
    const Case cases[] = {
        {Ticks::Design, true,
         "\"http://127.0.0.1:1/x\",\"\",\"\"\r\n"
         "\"http://127.0.0.1:1/y\",\"301\",\"Moved \"here\"  \"\r\n"},
        {Ticks::Design, false,
         "http://127.0.0.1:1/x\t\t\r\nhttp://127.0.0.1:1/y\t301\tMoved \"here\"  \r\n"},
        // Name, path and folder stay off: their boxes are disabled.
        {Ticks::All, true,
         "\"http://127.0.0.1:1/x\",\"\",\"\"\r\n"
         "\"http://127.0.0.1:1/y\",\"301\",\"Moved \"here\"  \"\r\n"},
        {Ticks::All, false,
         "http://127.0.0.1:1/x\t\t\r\nhttp://127.0.0.1:1/y\t301\tMoved \"here\"  \r\n"},
        {Ticks::StatusAndFolder, true, "\"\"\r\n\"Moved \"here\"  \"\r\n"},
        {Ticks::None, true, "\r\n\r\n"},
        {Ticks::None, false, "\r\n\r\n"},
    };
    ExpectBytes(w, cases, "-dxxx-d-d");
  }
}

TEST_F(ExportTest, CancelledSaveDialogWritesNothingAndCancelAsksNothing) {
  TfrmMain& w = OpenFileSource();
  Export(w, Ticks::Design, true, "");
  EXPECT_EQ(ask.calls, 1);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(messages.empty());

  // Cancel and Esc close the dialog without asking for a file.
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Cancel");
    ask = SaveAsk();
    w.SaveFileDialog = [this](QWidget*, const std::string&, const std::string&) {
      ++ask.calls;
      return std::string();
    };
    int closed = -1;
    ModalAnswerer answer([&](QWidget* modal) {
      auto* d = dynamic_cast<TdlgExport*>(modal);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Export to file");
      EXPECT_TRUE(d->OKBtn->isDefault());
      QObject::connect(d, &QDialog::finished, [&closed](int r) { closed = r; });
      if (esc) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &press);
      } else {
        d->CancelBtn->click();
      }
    });
    w.findChild<QAction*>("mnuExport")->trigger();
    EXPECT_EQ(closed, QDialog::Rejected);
    EXPECT_EQ(ask.calls, 0);
  }
}

TEST_F(ExportTest, WriteFailureIsReported) {
  TfrmMain& w = OpenFileSource();
  // A folder stands where the file should go.
  const std::string folder = dir.File("taken");
  MyDir_Force(folder);
  Export(w, Ticks::Design, true, folder);
  EXPECT_EQ(messages, std::vector<std::string>{"Error exporting file"});
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(MyDir_Exists(folder));
}

TEST_F(ExportTest, CsvExportReadsBackThroughTheCsvReader) {
  // A quote inside a value is written as it is, so a quote-comma-quote inside one
  // would be a field break for the reader: this name has quotes and a comma only.
  // Its TAB and line break become blanks, and the row stays one line.
  TfrmMain& w = OpenBrowserSource("Say");
  w.vtBookmarks->GetItem(0)->SetText(w.colName, "Say \"yes\", or\tnot\nnow");
  const std::string file = dir.File("export.csv");
  Export(w, Ticks::All, true, file);
  ASSERT_TRUE(MyFile_Exists(file));
  ASSERT_TRUE(Close());
  window.reset();
  AppState = RAAA();

  TfrmMain& again = Open();
  picked = file;
  std::vector<std::string> fields;
  ModalAnswerer answer([&](QWidget* modal) {
    auto* d = dynamic_cast<TdlgCsvFields*>(modal);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->ListView1->count(); ++i)
      fields.push_back(d->ListView1->item(i)->text().toStdString());
    d->ListView1->setCurrentRow(1);
    d->OKBtnClick();
  });
  again.cmbBrowser->setCurrentText("CSV file");
  const std::vector<std::string> want = {"#1:  Say \"yes\", or not now",
                                         "#2:  http://127.0.0.1:1/a",
                                         "#3:  404",
                                         "#4:  Not Found",
                                         "#5:  Bar",
                                         "#6:  Bar"};
  EXPECT_EQ(fields, want);
  ASSERT_EQ(Bookmarks->size(), 2u);
  EXPECT_EQ((*Bookmarks)[0]->Url, "http://127.0.0.1:1/a");
  EXPECT_EQ((*Bookmarks)[1]->Url, "http://127.0.0.1:1/b");
}

}  // namespace
