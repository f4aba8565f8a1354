// The computers of the local network as the Avahi daemon knows them from their
// multicast DNS announcements ("_workstation._tcp"), each resolved to its host
// name and first IPv4 address. Ends when the daemon says it has told all it
// knows for now, or after a time limit; without the daemon it ends at once.
#pragma once

#include "platform/ComputerSearch.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QTimer>

class QDBusMessage;

namespace vdk {

class TAvahiComputerSearch : public QObject, public TComputerSearch {
    Q_OBJECT
public:
    explicit TAvahiComputerSearch(const QDBusConnection& bus, int timeLimitMs = 8000);
    ~TAvahiComputerSearch() override;
    void Start(TFound found, std::function<void()> finished) override;

private Q_SLOTS:
    void ItemNew(const QDBusMessage& message);
    void AllForNow(const QDBusMessage& message);

private:
    void Resolve(int interfaceIndex, int protocol, const QString& name, const QString& type, const QString& domain);
    void Finish();

    QDBusConnection fBus;
    QString fBrowser;
    QTimer fLimit;
    QSet<QString> fNames;
    int fResolving = 0;
    bool fListed = false;
    bool fDone = false;
    TFound fFound;
    std::function<void()> fFinished;
};

} // namespace vdk
