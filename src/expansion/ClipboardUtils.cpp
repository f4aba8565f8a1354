/*
 * Turns phrase content into clipboard formats and back, and borrows the clipboard for an
 * insertion. The order is SaveClipboard, then SetDataToClipboard or AdoptCopy, then one of the two
 * restores, with fSaved, fOwn and fGeneration carrying the state between them. Both restores ask
 * TPasteWatch when the target is done and leave the writing to restoreNow. Waiting serves events,
 * so other members can be entered meanwhile; a restore therefore compares the generation it noted
 * before its wait. Inside the program RTF and HTML are text with one byte per character.
 */
#include "expansion/ClipboardUtils.h"

#include "core/Ansi.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "platform/DocumentConverter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QMimeData>
#include <QStringDecoder>
#include <QThread>
#include <cstring>
#include <optional>

namespace vdk {
namespace {

const QString kPlain = QStringLiteral("text/plain");
const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kPng = QStringLiteral("image/png");

// Phrase RTF and HTML hold their bytes one per character; a text that cannot be
// such bytes is real Unicode and goes out as UTF-8 instead of losing characters.
QByteArray bytesOf(const QString& text)
{
    if (std::optional<QByteArray> bytes = TextToAnsiExact(text))
        return *bytes;
    return text.toUtf8();
}

// Clipboard text may end in zero bytes, C style, which would otherwise become characters of the
// string. The whole run goes, not just one.
QByteArray withoutTrailingNul(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

// text/html from other programs is UTF-8, or UTF-16 with a byte-order mark.
QString decodeHtml(const QByteArray& bytes)
{
    // Zero bytes are not stripped here: in little-endian UTF-16 a closing '>' is 3E 00, and losing
    // the 00 would break it. The decoder takes the byte order from the mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Default);
        return QString(decoder(bytes));
    }
    return QString::fromUtf8(withoutTrailingNul(bytes));
}

// Serves events while waiting, so that the clipboard owner and our own
// selection can answer; true when the condition held in time.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition gets one last look, since the events just served may have met it. A
        // handler that runs long can push this test past the limit.
        if (timer.elapsed() >= timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void logFailure(const QString& context, const QString& message, int code)
{
    // arg belongs to the last literal alone, so a percent sign in the message is not taken for a
    // place to fill in.
    DebugLog().Add(context + QStringLiteral(": ") + message + QStringLiteral("\r\nErrorCode: #%1").arg(code), false,
                   TLogger::Data);
}

TClipboardServices*& current()
{
    static TClipboardServices* services = nullptr;
    return services;
}

// Reads the forms of one source (the clipboard or dragged data).
void readForms(const QStringList& formats, const std::function<QByteArray(const QString&)>& data, QString& Plain,
               QString& RTF, QString& HTML, bool WithFormats)
{
    for (const QString& f : {kPlainUtf8, kPlain}) {
        if (formats.contains(f)) {
            Plain = QString::fromUtf8(withoutTrailingNul(data(f)));
            break;
        }
    }
    if (!WithFormats)
        return;
    if (!Plain.isEmpty()) {
        for (const QString& f : {ClipboardFormats().RTF, QStringLiteral("application/rtf")}) {
            if (formats.contains(f)) {
                RTF = AnsiToText(withoutTrailingNul(data(f)));
                break;
            }
        }
    }
    if (formats.contains(ClipboardFormats().HTML)) {
        const QString fragment = ExtractHtmlFragment(decodeHtml(data(ClipboardFormats().HTML)));
        // Back to the stored form: é is encoded as C3 A9, and AnsiToText makes two characters of
        // those bytes.
        HTML = AnsiToText(fragment.toUtf8());
    }
}

} // namespace

QString RegisterClipboardFormat(const QString& name)
{
    static const struct {
        const char* name;
        const char* mime;
    } kTypes[] = {
        {"Rich Text Format", "text/rtf"},
        {"HTML Format", "text/html"},
        {"XML Format", "application/xml"},
        {"Vondraskellin Clipboard Ping", "application/x-vondraskellin-clipboard-ping"},
    };
    for (const auto& t : kTypes)
        if (name == QLatin1String(t.name))
            return QString::fromLatin1(t.mime);
    throw EVdkClbError(QStringLiteral("Could not register clipboard format!"));
}

const TClipboardFormatNames& ClipboardFormats()
{
    static const TClipboardFormatNames names{
        RegisterClipboardFormat(QStringLiteral("Rich Text Format")),
        RegisterClipboardFormat(QStringLiteral("HTML Format")),
        RegisterClipboardFormat(QStringLiteral("XML Format")),
        RegisterClipboardFormat(QStringLiteral("Vondraskellin Clipboard Ping")),
    };
    return names;
}

namespace {

const QByteArray kStartMark = "<!--StartFragment-->";
const QByteArray kEndMark = "<!--EndFragment-->";

// Where the tag <name ...> opens in the lower-cased text, from `from` on; -1 when absent.
qsizetype findTag(const QByteArray& lower, const char* name, qsizetype from = 0)
{
    const QByteArray open = QByteArray("<") + name;
    for (qsizetype at = lower.indexOf(open, from); at >= 0; at = lower.indexOf(open, at + 1)) {
        const qsizetype next = at + open.size();
        // The name must end here, so a search for head passes over a header tag. A tag cut off by
        // the end of the text counts as found.
        if (next >= lower.size() || std::strchr(" \t\r\n/>", lower.at(next)))
            return at;
    }
    return -1;
}

// A whole page (a phrase made by an editor keeps one) gets the fragment marks
// inside its own body instead of being put into a second page, and says that
// its bytes are UTF-8 when it does not say so itself.
QByteArray pageOfDocument(QByteArray page)
{
    // Positions are found in the lower-cased copy and used in page itself, which works because
    // toLower changes ASCII letters only and keeps the length.
    QByteArray lower = page.toLower();
    const qsizetype body = findTag(lower, "body");
    const qsizetype bodyOpenEnd = body < 0 ? -1 : lower.indexOf('>', body);
    if (bodyOpenEnd < 0)
        return QByteArray();
    // Only the part before the body is searched, so the word charset in the visible text does not
    // pass for a declaration.
    if (!lower.left(body).contains("charset")) {
        const QByteArray meta = "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">";
        const qsizetype head = findTag(lower, "head");
        const qsizetype headOpenEnd = head < 0 || head > body ? -1 : lower.indexOf('>', head);
        if (headOpenEnd >= 0)
            page.insert(headOpenEnd + 1, meta);
        else
            page.insert(body, "<head>" + meta + "</head>");
        // The insertion moved everything behind it, so the copy is made anew before start and end
        // are looked up.
        lower = page.toLower();
    }
    if (lower.contains(kStartMark.toLower()) && lower.contains(kEndMark.toLower()))
        return page;
    const qsizetype start = lower.indexOf('>', findTag(lower, "body")) + 1;
    // Without a closing body tag the end falls back to the closing html tag, then to the end of
    // the page. A failed search gives -1, which is below start.
    qsizetype end = lower.lastIndexOf("</body");
    if (end < start)
        end = lower.lastIndexOf("</html");
    if (end < start)
        end = page.size();
    // The end mark goes in first: inserting at the later place leaves start valid, while the other
    // order would shift end by the length of the start mark.
    page.insert(end, kEndMark);
    page.insert(start, kStartMark);
    return page;
}

// A marker's place in the page, case as other programs may write it.
qsizetype markAt(const QByteArray& page, const QByteArray& mark, bool last)
{
    const QByteArray lower = page.toLower();
    return last ? lower.lastIndexOf(mark.toLower()) : lower.indexOf(mark.toLower());
}

// The picture as an HTML fragment that carries it in its address.
QByteArray pictureHtml(const QByteArray& png, QSize size)
{
    return "<img src=\"data:image/png;base64," + png.toBase64() + "\" width=\"" + QByteArray::number(size.width())
           + "\" height=\"" + QByteArray::number(size.height()) + "\">";
}

} // namespace

QByteArray BuildClipboardHtml(const QByteArray& fragment)
{
    // The header has a fixed length: its offsets are eight digits each.
    constexpr qsizetype kHeader = 97;
    const QByteArray page = ClipboardHtmlPage(fragment);
    // The five header lines take 13 + 20 + 18 + 24 + 22 = 97 bytes; padding with zeros keeps short
    // numbers at the same width.
    const auto num = [](qsizetype n) { return QByteArray::number(qlonglong(n)).rightJustified(8, '0'); };
    // Offsets count bytes from the start of the header. For the fragment abc the page has 207
    // bytes, with the start mark at 152 and the end mark at 175: StartFragment is 97 + 152 + 20 =
    // 269, EndFragment 97 + 175 = 272 and EndHTML 304.
    const qsizetype startFragment = kHeader + markAt(page, kStartMark, false) + kStartMark.size();
    const qsizetype endFragment = kHeader + markAt(page, kEndMark, true);
    QByteArray html;
    html.reserve(kHeader + page.size());
    html += "Version:1.0\r\n";
    html += "StartHTML:" + num(kHeader) + "\r\n";
    html += "EndHTML:" + num(kHeader + page.size()) + "\r\n";
    html += "StartFragment:" + num(startFragment) + "\r\n";
    html += "EndFragment:" + num(endFragment) + "\r\n";
    html += page;
    return html;
}

QByteArray ClipboardHtmlPage(const QByteArray& fragment)
{
    QByteArray page = pageOfDocument(fragment);
    if (!page.isEmpty())
        return page;
    // 204 is the exact length of the wrapper: 62 for the doctype, 90 up to and including the body
    // tag, 38 for the two marks and 14 for the closing tags.
    page.reserve(fragment.size() + 204);
    page += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    page += "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>";
    page += kStartMark + fragment + kEndMark;
    page += "</body></html>";
    return page;
}

QString ExtractHtmlFragment(const QString& clipboardHtml)
{
    const QLatin1StringView startMark("<!--startfragment-->");
    qsizetype end = clipboardHtml.indexOf(QLatin1StringView("<!--endfragment-->"), 0, Qt::CaseInsensitive);
    // A page from Word is kept from its html tag on, because its head holds the styles that the
    // body refers to. Only the start mark is cut out.
    if (clipboardHtml.contains(QLatin1StringView("content=word.document"), Qt::CaseInsensitive)) {
        qsizetype start = clipboardHtml.indexOf(QLatin1StringView("<html"), 0, Qt::CaseInsensitive);
        if (start < 0)
            start = 0;
        if (end < start)
            end = clipboardHtml.size();
        QString fragment = clipboardHtml.mid(start, end - start);
        const qsizetype mark = fragment.indexOf(startMark, 0, Qt::CaseInsensitive);
        if (mark >= 0)
            fragment.remove(mark, startMark.size());
        return fragment;
    }
    const qsizetype mark = clipboardHtml.indexOf(startMark, 0, Qt::CaseInsensitive);
    const qsizetype start = mark < 0 ? 0 : mark + startMark.size();
    // A missing end mark gives -1, and one before the start cannot be used either: in both cases
    // the text runs to its end.
    if (end < start)
        end = clipboardHtml.size();
    return clipboardHtml.mid(start, end - start);
}

void ExtractHtmlBody(QString& html)
{
    qsizetype body = html.indexOf(QLatin1StringView("<BODY>"));
    if (body < 0)
        body = html.indexOf(QLatin1StringView("<body>"));
    QString text = body >= 0 ? html.mid(body + 6) : html;
    qsizetype close = text.indexOf(QLatin1StringView("</BODY"));
    if (close < 0)
        close = text.indexOf(QLatin1StringView("</body"));
    if (close >= 0)
        text.truncate(close);
    // The cut text is stored first, so it stays in place when the decoding below does not succeed.
    html = text;
    const std::optional<QByteArray> bytes = TextToAnsiExact(text);
    if (!bytes)
        return; // already real Unicode
    // Two characters holding C3 A9 become one é. A single invalid sequence rejects the whole
    // decoding, so the result is never a mixture.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(*bytes);
    if (!decoder.hasError() && !decoded.isEmpty())
        html = decoded;
}

// Asking for the formats here makes a failed registration show at construction. The clipboard is
// kept by reference and must outlive this object; fTimers takes waiting timers down with it.
TClipboardServices::TClipboardServices(TClipboard& clipboard)
    : fClipboard(clipboard), fTimers(std::make_unique<QObject>())
{
    ClipboardFormats();
}

bool TClipboardServices::WaitForClipboard()
{
    return pumpUntil([this] { return !fClipboard.Busy(); }, WaitTimeoutMs);
}

TClipboardContent TransferContent(const QString& Plain, const QString& RTF, const QString& HTML, const QImage& Picture)
{
    TClipboardContent content;
    // Fields that take formatted text but no bare picture get the picture inside HTML.
    QByteArray html = bytesOf(HTML);
    // The PNG bytes serve twice: as a format of their own and, when there is no HTML, inside an
    // image tag. If the saving fails, the text forms still go out.
    if (!Picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (Picture.save(&buffer, "PNG")) {
            content.append({kPng, png});
            if (html.isEmpty())
                html = pictureHtml(png, Picture.size());
        }
    }
    if (!RTF.isEmpty())
        content.append({ClipboardFormats().RTF, bytesOf(RTF)});
    if (!html.isEmpty())
        content.append({ClipboardFormats().HTML, ClipboardHtmlPage(html)});
    if (!Plain.isEmpty())
        content.append({kPlain, Plain.toUtf8()});
    return content;
}

bool TClipboardServices::SetDataToClipboard(const QString& Plain, const QString& RTF, const QString& HTML,
                                            const QImage& Picture, const TClipboardContent& Files)
{
    if (!WaitForClipboard())
        return false;
    try {
        TClipboardContent content = TransferContent(Plain, RTF, HTML, Picture);
        content.append(Files);
        const quint64 marker = fClipboard.Write(content);
        if (marker == 0) {
            logFailure(QStringLiteral("SetDataToClipboard"), QStringLiteral("The clipboard could not be written"), 34);
            return false;
        }
        // The write is noted as replaceable only when there is something to put back. Assigning
        // both fields also drops an adopted copy noted earlier.
        if (fHasSaved)
            fOwn = {marker, std::nullopt};
        fLatestWrite = marker;
        // Empty content is written too, yet the answer is then false because no format was put.
        return !content.isEmpty();
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SetDataToClipboard"), QString::fromUtf8(e.what()), 34);
        return false;
    }
}

void TClipboardServices::GetDataFromClipboard(QString& Plain, QString& RTF, QString& HTML, QString& PictureExt,
                                              bool WithFormats, bool WithPicture, QByteArray* PictureStream,
                                              QByteArray* DocumentStream)
{
    // Clearing comes before the wait, so a busy clipboard leaves empty results instead of the
    // caller's old values. After an exception, the forms read so far stay.
    Plain.clear();
    RTF.clear();
    HTML.clear();
    PictureExt.clear();
    if (PictureStream)
        PictureStream->clear();
    if (DocumentStream)
        DocumentStream->clear();
    if (!WaitForClipboard())
        return;
    try {
        const QStringList formats = fClipboard.Formats();
        const auto data = [this](const QString& f) { return fClipboard.Data(f); };
        readForms(formats, data, Plain, RTF, HTML, WithFormats);
        if (WithFormats && DocumentStream)
            *DocumentStream = OfferedDocument(formats, data);
        // Without formats, a picture is read only as a substitute for missing plain text.
        if (!WithPicture || !PictureStream || !(WithFormats || Plain.isEmpty()))
            return;
        static const struct {
            const char* mime;
            const char* ext;
        } kMetafiles[] = {{"image/x-emf", ".emf"}, {"image/emf", ".emf"}, {"image/x-wmf", ".wmf"}, {"image/wmf", ".wmf"}};
        // With SaveMeta off, a metafile is passed over when RTF or HTML came along: an offer of
        // HTML, EMF and PNG then gives the PNG.
        if (SaveMeta || (RTF.isEmpty() && HTML.isEmpty())) {
            for (const auto& m : kMetafiles) {
                if (formats.contains(QLatin1String(m.mime))) {
                    *PictureStream = fClipboard.Data(QLatin1String(m.mime));
                    PictureExt = QLatin1String(m.ext);
                    return;
                }
            }
        }
        if (formats.contains(kPng)) {
            *PictureStream = fClipboard.Data(kPng);
            PictureExt = QStringLiteral(".png");
            return;
        }
        if (formats.contains(QStringLiteral("image/bmp"))) {
            *PictureStream = fClipboard.Data(QStringLiteral("image/bmp"));
            PictureExt = QStringLiteral(".bmp");
            return;
        }
        // Other image types are decoded and saved again as PNG, so that PictureExt names what the
        // stream really holds. The first one that passes both steps wins.
        for (const QString& f : formats) {
            if (!f.startsWith(QLatin1String("image/")))
                continue;
            const QImage image = QImage::fromData(fClipboard.Data(f));
            if (image.isNull())
                continue;
            QBuffer buffer(PictureStream);
            buffer.open(QIODevice::WriteOnly);
            if (image.save(&buffer, "PNG")) {
                PictureExt = QStringLiteral(".png");
                return;
            }
            PictureStream->clear();
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("GetDataFromClipboard"), QString::fromUtf8(e.what()), 19);
    }
}

void TClipboardServices::GetDataFromDataObject(const QMimeData* Data, QString& Plain, QString& RTF, QString& HTML,
                                               bool WithFormats)
{
    Plain.clear();
    RTF.clear();
    HTML.clear();
    if (!Data)
        return;
    readForms(Data->formats(), [Data](const QString& f) { return Data->data(f); }, Plain, RTF, HTML, WithFormats);
}

void TClipboardServices::SaveClipboard(bool Force)
{
    if (!ClipboardBackup && !Force)
        return;
    // fRestoreDepth tells of a restore still waiting further up the call stack, fRestorePending of
    // one waiting on its timer.
    if ((fRestoreDepth > 0 || fRestorePending) && fHasSaved) {
        // The clipboard holds the previous insertion's text, not the user's:
        // keep the user's content for this insertion to restore.
        fOwn = {};
        // The open restore noted the old number and gives way, so this insertion has to call for a
        // restore of its own.
        ++fGeneration;
        return;
    }
    // Dropping the old content before the wait means that a busy clipboard leaves nothing saved,
    // and a later restore does nothing.
    FreeSavedClipboard();
    if (!WaitForClipboard())
        return;
    try {
        // Read ahead when the user copied, where the clipboard can: the
        // copying program is asked nothing while the keyboard is held.
        const TClipboardContent kept = fClipboard.ReadAll();
        QList<TClipboardData> saved;
        for (const TClipboardItem& item : kept)
            saved.append({item.Format, item.Data, true});
        fSaved = std::move(saved);
        // An empty clipboard counts as saved too; restoring it writes empty content.
        fHasSaved = true;
        // Should the program end before it gives the clipboard back, the user's
        // content must not end with it.
        fClipboard.KeepOnExit(kept);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SaveClipboard"), QString::fromUtf8(e.what()), 32);
    }
}

void TClipboardServices::AdoptCopy()
{
    // Call this after the copy has arrived, because restoreNow compares the change count read
    // here. With marker 0, TPasteWatch is done at once.
    if (fHasSaved)
        fOwn = {0, fClipboard.ChangeCount()};
}

// Tells when the paste target is done with our write: it fetched the content
// and has asked for nothing since for the quiet time; or our write is gone, or
// the target never came.
class TClipboardServices::TPasteWatch {
public:
    TPasteWatch(TClipboardServices& services, quint64 marker, int timeoutMs, int quietMs)
        : fServices(services), fMarker(marker), fTimeoutMs(timeoutMs), fQuietMs(quietMs)
    {
        fSince.start();
        fQuiet.start();
    }
    // Must be polled: this call notices new requests and restarts the quiet clock, which Taken
    // only reads. With a quiet time of 250 ms and requests seen at 40 and 100 ms, a fetched write
    // is done at about 350 ms.
    bool Done()
    {
        TClipboard& clipboard = fServices.fClipboard;
        if (fMarker == 0 || !clipboard.Holds(fMarker))
            return true;
        const quint64 requests = clipboard.Requests(fMarker);
        if (requests != fRequests) {
            fRequests = requests;
            fQuiet.restart();
        }
        if (fSince.elapsed() < fServices.RestoreDelayMs)
            return false;
        return Taken() || fSince.elapsed() >= fTimeoutMs;
    }
    bool Taken() const
    {
        TClipboard& clipboard = fServices.fClipboard;
        return !clipboard.Holds(fMarker)
               || (clipboard.Fetched(fMarker) && fQuiet.elapsed() >= fQuietMs);
    }

private:
    TClipboardServices& fServices;
    quint64 fMarker;
    int fTimeoutMs;
    int fQuietMs;
    quint64 fRequests = 0;
    QElapsedTimer fSince, fQuiet;
};

void TClipboardServices::RestoreClipboard(bool Force)
{
    if ((!ClipboardBackup && !Force) || !fHasSaved)
        return;
    // While this count is above zero, a SaveClipboard reached through served events takes the
    // content over. The destructor of Depth lowers it on each way out.
    ++fRestoreDepth;
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{fRestoreDepth};

    // Copied before the wait: events can change fOwn and fGeneration, and this restore must judge
    // by their present values.
    const TOwnContent own = fOwn;
    const quint64 marker = own.Marker;
    const quint64 generation = fGeneration;
    const auto superseded = [&] { return generation != fGeneration; };
    // The target fetches the paste some time after the paste keys: restoring
    // before it is done would paste the old content instead.
    TPasteWatch watch(*this, marker, RestoreFetchTimeoutMs, RestoreQuietMs);
    // By default the cap is max(0, 5000) + 250 = 5250 ms, while the watch itself gives up at 5000.
    // Running out of time does not cancel the restore.
    pumpUntil([&] { return superseded() || watch.Done(); },
              std::max(RestoreDelayMs, RestoreFetchTimeoutMs) + RestoreQuietMs);
    // WaitForClipboard serves events as well, so a takeover is tested for again after it.
    // Returning here keeps the saved content.
    if (superseded() || !WaitForClipboard() || superseded())
        return;
    restoreNow(own);
}

void TClipboardServices::restoreNow(const TOwnContent& own)
{
    if (own.None()) {
        FreeSavedClipboard(); // nothing of ours is on the clipboard: it holds the user's content
        fClipboard.KeepOnExit({});
        return;
    }
    // Our write is known by its marker, an adopted copy by the change count: 7 at AdoptCopy and 8
    // now means a newer copy, which must stay. Change has a value when Marker is 0, as None was
    // ruled out above.
    if (own.Marker != 0 ? !fClipboard.Holds(own.Marker) : fClipboard.ChangeCount() != *own.Change) {
        DebugLog().Add(QStringLiteral("RestoreClipboard: the clipboard changed after the insertion; left as it is"),
                       false, TLogger::Clipboard);
        FreeSavedClipboard();
        fClipboard.KeepOnExit({});
        return;
    }
    try {
        TClipboardContent content;
        for (const TClipboardData& d : fSaved)
            if (d.Available && !d.Data.isEmpty())
                content.append({d.Format, d.Data});
        // A failed write keeps the saved content for another try.
        if (fClipboard.Write(content) == 0) {
            logFailure(QStringLiteral("RestoreClipboard"), QStringLiteral("The clipboard could not be written"), 31);
            return;
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("RestoreClipboard"), QString::fromUtf8(e.what()), 31);
        return;
    }
    FreeSavedClipboard();
}

void TClipboardServices::RestoreClipboardLater(bool Force)
{
    if ((!ClipboardBackup && !Force) || !fHasSaved)
        return;
    const TOwnContent own = fOwn;
    const quint64 marker = own.Marker;
    const quint64 generation = fGeneration;
    fRestorePending = true;
    auto* timer = new QTimer(fTimers.get());
    timer->setInterval(2);
    // The slot shares ownership of the watch and so keeps it alive between ticks. Its clocks start
    // now, not at the first tick.
    auto watch = std::make_shared<TPasteWatch>(*this, marker, RestoreFetchTimeoutMs, RestoreQuietMs);
    QObject::connect(timer, &QTimer::timeout, fTimers.get(), [this, timer, own, generation, watch] {
        // A later insertion took the saved content over: it restores it.
        const bool superseded = generation != fGeneration;
        if (!superseded && !watch->Done())
            return;
        // Stopped before anything else, because WaitForClipboard below serves events and the timer
        // must not tick into this code again.
        timer->stop();
        timer->deleteLater();
        fRestorePending = false;
        if (superseded || !fHasSaved)
            return;
        // The pending flag is already down, so the count now lets a save made during this wait
        // take over. A clipboard that stays busy is not tried again here; the saved content is
        // kept.
        ++fRestoreDepth;
        if (WaitForClipboard() && generation == fGeneration)
            restoreNow(own);
        --fRestoreDepth;
    });
    timer->start();
}

bool TClipboardServices::WaitPasteTaken(quint64 marker, int timeoutMs)
{
    if (marker == 0)
        return true;
    TPasteWatch watch(*this, marker, timeoutMs, KeysQuietMs);
    pumpUntil([&] { return watch.Done(); }, timeoutMs);
    // The result of pumpUntil would not do: Done is also true when the time ran out. Taken tells a
    // fetched or replaced write from a timeout.
    return watch.Taken();
}

void TClipboardServices::FreeSavedClipboard()
{
    // The new number also calls off a restore that is still waiting, since its saved content is
    // gone.
    ++fGeneration;
    fSaved.clear();
    fHasSaved = false;
    fOwn = {};
}

TClipboardServices* ClipboardServices()
{
    return current();
}

// The pointer is only borrowed; neither object is deleted here. Returning the previous one lets a
// caller put it back afterwards.
TClipboardServices* SetClipboardServices(TClipboardServices* services)
{
    TClipboardServices* previous = current();
    current() = services;
    return previous;
}

} // namespace vdk
