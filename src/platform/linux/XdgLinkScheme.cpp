#include "platform/linux/XdgLinkScheme.h"

#include "platform/ShellLauncher.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vdk {

namespace {

constexpr int kToolTimeoutMs = 10000;

} // namespace

QString QuoteDesktopExec(const QString& program)
{
    // xdg-open takes the entry's first word as it stands, quotes and all: a
    // path that needs no quoting is written bare so that it starts from there
    // as well as from gio and the desktops.
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9/._+,:@=-]+$)"));
    if (plain.match(program).hasMatch())
        return program;
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The entry's own string escape comes on top: a backslash is written twice.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return u'"' + quoted + u'"';
}

QByteArray LinkSchemeDesktopEntry(const QString& scheme, const QString& program)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Vondraskellin\n"
                                  "NoDisplay=true\n"
                                  "Terminal=false\n");
    text += QStringLiteral("Exec=") + QuoteDesktopExec(program) + QStringLiteral(" %u\n");
    text += QStringLiteral("MimeType=x-scheme-handler/") + scheme + QStringLiteral(";\n");
    return text.toUtf8();
}

TXdgLinkSchemes::TXdgLinkSchemes(QString applications) : fApplications(std::move(applications))
{
    if (fApplications.isEmpty())
        fApplications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString TXdgLinkSchemes::EntryName(const QString& scheme)
{
    return QStringLiteral("vondraskellin-") + scheme + QStringLiteral(".desktop");
}

QString TXdgLinkSchemes::Handler(const QString& scheme)
{
    TShellLauncher* launcher = ShellLauncher();
    if (!launcher)
        return {};
    const TRunResult r = launcher->Run(QStringLiteral("xdg-mime"),
                                       {QStringLiteral("query"), QStringLiteral("default"),
                                        QStringLiteral("x-scheme-handler/") + scheme},
                                       {}, kToolTimeoutMs);
    return r.Started && r.ExitCode == 0 ? QString::fromUtf8(r.Output).trimmed() : QString();
}

bool TXdgLinkSchemes::Register(const QString& scheme, const QString& program)
{
    TShellLauncher* launcher = ShellLauncher();
    // The user's desktop reads the entry and the default list as the same
    // user: they are private, as everything else the program writes.
    if (!launcher || fApplications.isEmpty() || !MakeFolderPath(fApplications))
        return false;
    try {
        SaveFileAtomic(QDir(fApplications).filePath(EntryName(scheme)), LinkSchemeDesktopEntry(scheme, program), 0600);
    } catch (const EVdkFileError&) {
        return false;
    }
    const TRunResult r = launcher->RunPrivate(QStringLiteral("xdg-mime"),
                                              {QStringLiteral("default"), EntryName(scheme),
                                               QStringLiteral("x-scheme-handler/") + scheme},
                                              kToolTimeoutMs);
    return r.Started && r.ExitCode == 0;
}

} // namespace vdk
