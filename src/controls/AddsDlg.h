// Leading and trailing text added to the selected phrases. A right-click in
// either edit offers the macro menu instead of the edit's own menu.
#pragma once

#include "controls/VdkDialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class THelpButton;

class TAddsDlg : public TVdkDialog {
public:
    explicit TAddsDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QLabel* LeftLbl;
    QLineEdit* LeftAddEdit;
    QLabel* RightLbl;
    QLineEdit* RightAddEdit;
    THelpButton* HelpBtn;
    void Arrange() override;

    // The macro menu at a screen point for the allowed macro kinds (a set of
    // bits); the chosen macro text, empty when none. Installed by the macro
    // library; unset: the edits keep their own menu.
    using TMacroMenu = std::function<QString(const QPoint& at, int allowedKinds)>;
    static void SetMacroMenu(TMacroMenu menu);
    // Value functions, phrase insertion, directives and form elements.
    static constexpr int AllowedMacroKinds = 199;

private:
    void EditMenu(QLineEdit* edit, const QPoint& pos);
};
