// New phrases from the target's selection as the program wires them: the
// new-phrase hotkey copies the selection of the window the user was typing
// into (a synthesised Ctrl+C, waiting for the clipboard to change), and the
// capture makes the phrase in the main phrase file.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class INewPhraseHost;
class TNewPhraseCapture;
class TPhraseEditor;
class TVdkMainFile;
class TvdkMWnd4;

namespace vdk {
class TExpansionEngine;
class TKeyboardHookLink;
} // namespace vdk

class TCaptureWiring {
public:
    // EditApps: the application-list dialog over two lists, false when cancelled.
    TCaptureWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TExpansionEngine& expansion,
                   vdk::TKeyboardHookLink& hookLink, std::function<TPhraseEditor*()> editor,
                   std::function<bool(QString& allowed, QString& declined)> editApps);
    ~TCaptureWiring();
    TCaptureWiring(const TCaptureWiring&) = delete;
    TCaptureWiring& operator=(const TCaptureWiring&) = delete;

    TNewPhraseCapture& Capture() { return *fCapture; }
    // The new-phrase hotkey.
    void NewPhraseFromTargetSelection();

private:
    class THost;
    TVdkMainFile& fLibrary;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TNewPhraseCapture> fCapture;
};
