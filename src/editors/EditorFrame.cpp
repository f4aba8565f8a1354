/*
 * Tells named editor controls apart and lets a frame show its item again without losing what the
 * user has entered. TrackEdits ties a control's change signals to MarkEdited, which collects the
 * control in fEdited. ReloadData reads the collected controls with ValueOf, loads the item afresh
 * and writes the values back with ApplyValue. SkipCheck separates the program's changes from the
 * user's: while it is set, MarkEdited records nothing.
 */
#include "editors/EditorFrame.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/StdSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vdkframe {

TControlId ControlIdOf(const QObject* control)
{
    if (!control)
        return TControlId::None;
    static const QList<QPair<QString, TControlId>> names = {
        {QStringLiteral("DescEdit"), TControlId::DescEdit},
        {QStringLiteral("ShortEdit"), TControlId::ShortEdit},
        {QStringLiteral("AbbrevEdit"), TControlId::AbbrevEdit},
        {QStringLiteral("RegExMemo"), TControlId::RegExMemo},
        {QStringLiteral("LeftEdit"), TControlId::LeftEdit},
        {QStringLiteral("RightEdit"), TControlId::RightEdit},
        {QStringLiteral("SimpleCombo"), TControlId::SimpleCombo},
        {QStringLiteral("CaseCheck"), TControlId::CaseCheck},
        {QStringLiteral("RemCharCheck"), TControlId::RemCharCheck},
        {QStringLiteral("AutoPasteCheck"), TControlId::AutoPasteCheck},
        {QStringLiteral("ValueEdit"), TControlId::ValueEdit},
        {QStringLiteral("IncEdit"), TControlId::IncEdit},
        {QStringLiteral("AllowAppsCheck"), TControlId::AllowAppsCheck},
        {QStringLiteral("TimingCheck"), TControlId::TimingCheck},
        {QStringLiteral("AccessCheck"), TControlId::AccessCheck},
    };
    const QString name = control->objectName();
    for (const auto& [n, id] : names)
        if (n == name)
            return id;
    return TControlId::None;
}

} // namespace vdkframe

namespace {

// The form of each value must match what ApplyValue expects for the same type. The first matching
// type decides, so both functions test the types in the same order.
QVariant ValueOf(QWidget* w)
{
    if (auto* h = qobject_cast<TExHotkeyEdit*>(w))
        return QVariant::fromValue(qint64(h->Hotkey()));
    // Kept as text, not as a number, so a half-typed entry is carried over as it stands.
    if (auto* s = qobject_cast<TStdSpinEdit*>(w))
        return s->Edit->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    // The state rather than a yes or no, so a partially checked box survives: it travels as 1, a
    // checked one as 2.
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return int(c->checkState());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex();
    return {};
}

void ApplyValue(QWidget* w, const QVariant& v)
{
    if (auto* h = qobject_cast<TExHotkeyEdit*>(w))
        h->SetHotkey(TExShortcut(v.toLongLong()));
    else if (auto* s = qobject_cast<TStdSpinEdit*>(w))
        s->Edit->setText(v.toString());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v.toString());
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(v.toString());
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setCheckState(Qt::CheckState(v.toInt()));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(v.toInt());
}

} // namespace

TEditorFrame::TEditorFrame(QWidget* parent) : QWidget(parent) {}

void TEditorFrame::MarkEdited(QWidget* control)
{
    if (!SkipCheck && curData && !fEdited.contains(control))
        fEdited.append(control);
}

// Line edits, check boxes and combo boxes are watched through signals Qt does not send when the
// program sets a value. QPlainTextEdit::textChanged also fires for setPlainText, so SkipCheck must
// be set while a memo is filled.
void TEditorFrame::TrackEdits(QWidget* control)
{
    if (auto* h = qobject_cast<TExHotkeyEdit*>(control))
        connect(h, &TExHotkeyEdit::HotkeyChanged, this, [this, h] { MarkEdited(h); });
    else if (auto* s = qobject_cast<TStdSpinEdit*>(control)) {
        connect(s, &TStdSpinEdit::Changed, this, [this, s] { MarkEdited(s); });
        // Typing is watched on the inner edit as well; if both signals arrive, MarkEdited still
        // lists the control once.
        connect(s->Edit, &QLineEdit::textEdited, this, [this, s] { MarkEdited(s); });
    } else if (auto* e = qobject_cast<QLineEdit*>(control))
        connect(e, &QLineEdit::textEdited, this, [this, e] { MarkEdited(e); });
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control))
        connect(m, &QPlainTextEdit::textChanged, this, [this, m] { MarkEdited(m); });
    else if (auto* c = qobject_cast<QCheckBox*>(control))
        connect(c, &QCheckBox::clicked, this, [this, c] { MarkEdited(c); });
    else if (auto* c = qobject_cast<QComboBox*>(control))
        connect(c, &QComboBox::activated, this, [this, c] { MarkEdited(c); });
}

void TEditorFrame::ReloadData()
{
    if (!curData)
        return;
    QList<QPair<QPointer<QWidget>, QVariant>> kept;
    for (const QPointer<QWidget>& w : std::as_const(fEdited))
        if (w)
            kept.append({w, ValueOf(w)});
    // Taken before LoadData, which may replace the working sets this state stands for.
    const QVariant extra = kept.isEmpty() ? QVariant() : SaveEditState();
    // A copy, because a load may clear fEdited; it is put back below so the kept values still
    // count as unsaved edits.
    const QList<QPointer<QWidget>> edited = fEdited;
    LoadData(curData, vdkframe::ltFull, false);
    if (kept.isEmpty())
        return;
    {
        TSkipCheck skip(this);
        for (const auto& [w, v] : kept)
            if (w)
                ApplyValue(w, v);
        RestoreEditState(extra);
    }
    fEdited = edited;
    UpdateControls();
}
