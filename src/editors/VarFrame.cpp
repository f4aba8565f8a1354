/*
 * Edits a counter variable's two numbers in spin boxes placed above the inherited trigger
 * controls. The constructor builds both boxes and registers them with the base class; LoadOwn
 * fills them from curData and SaveOwn writes them back. Both rely on curData being the kind of
 * item that Accepts lets through.
 */
#include "editors/VarFrame.h"

#include "controls/ControlTexts.h"
#include "controls/StdSpinEdit.h"
#include "data/VdkVariable.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

using vdkctl::TranslateStr;

namespace {

// Covers the whole signed 32-bit range, -2147483648 to 2147483647, so a counter may start below
// zero or count down.
TStdSpinEdit* FullRangeEdit(const char* name, QWidget* parent)
{
    auto* e = new TStdSpinEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetMin(std::numeric_limits<qint32>::min());
    e->SetMax(std::numeric_limits<qint32>::max());
    e->SetDefaultValue(0);
    return e;
}

} // namespace

TVarFrame::TVarFrame(QWidget* parent) : TTriggerFrame(parent)
{
    setObjectName(QStringLiteral("VarFrame"));
    fUsesActivityOfParent = true;
    fAppsHint116 = false;
    fSameSimpleOpts = false;
    AllowAppsCheck->setToolTip(QString());
    AllowAppsLbl->setToolTip(QString());
    QFont bold = font();
    bold.setBold(true);
    Label32 = new QLabel(SettingsPage);
    Label32->setObjectName(QStringLiteral("Label32"));
    Label32->setProperty("vdkTag", 200);
    Label32->setFont(bold);
    ValueEdit = FullRangeEdit("ValueEdit", SettingsPage);
    Label32->setBuddy(ValueEdit->Edit);
    Label33 = new QLabel(SettingsPage);
    Label33->setObjectName(QStringLiteral("Label33"));
    Label33->setProperty("vdkTag", 201);
    Label33->setFont(bold);
    IncEdit = FullRangeEdit("IncEdit", SettingsPage);
    Label33->setBuddy(IncEdit->Edit);
    TopArea->addSpacing(8);
    TopArea->addWidget(Label32);
    TopArea->addWidget(ValueEdit);
    TopArea->addWidget(Label33);
    TopArea->addWidget(IncEdit);
    BottomArea->addStretch(1);
    TrackEdits(ValueEdit);
    TrackEdits(IncEdit);
    // Keyboard focus lands on the inner line edit, so that is the widget to watch, while the
    // report names the whole box.
    WatchFocus(ValueEdit->Edit, ValueEdit);
    WatchFocus(IncEdit->Edit, IncEdit);
    TranslateOwn();
}

void TVarFrame::TranslateOwn()
{
    Label32->setText(TranslateStr(200));
    Label33->setText(TranslateStr(201));
}

bool TVarFrame::Accepts(const TCustomVdkData* data) const
{
    return dynamic_cast<const TVdkVariable*>(data) != nullptr;
}

// The cast is not checked at run time: curData must already be a non-null TVdkVariable.
void TVarFrame::LoadOwn()
{
    auto* v = static_cast<TVdkVariable*>(curData);
    ValueEdit->SetPosition(v->Value());
    IncEdit->SetPosition(v->Increment());
}

void TVarFrame::SaveOwn()
{
    auto* v = static_cast<TVdkVariable*>(curData);
    // A text that is no number counts as 0; numbers are held within 32 bits.
    v->SetValue(ValueEdit->Position());
    v->SetIncrement(IncEdit->Position());
}

// With no item, or an item without a parent, the base refresh is skipped and the controls keep the
// state they had.
void TVarFrame::UpdateControls()
{
    if (!curData || !curData->ParentData())
        return;
    TTriggerFrame::UpdateControls();
}
