// What the desktop opens for the program: an address in the user's browser or
// mail program, a file with its program, an item shown in the file manager.
// Every target goes as data through the desktop's own interfaces, never
// through a command line the shell would read.
#pragma once

#include <QString>
#include <QUrl>

namespace vdk {

class TDesktopShell {
public:
    virtual ~TDesktopShell() = default;
    // A web or mail address, or a local file or folder (file: URL).
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Opens the folder of path in the file manager with the item selected.
    virtual bool ShowInFileManager(const QString& path) = 0;
};

// The program's desktop shell; SetDesktopShell points it at another (tests) and
// returns the previous one; nullptr restores the built-in one.
TDesktopShell& DesktopShell();
TDesktopShell* SetDesktopShell(TDesktopShell* shell);

} // namespace vdk
