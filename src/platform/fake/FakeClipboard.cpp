/*
 * Keeps the clipboard content in memory and uses a marker to tell the program's own writes from
 * copies by another program, which set the marker to 0.
 */
#include "platform/fake/FakeClipboard.h"

namespace vdk {

QStringList TFakeClipboard::Formats()
{
    QStringList formats;
    for (const TClipboardItem& item : Content)
        formats.append(item.Format);
    return formats;
}

QByteArray TFakeClipboard::Data(const QString& format)
{
    Log.append(QStringLiteral("read ") + format);
    for (const TClipboardItem& item : Content)
        if (item.Format == format)
            return item.Data;
    return {};
}

quint64 TFakeClipboard::Write(const TClipboardContent& content)
{
    if (Held)
        return 0;
    QStringList formats;
    for (const TClipboardItem& item : content)
        formats.append(item.Format);
    Log.append(QStringLiteral("write ") + formats.join(QLatin1Char(',')));
    Content = content;
    // Marker numbers are not reused: a first Write returns 1, Copy sets 0 and the next Write
    // returns 2, so Holds(1) stays false from the Copy on.
    fMarker = ++fNextMarker;
    fFetches = 0;
    ++fChanges;
    changed();
    return fMarker;
}

void TFakeClipboard::Copy(const TClipboardContent& content)
{
    Content = content;
    fMarker = 0;
    fFetches = 0;
    ++fChanges;
    changed();
}

} // namespace vdk
