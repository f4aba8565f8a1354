/*
 * Keeps at most one help or wizard balloon and creates, places and deletes it. The public show
 * functions turn a control or rectangle into a request; ShowHelp and ShowWizard check the hint
 * flag, close the previous balloon, then fill, place and show the new one. gBusy blocks re-entry
 * meanwhile, since showing a window or moving the focus can run handlers that call back in here.
 * Permanent balloons use neither gCurrent nor gBusy.
 */
#include "controls/Balloons.h"

#include "controls/BalloonPlacement.h"
#include "controls/VdkDialogs.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace {

// Owns the open balloon. A balloon that hides itself stays here until the next CloseBalloon, so
// this may point to a hidden form, and nobody else may delete it.
TBalloonForm* gCurrent = nullptr;
bool gBusy = false;

// Clears the busy flag on every way out.
struct TBusy {
    TBusy() { gBusy = true; }
    ~TBusy() { gBusy = false; }
};

QList<QRect> WorkAreas()
{
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect ControlRect(QWidget* control)
{
    return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
}

// The order matters: the position is chosen from the provisional size, UpdateUI lays the form out
// for that position and fixes its real size, and only then can the origin be computed. The text
// must be set beforehand.
void Place(TBalloonForm* form, TBalloonRequest request)
{
    request.WorkArea = NearestWorkArea(WorkAreas(), request.Anchor.topLeft());
    const TBalloonPosition position = ChooseBalloonPosition(request, form->size());
    form->Shape->BalloonPosition = position;
    form->UpdateUI();
    form->move(BalloonOrigin(request, position, form->size(), form->Shape->BalloonIndent()));
}

void ShowHelp(const TBalloonRequest& request, const QString& text, bool showCheck, int hintIndex)
{
    // Tested before anything is closed, so a disabled hint leaves the open balloon alone.
    if (hintIndex >= 0 && !IsHintEnabled(hintIndex))
        return;
    if (gBusy || !CloseBalloon())
        return;
    // Must follow CloseBalloon, which refuses to run while the flag is set. The guard does not
    // nest: an inner one would clear the flag too early.
    TBusy busy;
    auto* form = new TBubbleHelpDlg;
    form->MsgLbl->setText(text);
    // Set before Place, because UpdateUI makes room for the check box only when it is not hidden.
    form->CheckBox->setVisible(showCheck);
    form->CheckBox->setProperty("hintIndex", hintIndex);
    gCurrent = form;
    Place(form, request);
    form->show();
}

void ShowWizard(TBalloonRequest request, QWidget* wizardCtrl, const QString& text,
                std::function<void(TBubbleWizForm*, int)> onStepChange, int maxStep, int step)
{
    if (!IsHintEnabled(vdkdlg::WizardHintIndex))
        return;
    if (gBusy || !CloseBalloon())
        return;
    TBusy busy;
    auto* form = new TBubbleWizForm;
    form->MsgLbl->setText(text);
    gCurrent = form;
    Place(form, request);
    form->WizardCtrl = wizardCtrl;
    form->SetMaxStep(maxStep);
    form->SetStep(step);
    // Assigned after SetStep, so the opening step is not reported; its text came in as an
    // argument.
    form->OnStepChange = std::move(onStepChange);
    form->show();
    // The user keeps typing in the field the step is about.
    if (wizardCtrl)
        wizardCtrl->setFocus();
}

TBalloonAnchorKind HelpKindFor(QWidget* control)
{
    return qobject_cast<QCheckBox*>(control) ? TBalloonAnchorKind::HelpCheckBox : TBalloonAnchorKind::HelpControl;
}

} // namespace

TBalloonForm* CurrentBalloon()
{
    return gCurrent;
}

// Stores the check box and deletes the balloon, even one that has already hidden itself. Returns
// true when there was nothing to close.
bool CloseBalloon()
{
    if (gBusy)
        return false;
    TBusy busy;
    if (!gCurrent)
        return true;
    auto& flags = DialogState().HintFlags;
    if (auto* help = dynamic_cast<TBubbleHelpDlg*>(gCurrent)) {
        const int index = help->CheckBox->property("hintIndex").toInt();
        // The flag means that the hint may still appear, so only a ticked box that was offered
        // turns it off. isHidden() asks about the box itself; isVisible() would also be false once
        // the balloon is hidden, and the tick would be lost. An index of -1 writes nothing.
        if (index >= 0 && index < vdkdlg::HintCount)
            flags[index] = !(!help->CheckBox->isHidden() && help->CheckBox->isChecked());
    } else if (auto* wizard = dynamic_cast<TBubbleWizForm*>(gCurrent)) {
        flags[vdkdlg::WizardHintIndex] = !wizard->CheckBox->isChecked();
    }
    delete gCurrent;
    gCurrent = nullptr;
    return true;
}

void ShowHelpBubbleAtControl(QWidget* control, const QString& text, bool showCheck, int hintIndex)
{
    if (!control)
        return;
    TBalloonRequest request;
    request.Kind = HelpKindFor(control);
    request.Anchor = ControlRect(control);
    ShowHelp(request, text, showCheck, hintIndex);
}

void ShowHelpBubbleAtRect(const QRect& rect, const QString& text, bool showCheck, int hintIndex)
{
    TBalloonRequest request;
    request.Kind = TBalloonAnchorKind::HelpRect;
    request.Anchor = rect;
    ShowHelp(request, text, showCheck, hintIndex);
}

void ShowWizardBubbleAtControl(QWidget* control, QWidget* wizardCtrl, const QString& text,
                               std::function<void(TBubbleWizForm*, int)> onStepChange, int maxStep, int step)
{
    if (!control)
        return;
    TBalloonRequest request;
    request.Kind = qobject_cast<QCheckBox*>(control) ? TBalloonAnchorKind::WizardCheckBox
                                                     : TBalloonAnchorKind::WizardControl;
    request.Anchor = ControlRect(control);
    ShowWizard(request, wizardCtrl, text, std::move(onStepChange), maxStep, step);
}

void ShowWizardBubbleAtRect(const QRect& rect, QWidget* wizardCtrl, const QString& text,
                            std::function<void(TBubbleWizForm*, int)> onStepChange, int maxStep, int step,
                            bool forcePosition, TBalloonPosition position)
{
    TBalloonRequest request;
    request.Kind = TBalloonAnchorKind::WizardRect;
    request.Anchor = rect;
    request.ForcePosition = forcePosition;
    request.Position = position;
    ShowWizard(request, wizardCtrl, text, std::move(onStepChange), maxStep, step);
}

TPermanentBubbleDlg* ShowPermanentBubble(const QRect& rect, const QString& text, std::function<void()> onManualClose)
{
    auto* form = new TPermanentBubbleDlg;
    form->MsgLbl->setText(text);
    TBalloonRequest request;
    request.Kind = TBalloonAnchorKind::PermanentRect;
    request.Anchor = rect;
    Place(form, request);
    // The close button calls this and then has the form delete itself, so the owner must drop its
    // pointer in the callback and not delete the form after that.
    form->OnManualClose = std::move(onManualClose);
    form->show();
    return form;
}
