/*
 * Recognises word-processor documents by their bytes and has a replaceable converter turn them
 * into page pictures or other formats. A work object answers from results kept under SHA-256 keys
 * where it can, and otherwise runs the conversion, normally on a pool of one thread. Answers from
 * pool jobs come back as events queued to the application object. Kept results and waiting
 * callbacks share one state behind a mutex; queued answers hold that state weakly, so one arriving
 * after the work object has gone is dropped. Jobs capture the converter as a plain pointer, so it
 * must outlive them.
 */
#include "platform/DocumentConverter.h"

#include "core/Archive.h"
#include "core/Translator.h"

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace vdk {

namespace {
TDocumentConverter* gConverter = nullptr;
TDocumentOpener* gOpener = nullptr;
TDocumentWork* gWork = nullptr;

// Each value takes the place of the first "%s" still in the text; values beyond the last
// placeholder are ignored.
QString fill(QString text, const QStringList& values)
{
    for (const QString& v : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, v);
    }
    return text;
}
} // namespace

TDocKind SniffDocument(const QByteArray& bytes)
{
    static const QByteArray compound = QByteArray::fromHex("d0cf11e0a1b11ae1");
    if (bytes.startsWith(compound))
        return TDocKind::Doc;
    if (bytes.startsWith("{\\rtf"))
        return TDocKind::Rtf;
    if (!bytes.startsWith("PK\x03\x04"))
        return TDocKind::None;
    // The part names of a ZIP archive stand uncompressed in its directory; an
    // OpenDocument file starts with its "mimetype" entry.
    if (bytes.contains("word/document.xml"))
        return TDocKind::Docx;
    // A ZIP entry header has 30 fixed bytes before the name, so the first entry's name starts at
    // offset 30, and "mimetype" is 8 letters. On shorter input mid() returns fewer bytes and the
    // test fails.
    if (bytes.mid(30, 8) == "mimetype" && bytes.contains("content.xml"))
        return TDocKind::Odt;
    return TDocKind::None;
}

bool IsWordProcessorDocument(const QByteArray& bytes)
{
    const TDocKind kind = SniffDocument(bytes);
    // Only an OpenDocument package needs a look inside; for the other kinds the leading bytes and
    // part names have settled it.
    if (kind != TDocKind::Odt)
        return kind != TDocKind::None;
    try {
        TArchive package = TArchive::FromBytes(bytes);
        package.SetReadLimit(256);
        // A prefix test, so a text template ("...opendocument.text-template") passes too, while
        // "...opendocument.spreadsheet" does not.
        return package.Read("mimetype").startsWith("application/vnd.oasis.opendocument.text");
    } catch (const EVdkException&) {
        // A package that cannot be read counts as no document, so callers need not catch anything.
        return false;
    }
}

QByteArray OfferedDocument(const QStringList& formats, const std::function<QByteArray(const QString&)>& data)
{
    // Best first. LibreOffice puts a selection on the clipboard (and in a
    // drag) as an OpenDocument package of just the selection, under a type
    // that carries parameters after a ";".
    static const char* const kForms[] = {
        "application/x-openoffice-embed-source-xml",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    };
    if (!WordProcessorAvailable())
        return {};
    // The forms are the outer loop, so their order decides and not the order in which the source
    // lists its formats. data is called only for a format whose name matches, and bytes that turn
    // out to be something else let the search go on.
    for (const char* form : kForms)
        for (const QString& format : formats)
            if (format.section(u';', 0, 0).trimmed().compare(QLatin1String(form), Qt::CaseInsensitive) == 0)
                if (QByteArray bytes = data(format); IsWordProcessorDocument(bytes))
                    return bytes;
    return {};
}

QString DocumentExtension(TDocKind kind)
{
    switch (kind) {
    case TDocKind::Doc: return QStringLiteral("doc");
    case TDocKind::Docx: return QStringLiteral("docx");
    case TDocKind::Odt: return QStringLiteral("odt");
    case TDocKind::Rtf: return QStringLiteral("rtf");
    case TDocKind::None: break;
    }
    return {};
}

TDocumentConverter* DocumentConverter()
{
    return gConverter;
}

TDocumentConverter* SetDocumentConverter(TDocumentConverter* converter)
{
    TDocumentConverter* previous = gConverter;
    gConverter = converter;
    return previous;
}

bool WordProcessorAvailable()
{
    return gConverter && gConverter->Available();
}

TDocumentOpener* DocumentOpener()
{
    return gOpener;
}

TDocumentOpener* SetDocumentOpener(TDocumentOpener* opener)
{
    TDocumentOpener* previous = gOpener;
    gOpener = opener;
    return previous;
}

QString ConversionMessage(const TConversion& conversion)
{
    const TFTLanguage& t = Translator();
    switch (conversion.Error) {
    case ceNoConverter: return t.TranslateStr(5400);
    // The limit is kept in milliseconds and told in seconds: 60000 / 1000 gives "60".
    case ceTimeout: return fill(t.TranslateStr(5401), {QString::number(TDocumentWork::kTimeoutMs / 1000)});
    case ceEmpty: return t.TranslateStr(5403);
    case ceFailed: return fill(t.TranslateStr(5402), {conversion.Detail});
    default: return {};
    }
}

// Lock guards Previews, Kept and Waiting. Previews holds 24 pictures at the default cost of 1 and
// drops the least recently used; Waiting has an entry for each document whose preview is under
// way, with the callbacks to answer.
struct TDocumentWork::TState {
    QMutex Lock;
    QCache<QByteArray, QImage> Previews{24};
    QHash<QByteArray, QByteArray> Kept;
    QHash<QByteArray, QList<std::function<void(const QImage&, const TConversion&)>>> Waiting;
    QThreadPool Pool;
    bool Alive = true;
};

TDocumentWork::TDocumentWork(QObject* parent) : QObject(parent), fState(std::make_shared<TState>())
{
    // One word processor at a time: its profile cannot be shared by two.
    fState->Pool.setMaxThreadCount(1);
}

// Waits for the pool, so no job outlives this object; answers already queued find the state gone
// and do nothing. Clearing gWork makes DocumentWork() fall back to the program's own object
// instead of a dangling pointer.
TDocumentWork::~TDocumentWork()
{
    fState->Alive = false;
    fState->Pool.waitForDone();
    if (gWork == this)
        gWork = nullptr;
}

QByteArray TDocumentWork::Hash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QImage TDocumentWork::CachedPreview(const QByteArray& document) const
{
    QMutexLocker lock(&fState->Lock);
    const QImage* image = fState->Previews.object(Hash(document));
    // The cache owns the image and may delete it on a later insert, so the copy is made while the
    // lock is still held.
    return image ? *image : QImage();
}

// Waiting is left alone: previews under way still answer their callbacks, and their pictures enter
// the cache afterwards.
void TDocumentWork::ClearCache()
{
    QMutexLocker lock(&fState->Lock);
    fState->Previews.clear();
    fState->Kept.clear();
}

void TDocumentWork::Preview(const QByteArray& document,
                            const std::function<void(const QImage&, const TConversion&)>& done)
{
    const QByteArray key = Hash(document);
    {
        QMutexLocker lock(&fState->Lock);
        if (const QImage* image = fState->Previews.object(key)) {
            const QImage copy = *image;
            // Unlocked before the call because done may come back into this object, and the mutex
            // is not recursive.
            lock.unlock();
            done(copy, TConversion());
            return;
        }
        // A second request for a document already being converted only adds its callback. Lookup
        // and insert happen under one lock, so two callers cannot both start the job.
        auto pending = fState->Waiting.find(key);
        if (pending != fState->Waiting.end()) {
            pending->append(done);
            return;
        }
        fState->Waiting.insert(key, {done});
    }
    TDocumentConverter* converter = DocumentConverter();
    const QString ext = DocumentExtension(SniffDocument(document));
    std::weak_ptr<TState> weak = fState;
    QPointer<QObject> receiver(this);
    auto finish = [weak, receiver, key](const QImage& image, const TConversion& result) {
        std::shared_ptr<TState> state = weak.lock();
        if (!state || !state->Alive || !receiver)
            return;
        QList<std::function<void(const QImage&, const TConversion&)>> callbacks;
        {
            QMutexLocker lock(&state->Lock);
            // Failures are not cached, so the next Preview of the same document tries again.
            if (!image.isNull())
                state->Previews.insert(key, new QImage(image));
            // Taking the entry out ends the wait: a callback that asks for the same document again
            // gets the cached picture or starts a new job.
            callbacks = state->Waiting.take(key);
        }
        for (const auto& callback : callbacks)
            callback(image, result);
    };
    // No job is started here; finish runs directly, so the callbacks are answered before Preview
    // returns.
    if (!converter || ext.isEmpty()) {
        TConversion result;
        result.Error = converter ? ceFailed : ceNoConverter;
        if (converter)
            result.Detail = QStringLiteral("not a word-processor document");
        finish(QImage(), result);
        return;
    }
    fState->Pool.start([converter, document, ext, finish, receiver] {
        TConversion result = converter->Convert(document, ext, QStringLiteral("png"), kTimeoutMs);
        QImage image;
        if (result.Ok()) {
            image = QImage::fromData(result.Data, "PNG");
            if (image.isNull()) {
                result.Error = ceFailed;
                result.Detail = QStringLiteral("the page picture could not be read");
            }
        }
        // The callbacks get the decoded image, so the PNG bytes need not travel with the queued
        // result.
        result.Data.clear();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finish, image, result] { finish(image, result); }, Qt::QueuedConnection);
    });
}

namespace {
QByteArray conversionKey(const QByteArray& input, const QString& inputExt, const QString& target)
{
    // The zero bytes keep the parts apart: without them "docx" to "html" and "doc" to "xhtml"
    // would both end in "docxhtml" and share a key.
    return TDocumentWork::Hash(input + '\0' + inputExt.toUtf8() + '\0' + target.toUtf8());
}
} // namespace

bool TDocumentWork::Kept(const QByteArray& input, const QString& inputExt, const QString& target,
                         TConversion& out) const
{
    const QByteArray key = conversionKey(input, inputExt, target);
    QMutexLocker lock(&fState->Lock);
    auto found = fState->Kept.constFind(key);
    if (found == fState->Kept.constEnd())
        return false;
    // Resets error and detail as well, since only successful results are kept; on a miss out stays
    // untouched.
    out = TConversion();
    out.Data = *found;
    return true;
}

void TDocumentWork::Convert(const QByteArray& input, const QString& inputExt, const QString& target, bool keep,
                            QObject* context, std::function<void(const TConversion&)> done)
{
    TConversion kept;
    // A kept result, like a missing converter below, is answered before Convert returns and
    // without looking at context.
    if (keep && Kept(input, inputExt, target, kept)) {
        done(kept);
        return;
    }
    TDocumentConverter* converter = DocumentConverter();
    if (!converter) {
        kept.Error = ceNoConverter;
        done(kept);
        return;
    }
    // An empty key stands for "do not keep"; a real hash is never empty.
    const QByteArray key = keep ? conversionKey(input, inputExt, target) : QByteArray();
    std::weak_ptr<TState> weak = fState;
    QPointer<QObject> receiver(context);
    fState->Pool.start([converter, input, inputExt, target, key, weak, receiver, done] {
        const TConversion result = converter->Convert(input, inputExt, target, kTimeoutMs);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [key, weak, receiver, done, result] {
                const std::shared_ptr<TState> state = weak.lock();
                if (!state || !state->Alive)
                    return;
                // Stored before the receiver is checked, so the work is not lost when context has
                // gone. A null context reads as gone, and done is then not called.
                if (!key.isEmpty() && result.Ok()) {
                    QMutexLocker lock(&state->Lock);
                    // The table is emptied as a whole when full: with 32 results held, the next
                    // insert leaves just one.
                    if (state->Kept.size() >= 32)
                        state->Kept.clear();
                    state->Kept.insert(key, result.Data);
                }
                if (receiver)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

TConversion TDocumentWork::ConvertWaiting(const QByteArray& input, const QString& inputExt, const QString& target,
                                          bool keep)
{
    const QByteArray key = keep ? conversionKey(input, inputExt, target) : QByteArray();
    if (keep) {
        TConversion kept;
        if (Kept(input, inputExt, target, kept))
            return kept;
    }
    TDocumentConverter* converter = DocumentConverter();
    TConversion result;
    if (!converter) {
        result.Error = ceNoConverter;
        return result;
    }
    // Without an application, or on another thread than this object's, no event loop is run; the
    // call simply blocks until the converter returns.
    if (!QCoreApplication::instance() || QThread::currentThread() != thread()) {
        result = converter->Convert(input, inputExt, target, kTimeoutMs);
    } else {
        auto shared = std::make_shared<TConversion>();
        QEventLoop loop;
        // The queued quit may be delivered after this function has returned, for instance when the
        // job finished before the loop started; the guard is null by then.
        QPointer<QEventLoop> loopGuard(&loop);
        auto finished = std::make_shared<std::atomic_bool>(false);
        fState->Pool.start([converter, input, inputExt, target, shared, finished, loopGuard] {
            *shared = converter->Convert(input, inputExt, target, kTimeoutMs);
            // Set after the result is written, so the waiting side reads shared only once it is
            // complete.
            finished->store(true);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [loopGuard] {
                    if (loopGuard)
                        loopGuard->quit();
                },
                Qt::QueuedConnection);
        });
        // The loop can be ended by something other than this job, so the flag decides. User input
        // is held back meanwhile, while timers and other events go on.
        while (!finished->load())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        result = *shared;
    }
    if (keep && result.Ok()) {
        QMutexLocker lock(&fState->Lock);
        if (fState->Kept.size() >= 32)
            fState->Kept.clear();
        fState->Kept.insert(key, result.Data);
    }
    return result;
}

TDocumentWork& DocumentWork()
{
    // The program's object is built at the first call that finds none set, and is reused whenever
    // gWork is null again.
    if (!gWork) {
        static TDocumentWork programWork;
        gWork = &programWork;
    }
    return *gWork;
}

TDocumentWork* SetDocumentWork(TDocumentWork* work)
{
    TDocumentWork* previous = gWork;
    gWork = work;
    return previous;
}

} // namespace vdk
