// Waits of the macro commands: the main thread keeps running its events (the
// keyboard hook's reports arrive that way), and every wait ends when the user
// cancels the insertion.
#pragma once

#include <QString>
#include <functional>

namespace vdkmacro {

class TMacroEngine;

// Waits until done() holds (true), the time-out passes (timeoutMs > 0) or the insertion
// is cancelled (false). done may be empty: then the full time is waited (none: nothing).
bool PumpUntil(TMacroEngine& engine, const std::function<bool()>& done, qint64 timeoutMs);

// Waits at most timeoutMs for a window of the started process, as the sign that it is
// ready for input. Returns whether one came.
bool WaitForProgramWindow(TMacroEngine& engine, qint64 pid, int timeoutMs);

// Opens the page in the user's browser and waits until the browser reports it
// loaded (through the accessibility bus); timeoutMs 0 waits until it has or the
// user cancels. A second passes after it loaded. False with the reason in words
// when it did not load, or when no browser can report it here.
bool WaitForWebPage(TMacroEngine& engine, const QString& url, int timeoutMs, QString& failure);

} // namespace vdkmacro
