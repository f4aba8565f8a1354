// vdkserver for the benchmarks: the program built beside them (or
// VDK_BENCH_SERVER, to measure another build) serving one phrase file on a
// free loopback port, stopped with SIGTERM when it goes; and a wait that keeps
// the event loop running.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace vdkbench {

inline bool Pump(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// vdkserver serving Path on a free port; stopped with SIGTERM when it goes.
struct TServerProcess {
    QProcess Process;
    quint16 Port = 0;

    // Folder holds its configuration and log; Extra adds lines to the configuration.
    TServerProcess(const QString& path, const QString& folder, const QByteArray& extra = {})
    {
        const QString ini = folder + QStringLiteral("/server.ini");
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write("[server]\nport=0\nfile=" + QFile::encodeName(path) + "\nlog=" + QFile::encodeName(folder + QStringLiteral("/server.log")) + "\n" + extra);
        file.close();
        const QString other = qEnvironmentVariable("VDK_BENCH_SERVER");
        Process.start(other.isEmpty() ? QStringLiteral(VDK_SERVER_BINARY) : other, {QStringLiteral("--config"), ini});
        QByteArray out;
        Pump([&] {
            Process.waitForReadyRead(5);
            out += Process.readAllStandardOutput();
            return out.contains('\n');
        }, 10000);
        Port = quint16(out.mid(out.indexOf("on ") + 3).trimmed().toUInt());
    }
    ~TServerProcess()
    {
        ::kill(pid_t(Process.processId()), SIGTERM);
        Process.waitForFinished(10000);
    }
    // CPU seconds used so far (user + system) and the resident set in MiB.
    double CpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return (fields.value(13).toDouble() + fields.value(14).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    double RssMiB(const char* key = "VmRSS") const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(Process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray prefix = QByteArray(key) + ':';
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }
};

} // namespace vdkbench
