// A word processor for tests: conversions answered by the test (or with small
// stand-ins: a page picture, HTML with a bold word, a document of the asked
// kind), and an opener that records what it opened. Both install themselves
// while they live.
#pragma once

#include "platform/DocumentConverter.h"

#include <QList>
#include <QStringList>
#include <atomic>

namespace vdk {

class TFakeDocumentConverter : public TDocumentConverter {
public:
    struct TCall {
        QByteArray Input;
        QString InputExt;
        QString Target;
    };

    TFakeDocumentConverter();
    ~TFakeDocumentConverter() override;
    TFakeDocumentConverter(const TFakeDocumentConverter&) = delete;
    TFakeDocumentConverter& operator=(const TFakeDocumentConverter&) = delete;

    bool Installed = true;
    // The answer to a conversion; the stand-ins when not set.
    std::function<TConversion(const QByteArray&, const QString&, const QString&)> Answer;
    QList<TCall> Calls;
    int CallCount() const { return fCount.load(); }

    bool Available() override { return Installed; }
    TConversion Convert(const QByteArray& input, const QString& inputExt, const QString& target,
                        int timeoutMs) override;

    static TConversion StandIn(const QByteArray& input, const QString& target);
    // A minimal document of the kind the extension names, that SniffDocument knows.
    static QByteArray StandInDocument(const QString& ext);

private:
    TDocumentConverter* fPrevious;
    std::atomic_int fCount{0};
};

class TFakeDocumentOpener : public TDocumentOpener {
public:
    TFakeDocumentOpener();
    ~TFakeDocumentOpener() override;
    TFakeDocumentOpener(const TFakeDocumentOpener&) = delete;
    TFakeDocumentOpener& operator=(const TFakeDocumentOpener&) = delete;

    QStringList Opened;
    bool Fails = false;
    // Runs on the path opened, as the user's word processor would.
    std::function<void(const QString&)> OnOpen;

    bool Open(const QString& path, QString& error) override;

private:
    TDocumentOpener* fPrevious;
};

} // namespace vdk
