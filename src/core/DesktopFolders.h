// What other programs keep on this desktop: the cloud storage folders and
// script files the program offers, and the Linux stand-ins for settings and
// programs that exist only on Windows.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdk {

// Outlook does not run on Linux: 0, false.
int GetOutlookVersion();
bool IsOutlookInstalled();
// Where the Linux sync clients keep a cloud's files: the folder the OneDrive
// client's configuration names, a mount of an rclone remote of that cloud
// (or of another client that mounts it), else the folder names such clients
// use in the home folder. Empty when none is there.
enum class TCloudKind { OneDrive, GoogleDrive };
struct TCloudPlaces {
    QString Home;
    QString ConfigHome;      // ~/.config unless XDG_CONFIG_HOME says otherwise
    QByteArray MountInfo;    // the text of /proc/self/mountinfo
};
TCloudPlaces CurrentCloudPlaces();
QString FindCloudFolder(TCloudKind kind, const TCloudPlaces& places);
QString GetSkyDriveFolder();
QString GetGoogleDriveFolder();
// The Dropbox client's folder from its settings in ~/.dropbox; empty when absent.
QString GetDropboxFolder();

} // namespace vdk
