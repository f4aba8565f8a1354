/*
 * Builds and parses the archive form of a phrase file in memory; the one disk access here reads a
 * whole file under a shared lock. A writer calls BeginPhraseArchive, adds its own entries and
 * closes with FinishPhraseArchive, whose document is framed by the header and footer generators. A
 * reader goes through one of the opening functions, which fetch the main entry as bytes, as
 * decoded text or from a read-ahead, and all end in FinishOpening for the password entry, the
 * comment and the version test. Failures surface mostly as the damaged-file error, so callers need
 * not know archive or XML details. The only shared state is the size limit for an inflated
 * document.
 */
#include "storage/PhraseFileFormat.h"

#include "core/Accounts.h"
#include "core/Ansi.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/FloatText.h"
#include "core/Logger.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "storage/PhraseFilePreread.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// True is stored as "-1", in the archive comment and in the password entry alike. The docache and
// autofind elements do not use this form: they write the word False.
QString BoolText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

QByteArray PhraseFilePassword() { return vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8(); }

[[noreturn]] void RaiseDamaged() { throw EVdkFileError(Translator().TranslateStr(vdkpf::DamagedFileText)); }

// Atomic because the limit may be set on one thread while another opens a file. OpenArchiveEntry
// reads it once per opening, so a change counts from the next opening on.
std::atomic<qint64> gMaxDocumentBytes{vdkpf::DefaultMaxDocumentBytes};

} // namespace

void vdkpf::SetMaxDocumentBytes(qint64 bytes)
{
    // Zero or a negative number restores the default of 256 MB, so the limit cannot be switched
    // off.
    gMaxDocumentBytes = bytes > 0 ? bytes : DefaultMaxDocumentBytes;
}

qint64 vdkpf::MaxDocumentBytes()
{
    return gMaxDocumentBytes;
}

TZipCommentInfo MakeZipCommentInfo(bool importOnly, bool silent, bool optimize, bool doMerge,
                                   int totalCount, int folderCount)
{
    // FormatVersion is not assigned here: it keeps the member default, the version this program
    // writes.
    TZipCommentInfo info;
    info.ProgramVersion = vdk::ProgramVersionStr();
    info.ImportOnly = importOnly;
    info.Silent = silent;
    info.Optimize = optimize;
    info.DoMerge = doMerge;
    info.Workgroup = vdk::GetWorkgroupName();
    info.Seat = vdk::GetSeatName();
    info.UserName = vdk::GetCurrentUserName();
    info.TotalCount = totalCount;
    info.FolderCount = folderCount;
    return info;
}

QByteArray GetZipComment(const TZipCommentInfo& info)
{
    // A line break inside a value would shift every later line.
    auto line = [](QString s) { return s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    // The position of a line is its only label, so the order is part of the format; FinishOpening
    // relies on the format version being first. A user name "A", CR, LF, "B" is stored as "A  B"
    // with two spaces, and the count stays at eleven.
    const QStringList lines{line(info.FormatVersion), line(info.ProgramVersion), BoolText(info.ImportOnly),
                            BoolText(info.Silent), BoolText(info.Optimize), BoolText(info.DoMerge),
                            line(info.Workgroup), line(info.Seat), line(info.UserName),
                            QString::number(info.TotalCount), QString::number(info.FolderCount)};
    return vdk::TextToAnsi(lines.join(CRLF));
}

QStringList SplitZipComment(const QByteArray& comment)
{
    // Splitting an empty text would give one empty line. Returning no lines lets FinishOpening
    // skip the version test for a file without a comment.
    if (comment.isEmpty())
        return {};
    return vdk::AnsiToText(comment).split(CRLF);
}

QString GenHeaderXML()
{
    // The phrases element stays open; GenFooterXML closes it after the caller has put the content
    // between.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF + QStringLiteral("<phrases>") + CRLF
         + WriteXMLTag(QStringLiteral("min_ver"), QString::fromLatin1(vdkpf::FormatVersionText));
}

QString GenFooterXML() { return QStringLiteral("</phrases>") + CRLF; }

QString GenFileHeaderElements(const TFileHeader& header)
{
    // docache and autofind are written only when off, and the two dates only when set. A reader
    // that starts from a fresh TFileHeader gets the right value for an absent element from the
    // member defaults.
    QString s;
    if (!header.CanCache)
        s += WriteXMLTag(QStringLiteral("docache"), QStringLiteral("False"));
    if (!header.DoUDP)
        s += WriteXMLTag(QStringLiteral("autofind"), QStringLiteral("False"));
    s += WriteXMLTag(QStringLiteral("nextid"), QString::number(header.NextID));
    s += WriteXMLTag(QStringLiteral("lastedit"), vdk::FloatToText(header.LastEdit));
    s += WriteXMLTag(QStringLiteral("username"), header.UserName, true, true, true);
    s += WriteXMLTag(QStringLiteral("pwddate"), vdk::FloatToText(header.PasswordDate));
    if (header.StartDate != 0)
        s += WriteXMLTag(QStringLiteral("sd"), vdk::FloatToText(header.StartDate));
    if (header.ExpireDate != 0)
        s += WriteXMLTag(QStringLiteral("ed"), vdk::FloatToText(header.ExpireDate));
    return s;
}

int GetMaxHeaderLength()
{
    // The declaration, "<phrases>", the min_ver element and an empty
    // description element, each with CR LF; then the description and the rest of the node.
    const QString fixed = GenHeaderXML() + QStringLiteral("<description></description>") + CRLF;
    // The result counts UTF-16 characters, not bytes. Whoever cuts the stored main entry instead
    // needs twice as many bytes plus 2 for the byte-order mark.
    return int(fixed.size()) + 2024 + 256;
}

QString DecodeHeaderText(const QString& text, int fileVersion)
{
    // Base64 starts with 6000147, but 7000000 to 7000005 went back to escaping. So 6000146 and
    // 7000003 are unescaped, while 6000147, 7000006 and the current 9000084 are decoded.
    const bool base64 = fileVersion >= 6000147 && !(fileVersion >= 7000000 && fileVersion <= 7000005);
    return base64 ? DecodeXMLValue(text) : UnescapeXMLText(text);
}

std::optional<double> ParseStoredDate(const QString& text)
{
    // The point is tried only after the comma reading fails. When both fail the result is empty,
    // and each caller chooses its own substitute.
    if (auto v = vdk::TextToFloat(text, QLatin1Char(',')))
        return v;
    return vdk::TextToFloat(text, QLatin1Char('.'));
}

bool ReadFileHeaderElement(TFileHeader& header, const QString& tagName, const QString& tagText,
                           int fileVersion, TDateTime lastFileDate, TDateTime now, bool isLibraryRoot)
{
    // A recognised element returns true even when its value is unreadable: the substitute is
    // stored and the element counts as consumed. The substitutes differ: 2 for nextid, the file's
    // date for lastedit, the present for pwddate, none for the two usage dates and true for the
    // switches.
    if (tagName == QLatin1String("nextid")) {
        bool ok = false;
        const int id = tagText.trimmed().toInt(&ok);
        header.NextID = ok ? id : 2;
    } else if (tagName == QLatin1String("lastedit")) {
        header.LastEdit = ParseStoredDate(tagText).value_or(lastFileDate);
    } else if (tagName == QLatin1String("username")) {
        header.UserName = DecodeHeaderText(tagText, fileVersion);
    } else if (tagName == QLatin1String("pwddate")) {
        header.PasswordDate = ParseStoredDate(tagText).value_or(now);
    } else if (tagName == QLatin1String("sd")) {
        header.StartDate = ParseStoredDate(tagText).value_or(0);
    } else if (tagName == QLatin1String("ed")) {
        header.ExpireDate = ParseStoredDate(tagText).value_or(0);
    } else if (tagName == QLatin1String("docache")) {
        header.CanCache = vdk::StrToBoolOpt(tagText).value_or(true);
    } else if (tagName == QLatin1String("autofind") && !isLibraryRoot) {
        // For a library root this test fails, so autofind ends in the last branch: DoUDP stays
        // untouched and the caller is told the element was not taken.
        header.DoUDP = vdk::StrToBoolOpt(tagText).value_or(true);
    } else {
        return false;
    }
    return true;
}

bool IsNewerThanProgram(const QString& version, int programVersion)
{
    const int own = programVersion > 0 ? programVersion : vdk::ProgramVersion();
    // The comparison is strict: for a program version of 9000084, a file marked "9.0.84" is not
    // newer and one marked "9.0.85" is.
    return own < vdk::StrToVersion(3, version.trimmed());
}

QByteArray GenPasswordXML(const TPasswordEntry& entry)
{
    // The pwd element is written even when the password is empty, because LoadPassword treats a
    // document without it as damaged.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF + QStringLiteral("<xml>") + CRLF
                       + WriteXMLTag(QStringLiteral("pwd"), entry.EncryptedPassword, true, true, true)
                       + WriteXMLTag(QStringLiteral("pwdonstart"), BoolText(entry.CheckOnStart))
                       + WriteXMLTag(QStringLiteral("pwdonopen"), BoolText(entry.CheckOnOpen))
                       + QStringLiteral("</xml>") + CRLF;
    return text.toUtf8();
}

bool SavePassword(TArchive& zip, const TPasswordEntry& entry) noexcept
{
    // Failure becomes a log line and false, since the function is noexcept; BeginPhraseArchive
    // turns that false into an EVdkFileError.
    try {
        zip.Add(vdkpf::PasswordEntryName, GenPasswordXML(entry));
        return true;
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Password entry not written: ") + QString::fromUtf8(e.what()), true, TLogger::Exceptions);
        return false;
    }
}

bool LoadPassword(const TArchive& zip, TPasswordEntry& entry)
{
    // Left empty, this means the archive has no password entry, which is allowed. An entry that
    // exists but holds no bytes is different: it reaches the XML reader and is reported as
    // damaged.
    std::optional<QByteArray> bytes;
    if (zip.Contains(vdkpf::PasswordEntryName)) {
        try {
            bytes = zip.Read(vdkpf::PasswordEntryName);
        } catch (const EVdkArchiveError&) {
            RaiseDamaged();
        }
    }
    return LoadPassword(bytes, entry);
}

bool LoadPassword(const std::optional<QByteArray>& bytes, TPasswordEntry& entry)
{
    // Cleared first, so that no exit, by return or by exception, leaves values of an earlier file
    // in the caller's entry.
    entry = TPasswordEntry();
    if (!bytes) {
        DebugLog().Add(QStringLiteral("Password is not set"));
        return false;
    }
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement())
        RaiseDamaged();
    bool sawPwd = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("pwd")) {
            entry.EncryptedPassword = DecodeXMLValue(text);
            sawPwd = true;
        } else if (name == QLatin1String("pwdonstart")) {
            entry.CheckOnStart = vdk::StrToBoolOpt(text).value_or(false);
        } else if (name == QLatin1String("pwdonopen")) {
            entry.CheckOnOpen = vdk::StrToBoolOpt(text).value_or(false);
        }
    }
    // The loop ends in the same way at the end of the root and at a syntax error, so the error
    // must be asked for afterwards; otherwise a truncated entry could pass for a complete one.
    // sawPwd separates an empty password, which is valid and returns false, from a missing
    // element.
    if (xml.hasError() || !sawPwd)
        RaiseDamaged();
    return !entry.EncryptedPassword.isEmpty();
}

QList<QByteArray> EntryNameForms(const QString& name)
{
    QList<QByteArray> forms;
    const QByteArray ansi = vdk::TextToAnsi(name);
    // The conversion back detects characters Windows-1252 lacks: they turned into "?", the texts
    // differ, and the form is dropped, as it could match another entry's name.
    if (vdk::AnsiToText(ansi) == name)
        forms << ansi;
    const QByteArray utf8 = name.toUtf8();
    // A plain ASCII name has the same bytes in both encodings and is listed once. "ü" gives two
    // forms, FC and then C3 BC.
    if (!forms.contains(utf8))
        forms << utf8;
    return forms;
}

QByteArray EncodeMainEntry(const QString& document)
{
    // Two bytes for the mark and two for each UTF-16 unit: "AB" becomes the six bytes FF FE 41 00
    // 42 00. The array may start uninitialized because the mark and the conversion fill it
    // completely.
    QByteArray bytes(2 + document.size() * 2, Qt::Uninitialized);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xFE);
    qToLittleEndian<quint16>(document.utf16(), document.size(), bytes.data() + 2);
    return bytes;
}

void BeginPhraseArchive(TArchive& zip, const QByteArray& comment, const TPasswordEntry& password)
{
    zip.SetComment(comment);
    // The password is set before the first entry is added, so pwd.xml and whatever follows fall
    // under it.
    zip.SetPassword(PhraseFilePassword());
    if (!SavePassword(zip, password))
        throw EVdkFileError(QStringLiteral("The password entry could not be written."));
}

void FinishPhraseArchive(TArchive& zip, const QString& document)
{
    zip.Add(vdkpf::MainEntryName, EncodeMainEntry(document));
}

namespace {

// The password entry and the comment, read the same way for both openings;
// the entry's bytes come from the read-ahead when it read them.
TOpenedPhraseArchive FinishOpening(TOpenedPhraseArchive opened, int programVersion,
                                   const std::optional<QByteArray>* passwordEntry = nullptr)
{
    // A null pointer means nothing was read ahead, so the entry is read from the archive. A
    // pointer to an empty optional means the read-ahead found no entry, and the archive is not
    // asked again.
    opened.HasPassword = passwordEntry ? LoadPassword(*passwordEntry, opened.Password)
                                       : LoadPassword(opened.Archive, opened.Password);
    opened.Comment = SplitZipComment(opened.Archive.Comment());
    if (!opened.Comment.isEmpty())
        opened.WrittenByNewerProgram = IsNewerThanProgram(opened.Comment.first(), programVersion);
    return opened;
}

} // namespace

namespace {

TOpenedPhraseArchive OpenArchiveEntry(const QByteArray& bytes, int programVersion, const QByteArray& password,
                                      const char* entry, bool asText = false)
{
    TOpenedPhraseArchive opened;
    try {
        opened.Archive = TArchive::FromBytes(bytes);
        opened.Archive.SetPassword(password);
        // The limit has to be in place before the main entry is read, since inflating it is what
        // takes the memory.
        opened.Archive.SetReadLimit(vdkpf::MaxDocumentBytes());
        if (!opened.Archive.Contains(entry))
            RaiseDamaged();
        if (asText)
            ReadMainEntry(opened.Archive, entry, opened.Document, opened.Text);
        else
            opened.Document = opened.Archive.Read(entry);
    } catch (const EVdkArchiveError& e) {
        DebugLog().Add(QStringLiteral("Phrase file is damaged: ") + e.Message(), true, TLogger::Data);
        // An oversized document keeps its own exception, so a caller can tell a file beyond the
        // limit from a damaged one. Other archive errors become the general damaged-file error.
        if (e.Reason() == EVdkArchiveError::TReason::TooLarge)
            throw;
        RaiseDamaged();
    }
    return FinishOpening(std::move(opened), programVersion);
}

} // namespace

TOpenedPhraseArchive OpenPhraseArchive(const QByteArray& bytes, int programVersion)
{
    return OpenArchiveEntry(bytes, programVersion, PhraseFilePassword(), vdkpf::MainEntryName);
}

TOpenedPhraseArchive OpenPhraseArchiveText(const QByteArray& bytes, int programVersion)
{
    return OpenArchiveEntry(bytes, programVersion, PhraseFilePassword(), vdkpf::MainEntryName, true);
}

void ReadMainEntry(const TArchive& zip, const char* name, QByteArray& document, std::optional<TXMLDocumentBuffer>& text)
{
    TXMLDocumentBuffer buffer;
    const qint64 announced = zip.AnnouncedSize(name);
    // The announced size only reserves memory ahead; the size actually used is set through the
    // callback during the read.
    if (announced > 0)
        buffer.Reserve(announced);
    zip.ReadInto(name, [&buffer](qint64 bytes) { return buffer.Resize(bytes); });
    if (buffer.HasUnicodeMark()) {
        // A failed decode falls through to the bytes below, so exactly one of text and document is
        // filled. This needs Decode to leave the buffer's bytes in place when it throws.
        try {
            buffer.Decode();
            text = std::move(buffer);
            return;
        } catch (const EVdkXMLError&) {
        }
    }
    document = buffer.TakeBytes();
}

TOpenedPhraseArchive OpenOldPhraseArchive(const QByteArray& bytes, int programVersion)
{
    return OpenArchiveEntry(bytes, programVersion, vdk::BuiltInKey(TBuiltInKey::OldArchivePassword).toUtf8(),
                            vdkpf::OldMainEntryName);
}

TOpenedPhraseArchive OpenPhraseArchive(vdkpf::TPrereadFile&& ahead, int programVersion)
{
    TOpenedPhraseArchive opened;
    opened.Archive = std::move(ahead.Archive);
    opened.Document = std::move(ahead.Document);
    opened.Text = std::move(ahead.Text);
    opened.Tree = std::move(ahead.Tree);
    // The password entry is not moved but lent by pointer, for this call only; the archive must be
    // moved before, as FinishOpening takes the comment from it.
    return FinishOpening(std::move(opened), programVersion, &ahead.PasswordEntry);
}

QByteArray ReadFileShared(const QString& fileName)
{
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with it the
    // lock, which would last until its copy was closed too.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EVdkFileError(QStringLiteral("Cannot open %1").arg(fileName));
    ::flock(fd, LOCK_SH);
    QFile file;
    QByteArray bytes;
    // DontCloseHandle leaves the descriptor to this function: closing the QFile neither closes it
    // nor ends the lock, and both are done explicitly afterwards.
    bool ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    if (ok) {
        bytes = file.readAll();
        // readAll reports no failure itself and may return only part of the file, so the error
        // state decides.
        ok = file.error() == QFileDevice::NoError;
        file.close();
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Raised only after the unlock and the close, so a failed read does not leak the descriptor.
    if (!ok)
        throw EVdkFileError(QStringLiteral("Cannot read %1").arg(fileName));
    return bytes;
}

QStringList ReadPhraseFileHeader(const QString& fileName)
{
    try {
        // The whole archive is opened, password entry included, before the comment is handed out.
        // An archive that opens but carries no comment also gives an empty list, the same as a
        // failure.
        return OpenPhraseArchive(ReadFileShared(fileName)).Comment;
    } catch (const EVdkException&) {
        DebugLog().Add(QStringLiteral("Phrase file is damaged!"), true, TLogger::Data);
        return {};
    }
}

bool vdkpf::IsWebPage(const QByteArray& bytes)
{
    // ZIP archives start with these two letters. Testing them first keeps an archive from being
    // taken for a page because of bytes that happen to look like markup.
    if (bytes.startsWith("PK"))
        return false;
    // A phrase document writes its texts encoded or escaped: markup of a page
    // at its head is never a phrase's text.
    const QByteArray head = bytes.left(1024).toLower();
    // The head was lowered, so "<HTML" matches too, and the open end of "<html" admits attributes.
    // Markup that begins after the first 1024 bytes is not found.
    return head.contains("<html") || head.contains("<!doctype html");
}
