/*
 * Opens addresses and shows files through the desktop's services. Callers reach it through
 * DesktopShell(), which gives the shell set last or, while none is set, a built-in one created on
 * first use. The set shell is held as a plain pointer and never deleted here, so it must stay
 * alive until it is replaced.
 */
#include "platform/DesktopShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUuid>

namespace vdk {

namespace {

// The freedesktop.org file-manager interface, else the folder opened as it is.
class TFreedesktopShell : public TDesktopShell {
public:
    bool OpenUrl(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
    bool ShowInFileManager(const QString& path) override
    {
        const QUrl item = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{item.toString()} << QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Blocks the caller for up to 3 seconds; an error or a timeout leads to opening the parent
        // folder, without a selected item.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
};

TDesktopShell* gShell = nullptr;

} // namespace

TDesktopShell& DesktopShell()
{
    static TFreedesktopShell builtIn;
    return gShell ? *gShell : builtIn;
}

TDesktopShell* SetDesktopShell(TDesktopShell* shell)
{
    TDesktopShell* previous = gShell;
    gShell = shell;
    return previous;
}

} // namespace vdk
