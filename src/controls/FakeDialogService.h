// A dialog service for tests: answers from a script, in order, and records what
// was asked. A dialog with no scripted answer is cancelled and counted, so a test
// can never hang on a modal window.
#pragma once

#include "controls/DialogService.h"

#include <QList>
#include <functional>

// One scripted answer; each kind of dialog reads the fields it needs.
struct TFakeDialogAnswer {
    int ModalResult = vdkdlg::mrCancel; // OK 1, Cancel 2, Yes 6, No 7, All 8
    QString Text;                       // typed text, chosen server or path
    int Index = -1;                     // chosen option, days, action
    bool Checked = false;               // the check box; "same for all"; "include subitems"
    bool SecondChecked = false;         // "do not ask again"; "include subfolders"; "disable check"
    // ExecDialog: fills the dialog's controls as the user would, before the answer.
    std::function<void(QDialog*)> Fill;

    static TFakeDialogAnswer Button(int modalResult, bool checked = false);
    static TFakeDialogAnswer Ok(const QString& text = {});
    static TFakeDialogAnswer Choice(int index, bool checked = false, bool secondChecked = false);
    static TFakeDialogAnswer Cancel();
};

// One dialog that was asked for.
struct TFakeDialogCall {
    QString Kind{}; // "MessageBox", "ExMessage", "CheckBoxMessage", "Password", "InputText", ...
    QString Caption{};
    QString Text{};
    QString CheckCaption{};
    int Buttons = 0;  // button set or message-box flags
    int DefaultButton = 0;
    bool Checked = false;
    bool ModalDialogActive = false; // the unit's flag while the dialog was up
    bool Answered = false;
    QWidget* Owner = nullptr;
};

class TFakeDialogService : public TVdkDialogService {
public:
    // Points DialogService() at this fake for its lifetime, then back at the one before.
    TFakeDialogService();
    ~TFakeDialogService() override;
    TFakeDialogService(const TFakeDialogService&) = delete;
    TFakeDialogService& operator=(const TFakeDialogService&) = delete;

    void Script(const TFakeDialogAnswer& answer) { fAnswers.append(answer); }
    // A dialog came with no scripted answer left (it is cancelled); only when set.
    std::function<void(const TFakeDialogCall& call)> OnUnscripted;
    const QList<TFakeDialogCall>& Calls() const { return fCalls; }
    int UnansweredCount() const;
    int PendingAnswers() const { return static_cast<int>(fAnswers.size()); }

    int MessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags) override;
    int ExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons) override;
    TCheckBoxResult CheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                    const QString& checkCaption, TVdkDlgButtons buttons,
                                    TVdkDlgButton defaultButton, bool checked) override;
    std::optional<QString> Password(const QString& caption, const QString& prompt) override;
    std::optional<QString> InputText(const QString& caption, const QString& prompt,
                                     const QString& defaultText) override;
    std::optional<QString> PrefixChars(const QString& caption, const QString& prompt, const QString& chars) override;
    std::optional<QString> SQLPath(const QString& caption, const QString& prompt, const QString& path) override;
    std::optional<QString> Server(const QString& host, int port, bool autoFind) override;
    std::optional<int> MaxMailAge() override;
    TFilePasswordAnswer FilePassword(const QString& label, bool warn, bool showDisableCheck) override;
    std::optional<int> FailedSaveAction(const QString& fileName) override;
    std::optional<int> LearnSource(bool mailAvailable = false) override;
    TDropActionAnswer DropAction(const QString& fileName, int fileCount, bool showEmbed, bool showImport) override;
    TMultiAppsAnswer MultiAppsEdit(bool showSubItems, bool showSubFolders) override;
    int TextImport(const QStringList& lines, const QString& fileName, QString& delimiter, int& format) override;
    // Recorded with Kind "Dialog" and the dialog's object name as Caption.
    int ExecDialog(QDialog* dialog) override;
    // Recorded with Kind "OpenFileName", the title as Caption and the filter as Text.
    std::optional<QString> OpenFileName(const QString& title, const QString& defaultExt, const QString& filter) override;
    // Kind "OpenFileNames": the answer's text holds the files joined with "|".
    QStringList OpenFileNames(const QString& title, const QString& filter) override;
    // Recorded with Kind "SaveFileName", the title as Caption, the preset name as Text and the extension as CheckCaption.
    std::optional<QString> SaveFileName(const QString& title, const QString& presetName, const QString& defaultExt,
                                        const QString& filter) override;
    // Recorded with Kind "ChooseFileName" ("ChooseNewFileName:" and the accept
    // button's caption for a file made anew), the title as Caption and "folder|name" as Text.
    std::optional<QString> ChooseFileName(const QString& title, const QString& folder, const QString& name,
                                          const QString& defaultExt, const QString& filter,
                                          const QString& createLabel = {}) override;
    // Recorded with Kind "SelectFolder", the title as Caption and the start folder as Text.
    std::optional<QString> SelectFolder(const QString& title, const QString& start) override;

private:
    // Records the call and hands out the next answer (a cancel when none is left).
    TFakeDialogAnswer Take(TFakeDialogCall call);
    std::optional<QString> TextAnswer(TFakeDialogCall call);
    std::optional<int> IndexAnswer(TFakeDialogCall call);

    QList<TFakeDialogAnswer> fAnswers;
    QList<TFakeDialogCall> fCalls;
    TVdkDialogService* fPrevious = nullptr;
};
