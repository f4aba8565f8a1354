// The stored form of a phrase file: an AES-encrypted ZIP archive holding the
// XML document "phrases.vkp", the password entry "pwd.xml", the entries of
// picture, document and HTML phrases, and an eleven-line archive comment.
// Every copy of a phrase file that leaves memory is written and read here.
// The archive password is the same in every copy of the program (BuiltInKeys.h):
// the encryption keeps the format, it protects nothing.
#pragma once

#include "core/Archive.h"
#include "core/PhraseXMLReader.h"
#include "core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDetachedTree;

namespace vdkpf {

// The format version this program writes ("min_ver" and comment line 1).
inline constexpr char FormatVersionText[] = "9.0.84";
constexpr int FormatVersion = 9000084;

inline constexpr char MainEntryName[] = "phrases.vkp";
inline constexpr char PasswordEntryName[] = "pwd.xml";
// The main entry of the older archive kind (".qdw"), which only the import reads.
inline constexpr char OldMainEntryName[] = "phrases.qdw";

// Interface text of a damaged, foreign or wrongly keyed phrase file.
constexpr int DamagedFileText = 2854;

// The most bytes a phrase file's document may inflate to. A library of tens of
// thousands of phrases takes some tens of MB; the default leaves ample room and
// still keeps a crafted archive from taking the machine's memory.
constexpr qint64 DefaultMaxDocumentBytes = qint64(256) << 20;
void SetMaxDocumentBytes(qint64 bytes);
qint64 MaxDocumentBytes();

// Whether Bytes are a web page rather than a phrase file: what a login
// portal or an error page hands out, whatever type the server claims.
bool IsWebPage(const QByteArray& bytes);

} // namespace vdkpf

// What the archive comment tells about a file without opening its document.
struct TZipCommentInfo {
    QString FormatVersion = QString::fromLatin1(vdkpf::FormatVersionText);
    QString ProgramVersion;  // the writer's version
    bool ImportOnly = false;
    bool Silent = false;
    bool Optimize = false;
    bool DoMerge = false;
    QString Workgroup;
    QString Seat;
    QString UserName;
    int TotalCount = 0;
    int FolderCount = 0;
};

// A comment for this program and this computer: versions, workgroup, seat and user filled in.
TZipCommentInfo MakeZipCommentInfo(bool importOnly, bool silent, bool optimize, bool doMerge,
                                   int totalCount, int folderCount);
// The eleven lines joined by CR LF, in Windows-1252 (characters it lacks become "?").
QByteArray GetZipComment(const TZipCommentInfo& info);
// The comment split at CR LF; no lines for an empty comment.
QStringList SplitZipComment(const QByteArray& comment);

// The header elements a phrase file writes at the top of its own document.
struct TFileHeader {
    bool CanCache = true;
    bool DoUDP = true;
    int NextID = 2;
    TDateTime LastEdit = 0;     // "lastedit": start of the last edit session (UTC)
    QString UserName;           // "username": who wrote the content
    TDateTime PasswordDate = 0; // "pwddate": last change of the file password (UTC)
    // "sd" and "ed": the days from which and up to which the file is meant to
    // be used; 0 is none, and then the element is not written, so a file that
    // never had them is written as before.
    TDateTime StartDate = 0;
    TDateTime ExpireDate = 0;
};

// Lines 1 to 3 of the main entry, and its last line.
QString GenHeaderXML();
QString GenFooterXML();
// The header elements, one per line, in their stored order.
QString GenFileHeaderElements(const TFileHeader& header);

// Characters of a decoded main entry a reader must take to be sure to reach
// the end of the file node's description.
int GetMaxHeaderLength();

// Header texts of older files were escaped, later ones Base64 of UTF-8.
QString DecodeHeaderText(const QString& text, int fileVersion);
// Reads one header element into Header; false when the element is none of them.
// LastFileDate and Now stand in for values that are not numbers. A library root
// does not take "autofind".
bool ReadFileHeaderElement(TFileHeader& header, const QString& tagName, const QString& tagText,
                           int fileVersion, TDateTime lastFileDate, TDateTime now, bool isLibraryRoot);
// A day count written with "," or ".".
std::optional<double> ParseStoredDate(const QString& text);

// True when a file of format version Version (as text, "9.0.84") was written
// by a newer program than this one; ProgramVersion 0 means this program's.
bool IsNewerThanProgram(const QString& version, int programVersion = 0);

// The password entry: the stored password form (empty for none) and when to ask for it.
struct TPasswordEntry {
    QString EncryptedPassword;
    bool CheckOnStart = false;
    bool CheckOnOpen = false;
};

QByteArray GenPasswordXML(const TPasswordEntry& entry);
// Adds "pwd.xml" to an archive being written; false when anything fails.
bool SavePassword(TArchive& zip, const TPasswordEntry& entry) noexcept;
// Reads "pwd.xml". Returns whether a password is set. A missing entry means no
// password (older files). An entry that does not decrypt, or that is not a
// password document, makes the file damaged: EVdkFileError with text 2854,
// so that a broken entry never silently drops a file's password.
bool LoadPassword(const TArchive& zip, TPasswordEntry& entry);
// The same from the entry's bytes read before; none when the file has no entry.
bool LoadPassword(const std::optional<QByteArray>& bytes, TPasswordEntry& entry);

// The stored forms an entry name may have: Windows-1252 (how entries are
// written when the name fits it) and UTF-8.
QList<QByteArray> EntryNameForms(const QString& name);

// The main entry's bytes: the byte-order mark FF FE and the UTF-16LE text.
QByteArray EncodeMainEntry(const QString& document);

// Starts a phrase archive: comment, the phrase-file password and the password
// entry. Nodes then add their picture, document and image entries to Zip, and
// FinishPhraseArchive adds the document as the last entry. Raise EVdkFileError.
void BeginPhraseArchive(TArchive& zip, const QByteArray& comment, const TPasswordEntry& password);
void FinishPhraseArchive(TArchive& zip, const QString& document);

// An opened phrase archive: everything a loader needs before the parse.
struct TOpenedPhraseArchive {
    TArchive Archive;      // stays open for the phrases' own entries during the parse
    QStringList Comment;
    TPasswordEntry Password;
    bool HasPassword = false;
    QByteArray Document;   // the main entry's bytes, byte-order mark included
    // The main entry decoded instead, where it was inflated (Document is then
    // empty): what the loader asks for and what the read-ahead gives.
    std::optional<TXMLDocumentBuffer> Text;
    // The comment names a newer format than this program reads: read-only (block reason 1).
    bool WrittenByNewerProgram = false;
    // The document already parsed into nodes by the read-ahead (Text and
    // Document are then empty): the file takes them over instead of parsing.
    std::shared_ptr<TDetachedTree> Tree;
};

// Opens a container held in Bytes. A foreign, truncated or damaged container,
// one whose main entry is missing or does not open with the phrase-file
// password, raises EVdkFileError with interface text 2854. ProgramVersion 0
// means this program's.
TOpenedPhraseArchive OpenPhraseArchive(const QByteArray& bytes, int programVersion = 0);
// The same with the main entry read as text where the document carries a
// byte-order mark (Text, Document empty), as a loader parses it: a large
// library's document is inflated once into its own memory and read there.
TOpenedPhraseArchive OpenPhraseArchiveText(const QByteArray& bytes, int programVersion = 0);
// Reads the main entry Name of Zip: a document with a byte-order mark into
// Text, decoded where it was inflated; any other, or one that does not decode,
// into Document as bytes, so that its parse reports the fault as it would.
// Raises EVdkArchiveError.
void ReadMainEntry(const TArchive& zip, const char* name, QByteArray& document,
                   std::optional<TXMLDocumentBuffer>& text);
// The same for an archive of the older kind: its own fixed password and main entry.
TOpenedPhraseArchive OpenOldPhraseArchive(const QByteArray& bytes, int programVersion = 0);
namespace vdkpf { struct TPrereadFile; }
// The same for a file whose archive and main entry were read ahead (PhraseFilePreread.h).
TOpenedPhraseArchive OpenPhraseArchive(vdkpf::TPrereadFile&& ahead, int programVersion = 0);

// The comment of the phrase archive at FileName, after checking that its main
// entry opens; empty on any failure. Read under a shared lock, so that no
// cooperating writer replaces it meanwhile.
QStringList ReadPhraseFileHeader(const QString& fileName);

// Reads a whole file under a shared advisory lock. Raises EVdkFileError.
QByteArray ReadFileShared(const QString& fileName);
