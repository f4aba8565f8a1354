/*
 * Carries one change made in the shown frame over to the whole selection. Each change handler
 * first asks Acts whether the change concerns more than the frame's own item, then settles the
 * questions to the user, and writes inside a BeginApply/EndApply pair. Most go through Apply,
 * which hands a small setter to ApplyTo for each item reached; PermsChanged walks the folders
 * itself. The questions depend on MultipleFolderSelected and MultipleLevels, which ScanFolders
 * sets, so MarkMultipleSelection has to run after the selection changes and before a handler is
 * called. MultipleRecursive holds the answer about subfolders for the change in progress.
 */
#include "editors/MultipleSelection.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/TriggerRules.h"
#include "data/VdkData.h"
#include "data/VdkPermissions.h"
#include "editors/TriggerFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <utility>
#include <vector>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

// Null both for a null item and for one that is not a TVdkData, so callers test the result.
TVdkData* Trigger(TCustomVdkData* item)
{
    return dynamic_cast<TVdkData*>(item);
}

// The walk may not meet the same item twice, whatever the user selected.
class TScope {
public:
    explicit TScope(IMultipleSelectionHost& host) : fHost(host) { fHost.BeginApply(); }
    // As a destructor this also runs when a setter throws, so the host's BeginApply is not left
    // open.
    ~TScope() { fHost.EndApply(); }
    // A copy would call EndApply a second time for one BeginApply.
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

private:
    IMultipleSelectionHost& fHost;
};

} // namespace

// Kept entries stay in order and keep their own spelling and blanks, as trimming is for the
// comparison only. "a.exe| B.exe|c.exe" without "b.exe" gives "a.exe|c.exe". Empty entries drop
// out, and a removed name goes as often as it occurs.
QString SubtractAppLists(const QString& list, const QString& removed)
{
    const QStringList gone = removed.split(u'|', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& entry : list.split(u'|', Qt::SkipEmptyParts)) {
        bool drop = false;
        for (const QString& g : gone)
            drop = drop || entry.trimmed().compare(g.trimmed(), Qt::CaseInsensitive) == 0;
        if (!drop)
            kept << entry;
    }
    return kept.join(u'|');
}

void TMultipleSelection::ScanFolders()
{
    MultipleFolderSelected = MultipleLevels = MultipleRecursive = false;
    for (TCustomVdkData* item : fHost.SelectedItems()) {
        TCustomVdkFolder* folder = item->AsFolder();
        // An empty folder does not count, since there is nothing in it to ask about. Once a folder
        // with subfolders is found both flags are true, and later items cannot change them.
        if (folder && folder->Count() > 0 && !MultipleLevels) {
            MultipleFolderSelected = true;
            MultipleLevels = folder->HasSubFolders();
        }
    }
}

void TMultipleSelection::MarkMultipleSelection(TEditorFrame* frame)
{
    // Comes before the early return below, because the handlers need the folder flags even when
    // nothing can be marked in this frame.
    ScanFolders();
    TCustomVdkData* last = fHost.LastSelected();
    TVdkData* shown = Trigger(last);
    auto* trigger = dynamic_cast<TTriggerFrame*>(frame);
    if (!shown || !trigger || !last->CheckCanChange(false, false) || frame->curData != last)
        return;
    TSkipCheck skip(frame);
    const bool shownFolder = last->IsFolder();
    for (TCustomVdkData* item : fHost.SelectedItems()) {
        TVdkData* d = Trigger(item);
        // ApplyTo would skip an item that may not be changed, so its differences are not shown
        // either.
        if (item == last || !d || !item->CheckCanChange(false, false))
            continue;
        if (d->RemoveExecChar() != shown->RemoveExecChar())
            trigger->SetBoxGrey(trigger->RemCharCheck);
        if (d->CaseSensitive() != shown->CaseSensitive())
            trigger->SetBoxGrey(trigger->CaseCheck);
        if (d->AutoPaste() != shown->AutoPaste())
            trigger->SetBoxGrey(trigger->AutoPasteCheck);
        // The lists count only while the switch is on. If both items have it off, different lists
        // behind it leave the box as it is.
        if (d->AppsEnabled() != shown->AppsEnabled()
            || (d->AppsEnabled()
                && (d->AllowedApps() != shown->AllowedApps() || d->DeclinedApps() != shown->DeclinedApps())))
            trigger->SetBoxGrey(trigger->AllowAppsCheck);
        if (d->TimingEnabled() != shown->TimingEnabled()
            || (d->TimingEnabled()
                && (d->TimingInterval() != shown->TimingInterval() || d->TimingType() != shown->TimingType())))
            trigger->SetBoxGrey(trigger->TimingCheck);
        if (shownFolder && item->IsFolder()) {
            const TCustomVdkFolder* a = item->AsFolder();
            const TCustomVdkFolder* b = last->AsFolder();
            // With the switch off in both folders, their permission lists are not compared. With
            // it on in both, the shown folder's permissions are checked against the other's, and
            // any answer but ruOK greys the box.
            const bool restricted = a->AccessWritesEnabled() && b->AccessWritesEnabled();
            if (a->AccessWritesEnabled() != b->AccessWritesEnabled()
                || (restricted && b->Permissions()->PermissionsEqualOrBelow(a->Permissions()) != ruOK))
                trigger->SetBoxGrey(trigger->AccessCheck);
        }
        if (d->LeftAutoCharsMode() != shown->LeftAutoCharsMode() || d->LeftChars() != shown->LeftChars())
            trigger->MarkModeLabel(trigger->LeadLbl);
        if (d->RightAutoCharsMode() != shown->RightAutoCharsMode() || d->RightChars() != shown->RightChars())
            trigger->MarkModeLabel(trigger->TrailLbl);
        // These are the three values in which the choices of SimpleCombo in ComboBoxChange differ
        // from each other.
        if (d->LeftAutoCharsMode() != shown->LeftAutoCharsMode()
            || d->RightAutoCharsMode() != shown->RightAutoCharsMode() || d->AutoPaste() != shown->AutoPaste())
            trigger->SetSameSimpleOptions(false);
    }
}

// Several selected items are enough whatever they are. With one item it must be a folder, and
// callers passing true also want it to have contents, so an empty folder is then left to the
// frame.
bool TMultipleSelection::Acts(bool folderNeedsChildren) const
{
    if (fHost.SelectedItems().size() > 1)
        return true;
    TCustomVdkData* last = fHost.LastSelected();
    TCustomVdkFolder* folder = last ? last->AsFolder() : nullptr;
    return folder && (!folderNeedsChildren || folder->Count() > 0);
}

bool TMultipleSelection::Confirm()
{
    if (fHost.SelectedItems().size() <= 1 || !IsHintEnabled(19))
        return true;
    const TCheckBoxResult r =
        DialogService().CheckBoxMessage(fHost.Window(), Text(840), Text(995), Translator().GetCaption(830),
                                        vdkdlg::OKCancel, vdkdlg::dbCancel, false);
    // Stored before the button is looked at, so a tick counts even when the user cancels.
    DialogState().HintFlags[19] = !r.Checked;
    return r.ModalResult == vdkdlg::mrOk;
}

// The result says whether to go on at all, while folderFlag says whether folders are included.
// Without a filled folder in the selection nothing is asked, and folderFlag keeps the value the
// caller gave it.
bool TMultipleSelection::AskFolderFlag(bool& folderFlag, bool comboForm)
{
    if (!MultipleFolderSelected)
        return true;
    if (MultipleLevels) {
        const TCheckBoxResult r =
            DialogService().CheckBoxMessage(fHost.Window(), Text(840), Text(997), Translator().GetCaption(2371),
                                            vdkdlg::YesNo, vdkdlg::dbNo, false);
        folderFlag = r.ModalResult == vdkdlg::mrYes;
        // For a combo box, No ends the change here. The other handlers go on with folderFlag
        // false, which reaches only the selected items that are not folders.
        if (comboForm && !folderFlag)
            return false;
        // The tick in the first dialog asks for subfolders too, and this second question has No as
        // its default because it reaches the whole tree.
        if (folderFlag && r.Checked)
            MultipleRecursive = DialogService().MessageBox(fHost.Window(), Text(998), Text(840),
                                                           vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING
                                                               | vdkdlg::MB_DEFBUTTON2)
                                == vdkdlg::IDYES;
        return true;
    }
    // The selected folders hold no subfolders here, so MultipleRecursive stays false.
    folderFlag = DialogService().MessageBox(fHost.Window(), Text(997), Text(840),
                                            vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
                 == vdkdlg::IDYES;
    return true;
}

// An item that is not a TVdkData is passed over without being counted; one that refuses the change
// adds to Skipped. A single changed item with an autotext is enough to clear NoAutotextSeen.
void TMultipleSelection::ApplyTo(TCustomVdkData* item, const std::function<void(TVdkData*)>& set)
{
    TVdkData* d = Trigger(item);
    if (!d)
        return;
    if (!item->CheckCanChange(false, false)) {
        ++Skipped;
        return;
    }
    set(d);
    d->NoticeHeadChanged();
    ++Changed;
    if (!d->Autotext().isEmpty())
        NoAutotextSeen = false;
}

// The folder itself is not written here, as Apply has done that. For a folder holding a, a
// subfolder S with b, and then c, the order is a, S, b, c when MultipleRecursive is set, and a, c
// when it is not.
void TMultipleSelection::ApplyToChildren(TCustomVdkData* folder, const std::function<void(TVdkData*)>& set)
{
    // Folder and next index at each level: our own stack, as a library may nest deeper than
    // the thread's stack allows; items are visited in the order a recursive walk takes.
    std::vector<std::pair<TCustomVdkFolder*, int>> levels;
    if (TCustomVdkFolder* f = folder->AsFolder())
        levels.emplace_back(f, 0);
    while (!levels.empty()) {
        auto& [f, i] = levels.back();
        if (i >= f->Count()) {
            levels.pop_back();
            continue;
        }
        // The index moves on before anything is pushed: emplace_back may move the vector's
        // contents, after which f and i refer to freed memory and must not be read.
        TCustomVdkData* child = f->Child(i++);
        if (!child->IsFolder()) {
            ApplyTo(child, set);
        } else if (MultipleRecursive) {
            ApplyTo(child, set);
            if (TCustomVdkFolder* sub = child->AsFolder())
                levels.emplace_back(sub, 0);
        }
    }
}

void TMultipleSelection::Apply(bool folderFlag, const std::function<void(TVdkData*)>& set)
{
    // The counts belong to one change, so they start again here and can be read until the next
    // one.
    Changed = Skipped = 0;
    NoAutotextSeen = true;
    // A snapshot: the selection stays as it is while the items are written.
    const QList<TCustomVdkData*> items = fHost.SelectedItems();
    {
        // The inner block ends the bulk update before Report runs.
        TScope scope(fHost);
        for (TCustomVdkData* item : items) {
            if (folderFlag || !item->IsFolder())
                ApplyTo(item, set);
            // A folder's contents are tried even if the folder itself refused the change, because
            // ApplyTo checks each item by itself.
            if (folderFlag && item->AsFolder() && item->AsFolder()->Count() > 0)
                ApplyToChildren(item, set);
        }
    }
    // With nothing changed no autotext was looked at, so the true set at the start would mean
    // nothing.
    if (Changed == 0)
        NoAutotextSeen = false;
    Report();
}

void TMultipleSelection::Report()
{
    if (Skipped > 0)
        DebugLog().Add(QStringLiteral("Multiple edit: %1 changed, %2 that may not be changed skipped")
                           .arg(Changed)
                           .arg(Skipped),
                       true, TLogger::General);
}

bool TMultipleSelection::CheckBoxChange(TEditorFrame*, QCheckBox* box, TControlId id)
{
    if (!Acts(false))
        return true;
    MultipleRecursive = false;
    bool folderFlag = false;
    if (!Confirm() || !AskFolderFlag(folderFlag, false)) {
        if (box) {
            // The user said no: the box shows what it showed before the click.
            const QSignalBlocker block(box);
            if (box->isTristate())
                box->setCheckState(Qt::PartiallyChecked);
            else
                box->setChecked(!box->isChecked());
        }
        return false;
    }
    // A missing or partly checked box counts as not ticked. The later handlers treat a missing box
    // as on.
    const bool ticked = box && box->checkState() == Qt::Checked;
    switch (id) {
    case TControlId::RemCharCheck: Apply(folderFlag, [ticked](TVdkData* d) { d->SetRemoveExecChar(ticked); }); break;
    case TControlId::CaseCheck: Apply(folderFlag, [ticked](TVdkData* d) { d->SetCaseSensitive(ticked); }); break;
    // This box has the opposite sense of the stored value: ticked turns AutoPaste off.
    case TControlId::AutoPasteCheck: Apply(folderFlag, [ticked](TVdkData* d) { d->SetAutoPaste(!ticked); }); break;
    default: break;
    }
    // The items written now agree, so the box needs no third state.
    if (box)
        box->setTristate(false);
    return true;
}

bool TMultipleSelection::ComboBoxChange(TEditorFrame*, QComboBox* combo, TControlId id)
{
    if (!Acts(true))
        return true;
    MultipleRecursive = false;
    // Read before Confirm, so a tick set in that dialog takes effect with the next change. The
    // value matters only if no filled folder is selected; otherwise AskFolderFlag overwrites it.
    bool folderFlag = !IsHintEnabled(19);
    if (!Confirm())
        return false;
    if (!AskFolderFlag(folderFlag, true))
        return true;
    const int index = combo ? combo->currentIndex() : 0;
    switch (id) {
    case TControlId::LeftEdit:
        // The left list has no entry for mode 0, so index 0 stands for mode 1 and index 3 for mode
        // 4. The right list below starts at mode 0 and needs no shift.
        Apply(folderFlag, [index](TVdkData* d) { d->SetLeftAutoCharsMode(TAutotextCharsMode(index + 1)); });
        break;
    case TControlId::RightEdit:
        Apply(folderFlag, [index](TVdkData* d) { d->SetRightAutoCharsMode(TAutotextCharsMode(index)); });
        // Must follow Apply, which works out NoAutotextSeen. The callback gets the same folder
        // answers, so it can cover the items just changed.
        if (index == 11 && NoAutotextSeen && OnGenerateAutotexts
            && DialogService().MessageBox(fHost.Window(), Text(2061), Text(840),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
                   == vdkdlg::IDYES)
            OnGenerateAutotexts(folderFlag, MultipleRecursive);
        break;
    case TControlId::SimpleCombo: {
        struct TChoice {
            TAutotextCharsMode left, right;
            bool autoPaste;
        };
        // Left mode, right mode and AutoPaste for each index: index 1 gives 2, 2 and true. The
        // first and third entries differ only in AutoPaste.
        static const TChoice choices[] = {{1, 0, true}, {2, 2, true}, {1, 0, false}};
        // A combo box without a current entry reports -1, which must not reach the array.
        if (index < 0 || index > 2)
            break;
        const TChoice c = choices[index];
        Apply(folderFlag, [c](TVdkData* d) {
            d->SetLeftAutoCharsMode(c.left);
            d->SetRightAutoCharsMode(c.right);
            d->SetAutoPaste(c.autoPaste);
            d->SetCaseSensitive(false);
            d->SetRemoveExecChar(false);
        });
        break;
    }
    default: break;
    }
    return true;
}

bool TMultipleSelection::CustomCharsChange(TEditorFrame*, QComboBox*, TControlId id, const QString& newChars)
{
    if (!Acts(false))
        return true;
    MultipleRecursive = false;
    bool folderFlag = false;
    if (!Confirm() || !AskFolderFlag(folderFlag, false))
        return false;
    // Any id other than LeftEdit is taken as the right side.
    const bool left = id == TControlId::LeftEdit;
    Apply(folderFlag, [left, newChars](TVdkData* d) {
        // The mode is detected on a local copy made for each item, while the characters stored are
        // newChars as they came in.
        QString chars = newChars;
        const TAutotextCharsMode mode = vdkdata::DetectCharsMode(chars, left);
        if (left) {
            d->SetLeftAutoCharsMode(mode);
            d->SetLeftChars(newChars);
        } else {
            d->SetRightAutoCharsMode(mode);
            d->SetRightChars(newChars);
        }
    });
    return true;
}

bool TMultipleSelection::TimingChanged(TEditorFrame*, QCheckBox* box, int interval, TTimingType type)
{
    if (!Acts(false))
        return true;
    MultipleRecursive = false;
    bool folderFlag = false;
    if (!Confirm() || !AskFolderFlag(folderFlag, false)) {
        if (box) {
            const QSignalBlocker block(box);
            if (box->isTristate())
                box->setCheckState(Qt::PartiallyChecked);
            else
                box->setChecked(!box->isChecked());
        }
        return false;
    }
    const bool on = !box || box->checkState() == Qt::Checked;
    Apply(folderFlag, [on, interval, type](TVdkData* d) {
        // Interval and type are written even when the switch goes off.
        d->SetTimingEnabled(on);
        d->SetTimingInterval(interval);
        d->SetTimingType(type);
    });
    if (box)
        box->setTristate(false);
    return true;
}

bool TMultipleSelection::AppsChange(TEditorFrame*, QCheckBox* box, const QString& allowed, const QString& declined)
{
    if (!Acts(true))
        return true;
    MultipleRecursive = false;
    bool subItems = true, subFolders = false;
    // A negative mode means the user gave up. Otherwise 0 replaces both lists, 1 adds the new
    // entries to each item's own, and 2 passes on only what was changed in the shown item.
    const int mode = AskMultiAppsEdit(MultipleFolderSelected && fHost.SelectedItems().size() > 1, MultipleLevels,
                                      subItems, subFolders);
    if (mode < 0)
        return false;
    // Without a filled folder the dialog's answer about contents has no use, and true lets
    // selected empty folders take the lists as well.
    const bool folderFlag = MultipleFolderSelected ? subItems : true;
    MultipleRecursive = subFolders;
    // Replacing discards the lists each item had, so it is asked about separately.
    if (mode == 0
        && DialogService().MessageBox(fHost.Window(), Text(2379), Text(840), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
               != vdkdlg::IDYES)
        return false;
    QString addedA, removedA, addedD, removedD;
    // The differences have to be taken before Apply, which overwrites the shown item's lists too.
    // If the shown list goes from "a|b" to "b|c", an item with "a|x" loses a, gains c and keeps x.
    if (mode == 2) {
        if (TVdkData* shown = Trigger(fHost.LastSelected())) {
            vdkdata::DiffAppLists(shown->AllowedApps(), allowed, addedA, removedA);
            vdkdata::DiffAppLists(shown->DeclinedApps(), declined, addedD, removedD);
        }
    }
    const bool on = !box || box->checkState() == Qt::Checked;
    Apply(folderFlag, [=](TVdkData* d) {
        d->SetAppsEnabled(on);
        switch (mode) {
        case 0:
            d->SetAllowedApps(allowed);
            d->SetDeclinedApps(declined);
            break;
        case 1:
            d->SetAllowedApps(vdkdata::MergeAppLists(d->AllowedApps(), allowed));
            d->SetDeclinedApps(vdkdata::MergeAppLists(d->DeclinedApps(), declined));
            break;
        default:
            d->SetAllowedApps(vdkdata::MergeAppLists(SubtractAppLists(d->AllowedApps(), removedA), addedA));
            d->SetDeclinedApps(vdkdata::MergeAppLists(SubtractAppLists(d->DeclinedApps(), removedD), addedD));
            break;
        }
    });
    return true;
}

bool TMultipleSelection::PermsChanged(TEditorFrame*, QCheckBox* box, const vdkperm::TPermLists& l, bool needForce)
{
    if (!Acts(false))
        return true;
    // Also resets MultipleRecursive, so only a Yes to the question below sends the rights into
    // subfolders.
    ScanFolders();
    const QList<TCustomVdkData*> items = fHost.SelectedItems();
    if (items.size() == 1 && needForce) {
        if (DialogService().MessageBox(fHost.Window(), Text(2658), Text(837),
                                       vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONINFORMATION)
            != vdkdlg::IDOK)
            return true;
    } else if (MultipleFolderSelected && MultipleLevels) {
        MultipleRecursive = DialogService().MessageBox(fHost.Window(), Text(2657), Text(840),
                                                       vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION
                                                           | vdkdlg::MB_DEFBUTTON2)
                            == vdkdlg::IDYES;
    }
    const bool on = !box || box->checkState() == Qt::Checked;
    Changed = Skipped = 0;
    // Writes the lists and the switch to one folder and counts it. The checks run left to right,
    // so SetPermissions is not called without root services or on a folder that may not be
    // changed.
    const std::function<void(TCustomVdkFolder*)> give = [&](TCustomVdkFolder* folder) {
        const TVdkRootServices* root = folder->Root();
        bool given = false;
        folder->Edit([&] {
            // Only a folder whose rights this user may set takes the lists and
            // the switch: a refused folder keeps the rights it had.
            given = root && folder->CheckCanChange(false, false)
                    && folder->SetPermissions(root->UserName(), root->WorkDomain(), root->UserGroups(), l.RG, l.WG,
                                              l.RD, l.WD, l.RU, l.WU)
                           == ruOK;
            if (given)
                folder->SetAccessWritesEnabled(on);
            return given;
        });
        // The conditional yields the counter itself, so exactly one of the two goes up.
        ++(given ? Changed : Skipped);
    };
    {
        TScope scope(fHost);
        for (TCustomVdkData* item : items) {
            TCustomVdkFolder* folder = item->AsFolder();
            if (!folder)
                continue; // rights belong to folders only
            give(folder);
            if (MultipleRecursive) {
                // A std::function, since a lambda cannot call itself by name. It gives a subfolder
                // its rights before going into it, and goes in even if that subfolder refused
                // them.
                const std::function<void(TCustomVdkFolder*)> down = [&](TCustomVdkFolder* f) {
                    for (int i = 0; i < f->Count(); ++i)
                        if (TCustomVdkFolder* sub = f->Child(i)->AsFolder()) {
                            give(sub);
                            down(sub);
                        }
                };
                down(folder);
            }
        }
    }
    Report();
    if (box)
        box->setTristate(false);
    // False only if folders were refused and none was changed: 2 changed and 1 skipped gives true,
    // 0 and 1 gives false. A selection without folders leaves both at 0 and gives true.
    return Skipped == 0 || Changed > 0;
}
