/*
 * Settles which action follows when a phrase file was changed on both sides. A remembered action
 * in the valid range is returned without a window; otherwise the merge dialog asks, and
 * DecideMergeAnswer turns its result into an action and a rule for remembering it. CanAskNow uses
 * the same range test as ChooseMergeAction, and the two must stay alike, or a remembered choice
 * would wait for the user needlessly. Each callback is optional and tested before its call.
 */
#include "shell/MergePrompt.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/MergeActDlg.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"

#include <QCheckBox>
#include <QLabel>

namespace vdkmerge {

// With remember set, maMerge is stored at once and maKeepLoaded only after a warning. Any other
// action, such as maTakeStored, applies this once and is not stored.
TMergeAnswer DecideMergeAnswer(bool answered, int selectedAction, bool remember)
{
    if (!answered)
        return {TMergeActDlg::maMerge, false, false};
    TMergeAnswer answer{selectedAction, false, false};
    if (remember && selectedAction == TMergeActDlg::maMerge)
        answer.Store = true;
    else if (remember && selectedAction == TMergeActDlg::maKeepLoaded)
        answer.StoreAfterWarning = true;
    return answer;
}

} // namespace vdkmerge

int TMergePrompt::ChooseMergeAction(const QString& location, const QString& lastUser)
{
    const int remembered = Remembered ? Remembered() : vdkmerge::AskEachTime;
    // A value outside the range, such as AskEachTime or 255, goes on to the dialog.
    if (remembered >= TMergeActDlg::maMerge && remembered <= TMergeActDlg::maTakeStored)
        return remembered;
    const bool waitShown = HideWaitWindow && HideWaitWindow();
    TVdkDialogState& state = DialogState();
    const bool wasActive = state.ModalDialogActive;
    state.ModalDialogActive = true;
    // Puts things back on every way out. It restores the earlier flag instead of writing false, so
    // an outer dialog still counts as active. Being declared before dlg, it is destroyed after it,
    // and the wait window returns once the dialog is gone.
    struct TRestore {
        TMergePrompt& Prompt;
        bool WaitShown;
        bool WasActive;
        ~TRestore()
        {
            DialogState().ModalDialogActive = WasActive;
            if (WaitShown && Prompt.ShowWaitWindow)
                Prompt.ShowWaitWindow();
        }
    } restore{*this, waitShown, wasActive};

    TMergeActDlg dlg;
    const QString shown = vdkctl::ShortFileName(location, 60);
    // The dialog's own tip has places for the file and the user; without a user name a text that
    // needs only the file replaces it.
    dlg.TipLbl->setText(lastUser.isEmpty()
                            ? vdkctl::FormatText(Translator().TranslateStr(2930), {shown})
                            : vdkctl::FormatText(dlg.TipLbl->text(), {shown, lastUser}));
    const bool answered = DialogService().ExecDialog(&dlg) == vdkdlg::mrOk;
    const vdkmerge::TMergeAnswer answer =
        vdkmerge::DecideMergeAnswer(answered, dlg.SelectedAction, dlg.SaveCheck->isChecked());
    if (answer.Store && Remember)
        Remember(answer.Action);
    // A No here only leaves the choice unremembered: the action is still returned for this file.
    if (answer.StoreAfterWarning && Remember
        && DialogService().MessageBox(nullptr, Translator().TranslateStr(2948), Translator().TranslateStr(823),
                                      vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING | vdkdlg::MB_DEFBUTTON2)
               == vdkdlg::IDYES)
        Remember(answer.Action);
    return answer.Action;
}

bool TMergePrompt::CanAskNow()
{
    // A remembered action asks nothing; a question waits for the user to be here.
    const int remembered = Remembered ? Remembered() : vdkmerge::AskEachTime;
    if (remembered >= TMergeActDlg::maMerge && remembered <= TMergeActDlg::maTakeStored)
        return true;
    return UserInProgram && UserInProgram();
}

void TMergePrompt::TellBothKept(const QString&, const QString& lastUser, const QStringList& items)
{
    if (Notify)
        Notify(BothKeptText(lastUser, items));
}

QString BothKeptText(const QString& lastUser, const QStringList& items)
{
    const QString who = lastUser.isEmpty() ? QStringLiteral("?") : lastUser;
    return vdkctl::FormatText(Translator().TranslateStr(5759), {who, items.join(QStringLiteral(", "))});
}
