// What the editor frames read and change of the program: its settings and
// the application list dialog.
#pragma once

#include "editors/EditorFrame.h"

#include <functional>

class TvdkMWnd4;

class TProgramFrameServices : public IFrameServices {
public:
    // EditApps: the application-list dialog over two lists, false when cancelled.
    TProgramFrameServices(TvdkMWnd4& window, std::function<bool(QString& allowed, QString& declined)> editApps)
        : fWindow(window), fEditApps(std::move(editApps)) {}
    int MinRefineLength() const override;
    void OpenSettings(int bubbleHelp, int switchToTab) override;
    bool EditAppLists(QString& allowed, QString& declined) override { return fEditApps(allowed, declined); }
    bool ClipPlain() const override;
    void SetClipPlain(bool value) override;
    bool ClipTrim() const override;
    void SetClipTrim(bool value) override;
    int AcMinLength() const override;
    void SetAcMinLength(int value) override;
    int AcMinCount() const override;
    void SetAcMinCount(int value) override;
    int MinLastSentenceLength() const override;
    void SetMinLastSentenceLength(int value) override;

private:
    TvdkMWnd4& fWindow;
    std::function<bool(QString&, QString&)> fEditApps;
};
