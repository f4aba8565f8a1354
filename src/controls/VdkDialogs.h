// The dialog services: every message, question, prompt and small choice dialog
// of the program goes through these functions, which show their windows through
// the injectable DialogService(). Also the do-not-show-again hints and their flags.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

class QWidget;

// 0 none, 1 Yes, 2 No, 3 OK, 4 Cancel, 5 All, 6 Help.
using TVdkDlgButton = quint8;
// Bit n set = button n shown.
using TVdkDlgButtons = quint8;

namespace vdkdlg {
constexpr TVdkDlgButton dbNone = 0, dbYes = 1, dbNo = 2, dbOK = 3, dbCancel = 4, dbAll = 5, dbHelp = 6;
constexpr TVdkDlgButtons Buttons(std::initializer_list<TVdkDlgButton> buttons)
{
    TVdkDlgButtons set = 0;
    for (TVdkDlgButton b : buttons)
        set = static_cast<TVdkDlgButtons>(set | (1u << b));
    return set;
}
constexpr TVdkDlgButtons YesNo = 0x06, OK = 0x08, OKCancel = 0x18, OKCancelHelp = 0x58;

// Modal results, as the dialogs answer.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrAll = 8;

// Message-box flags and answers of SystemModalMessageBox (the values the callers store).
constexpr quint32 MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                  MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

constexpr int HintCount = 29;
// Returned by PasswordInputBox when OK was pressed on an empty field.
inline const QString PasswordCanceledMarker = QStringLiteral("<!canceled!>");
} // namespace vdkdlg

struct TCheckBoxResult {
    int ModalResult = vdkdlg::mrCancel;
    bool Checked = false;
};

// 0 none, 1..4 the sounds the callers pick.
using TVdkSound = int;
// The logger's category number, 0..10.
using TLogMsgType = int;

// One entry of the table-driven hint messages: text numbers and buttons.
struct TDialogMessage {
    int Caption = 0;
    int Text = 0;
    int Check = 0;
    TVdkDlgButtons Buttons = 0;
};

// The unit's shared state: hint flags and keys, the message table and the global switches.
struct TVdkDialogState {
    TVdkDialogState();
    // Captions of the message-form buttons 0..6; the translation refresh replaces them.
    std::array<QString, 7> DlgButtonCaptions;
    std::array<QString, vdkdlg::HintCount> HintKeys;
    // True while the hint may still be shown.
    std::array<bool, vdkdlg::HintCount> HintFlags;
    bool NoWarnings = false;
    bool ModalDialogActive = false;
    // Set by the wait window's Cancel; polled by long operations.
    bool OperationCanceled = false;
    // "host:port" of servers found by discovery; SelectServer offers and empties it.
    QStringList FoundServerList;
    // Entries 1..24 serve hint indices 1..24; entry 0 is empty.
    std::array<TDialogMessage, 25> DialogMessages;
};

// The one shared instance.
TVdkDialogState& DialogState();

bool IsHintEnabled(int index);
// The table-driven hint dialog; 0 when the hint is off or has no table entry.
int ShowHintMessage(int index);
int ShowHintMessageText(int index, const QString& text);
int ShowHintMessageOwned(QWidget* owner, int index, const QString& text);

// Application-modal and kept on top: X11 has no system-modal boxes. Answers IDOK, IDYES...
int SystemModalMessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags);
int ShowExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons);
// Entry index of the message table (1..24); 0 for any other index.
int ShowTableMessage(int index);
TCheckBoxResult ShowCheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                    const QString& checkCaption, TVdkDlgButtons buttons,
                                    TVdkDlgButton defaultButton, bool checked);

// The typed text; empty after Cancel; PasswordCanceledMarker for OK on an empty field.
QString PasswordInputBox(const QString& caption, const QString& prompt);
QString InputTextEx(const QString& caption, const QString& prompt, const QString& defaultText);
// The edited characters; chars unchanged when cancelled.
QString EditPrefixChars(const QString& caption, const QString& prompt, const QString& chars);
QString SelectSQLPath(const QString& caption, const QString& prompt, const QString& path);
// "auto", "host:port", or empty when cancelled.
QString SelectServer(const QString& current, bool autoFind);
// Days, or -1 when cancelled.
int AskMaxMailAge();
int AskFilePassword(const QString& formatText, const QString& fileName, bool warn, bool showDisableCheck,
                    QString& password, bool& disableCheck);

// Choices return -1 when cancelled.

int AskFailedSaveAction(const QString& fileName);
int AskLearnSource();
int AskDropAction(const QString& fileName, int fileCount, bool showEmbed, bool showImport, bool& sameForAll);
int AskMultiAppsEdit(bool showSubItems, bool showSubFolders, bool& subItems, bool& subFolders);
int ShowTextImportDialog(const QStringList& lines, const QString& fileName, QString& delimiter, int& format);

// Shortens a path by replacing middle folders with "..."; "\" and "/" both separate.
// Never returns an empty text for a non-empty path.
QString ShortenPath(const QString& path, int maxLen);
// "a,b,c" -> "a, b and c", in the given order; the joining word is interface text 82.
QString JoinListText(const QString& list);
