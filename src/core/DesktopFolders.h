// What other programs keep on this desktop: the cloud storage folders and
// script files the program offers, and the Linux stand-ins for settings and
// programs that exist only on Windows.
#pragma once

#include <QString>

namespace vdk {

// Outlook does not run on Linux: 0, false.
int GetOutlookVersion();
bool IsOutlookInstalled();
// Programs that exist only on Windows: always empty.
QString GetSkyDriveFolder();
QString GetGoogleDriveFolder();
// The Dropbox client's folder from its settings in ~/.dropbox; empty when absent.
QString GetDropboxFolder();

} // namespace vdk
