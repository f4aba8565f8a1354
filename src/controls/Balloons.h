// The balloon services: at most one help or wizard balloon at a time, placed
// beside its anchor on the anchor's monitor; closing it stores its check box into
// the hint flags. Permanent balloons belong to their caller.
#pragma once

#include "controls/BubbleForms.h"

#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace vdkdlg {
// Hint flag of the wizard balloons.
constexpr int WizardHintIndex = 27;
} // namespace vdkdlg

// hintIndex -1: no hint flag governs the balloon.
void ShowHelpBubbleAtControl(QWidget* control, const QString& text, bool showCheck, int hintIndex);
void ShowHelpBubbleAtRect(const QRect& rect, const QString& text, bool showCheck, int hintIndex);
void ShowWizardBubbleAtControl(QWidget* control, QWidget* wizardCtrl, const QString& text,
                               std::function<void(TBubbleWizForm*, int)> onStepChange, int maxStep, int step);
void ShowWizardBubbleAtRect(const QRect& rect, QWidget* wizardCtrl, const QString& text,
                            std::function<void(TBubbleWizForm*, int)> onStepChange, int maxStep, int step,
                            bool forcePosition, TBalloonPosition position);
// The caller owns the balloon and deletes it.
TPermanentBubbleDlg* ShowPermanentBubble(const QRect& rect, const QString& text, std::function<void()> onManualClose);
// False while another balloon operation runs.
bool CloseBalloon();
// The open help or wizard balloon, or nullptr.
TBalloonForm* CurrentBalloon();
