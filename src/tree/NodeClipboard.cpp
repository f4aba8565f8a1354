/*
 * Turns tree items into the bytes of a zip archive laid out like a phrase file, and turns such
 * bytes back into items under a folder. Encoding has each item write its XML into one buffer,
 * wraps that in the document header and footer and stores it as the main entry. Decoding opens the
 * archive, parses the document and lets the target folder create an item for each element it
 * accepts. Both directions raise a flag of the data model and keep a transfer archive alive while
 * the items are at work, and both are undone when the scope ends.
 */
#include "tree/NodeClipboard.h"

#include "core/Ansi.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PhraseXMLReader.h"
#include "data/DataFactory.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/TransferArchive.h"

#include <QBuffer>

namespace vdknodeclip {

namespace {

// Sets a flag of the data model for a scope.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : fFlag(flag), fOld(flag) { fFlag = true; }
    // Puts back the earlier value instead of false, so a nested scope does not clear the flag for
    // the outer one. It also runs when an exception leaves the scope.
    ~TFlagScope() { fFlag = fOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

QByteArray Comment()
{
    const QString version = vdk::ProgramVersionStr().section(QLatin1Char('.'), 0, 2);
    const QStringList lines{QString::fromLatin1(vdkpf::FormatVersionText), version, QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    return vdk::TextToAnsi(lines.join(QStringLiteral("\r\n")));
}

[[noreturn]] void RaiseDamaged()
{
    throw EVdkFileError(Translator().TranslateStr(vdkpf::DamagedFileText));
}

} // namespace

QByteArray EncodeNodes(const QList<TCustomVdkData*>& items)
{
    TArchive zip;
    // Comment and password are set before the first entry is added, as the items may write entries
    // of their own while they are saved.
    zip.SetComment(Comment());
    zip.SetPassword(vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8());
    TFlagScope exporting(vdkdata::DataFlags().Exporting);
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    {
        TTransferArchive transfer(vdk::FileOf(items.value(0)), &zip);
        for (TCustomVdkData* item : items) {
            // Items of other files write their entries into the same archive.
            TTransferArchive own(vdk::FileOf(item) == vdk::FileOf(items.value(0)) ? nullptr : vdk::FileOf(item), &zip);
            // Each item appends to the same buffer, so the order of the list becomes the order in
            // the document.
            item->SaveToStream(body, false);
        }
    }
    QString document = GenHeaderXML();
    const QByteArray& bytes = body.data();
    // The buffer holds UTF-16 text, two bytes for each character unit, so 10 bytes become 5. The
    // length is given because the bytes carry no terminating null character.
    document += QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    document += GenFooterXML();
    zip.Add(vdkpf::MainEntryName, EncodeMainEntry(document));
    return zip.ToBytes();
}

// Adds the items after the given one, or at the end of the folder when after is null. Without a
// target the result is an empty list, while unreadable bytes raise EVdkFileError.
QList<TCustomVdkData*> DecodeNodes(const QByteArray& bytes, TCustomVdkFolder* target, TCustomVdkData* after)
{
    QList<TCustomVdkData*> made;
    if (!target)
        return made;
    // The clipboard holds no more than a phrase file may.
    if (bytes.size() > vdkpf::MaxDocumentBytes() || !bytes.startsWith("PK"))
        RaiseDamaged();
    // Owns both the archive and the document. The transfer and the buffer below point into it, so
    // it has to be declared before them and outlive them.
    TOpenedPhraseArchive opened = OpenPhraseArchive(bytes);
    TCustomVdkFile* file = vdk::FileOf(target);
    TTransferArchive transfer(file, &opened.Archive);
    TFlagScope importing(vdkdata::DataFlags().Importing);
    const TAddMode oldMode = target->AddMode();
    TCustomVdkData* const oldAfter = target->AddAfter();
    target->SetAddMode(after ? TAddMode::amInsert : TAddMode::amAdd);
    target->SetAddAfter(after);
    const int countBefore = target->Count();
    // Gives the folder its own add mode and position back on return as well as on an exception.
    // Otherwise later additions would land where this paste left off.
    struct TRestore {
        TCustomVdkFolder* target;
        TAddMode mode;
        TCustomVdkData* after;
        ~TRestore()
        {
            target->SetAddMode(mode);
            target->SetAddAfter(after);
        }
    } restore{target, oldMode, oldAfter};
    bool inDocument = false;
    QBuffer buffer(&opened.Document);
    buffer.open(QIODevice::ReadOnly);
    try {
        const TXMLParseResult result = ParseXMLStream(
            buffer,
            [&](PXMLTag tag) {
                // Only the items right inside the document's element become
                // nodes (their own elements go to them); a file, the library's
                // elements and anything unknown are skipped whole.
                if (!inDocument) {
                    inDocument = tag->Name == u"phrases";
                    return;
                }
                const TVdkDataType code = vdkdata::DataTypeOfElement(tag->Name);
                if (code == 0 || vdkdt::IsFileType(code)) {
                    tag->TagEvent = nullptr;
                    tag->DataEvent = nullptr;
                    return;
                }
                // OnTag may decline an element, so a new node is recognised by the grown count.
                // When inserting, it is found through AddAfter, which has moved on to the new node
                // by then; this also keeps several pasted items in their order.
                const int before = target->Count();
                target->OnTag(tag);
                if (target->Count() > before)
                    made.append(after ? target->AddAfter() : target->LastChild());
            },
            [](const QString&, const QString&) {});
        // Errors inside single elements are just logged, and the items that could be read stay.
        if (result.HandlerErrors > 0)
            DebugLog().Add(QStringLiteral("Pasted items: %1 elements could not be read").arg(result.HandlerErrors),
                           true, TLogger::Data);
    } catch (const EVdkException&) {
        // A half-read paste is taken back whole: nothing of a damaged copy stays.
        for (TCustomVdkData* item : std::as_const(made))
            if (item->ParentData() == target)
                item->Delete(true);
        if (target->Count() != countBefore)
            made.clear();
        // Whatever the reader reported, the caller sees the one message about a damaged file.
        RaiseDamaged();
    }
    return made;
}

} // namespace vdknodeclip
