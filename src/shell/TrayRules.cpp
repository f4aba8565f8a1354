/*
 * Maps plain state structs and balloon kinds to icon indexes and actions. The functions carry
 * nothing out themselves; they return a value for the caller to act on, and the order of their
 * tests decides which state or key wins.
 */
#include "shell/TrayRules.h"

#include "core/TextDelimiters.h"
#include "core/TextHelpers.h"

namespace vdktray {

int TrayIconIndex(const TTrayIconState& s)
{
    // One file with a connection still to come counts as busy (FilesCount 1, ConnectCount 0,
    // NetworkCount 1); with two files the same gap does not.
    const bool busy = s.IsTmpDisabled || s.HeldByEditor || s.LoadCount > 0 || s.SaveCount > 0
                      || (s.LibraryExists
                          && (s.AllFilesBlocked || (s.FilesCount == 1 && s.ConnectCount < s.NetworkCount)));
    if (busy)
        return iiBusy;
    return s.IsDisabled ? iiDisabled : iiNormal;
}

TTrayClick TrayMouseUpAction(const TTrayClickState& s)
{
    if (s.IsTmpDisabled)
        return TTrayClick::Nothing;
    // Tested before the single keys, or a left click with Ctrl+Alt would toggle expansion.
    if (s.Ctrl && s.Alt)
        return s.AutoLearnActive ? TTrayClick::AutoLearnSettings : TTrayClick::SettingsHelp12;
    if (s.Ctrl && s.LeftButton)
        return TTrayClick::ToggleExpansion;
    if (s.Shift)
        return s.AllFilesReadOnly ? TTrayClick::Nothing : TTrayClick::EditPhrases;
    if (s.Alt)
        return TTrayClick::Settings;
    if (s.Busy)
        return TTrayClick::RaiseActiveForm;
    return s.LeftButton ? TTrayClick::PhraseMenu : TTrayClick::Nothing;
}

TBalloonClickAction BalloonClickAction(int kind, int rememberedHelp)
{
    using B = TBalloonClick;
    switch (kind) {
    case 1: return {B::EditAutoCorrectEntry};
    case 2: return {B::EditRememberedItem};
    case 3: return {B::SettingsHelp, 10};
    case 4: return {B::OutputOrCopyText};
    case 5: return {B::SettingsHelp, 3};
    case 7: return {B::ShowMain};
    case 8: return {B::OpenStats};
    case 9: return {B::ShowMain};
    case 10: return {B::SettingsHelp, 6};
    case 11: return {B::EditWithBubble};
    case 12: return {B::NewPhraseWizard};
    case 13: return {B::SettingsHelp, 12};
    case 14: return {B::DictionarySettings};
    case 15: return {B::EditWithDelimiterHint};
    // A negative number means that no help came with the notice, and the click does nothing.
    case 16: return rememberedHelp >= 0 ? TBalloonClickAction{B::SettingsHelp, rememberedHelp} : TBalloonClickAction{};
    case 17: return {B::EditFromTray};
    case 18: return {B::ShowMainWithBubble};
    case 19: return {B::EditApps};
    case 20: return {B::SettingsHelp, 38};
    case 21: return {B::ShowClickText};
    case kTrustFileBalloon: return {B::TrustFile};
    default: return {};
    }
}

QString ShortMenuName(const QString& text)
{
    if (text.length() <= 80)
        return text;
    return vdk::ShortenText(text, 80, 5, 6, vdk::AlWordDelimiters());
}

} // namespace vdktray
