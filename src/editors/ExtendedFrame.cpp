/*
 * Edits a special phrase file together with the program-wide options for its kind. The two sets of
 * values take different paths: the clear switch and the item cap belong to the file and go through
 * LoadOwn and SaveOwn, while the other controls write to Services as soon as the user changes
 * them. LoadOwn fills both sets, and LayoutOwn then shows just the options that fit the file's
 * kind. The handlers do nothing while SkipCheck is set, so filling the controls under it does not
 * write the values back.
 */
#include "editors/ExtendedFrame.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "storage/ExtendedFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using vdkctl::Named;
using vdkctl::TranslateStr;

namespace {

// The minimum doubles as the default and the starting value, so a new edit holds a value within
// its range before any item is loaded.
TStdSpinEdit* SpinEdit(const char* name, int min, int max, QWidget* parent)
{
    auto* e = Named(new TStdSpinEdit(parent), name);
    e->SetMin(min);
    e->SetMax(max);
    e->SetDefaultValue(min);
    e->SetPosition(min);
    e->setMaximumWidth(100);
    return e;
}

} // namespace

// The signals are connected last, after the spin edits have got their starting values; connected
// earlier, those values could be written to the program's settings.
TExtendedFrame::TExtendedFrame(QWidget* parent) : TTriggerFrame(parent)
{
    setObjectName(QStringLiteral("ExtendedFrame"));
    setProperty("vdkHelp", QVariant());
    fHasEnableLine = true;
    fIdInHiddenLabel = false;
    fFullRevert = false;

    OptGroup = Named(new QGroupBox(SettingsPage), "OptGroup", 235);
    auto* group = new QVBoxLayout(OptGroup);
    ClearCheck = Named(new QCheckBox(OptGroup), "ClearCheck", 236);
    MaxLbl = Named(new QLabel(OptGroup), "MaxLbl", 237);
    MaxEdit = SpinEdit("MaxEdit", 1, 9999, OptGroup);
    DoFormatedCheck = Named(new QCheckBox(OptGroup), "DoFormatedCheck", 210);
    TrimCheck = Named(new QCheckBox(OptGroup), "TrimCheck", 211);
    MinACLengthLbl = Named(new QLabel(OptGroup), "MinACLengthLbl", 296);
    MinACLengthEdit = SpinEdit("MinACLengthEdit", 3, 9, OptGroup);
    MinACLengthLbl2 = Named(new QLabel(OptGroup), "MinACLengthLbl2", 298);
    MinACCountLbl = Named(new QLabel(OptGroup), "MinACCountLbl", 297);
    MinACCountEdit = SpinEdit("MinACCountEdit", 2, 9, OptGroup);
    MinACCountLbl2 = Named(new QLabel(OptGroup), "MinACCountLbl2", 299);
    LSLengthLbl1 = Named(new QLabel(OptGroup), "LSLengthLbl1", 2920);
    LSLengthEdit = SpinEdit("LSLengthEdit", 1, 9999, OptGroup);
    LSLengthLbl2 = Named(new QLabel(OptGroup), "LSLengthLbl2", 2921);
    group->addWidget(ClearCheck);
    group->addWidget(vdkctl::RowOf(OptGroup, {MaxLbl, MaxEdit}));
    group->addWidget(DoFormatedCheck);
    group->addWidget(TrimCheck);
    // Each row is one widget holding the labels and the edit, so LayoutOwn can hide or disable a
    // whole option with one call.
    fACLengthRow = vdkctl::RowOf(OptGroup, {MinACLengthLbl, MinACLengthEdit, MinACLengthLbl2});
    fACCountRow = vdkctl::RowOf(OptGroup, {MinACCountLbl, MinACCountEdit, MinACCountLbl2});
    fLSRow = vdkctl::RowOf(OptGroup, {LSLengthLbl1, LSLengthEdit, LSLengthLbl2});
    group->addWidget(fACLengthRow);
    group->addWidget(fACCountRow);
    group->addWidget(fLSRow);
    BottomArea->addSpacing(12);
    BottomArea->addWidget(OptGroup);
    BottomArea->addStretch(1);
    // Just the two controls stored in the file are tracked. The others are written to Services at
    // once, so a reload reads their current values back from there.
    TrackEdits(ClearCheck);
    TrackEdits(MaxEdit);
    // The base constructor cannot reach this class's override, so the texts are set here, once the
    // controls exist.
    TranslateOwn();

    connect(ClearCheck, &QCheckBox::clicked, this, [this] { ClearCheckClick(); });
    connect(DoFormatedCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (!SkipCheck && Services)
            Services->SetClipPlain(on);
    });
    connect(TrimCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (!SkipCheck && Services)
            Services->SetClipTrim(on);
    });
    // The program-wide numbers change with the edit; never while an item is being shown.
    connect(MinACLengthEdit, &TStdSpinEdit::Changed, this, [this] {
        if (!SkipCheck && Services)
            Services->SetAcMinLength(MinACLengthEdit->Position());
    });
    connect(MinACCountEdit, &TStdSpinEdit::Changed, this, [this] {
        if (!SkipCheck && Services)
            Services->SetAcMinCount(MinACCountEdit->Position());
    });
    connect(LSLengthEdit, &TStdSpinEdit::Changed, this, [this] {
        if (!SkipCheck && Services)
            Services->SetMinLastSentenceLength(LSLengthEdit->Position());
    });
}

void TExtendedFrame::TranslateOwn()
{
    OptGroup->setTitle(TranslateStr(235));
    ClearCheck->setText(TranslateStr(236));
    MaxLbl->setText(TranslateStr(237));
    DoFormatedCheck->setText(TranslateStr(210));
    TrimCheck->setText(TranslateStr(211));
    // The text number comes from each label's vdkTag property; a label added to this list needs
    // that property, as a missing one reads as 0.
    for (QLabel* l : {MinACLengthLbl, MinACLengthLbl2, MinACCountLbl, MinACCountLbl2, LSLengthLbl1, LSLengthLbl2})
        l->setText(TranslateStr(l->property("vdkTag").toInt()));
}

// LoadOwn, SaveOwn and LayoutOwn use the result of the same FileAt call without a null test, so
// they depend on an item having passed this check.
bool TExtendedFrame::Accepts(const TCustomVdkData* data) const
{
    return vdk::FileAt<TExtendedFile>(data) != nullptr;
}

void TExtendedFrame::LoadOwn()
{
    auto* file = vdk::FileAt<TExtendedFile>(curData);
    SetBox(ClearCheck, file->ClearOnExit());
    MaxEdit->SetPosition(file->MaxItemsCount());
    // Without Services these controls keep what they show; the file's own two values above are
    // loaded either way.
    if (Services) {
        SetBox(DoFormatedCheck, Services->ClipPlain());
        SetBox(TrimCheck, Services->ClipTrim());
        MinACLengthEdit->SetPosition(Services->AcMinLength());
        MinACCountEdit->SetPosition(Services->AcMinCount());
        LSLengthEdit->SetPosition(Services->MinLastSentenceLength());
    }
}

// The program-wide options are left out on purpose of the item's data: their handlers have already
// passed them on.
void TExtendedFrame::SaveOwn()
{
    auto* file = vdk::FileAt<TExtendedFile>(curData);
    file->SetClearOnExit(ClearCheck->isChecked());
    file->SetMaxItemsCount(MaxEdit->Position());
}

// Stores the switch at once instead of waiting for SaveOwn, then reports it. The order matters,
// since ClearChanged promises its receiver that the value is already stored.
void TExtendedFrame::ClearCheckClick()
{
    // Item() is asked first, so with no item shown the file stays null and the click has no
    // effect.
    auto* file = Item() ? vdk::FileAt<TExtendedFile>(curData) : nullptr;
    if (SkipCheck || !file)
        return;
    file->SetClearOnExit(ClearCheck->isChecked());
    if (Events)
        Events->ClearChanged(file->RootFolder());
}

void TExtendedFrame::LayoutOwn()
{
    auto* file = vdk::FileAt<TExtendedFile>(curData);
    // A file with a password enabled keeps its clear switch locked even when the frame is enabled,
    // while the cap beside it stays editable.
    ClearCheck->setEnabled(DoEnabled && !file->Password().Enabled());
    MaxLbl->setEnabled(DoEnabled);
    MaxEdit->setEnabled(DoEnabled);
    // These change the program's settings, not the file's.
    for (QWidget* w : std::initializer_list<QWidget*>{DoFormatedCheck, TrimCheck, fACLengthRow, fACCountRow, fLSRow})
        w->setEnabled(DoEnabled && fCanConfig);
    // At most one group of program options is visible: two boxes for the clipboard, two rows for
    // auto-correct, one row for last sentences. Any other kind shows just the clear switch and the
    // cap.
    const TExtendedType kind = file->ExType();
    DoFormatedCheck->setVisible(kind == vdkext::Clipboard);
    TrimCheck->setVisible(kind == vdkext::Clipboard);
    fACLengthRow->setVisible(kind == vdkext::AutoCorrect);
    fACCountRow->setVisible(kind == vdkext::AutoCorrect);
    fLSRow->setVisible(kind == vdkext::LastSentence);
}
