// The tray's decisions as plain functions: which icon shows the program's
// state, what a click on the icon does, what a click on a balloon does, and how
// the command menu's rows look for the application in front.
#pragma once

#include <QString>

namespace vdktray {

// Icon indexes of the tray image list.
enum TTrayIconIndex { iiNormal = 0, iiDisabled = 2, iiBusy = 3 };

struct TTrayIconState {
    bool IsDisabled = false;    // switched off by the user
    bool IsTmpDisabled = false; // held off for a moment
    bool HeldByEditor = false;  // the phrase editor is open: typing waits for it to close
    int LoadCount = 0, SaveCount = 0;
    bool LibraryExists = false;
    bool AllFilesBlocked = false;
    int FilesCount = 0, ConnectCount = 0, NetworkCount = 0;
};
int TrayIconIndex(const TTrayIconState& s);

// What a mouse release on the icon does.
enum class TTrayClick {
    Nothing,
    CancelPasteOnly,  // (never alone: a paste is cancelled before the branch)
    AutoLearnSettings,
    SettingsHelp12,
    ToggleExpansion,
    EditPhrases,
    Settings,
    RaiseActiveForm,
    PhraseMenu,
};
struct TTrayClickState {
    bool IsTmpDisabled = false;
    bool Shift = false, Ctrl = false, Alt = false;
    bool LeftButton = true;
    bool AutoLearnActive = false;
    bool AllFilesReadOnly = false;
    // The main window, the settings dialog or the about box is visible, or a file loads or saves.
    bool Busy = false;
};
TTrayClick TrayMouseUpAction(const TTrayClickState& s);

// What a click on a balloon of a kind does.
enum class TBalloonClick {
    Nothing,
    EditAutoCorrectEntry, // kind 1
    EditRememberedItem,   // kind 2
    SettingsHelp,         // kinds 3, 5, 10, 13, 16, 20 (the help number with it)
    OutputOrCopyText,     // kind 4
    ShowMain,             // kinds 7, 9
    OpenStats,            // kind 8
    EditWithBubble,       // kind 11
    NewPhraseWizard,      // kind 12
    DictionarySettings,   // kind 14
    EditWithDelimiterHint, // kind 15
    EditFromTray,         // kind 17
    ShowMainWithBubble,   // kind 18
    EditApps,             // kind 19
    ShowClickText,        // kind 21: the balloon's longer text in a message box
    TrustFile,            // kTrustFileBalloon: the question about a file's macros (the click text is its key)
};
// The notice of a phrase not run for macros from elsewhere the user has not trusted.
constexpr int kTrustFileBalloon = 22;
struct TBalloonClickAction {
    TBalloonClick Action = TBalloonClick::Nothing;
    int HelpBalloon = -1;
};
// rememberedHelp: the help number a settings notice (kind 16) brought along.
TBalloonClickAction BalloonClickAction(int kind, int rememberedHelp);

// A name shortened for a menu row: 80 characters, at least 5 leading and 6
// trailing, cut behind a word delimiter.
QString ShortMenuName(const QString& text);

} // namespace vdktray
