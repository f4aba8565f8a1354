/*
 * Turns the options dialog's choices into plain values, with no widget or settings object
 * involved, so each rule can run on its own. Page, balloon and key lookups go through constant
 * tables, and unknown numbers or keys get a neutral answer instead of an error. The paste-method
 * functions work on one state struct that the caller owns: loading and editing the length both end
 * in the radio handler, which derives the enabled flags. The colour functions share one slot
 * numbering, four slots per column plus two for auto-learn. The rest turns backup and proxy input
 * into the form that is stored.
 */
#include "options/OptionsRules.h"

#include <QDir>

#include <algorithm>
#include <array>

namespace vdkopt {

namespace {

struct TPageInfo {
    const char* Name;
    int Text;
};

// Indexed directly by TOptionsPage, so the rows must stay in enum order. A new page needs its row
// at the same position, or the names and texts after it shift. The text numbers have a gap (363 is
// followed by 365), so a text cannot be computed from the page index.
constexpr std::array<TPageInfo, pgCount> kPages{{
    {"FeaturesTab", 350},
    {"HotkeysTab", 351},
    {"DialogsTab", 352},
    {"SoundsTab", 353},
    {"SyncTab", 354},
    {"NetworkTab", 355},
    {"PopupTab", 356},
    {"PopupColorsTab", 357},
    {"PopupHotkeysTab", 358},
    {"QuickSearchTab", 359},
    {"AutolearnTab", 360},
    {"AutolearnExpertTab", 361},
    {"ExpertTab", 362},
    {"ExpertOutputTab", 363},
    {"ExpertMiscTab", 365},
    {"HiddenTab", 366},
}};

// Help balloon n points at this control; nullptr: no balloon.
constexpr std::array<const char*, 41> kBubbleControls{{
    "BeforeCharsEdit", "AfterCharsEdit", "RefineEdit", "NoCapsCheck", "ExecEdit", "DoNetworkCheck",
    nullptr /* 6: depends on auto-learn */, "DoCCCheck", "ProxyGroup", "DoNetworkCheck", "AutoSkipCheck",
    "DoAutoLearnCheck", nullptr, "CorrectCheck", "SyncGroup", "DoLUPCheck", nullptr, "EnterCheck", "MailGroup",
    "DefBtn", "PopupModeCombo", "SortCheck", "MinALResLenEdit", "swDifEdit", "MaxCharsEdit", nullptr, "qsGroup",
    "PopupPosCombo", "PosCombo", "AccCheck", nullptr, "PopRangeCombo", "PartExecEdit", "BigPartExecEdit",
    "DelaysGroup", "MethodGroup", "KbkRadio", "qsGroup", "AppsGroup2", "DoLSCheck", "BackupGroup",
}};

} // namespace

const char* PageName(int page)
{
    // An out-of-range page, pgCount included, gives an empty string and never a null pointer.
    return page >= 0 && page < pgCount ? kPages[size_t(page)].Name : "";
}

int PageText(int page)
{
    return page >= 0 && page < pgCount ? kPages[size_t(page)].Text : -1;
}

QList<TPageNode> BuildPageTree(bool quickSearch, bool autoLearn, bool hidden)
{
    QList<TPageNode> nodes;
    nodes.append({pgFeatures, -1, 349});
    // Returns the index of the node just added, which serves as the Parent of its children. A
    // parent therefore has to be added before them.
    const auto add = [&nodes](int page, int parent) {
        nodes.append({page, parent, PageText(page)});
        return int(nodes.size()) - 1;
    };
    for (int page : {pgFeatures, pgHotkeys, pgDialogs, pgSounds, pgSync, pgNetwork})
        add(page, 0);
    const int popups = add(pgPopup, 0);
    add(pgPopupColors, popups);
    add(pgPopupHotkeys, popups);
    if (quickSearch)
        add(pgQuickSearch, popups);
    // The inner call runs first, so Auto-learn is in the list before its expert page takes that
    // index as parent. With quick search shown, Auto-learn is node 11 and its expert page node 12
    // with parent 11.
    if (autoLearn)
        add(pgAutolearnExpert, add(pgAutolearn, 0));
    const int expert = add(pgExpert, 0);
    add(pgExpertOutput, expert);
    add(pgExpertMisc, expert);
    if (hidden)
        add(pgHidden, 0);
    return nodes;
}

int PageOfTabIndex(int tabIndex)
{
    // Tab numbers are not TOptionsPage values: tab 9 is pgAutolearn, whose enum value is 10, and
    // tab 14 is pgQuickSearch, whose value is 9. Do not replace the switch with a cast.
    switch (tabIndex) {
    case 0:
        return pgFeatures;
    case 9:
        return pgAutolearn;
    case 10:
        return pgAutolearnExpert;
    case 11:
        return pgExpert;
    case 14:
        return pgQuickSearch;
    case 15:
        return pgHidden;
    default:
        return -1;
    }
}

TBubbleTarget BubbleTarget(int bubbleHelp, bool autoLearnActive)
{
    TBubbleTarget t;
    if (bubbleHelp < 0 || bubbleHelp >= int(kBubbleControls.size()))
        return t;
    // Balloon 6 depends on the auto-learn state, so it is settled before the table is read. Active
    // auto-learn gives text 2523, the regular number for 6. Otherwise the text is 2529, the number
    // that balloon 12 would have.
    if (bubbleHelp == 6) {
        t.Control = autoLearnActive ? QStringLiteral("AppsGroup") : QStringLiteral("DoAutoLearnCheck");
        t.Text = autoLearnActive ? 2517 + 6 : 2529;
        return t;
    }
    // A null entry leaves the target at its defaults, an empty control and text -1, just as an
    // out-of-range number does.
    if (const char* name = kBubbleControls[size_t(bubbleHelp)]) {
        t.Control = QLatin1String(name);
        t.Text = 2517 + bubbleHelp;
    }
    return t;
}

void ClbLenEditChange(TPasteMethodState& s, int value)
{
    s.EditValue = value;
    s.NewUseClbLength = value;
    // The radios are set before KbkRadioClick because the enabled flags derive from them. A value
    // of 0 unticks both, which also disables the length field; 500 ticks both; 99999 ticks key by
    // key alone.
    if (value >= kAlwaysKeyByKey) {
        s.KbkChecked = true;
        s.AutoChecked = false;
    } else if (value == 0) {
        s.KbkChecked = false;
        s.AutoChecked = false;
    } else {
        s.KbkChecked = true;
        s.AutoChecked = true;
    }
    KbkRadioClick(s, TPasteSender::Form);
    // The edit keeps what the user typed; the radios and the box follow it.
    s.NewUseClbLength = value;
}

// Call this after the clicked control's new state is in s; sender tells which control changed. Key
// by key without the box stores 99999, ticking the box takes the length in the field, and the
// clipboard radio stores 0. EditValue is never changed here, so the typed length survives
// switching back and forth.
void KbkRadioClick(TPasteMethodState& s, TPasteSender sender)
{
    s.AutoEnabled = s.KbkChecked;
    s.EditEnabled = s.AutoEnabled;
    if ((sender == TPasteSender::Kbk && !s.AutoChecked)
        || (sender == TPasteSender::Auto && !s.AutoChecked && s.KbkChecked)) {
        s.NewUseClbLength = kAlwaysKeyByKey;
    } else if (sender == TPasteSender::Auto && s.AutoChecked) {
        s.KbkChecked = true;
        s.NewUseClbLength = s.EditValue;
    } else if (sender == TPasteSender::Clb) {
        s.NewUseClbLength = 0;
    } else {
        s.NewUseClbLength = s.EditValue;
    }
    // Comes last because the branch for a ticked box may just have set KbkChecked.
    s.MethodEnabled = s.KbkChecked;
}

TPasteMethodState LoadPasteMethod(int takeClbFrom, int threshold)
{
    TPasteMethodState s;
    // 0 and "always key by key" hold no length: the field offers the usual one,
    // so that ticking the box gives a real threshold, not "always the clipboard".
    const bool hasLength = takeClbFrom > 0 && takeClbFrom < kAlwaysKeyByKey;
    s.EditValue = hasLength ? takeClbFrom : threshold;
    s.NewUseClbLength = takeClbFrom;
    s.KbkChecked = takeClbFrom != 0;
    s.AutoChecked = takeClbFrom != 0 && takeClbFrom < kAlwaysKeyByKey;
    // The click handler settles the threshold from the controls. With a usual length of 750, a
    // stored 500 stays 500 and 0 stays 0 while the field shows 750. A stored value above 99999
    // becomes 99999, and a negative one becomes 750.
    KbkRadioClick(s, takeClbFrom != 0 ? TPasteSender::Kbk : TPasteSender::Clb);
    return s;
}

QString SlotProperty(int slot, bool vistaStyle)
{
    static const char* const kCustom[16] = {
        "PopupBackgroundColor",         "PopupHighlightColor",         "PopupTextColor",
        "PopupTextColorSelected",       "PopupAutotextBackgroundColor", "PopupAutotextHighlightColor",
        "PopupAutoTextColor",           "PopupAutoTextColorSelected",  "PopupHotkeyBackgroundColor",
        "PopupHotkeyHighlightColor",    "PopupHotkeyTextColor",        "PopupHotkeyTextColorSelected",
        "PopupHotBackgroundColor",      "PopupHotHighlightColor",      "PopupHotTextColor",
        "PopupHotTextColorSelected",
    };
    if (slot == 16)
        return QStringLiteral("AutoLearnColor");
    if (slot == 17)
        return QStringLiteral("AutoLearnTextColor");
    if (slot < 0 || slot >= 16)
        return {};
    // The remainder by 4 gives the role within a column, so in the Vista style all four columns
    // share two colours. Slot 9 writes VistaSelRectBackColor there, but PopupHotkeyHighlightColor
    // in the custom style.
    if (vistaStyle && slot % 4 == 0)
        return QStringLiteral("VistaSelBackColor");
    if (vistaStyle && slot % 4 == 1)
        return QStringLiteral("VistaSelRectBackColor");
    return QLatin1String(kCustom[slot]);
}

// Blue is in the high byte of the three, red in the low one. A fill of 0x102030 gives 0x080B00:
// blue 0x10 - 0x08, green 0x20 - 0x15, and red stops at 0. Bits above the three channels are
// dropped.
quint32 VistaFrameColour(quint32 fill)
{
    // 0x081538 is 0x08 off blue, 0x15 off green and 0x38 off red.
    const auto channel = [fill](int shift, int minus) {
        const int value = int((fill >> shift) & 0xFF) - minus;
        return quint32(std::max(value, 0)) << shift;
    };
    return channel(16, 0x08) | channel(8, 0x15) | channel(0, 0x38);
}

bool SlotEditable(int slot, bool vistaStyle)
{
    // The last slot, 17, needs its own test because 17 % 4 is 1, the remainder of a background
    // slot.
    return !vistaStyle || slot % 4 == 2 || slot % 4 == 3 || slot == kColourSlots - 1;
}

QString BackupPathToStore(const QString& typed)
{
    const QString path = typed.trimmed();
    // An empty path stays empty; adding the separator would turn it into the root folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('/');
}

QString BackupPathFromChooser(const QString& chosen)
{
    // The match is case-sensitive and takes the first occurrence: /data/VondraskellinBackup/old
    // becomes /data/.
    const int at = chosen.indexOf(kBackupFolderName);
    return BackupPathToStore(at >= 0 ? chosen.left(at) : QDir::fromNativeSeparators(chosen));
}

int ProxyModeToStore(bool manual, bool system, const QString& server, int port)
{
    if (manual)
        return !server.trimmed().isEmpty() && port >= 1 ? 1 : 0;
    return system ? 2 : 0;
}

int SettingHelpBalloon(const QString& key)
{
    struct TEntry {
        const char* Key;
        int Balloon;
    };
    static const TEntry kTable[] = {
        {"CharsBefore", 0}, {"CharsAfter", 1}, {"IgnoreCaps", 3}, {"ExecKey", 4}, {"LocalOnly", 5},
        {"AllowedApps", 6}, {"DeclinedApps", 6}, {"DoClipCache", 7}, {"Active", 11},
        {"DoAutoCorrectFolder", 13}, {"DoLastUsed", 15}, {"DoBlockEnter", 17}, {"UTFMail", 18},
        {"MailMode", 18}, {"PopupDisplayMode", 20}, {"SortPopupMode", 21}, {"SortPopupCol", 21},
        {"SortPopupDir", 21}, {"SuggestionLength", 22}, {"WordSuggestionLength", 23},
        {"MaxCharsAfterPopup", 24}, {"PopupSearchCount", 26}, {"PopupSearchInline", 26},
        {"PopupSearchInlineExt", 26}, {"PopupSearchCase", 26}, {"PopupSearchRecurse", 26},
        {"PopupSearchMenuText", 26}, {"PopupSearchExtended", 26}, {"PopupPositionMode", 27},
        {"CaretPositionMode", 28}, {"DoACC", 29}, {"PopupShortcutType", 31}, {"PartExec", 32},
        {"BigPartExec", 33}, {"doRndDelay", 34}, {"KeyDelay", 34}, {"PopupPasteDelay", 34},
        {"GenPasteDelay", 34}, {"ClbDelay", 34}, {"RichClbDelay", 34}, {"TakeClbFrom", 35},
        {"KeyByKeyPasteMethod", 36}, {"DoLastSentence", 39}, {"BackupCount", 40},
    };
    // Keys match in any case, so keydelay finds 34. The result is a balloon number for
    // BubbleTarget, which turns 34 into DelaysGroup and text 2551.
    for (const TEntry& e : kTable)
        if (key.compare(QLatin1String(e.Key), Qt::CaseInsensitive) == 0)
            return e.Balloon;
    return -1;
}

} // namespace vdkopt

namespace vdkopt {

// The numbering must agree with SlotProperty. Row 2 ignores the column. A click on the text in row
// 0, column 2 gives 4 * 2 + 3 = 11, the selected hotkey text colour.
int PreviewSlot(int row, int column, bool onText)
{
    if (row == 2)
        return onText ? 17 : 16;
    const int kind = onText ? (row == 0 ? 3 : 2) : (row == 0 ? 1 : 0);
    return 4 * column + kind;
}

} // namespace vdkopt
