/*
 * Turns mountinfo text into distinct mount points and tells a watcher when the table changes.
 * Watch keeps one descriptor open for change events, while MountPoints opens the file anew for
 * each call and so works without Watch. A report carries no data; a caller reads the new list
 * through MountPoints.
 */
#include "platform/linux/MountTable.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace vdk {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes of a path as octal escapes.
QString Unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "\040" is read as octal 40, which is 32, a blank; "\777" would be 511, no byte, and
        // stays as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code >= 0 && code < 256) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

} // namespace

QStringList ParseMountInfo(const QByteArray& text)
{
    QStringList points;
    for (const QByteArray& line : text.split('\n')) {
        // id, parent id, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        QString point = Unescape(fields[4]);
        // "/mnt/" becomes "/mnt", while the root "/" keeps its only character.
        while (point.size() > 1 && point.endsWith(QLatin1Char('/')))
            point.chop(1);
        if (!point.isEmpty() && !points.contains(point))
            points << point;
    }
    return points;
}

TMountTable::TMountTable(const QString& mountInfoPath, QObject* parent) : QObject(parent), fPath(mountInfoPath) {}

TMountTable::~TMountTable()
{
    // The notifier goes first, as it must not outlive the descriptor it polls.
    fNotifier.reset();
    if (fFd >= 0)
        ::close(fFd);
}

void TMountTable::Watch(std::function<void()> onChanged)
{
    fOnChanged = std::move(onChanged);
    // A later Watch only swaps the callback; an empty one silences reports, but the notifier goes
    // on clearing the kernel's mark.
    if (!fOnChanged || fNotifier)
        return;
    fFd = ::open(QFile::encodeName(fPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        return;
    // The kernel marks the table changed as a priority event; reading it again clears the mark.
    fNotifier = std::make_unique<QSocketNotifier>(fFd, QSocketNotifier::Exception);
    connect(fNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        ::lseek(fFd, 0, SEEK_SET);
        while (::read(fFd, buffer, sizeof buffer) > 0) {
        }
        if (fOnChanged)
            fOnChanged();
    });
}

QStringList TMountTable::MountPoints() const
{
    QFile file(fPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountInfo(file.readAll());
}

} // namespace vdk
