// The program's synthesised keyboard and mouse input: Backspaces, shortcuts,
// phrase text typed in three ways, modifier releases, mouse moves and the
// activation of the target window. Main thread only; everything goes through
// InputSink() and DesktopWindows().
#pragma once

#include "platform/DesktopWindows.h"
#include "platform/OwnInput.h"

#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

namespace vdk {

// Set by a cancelled insertion; the typing routines clear it when they start and
// stop before the next character once it is set.
extern std::atomic<bool> KeyTypingAbort;
// Called before each typed character (the main window pumps its queue there).
extern std::function<void()> KeyTypingCallback;
// Ends all typing for the rest of the process when true: the typing in progress
// stops before its next character and later typing sends nothing. The program
// sets it when it is told to close, so that a long typed phrase cannot hold the
// close back until its last character.
void SetKeyTypingEnded(bool ended);

class TInputSink;

// How a run of output ends: waiting until the server has taken its events, or
// only handing them over, when more output follows soon on the same connection
// (which keeps the order) and waits for both; the keyboard hook then keeps its
// grabs lifted for that output.
enum class TRunEnd { Wait, Send };

// A run of the program's own output: the keyboard hook lets it pass, and the
// sink sends it as one batch, synced once at its end. upcoming holds the
// characters the run will type, so that the keys they need are ready before the
// first one goes out. Runs nest.
class TOutputRun {
public:
    explicit TOutputRun(QStringView upcoming = {}, TRunEnd end = TRunEnd::Wait);
    ~TOutputRun();
    TOutputRun(const TOutputRun&) = delete;
    TOutputRun& operator=(const TOutputRun&) = delete;

private:
    TOwnOutputScope fOwn;
    TInputSink* fSink;
    TRunEnd fEnd;
};

// Keys below 5 are mouse buttons (1 left, 2 right, 4 middle). Returns the number
// of events the system accepted.
int SendKeys(const QList<quint16>& keys, bool down, bool extended, quint32 extraInfo);
// A key given by its set-1 scan code (Windows keys 91/92 as virtual keys), or by
// Key when that is not 0.
bool SendScanKey(quint16 key, quint16 scanCode, bool down, quint32 extraInfo);
void SendBackspaces(int count, TRunEnd end = TRunEnd::Wait);
// Ctrl+V for a paste, on keys the user's typing does not share.
bool SendPasteChord(quint32 extraInfo);
// Other programs' requests (their synthesised keys among them) wait at the
// server for span at most, or until typing that follows has ended; 0 lets
// them go at once. Taken before an abbreviation's Backspaces, so that keys
// the user goes on typing come after its phrase.
void HoldOtherInput(std::chrono::milliseconds span);
// While one lives, typing that holds other programs' input passes its hold on
// when it ends instead of letting them go, for span at most from the end of
// the run that carried the text: text that must follow it before any key of
// theirs goes out under the same hold (HoldOtherInput renews it). The
// outermost one ends the hold when it goes.
class TOtherInputHeldOn {
public:
    explicit TOtherInputHeldOn(std::chrono::milliseconds span);
    ~TOtherInputHeldOn();
    TOtherInputHeldOn(const TOtherInputHeldOn&) = delete;
    TOtherInputHeldOn& operator=(const TOtherInputHeldOn&) = delete;

private:
    std::chrono::milliseconds fOuter;
};
bool SendUnicodeChar(char32_t ch, quint32 extraInfo);
// No delay and no abort: for the short text typed before a paste.
void SendUnicodeText(const QString& text, quint32 extraInfo);

// Typing mode 0: characters whatever the layout.
void TypeTextUnicode(const QString& text, int delay, bool randomDelay, quint32 extraInfo);
// Typing mode 1: keys of the active keyboard layout, with Caps Lock switched off
// while typing; characters the layout lacks go through a borrowed key as in mode 0.
void TypeTextInLayout(const QString& text, int delay, quint32 extraInfo, bool randomDelay);
// Typing mode 2: characters sent to the window directly; many X clients ignore
// such events, so this mode is unreliable by nature.
void TypeTextByMessages(const QString& text, TWindowId wnd, int delay, bool randomDelay);

void ReleaseModifierKeys();

TWindowId ActivateTargetWindow(TWindowId wnd, int milliseconds, bool releaseModifiers,
                               bool forceFocus, bool releaseAlt);
bool ForceForegroundWindow(TWindowId wnd, bool restoreIfIconic);
TWindowId FindActivatableWindow(TWindowId from);
TWindowId GetFocusWindow(TWindowId wnd);
bool MoveMouse(int x, int y, bool relative);

// Keyboard layouts as Windows layout ids (low word a language id, e.g. 0x0409),
// mapped to and from the XKB groups by their names.
quint32 GetWindowKeyboardLayout(TWindowId wnd);
QString LayoutToText(quint32 layout);
// The layout id of an XKB group by its name (default sublanguage); 0 when the language is not known.
quint32 KeyboardLayoutOfGroup(const QString& groupName);
void SwitchKeyboardLayout(const QString& layoutText);

// The primary language number of the user's locale (9 English when unknown).
int UserLanguageId();

// Windows primary language number for an ISO 639-1 code; 0 when unknown.
int PrimaryLanguageIdFromIso(const QString& iso);

} // namespace vdk
