/*
 * Builds a dialog with two line edits and lets a right-click in either of them insert a macro. The
 * menu is a callback shared by all dialogs of this class: SetMacroMenu stores it, the constructor
 * looks at it to decide whether to take over the edits' context menus, and EditMenu calls it on
 * each right-click. The callback must therefore be installed before a dialog is constructed.
 */
#include "controls/AddsDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/HelpButton.h"

#include <QDialogButtonBox>
#include <QLineEdit>

namespace {
TAddsDlg::TMacroMenu& MacroMenu()
{
    // A function-local static is built on first use, so SetMacroMenu does not depend on the order
    // of static initialisation.
    static TAddsDlg::TMacroMenu menu;
    return menu;
}
} // namespace

void TAddsDlg::SetMacroMenu(TMacroMenu menu)
{
    MacroMenu() = std::move(menu);
}

TAddsDlg::TAddsDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("AddsDlg"));
    setProperty("vdkTag", 57);
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", 53, true);
    LeftLbl = vdkctl::MakeLabel(this, "LeftLbl", 54);
    LeftAddEdit = vdkctl::MakePart<QLineEdit>(this, "LeftAddEdit");
    RightLbl = vdkctl::MakeLabel(this, "RightLbl", 55);
    RightAddEdit = vdkctl::MakePart<QLineEdit>(this, "RightAddEdit");
    LeftLbl->setBuddy(LeftAddEdit);
    RightLbl->setBuddy(RightAddEdit);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("private");
    ButtonBox->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    for (QLineEdit* edit : {LeftAddEdit, RightAddEdit}) {
        if (!MacroMenu())
            continue;
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) { EditMenu(edit, pos); });
    }
    vdkctl::ApplyTags(this);
    Arrange();
}

void TAddsDlg::EditMenu(QLineEdit* edit, const QPoint& pos)
{
    // The callback may have been emptied since the constructor connected the signal.
    if (!MacroMenu())
        return;
    const QString macro = MacroMenu()(edit->mapToGlobal(pos), AllowedMacroKinds);
    if (macro.isEmpty())
        return;
    // insert() replaces selected text, or else puts the macro at the cursor.
    edit->insert(macro);
    if (edit->isVisible())
        edit->setFocus();
}

void TAddsDlg::Arrange()
{
    LayRows({{TipLbl}, {LeftLbl, S(18)}, {LeftAddEdit, S(6)}, {RightLbl, S(12)}, {RightAddEdit, S(6)}}, fClientWidth,
            S(12), S(12));
}
