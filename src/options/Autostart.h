// Start with the desktop: an XDG autostart entry in the user's folder
// (~/.config/autostart) or, written by an administrator, in the folder shared
// by all users (/etc/xdg/autostart). Both folders are empty in a portable layout.
#pragma once

#include <QString>

class TAutostart {
public:
    // The folders from the program's folder list.
    TAutostart();
    TAutostart(QString userFolder, QString commonFolder, QString programFile);

    QString UserFolder;
    QString CommonFolder;
    QString ProgramFile;

    static QString EntryName() { return QStringLiteral("vondraskellin.desktop"); }
    QString UserEntry() const;
    QString CommonEntry() const;

    // An entry exists in either folder.
    bool Exists() const;
    // Creates the user's entry for the program without arguments.
    bool Create() const;
    // Removes the entry from the user's folder, then from the shared one, each
    // when it exists. The path of the first one that could not be removed is
    // returned in failed (empty: all gone); the return tells which folder:
    // 0 none failed, 1 the user's, 2 the shared one.
    int Remove(QString& failed) const;
};
