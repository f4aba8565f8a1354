// What other programs keep on this desktop: the cloud storage folders and
// script files the program offers, and the Linux stand-ins for settings and
// programs that exist only on Windows.
#pragma once

#include <QString>

namespace vdk {

// Word and Outlook do not run on Linux: 0, false.
int GetWordVersion();
int GetOutlookVersion();
bool IsWordVersionAtLeast(int major);
bool IsOutlookInstalled();
// "autohotkey.ahk" in the documents folder when it exists, else empty.
QString GetAutoHotkeyScript();
// Programs that exist only on Windows: always empty.
QString GetDirectAccessDataPath();
QString GetGhostTyperFiles(bool firstOnly);
QString GetSkyDriveFolder();
QString GetGoogleDriveFolder();
// The Dropbox client's folder from its settings in ~/.dropbox; empty when absent.
QString GetDropboxFolder();

} // namespace vdk
