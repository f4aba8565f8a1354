/*
 * Answers the storage code's questions with dialogs and reduces each outcome to a plain value.
 * Construction registers the object and keeps the answerer it displaced, which the destructor puts
 * back, so instances that overlap have to go in reverse order of creation.
 */
#include "shell/FileQuestionDialogs.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"

TFileQuestionDialogs::TFileQuestionDialogs() : fPrevious(vdkstorage::SetFileQuestions(this)) {}

TFileQuestionDialogs::~TFileQuestionDialogs()
{
    vdkstorage::SetFileQuestions(fPrevious);
}

void TFileQuestionDialogs::Tell(TFileNotice kind, const QString& text, const QString& caption)
{
    const quint32 icon = kind == TFileNotice::Error ? vdkdlg::MB_ICONERROR : vdkdlg::MB_ICONINFORMATION;
    DialogService().MessageBox(nullptr, text, caption, vdkdlg::MB_OK | icon);
}

bool TFileQuestionDialogs::AskYesNo(const QString& text, const QString& caption)
{
    // Only Yes counts as consent; any other result is a no.
    return DialogService().MessageBox(nullptr, text, caption, vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING)
           == vdkdlg::IDYES;
}

bool TFileQuestionDialogs::AskRetry(const QString& text, const QString& caption)
{
    return DialogService().MessageBox(nullptr, text, caption, vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONERROR)
           == vdkdlg::IDOK;
}

std::optional<QString> TFileQuestionDialogs::AskPassword(const QString& caption, const QString& prompt)
{
    return DialogService().Password(caption, prompt);
}

TFilePasswordReply TFileQuestionDialogs::AskFilePassword(const QString& label, bool warn, bool canReset)
{
    const TFilePasswordAnswer answer = DialogService().FilePassword(label, warn, canReset);
    // Any end but OK gives a default reply, so a password typed before cancelling never reaches
    // the caller.
    if (answer.ModalResult != vdkdlg::mrOk)
        return {};
    return {true, answer.Password, answer.DisableCheck};
}
