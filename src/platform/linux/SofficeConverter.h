// The word processor on Linux: LibreOffice run headless for conversions, in a
// private folder with a profile of its own (page pictures through its PDF and
// pdftoppm), and the desktop's opener (xdg-open) for editing.
#pragma once

#include "platform/DocumentConverter.h"

#include <QMutex>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace vdk {

class TSofficeConverter : public TDocumentConverter {
public:
    // program: "soffice" looked up on PATH, or a full path.
    explicit TSofficeConverter(QString program = QStringLiteral("soffice"));
    ~TSofficeConverter() override;

    bool Available() override;
    TConversion Convert(const QByteArray& input, const QString& inputExt, const QString& target,
                        int timeoutMs) override;
    void StopAll() override;

private:
    TConversion RunStopping(const QString& program, const QStringList& args, const QString& workDir,
                            int timeoutMs);

    // The process group of the conversion running now (0: none).
    std::atomic<qint64> fRunning{0};
    std::atomic<bool> fStopped{false};

    QString fProgram;
    QMutex fLock;
    // The converter's own profile, so that it never touches nor waits for the
    // user's running word processor; made on first use, removed at the end.
    std::unique_ptr<QTemporaryDir> fProfile;
};

class TXdgDocumentOpener : public TDocumentOpener {
public:
    // program: the opener, "xdg-open" unless a test gives its own.
    explicit TXdgDocumentOpener(QString program = QStringLiteral("xdg-open"));
    bool Open(const QString& path, QString& error) override;

private:
    QString fProgram;
};

} // namespace vdk
