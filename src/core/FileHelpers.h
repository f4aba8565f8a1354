// File, version and checksum helpers of the whole program, the one way user
// data reaches the disk (SaveFileAtomic), and what the program asks of the
// system about its user, its computer and other programs' data folders.
#pragma once

#include "core/DateTime.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QWidget;

using TWordsAr = QStringList;

namespace vdk {

// Writes Bytes to FileName through a temporary in the same folder that is
// synced before it is renamed over the old file, then syncs the folder; the old
// file is never touched when anything fails. Mode is the new file's permission
// bits (user data is private). Raises EVdkFileError.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode = 0600);
// Removes the temporaries SaveFileAtomic leaves beside FileName when the program
// is killed during a save.
void RemoveSaveLeftovers(const QString& fileName);
// The file a chain of symbolic links ends at (FileName itself when it is none).
QString FinalLinkTarget(const QString& fileName);
// Writes all of Size bytes to a file descriptor, retrying short and interrupted
// writes; false on any other error (errno tells which).
bool WriteAll(int fd, const char* data, qsizetype size);

// ---- Checksums (the standard reflected CRC-32 of ZIP)

// Advances the CRC register over the bytes, without the start and end inversion.
void UpdateCRC32(const void* data, qsizetype length, quint32& crc);
// The CRC-32 of the text's UTF-16LE bytes; 0 for an empty text.
quint32 CRC32OfText(const QString& text);
// The CRC-32 of the whole file; 0 when it is missing, unreadable or empty.
quint32 CRC32OfFile(const QString& fileName);

// ---- Versions: major * 1,000,000 + minor * 1,000 + build, written "9.0.84"

// This program's version, from the build.
int ProgramVersion();
QString ProgramVersionStr();
// Empty for 0 or less; below 1,000,000 the missing leading groups are left out.
QString VersionToStr(int version);
// Each group after a dot padded to a multiple of GroupDigits digits; 0 when not a number.
int StrToVersion(int groupDigits, const QString& text);
// Linux executables carry no version resource: this program's own file gives
// its version, every other file "0.0.0".
QString GetFileVersionStr(const QString& fileName);
// Linux executables carry no description: always empty.
QString GetFileDescription(const QString& fileName);
// The file name without extension, lower case with its first character upper case.
QString GetProgramDisplayName(const QString& fileName);
QString GetDownloadPageURL(int langId);

// ---- Files and paths

qint64 FileSizeByName(const QString& fileName);
// Which 0: creation time, 1: last write time; the current time for other values,
// a missing file or a file system that records no creation time.
TDateTime GetFileTimeLocal(const QString& fileName, int which);
TDateTime GetFileTimeUTC(const QString& fileName, int which);
// The absolute, cleaned path (Linux has no short names); empty when it does not exist.
QString LongPathName(const QString& path);
// True when the file starts with "PK". Raises EVdkFileError when it cannot be read.
bool IsZipFile(const QString& fileName);
// Writes the text and CR LF as UTF-8, atomically and private. Raises EVdkFileError.
void SaveTextFile(const QString& text, const QString& fileName);
// True when Folder holds no entry matching "*." + Ext ("*": no entry at all),
// ignoring case; also true when the folder cannot be read.
bool IsFolderFreeOfExt(const QString& folder, const QString& ext);
// Deletes the folder with everything in it, silently. Refuses (false) an empty
// or relative path, the root, a top-level folder, the home folder or a folder
// above it, and the program's system folders or any folder above them; a link
// is removed as a link, never followed.
bool DeleteFolderTree(const QString& folder);
// The path cut at its second-last separator ("/" or "\"), a separator at the very
// end not counted, nor a drive prefix "C:"; empty when it has fewer levels.
QString StripTwoPathLevels(const QString& path);
// The path lies on the file system of the program file.
bool IsOnExeDrive(const QString& path);
// True for UNC paths, URLs and paths on network or memory file systems.
bool IsNetworkPath(const QString& path);
bool HasThreeCharExt(const QString& fileName);
bool LooksLikePath(const QString& text);
bool IsIPAddress(const QString& text);
QString MakeValidFileName(const QString& text);
// Writes a desktop entry (the freedesktop form of a shell link) that starts
// Target with Arguments; false when it cannot be written.
bool CreateShellLink(const QString& target, const QString& arguments, const QString& linkFile);
// Point in the coordinates of the control's parent.
bool PointInControl(const QWidget* control, QPoint point, bool onlyDisabled);
// Part * 100 / Total within 0..100; 0 when Total is 0 or less.
int PercentOf(qint64 part, qint64 total);
// Splits at each separator character scanning from the end: the words come out
// last word first; empty words are skipped. Returns the number of words.
int SplitWords(const QString& text, TWordsAr& words, const QString& separators);

// ---- Environment and other programs' settings (Linux stand-ins)

QString GetEnvVar(const QString& name);
// %NAME% references of set variables expanded; others stay as written.
QString ExpandEnvVars(const QString& text);
// The desktop shows notifications; there is no system switch to read or write.
bool GetBalloonTipsEnabled();
bool SetBalloonTipsEnabled(bool value);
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

// ---- Accounts and machine identity (empty on failure)

// The Samba workgroup when one is configured, else the DNS domain.
QString GetWorkgroupName();
// No domain controller is asked on Linux: empty.
QString GetDomainControllerName();
// Comma-separated names of the groups the system knows.
QString GetGroupNames();
// Comma-separated login names of the people (not system accounts) the system knows.
QString GetUserNames();
// The own workgroup or domain: Linux has no browse list of the network's domains.
QString GetDomainNames();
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
// No directory service is configured on Linux: both raise EVdkError.
QString GetUserDN();
QString GetLDAPUserAttribute(const QString& attribute, const QString& dn = QString());

} // namespace vdk
