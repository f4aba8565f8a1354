/*
 * Finds computers on the local network through the Avahi daemon over D-Bus, without blocking. A
 * service browser announces workstations, each accepted announcement starts a resolve call, and a
 * host name not seen before goes to the found callback. The search ends when the list is complete
 * and no resolve is pending, when the time limit passes, or when no browser can be had. fDone is
 * not reset, so one object serves one search.
 */
#include "platform/linux/AvahiComputerSearch.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vdk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Avahi");
const QString kServer = QStringLiteral("org.freedesktop.Avahi.Server");
const QString kBrowser = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
const QString kWorkstations = QStringLiteral("_workstation._tcp");
constexpr int kAnyInterface = -1;
constexpr int kIPv4 = 0;

// A local static is built at first use, so a maker can be set even while other statics are being
// initialised.
TComputerSearchMaker& Maker()
{
    static TComputerSearchMaker maker;
    return maker;
}

} // namespace

std::unique_ptr<TComputerSearch> NewComputerSearch()
{
    if (Maker())
        return Maker()();
    return std::make_unique<TAvahiComputerSearch>(QDBusConnection::systemBus());
}

TComputerSearchMaker SetComputerSearchMaker(TComputerSearchMaker maker)
{
    // Hands back the displaced maker so that the caller can restore it later.
    return std::exchange(Maker(), std::move(maker));
}

TAvahiComputerSearch::TAvahiComputerSearch(const QDBusConnection& bus, int timeLimitMs) : fBus(bus)
{
    fLimit.setSingleShot(true);
    fLimit.setInterval(timeLimitMs);
    connect(&fLimit, &QTimer::timeout, this, [this] { Finish(); });
}

TAvahiComputerSearch::~TAvahiComputerSearch()
{
    // Destroying a running search ends it silently: the finished callback is not called.
    fDone = true;
    if (fBus.isConnected()) {
        fBus.disconnect(kService, QString(), kBrowser, QStringLiteral("ItemNew"), this, SLOT(ItemNew(QDBusMessage)));
        fBus.disconnect(kService, QString(), kBrowser, QStringLiteral("AllForNow"), this, SLOT(AllForNow(QDBusMessage)));
        // The shared system bus connection outlives this object, so without Free the daemon would
        // keep the browser. The path is empty if the creation was never answered.
        if (!fBrowser.isEmpty())
            fBus.asyncCall(QDBusMessage::createMethodCall(kService, fBrowser, kBrowser, QStringLiteral("Free")));
    }
}

void TAvahiComputerSearch::Start(TFound found, std::function<void()> finished)
{
    fFound = std::move(found);
    fFinished = std::move(finished);
    if (!fBus.isConnected()) {
        // Reported from the event loop, as a search that ran would.
        QTimer::singleShot(0, this, [this] { Finish(); });
        return;
    }
    // Subscribed before the browser exists: the daemon may announce the first
    // computers before its answer to the browser's creation arrives.
    fBus.connect(kService, QString(), kBrowser, QStringLiteral("ItemNew"), this, SLOT(ItemNew(QDBusMessage)));
    fBus.connect(kService, QString(), kBrowser, QStringLiteral("AllForNow"), this, SLOT(AllForNow(QDBusMessage)));
    QDBusMessage create = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServer,
                                                         QStringLiteral("ServiceBrowserNew"));
    create.setArguments({kAnyInterface, kIPv4, kWorkstations, QString(), quint32(0)});
    // Owned by this object, so the watcher goes with it and its handler cannot run on a destroyed
    // search.
    auto* watcher = new QDBusPendingCallWatcher(fBus.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *call;
        // An error, for instance when no daemon is running, ends the search at once instead of
        // letting it wait for the time limit.
        if (reply.isError()) {
            Finish();
            return;
        }
        fBrowser = reply.value().path();
    });
    // Limits the whole search, including a daemon that never answers; computers found by then have
    // already been reported.
    fLimit.start();
}

void TAvahiComputerSearch::ItemNew(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // The subscription covers all object paths, so browsers are told apart by path. Until our own
    // path is known, signals from any path are accepted, or the early ones would be lost.
    if (fDone || args.size() < 5 || (!fBrowser.isEmpty() && message.path() != fBrowser))
        return;
    Resolve(args[0].toInt(), args[1].toInt(), args[2].toString(), args[3].toString(), args[4].toString());
}

void TAvahiComputerSearch::AllForNow(const QDBusMessage& message)
{
    if (fDone || (!fBrowser.isEmpty() && message.path() != fBrowser))
        return;
    fListed = true;
    // With a resolve still pending, the last reply ends the search instead: after three
    // announcements and two replies fResolving is 1, and the third reply calls Finish.
    if (fResolving == 0)
        Finish();
}

void TAvahiComputerSearch::Resolve(int interfaceIndex, int protocol, const QString& name, const QString& type,
                                   const QString& domain)
{
    QDBusMessage resolve = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServer,
                                                          QStringLiteral("ResolveService"));
    resolve.setArguments({interfaceIndex, protocol, name, type, domain, kIPv4, quint32(0)});
    ++fResolving;
    auto* watcher = new QDBusPendingCallWatcher(fBus.asyncCall(resolve), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // Lowered for every reply, failed or late ones too; a missed one would keep the count
        // above 0 and the search running until the time limit.
        --fResolving;
        const QDBusMessage reply = call->reply();
        const QVariantList out = reply.arguments();
        // host name at 5, address at 7; one computer announces itself on
        // every interface, and is listed once.
        if (!fDone && reply.type() == QDBusMessage::ReplyMessage && out.size() > 7) {
            const QString host = out[5].toString();
            if (!host.isEmpty() && !fNames.contains(host)) {
                fNames.insert(host);
                if (fFound)
                    fFound(host, out[7].toString());
            }
        }
        // Checked after the report above, so the last computer is delivered before the finished
        // callback runs.
        if (fListed && fResolving == 0)
            Finish();
    });
}

void TAvahiComputerSearch::Finish()
{
    // The timer, a failed creation, the end of the list and the last resolve can all lead here;
    // the first one wins.
    if (fDone)
        return;
    fDone = true;
    fLimit.stop();
    if (fFinished)
        fFinished();
}

} // namespace vdk
