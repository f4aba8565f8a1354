#include "platform/QtClipboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

namespace vdk {
namespace {

constexpr int kOwnershipRetryMs = 1000;

// Counts the requests that reach our data: on X11 each is another program
// fetching the selection, which tells us when a paste has been served.
class TServedMimeData : public QMimeData {
public:
    explicit TServedMimeData(std::shared_ptr<std::atomic_int> fetches) : fFetches(std::move(fetches)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        ++*fFetches;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<std::atomic_int> fFetches;
};

// Formats Qt makes up itself, and X selection targets that are not MIME types
// (TARGETS, TIMESTAMP, MULTIPLE...), which no program reads back as content.
bool isContentFormat(const QString& format)
{
    return format.contains(QLatin1Char('/')) && format != QLatin1String("application/x-qt-image");
}

} // namespace

TQtClipboard::TQtClipboard()
{
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &fContext, [this] {
        ++fChanges;
        changed();
    });
}

TQtClipboard::~TQtClipboard() = default;

QStringList TQtClipboard::Formats()
{
    QStringList formats;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        for (const QString& format : data->formats())
            if (isContentFormat(format) && !formats.contains(format))
                formats.append(format);
    return formats;
}

QByteArray TQtClipboard::Data(const QString& format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(format) : QByteArray();
}

quint64 TQtClipboard::Write(const TClipboardContent& content)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (content.isEmpty()) {
        fLast = nullptr;
        fLastFetches.reset();
        clipboard->clear();
        return fLastMarker = ++fNextMarker;
    }
    // On X11 Qt stamps the ownership with the time of the last X event it took
    // in; an owner change still waiting in the queue is newer and makes the
    // server refuse us. Taking the queued events in and trying again mends that.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        fLastFetches = std::make_shared<std::atomic_int>(0);
        auto* data = new TServedMimeData(fLastFetches);
        for (const TClipboardItem& item : content)
            data->setData(item.Format, item.Data);
        fLast = data;
        // The clipboard takes the data over; it emits dataChanged itself.
        clipboard->setMimeData(data);
        if (clipboard->mimeData() == data)
            return fLastMarker = ++fNextMarker;
        if (timer.elapsed() > kOwnershipRetryMs) {
            fLast = nullptr;
            fLastFetches.reset();
            return 0;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QThread::msleep(1);
    }
}

bool TQtClipboard::Holds(quint64 marker)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return marker != 0 && marker == fLastMarker && fLast && clipboard->ownsClipboard()
           && clipboard->mimeData() == fLast.data();
}

bool TQtClipboard::Fetched(quint64 marker)
{
    return Requests(marker) > 0;
}

quint64 TQtClipboard::Requests(quint64 marker)
{
    return marker != 0 && marker == fLastMarker && fLastFetches ? quint64(fLastFetches->load()) : 0;
}

} // namespace vdk
