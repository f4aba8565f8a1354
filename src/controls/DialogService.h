// The windows behind the dialog services: one abstract service that shows a
// dialog and reads the user's answer. The production service shows Qt dialogs;
// tests point DialogService() at a fake that answers from a script.
#pragma once

#include "controls/VdkDialogs.h"

#include <optional>

class QDialog;

// What the phrase-file password dialog answered.
struct TFilePasswordAnswer {
    int ModalResult = vdkdlg::mrCancel;
    QString Password;
    bool DisableCheck = false;
};

// What the drop-action dialog answered; Action -1 when it was not closed with OK.
struct TDropActionAnswer {
    int Action = -1;
    bool SameForAll = false;
    bool NotAgain = false;
};

// What the multiple-items dialog answered; Option -1 when it was not closed with OK.
struct TMultiAppsAnswer {
    int Option = -1;
    bool SubItems = false;
    bool SubFolders = false;
};

class TVdkDialogService {
public:
    virtual ~TVdkDialogService() = default;

    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags) = 0;
    virtual int ExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons) = 0;
    virtual TCheckBoxResult CheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                            const QString& checkCaption, TVdkDlgButtons buttons,
                                            TVdkDlgButton defaultButton, bool checked) = 0;
    // The typed text on OK (possibly empty); nullopt on Cancel.
    virtual std::optional<QString> Password(const QString& caption, const QString& prompt) = 0;
    virtual std::optional<QString> InputText(const QString& caption, const QString& prompt,
                                             const QString& defaultText) = 0;
    virtual std::optional<QString> PrefixChars(const QString& caption, const QString& prompt,
                                               const QString& chars) = 0;
    virtual std::optional<QString> SQLPath(const QString& caption, const QString& prompt, const QString& path) = 0;
    // Shows the server choice with the host and port given; the dialog's answer on OK.
    virtual std::optional<QString> Server(const QString& host, int port, bool autoFind) = 0;
    virtual std::optional<int> MaxMailAge() = 0;
    // label: the prompt already formatted with the file name.
    virtual TFilePasswordAnswer FilePassword(const QString& label, bool warn, bool showDisableCheck) = 0;
    virtual std::optional<int> FailedSaveAction(const QString& fileName) = 0;
    // 0 sent mail (offered only when it can be read), 1 a text file, 2 all phrases.
    virtual std::optional<int> LearnSource(bool mailAvailable = false) = 0;
    virtual TDropActionAnswer DropAction(const QString& fileName, int fileCount, bool showEmbed, bool showImport) = 0;
    virtual TMultiAppsAnswer MultiAppsEdit(bool showSubItems, bool showSubFolders) = 0;
    virtual int TextImport(const QStringList& lines, const QString& fileName, QString& delimiter, int& format) = 0;
    // A dialog its caller built and reads afterwards: shown modally; the modal result.
    virtual int ExecDialog(QDialog* dialog);
    // The standard open-file dialog; filter holds "description|pattern" pairs joined with "|".
    // The chosen file's full path; nullopt when cancelled.
    virtual std::optional<QString> OpenFileName(const QString& title, const QString& defaultExt, const QString& filter);
    // Several existing files at once, in the order the dialog gives them; empty when cancelled.
    virtual QStringList OpenFileNames(const QString& title, const QString& filter);
    // The standard save-file dialog, preset with a name; it asks before an existing file is replaced.
    virtual std::optional<QString> SaveFileName(const QString& title, const QString& presetName,
                                                const QString& defaultExt, const QString& filter);
    // The file dialog of the phrase-file commands: starts in folder with name
    // preset; the chosen path may name a file that does not exist yet, and an
    // existing one is taken without asking. nullopt when cancelled. A
    // createLabel names the accept button of a dialog that makes a file
    // (File > New); without one it is an open dialog.
    virtual std::optional<QString> ChooseFileName(const QString& title, const QString& folder, const QString& name,
                                                  const QString& defaultExt, const QString& filter,
                                                  const QString& createLabel = {});
    // The standard folder chooser, starting in start; the chosen folder, nullopt when cancelled.
    virtual std::optional<QString> SelectFolder(const QString& title, const QString& start);
};

// "Text|*.txt|All|*.*" as a file dialog's filter ("Text (*.txt);;All (*)").
QString FileDialogFilter(const QString& pairs);
// The folder a file dialog opens in: Given when it names one (a folder, or a
// file whose folder exists), else the user's documents folder (the home folder
// when there is none), never the program's working directory.
QString FileDialogStartFolder(const QString& given = {});

// The service in use: the production one unless a test set its own.
TVdkDialogService& DialogService();
// nullptr goes back to the production service. The caller keeps ownership.
// Returns the service set before (nullptr: the production one).
TVdkDialogService* SetDialogService(TVdkDialogService* service);
