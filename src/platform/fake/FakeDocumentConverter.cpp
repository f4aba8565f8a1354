/*
 * Stands in for the program's document converter and opener. Each constructor swaps its object in
 * through the global setter and keeps the one it displaced; the destructor puts that back, so
 * nested instances must end in reverse order of creation. A conversion is counted, logged and then
 * answered by the test's own function or by canned data chosen from the target.
 */
#include "platform/fake/FakeDocumentConverter.h"

#include <QBuffer>
#include <QMutex>
#include <QPainter>

namespace vdk {

namespace {
// Shared by all converters and held only while appending to Calls. Calls is public and read
// without it, so look at it only once conversions on other threads have ended.
QMutex gCallsLock;
}

TFakeDocumentConverter::TFakeDocumentConverter() : fPrevious(SetDocumentConverter(this)) {}

TFakeDocumentConverter::~TFakeDocumentConverter()
{
    SetDocumentConverter(fPrevious);
}

QByteArray TFakeDocumentConverter::StandInDocument(const QString& ext)
{
    // The 4 signature bytes and 26 zeros fill the 30-byte fixed part of a zip local header, so the
    // entry name begins at offset 30.
    if (ext == QLatin1String("odt"))
        return QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "mimetypeapplication/vnd.oasis.opendocument.textcontent.xml";
    if (ext == QLatin1String("doc"))
        return QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(64, '\0');
    return QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "word/document.xml";
}

TConversion TFakeDocumentConverter::StandIn(const QByteArray& input, const QString& target)
{
    TConversion result;
    // Only the part before the first colon picks the answer: "txt:Text" gives "txt".
    const QString ext = target.section(u':', 0, 0);
    if (ext == QLatin1String("png")) {
        QImage page(60, 80, QImage::Format_RGB32);
        page.fill(Qt::white);
        // The temporary painter ends with this statement, so painting is finished before the page
        // is saved.
        QPainter(&page).fillRect(10, 10, 40, 8, Qt::black);
        QBuffer buffer(&result.Data);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG");
    } else if (ext == QLatin1String("html")) {
        result.Data = "<html><body><p><b>Bold</b> words</p></body></html>";
    } else if (ext == QLatin1String("txt")) {
        result.Data = "Bold words";
    } else {
        result.Data = StandInDocument(ext);
    }
    (void)input;
    return result;
}

TConversion TFakeDocumentConverter::Convert(const QByteArray& input, const QString& inputExt, const QString& target,
                                            int timeoutMs)
{
    (void)timeoutMs;
    // Counted and logged before Installed is looked at, so a conversion that ends in ceNoConverter
    // shows up too.
    ++fCount;
    {
        QMutexLocker lock(&gCallsLock);
        Calls.append({input, inputExt, target});
    }
    if (!Installed) {
        TConversion missing;
        missing.Error = ceNoConverter;
        return missing;
    }
    return Answer ? Answer(input, inputExt, target) : StandIn(input, target);
}

TFakeDocumentOpener::TFakeDocumentOpener() : fPrevious(SetDocumentOpener(this)) {}

TFakeDocumentOpener::~TFakeDocumentOpener()
{
    SetDocumentOpener(fPrevious);
}

bool TFakeDocumentOpener::Open(const QString& path, QString& error)
{
    Opened.append(path);
    if (Fails) {
        error = QStringLiteral("no word processor");
        return false;
    }
    if (OnOpen)
        OnOpen(path);
    return true;
}

} // namespace vdk
