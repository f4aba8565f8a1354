/*
 * Checks, writes and deletes one desktop entry file that may lie in two folders. Exists and Remove
 * look in both, while Create writes only to UserFolder, so whoever wants the entry elsewhere has
 * to pass that folder as the first one.
 */
#include "options/Autostart.h"

#include "core/FileHelpers.h"
#include "core/PathHelpers.h"
#include "core/ProgramFolders.h"

#include <QDir>
#include <QFile>

TAutostart::TAutostart()
    : TAutostart(vdk::ProgramFolders().UserStartupFolder, vdk::ProgramFolders().CommonStartupFolder,
                 vdk::ProgramFile())
{
}

TAutostart::TAutostart(QString userFolder, QString commonFolder, QString programFile)
    : UserFolder(std::move(userFolder)), CommonFolder(std::move(commonFolder)), ProgramFile(std::move(programFile))
{
}

QString TAutostart::UserEntry() const
{
    // QDir reads an empty path as the current directory, hence the empty result.
    return UserFolder.isEmpty() ? QString() : QDir(UserFolder).filePath(EntryName());
}

QString TAutostart::CommonEntry() const
{
    return CommonFolder.isEmpty() ? QString() : QDir(CommonFolder).filePath(EntryName());
}

bool TAutostart::Exists() const
{
    return (!UserEntry().isEmpty() && QFile::exists(UserEntry()))
        || (!CommonEntry().isEmpty() && QFile::exists(CommonEntry()));
}

bool TAutostart::Create() const
{
    if (UserFolder.isEmpty() || !QDir().mkpath(UserFolder))
        return false;
    return vdk::CreateShellLink(ProgramFile, QString(), UserEntry());
}

int TAutostart::Remove(QString& failed) const
{
    failed.clear();
    int which = 1;
    for (const QString& entry : {UserEntry(), CommonEntry()}) {
        // An absent entry counts as gone; a failure in the first folder leaves the second untried.
        if (!entry.isEmpty() && QFile::exists(entry) && !QFile::remove(entry)) {
            failed = entry;
            return which;
        }
        ++which;
    }
    return 0;
}
