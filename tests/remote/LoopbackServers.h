// The loopback servers the remote phrase-file tests talk to: the stand-ins in
// tools/ and a certificate authority made for the run.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

#include "TestSupport.h"

namespace vdktest {

// A certificate authority and server certificates signed by it, in a private folder.
class TestCA {
public:
    TestCA();
    bool ok() const { return fOk; }
    QString caFile() const { return fDir.file(QStringLiteral("ca.pem")); }
    // A certificate for 127.0.0.1 and localhost, and one for another host name.
    QString certFile() const { return fDir.file(QStringLiteral("server.pem")); }
    QString keyFile() const { return fDir.file(QStringLiteral("server.key")); }
    QString wrongHostCertFile() const { return fDir.file(QStringLiteral("other.pem")); }
    QString wrongHostKeyFile() const { return fDir.file(QStringLiteral("other.key")); }

private:
    bool Issue(const QString& name, const QString& altNames);
    TempDir fDir;
    bool fOk = false;
};

// One stand-in from tools/, started with Arguments; port() once it listens.
class LoopbackServer {
public:
    LoopbackServer(const QString& script, const QStringList& arguments);
    ~LoopbackServer();
    bool ok() const { return fPort > 0; }
    // Ends the stand-in, as a service that went away.
    void Stop();
    int port() const { return fPort; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }

private:
    QProcess fProcess;
    int fPort = 0;
};

// Follows Url as a browser does (one redirect at most), on a thread of its
// own that has started; the caller waits for it and deletes it.
QThread* VisitPage(const QString& url);

// The user's browser: opens the authorisation page, which grants access at
// once and sends the browser back to the program's listener.
struct TFakeBrowser {
    std::atomic<int> Opened{0};
    QStringList Pages;
    QThread* Thread = nullptr;
    bool Open(const QString& url);
    ~TFakeBrowser();
};

// Points the cloud client at the cloud stand-in, which knows the application
// key Key, and its authorisation at Browser.
void UseCloudStandIn(const LoopbackServer& server, const QString& key, TFakeBrowser& browser);

} // namespace vdktest
