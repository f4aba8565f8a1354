// The production dialog service: shows the program's Qt dialogs, application-modal
// and kept on top (X11 has no system-modal windows, so a box may still be covered
// by another program's window when the window manager refuses to raise it).
#pragma once

#include "controls/DialogService.h"

#include <functional>

class QDialog;

// The program is being stopped (SIGTERM, "-shutdown"): every open modal dialog
// closes as if cancelled, and the production service answers later ones as
// cancelled without showing them, so that no question holds the stop up.
void DismissDialogs();
// The stop's loop has ended and the close asks its own question again (a close
// the user asked for from outside).
void AllowDialogsAgain();

// From now on every application-modal window of the program, those Qt opens
// itself too, stands above the whole program to the window manager instead of
// above the window that opened it. That window may be hidden (the main window
// of a program in the tray) or a modal dialog itself, and some window managers
// then pass the focus between the two modal windows for ever while the toolkit
// hands it back each time: nothing is drawn and no key or click is taken.
void KeepModalWindowsAboveTheProgram();

class TQtDialogService : public TVdkDialogService {
public:
    // Dialogs of higher subsystems (the text import), installed by them.
    using TTextImportDialog = std::function<int(const QStringList& lines, const QString& fileName,
                                                QString& delimiter, int& format)>;
    TTextImportDialog TextImportDialog;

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
};

// The one production instance.
TQtDialogService& ProductionDialogService();

// The password prompt built in code (300 pixels wide, masked edit, OK and Cancel).
QDialog* CreatePasswordBox(const QString& caption, const QString& prompt);
