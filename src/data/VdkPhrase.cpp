/*
 * Keeps the contents of one phrase (plain text, RTF, HTML with its pictures, an embedded picture,
 * an embedded document) and moves them between memory, XML and the archive of the phrase file. On
 * loading, OnDataTag receives one element after another, DecodeContent turns its text back by file
 * version, and the closing element fetches the embedded bytes from the archive. On saving,
 * GenXMLNode writes names and texts while StoreArchiveEntries writes the bytes. Editing goes
 * through SetDataStream, which gives embedded contents fresh entry names and derives paste type
 * and view mode. The zlib helpers at the top serve compressed texts and limit their inflated size
 * through a budget set per thread.
 */
#include "data/VdkPhrase.h"

#include "core/Ansi.h"
#include "core/BuiltInKeys.h"
#include "core/Checksum.h"
#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/ProgramFolders.h"
#include "core/RegEx.h"
#include "core/Scrambler.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/InflateBudget.h"
#include "data/PhraseFileSide.h"
#include "data/RootServices.h"
#include "data/TextDecode.h"
#include "data/TriggerRules.h"
#include "data/VdkSeparator.h"
#include "data/VdkVariable.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Null means that no scope is active on this thread; then only kMaxInflatedBytes limits a text.
// Work handed to another thread does not inherit the budget and needs a scope there.
thread_local vdkdata::TInflateBudget* tInflateBudget = nullptr;

// Stored HTML names its pictures as "[VDK_IMAGE/x]", where x is a file name or an index into
// HTMLFiles. CollectHTMLImages writes such marks, HTMLText expands them.
const QString kImagePrefix = QStringLiteral("[VDK_IMAGE/");
// The archive entry of an HTML picture is this prefix plus its name. Writing and reading must use
// the same spelling, backslash included, or saved pictures are not found again.
const QString kHTMLImageEntry = QStringLiteral("html_images\\");

// Only pictures travel with an HTML phrase: a src naming any other local file is left as it stands.
bool IsImageFile(const QString& path)
{
    static const QStringList exts = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"),
                                     QStringLiteral("svg"), QStringLiteral("ico"), QStringLiteral("tif"),
                                     QStringLiteral("tiff")};
    const QFileInfo info(path);
    return info.isFile() && exts.contains(info.suffix().toLower());
}

// Callers append a file name directly, so the folder must end with a separator.
QString TempFolder()
{
    return vdk::ProgramFolders().TempDataFolder;
}

// Walks the tree depth first and calls f for each phrase below the folder; a null folder gives no
// calls. Children are reached by index with Count() asked anew, so f must not add, remove or move
// children of the folder being walked.
template <typename F> void ForEachPhrase(TCustomVdkFolder* folder, const F& f)
{
    if (!folder)
        return;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        if (auto* p = dynamic_cast<TVdkPhrase*>(child))
            f(p);
        else if (TCustomVdkFolder* sub = child->AsFolder())
            ForEachPhrase(sub, f);
    }
}

} // namespace

namespace vdkdata {

// Both slashes are refused on every platform because a name may come from a document written
// elsewhere. A NUL is refused because it would end the name early in a C file call.
bool IsBareFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

// Takes the bytes wholly or not at all: false leaves the budget as it was. When another thread
// changes the counter in between, the exchange fails and reloads "left", so the comparison is made
// again with the new value. Relaxed order is enough, as the counter publishes no other data.
bool TInflateBudget::Take(qint64 bytes)
{
    qint64 left = fLeft.load(std::memory_order_relaxed);
    do {
        if (bytes > left)
            return false;
    } while (!fLeft.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
    return true;
}

// Scopes nest: the budget found here is put back by the destructor. A scope must therefore end on
// the thread that created it, inner ones before outer ones.
TInflateBudgetScope::TInflateBudgetScope(TInflateBudget* budget) : fOuter(std::exchange(tInflateBudget, budget)) {}

TInflateBudgetScope::~TInflateBudgetScope()
{
    tInflateBudget = fOuter;
}

// Turns a zlib stream, carried as text with one character per byte, into the UTF-16LE text inside
// it. Empty input gives an empty text; damaged, truncated or oversized input throws EVdkDataError.
// The budget is charged once, after the whole text has been inflated.
QString InflateText(const QString& text)
{
    const QByteArray in = vdk::TextToAnsi(text);
    if (in.isEmpty())
        return QString();
    TInflateBudget* const budget = tInflateBudget;
    const qint64 limit = std::min(kMaxInflatedBytes, budget ? budget->Left() : kMaxInflatedBytes);
    const auto tooLarge = [budget] {
        if (budget)
            budget->Exhaust();
        return EVdkDataError(QStringLiteral("Compressed texts inflate to more than %1 MB in one file")
                                 .arg(kMaxInflatedBytes >> 20));
    };
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EVdkDataError(QStringLiteral("Compressed text: zlib could not start"));
    // Releases the zlib state on every way out, the throws in the loop included.
    const auto end = qScopeGuard([&zs] { inflateEnd(&zs); });
    // The cast only satisfies zlib's non-const input pointer; inflate does not write to its input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    // Inflated straight into the text's own storage (UTF-16LE as the machine
    // keeps it), grown as needed: one copy of the text in memory, never two.
    QString result;
    qint64 filled = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // "filled" counts bytes and size() counts characters of two bytes, hence the factor. The
        // buffer grows only when it is completely full.
        if (filled == qint64(result.size()) * 2) {
            // Size in characters times 4 doubles the room in bytes: 16384 bytes (8192 characters)
            // first, then 32768, then 65536. The cap lies 2 bytes above the limit, so a text that
            // passes the limit can show it by filling one more character, while one ending exactly
            // at the limit is accepted.
            const qint64 grown = std::min<qint64>(std::max<qint64>(qint64(result.size()) * 4, 16384), limit + 2);
            if (grown <= filled)
                throw tooLarge();
            result.resize(qsizetype(grown / 2));
        }
        auto* out = reinterpret_cast<Bytef*>(result.data()) + filled;
        const qint64 room = qint64(result.size()) * 2 - filled;
        zs.next_out = out;
        // avail_out has only 32 bits, so one round is offered at most 1 GB and a larger room is
        // filled in several rounds.
        zs.avail_out = static_cast<uInt>(std::min<qint64>(room, 1 << 30));
        const uInt offered = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        // A stream that asks for a preset dictionary or can make no progress ends here too, since
        // neither returns one of these two codes.
        if (rc != Z_OK && rc != Z_STREAM_END)
            throw EVdkDataError(QStringLiteral("Compressed text is damaged"));
        filled += qint64(offered - zs.avail_out);
        if (filled > limit)
            throw tooLarge();
        // Input used up with output room left means that the end of the stream is missing. With no
        // room left zlib may still hold output back, so the loop has to go round once more before
        // judging.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            throw EVdkDataError(QStringLiteral("Compressed text is truncated"));
    }
    // The limit was read before inflating. Another thread sharing the budget may have taken from
    // it since, so the real size is checked again as it is charged.
    if (budget && !budget->Take(filled))
        throw tooLarge();
    // An odd last byte is dropped: 7 bytes give 3 characters.
    result.truncate(qsizetype(filled / 2));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // The stream holds little-endian units that were written straight into the text, so a
    // big-endian machine has to swap each one.
    for (QChar& c : result)
        c = QChar(qbswap(c.unicode()));
#endif
    // Doubling can leave almost half of the storage unused, which would stay with the text for as
    // long as it lives.
    result.squeeze();
    return result;
}

// The counterpart of InflateText: UTF-16LE bytes, compressed by zlib and carried as text with one
// character per byte. compressBound gives the largest possible result, so the buffer cannot be too
// small; the real size replaces it afterwards.
QString DeflateText(const QString& text)
{
    const QByteArray in = vdk::TextToUtf16LE(text);
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
                 static_cast<uLong>(in.size())) != Z_OK)
        throw EVdkDataError(QStringLiteral("Text could not be compressed"));
    out.truncate(static_cast<qsizetype>(size));
    return vdk::AnsiToText(out);
}

void RegisterPhraseClasses()
{
    RegisterDataClass(vdkdt::Phrase, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p, const QString& d,
                                        const QString& o) -> TCustomVdkData* { return new TVdkPhrase(m, f, p, d, o); });
    RegisterDataClass(vdkdt::Variable, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p,
                                          const QString& d, const QString& o) -> TCustomVdkData* {
        return new TVdkVariable(m, f, p, d, o);
    });
    RegisterDataClass(vdkdt::Separator, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p,
                                           const QString& d, const QString& o) -> TCustomVdkData* {
        return new TVdkSeparator(m, f, p, d, o);
    });
}

} // namespace vdkdata

// A library holds a phrase object per phrase: a field that widens it shows here
// first (64-bit Qt 6; the bytes-per-phrase benchmark has the whole picture).
static_assert(sizeof(void*) != 8 || sizeof(TVdkPhrase) <= 152, "a phrase object grew");

TVdkPhrase::TVdkPhrase(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                       const QString& nOwner)
    : TCustomVdkPhrase(vdkdt::Phrase, pMain, pFile, pData, nDesc, nOwner)
{
}

// Lets the caller give the data type, where the other constructor fixes it to vdkdt::Phrase.
TVdkPhrase::TVdkPhrase(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                       const QString& nDesc, const QString& nOwner)
    : TCustomVdkPhrase(dataType, pMain, pFile, pData, nDesc, nOwner)
{
}

// A field added to TPhraseExtra has to be added here as well; otherwise an object holding nothing
// but that field would report itself empty.
bool TVdkPhrase::TPhraseExtra::Empty() const
{
    return RichText.isEmpty() && HTMLText.isEmpty() && GraphicExt.isEmpty() && GraphicFile.isEmpty()
           && OLEFile.isEmpty() && ImageFileName.isEmpty() && Graphic.isEmpty() && OLE.isEmpty() && HTMLFiles.isEmpty();
}

// With addText the texts of the folders are worked in by AddFolderTexts; without it the phrase's
// own text is returned, as needed for comparing and copying.
QString TVdkPhrase::GetPlainText(bool addText)
{
    ReadContent();
    return addText ? AddFolderTexts(fPlainText.Get()) : fPlainText.Get();
}

QString TVdkPhrase::RichText()
{
    ReadContent();
    return Ext().RichText;
}

// Returns the HTML with its "[VDK_IMAGE/...]" marks as stored; HTMLText gives it with file paths
// in their place.
QString TVdkPhrase::StoredHTMLText()
{
    ReadContent();
    return Ext().HTMLText;
}

// Copies the stored HTML and puts a path into the temporary folder where each mark stood. With
// HTMLFiles = {"A.png"}, both "[VDK_IMAGE/0]" and "[VDK_IMAGE/A.png]" become the folder followed
// by "A.png". The pictures themselves must already lie there; nothing is extracted here.
QString TVdkPhrase::HTMLText()
{
    ReadContent();
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype p = Ext().HTMLText.indexOf(kImagePrefix, from, Qt::CaseInsensitive);
        const qsizetype e = p < 0 ? -1 : Ext().HTMLText.indexOf(u']', p + kImagePrefix.size());
        // No further mark, or one without its closing bracket: the rest is copied unchanged.
        if (e < 0) {
            result += QStringView(Ext().HTMLText).mid(from);
            break;
        }
        result += QStringView(Ext().HTMLText).mid(from, p - from);
        const QString x = Ext().HTMLText.mid(p + kImagePrefix.size(), e - p - kImagePrefix.size());
        bool isIndex = false;
        const int index = x.toInt(&isIndex);
        // A number outside the list is taken as a name. This matters for a picture without suffix,
        // whose checksum name may consist of digits only: "12345678" is no index into a short list
        // and stays a file name.
        QString name = isIndex && index >= 0 && index < Ext().HTMLFiles.size() ? Ext().HTMLFiles.at(index) : x;
        // Names come from documents of others: only a bare name may point into the temporary folder.
        if (vdkdata::IsBareFileName(name))
            result += TempFolder() + name;
        from = e + 1;
    }
    return result;
}

// True for a picture of whatever format, not only for metafiles: the extension is tested for being
// present, not for its value. Name, extension and bytes must all be there.
bool TVdkPhrase::Metafile() const
{
    return !Ext().GraphicFile.isEmpty() && !Ext().GraphicExt.isEmpty() && !Ext().Graphic.isEmpty();
}

bool TVdkPhrase::HasOLE() const
{
    return !Ext().OLEFile.isEmpty() && !Ext().OLE.isEmpty();
}

// An embedded picture alone does not make a phrase rich. GenXMLNode relies on this answer when it
// decides whether the plain text may be left out.
bool TVdkPhrase::IsRichPhrase()
{
    ReadContent();
    return !Ext().RichText.isEmpty() || !Ext().HTMLText.isEmpty() || HasOLE();
}

// A kind set explicitly wins; -1 derives it from the contents, the document before HTML, RTF and
// picture. The contents are not read first, so the answer rests on what is already in memory.
TPhraseViewMode TVdkPhrase::ViewMode() const
{
    if (fViewMode != -1)
        return fViewMode;
    if (!Ext().OLE.isEmpty())
        return 4;
    if (!Ext().HTMLText.isEmpty())
        return 3;
    if (!Ext().RichText.isEmpty())
        return 1;
    if (Metafile())
        return 2;
    return 0;
}

// Changing the kind deletes what does not belong to it, so this is no mere display switch. 0 keeps
// plain text only, 1 plain text and RTF, 2 the picture, 3 plain text, RTF and HTML, 4 the
// document. Other values delete nothing, and an unchanged value returns before anything is
// touched.
void TVdkPhrase::SetViewMode(TPhraseViewMode value)
{
    if (value == fViewMode)
        return;
    fViewMode = value;
    const auto dropPicture = [this] {
        if (fExtra) fExtra->Graphic.clear();
        if (fExtra) fExtra->GraphicExt.clear();
        if (fExtra) fExtra->GraphicFile.clear();
        if (fExtra) fExtra->ImageFileName.clear();
    };
    const auto dropDocument = [this] {
        if (fExtra) fExtra->OLE.clear();
        if (fExtra) fExtra->OLEFile.clear();
    };
    const auto dropHTML = [this] {
        if (fExtra) fExtra->HTMLText.clear();
        if (fExtra) fExtra->HTMLFiles.clear();
    };
    switch (value) {
    case 0:
        if (fExtra) fExtra->RichText.clear();
        dropHTML();
        dropPicture();
        dropDocument();
        break;
    case 1:
        dropHTML();
        dropPicture();
        dropDocument();
        break;
    case 2:
        // A picture or document phrase carries no text, so the plain text goes as well, unlike in
        // kinds 0, 1 and 3.
        fPlainText.clear();
        if (fExtra) fExtra->RichText.clear();
        dropHTML();
        dropDocument();
        break;
    case 3:
        dropPicture();
        dropDocument();
        break;
    case 4:
        fPlainText.clear();
        if (fExtra) fExtra->RichText.clear();
        dropHTML();
        dropPicture();
        break;
    default:
        break;
    }
    CompactExtra();
    UpdateViewIcon();
    DoModified();
}

// The table is indexed by view mode, so mode 3 gives icon 70. The kinds -1 and 5 lie outside it
// and keep the icon they have; the range test guards the array access.
void TVdkPhrase::UpdateViewIcon()
{
    static constexpr int icons[] = {-1, 67, 73, 70, 76};
    if (fViewMode >= 0 && fViewMode <= 4)
        SetIconIndex(icons[fViewMode]);
    UpdateTreeNode();
}

// The order decides which content survives, because SetViewMode drops the others: when a plain
// phrase receives both HTML and a picture, it becomes kind 3 and loses the picture.
void TVdkPhrase::DetectViewMode()
{
    if (HasOLE())
        SetViewMode(4);
    else if (!Ext().HTMLText.isEmpty())
        SetViewMode(3);
    else if (!Ext().RichText.isEmpty())
        SetViewMode(1);
    else if (Metafile())
        SetViewMode(2);
    else
        SetViewMode(0);
}

// Stores 0 in fPasteType when the contents or the setting require it, else 1. The setting is a
// length: with 100, a plain text of 100 characters still gives 1 and one of 101 gives 0. The value
// 1 forces 0 for all phrases. RTF equal to the plain text does not count as formatting.
bool TVdkPhrase::UpdatePasteType()
{
    const int takeFrom = vdkdata::DataSettings().TakeClbFrom();
    const bool needed = takeFrom == 1 || (!Ext().RichText.isEmpty() && Ext().RichText != fPlainText.Get()) || !Ext().HTMLText.isEmpty()
                        || !Ext().Graphic.isEmpty() || !Ext().OLE.isEmpty() || fPlainText.size() > takeFrom;
    fPasteType = needed ? 0 : 1;
    return needed;
}

// fPasteType is a stored result that depends on the TakeClbFrom setting. After that setting
// changes, the phrases keep their old value until this has run over them.
void TVdkPhrase::UpdatePasteTypes(TCustomVdkFolder* folder)
{
    ForEachPhrase(folder, [](TVdkPhrase* p) { p->UpdatePasteType(); });
}

// Searches the whole phrase file, ignoring case, and leaves this phrase out. The name must not be
// empty, as it would match phrases without a picture or document. HTML pictures are not compared:
// their entries have a prefix of their own. A phrase outside a file gets false.
bool TVdkPhrase::EntryNameUsed(const QString& name) const
{
    bool used = false;
    auto* file = ParentFile() ? ParentFile()->AsFolder() : nullptr;
    ForEachPhrase(file, [&](TVdkPhrase* p) {
        if (p != this && (p->Ext().GraphicFile.compare(name, Qt::CaseInsensitive) == 0
                          || p->Ext().OLEFile.compare(name, Qt::CaseInsensitive) == 0))
            used = true;
    });
    return used;
}

QString TVdkPhrase::NewEmbeddedFileName(const QString& ext) const
{
    // A random number and the clock alone repeat within one millisecond: the
    // name is drawn again until no other phrase of the file holds it.
    while (true) {
        // The form is number, underscore, lower 31 bits of the clock in milliseconds, then the
        // extension, which brings its own dot.
        const QString name = QString::number(QRandomGenerator::system()->bounded(999999999)) + u'_'
                             + QString::number(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF) + ext;
        // EntryNameUsed skips this phrase, so its own two names are compared here; otherwise
        // picture and document could end up in one entry.
        if (name.compare(Ext().GraphicFile, Qt::CaseInsensitive) != 0 && name.compare(Ext().OLEFile, Qt::CaseInsensitive) != 0
            && !EntryNameUsed(name))
            return name;
    }
}

// Entry names need to be unique within one file only, so a phrase arriving in another file may
// clash there. Names without a clash are kept; a clashing one is drawn anew.
void TVdkPhrase::MakeEntryNamesUnique()
{
    if (!fExtra)
        return;
    if (!fExtra->GraphicFile.isEmpty() && EntryNameUsed(fExtra->GraphicFile)) {
        fExtra->GraphicFile.clear();
        fExtra->GraphicFile = NewEmbeddedFileName(fExtra->GraphicExt);
    }
    if (!fExtra->OLEFile.isEmpty() && EntryNameUsed(fExtra->OLEFile)) {
        fExtra->OLEFile.clear();
        fExtra->OLEFile = NewEmbeddedFileName(QStringLiteral(".stg"));
    }
}

void TVdkPhrase::SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                                TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing)
{
    // Taken before the base call, which may change the file. A move within the same file then
    // skips the search through all its phrases.
    const TCustomVdkData* oldFile = ParentFile();
    TCustomVdkPhrase::SetParentLinks(APrev, ANext, AParent, AFile, MoveNode, SaveSelf, SaveFollowing);
    if (ParentFile() != oldFile)
        MakeEntryNamesUnique();
}

void TVdkPhrase::ReassignFile(TCustomVdkData* AFile)
{
    TCustomVdkPhrase::ReassignFile(AFile);
    MakeEntryNamesUnique();
}

// Replaces all contents at once; null or empty bytes remove the picture or document. The HTML is
// expected with real paths, as HTMLText returns it. Unchanged contents return without marking the
// phrase as modified.
void TVdkPhrase::SetDataStream(const QString& plain, const QString& rich, const QString& html,
                               const QByteArray* picture, const QByteArray* document, const QString& ext,
                               const QString& imageFile)
{
    ReadContent();
    // Read once, before anything changes: an unchanged database phrase whose
    // contents are not kept reads its row again at every getter, which would
    // put the stored texts back over those set below.
    const QString currentHTML = HTMLText();
    const bool hasPicture = picture && !picture->isEmpty();
    const bool hasDocument = document && !document->isEmpty();
    // Compared by their bytes, not their sizes: an edited document (a binary
    // one keeps its size through most edits) or picture is a change.
    const bool pictureSame = hasPicture ? *picture == Ext().Graphic : Ext().Graphic.isEmpty();
    const bool documentSame = hasDocument ? *document == Ext().OLE : Ext().OLE.isEmpty();
    if (plain == fPlainText.Get() && rich == Ext().RichText && html == currentHTML && imageFile == Ext().ImageFileName && pictureSame
        && documentSame)
        return;
    // Asked only when something differs and before the first assignment, so a refusal leaves the
    // phrase as it was.
    if (!CheckCanChange(false, false))
        return;
    fPlainText = plain;
    Mut().RichText = rich;
    // Unchanged HTML keeps its stored marks and its HTMLFiles. Collecting runs on a copy because
    // it rewrites the text in place.
    if (html != currentHTML) {
        QString stored = html;
        CollectHTMLImages(stored);
        Mut().HTMLText = stored;
    }
    if (fExtra) fExtra->Graphic.clear();
    // A picture without extension is not stored, since LoadGraphic picks the decoder by extension
    // and Metafile() would deny such a picture.
    if (hasPicture && !ext.isEmpty()) {
        Mut().Graphic = *picture;
        Mut().GraphicExt = ext;
        if (fExtra) fExtra->GraphicFile.clear();
        Mut().GraphicFile = NewEmbeddedFileName(ext);
        Mut().ImageFileName = imageFile;
    } else {
        if (fExtra) fExtra->GraphicExt.clear();
        if (fExtra) fExtra->GraphicFile.clear();
        if (fExtra) fExtra->ImageFileName.clear();
    }
    if (fExtra) fExtra->OLE.clear();
    if (fExtra) fExtra->OLEFile.clear();
    if (hasDocument) {
        Mut().OLE = *document;
        Mut().OLEFile = NewEmbeddedFileName(QStringLiteral(".stg"));
    }
    UpdatePasteType();
    DetectViewMode();
    CompactExtra();
    // Needed although DetectViewMode may already report a change: SetViewMode returns early when
    // the kind stays the same, as after an edit of the text alone.
    DoModified();
}

// Takes over embedded contents under the names they are stored with, so no new names are drawn, no
// rights are asked and the phrase is not marked as modified. Bytes without a name, or a name
// without bytes, count as absent.
void TVdkPhrase::SetStoredEmbedded(const QString& graphicFile, const QByteArray& graphic, const QString& oleFile,
                                   const QByteArray& ole, const QStringList& htmlFiles)
{
    const bool picture = !graphic.isEmpty() && !graphicFile.isEmpty();
    const QString suffix = QFileInfo(graphicFile).suffix();
    // An existing extra part is overwritten even with empty values, to clear old contents, but
    // none is created just to hold empty ones.
    if (picture || fExtra) {
        Mut().Graphic = picture ? graphic : QByteArray();
        Mut().GraphicFile = picture ? graphicFile : QString();
        // The extension is taken from the name with its dot: "12_34.png" gives ".png".
        Mut().GraphicExt = picture && !suffix.isEmpty() ? u'.' + suffix : QString();
    }
    const bool document = !ole.isEmpty() && !oleFile.isEmpty();
    if (document || fExtra) {
        Mut().OLE = document ? ole : QByteArray();
        Mut().OLEFile = document ? oleFile : QString();
    }
    if (!htmlFiles.isEmpty() || fExtra)
        Mut().HTMLFiles = htmlFiles;
    UpdatePasteType();
    CompactExtra();
}

// Encodes the picture in the format named by the extension and passes the bytes to SetDataStream.
// The extension must begin with a dot, which is cut off: ".jpg" becomes "JPG", then "JPEG". A null
// image, an empty extension or failed encoding counts as no picture.
void TVdkPhrase::SetData(const QString& plain, const QString& rich, const QString& html, const QImage* picture,
                         const QByteArray* document, const QString& ext, const QString& imageFile)
{
    QByteArray bytes;
    if (picture && !picture->isNull() && !ext.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QString format = ext.mid(1).toUpper();
        if (format == u"JPG")
            format = QStringLiteral("JPEG");
        if (!picture->save(&buffer, format.toLatin1().constData()))
            bytes.clear();
    }
    SetDataStream(plain, rich, html, bytes.isEmpty() ? nullptr : &bytes, document, ext, imageFile);
}

// Finds src="..." attributes that name local picture files, has AddHTMLImage take each one over,
// and replaces the value by its mark. Only double-quoted values are considered. Values that lead
// to no picture file, such as web addresses, stay as they are. HTMLFiles is rebuilt from the
// start.
void TVdkPhrase::CollectHTMLImages(QString& html)
{
    if (fExtra) fExtra->HTMLFiles.clear();
    qsizetype from = 0;
    while (true) {
        qsizetype p = html.indexOf(QStringLiteral("src"), from, Qt::CaseInsensitive);
        if (p < 0)
            return;
        // Moved on before the tests, so that each "continue" below resumes behind this "src" and
        // the loop cannot stand still.
        from = p + 3;
        // A "src" directly after three backslashes is passed over.
        if (p >= 3 && html.mid(p - 3, 3) == QStringLiteral("\\\\\\"))
            continue;
        qsizetype q = from;
        const auto skipBlanks = [&] {
            while (q < html.size() && (html[q] == u' ' || html[q] == u'\r' || html[q] == u'\n'))
                ++q;
        };
        skipBlanks();
        if (q >= html.size() || html[q] != u'=')
            continue;
        ++q;
        skipBlanks();
        if (q >= html.size() || html[q] != u'"')
            continue;
        const qsizetype start = q + 1;
        const qsizetype end = html.indexOf(u'"', start);
        if (end < 0)
            return;
        QString value = html.mid(start, end - start);
        from = end + 1;
        if (value.contains(kImagePrefix, Qt::CaseInsensitive))
            continue;
        value = value.remove(QStringLiteral("file:///"), Qt::CaseInsensitive).trimmed();
        const QString path = value.contains(u'\\') || value.contains(u'/')
                                 ? QFileInfo(QString(value).replace(u'\\', u'/')).absoluteFilePath()
                                 : (vdkdata::IsBareFileName(value) ? TempFolder() + value : QString());
        if (path.isEmpty() || !IsImageFile(path))
            continue;
        const QString placeholder = AddHTMLImage(path);
        if (placeholder.isEmpty())
            continue;
        html.replace(start, end - start, placeholder);
        // Mark and old value differ in length, so the place is counted anew. For src="C:/p/a.png"
        // at position 0 the value starts at 5; the mark "[VDK_IMAGE/1A2B3C4D.png]" has 24
        // characters, so the search goes on at 5 + 24 + 1 = 30, behind the closing quote.
        from = start + placeholder.size() + 1;
    }
}

// Copies the picture to the temporary folder under a name made from its checksum and returns the
// mark for it. A checksum of 1A2B3C gives "001A2B3C.png"; only the hex digits are raised to
// capitals, the suffix keeps its case. An empty result tells the caller to leave the src alone.
QString TVdkPhrase::AddHTMLImage(const QString& fileName)
{
    const QString folder = TempFolder();
    if (folder.isEmpty() || !vdk::EnsurePrivateFolder(folder))
        return QString();
    const QString suffix = QFileInfo(fileName).suffix();
    // Equal pictures get equal names and are kept once.
    const QString name = QStringLiteral("%1").arg(vdk::CRC32OfFile(fileName), 8, 16, QChar(u'0')).toUpper()
                         + (suffix.isEmpty() ? QString() : u'.' + suffix);
    if (!Ext().HTMLFiles.contains(name)) {
        const QString target = folder + name;
        // The source may already be the target, when the HTML comes from HTMLText. An existing
        // file of that name is taken to hold the same picture and is not copied again.
        if (QFileInfo(target).absoluteFilePath() != QFileInfo(fileName).absoluteFilePath() && !QFile::exists(target))
            QFile::copy(fileName, target);
        Mut().HTMLFiles.append(name);
    }
    return kImagePrefix + name + u']';
}

// Returns false for a missing picture, an extension without decoder or undecodable bytes; the
// caller's image is then left untouched, as it is assigned only after success.
bool TVdkPhrase::LoadGraphic(QImage& image) const
{
    static const QHash<QString, const char*> formats = {
        {QStringLiteral(".bmp"), "BMP"}, {QStringLiteral(".jpg"), "JPEG"}, {QStringLiteral(".jpeg"), "JPEG"},
        {QStringLiteral(".gif"), "GIF"}, {QStringLiteral(".png"), "PNG"}};
    // Metafiles (.wmf, .emf) have no decoder here: their bytes are kept, not drawn.
    const auto it = formats.constFind(Ext().GraphicExt.toLower());
    if (it == formats.constEnd() || Ext().Graphic.isEmpty())
        return false;
    QImage loaded;
    if (!loaded.loadFromData(Ext().Graphic, *it))
        return false;
    image = loaded;
    return true;
}

// Returns the first match and its kind: 0 mail address, 1 web address, 2 and 3 file paths with a
// drive letter. Without a match the result is empty and urlType is not written, so callers must
// test the result first.
QString TVdkPhrase::FindURL(TURLType& urlType)
{
    const QString plain = GetPlainText(false);
    if (plain.isEmpty())
        return QString();
    const QString open = QStringLiteral("{#"), close = QStringLiteral("}");
    const QString bare = vdk::RemoveBracketMarks(plain, open, close);
    struct Rule {
        TURLType type;
        const char* pattern;
    };
    // "[\w.-]" in place of "[\w-\.]", which PCRE2 refuses as an invalid range.
    static const Rule rules[] = {
        {0, R"((?i)[\w.-]+@([\w-]+\.)+[\w-]{2,4})"},
        {1, R"((?i)(http\://|ftp\://|www\.|\w)[a-zA-Z0-9\-\.]+\.[a-zA-Z]{2,4}(/\S*)?)"},
        {2, R"(([a-zA-Z]:)(\\(\w[\w ]*.*))+\.[a-zA-Z]{2,4})"},
        {3, R"(^([a-zA-Z]:)(\\(\w[\w ]*.*))+)"},
    };
    // The order matters: the web rule also accepts a host without "http" or "www", so it would
    // take the host part of a mail address if it came first.
    for (const Rule& r : rules) {
        try {
            // The mail rule starts from the unstripped text, because NormalizeEmailAtDot has to
            // run before the bracket marks are removed.
            const QString subject = r.type == 0 ? vdk::RemoveBracketMarks(vdk::NormalizeEmailAtDot(plain), open, close) : bare;
            const TRegEx re(QString::fromLatin1(r.pattern));
            const TRegExMatch m = re.Match(subject);
            const QString found = m.HasMatch() ? m.Captured(0) : QString();
            if (!found.isEmpty()) {
                urlType = r.type;
                return found;
            }
        } catch (const EVdkException&) {
            // An error in one rule ends the whole search; the remaining rules are not tried.
            return QString();
        }
    }
    return QString();
}

QString TVdkPhrase::GetMenuHint(TExMenuItem* item)
{
    TVdkRootServices* root = Root();
    if (!root || !root->Events().OnPopupItemHint)
        return QString();
    QString hint = GetPlainText(true);
    // A hint that only repeats the caption of the menu item is left out.
    if (item && hint.compare(item->MainCaption(), Qt::CaseInsensitive) == 0)
        return QString();
    root->Events().OnPopupItemHint(this, hint);
    const int maxLen = vdkdata::DataSettings().PopupHintLength();
    // The ellipsis counts towards the length: with a limit of 80, a hint of 100 characters becomes
    // 79 plus "…". Zero or a negative limit means no cutting.
    if (maxLen > 0 && hint.size() > maxLen)
        hint = hint.left(maxLen - 1) + QChar(0x2026);
    return hint;
}

QString TVdkPhrase::DefaultDescription() const
{
    switch (ViewMode()) {
    case 1:
        return Translator().TranslateStr(1002);
    case 3:
    case 5:
        return Translator().TranslateStr(999);
    case 4:
        return Translator().TranslateStr(1017);
    default:
        return Translator().TranslateStr(1001);
    }
}

// Contents pass through SetDataStream, so the copy draws its own entry names and collects the HTML
// pictures into its own list. Data of another class leaves the contents alone; the base part is
// assigned in both cases.
void TVdkPhrase::Assign(TCustomVdkData* data)
{
    if (auto* p = dynamic_cast<TVdkPhrase*>(data)) {
        const QByteArray picture = p->Ext().Graphic, document = p->Ext().OLE;
        SetDataStream(p->GetPlainText(false), p->RichText(), p->HTMLText(), &picture, &document, p->Ext().GraphicExt,
                      p->Ext().ImageFileName);
    }
    TCustomVdkPhrase::Assign(data);
}

// Besides returning the XML it writes the embedded bytes to the file's archive when that is open,
// so a call during saving has an effect outside the string.
QString TVdkPhrase::GenXMLNode(bool IncludePermissions)
{
    ReadContent();
    QString s = QStringLiteral("<phrase>") + TVdkData::GenXMLNode(IncludePermissions);
    // A plain text equal to the description is left out to save space. On reading, the closing
    // element finds no "text" and takes the description again. A rich phrase always writes it,
    // since that fallback does not apply when other contents are present.
    if (const QString plain = fPlainText.Get(); Description() != plain || IsRichPhrase())
        s += WriteXMLTag(QStringLiteral("text"), plain, true, true, true);
    if (!Ext().RichText.isEmpty())
        s += WriteXMLTag(QStringLiteral("rtf"), Ext().RichText, true, true, true);
    if (!Ext().HTMLText.isEmpty())
        s += WriteXMLTag(QStringLiteral("html"), Ext().HTMLText, true, true, true);
    if (!Ext().GraphicFile.isEmpty()) {
        s += WriteXMLTag(QStringLiteral("imgpath"), Ext().GraphicFile, true, true, true);
        s += WriteXMLTag(QStringLiteral("imgformat"), Ext().GraphicExt, true, true, true);
        if (!Ext().ImageFileName.isEmpty())
            s += WriteXMLTag(QStringLiteral("imgfile"), Ext().ImageFileName, true, true, true);
    }
    if (!Ext().OLEFile.isEmpty())
        s += WriteXMLTag(QStringLiteral("olepath"), Ext().OLEFile, true, true, true);
    if (!Ext().HTMLFiles.isEmpty())
        s += WriteXMLTag(QStringLiteral("htmlimages"), Ext().HTMLFiles.join(u'|'), true, true, true);
    // -1 is not written: without the element the kind is derived from the contents again.
    if (fViewMode != -1)
        s += WriteXMLTag(QStringLiteral("viewmode"), QString::number(fViewMode));
    StoreArchiveEntries();
    return s + WriteXMLTag(QStringLiteral("phrase"), QString(), false, true);
}

// Picture and document come from memory, the HTML pictures from the temporary folder. A file that
// is missing there, unreadable or empty is left out without an error, so that folder must still be
// filled when the phrase is saved.
void TVdkPhrase::StoreArchiveEntries()
{
    TPhraseFileSide* file = FileSide();
    if (!file || !file->ArchiveOpen())
        return;
    if (!Ext().GraphicFile.isEmpty() && !Ext().GraphicExt.isEmpty() && !Ext().Graphic.isEmpty())
        file->WriteArchiveEntry(Ext().GraphicFile, Ext().Graphic);
    if (!Ext().OLEFile.isEmpty() && !Ext().OLE.isEmpty())
        file->WriteArchiveEntry(Ext().OLEFile, Ext().OLE);
    for (const QString& name : std::as_const(Ext().HTMLFiles)) {
        if (!vdkdata::IsBareFileName(name))
            continue;
        QFile f(TempFolder() + name);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            if (!bytes.isEmpty())
                file->WriteArchiveEntry(kHTMLImageEntry + name, bytes);
        }
    }
}

// Fetches the bytes belonging to the names read before, so it can run only after the name
// elements. An entry that cannot be read leaves its field unchanged.
void TVdkPhrase::ExtractArchiveEntries()
{
    // Only a phrase with entries of its own asks the file for its archive.
    if (Ext().GraphicFile.isEmpty() && Ext().OLEFile.isEmpty() && Ext().HTMLFiles.isEmpty())
        return;
    TPhraseFileSide* file = FileSide();
    if (!file || !file->ArchiveOpen())
        return;
    QByteArray bytes;
    if (!Ext().GraphicFile.isEmpty() && !Ext().GraphicExt.isEmpty() && file->ReadArchiveEntry(Ext().GraphicFile, bytes))
        Mut().Graphic = bytes;
    // HTML pictures are written to disk as plain files, so this is done only when the user may
    // read the phrase.
    if (!Ext().HTMLFiles.isEmpty() && CheckCanRead() && !TempFolder().isEmpty() && vdk::EnsurePrivateFolder(TempFolder()))
        for (const QString& name : std::as_const(Ext().HTMLFiles)) {
            // Entry names come from the archive's author: never a path out of the folder.
            if (!vdkdata::IsBareFileName(name) || !file->ReadArchiveEntry(kHTMLImageEntry + name, bytes))
                continue;
            QFile out(TempFolder() + name);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(bytes);
        }
    if (!Ext().OLEFile.isEmpty() && file->ReadArchiveEntry(Ext().OLEFile, bytes))
        Mut().OLE = bytes;
}

// Decodes by file version: mode 0 uses escaped text, modes 1 and 2 scrambled text, later ones the
// encoding of DecodeXMLValue. In modes 0 to 2 the Compressed flag chooses the inflating branch, so
// the "compressed" element has to come before the texts.
QString TVdkPhrase::DecodeContent(const QString& tag, const QString& text) const
{
    const int mode = vdkdata::TextDecodeMode(FileVersion());
    // Only the scrambled forms of old files need the key.
    const auto key = [] { return vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword); };
    const bool html = tag == u"html";
    switch (mode) {
    case 0:
        return Compressed ? vdkdata::InflateText(DecodeXMLValue(text)) : UnescapeXMLText(text);
    case 1:
        // In mode 1 the HTML is stored unscrambled, as in mode 0, while the other texts are
        // scrambled.
        if (html)
            return Compressed ? vdkdata::InflateText(DecodeXMLValue(text)) : UnescapeXMLText(text);
        return Compressed ? vdkdata::InflateText(vdk::UnscrambleBase64Ansi(text, key()))
                          : vdk::UnscrambleBase64Ansi(text, key());
    case 2:
        // Mode 2 scrambles HTML too, and its uncompressed texts use a different scrambling from
        // its compressed ones.
        return Compressed ? vdkdata::InflateText(vdk::UnscrambleBase64Ansi(text, key()))
                          : vdk::UnscrambleXorBase64(text, key());
    default:
        // Compressed is ignored here: such texts are not inflated.
        return DecodeXMLValue(text);
    }
}

namespace {

// The elements TVdkPhrase reads itself, found like the trigger elements: by
// length first, then among the few names of that length.
enum class TPhraseTag { Other, Compressed, Text, Rtf, Html, Metafile, ImgFile, ImgPath, ImgFormat, OlePath,
                        HtmlImages, ViewMode, Phrase };

// Names are compared exactly, case included. "rtf" meets one candidate of length 3, "text" two of
// length 4; an empty or unknown name gives Other. The table is built once, on the first call.
TPhraseTag PhraseTagOf(const QString& name)
{
    struct TEntry { QString name; TPhraseTag tag; };
    // The length of "compressed" and "htmlimages". A longer name added to the table needs a larger
    // value here, or the grouping writes past the array.
    constexpr qsizetype kLongest = 10;
    static const std::array<std::vector<TEntry>, kLongest + 1> byLength = [] {
        const std::vector<TEntry> all{
            {QStringLiteral("compressed"), TPhraseTag::Compressed}, {QStringLiteral("text"), TPhraseTag::Text},
            {QStringLiteral("rtf"), TPhraseTag::Rtf},               {QStringLiteral("html"), TPhraseTag::Html},
            {QStringLiteral("metafile"), TPhraseTag::Metafile},     {QStringLiteral("imgfile"), TPhraseTag::ImgFile},
            {QStringLiteral("imgpath"), TPhraseTag::ImgPath},       {QStringLiteral("imgformat"), TPhraseTag::ImgFormat},
            {QStringLiteral("olepath"), TPhraseTag::OlePath},       {QStringLiteral("htmlimages"), TPhraseTag::HtmlImages},
            {QStringLiteral("viewmode"), TPhraseTag::ViewMode},     {QStringLiteral("phrase"), TPhraseTag::Phrase},
        };
        std::array<std::vector<TEntry>, kLongest + 1> groups;
        for (const TEntry& e : all)
            groups[size_t(e.name.size())].push_back(e);
        return groups;
    }();
    const qsizetype length = name.size();
    if (length > kLongest)
        return TPhraseTag::Other;
    for (const TEntry& e : byLength[size_t(length)]) {
        if (std::memcmp(e.name.constData(), name.constData(), size_t(length) * sizeof(QChar)) == 0)
            return e.tag;
    }
    return TPhraseTag::Other;
}

} // namespace

// Receives each element with its text; the closing "phrase" comes last and completes the object.
// Fields are set directly, without rights checks or DoModified, as loading is not an edit.
// Elements unknown here go to the base class.
void TVdkPhrase::OnDataTag(const QString& TagName, const QString& TagText)
{
    const auto plainDecoded = [&] {
        return vdkdata::TextDecodeMode(FileVersion()) > 2 ? DecodeXMLValue(TagText) : UnescapeXMLText(TagText);
    };
    switch (PhraseTagOf(TagName)) {
    case TPhraseTag::Compressed:
        Compressed = vdkdata::StrToBoolDef(TagText, false);
        break;
    case TPhraseTag::Text:
        // Texts of current files are Base64 of UTF-8, most of them ASCII.
        if (vdkdata::TextDecodeMode(FileVersion()) >= 3)
            fPlainText.SetUtf8(DecodeXMLValueBytes(TagText));
        else
            fPlainText = DecodeContent(TagName, TagText);
        // Separates an empty "text" element from a missing one: only a missing one is later filled
        // from the description.
        PlainTagFound = true;
        UpdatePasteType();
        break;
    case TPhraseTag::Rtf:
        Mut().RichText = DecodeContent(TagName, TagText);
        UpdatePasteType();
        break;
    case TPhraseTag::Html:
        Mut().HTMLText = DecodeContent(TagName, TagText);
        UpdatePasteType();
        break;
    case TPhraseTag::Metafile: {
        const QString trimmed = TagText.trimmed();
        if (trimmed.isEmpty()) {
            if (fExtra) fExtra->Graphic.clear();
        } else {
            const QString decoded = DecodeXMLValue(trimmed);
            // This element carries the picture bytes inline instead of naming an archive entry.
            // Extension and entry name are therefore made up here; without them Metafile() would
            // be false and the picture would not be saved.
            Mut().Graphic = vdk::TextToAnsi(Compressed ? vdkdata::InflateText(decoded) : decoded);
            Mut().GraphicExt = QStringLiteral(".wmf");
            Mut().GraphicFile = NewEmbeddedFileName(Ext().GraphicExt);
        }
        UpdatePasteType();
        break;
    }
    case TPhraseTag::ImgFile:
        Mut().ImageFileName = plainDecoded();
        break;
    case TPhraseTag::ImgPath:
        Mut().GraphicFile = plainDecoded();
        break;
    case TPhraseTag::ImgFormat:
        Mut().GraphicExt = plainDecoded();
        break;
    case TPhraseTag::OlePath:
        Mut().OLEFile = plainDecoded();
        break;
    case TPhraseTag::HtmlImages: {
        const QString list = plainDecoded();
        // Splitting an empty string would give a list with one empty name, hence the separate
        // case.
        Mut().HTMLFiles = list.isEmpty() ? QStringList() : list.split(u'|');
        break;
    }
    case TPhraseTag::ViewMode: {
        bool ok = false;
        const int v = TagText.trimmed().toInt(&ok);
        if (!ok)
            throw EVdkDataError(QStringLiteral("View mode \"%1\" is not a number").arg(TagText.trimmed().left(20)));
        // 255 is how -1 is stored; a value outside the kinds derives the kind from the content.
        fViewMode = v >= 0 && v <= 5 ? static_cast<TPhraseViewMode>(v) : -1;
        // fViewMode was set directly because SetViewMode would delete contents already read and
        // mark the phrase as modified; only the icon has to follow.
        UpdateViewIcon();
        break;
    }
    case TPhraseTag::Phrase:
        if (vdkdata::DataFlags().ImportingQdw) {
            fViewMode = 1;
            UpdateViewIcon();
        }
        // Must come before the test below, as Metafile() needs the picture bytes from the archive.
        // Otherwise a picture phrase would be taken as empty and get its description as text.
        ExtractArchiveEntries();
        if (!PlainTagFound && fPlainText.isEmpty() && Ext().RichText.isEmpty() && Ext().HTMLText.isEmpty() && Ext().OLEFile.isEmpty()
            && !Metafile()) {
            fPlainText = Description();
            UpdatePasteType();
        }
        // Runs again because the bytes just extracted count for the paste type.
        UpdatePasteType();
        CompactExtra();
        TVdkData::OnDataTag(TagName, TagText);
        break;
    case TPhraseTag::Other:
        TVdkData::OnDataTag(TagName, TagText);
        break;
    }
}
