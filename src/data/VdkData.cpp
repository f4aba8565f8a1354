/*
 * Holds a node's trigger options and keeps them in step with the root's registries of hotkeys,
 * abbreviations and regular expressions. Loading feeds OnDataTag one element at a time: the values
 * go into the fields, and the node registers once, when its own element is complete. Later changes
 * go through setters that ask for the change right, remove a registration under its old value,
 * store the new one and register again only while the node is in force. The registered flags tell
 * what must be removed, so they have to follow every registry call. CheckAutotextPosition and
 * CanPasteToApp answer whether a typed abbreviation or a program fits, and TriggerXML writes the
 * options back, mostly where they differ from the defaults.
 */
#include "data/VdkData.h"

#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "data/CustomVdkFolder.h"
#include "data/DataObserver.h"
#include "data/DataSettings.h"
#include "data/PopupLayout.h"
#include "data/RootServices.h"
#include "data/TextDecode.h"
#include "data/TriggerRules.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr TColor clGrayText = vdkcolor::SystemColor(17);

// The set of modes 3..9.
QString ModeSet(TAutotextCharsMode mode)
{
    // Modes outside 3..9 give an empty set, so callers must deal with the standard set (2) and the
    // custom set (10) before they come here. Mode 5 holds both CR and LF, so either one fits.
    switch (mode) {
    case 3: return vdkdata::AutotextLetters;
    case 4: return vdkdata::AutotextDigits;
    case 5: return QStringLiteral("\r\n");
    case 6: return QStringLiteral("\t");
    case 7: return QStringLiteral(" ");
    case 8: return QStringLiteral(".");
    case 9: return QStringLiteral(",");
    default: return QString();
    }
}

// An empty title list matches nothing here, while an entry without titles means every window;
// callers therefore test for an empty list first.
bool MatchesAnyTitle(const QStringList& titles, const QString& title)
{
    for (const QString& pattern : titles)
        if (vdk::MatchesWildcard(pattern, title))
            return true;
    return false;
}

// The entry for the program decides, else the entry for every program.
bool ListApplies(const vdk::TAppList& list, const QString& app, const QString& title)
{
    // A program entry whose titles do not fit does not end the search. With "notes.exe" limited to
    // "*draft*" and a second entry without program or titles, a window "Report" of notes.exe fails
    // the first and is accepted by the second.
    if (const int i = vdk::IndexOfApp(list, app); i >= 0)
        if (list[i].Titles.isEmpty() || MatchesAnyTitle(list[i].Titles, title))
            return true;
    // The first entry without a program settles the answer, even when its titles do not match;
    // later ones of that kind are not looked at.
    for (const vdk::TAppEntry& e : list)
        if (e.Program.isEmpty())
            return e.Titles.isEmpty() || MatchesAnyTitle(e.Titles, title);
    return false;
}

// The settings may build their standard sets anew on every call: nodes made
// in a row share one copy per thread instead of holding one each.
QString SharedSet(const QString& current, QString& shared)
{
    // The comparison is by content, so an equal but newly built string is dropped and the old
    // buffer stays in use. Assigning each time would give every node a buffer of its own, as
    // QString shares only between copies.
    if (current != shared)
        shared = current;
    return shared;
}

const QString& SharedStandardLeft()
{
    // One string per thread needs no lock, and it lets StoredLeftChars return a reference although
    // the settings return a value. A changed standard set overwrites the string on the next call.
    thread_local QString shared;
    SharedSet(vdkdata::DataSettings().StandardLeftChars(), shared);
    return shared;
}

const QString& SharedStandardRight()
{
    thread_local QString shared;
    SharedSet(vdkdata::DataSettings().StandardRightChars(), shared);
    return shared;
}

// Element names that close a node. DataTagOf files them under its length groups, so a new name
// here may not be longer than kLongest.
const QStringList NodeElementNames = {
    QStringLiteral("phrases"),   QStringLiteral("file"),      QStringLiteral("folder"),
    QStringLiteral("phrase"),    QStringLiteral("variable"),  QStringLiteral("clipboard"),
    QStringLiteral("autolearn"), QStringLiteral("lastused"), QStringLiteral("lastsentence"),
};

} // namespace

TVdkData::TVdkData(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                   const QString& nDesc, const QString& nOwner)
    : TCustomVdkData(dataType, pMain, pFile, pData, nDesc, nOwner)
{
}

void TVdkData::BeforeDestroy()
{
    // Through the fields: a node being freed unregisters regardless of rights.
    if (fRoot) {
        // The registry is given the hotkey the node registered with, so this has to run while
        // fHotkey and the root are still intact, before the base class takes the node apart.
        if (fHotkeyRegistered)
            fRoot->UnRegisterHotkey(fHotkey, this);
        fHotkeyRegistered = false;
        UnregisterTriggers();
    }
    TCustomVdkData::BeforeDestroy();
}

TAutotextCharsMode TVdkData::LeftAutoCharsMode() const
{
    // Only the reading is mapped: the field keeps its 0, and TriggerXML writes that 0 back.
    return fLeftAutoCharsMode == 0 ? 1 : fLeftAutoCharsMode;
}

QString TVdkData::LeftChars() const
{
    const TAutotextCharsMode m = LeftAutoCharsMode();
    if (m == 2)
        return vdkdata::DataSettings().StandardLeftChars();
    if (m == 1 || m == 10)
        return StoredLeftChars();
    // Modes without a set, such as 12 on the left, end up here and give an empty string.
    return ModeSet(m);
}

QString TVdkData::RightChars() const
{
    const TAutotextCharsMode m = fRightAutoCharsMode;
    if (m == 2)
        return vdkdata::DataSettings().StandardRightChars();
    if (m == 1 || m == 10)
        return StoredRightChars();
    return ModeSet(m);
}

bool TVdkData::StandardSettings() const
{
    // The list covers the side modes and the four switches; hotkey, texts, application lists and
    // timing do not count. Modes of 2 mean the standard sets, so a custom set still stored under
    // them makes no difference.
    return fLeftAutoCharsMode == 2 && fRightAutoCharsMode == 2 && fAutoPaste && fDoReplace && !fRemoveChar
           && !fCaseSensitive;
}

bool TVdkData::TRareTriggers::Empty() const
{
    // Has to name every field of the block: one left out would let a block that still holds its
    // value count as empty. The two sets are tested for presence, not for content, so an own set
    // without characters still counts as a value.
    return RegEx.isEmpty() && AllowedApps.isEmpty() && DeclineApps.isEmpty() && Allowed.isEmpty() && Decline.isEmpty()
           && !LeftChars && !RightChars && TimingInterval == 0 && BadAutotextCount == 0 && SkipAutotextText.isEmpty()
           && LastExecAutotext.isEmpty() && LastExecPostfix.isEmpty() && LastExecPrefix.isEmpty();
}

const QString& TVdkData::StoredLeftChars() const
{
    // An own set wins even when it is empty; only a missing one falls back to the standard set.
    return fRare && fRare->LeftChars ? *fRare->LeftChars : SharedStandardLeft();
}

const QString& TVdkData::StoredRightChars() const
{
    return fRare && fRare->RightChars ? *fRare->RightChars : SharedStandardRight();
}

void TVdkData::TakeStoredChars(const TVdkData& from)
{
    // Copying from itself would change nothing, so it ends before the block is touched.
    if (&from == this)
        return;
    // Both sides are taken over together. If the source has only a left set, the right one here is
    // cleared and follows the standard set again.
    if (from.fRare && (from.fRare->LeftChars || from.fRare->RightChars)) {
        TRareTriggers& rare = MutRare();
        rare.LeftChars = from.fRare->LeftChars;
        rare.RightChars = from.fRare->RightChars;
    } else {
        ResetStoredChars();
    }
}

void TVdkData::SetStoredTimingInterval(int value)
{
    // Writing 0 to a node without a block would create one just to hold the default.
    if (value == 0 && !fRare)
        return;
    MutRare().TimingInterval = value;
    CompactRare();
}

void TVdkData::ResetStoredChars()
{
    if (!fRare)
        return;
    // reset makes the sets absent, which is not the same as empty: the node follows the settings'
    // standard sets from now on.
    fRare->LeftChars.reset();
    fRare->RightChars.reset();
    CompactRare();
}

const vdk::TAppList& TVdkData::AllowedList() const
{
    return Rare().Allowed;
}

const vdk::TAppList& TVdkData::DeclineList() const
{
    return Rare().Decline;
}

bool TVdkData::HasOnlyTitleAppRestrictions() const
{
    // One entry without a program in either list is enough for true, even if other entries do name
    // programs.
    for (const vdk::TAppList* list : {&AllowedList(), &DeclineList()})
        for (const vdk::TAppEntry& e : *list)
            if (e.Program.isEmpty())
                return true;
    return false;
}

bool TVdkData::AppsEnabled() const
{
    // Without any list the result is false although the stored switch is on, and then
    // CanPasteToApp lets every program through.
    return fAppsEnabled && (!Rare().AllowedApps.isEmpty() || !Rare().DeclineApps.isEmpty());
}

int TVdkData::TimingInterval() const
{
    return vdkdata::DataSettings().GlobalTimingInterval();
}

// A global interval of 0 turns timing off for every node, whatever the node's own switch says.
bool TVdkData::TimingEnabled() const
{
    return fTimingEnabled && TimingInterval() > 0;
}

void TVdkData::SetHotkey(TExShortcut value)
{
    if (value == fHotkey || !CheckCanChange(false, false))
        return;
    // Removal comes before the assignment because the registry is asked by hotkey value;
    // afterwards the old value would be lost and its entry would stay behind.
    if (fHotkeyRegistered && fRoot)
        fRoot->UnRegisterHotkey(fHotkey, this);
    fHotkeyRegistered = false;
    fHotkey = value;
    UpdateHotkey();
    UpdateVisuals();
    DoModified();
}

void TVdkData::SetAutotext(const QString& value)
{
    if (value == fAutotext || !CheckCanChange(false, false))
        return;
    // The registry must be asked with the old text. UpdateAutotext then registers the new one,
    // provided the node is in force.
    UnregisterTriggers();
    fAutotext = value;
    UpdateAutotext();
    UpdateVisuals();
    DoModified();
}

void TVdkData::SetRegEx(const QString& value)
{
    if (value == RegEx() || !CheckCanChange(false, false))
        return;
    UnregisterTriggers();
    MutRare().RegEx = value;
    CompactRare();
    UpdateAutotext();
    UpdateVisuals();
    DoModified();
}

void TVdkData::SetLeftAutoCharsMode(TAutotextCharsMode value)
{
    if (value == LeftAutoCharsMode() || !CheckCanChange(false, false))
        return;
    const TAutotextCharsMode old = fLeftAutoCharsMode;
    fLeftAutoCharsMode = value;
    // Mode 12 decides between the abbreviation and the regular expression registry, so entering or
    // leaving it moves the node from one to the other. A change such as 2 to 10 only alters the
    // check at typing time and needs no new registration.
    if (value == 12 || old == 12)
        ReregisterTriggers();
    DoModified();
}

void TVdkData::SetRightAutoCharsMode(TAutotextCharsMode value)
{
    if (value == fRightAutoCharsMode || !CheckCanChange(false, false))
        return;
    const bool wasRefine = Refine();
    fRightAutoCharsMode = value;
    // The registry reads the refine mode when a node registers.
    if (Refine() != wasRefine)
        ReregisterTriggers();
    DoModified();
}

void TVdkData::SetLeftChars(const QString& value)
{
    // A set is accepted only in mode 10, so the mode has to be set first, as Assign does. In other
    // modes the call is ignored.
    if (value == LeftChars() || LeftAutoCharsMode() != 10 || !CheckCanChange(false, false))
        return;
    MutRare().LeftChars = value;
    DoModified();
}

void TVdkData::SetRightChars(const QString& value)
{
    if (value == RightChars() || fRightAutoCharsMode != 10 || !CheckCanChange(false, false))
        return;
    MutRare().RightChars = value;
    DoModified();
}

void TVdkData::SetAutoPaste(bool value)
{
    if (value == fAutoPaste || !CheckCanChange(false, false))
        return;
    fAutoPaste = value;
    DoModified();
}

void TVdkData::SetReplaceAutotext(bool value)
{
    if (value == fDoReplace || !CheckCanChange(false, false))
        return;
    fDoReplace = value;
    DoModified();
}

void TVdkData::SetRemoveExecChar(bool value)
{
    if (value == fRemoveChar || !CheckCanChange(false, false))
        return;
    fRemoveChar = value;
    DoModified();
}

// The options below change when and where a node fires, so they ask for the
// change right like every other option (it is granted while a file loads).
void TVdkData::SetCaseSensitive(bool value)
{
    if (value == fCaseSensitive || !CheckCanChange(false, false))
        return;
    fCaseSensitive = value;
    DoModified();
}

void TVdkData::SetAppsEnabled(bool value)
{
    if (value == AppsEnabled() || !CheckCanChange(false, false))
        return;
    fAppsEnabled = value;
    DoModified();
}

void TVdkData::SetTimingType(TTimingType value)
{
    if (value == fTimingType || !CheckCanChange(false, false))
        return;
    fTimingType = value;
    DoModified();
}

void TVdkData::SetTimingInterval(int value)
{
    if (value == TimingInterval() || !CheckCanChange(false, false))
        return;
    SetStoredTimingInterval(value);
    DoModified();
}

void TVdkData::SetTimingEnabled(bool value)
{
    if (value == TimingEnabled() || !CheckCanChange(false, false))
        return;
    fTimingEnabled = value;
    DoModified();
}

void TVdkData::SetAppRule(const QString& value, QString TRareTriggers::*text, vdk::TAppList TRareTriggers::*list)
{
    if (value == Rare().*text || !CheckCanChange(false, false))
        return;
    TRareTriggers& rare = MutRare();
    // The text is kept in lower case because CanPasteToApp lowers the program name before it
    // searches the list. The text and the parsed list must change together, since one is saved and
    // the other is searched.
    rare.*text = value.toLower();
    // The old entries are cleared first, so an empty value leaves an empty list, which stands for
    // no restriction.
    vdk::ClearAppList(rare.*list);
    if (!(rare.*text).isEmpty())
        vdk::ParseAppList(rare.*text, rare.*list);
    CompactRare();
    DoModified();
}

void TVdkData::SetAllowedApps(const QString& value)
{
    SetAppRule(value, &TRareTriggers::AllowedApps, &TRareTriggers::Allowed);
}

void TVdkData::SetDeclinedApps(const QString& value)
{
    SetAppRule(value, &TRareTriggers::DeclineApps, &TRareTriggers::Decline);
}

void TVdkData::SetSkipAutotext(bool value)
{
    // Run-time state: it asks for no change right and does not mark the data as modified.
    fSkipAutotext = value;
    if (value && fRoot && fRoot->Events().OnLog)
        fRoot->Events().OnLog(QStringLiteral("Autotext will be skipped next time: ") + fAutotext, 0);
}

void TVdkData::SetImune(bool value)
{
    if (value == fImune)
        return;
    fImune = value;
    // Switching on also drops a pending skip and the count of bad expansions; switching off leaves
    // both as they are.
    if (value) {
        fSkipAutotext = false;
        if (fRare) {
            fRare->BadAutotextCount = 0;
            CompactRare();
        }
    }
}

void TVdkData::SetSkipAutotextText(const QString& value)
{
    // Clearing a node that has no block is already done; going on would create a block for
    // nothing.
    if (value.isEmpty() && !fRare)
        return;
    MutRare().SkipAutotextText = value;
    CompactRare();
}

void TVdkData::SetLastExec(const QString& autotext, const QString& postfix, const QString& prefix)
{
    if (autotext.isEmpty() && postfix.isEmpty() && prefix.isEmpty() && !fRare)
        return;
    TRareTriggers& rare = MutRare();
    rare.LastExecAutotext = autotext;
    rare.LastExecPostfix = postfix;
    rare.LastExecPrefix = prefix;
    CompactRare();
}

bool TVdkData::CheckAutotextPosition(const QString&, QChar PrevChar, QChar NextChar, bool& BadPostfix) const
{
    BadPostfix = false;
    const TAutotextCharsMode left = LeftAutoCharsMode();
    bool ok = true;
    // A null PrevChar means nothing stands before the abbreviation. The standard set accepts that
    // explicitly; modes 3 to 9 do not, as their sets hold no null character. Modes 1, 11 and 12
    // put no condition on the left side.
    if (left == 2)
        ok = PrevChar.isNull() || vdkdata::DataSettings().StandardLeftChars().contains(PrevChar);
    else if (left >= 3 && left <= 9)
        ok = ModeSet(left).contains(PrevChar);
    else if (left == 10)
        ok = StoredLeftChars().contains(PrevChar);
    // A failed left side ends the check with BadPostfix still false. In mode 4 the digit 7 before
    // the abbreviation goes on to the right side, while the letter a stops here.
    if (!ok)
        return false;

    const TAutotextCharsMode right = fRightAutoCharsMode;
    // Modes 0 and 11 fit only while no character follows, and mode 1 needs one, whichever it is.
    // The other modes look the character up in their set.
    if (right == 0 || right == 11)
        ok = NextChar.isNull();
    else if (right == 1)
        ok = !NextChar.isNull();
    else if (right == 2)
        ok = vdkdata::DataSettings().StandardRightChars().contains(NextChar);
    else if (right >= 3 && right <= 9)
        ok = ModeSet(right).contains(NextChar);
    else if (right == 10)
        ok = StoredRightChars().contains(NextChar);
    // Reached only when the left side fitted, so the flag singles out a wrong following character.
    // It is raised only for a standard left side and a right mode that waits for a character.
    if (!ok && left == 2 && right != 0 && right != 11)
        BadPostfix = true;
    return ok;
}

bool TVdkData::CanPasteToApp(const QString& App, const QString& WndTitle) const
{
    // An unknown program is not held back, and neither is a node without restrictions.
    if (!AppsEnabled() || App.isEmpty())
        return true;
    const QString app = App.toLower();
    // An empty allowed list allows every program, an empty declined list declines none. A program
    // that both lists cover is refused, since declining wins.
    const bool allowed = AllowedList().isEmpty() || ListApplies(AllowedList(), app, WndTitle);
    const bool declined = !DeclineList().isEmpty() && ListApplies(DeclineList(), app, WndTitle);
    return allowed && !declined;
}

void TVdkData::UpdateAppVisibility(const QString& AppExe, const QString& AppTitle)
{
    const bool visible = CanPasteToApp(AppExe, AppTitle);
    if (visible == fAppVisibility)
        return;
    // Only the hotkey is registered by program; abbreviations stay registered everywhere, and
    // UpdateAutotext does not look at this flag.
    fAppVisibility = visible;
    UpdateHotkey();
}

bool TVdkData::ParentActive() const
{
    // A folder answers for itself, any other node asks the folder it lies in; without a parent it
    // is not active.
    if (IsFolder())
        return static_cast<const TCustomVdkFolder*>(static_cast<const TCustomVdkData*>(this))->Active();
    return fParentData && fParentData->Active();
}

void TVdkData::UpdateAutotext()
{
    if (!fRoot)
        return;
    // May be called again at any time: the flags keep a node from being registered or removed
    // twice.
    if (ParentActive() && CheckCanRead())
        RegisterTriggers();
    else
        UnregisterTriggers();
}

void TVdkData::RegisterTriggers()
{
    // A node sits in one of the two registries at most. Registering again needs UnregisterTriggers
    // first.
    if (!fRoot || fAutotextRegistered || fRegExRegistered)
        return;
    // The flag takes the registry's answer, so after a refusal it stays false and the next
    // UpdateAutotext tries again.
    if (IsRegEx())
        fRegExRegistered = fRoot->RegisterRegExp(RegEx(), this);
    else
        fAutotextRegistered = fRoot->RegisterAutotext(fAutotext, this);
}

void TVdkData::UnregisterTriggers()
{
    if (!fRoot)
        return;
    // Goes by the flags and not by IsRegEx, because ReregisterTriggers calls this after the mode
    // has changed: the node must leave the registry it is in, not the one it is bound for.
    if (fAutotextRegistered)
        fRoot->UnRegisterAutotext(fAutotext, this);
    if (fRegExRegistered)
        fRoot->UnRegisterRegExp(RegEx(), this);
    fAutotextRegistered = fRegExRegistered = false;
}

void TVdkData::ReregisterTriggers()
{
    UnregisterTriggers();
    // Registered again only while the node is in force.
    UpdateAutotext();
}

void TVdkData::UpdateHotkey()
{
    if (!fRoot)
        return;
    // A node without program restrictions is in force in every program, before
    // the first program change too: a new phrase's hotkey works at once.
    const bool active = ParentActive() && CheckCanRead() && (fAppVisibility || !AppsEnabled());
    if (active && !fHotkeyRegistered) {
        fHotkeyRegistered = fRoot->RegisterHotkey(fHotkey, this);
    } else if (!active && fHotkeyRegistered) {
        fRoot->UnRegisterHotkey(fHotkey, this);
        fHotkeyRegistered = false;
    }
}

bool TVdkData::SameOptions(const TVdkData* d) const
{
    // Compares the sets in effect as well as the modes, so left modes 0 and 1 count as equal.
    // Hotkey, abbreviations, regular expression and timing are left out.
    return d && d->LeftChars() == LeftChars() && d->RightChars() == RightChars()
           && d->LeftAutoCharsMode() == LeftAutoCharsMode() && d->fRightAutoCharsMode == fRightAutoCharsMode
           && d->fAutoPaste == fAutoPaste && d->fCaseSensitive == fCaseSensitive && d->fDoReplace == fDoReplace
           && d->fRemoveChar == fRemoveChar && d->AllowedApps() == AllowedApps()
           && d->DeclinedApps() == DeclinedApps();
}

bool TVdkData::SameOptionsFolder(const TCustomVdkData* folder) const
{
    // Without a folder there is nothing to differ from, which counts as the same.
    if (!folder || !folder->IsFolder())
        return true;
    return SameOptions(static_cast<const TVdkData*>(folder));
}

void TVdkData::Assign(TCustomVdkData* data)
{
    if (auto* d = dynamic_cast<TVdkData*>(data)) {
        SetAutotext(d->fAutotext);
        SetRegEx(d->RegEx());
        SetHotkey(d->fHotkey);
        // The modes go before the sets, because SetLeftChars and SetRightChars take a value only
        // in mode 10. For other modes the two calls below do nothing.
        SetLeftAutoCharsMode(d->LeftAutoCharsMode());
        SetRightAutoCharsMode(d->fRightAutoCharsMode);
        SetLeftChars(d->LeftChars());
        SetRightChars(d->RightChars());
        SetReplaceAutotext(d->fDoReplace);
        SetRemoveExecChar(d->fRemoveChar);
        SetCaseSensitive(d->fCaseSensitive);
        SetAutoPaste(d->fAutoPaste);
        SetAllowedApps(d->AllowedApps());
        SetDeclinedApps(d->DeclinedApps());
    }
    TCustomVdkData::Assign(data);
}

void TVdkData::UpdateTreeNode()
{
    RepaintNode();
}

void TVdkData::UpdateFloat()
{
    if (fParentData)
        fParentData->RefreshToolbars();
}

void TVdkData::UpdatePopupItem(TExMenuItem* item, bool showAds)
{
    if (!item)
        return;
    // Only the first abbreviation is shown: "btw|bytheway" becomes "[btw]".
    const QString autotext = fAutotext.isEmpty() ? QString() : u'[' + vdkdata::FirstAutotext(fAutotext) + u']';
    const QString hotkey = fHotkey == 0 ? QString() : u'(' + vdk::HotkeyToText(fHotkey) + u')';
    const vdkdata::TPopupColumns& cols = vdkdata::PopupColumns();
    // This form uses the fixed columns 0 to 2 and blanks a switched-off one; the other follows the
    // column layout and leaves such a column untouched.
    if (showAds) {
        item->SetCaption(0, Description());
        item->SetCaption(1, vdkdata::PopupShowsAutotext() ? autotext : QString());
        item->SetCaption(2, vdkdata::PopupShowsHotkey() ? hotkey : QString());
    } else {
        item->SetCaption(cols.DescColumn, Description());
        // The main file's own item carries its description alone.
        if (fParentMainFile != this) {
            if (vdkdata::PopupShowsAutotext())
                item->SetCaption(cols.AutotextColumn, autotext);
            if (vdkdata::PopupShowsHotkey())
                item->SetCaption(cols.HotkeyColumn, hotkey);
        }
    }
    if (!IsFolder()) {
        const bool inactive = fParentData && !fParentData->Active();
        // Set in both cases, so an item that was gray loses its own colour once the parent folder
        // is active again.
        item->SetOwnTextColor(inactive);
        if (inactive)
            for (int c = 0; c < 4; ++c)
                item->SetTextColor(c, clGrayText);
    }
}

QString TVdkData::TriggerXML() const
{
    using vdkdata::BoolToStr;
    QString s;
    if (fHotkey != 0)
        s += WriteXMLTag(QStringLiteral("shortcut"), QString::number(fHotkey));
    if (!fAutotext.isEmpty())
        s += WriteXMLTag(QStringLiteral("autotext"), fAutotext, true, true, true);
    if (!RegEx().isEmpty())
        s += WriteXMLTag(QStringLiteral("regex"), RegEx(), true, true, true);
    // Switches are written only when they differ from the field's initial value. Changing a
    // default in the class would therefore change how saved files without the element are read.
    if (!fAutoPaste)
        s += WriteXMLTag(QStringLiteral("autopaste"), BoolToStr(false));
    if (!fDoReplace)
        s += WriteXMLTag(QStringLiteral("replace"), BoolToStr(false));
    if (fRemoveChar)
        s += WriteXMLTag(QStringLiteral("remchar"), BoolToStr(true));
    if (fCaseSensitive)
        s += WriteXMLTag(QStringLiteral("case"), BoolToStr(true));
    // The raw field is written, not the getter's value, so a stored 0 survives a save.
    if (fLeftAutoCharsMode != 2)
        s += WriteXMLTag(QStringLiteral("amodeleft"), QString::number(fLeftAutoCharsMode));
    if (fRightAutoCharsMode != 2)
        s += WriteXMLTag(QStringLiteral("amoderight"), QString::number(fRightAutoCharsMode));
    // An own set is written only in mode 10; one kept under another mode is not saved. Escaping
    // turns control characters into text, such as a tab into "#9".
    if (fLeftAutoCharsMode == 10)
        s += WriteXMLTag(QStringLiteral("leftchars"), vdkdata::EscapeChars(StoredLeftChars()), true, true, true);
    if (fRightAutoCharsMode == 10)
        s += WriteXMLTag(QStringLiteral("rightchars"), vdkdata::EscapeChars(StoredRightChars()), true, true, true);
    if (!AllowedApps().isEmpty())
        s += WriteXMLTag(QStringLiteral("allowedapps"), AllowedApps(), true, true, true);
    if (!DeclinedApps().isEmpty())
        s += WriteXMLTag(QStringLiteral("declineapps"), DeclinedApps(), true, true, true);
    if (!fAppsEnabled)
        s += WriteXMLTag(QStringLiteral("appen"), BoolToStr(false));
    s += WriteXMLTag(QStringLiteral("timingtype"), QString::number(fTimingType));
    if (fTimingEnabled)
        s += WriteXMLTag(QStringLiteral("timingen"), BoolToStr(true));
    return s;
}

QString TVdkData::GenXMLNode(bool IncludePermissions)
{
    return TriggerXML() + TCustomVdkData::GenXMLNode(IncludePermissions);
}

namespace {

// The elements TVdkData reads itself; every element of a document passes by
// here, so its name is looked up once and the handler switches on the result.
enum class TDataTag { Other, Shortcut, Autotext, RegEx, AllowedApps, DeclineApps, LeftChars, RightChars, AutoPaste,
                      Replace, RemChar, Case, AModeLeft, AModeRight, AppEn, TimingEn, Timing, TimingType, NodeElement };

TDataTag DataTagOf(const QString& name)
{
    // The names grouped by length: a name is compared only with the few of
    // its own length, which is cheaper than hashing it.
    struct TEntry { QString name; TDataTag tag; };
    // Groups are indexed by name length without a check while the table is built, so a longer name
    // added to the list needs a higher limit.
    constexpr qsizetype kLongest = 16;
    // Built once, on the first call, and only read afterwards; C++ makes that first build
    // thread-safe.
    static const std::array<std::vector<TEntry>, kLongest + 1> byLength = [] {
        const std::vector<TEntry> all{
            {QStringLiteral("shortcut"), TDataTag::Shortcut},       {QStringLiteral("autotext"), TDataTag::Autotext},
            {QStringLiteral("regex"), TDataTag::RegEx},             {QStringLiteral("allowedapps"), TDataTag::AllowedApps},
            {QStringLiteral("declineapps"), TDataTag::DeclineApps}, {QStringLiteral("leftchars"), TDataTag::LeftChars},
            {QStringLiteral("rightchars"), TDataTag::RightChars},   {QStringLiteral("autopaste"), TDataTag::AutoPaste},
            {QStringLiteral("replace"), TDataTag::Replace},         {QStringLiteral("remchar"), TDataTag::RemChar},
            {QStringLiteral("case"), TDataTag::Case},               {QStringLiteral("amodeleft"), TDataTag::AModeLeft},
            {QStringLiteral("amoderight"), TDataTag::AModeRight},   {QStringLiteral("appen"), TDataTag::AppEn},
            {QStringLiteral("timingen"), TDataTag::TimingEn},       {QStringLiteral("timing"), TDataTag::Timing},
            {QStringLiteral("timingtype"), TDataTag::TimingType},
        };
        std::array<std::vector<TEntry>, kLongest + 1> groups;
        for (const TEntry& e : all)
            groups[size_t(e.name.size())].push_back(e);
        for (const QString& node : NodeElementNames)
            groups[size_t(node.size())].push_back({node, TDataTag::NodeElement});
        return groups;
    }();
    const qsizetype length = name.size();
    // Keeps the index below inside the array. An empty name passes but finds an empty group.
    if (length > kLongest)
        return TDataTag::Other;
    for (const TEntry& e : byLength[size_t(length)]) {
        // Equal lengths keep the comparison inside both strings. "timing" has six characters and
        // is compared only with "timing", "folder" and "phrase". Case matters, so "Timing" is
        // Other.
        if (std::memcmp(e.name.constData(), name.constData(), size_t(length) * sizeof(QChar)) == 0)
            return e.tag;
    }
    return TDataTag::Other;
}

} // namespace

void TVdkData::OnDataTag(const QString& TagName, const QString& TagText)
{
    using vdkdata::StrToBoolDef;
    bool ok = false;
    // Called only in the cases that hold encoded text, so the other elements cost no decoding. The
    // file's version chooses the way to decode.
    const auto decoded = [&] { return vdkdata::DecodeTriggerText(vdkdata::TextDecodeMode(FileVersion()), TagText); };
    switch (DataTagOf(TagName)) {
    case TDataTag::Shortcut: {
        const uint v = TagText.trimmed().toUInt(&ok);
        // A value that is no number or too large, such as 70000, leaves the hotkey as it was.
        // Nothing is registered yet; that waits for the node's closing element.
        if (ok && v <= 0xFFFF)
            fHotkey = static_cast<TExShortcut>(v);
        break;
    }
    case TDataTag::Autotext:
        // Written straight to the field: SetAutotext would register the node before its modes and
        // restrictions are read.
        fAutotext = decoded();
        break;
    case TDataTag::RegEx:
        MutRare().RegEx = decoded();
        CompactRare();
        break;
    case TDataTag::AllowedApps:
        // Goes through the setter, because the list has to be parsed along with the text.
        SetAllowedApps(decoded());
        break;
    case TDataTag::DeclineApps:
        SetDeclinedApps(decoded());
        break;
    case TDataTag::LeftChars:
        // Stored whatever the mode is, unlike in SetLeftChars, so the order of the mode and set
        // elements in the file does not matter.
        MutRare().LeftChars = vdkdata::UnescapeChars(decoded());
        break;
    case TDataTag::RightChars:
        MutRare().RightChars = vdkdata::UnescapeChars(decoded());
        break;
    case TDataTag::AutoPaste:
        fAutoPaste = StrToBoolDef(TagText, true);
        break;
    case TDataTag::Replace:
        fDoReplace = StrToBoolDef(TagText, true);
        break;
    case TDataTag::RemChar:
        fRemoveChar = StrToBoolDef(TagText, false);
        break;
    case TDataTag::Case:
        fCaseSensitive = StrToBoolDef(TagText, false);
        break;
    case TDataTag::AModeLeft:
    case TDataTag::AModeRight: {
        const uint v = TagText.trimmed().toUInt(&ok);
        // Both sides share the parsing, so the name is compared once more to choose the field.
        // Unreadable numbers and those above 255 keep the previous mode.
        if (ok && v <= 0xFF)
            (TagName == u"amodeleft" ? fLeftAutoCharsMode : fRightAutoCharsMode) = static_cast<TAutotextCharsMode>(v);
        break;
    }
    case TDataTag::AppEn:
        fAppsEnabled = StrToBoolDef(TagText, true);
        break;
    case TDataTag::TimingEn:
        fTimingEnabled = StrToBoolDef(TagText, true);
        break;
    case TDataTag::Timing: {
        const int v = TagText.trimmed().toInt(&ok);
        // Text that is no number counts as 0, which means no own interval.
        SetStoredTimingInterval(ok ? v : 0);
        break;
    }
    case TDataTag::TimingType: {
        const int v = TagText.trimmed().toInt(&ok);
        // Only a readable number outside 0..1 stops the load with an exception; text that is no
        // number falls back to type 0.
        if (ok && (v < 0 || v > 1))
            throw EVdkDataError(QStringLiteral("Timing type %1 is out of range").arg(v));
        fTimingType = ok ? static_cast<TTimingType>(v) : 0;
        break;
    }
    case TDataTag::NodeElement:
        // The node's own element is complete: it enters the registries once.
        UpdateAutotext();
        UpdateHotkey();
        UpdateVisuals();
        // Imported nodes are marked as modified and announced, which a normal load does not do
        // here.
        if (vdkdata::DataFlags().Importing) {
            DataModified = true;
            NoticeChanged();
        }
        // The base class gets the closing element last, when the triggers have already been
        // handled.
        TCustomVdkData::OnDataTag(TagName, TagText);
        break;
    case TDataTag::Other:
        TCustomVdkData::OnDataTag(TagName, TagText);
        break;
    }
}

bool IsNotRefine(const TVdkData* node)
{
    // A null node gives false, so the filter leaves it out.
    return node && node->RightAutoCharsMode() != 11;
}
