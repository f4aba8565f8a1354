// The mount table of this process (/proc/self/mountinfo): its mount points,
// and a report whenever the kernel says the table changed (the file polls
// with a priority event then).
#pragma once

#include "platform/SessionEvents.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace vdk {

// The mount points of a mountinfo text, escapes ("\040" for a blank) undone.
QStringList ParseMountInfo(const QByteArray& text);

class TMountTable : public QObject, public TMountEvents {
public:
    explicit TMountTable(const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                         QObject* parent = nullptr);
    ~TMountTable() override;

    void Watch(std::function<void()> onChanged) override;
    QStringList MountPoints() const override;

private:
    QString fPath;
    int fFd = -1;
    std::unique_ptr<QSocketNotifier> fNotifier;
    std::function<void()> fOnChanged;
};

} // namespace vdk
