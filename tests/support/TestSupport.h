// Small helpers shared by every test program.
#pragma once

#include "core/SystemHelpers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace vdktest {

// A private temporary folder that disappears with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return fDir.path(); }
    QString file(const QString& name) const { return fDir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir fDir;
};

// The sanitizers' build runs several times slower and keeps freed memory
// aside: a time limit that measures the program stretches by this factor
// there, and figures of resident memory say nothing about the program.
inline constexpr int kSlowdown = vdk::kCheckedBuild ? 4 : 1;
inline constexpr bool kMemoryFiguresHold = !vdk::kCheckedBuild;

// Waits for a condition while the event loop runs; false when the deadline passed.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(10));

// The source tree, for fixtures shipped with the tests.
QString sourceDir();

// Writes config.xml into dataFolder: the given sections (XML elements) and a
// phrase-file list that opens the one file at phraseFile. False when it cannot.
bool writeProgramConfig(const QString& dataFolder, const QByteArray& sections, const QString& phraseFile);

// A tenth of a second of silence, 8 kHz mono 16-bit, as a WAV file's bytes.
QByteArray silentWav();

} // namespace vdktest
