#pragma once

#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/myuihooks.h"

class QWidget;

// Message boxes, file dialogs, cursor, clipboard and shell. They belong to the
// GUI thread; a message box asked for on another thread is shown there while
// the caller waits. Without a QApplication the boxes fall back to the headless
// defaults of myuihooks.h.

// The active window of the application, else nullptr.
QWidget* MyMsgBox_OwnerWindow();

// Caption: the application's display name. Top: application-modal and staying
// above other windows. Answers MY_IDYES, MY_IDNO or MY_IDCANCEL.
void MyMsgBox_Info(const std::string& text);
// The information or question mark of a message box: the desktop theme's
// where it has one, else drawn at the size asked for, so it stays sharp at
// any device pixel ratio (the style's own is a 32-pixel image).
QIcon MyMsgBox_Icon(bool question);
void MyMsgBox_InfoTop(const std::string& text);
int32_t MyMsgBox_YesNoCancel(const std::string& text);
int32_t MyMsgBox_YesNoCancelTop(const std::string& text);
int32_t MyMsgBox_YesNoTop(const std::string& text);

// 1 busy (hourglass), 2 working in the background (arrow with hourglass),
// anything else the normal arrow.
void MySetCursor(int32_t kind);

// `filter` is pairs of description and pattern joined by "|", as in
// "Text files|*.txt;*.text|All files|*.*". Empty when the user cancels.
std::string MyDialog_OpenFile(QWidget* owner, const std::string& initialFolder,
                              const std::string& filter, bool mustExist);
// A proposed name with an extension proposes the bare name and adds that
// extension to a typed name that has none.
std::string MyDialog_SaveFile(QWidget* owner, const std::string& initialFolder,
                              const std::string& proposedName, const std::string& filter,
                              bool overwritePrompt);

// Puts the text on the clipboard and reads it back, up to three attempts; the
// user is told of the first two failures. True when the last read-back matched.
bool MyClipboard_SetText(const std::string& text);
std::string MyClipboard_GetText();

// Opens an http, https, ftp or ftps address with the desktop's handler for it
// (the browser), or a document or folder with the desktop's application for
// it; a local address names the file MyPath_OfLocalAddress reads, as for the
// check. Programs (files with an execute bit), launchers and other address
// schemes are refused. The user is told when the target is refused, missing,
// or nothing could be found to open it; true when it was handed on.
bool MyShell_Open(const std::string& target);
// Starts the program in its own folder without a shell; `parameters` is split
// into arguments the way a command line is (blanks, double quotes). A missing
// program is told to the user. Does not wait.
void MyShell_Run(const std::string& program, const std::string& parameters);
void MyShell_Run(const std::string& program, const std::vector<std::string>& arguments);

// Routes the core's ui hooks (myuihooks.h) to the message boxes above.
void MyDialogs_InstallUiHooks();

// Ends every open dialog's loop with no answer (QDialog::Rejected), also that
// of a question Esc cannot close; and while nobody answers
// (MyUi_NobodyAnswers) each dialog shown later as soon as it shows.
void MyDialogs_EndAll();
