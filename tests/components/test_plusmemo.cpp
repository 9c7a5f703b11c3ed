/*
 * Exercises the TPlusMemo editor component and its free helpers: the colour rules for log prefixes
 * and key lines, colour words, the address scan and Ctrl-click opening, painting of the right
 * margin line, line-number gutter and error-line background, line counting, and the alternative
 * editor dialog. The fixture fixes DPI at 96 and routes the Ctrl key state through the file-level
 * gCtrl flag, so a test can hold Ctrl down without a keyboard. TearDown restores both and lowers
 * the flag, so each test starts with Ctrl up. Painting tests grab the widget into an RGB32 image
 * and check single pixels or count dark ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include "components/plusmemo.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mytool.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

// Read by the CtrlDown hook installed in SetUp; a test sets it to make the memo see Ctrl held.
bool gCtrl = false;

class PlusMemoTest : public testing::Test {
 protected:
  // The DPI override of 96 keeps the pixel positions and sizes checked below the same on every
  // machine, and the hook makes the key-state functions answer from gCtrl.
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
    TMyKeyStateHooks hooks;
    hooks.CtrlDown = [] { return gCtrl; };
    MyKeyState_SetHooks(hooks);
  }
  // Clears the DPI override and key-state hooks from SetUp and lowers gCtrl, so a test that ends
  // with Ctrl down or with its own hook does not affect the next one.
  void TearDown() override {
    MyDpi_SetOverride(0);
    MyKeyState_SetHooks(TMyKeyStateHooks());
    gCtrl = false;
  }
};

// Each row gives a line, whether it counts as special, and its expected text and background
// colours with log highlighting on and no key lines; "CoOkIe>" and "   hdr>" show that prefixes
// match in any case and after leading spaces.
TEST_F(PlusMemoTest, LineColoursByLogPrefixAndKeyLines) {
  struct Row {
    const char* line;
    bool special;
    TColor text;
    TColor back;
  };
  const std::vector<std::string> none;
  for (const Row& r :
       std::initializer_list<Row>{{"   hdr> Host: example.com", true, 0x808000, clNone},
                                  {"CoOkIe> id=1", true, 0x0000FF, clNone},
                                  {"> GET / - <x", true, 0x800000, clNone},
                                  {"cmd> GET http://a/", true, 0x000080, clNone},
                                  {"error> no answer", true, 0x0000FF, 0xCCCCFF},
                                  {"QRT> done", true, 0x8000FF, clNone},
                                  {"plain text", false, clWindowText, clNone}}) {
    const TPlusMemoLine c = PlusMemo_LineColors(r.line, true, none);
    EXPECT_EQ(c.Special, r.special) << r.line;
    EXPECT_EQ(c.Text, r.text) << r.line;
    EXPECT_EQ(c.Background, r.back) << r.line;
  }
  // With the log flag off, the same "error>" prefix is no longer special.
  EXPECT_FALSE(PlusMemo_LineColors("error> x", false, none).Special);

  // Each entry is a word followed by one or two '#' colour words, foreground first; "no colour
  // here" has no colour word.
  const std::vector<std::string> keys = {"warn #red", "*fail* #white #red", "note #gold",
                                         "** #blue", "no colour here"};
  struct Key {
    const char* line;
    bool special;
    TColor text;
    TColor back;
  };
  // "Warning: disk" matches "warn" regardless of case, "*fail*" matches FAIL inside the line and
  // takes both colours, and "abc" matches nothing and keeps the window text colour.
  for (const Key& k : std::initializer_list<Key>{{"Warning: disk", true, 0x0000FF, clNone},
                                                 {"it will FAIL now", true, 0xFFFFFF, 0x0000FF},
                                                 {"Note this", true, 0x0000FF, clNone},
                                                 {"abc", false, clWindowText, clNone},
                                                 {"**x", true, 0xFF0000, clNone}}) {
    // Log highlighting is off here, so only the key lines decide the colours.
    const TPlusMemoLine c = PlusMemo_LineColors(k.line, false, keys);
    EXPECT_EQ(c.Special, k.special) << k.line;
    EXPECT_EQ(c.Text, k.text) << k.line;
    EXPECT_EQ(c.Background, k.back) << k.line;
  }
  // Key lines win over the log colours.
  EXPECT_EQ(PlusMemo_LineColors("warn cmd> x", true, keys).Text, 0x0000FFu);
}

// Colour words match in any case, six hex digits are read as RRGGBB into a TColor with red in the
// low byte (ffcc00 gives 0x00CCFF), and a six-letter word that is not hex gives black. "gold"
// gives a colour as foreground but the window colour as background.
TEST_F(PlusMemoTest, ColourWords) {
  EXPECT_EQ(PlusMemo_ForegroundOf("LIME"), 0x00FF00u);
  EXPECT_EQ(PlusMemo_ForegroundOf("ffcc00"), 0x00CCFFu);
  EXPECT_EQ(PlusMemo_ForegroundOf("orange"), 0u);  // six letters, not hex: black
  EXPECT_EQ(PlusMemo_ForegroundOf("gold"), 0x0000FFu);
  EXPECT_EQ(PlusMemo_BackgroundOf("gold"), clWindow);
  TPlusMemoEntry e;
  // ParseEntry trims the spaces around the word and around each colour word, even after a bare "#
  // ", and rejects a line with no '#' colour.
  ASSERT_TRUE(PlusMemo_ParseEntry("  Term X #blue # yellow ", e, false));
  EXPECT_EQ(e.Word, "Term X");
  EXPECT_EQ(e.Foreground, "blue");
  EXPECT_EQ(e.Background, "yellow");
  EXPECT_FALSE(PlusMemo_ParseEntry("nothing", e, false));
}

// SetText marks the text as changed; the first HighlightUrls call scans and returns true, and the
// second has nothing new to scan and returns false, so UrlScans stays at 1.
TEST_F(PlusMemoTest, AddressScanOnlyWhenTheTextChanged) {
  TPlusMemo memo;
  memo.Setaaa_HighlightUrls(true);
  memo.Loaded();
  memo.SetText("see http://a.example/x and https://b.example/y\nftp://c.example/z");
  EXPECT_TRUE(memo.HighlightUrls());
  EXPECT_FALSE(memo.HighlightUrls());
  EXPECT_EQ(memo.UrlScans(), 1);
  // Gathers the terms of every underlined markup in order, which are the addresses found across
  // all lines.
  auto underlined = [&] {
    std::vector<QString> terms;
    for (const auto& m : memo.Markups())
      if (m.Underline) terms.insert(terms.end(), m.Terms.begin(), m.Terms.end());
    return terms;
  };
  EXPECT_EQ(underlined(), (std::vector<QString>{"http://a.example/x", "https://b.example/y",
                                                "ftp://c.example/z"}));
  // The new text's scan replaces the old address list instead of adding to it.
  memo.SetText("only http://d.example/");
  EXPECT_TRUE(memo.HighlightUrls());
  EXPECT_EQ(underlined(), (std::vector<QString>{"http://d.example/"}));
}

// OpenLineUrl looks only at the cursor's line: no address opens nothing, one address goes to
// OpenUrl, and two give the message and open nothing.
TEST_F(PlusMemoTest, CtrlClickOpensTheLinesOneAddress) {
  TPlusMemo memo;
  memo.Setaaa_HighlightUrls(true);
  memo.Loaded();
  std::vector<std::string> opened, messages;
  memo.OpenUrl = [&](const std::string& u) { opened.push_back(u); };
  memo.ShowMessage = [&](const std::string& m) { messages.push_back(m); };
  memo.SetText("no address\none http://a.example/p here\nhttp://x.example/ and http://y.example/");
  // Puts the cursor at the start of the given 0-based line and asks to open its address with Ctrl
  // held.
  auto openLine = [&](int line) {
    QTextCursor c(memo.document()->findBlockByNumber(line));
    memo.setTextCursor(c);
    gCtrl = true;
    memo.OpenLineUrl();
  };
  openLine(0);
  EXPECT_TRUE(opened.empty());
  openLine(1);  // Ctrl stays down: the wait gives up and opens anyway
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/p"}));
  openLine(2);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Cannot open URL, more that one URL found in that line!"}));
  EXPECT_EQ(opened.size(), 1u);
  gCtrl = false;
  memo.OpenLineUrl();  // without Ctrl nothing happens
  EXPECT_EQ(opened.size(), 1u);
}

// While it waits for Ctrl to go up the thread sleeps in an event loop (asked
// again every few ms) instead of spinning through event passes, and the
// address opens as soon as Ctrl is up.
TEST_F(PlusMemoTest, CtrlClickWaitsForCtrlInAnEventLoop) {
  // The CtrlDown hook below records the event-loop nesting level at each ask and reports Ctrl down
  // for the first three asks and up from the fourth.
  TPlusMemo memo;
  memo.Setaaa_HighlightUrls(true);
  memo.Loaded();
  std::vector<std::string> opened;
  memo.OpenUrl = [&](const std::string& u) { opened.push_back(u); };
  memo.SetText("one http://a.example/p here");
  // Static so the capture-less hook lambda can reach it; cleared first because a static keeps its
  // contents from an earlier run.
  static std::vector<int> levels;
  levels.clear();
  TMyKeyStateHooks hooks;
  hooks.CtrlDown = [] {
    levels.push_back(QThread::currentThread()->loopLevel());
    return levels.size() < 4;
  };
  MyKeyState_SetHooks(hooks);
  // The nesting level outside the call; an ask made during the wait runs one level deeper.
  const int outside = QThread::currentThread()->loopLevel();
  memo.OpenLineUrl();
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/p"}));
  ASSERT_GE(levels.size(), 4u);
  // Every ask but the first ones (before the wait) and the last (its answer)
  // comes from inside the loop.
  EXPECT_EQ(std::count_if(levels.begin(), levels.end(), [outside](int l) { return l > outside; }),
            2);
}

// The right margin line stands at column 80 and the gutter shows line
// numbers, each only while its option is on; both follow a change after
// loading.
TEST_F(PlusMemoTest, RightMarginLineAndLineNumbersFollowTheirOptions) {
  // A parent form, so the memo is laid out and painted as a child once the form is shown.
  QWidget form;
  TPlusMemo memo(&form);
  memo.Loaded();
  memo.setGeometry(0, 0, 900, 200);
  memo.SetText("first\nsecond\nthird");
  form.resize(900, 200);
  form.show();
  QApplication::processEvents();
  const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
  // True only when every pixel of the viewport column at RightLineX is silver; a position outside
  // the image counts as no line.
  auto rightLine = [&memo, silver] {
    const QImage img = memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = memo.RightLineX();
    if (x < 0 || x >= img.width()) return false;
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) != silver) return false;
    return true;
  };
  // Counts dark pixels (grey below 100) in the gutter's columns of the whole widget image as
  // evidence of drawn numbers; 0 when there is no gutter.
  auto numbers = [&memo] {
    if (memo.GutterWidth() == 0) return 0;
    const QImage img = memo.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < memo.GutterWidth(); ++x) dark += qGray(img.pixel(x, y)) < 100;
    return dark;
  };
  // Covers every combination and ends with both off, so switching each option off after it was on
  // is checked too.
  const struct {
    bool right, numbers;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "right line " << c.right << ", numbers " << c.numbers);
    memo.Setaaa_RightLine(c.right);
    memo.Setaaa_LineNumbers(c.numbers);
    QApplication::processEvents();
    EXPECT_EQ(rightLine(), c.right);
    EXPECT_EQ(memo.GutterWidth() > 0, c.numbers);
    // With numbers on, the gutter takes room beside the text, so the viewport starts right of the
    // contents rectangle.
    EXPECT_EQ(memo.viewport()->geometry().left() > memo.contentsRect().left(), c.numbers);
    EXPECT_EQ(numbers() > 0, c.numbers);
  }
  // Column 80 of the fixed-pitch font, right of the gutter's text.
  const qreal advance = QFontMetricsF(memo.font()).horizontalAdvance('x');
  // Within one character's advance of 80 characters, allowing for where the gutter and margin put
  // the text.
  EXPECT_NEAR(memo.RightLineX(), 80 * advance, advance);

  // Lines added one by one: the gutter and the text beside it widen with the
  // hundredth line's third digit.
  memo.Setaaa_LineNumbers(true);
  QApplication::processEvents();
  // The viewport's left edge with three lines; the gutter already has room for two digits.
  const int twoDigits = memo.viewport()->geometry().left();
  // Appends 96 lines, for 99 in all; up to 99 the edge must not move.
  for (int i = 3; i < 99; ++i) memo.appendPlainText("line");
  QApplication::processEvents();
  EXPECT_EQ(memo.viewport()->geometry().left(), twoDigits);
  memo.appendPlainText("line 100");
  QApplication::processEvents();
  EXPECT_GT(memo.viewport()->geometry().left(), twoDigits);
  // After widening, the text starts exactly one gutter width right of the contents rectangle.
  EXPECT_EQ(memo.viewport()->geometry().left() - memo.contentsRect().left(), memo.GutterWidth());
}

// Switching the address option after loading starts and stops the scan.
TEST_F(PlusMemoTest, AddressOptionSetAfterLoadingSwitchesTheScan) {
  TPlusMemo memo;
  memo.Loaded();
  memo.SetText("see http://a.example/x");
  // Switching the option on after Loaded starts a scan without any HighlightUrls call; MyWaitFor
  // polls until the count reaches 1, with a limit of 5000.
  memo.Setaaa_HighlightUrls(true);
  EXPECT_TRUE(MyWaitFor([&memo] { return memo.UrlScans() == 1; }, 5000));
  memo.Setaaa_HighlightUrls(false);
  memo.SetText("see http://b.example/y");
  // A condition that never holds, so this only lets 1500 pass and gives any scan still running
  // time to count the new text.
  MyWaitFor([] { return false; }, 1500);
  EXPECT_EQ(memo.UrlScans(), 1);
}

// A trailing newline adds no line: empty text counts 0 and "a\nb\n" counts 2, while AppendLines
// adds one line per string.
TEST_F(PlusMemoTest, LineCountsFollowTheSystemsMeaning) {
  TPlusMemo memo;
  EXPECT_EQ(memo.LineCount(), 0);
  memo.SetText("a");
  EXPECT_EQ(memo.LineCount(), 1);
  memo.SetText("a\nb\n");
  EXPECT_EQ(memo.LineCount(), 2);
  memo.AppendLines({"c", "d"});
  EXPECT_EQ(memo.LineCount(), 4);
}

// In line mode the dialog edits only the cursor's line. Tab and Return add nothing, so "new" and
// "line" join, Backspace removes the last 'e' and '!' follows: "newlin!" replaces "second line".
TEST_F(PlusMemoTest, AlternativeEditorLineModeAndReadOnly) {
  TPlusMemo memo;
  memo.Loaded();
  memo.SetText("first\nsecond line\nthird");
  memo.setTextCursor(QTextCursor(memo.document()->findBlockByNumber(1)));
  // The hook gets the dialog before it runs; the zero-delay timer puts the typing in the event
  // queue, so it runs once events are processed, and accept closes the dialog.
  memo.OnAlternativeEditor = [](QDialog* d) {
    auto* dlg = static_cast<Tdlg_AlternativePM*>(d);
    QTimer::singleShot(0, dlg, [dlg] {
      dlg->Memo1->selectAll();
      QTest::keyClicks(dlg->Memo1, "new\tline");
      QTest::keyClick(dlg->Memo1, Qt::Key_Return);
      QTest::keyClick(dlg->Memo1, Qt::Key_Backspace);  // still deletes
      QTest::keyClicks(dlg->Memo1, "!");
      dlg->accept();
    });
  };
  memo.OpenAlternativeEditor(true);
  EXPECT_EQ(memo.Text(), "first\nnewlin!\nthird");

  // A read-only memo opens the dialog read-only, and text forced into it is not copied back.
  memo.setReadOnly(true);
  memo.OnAlternativeEditor = [](QDialog* d) {
    auto* dlg = static_cast<Tdlg_AlternativePM*>(d);
    QTimer::singleShot(0, dlg, [dlg] {
      EXPECT_TRUE(dlg->Memo1->isReadOnly());
      dlg->Memo1->setPlainText("changed");
      dlg->accept();
    });
  };
  memo.OpenAlternativeEditor(false);
  EXPECT_EQ(memo.Text(), "first\nnewlin!\nthird");
}

// Each decrease lowers the size by one point down to 8: 10, 9, 8, then 8 again; one increase from
// 8 gives 9.
TEST_F(PlusMemoTest, AlternativeEditorTextSizeStopsAtEight) {
  Tdlg_AlternativePM dlg;
  QFont f = dlg.Memo1->font();
  f.setPointSize(10);
  dlg.Memo1->setFont(f);
  std::vector<int> sizes;
  for (int i = 0; i < 3; ++i) {
    dlg.pbDecTextSizeClick();
    sizes.push_back(dlg.Memo1->font().pointSize());
  }
  EXPECT_EQ(sizes, (std::vector<int>{9, 8, 8}));
  dlg.pbIncTextSizeClick();
  EXPECT_EQ(dlg.Memo1->font().pointSize(), 9);
}

// The error line's background, the 0xCCCCFF from the colour table, must fill the row to the right
// margin and not stop at the text, while the first line's row stays white at the same x.
TEST_F(PlusMemoTest, ErrorLineBackgroundReachesTheRightEdge) {
  TPlusMemo memo;
  memo.aaa_HighlightLog = true;
  memo.Loaded();
  memo.resize(400, 200);
  memo.SetText("cmd> GET http://a.example/\nerror> no answer\nhdr> x: y");
  memo.show();
  QApplication::processEvents();
  const QImage img = memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Saved to the test temp directory for inspection only; nothing reads it back.
  img.save(QString::fromStdString(testing::TempDir() + "plusmemo.png"));
  const QRect line = memo.cursorRect(QTextCursor(memo.document()->findBlockByNumber(1)));
  // Past the text, up to the document margin at the right.
  const int right = img.width() - 1 - static_cast<int>(memo.document()->documentMargin());
  // The middle of the second line, which is the "error>" line.
  EXPECT_EQ(img.pixel(right, line.center().y()), ColorToQColor(0xCCCCFF).rgb());
  EXPECT_EQ(img.pixel(right, 2), qRgb(255, 255, 255));
}

}  // namespace
