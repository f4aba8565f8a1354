// The program itself for the benchmarks: in a home of its own, started on a
// benchmark's X server with one phrase file, stopped with SIGTERM when done.
#pragma once

#include "BenchSupport.h"
#include "X11Harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace vdkbench {

struct TBenchProgram {
    vdktest::TProgramHome Home{BenchProgram(VDK_PROGRAM)};
    QProcess Process;
    QByteArray Output;

    ~TBenchProgram()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(Process.processId()), SIGTERM);
        if (!vdktest::X11WaitFor([&] { return Process.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }

    // Writes config.xml with the given sections and the phrase file at path,
    // starts the program on display and waits for its hook.
    bool Launch(const QByteArray& display, const QByteArray& sections, const QString& path)
    {
        return LaunchWith(display, sections, "<location>" + path.toHtmlEscaped().toUtf8() + "</location>");
    }
    // The same with the phrase file's element given: "<server>host:port</server><type>1</type>".
    bool LaunchWith(const QByteArray& display, const QByteArray& sections, const QByteArray& fileElement)
    {
        QDir().mkpath(Home.DataFolder());
        QFile config(Home.DataFolder() + QStringLiteral("/config.xml"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("<xml><vdkconfig>" + sections
                     + "<PhraseFile><Data><phrases><version>4.0.21</version><file>" + fileElement
                     + "</file></phrases></Data></PhraseFile></vdkconfig></xml>");
        if (!config.flush())
            return false;
        config.close();
        Home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        Home.Start(Process, {QStringLiteral("-hidden")}, &Output);
        return Process.waitForStarted() && vdktest::X11WaitFor([&] {
                   return Output.contains("hook ready") && Output.contains("started");
               }, std::chrono::seconds(60));
    }
};

} // namespace vdkbench
