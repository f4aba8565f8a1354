// The program around the expansion pipeline, for tests.
#pragma once

#include "expansion/ExpansionEngine.h"
#include "expansion/fake/FakeHookLink.h"
#include "expansion/fake/FakeInsertionHost.h"

namespace vdk {

// Stacks the insertion fake on the hook-link fake on IExpansionHost, each template taking the next
// as its base, so one object carries the fields of both. ShowBalloon, which the insertion layer
// leaves out, comes from the hook-link layer.
class TFakeExpansionHost : public TFakeInsertionHostOf<TFakeHookLinkHostOf<IExpansionHost>> {
public:
    int CaretsCleared = 0;
    // Independent of OwnWindowActive in the hook-link layer; a test that needs both answers true
    // sets both.
    bool OwnWindowForeground = false;
    bool MainReadOnly = false;
    bool AllReadOnly = false;
    QStringList HotkeyActions; // what the program hotkeys did
    // The row the user picks when asked (-1: cancels), and what was offered.
    int ChoiceIndex = -1;
    QList<QList<TVdkData*>> ChoicesOffered;

    // Sets the answer of MacroErrorHintOn and nothing else: a hint shown while it is false is
    // still recorded.
    bool ErrorHintOn = true;
    QStringList ErrorHints, MacroBalloons;

    void ClearRememberedCaret() override { ++CaretsCleared; }
    bool MacroErrorHintOn() override { return ErrorHintOn; }
    void ShowMacroErrorHint(const QString& text) override { ErrorHints << text; }
    void ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick) override
    {
        MacroBalloons << title + QLatin1Char('|') + text + QLatin1Char('|') + onClick;
    }
    TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int) override
    {
        ChoicesOffered << candidates;
        // value() gives null for an index outside the list, so -1 cancels, and so does a row
        // beyond those offered.
        return candidates.value(ChoiceIndex);
    }

    bool IsOwnWindowForeground() override { return OwnWindowForeground; }
    void DispatchEditorHotkey(TExShortcut code) override { HotkeyActions << QStringLiteral("editor %1").arg(code); }
    bool MainFileReadOnly() override { return MainReadOnly; }
    bool AllFilesReadOnly() override { return AllReadOnly; }
    void NewPhraseFromTargetSelection() override { HotkeyActions << QStringLiteral("new phrase"); }
    void EditPhrases() override { HotkeyActions << QStringLiteral("edit phrases"); }
    void OpenSettings() override { HotkeyActions << QStringLiteral("settings"); }
    void ShowTrayPopup() override { HotkeyActions << QStringLiteral("tray popup"); }
};

} // namespace vdk
