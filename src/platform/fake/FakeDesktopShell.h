// Records what the program asked the desktop to open.
#pragma once

#include "platform/DesktopShell.h"

#include <QStringList>

namespace vdk {

class TFakeDesktopShell : public TDesktopShell {
public:
    TFakeDesktopShell() { fPrevious = SetDesktopShell(this); }
    ~TFakeDesktopShell() override { SetDesktopShell(fPrevious); }
    QStringList Opened;  // URLs
    QStringList Shown;   // paths shown in the file manager
    bool OpenUrl(const QUrl& url) override
    {
        Opened << url.toString();
        return true;
    }
    bool ShowInFileManager(const QString& path) override
    {
        Shown << path;
        return true;
    }

private:
    TDesktopShell* fPrevious = nullptr;
};

} // namespace vdk
