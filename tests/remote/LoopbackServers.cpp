#include "LoopbackServers.h"

#include "storage/DropBox.h"
#include "storage/RemoteTransfer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace vdktest {

namespace {

// True only for a normal exit with code 0 within 30 seconds. File names in the arguments are
// relative to folder.
bool Run(const QStringList& arguments, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// -nodes leaves the private key unencrypted, so nothing has to supply a passphrase.
QStringList EcKey()
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

} // namespace

TestCA::TestCA()
{
    fOk = Run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey()
                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                QStringLiteral("-subj"), QStringLiteral("/CN=Vondraskellin Test CA"),
                                QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
              fDir.path())
        && Issue(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost"))
        && Issue(QStringLiteral("other"), QStringLiteral("DNS:phrases.example.org"));
}

bool TestCA::Issue(const QString& name, const QString& altNames)
{
    // By default x509 -req takes no extensions over from the request, so the alternative names go
    // in through this file.
    fDir.write(name + QStringLiteral(".ext"),
               ("subjectAltName=" + altNames + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
    return Run(QStringList{QStringLiteral("req")} + EcKey()
                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                 name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
               fDir.path())
        && Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), name + QStringLiteral(".ext"), QStringLiteral("-out"),
                name + QStringLiteral(".pem")},
               fDir.path());
}

LoopbackServer::LoopbackServer(const QString& script, const QStringList& arguments)
{
    fProcess.setProcessChannelMode(QProcess::SeparateChannels);
    fProcess.setStandardErrorFile(QProcess::nullDevice());
    // Debian's own interpreter, which sees the packages the stand-ins import.
    const QString python =
        QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    fProcess.start(python,
                   QStringList{sourceDir() + QStringLiteral("/tools/") + script} + arguments);
    // Other lines before the port line are skipped; "PORT 8443" gives fPort 8443. If the process
    // ends or 20 seconds pass first, fPort stays 0 and ok() is false.
    QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired() && fProcess.state() != QProcess::NotRunning) {
        if (!fProcess.canReadLine() && !fProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            continue;
        const QByteArray line = fProcess.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            fPort = line.mid(5).toInt();
            return;
        }
    }
}

LoopbackServer::~LoopbackServer()
{
    Stop();
}

// Does nothing when the process has already ended, so the destructor may follow a test's own call.
// fPort is kept, and ok() stays true.
void LoopbackServer::Stop()
{
    if (fProcess.state() != QProcess::NotRunning) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

QThread* VisitPage(const QString& url)
{
    QThread* visit = QThread::create([url] {
        vdkremote::THttpCall call;
        call.Url = url;
        call.MaxRedirects = 1;
        vdkremote::HttpRequest(call);
    });
    visit->start();
    return visit;
}

bool TFakeBrowser::Open(const QString& url)
{
    ++Opened;
    Pages << url;
    // The earlier visit is joined before its pointer is replaced. The new one is not waited for,
    // which leaves the caller free to answer the redirect.
    if (Thread) {
        Thread->wait();
        delete Thread;
    }
    Thread = VisitPage(url);
    return true;
}

TFakeBrowser::~TFakeBrowser()
{
    if (Thread) {
        Thread->wait();
        delete Thread;
    }
}

void UseCloudStandIn(const LoopbackServer& server, const QString& key, TFakeBrowser& browser)
{
    TCloudService service;
    service.ApiHost = service.ContentHost = service.WebHost = server.hostPort();
    service.Key = key;
    service.CallbackPort = 0;
    SetCloudService(service);
    // The hook holds a reference, so browser must live until the hook is replaced.
    SetCloudBrowser([&browser](const QString& url) { return browser.Open(url); });
}

} // namespace vdktest
