/*
 * Keeps a page's controls and the program's settings in step through one table, fBindings.
 * LoadBindings fills each bound control from the host and remembers what the control then reports;
 * SaveBindings asks the control again and passes on only what differs. Both use ControlValue and
 * SetControlValue, so a control class must be handled alike in the two. The remaining functions
 * build named controls for the derived pages and help them to ask the user or compare values.
 */
#include "options/SettingsPage.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "options/CharListEdit.h"
#include "options/OptionsHost.h"
#include "options/OptionsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

using vdkctl::TranslateStr;

TSettingsPage::TSettingsPage(int page, IOptionsHost& host, TOptionsState& state, QWidget* parent)
    : QWidget(parent), fHost(host), fState(state), fPage(page)
{
    setObjectName(QLatin1String(vdkopt::PageName(page)));
    setProperty("vdkTag", vdkopt::PageText(page));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
}

// The first cast that fits decides, so a class derived from another one in this list has to be
// tested before it. Check boxes and radio buttons both arrive as QAbstractButton. A widget of no
// listed class gives an invalid QVariant.
QVariant TSettingsPage::ControlValue(const QWidget* w)
{
    if (auto* hk = qobject_cast<const TExHotkeyEdit*>(w))
        return int(hk->Hotkey());
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isChecked();
    if (auto* s = qobject_cast<const TStdSpinEdit*>(w))
        return s->Position();
    if (auto* s = qobject_cast<const QSlider*>(w))
        return s->value();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentIndex();
    if (auto* e = qobject_cast<const TCharListEdit*>(w))
        return e->StoredForm();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    return {};
}

// A combo box index past the last entry selects nothing: with 3 entries, 2 selects the last one
// and 3 becomes -1. A widget of no listed class is left as it is.
void TSettingsPage::SetControlValue(QWidget* w, const QVariant& v)
{
    if (auto* hk = qobject_cast<TExHotkeyEdit*>(w))
        hk->SetHotkey(TExShortcut(v.toInt()));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(v.toBool());
    else if (auto* s = qobject_cast<TStdSpinEdit*>(w))
        s->SetPosition(v.toInt());
    else if (auto* s = qobject_cast<QSlider*>(w))
        s->setValue(v.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(v.toInt() < c->count() ? v.toInt() : -1);
    else if (auto* e = qobject_cast<TCharListEdit*>(w))
        e->SetStoredForm(v.toString());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v.toString());
}

QList<TSettingsPage::TBoundControl> TSettingsPage::BoundControls() const
{
    QList<TBoundControl> list;
    for (const TBinding& b : fBindings)
        list.append({b.Property, b.Control});
    return list;
}

void TSettingsPage::LoadBindings()
{
    for (TBinding& b : fBindings) {
        SetControlValue(b.Control, fHost.Value(b.Property));
        // Read back from the control, not taken from the host, because a control may change what
        // it is given. A slider with the range 1 to 10 that gets 50 holds 10; Loaded is then 10
        // too, and an untouched slider writes nothing on save.
        b.Loaded = ControlValue(b.Control);
    }
}

void TSettingsPage::SaveBindings()
{
    for (const TBinding& b : std::as_const(fBindings)) {
        const QVariant now = ControlValue(b.Control);
        // Both sides come from ControlValue and so have the same type. Loaded is not renewed here:
        // the comparison is with the last LoadBindings, not with the last save.
        if (now == b.Loaded)
            continue;
        // The precision goes through the engine, which re-ranks its words.
        if (b.Property == QLatin1String("AutoLearnPrecisionSetting"))
            fHost.ChangePrecision(now.toInt());
        else
            fHost.SetValue(b.Property, now);
    }
}

void TSettingsPage::Defaults()
{
    // Controls bound with BindKept have an invalid default and keep their value. This loop sets
    // controls only and leaves Loaded alone, so SaveBindings later sees a changed default as a
    // change by the user.
    for (const TBinding& b : std::as_const(fBindings))
        if (b.Default.isValid())
            SetControlValue(b.Control, b.Default);
    // The program hotkeys are registered again at once.
    if (fPage == vdkopt::pgHotkeys)
        for (const TBinding& b : std::as_const(fBindings))
            if (fHost.Value(b.Property) != b.Default)
                fHost.SetValue(b.Property, b.Default);
    DefaultPage();
}

QVariant TSettingsPage::Setting(const char* property) const
{
    return fHost.Value(QLatin1String(property));
}

bool TSettingsPage::Switch(const char* name) const
{
    return fHost.Value(QLatin1String(name)).toBool();
}

// The caption comes first here but second in MessageBox. Only Yes counts as agreement, so the
// flags must ask for a Yes button.
bool TSettingsPage::Ask(int caption, int text, quint32 flags)
{
    return DialogService().MessageBox(window(), TranslateStr(text), TranslateStr(caption), flags) == vdkdlg::IDYES;
}

void TSettingsPage::SetCheckQuietly(QCheckBox* box, bool checked)
{
    // setChecked emits its signals before it returns, so the flag has to be up around the call.
    // The earlier value is put back instead of false, or a nested call would end the quiet state
    // of the outer one.
    const bool skip = std::exchange(fState.SkipCheck, true);
    box->setChecked(checked);
    fState.SkipCheck = skip;
}

QVariantList TSettingsPage::Snapshot(std::initializer_list<const QWidget*> controls)
{
    QVariantList values;
    for (const QWidget* w : controls)
        values << ControlValue(w);
    return values;
}

// A negative text number makes a group without a caption, and Named then sets no vdkTag.
QGroupBox* TSettingsPage::Group(const char* name, int text)
{
    auto* g = Named(new QGroupBox(text >= 0 ? TranslateStr(text) : QString(), this), name, text);
    layout()->addWidget(g);
    return g;
}

// The spacer takes the height left over and keeps the groups at the top, so this belongs after the
// last Group call.
void TSettingsPage::EndPage()
{
    layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

QCheckBox* TSettingsPage::Check(QWidget* parent, const char* name, int text)
{
    return Named(new QCheckBox(text >= 0 ? TranslateStr(text) : QString(), parent), name, text);
}

QRadioButton* TSettingsPage::Radio(QWidget* parent, const char* name, int text)
{
    return Named(new QRadioButton(TranslateStr(text), parent), name, text);
}

QLabel* TSettingsPage::Label(QWidget* parent, const char* name, int text)
{
    return Named(new QLabel(TranslateStr(text), parent), name, text);
}

TStdSpinEdit* TSettingsPage::Spin(QWidget* parent, const char* name, int min, int max)
{
    auto* s = new TStdSpinEdit(parent);
    s->setObjectName(QLatin1String(name));
    s->SetMin(min);
    s->SetMax(max);
    return s;
}

QSlider* TSettingsPage::Bar(QWidget* parent, const char* name, int min, int max, int page)
{
    auto* s = Named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setPageStep(page);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// The entries use consecutive text numbers: firstText 100 with count 3 gives 100, 101 and 102. The
// position, not the text, is what ControlValue returns, so a new order would change the meaning of
// stored values.
QComboBox* TSettingsPage::Combo(QWidget* parent, const char* name, int firstText, int count)
{
    auto* c = Named(new QComboBox(parent), name, firstText);
    for (int i = 0; i < count; ++i)
        c->addItem(TranslateStr(firstText + i));
    return c;
}

// The row has no parent yet; the caller must add it to a layout. The stretch keeps the widgets
// together at the start of the row.
QHBoxLayout* TSettingsPage::Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// The constructor installs the layout on the group, and a widget can have only one, so call this
// once for each group.
QVBoxLayout* TSettingsPage::Column(QGroupBox* group)
{
    return new QVBoxLayout(group);
}
