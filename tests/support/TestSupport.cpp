/*
 * Helpers for temporary files, waiting, fixtures, a program configuration and a sound file; setup
 * failures in the temporary folder throw, while the other helpers report through their results.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <stdexcept>

namespace vdktest {

TempDir::TempDir()
{
    if (!fDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// Replaces an existing file. A short write counts as a failure too, so a test does not go on with
// half a fixture.
void TempDir::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray TempDir::read(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        // Asks once more at the deadline, since the condition may have come true after the check
        // in the loop head.
        if (timer.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("VDK_SOURCE_DIR");
    // A set but empty variable counts as unset and gives the path built in at compile time.
    return dir.isEmpty() ? QStringLiteral(VDK_SOURCE_DIR_DEFAULT) : dir;
}

bool writeProgramConfig(const QString& dataFolder, const QByteArray& sections, const QString& phraseFile)
{
    if (!QDir().mkpath(dataFolder))
        return false;
    QFile config(dataFolder + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The path is escaped, but the sections go in as they are and must be well-formed XML.
    config.write("<xml><vdkconfig>" + sections
                 + "<PhraseFile><Data><phrases><version>4.0.21</version><file><location>"
                 + phraseFile.toHtmlEscaped().toUtf8()
                 + "</location></file></phrases></Data></PhraseFile></vdkconfig></xml>");
    return config.error() == QFileDevice::NoError;
}

QByteArray silentWav()
{
    // 800 samples at 8000 a second last 0.1 s; at two bytes each they take 1600 bytes.
    const quint32 samples = 800;
    QByteArray wav;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // Counts what follows this field: 36 more header bytes and 1600 of sound, 1636 in all.
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples * 2);
    wav.append(QByteArray(int(samples * 2), '\0'));
    return wav;
}

} // namespace vdktest
