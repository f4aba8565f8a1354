// Accounts and machine identity: users, groups, the workgroup, the computer
// and seat names, volume ids. Each gives an empty text on failure.
#pragma once

#include <QString>

namespace vdk {

// The Samba workgroup when one is configured, else the DNS domain.
QString GetWorkgroupName();
// Comma-separated names of the groups the system knows.
QString GetGroupNames();
// Comma-separated login names of the people (not system accounts) the system knows.
QString GetUserNames();
// Linux has no browse list of the network's servers either: always empty.
QString GetServerNames();
// Comma-separated groups of the current user.
QString GetUserGroups();
QString GetCurrentUserName();
// The host name without its domain, at most 15 characters (a NetBIOS name).
QString GetComputerNameStr();
// The client address + "_TS" inside a remote (SSH) session, else the computer name.
QString GetSeatName();
// The file system's id of Path (empty or a drive letter: the program file's) as
// 8 upper-case hexadecimal digits; its size in MiB when the id is 0.
QString GetVolumeSerialStr(const QString& path);
// No directory service is configured on Linux: raises EVdkError.
QString GetUserDN();

} // namespace vdk
