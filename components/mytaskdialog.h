#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gui/mywindows.h"

class QLabel;
class QPushButton;
class TZKPanel;
class TZKHtmLabel;
class TZKCheckBox;
class TZKIconImage;
class ImageList;

// The system's modal message dialog: an icon, an optional header line, a
// mark-up message, an optional check box and a row of buttons sized to their
// captions. Only a button closes it, or Esc where that is allowed (a plain
// message, or a dialog with a "Cancel" button); every other way of closing is
// refused with a beep. Main thread only.
class TMyTaskDialog : public TMyForm<QDialog> {
 public:
  explicit TMyTaskDialog(QWidget* parent = nullptr);
  ~TMyTaskDialog() override;

  // kind: 0 message, 2 buttons, 5 buttons with a check box.
  void Setup(int32_t kind, const std::vector<std::string>& captions, bool firstButton);
  void SetHeader(const std::string& header);
  // The message in the dialog's notation (converted by MyTaskDialog_TextToMarkup).
  void SetMessage(const std::string& markup);
  void SetEscAllowed(bool allowed) { FEscAllowed = allowed; }
  void SetStayOnTop(bool top);
  void AddCheckBox(const std::string& caption, bool checked);
  // Buttons, sizes and positions; run by the first show, or by a test.
  void Arrange();
  // With more than one monitor the dialog stands in the middle of the main
  // window, or of its last normal place while it is hidden or minimised.
  void CenterOnMainForm(const TMyScreenInfo& screens);

  int32_t Result() const { return FResult; }
  bool CheckBoxState() const { return FCheckState; }
  bool ClosedByEsc() const { return FClosedByEsc; }
  const std::vector<QPushButton*>& Buttons() const { return FButtons; }
  QLabel* Header() const { return FHeader; }
  TZKHtmLabel* MessageLabel() const { return FMessage; }
  TZKCheckBox* CheckBox() const { return FCheckBox; }
  TZKPanel* ButtonPanel() const { return FPanel2; }
  QWidget* CheckPanel() const { return FPanelRB; }
  TZKIconImage* Icon() const { return FIcon; }

  void Button1Click(QPushButton* button);
  // Esc.
  void ActionCloseExecute();
  bool FormCloseQuery() const;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  // Enter presses the button that has the focus, and nothing anywhere else.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AddButtons();
  void TryClose();

  int32_t FKind = 0;
  std::vector<std::string> FCaptions;
  bool FFirstButton = false;
  bool FCheckState = false;
  int32_t FResult = -1;
  bool FActivated = false;
  bool FEscAllowed = false;
  bool FClosedByEsc = false;
  bool FArranged = false;
  bool FClosing = false;
  std::vector<QPushButton*> FButtons;
  QPushButton* FFirst = nullptr;
  bool FStayOnTop = false;
  std::string FHeaderText;

  ImageList* FImageList32 = nullptr;
  TZKPanel* FPanel1 = nullptr;
  QWidget* FPanel3 = nullptr;
  TZKIconImage* FIcon = nullptr;
  QWidget* FPanel4 = nullptr;
  QLabel* FHeader = nullptr;
  TZKHtmLabel* FMessage = nullptr;
  QWidget* FPanelRB = nullptr;
  TZKCheckBox* FCheckBox = nullptr;
  TZKPanel* FPanel2 = nullptr;
};

// "<highlight>", "<h1>", "<p>" and CR LF into mark-up; plain web addresses
// become links.
std::string MyTaskDialog_TextToMarkup(const std::string& text);

void MyTaskDialog_Message(const std::string& header, const std::string& message);
void MyTaskDialog_MessageEx(const std::string& header, const std::string& message, bool top);
// The 1-based index of the pressed button; -1 when closed with Esc.
int32_t MyTaskDialog_Choice(const std::string& header, const std::string& message,
                            const std::vector<std::string>& buttons);
int32_t MyTaskDialog_ChoiceTop(const std::string& header, const std::string& message,
                               const std::vector<std::string>& buttons);
int32_t MyTaskDialog_ChoiceEx(const std::string& header, const std::string& message,
                              const std::vector<std::string>& buttons, bool top);
// `checked` gives the box's first state and receives its last.
int32_t MyTaskDialog_ChoiceCheck(const std::string& header, const std::string& message,
                                 const std::string& checkCaption,
                                 const std::vector<std::string>& buttons, bool& checked);
int32_t MyTaskDialog_ChoiceCheckEx(const std::string& header, const std::string& message,
                                   const std::string& checkCaption,
                                   const std::vector<std::string>& buttons, bool top,
                                   bool& checked);

// The please-wait window's flag: no window of this system acts on it.
bool MyPleaseWait_ClearFlag();
void MyPleaseWait_SetFlag(bool on);

// The core's messages and questions (foundation/myuihooks.h) show this
// dialog; a caller on another thread waits while the GUI thread shows it.
void MyTaskDialog_InstallUiHooks();
