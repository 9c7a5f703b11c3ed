#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/mycolor.h"

class TZKToolBar;
class TPlusMemo;

// Colour words of the editor's key lines and keywords.
TColor PlusMemo_ForegroundOf(const std::string& name);
TColor PlusMemo_BackgroundOf(const std::string& name);

// "WORD #Foreground #Background": false unless the entry holds " #".
struct TPlusMemoEntry {
  std::string Word;
  std::string Foreground;
  std::string Background;
};
bool PlusMemo_ParseEntry(const std::string& entry, TPlusMemoEntry& out, bool lowerCase);

// The colours of one whole line: by its log prefix and then by the key lines.
struct TPlusMemoLine {
  bool Special = false;
  TColor Text = clWindowText;
  TColor Background = clNone;  // clNone: unchanged
};
TPlusMemoLine PlusMemo_LineColors(const std::string& line, bool highlightLog,
                                  const std::vector<std::string>& keyLines);

// Highlights terms, addresses and whole lines of the editor's document.
class TPlusMemoHighlighter : public QSyntaxHighlighter {
 public:
  explicit TPlusMemoHighlighter(TPlusMemo* memo);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  TPlusMemo* FMemo;
};

// The system's text view and editor: a memo style, whole-line colours of a log
// and of key lines, highlighted terms, underlined addresses scanned once a
// second, Ctrl+click to open the caret line's address, its own pop-up menu and
// a plain alternative editor.
class TPlusMemo : public QPlainTextEdit {
 public:
  explicit TPlusMemo(QWidget* parent = nullptr);
  ~TPlusMemo() override;

  // Options; apply them, then call Loaded.
  bool aaa_HighlightLog = false;
  // The right margin line (at column 80) and the gutter's line numbers.
  bool aaa_RightLine() const { return FRightLine; }
  void Setaaa_RightLine(bool on);
  bool aaa_LineNumbers() const { return FLineNumbers; }
  void Setaaa_LineNumbers(bool on);
  // Underlined addresses: switches the once-a-second scan on and off.
  bool aaa_HighlightUrls() const { return FHighlightUrls; }
  void Setaaa_HighlightUrls(bool on);
  void SetHighlightRegex(bool on);
  void SetHighlightKeywords(bool on);
  bool HighlightRegex() const { return FHighlightRegex; }
  bool HighlightKeywords() const { return FHighlightKeywords; }
  void SetKeywords(const std::vector<std::string>& lines) { FKeywords = lines; }
  void SetKeyLines(const std::vector<std::string>& lines) { FKeyLines = lines; }
  const std::vector<std::string>& KeyLines() const { return FKeyLines; }
  void Loaded();

  void ApplyMemoStyle();
  void AddWordHighlight(const std::string& text, TColor color, TColor background, bool underline);
  void HighlightRegexSyntax();
  void HighlightColorWords();
  void ApplyKeywords();
  // The once-a-second scan; true when it searched the text.
  bool HighlightUrls();
  void OpenLineUrl();
  void OpenAlternativeEditor(bool lineOnly);
  void SetDarkMode(bool on) { FDark = on; }

  // The system's meaning: an empty text has no lines, a final break adds none.
  int LineCount() const;
  std::string Text() const;
  void SetText(const std::string& text);
  // Appends lines in one go (a growing log).
  void AppendLines(const std::vector<std::string>& lines);

  // Where addresses go and messages appear (replaced in tests).
  std::function<void(const std::string&)> OpenUrl;
  std::function<void(const std::string&)> ShowMessage;
  // Runs before the modal alternative editor is shown (tests answer it).
  std::function<void(QDialog*)> OnAlternativeEditor;
  // Counts address scans that searched the text.
  int UrlScans() const { return FUrlScans; }

  struct Markup {
    TColor Color;
    TColor Background;
    bool Underline;
    std::vector<QString> Terms;
  };
  const std::vector<Markup>& Markups() const { return FMarkups; }

  // The gutter's width: 0 without line numbers.
  int GutterWidth() const;
  // The x of the right margin line in the viewport.
  int RightLineX() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TPlusMemoGutter;
  void ScheduleLineColors();
  void RebuildLineColors();
  void UpdateGutter();
  void PaintGutter(QPaintEvent* event);

  bool FRightLine = false;
  bool FLineNumbers = false;
  bool FHighlightUrls = false;
  QWidget* FGutter;
  bool FHighlightRegex = false;
  bool FHighlightKeywords = false;
  bool FDark = false;
  std::vector<std::string> FKeywords;
  std::vector<std::string> FKeyLines;
  std::vector<Markup> FMarkups;
  size_t FLastHash = 0;
  bool FScanned = false;
  int FUrlScans = 0;
  QTimer FUrlTimer;
  QTimer FLineTimer;
  TPlusMemoHighlighter* FHighlighter;
};

// A plain editor for the whole text or one line of a TPlusMemo.
class Tdlg_AlternativePM : public QDialog {
 public:
  explicit Tdlg_AlternativePM(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1;
  TZKToolBar* ToolBar1;
  bool SingleLine = false;
  void pbIncTextSizeClick();
  void pbDecTextSizeClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
