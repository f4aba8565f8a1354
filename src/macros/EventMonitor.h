// The conditions a running wait command waits for: a key the user releases, a
// text the user types, a window whose title comes to the front. The keyboard
// hook's reports and the window watcher feed it; each registered condition is
// signalled when its event happens. Main thread only; one for the run.
#pragma once

#include <QList>
#include <QString>

namespace vdkmacro {

enum TEventType : int { etInput = 2, etChars = 3, etWindow = 4 };

class TEventMonitor {
public:
    using THandle = int; // 0: none

    // Each adds a condition and returns its handle; a key 0 or an empty text adds none.
    THandle WaitForInput(quint16 key, bool autoDelete);
    THandle WaitForChars(const QString& chars, bool autoDelete);
    THandle WaitForWnd(const QString& pattern, bool autoDelete);

    // A key (virtual-key code) or mouse button (1 left, 2 right, 4 middle) the user released.
    void DoInputChanged(quint16 key);
    // The text the user typed last, its newest character at the end.
    void DoCharsChanged(const QString& chars);
    // One more character the user typed; the monitor keeps the latest ones itself.
    void DoCharTyped(QChar ch);
    // The window that came to the front; the program is not used.
    void DoWndChanged(const QString& appExe, const QString& title);

    bool IsSignalled(THandle handle) const;
    void DeleteEvent(THandle handle);
    void Clear();
    int Count() const { return int(fInput.size() + fChars.size() + fWindows.size()); }

private:
    struct TEntry {
        THandle Handle = 0;
        bool AutoDelete = false;
        QString Value;
        quint16 Key = 0;
        TEventType Type = etInput;
    };
    THandle Add(QList<TEntry>& list, TEntry entry);
    void Signal(QList<TEntry>& list, qsizetype index);

    QList<TEntry> fInput, fChars, fWindows;
    QList<THandle> fSignalled;
    THandle fNext = 0;
    QString fTyped;
};

TEventMonitor& EventMonitor();

} // namespace vdkmacro
