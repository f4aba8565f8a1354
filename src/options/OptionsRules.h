// The options dialog's decisions as plain code: which pages the tree shows,
// where a help balloon points, how the paste-method controls combine into one
// threshold, the colour slots and the backup and proxy values on save.
#pragma once

#include <QList>
#include <QString>

namespace vdkopt {

// The pages in page-index order (also the order Defaults walks them).
enum TOptionsPage {
    pgFeatures, pgHotkeys, pgDialogs, pgSounds, pgSync, pgNetwork, pgPopup, pgPopupColors, pgPopupHotkeys,
    pgQuickSearch, pgAutolearn, pgAutolearnExpert, pgExpert, pgExpertOutput, pgExpertMisc, pgHidden, pgCount
};

// The object name and the tree text of each page.
const char* PageName(int page);
int PageText(int page);

// One node of the page tree in display order; the root (Parent -1) shows Features.
struct TPageNode {
    int Page;
    int Parent; // index into the list, -1 for the root
    int Text;   // 349 for the root, else the page's text
};
QList<TPageNode> BuildPageTree(bool quickSearch, bool autoLearn, bool hidden);

// The page a requested tab number opens; -1 leaves the page as it was.
int PageOfTabIndex(int tabIndex);

// Where help balloon n points: the control's object name (empty: no balloon)
// and the text number.
struct TBubbleTarget {
    QString Control;
    int Text = -1;
};
TBubbleTarget BubbleTarget(int bubbleHelp, bool autoLearnActive);

// The paste method: one threshold (TakeClbFrom) shown as two radios, a check
// box and a length. 0 always the clipboard, 99999 always key by key.
constexpr int kAlwaysKeyByKey = 99999;
struct TPasteMethodState {
    bool KbkChecked = true;
    bool AutoChecked = true;
    int EditValue = 750;
    int NewUseClbLength = 750;
    // Derived enabling.
    bool AutoEnabled = true;
    bool EditEnabled = true;
    bool MethodEnabled = true;
};
enum class TPasteSender { Kbk, Clb, Auto, Form };
void ClbLenEditChange(TPasteMethodState& s, int value);
void KbkRadioClick(TPasteMethodState& s, TPasteSender sender);
// The controls for a stored TakeClbFrom; threshold is the length the field
// offers while the stored value holds none (0 or always key by key).
TPasteMethodState LoadPasteMethod(int takeClbFrom, int threshold);

// Colour slots of the Colors page: 4 per column (background, selected
// background, text, selected text) for description, autotext, hotkey and quick
// key, then the auto-learn background and text.
constexpr int kColourSlots = 18;
// The settings' property a slot writes; in the Vista style the backgrounds go
// to the Vista colours (the selected background also sets the frame colour).
QString SlotProperty(int slot, bool vistaStyle);
// The selection frame 0x081538 darker than its fill, per channel and never
// below 0, so a dark fill cannot borrow into a system-colour value.
quint32 VistaFrameColour(quint32 fill);
// The colour selector applies to the slot: always in the custom style, in the
// Vista style only to text slots and the auto-learn text.
bool SlotEditable(int slot, bool vistaStyle);

// The backup folder as stored: a trailing separator; a chosen folder inside
// the backup folder is cut back to where the backup folder lives.
QString BackupPathToStore(const QString& typed);
QString BackupPathFromChooser(const QString& chosen);
inline const QString kBackupFolderName = QStringLiteral("VondraskellinBackup");

// ProxyMode on save: the manual radio with a server and a port is 1, the
// manual radio without is 0, the system radio 2, the none radio 0.
int ProxyModeToStore(bool manual, bool system, const QString& server, int port);

// "setsetting" keys whose change the user is shown through help balloon n; -1: none.
int SettingHelpBalloon(const QString& key);

} // namespace vdkopt

namespace vdkopt {

// The colour slot a click on the preview selects: rows 0 (a selected item),
// 1 (an item) and 2 (an auto-learn suggestion), the column 0..3 and whether
// the click was on the text or on the background.
int PreviewSlot(int row, int column, bool onText);

} // namespace vdkopt
