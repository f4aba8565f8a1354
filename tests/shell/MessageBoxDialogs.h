// A dialog service for the shell tests: every message box gets the same chosen
// answer and is recorded; every other dialog is cancelled.
#pragma once

#include "controls/DialogService.h"

#include <QStringList>

// A test sets Answer before the code under test runs and reads Asked and Texts afterwards. Nothing
// is reset between boxes, so one object adds up all it was asked.
class TMessageBoxDialogs : public TVdkDialogService {
public:
    // Unless a test chooses otherwise, every message box is answered with No.
    int Answer = vdkdlg::IDNO;
    int Asked = 0;
    QStringList Texts;

    // Parent, caption and flags are dropped, so a test can check the text but not which buttons
    // were offered.
    int MessageBox(QWidget*, const QString& text, const QString&, quint32) override
    {
        ++Asked;
        Texts << text;
        return Answer;
    }
    // Not counted in Asked, which covers MessageBox alone.
    int ExMessage(const QString&, const QString&, TVdkDlgButtons) override { return vdkdlg::mrCancel; }
    TCheckBoxResult CheckBoxMessage(QWidget*, const QString&, const QString&, const QString&, TVdkDlgButtons,
                                    TVdkDlgButton, bool) override
    {
        return {};
    }
    // An empty optional means cancelled; an empty string would count as text the user entered.
    std::optional<QString> Password(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> InputText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> PrefixChars(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> SQLPath(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> Server(const QString&, int, bool) override { return std::nullopt; }
    std::optional<int> MaxMailAge() override { return std::nullopt; }
    TFilePasswordAnswer FilePassword(const QString&, bool, bool) override { return {}; }
    std::optional<int> FailedSaveAction(const QString&) override { return std::nullopt; }
    std::optional<int> LearnSource(bool) override { return std::nullopt; }
    TDropActionAnswer DropAction(const QString&, int, bool, bool) override { return {}; }
    TMultiAppsAnswer MultiAppsEdit(bool, bool) override { return {}; }
    // Both reference parameters stay as the caller set them.
    int TextImport(const QStringList&, const QString&, QString&, int&) override { return vdkdlg::mrCancel; }
};
