// The seam to the word processor: turning a document's bytes into another
// format (a page picture, HTML, an empty document, ...) and opening a document
// file in the user's word processor. The Linux forms run LibreOffice headless
// and xdg-open (platform/linux); tests use platform/fake.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vdk {

// The kinds of word-processor document a phrase can hold, told by their bytes.
enum class TDocKind { None, Doc, Docx, Odt, Rtf };
TDocKind SniffDocument(const QByteArray& bytes);
// Whether the bytes are a word-processor document: SniffDocument knows them,
// and an OpenDocument package is a text document (a spreadsheet or drawing
// copied from the office suite comes as the same kind of package).
bool IsWordProcessorDocument(const QByteArray& bytes);
// The word-processor document a clipboard or a drag offers, told by its bytes:
// the office suite's embedded document of a selection, or a document under
// its own type. Empty when there is none, or no word processor to show and
// insert it (WordProcessorAvailable). Data reads one of the formats.
QByteArray OfferedDocument(const QStringList& formats, const std::function<QByteArray(const QString&)>& data);
// "doc", "docx", "odt", "rtf"; empty for None.
QString DocumentExtension(TDocKind kind);

enum TConvertError : int { ceNone = 0, ceNoConverter, ceTimeout, ceFailed, ceEmpty };

struct TConversion {
    int Error = ceNone;
    QByteArray Data;
    QString Detail; // plain words for the log and the message, never the content
    bool Ok() const { return Error == ceNone; }
};

class TDocumentConverter {
public:
    virtual ~TDocumentConverter() = default;
    // Whether a converter is installed now.
    virtual bool Available() = 0;
    // Reads input as a file of inputExt and writes it as target, a
    // LibreOffice target such as "png", "html" or "docx:MS Word 2007 XML";
    // gives up and stops the converter after timeoutMs. Safe on any thread.
    virtual TConversion Convert(const QByteArray& input, const QString& inputExt, const QString& target,
                                int timeoutMs) = 0;
    // The program ends: a conversion running now stops at once (it answers as
    // failed), and later ones are refused.
    virtual void StopAll() {}
};

class TDocumentOpener {
public:
    virtual ~TDocumentOpener() = default;
    // Opens the file in the user's word processor; false with the reason when it cannot start.
    virtual bool Open(const QString& path, QString& error) = 0;
};

// The converter and opener in use; nullptr until the program or a test sets
// them. Setting returns the previous one; the caller keeps ownership.
TDocumentConverter* DocumentConverter();
TDocumentConverter* SetDocumentConverter(TDocumentConverter* converter);
// A converter is set and installed: documents can be shown and inserted.
bool WordProcessorAvailable();
TDocumentOpener* DocumentOpener();
TDocumentOpener* SetDocumentOpener(TDocumentOpener* opener);

// Conversions that are asked for again and again (the preview of a phrase shown
// twice, a phrase inserted twice) are kept by the document's hash; the work
// runs on a pool thread and its answer comes back on the receiver's thread.
class TDocumentWork : public QObject {
public:
    static constexpr int kTimeoutMs = 60000;

    explicit TDocumentWork(QObject* parent = nullptr);
    ~TDocumentWork() override;

    // The first page as a picture. done runs on this object's thread: at once
    // when the picture is kept, later otherwise; never after this object is gone.
    void Preview(const QByteArray& document, const std::function<void(const QImage&, const TConversion&)>& done);
    // The kept picture of that document; null when there is none yet.
    QImage CachedPreview(const QByteArray& document) const;
    // Converts to target off the calling thread while the caller's events go on;
    // answers when done. Kept by hash when keep is set.
    TConversion ConvertWaiting(const QByteArray& input, const QString& inputExt, const QString& target,
                               bool keep = false);
    // Converts to target off the calling thread and returns at once; done runs
    // later on this object's thread, unless context is gone by then. Kept by
    // hash when keep is set.
    void Convert(const QByteArray& input, const QString& inputExt, const QString& target, bool keep,
                 QObject* context, std::function<void(const TConversion&)> done);
    // The kept conversion of that input to target, if there is one.
    bool Kept(const QByteArray& input, const QString& inputExt, const QString& target, TConversion& out) const;
    void ClearCache();

    static QByteArray Hash(const QByteArray& bytes);

private:
    struct TState;
    std::shared_ptr<TState> fState;
};

// The work object of the program; tests may point it at their own.
TDocumentWork& DocumentWork();
TDocumentWork* SetDocumentWork(TDocumentWork* work);

// The message for a conversion that failed, in the user's words.
QString ConversionMessage(const TConversion& conversion);

} // namespace vdk
