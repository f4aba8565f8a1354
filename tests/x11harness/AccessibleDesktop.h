// The program on a desktop whose accessibility bus is on, with the harness's
// editor in front, for tests and benchmarks of where popups open: the caret
// the editor tells through accessibility against the popup's window.
#pragma once

#include "X11Harness.h"

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

namespace vdktest {

// While it lives, the X root window names no accessibility bus (AT_SPI_BUS), as on
// a desktop where only the user's own login has named one. The programs of earlier
// tests on this display start D-Bus sessions of their own, whose accessibility
// launchers name their buses there and outlive those tests: the program and the
// editor of this session would then not meet on one bus. Put back afterwards.
class TNoForeignAccessibilityBus {
public:
    explicit TNoForeignAccessibilityBus(const QByteArray& display);
    ~TNoForeignAccessibilityBus();
    TNoForeignAccessibilityBus(const TNoForeignAccessibilityBus&) = delete;
    TNoForeignAccessibilityBus& operator=(const TNoForeignAccessibilityBus&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> fState;
};

// The program started on a session bus of its own with the given settings,
// the desktop's accessibility switched on by it, and the target editor, a Qt
// program as users start it (accessible once a listener switches the desktop's
// accessibility on), started after that and in front.
class TAccessibleDesktop {
public:
    // Writes the phrase file the program opens at that path.
    using TPhraseWriter = std::function<bool(const QString& path)>;
    TAccessibleDesktop(const QByteArray& display, const QString& program);
    ~TAccessibleDesktop();
    static constexpr const char* NoBus = "no D-Bus session could be started";
    // An empty text when everything runs; what failed otherwise (NoBus when
    // the machine has no D-Bus).
    QString Start(const QByteArray& configSections, const TPhraseWriter& writePhrases);
    TTargetApp& Target() { return *fTarget; }
    // Opens a popup with open(), waits for its window and closes it with Escape;
    // the window's place, or a null rectangle when none came.
    QRect PopupOpenedBy(const std::function<void()>& open, TTypist& user);
    // The editor emptied, the lines typed, and the caret put behind a blank at
    // the end of line (from 1) by the keys; false when the editor did not follow.
    bool StartOnLine(TTypist& user, const QStringList& lines, int line);
    // The popup opened just below the caret's line: the editor stands at the
    // top of the screen, with room below every line.
    static bool OnCaretLine(const QRect& popup, const QPoint& caret);
    QProcess Program;
    QByteArray Output;

private:
    QByteArray fDisplay;
    TSessionBus fBus;
    TNoForeignAccessibilityBus fOwnDisplay;
    TProgramHome fHome;
    std::unique_ptr<TTargetApp> fTarget;
};

} // namespace vdktest
