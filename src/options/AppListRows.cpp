/*
 * Keeps three check box rows in step with the application lists held by the options host. Ticking
 * a box or following its link opens the matching editor, and unticking empties the lists; both
 * paths write through the host at once and end in UpdateLabels. That method derives each label,
 * link and check mark from the stored values, so the controls hold no state of their own. The
 * shared SkipCheck flag separates the user's clicks from check marks set by code.
 */
#include "options/AppListRows.h"

#include "controls/ControlTexts.h"
#include "core/ProcessFunc.h"
#include "options/OptionsHost.h"
#include "options/SettingsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

using vdkctl::TranslateStr;

namespace {

// The first row has the bare stem and later rows count from 2, so row 2 gives AllowAppsCheck3.
QString RowName(int row, const char* stem)
{
    return QLatin1String(stem) + (row == 0 ? QString() : QString::number(row + 1));
}

// The programs of a list ("name|title:name|title") joined for a label.
QString Programs(const QString& list)
{
    QStringList names;
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Cuts at the first bar and then at the first space, which drops a quoted title: gedit
        // "Notes*" becomes gedit.
        const QString name = entry.section(QLatin1Char('|'), 0, 0).section(QLatin1Char(' '), 0, 0).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return vdk::JoinWithAnd(names);
}

struct TListKeys {
    QString Allowed, Declined;
};

// Whatever is not AutoLearn gets the global keys, so callers must deal with PasteMethods before
// asking.
TListKeys Keys(TAppListRows::TRow row)
{
    if (row == TAppListRows::AutoLearn)
        return {QStringLiteral("AutoLearnAllowedApps"), QStringLiteral("AutolearnDeclinedApps")};
    return {QStringLiteral("AllowedGlobalApps"), QStringLiteral("DeclinedGlobalApps")};
}

} // namespace

TAppListRow TAppListRow::Make(QWidget* parent, int row)
{
    TAppListRow r;
    r.Check = new QCheckBox(parent);
    r.Check->setObjectName(RowName(row, "AllowAppsCheck"));
    r.Label = new QLabel(parent);
    r.Label->setObjectName(RowName(row, "AllowAppsLbl"));
    // The link target is a mere placeholder, since the handler of linkActivated ignores it.
    r.More = new QLabel(QStringLiteral("<a href=\"more\">%1</a>").arg(TranslateStr(80)), parent);
    r.More->setObjectName(RowName(row, "AllowAppsMoreLbl"));
    r.More->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return r;
}

// The layout is created without a parent; the caller has to install it in a widget or another
// layout.
QHBoxLayout* TAppListRow::Layout() const
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(Check);
    layout->addWidget(Label);
    layout->addWidget(More);
    layout->addStretch(1);
    return layout;
}

TAppListRows::TAppListRows(IOptionsHost& host, TOptionsState& state, QObject* parent)
    : QObject(parent), fHost(host), fState(state)
{
}

// Call once per row, as each call adds its connections again. A row that was not set keeps null
// controls and is passed over by UpdateLabels.
void TAppListRows::SetRow(TRow row, const TAppListRow& controls)
{
    fRows[size_t(row)] = controls;
    // toggled also fires when code changes the box, which is why CheckClicked tests SkipCheck.
    connect(controls.Check, &QCheckBox::toggled, this, [this, row] { CheckClicked(row); });
    connect(controls.More, &QLabel::linkActivated, this, [this, row] { MoreClicked(row); });
}

void TAppListRows::CheckClicked(TRow row)
{
    if (fState.SkipCheck)
        return;
    // Ticking means there is something to enter, so the editor opens. If it is cancelled with the
    // lists still empty, UpdateLabels takes the tick away again.
    if (fRows[size_t(row)].Check->isChecked()) {
        MoreClicked(row);
        return;
    }
    const QString empty;
    if (row == PasteMethods) {
        fHost.SetValue(QStringLiteral("AppMethods"), empty);
    } else {
        // The global lists also bound auto-learning: both go.
        if (row == Global) {
            fHost.SetValue(Keys(Global).Allowed, empty);
            fHost.SetValue(Keys(Global).Declined, empty);
        }
        fHost.SetValue(Keys(AutoLearn).Allowed, empty);
        fHost.SetValue(Keys(AutoLearn).Declined, empty);
    }
    UpdateLabels();
}

// Edits copies of the stored values and writes them back only when the editor reports success.
void TAppListRows::MoreClicked(TRow row)
{
    if (row == PasteMethods) {
        QString methods = fHost.Value(QStringLiteral("AppMethods")).toString();
        if (fHost.EditAppMethods(methods))
            fHost.SetValue(QStringLiteral("AppMethods"), methods);
    } else {
        const TListKeys keys = Keys(row);
        QString allowed = fHost.Value(keys.Allowed).toString();
        QString declined = fHost.Value(keys.Declined).toString();
        if (fHost.EditAppLists(allowed, declined)) {
            fHost.SetValue(keys.Allowed, allowed);
            fHost.SetValue(keys.Declined, declined);
            // Accepted global lists are copied to auto-learning and replace what was set there,
            // matching CheckClicked, which clears both pairs.
            if (row == Global) {
                fHost.SetValue(Keys(AutoLearn).Allowed, allowed);
                fHost.SetValue(Keys(AutoLearn).Declined, declined);
            }
        }
    }
    // Runs after a cancel too, to bring the check box back in line with the stored lists.
    UpdateLabels();
}

void TAppListRows::UpdateLabels()
{
    // Without this, setChecked below would reach CheckClicked, which opens an editor or empties
    // lists. The old value is put back at the end, so an outer caller's own guard survives.
    const bool skip = std::exchange(fState.SkipCheck, true);
    for (int row = 0; row < 3; ++row) {
        const TAppListRow& r = fRows[size_t(row)];
        if (!r.Check)
            continue;
        QString text;
        bool inUse = false;
        if (row == PasteMethods) {
            const QString methods = fHost.Value(QStringLiteral("AppMethods")).toString();
            inUse = !methods.isEmpty();
            text = inUse ? TranslateStr(2911).replace(QStringLiteral("%s"), Programs(methods)) : TranslateStr(2910);
        } else {
            const TListKeys keys = Keys(TRow(row));
            const QString allowed = fHost.Value(keys.Allowed).toString();
            const QString declined = fHost.Value(keys.Declined).toString();
            // One non-empty list is enough to count as a restriction. Allowed gedit:kate with
            // nothing declined names both programs in text 720; when both lists are filled, text
            // 723 is shown without names.
            inUse = !allowed.isEmpty() || !declined.isEmpty();
            if (!inUse)
                text = TranslateStr(719);
            else if (!allowed.isEmpty() && !declined.isEmpty())
                text = TranslateStr(723);
            else if (!allowed.isEmpty())
                text = TranslateStr(720).replace(QStringLiteral("%s"), Programs(allowed));
            else
                text = TranslateStr(721).replace(QStringLiteral("%s"), Programs(declined));
        }
        r.Label->setText(text);
        r.More->setVisible(inUse);
        r.Check->setChecked(inUse);
    }
    fState.SkipCheck = skip;
}
