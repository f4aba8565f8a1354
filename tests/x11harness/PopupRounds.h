// Rounds of popups opened by hotkeys, as a user goes through them: a few
// letters typed, the hotkey, a look at the popup, arrows, then Return, Esc or a
// click elsewhere, and typing on. Shared by the end-to-end test (a few rounds)
// and the benchmark (hundreds).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace vdktest {

class TKeyboardTypist;
class TTargetApp;
class TTypist;

struct TPopupHotkey {
    quint8 Vk;             // pressed with Ctrl+Alt
    QStringList Rows;      // what each row inserts, top to bottom
};

struct TPopupRoundsSetup {
    QByteArray Display;
    TTargetApp* Target = nullptr;
    TTypist* Typist = nullptr;
    // How often the program has written a line containing the text so far.
    std::function<int(const char* line)> LineCount;
    QList<TPopupHotkey> Hotkeys; // taken in turn
    // The user looks at the popup this long before steering it.
    std::chrono::milliseconds PauseMin{500}, PauseMax{1500};
    // How long the hotkey is held, taken in turn; empty: 10-120 ms.
    QList<std::chrono::milliseconds> HotkeyHolds;
    // The user steers at once: Down 0-5 ms after the hotkey's release and then
    // Return, without waiting for the popup to appear.
    bool SteerAtOnce = false;
    unsigned Seed = 59;
};

struct TPopupRoundsResult {
    int Rounds = 0;
    int StrayLetters = 0; // hotkey letters that reached the target
    int LostKeys = 0;     // rounds in which a typed key never arrived (or a popup never opened)
    int GrabsLeft = 0;    // rounds after which another client could not take the keyboard
    QStringList Faults;   // one line per faulty round
};

TPopupRoundsResult RunPopupRounds(const TPopupRoundsSetup& setup, int rounds);

// Rounds of a row chosen in a hotkey's popup, by Return or by a click on it,
// and "x." typed a moment after the choice, while the phrase may still be on
// its way, by turns on the keyboard (held back by a keyboard block as a
// user's keys are) and by a typing tool (another program's synthesised keys):
// the editor must read the phrase, then what was typed.
struct TChoiceTypeOnSetup {
    QByteArray Display;
    TTargetApp* Target = nullptr;
    TTypist* Typist = nullptr;        // the hotkey, the click, the typing tool
    TKeyboardTypist* Keyboard = nullptr; // Return and the keys typed on
    qint64 Pid = 0;                   // the program's, whose popup is clicked
    std::function<int(const char* line)> LineCount;
    QList<TPopupHotkey> Hotkeys;      // taken in turn, each by Return and by a click
    // From the release of Return or of the button to the first key typed on.
    std::chrono::milliseconds DelayMin{20}, DelayMax{300};
    // Lower-case letters and full stops.
    QString TypedOn = QStringLiteral("x.");
    unsigned Seed = 72;
};

// LostKeys counts the rounds whose text was wrong.
TPopupRoundsResult RunChoiceTypeOnRounds(const TChoiceTypeOnSetup& setup, int rounds);

} // namespace vdktest
