// Stand-ins for what the phrase editor needs of its window and frames, for
// tests and benchmarks that drive the editor without the program around it.
#pragma once

#include "platform/fake/FakeClipboard.h"
#include "tree/PhraseEditor.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

// Each call does nothing, and ShownFrameWidget gives null, so code driven with these frames must
// manage without a shown frame.
class TFakeEditorFrames : public IEditorFrames {
public:
    int LastVisibleData() const override { return 0; }
    void ShowItemFrame(TCustomVdkData*, int) override {}
    void SaveVisibleFrame(bool, bool, bool) override {}
    void ClearFrameItem() override {}
    void ForgetItem(TCustomVdkData*) override {}
    void ReloadShownItem(TCustomVdkData*) override {}
    void ResetFrameMultipleEdit() override {}
    void FocusDescriptionEdit() override {}
    void MarkMultipleSelection() override {}
    QWidget* ShownFrameWidget() override { return nullptr; }
    void NewPhraseWizStep(int) override {}
};

// A test sets the public flags before driving the editor and reads the recorded texts and counters
// afterwards. The host holds a real QWidget, so a QApplication must exist before it is built.
class TFakeEditorHost : public IPhraseEditorHost {
public:
    QWidget* EditorWindow() override { return &Window; }
    // Counts how deep expansion is switched off; 0 when every "off" was undone.
    void SetExpansionEnabled(bool enabled) override { ExpansionOff += enabled ? -1 : 1; }
    void SaveConfiguration() override {}
    bool OptionsDialogShown() override { return OptionsShown; }
    bool SimpleMode() override { return Simple; }
    bool SettingsDisabled() override { return false; }
    bool HiddenMode() override { return Hidden; }
    bool TextAddShown() override { return true; }
    // Hands out the same Clip each time, so a test can inspect what the editor did with it.
    vdk::TClipboard& Clipboard() override { return Clip; }
    void Log(const QString& text, int, bool) override { Logged << text; }
    void UpdateStatusBar() override {}
    void SaveAll() override {}
    void AccessWrites(int) override {}
    // Reports visibility without showing anything; a test that needs true must show Window itself.
    bool OpenMain() override { return Window.isVisible(); }
    // An active window of the application is enough; it need not be Window.
    bool IsOwnWindowActive() override { return QApplication::activeWindow() != nullptr; }
    void StartWaitWindow(const QString&) override {}
    void StopWaitWindow() override {}
    void ShowNotice(const QString& text) override { Notices << text; }
    QStringList Notices;
    QWidget Window;
    vdk::TFakeClipboard Clip;
    bool OptionsShown = false;
    // On from the start, so tests of the full mode must switch it off.
    bool Simple = true;
    bool Hidden = false;
    int ExpansionOff = 0;
    QStringList Logged;
};
