// The program's single diagnostic sink: appends lines to the debug log file
// and mirrors them into the log viewer window (a view the shell provides).
// Safe to call from any thread. Add only queues the line: a writer thread of
// the logger's own does the file work, so a debug log never slows down the
// keystroke and insertion paths.
#pragma once

#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// The window that lists the logged lines. The logger creates it through the
// factory it was given and hands it the lines on the GUI thread.
class ILogView {
public:
    virtual ~ILogView() = default;
    virtual void AddMsg(const QString& line, int category) = 0;
    virtual void ShowView() = 0;
    virtual void HideView() = 0;
    // The native window id, 0 when there is none.
    virtual quintptr ViewHandle() const = 0;
    // The view as an object: the logger notices when it is destroyed, and
    // destroys it with itself.
    virtual QObject* ViewObject() = 0;
};
using TLogViewFactory = std::function<ILogView*()>;

class TLogger {
public:
    // Log categories; the viewer's check boxes carry the same numbers.
    // NoMark files a line under General without the "[n] " mark.
    enum Category : int {
        NoMark = -1,
        General = 0,
        Data = 1,
        Popups = 2,
        Keys = 3,
        AutoLearn = 4,
        Clipboard = 5,
        UI = 6,
        Stats = 7,
        Exceptions = 8,
        Caret = 9,
        Windows = 10,
    };
    static constexpr int CategoryCount = 11;

    TLogger();
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Queues one line: "[n] " when MsgType > 0, "(date time) " on request, then S.
    // Never throws and never waits on the disk; a failed write loses the line. Callers must not pass typed
    // text, clipboard contents or passwords: the log sits in a user-readable place.
    void Add(const QString& S, bool AddTimeStamp = false, int MsgType = General) noexcept;

    // Returns once every line queued before the call is in its file.
    void Flush();

    QString FileName() const;
    // Writes out the lines queued for the previous file, then creates missing
    // folders (logging goes off when that fails) and empties an existing file.
    void SetFileName(const QString& fileName);
    bool Active() const;
    void SetActive(bool active);

    // The viewer is created by the factory on the GUI thread on first need and
    // lives as long as the logger; without a factory there is no viewer.
    void SetViewFactory(TLogViewFactory factory);
    void ShowViewer();
    void HideViewer();
    ILogView* LogViewer() const;
    // The viewer's native window id, 0 when there is none.
    quintptr ViewerHandle() const;

    // The line prefix Add writes for a category (without the time stamp).
    static QString CategoryMark(int msgType);
    // The time stamp as Add writes it: short date, a blank, long time, in the user's locale.
    static QString TimeStampText();

private:
    struct TPending {
        QString FileName;
        QByteArray Bytes;
    };
    void PassToViewer(const QString& line, int msgType);
    ILogView* EnsureViewer();
    void WriterLoop();
    static void WriteLines(const QString& fileName, const QByteArray& bytes);

    mutable std::mutex fLock;
    std::condition_variable fQueueChanged;
    std::deque<TPending> fQueue;
    quint64 fQueued = 0;  // lines ever queued
    quint64 fWritten = 0; // lines ever taken from the queue and written (or lost)
    bool fStopping = false;
    std::thread fWriter; // started with the first line
    QString fFileName;
    bool fActive = true;
    TLogViewFactory fViewFactory;
    ILogView* fViewer = nullptr;
    QPointer<QObject> fViewerObject; // null once the viewer is gone
    // Lives on the GUI thread; lines from other threads are queued to it and
    // dropped with it when the logger goes away first.
    std::unique_ptr<QObject> fViewerLink;
};

// The program-wide logger. SetDebugLog points it at another instance (tests,
// main()); nullptr restores the built-in one. Returns the previous instance.
TLogger& DebugLog();
TLogger* SetDebugLog(TLogger* logger);
