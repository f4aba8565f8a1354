#include "platform/SyntheticInput.h"

#include "core/VirtualKeys.h"
#include "platform/InputSink.h"
#include "platform/OwnInput.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
#include <utility>

namespace vdk {

std::atomic<bool> KeyTypingAbort{false};
std::function<void()> KeyTypingCallback;

namespace {

std::atomic<bool> gTypingEnded{false};

TInputSink* gSink = nullptr;
// How long typing's hold of other input lasts past its end (TOtherInputHeldOn); 0: it ends with it.
std::chrono::milliseconds gHoldPassedOn{0};
// Typing passed its hold on: the run that carried the text renews it when the
// server has taken the text, so that the span counts from there.
bool gHoldPassing = false;
TDesktopWindows* gWindows = nullptr;

void typingPause(int delay, bool randomDelay)
{
    if (delay <= 0)
        return;
    const int ms = randomDelay ? int(QRandomGenerator::global()->bounded(delay)) : delay;
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

// How often a long typing run without pauses hands its keys to the server and
// lets the caller's callback look for Esc: often enough to stop at once, seldom
// enough that the characters go out as one stream.
constexpr qint64 kCallbackIntervalMs = 15;

// The longest the server serves the program alone while a phrase is typed:
// every other program waits meanwhile, so a very long phrase lets them go on
// at this point and is typed on as before.
constexpr qint64 kHoldLimitMs = 500;

// The pause before each typed character, then the caller's callback, which may
// abort the typing; false when it did. With a pause every character goes out on
// its own, as the pause asks; without one the run stays one batch. A batch
// typed with hold has the server to itself: keys other programs synthesise
// meanwhile (a typing tool, a remote keyboard) come after the phrase, not
// inside it. The program's own other connections wait as well, so the callback,
// which pumps the event queue, is not called while the server is held.
class TTypingSteps {
public:
    TTypingSteps(int delay, bool randomDelay, bool hold = false) : fDelay(delay), fRandom(randomDelay)
    {
        fSince.start();
        // Typing with pauses goes out key by key, as its pauses ask: others go on meanwhile.
        if (hold && gSink)
            fHeld = gSink->HoldOtherClients(std::chrono::milliseconds(fDelay > 0 ? 0 : kHoldLimitMs)) && fDelay <= 0;
        if (fHeld)
            fHeldFor.start();
    }
    ~TTypingSteps()
    {
        // What must follow the text before others' keys goes out under the hold.
        if (fHeld && gSink && gHoldPassedOn.count() > 0) {
            // Long enough for the server to take a long text under load.
            gSink->HoldOtherClients(std::chrono::milliseconds(kHoldLimitMs));
            gHoldPassing = true;
        } else {
            release();
        }
    }
    TTypingSteps(const TTypingSteps&) = delete;
    TTypingSteps& operator=(const TTypingSteps&) = delete;

    bool Next()
    {
        if (gTypingEnded)
            return false;
        if (fDelay > 0) {
            if (gSink)
                gSink->Flush();
            typingPause(fDelay, fRandom);
        } else if (!fFirst && fSince.elapsed() < kCallbackIntervalMs) {
            return !KeyTypingAbort;
        } else if (gSink && !fFirst) {
            gSink->Flush();
        }
        fFirst = false;
        fSince.restart();
        if (fHeld && fHeldFor.elapsed() >= kHoldLimitMs)
            release();
        if (KeyTypingCallback && !fHeld)
            KeyTypingCallback();
        return !KeyTypingAbort && !gTypingEnded;
    }

private:
    void release()
    {
        gHoldPassing = false;
        if (fHeld && gSink)
            gSink->HoldOtherClients(std::chrono::milliseconds(0));
        fHeld = false;
    }

    int fDelay;
    bool fRandom;
    bool fFirst = true;
    bool fHeld = false;
    QElapsedTimer fSince;
    QElapsedTimer fHeldFor;
};

// Iterates a UTF-16 text by code points: X11 types code points, so the halves of
// a surrogate pair travel as one character; a lone half is skipped.
template <typename Fn>
void forEachCodePoint(const QString& text, Fn fn)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(c, text.at(i + 1));
                ++i;
            } else {
                continue;
            }
        } else if (c.isLowSurrogate()) {
            continue;
        }
        const bool afterCr = i > 0 && text.at(i - 1) == QLatin1Char('\r');
        if (!fn(cp, afterCr))
            return;
    }
}

// Control characters travel as the key of the same number; a line feed of its
// own (text written on Linux) is the Return key, one after a CR adds nothing.
// Characters 0 to 4 are dropped: as key numbers they would be mouse buttons, and
// text must never click.
bool sendCharacter(char32_t cp, bool afterCr, quint32 extraInfo)
{
    if (cp < 5)
        return false;
    if (cp < 14) {
        quint16 vk = quint16(cp);
        if (cp == '\n') {
            if (afterCr)
                return true;
            vk = VK_RETURN;
        }
        SendKeys({vk}, true, false, extraInfo);
        return SendKeys({vk}, false, false, extraInfo) == 1;
    }
    return SendUnicodeChar(cp, extraInfo);
}

} // namespace

TOutputRun::TOutputRun(QStringView upcoming, TRunEnd end) : fOwn(end == TRunEnd::Send), fSink(gSink), fEnd(end)
{
    if (fSink)
        fSink->BeginRun(upcoming);
}

TOutputRun::~TOutputRun()
{
    if (fSink)
        fSink->EndRun(fEnd == TRunEnd::Wait);
    if (gHoldPassing)
        HoldOtherInput(gHoldPassedOn);
}

TInputSink* InputSink() { return gSink; }
TInputSink* SetInputSink(TInputSink* sink) { return std::exchange(gSink, sink); }
TDesktopWindows* DesktopWindows() { return gWindows; }
TDesktopWindows* SetDesktopWindows(TDesktopWindows* windows) { return std::exchange(gWindows, windows); }

int SendKeys(const QList<quint16>& keys, bool down, bool extended, quint32 extraInfo)
{
    if (!gSink)
        return 0;
    TOutputRun run;
    int accepted = 0;
    for (quint16 k : keys) {
        bool ok = false;
        if (k < 5)
            ok = gSink->MouseButton(k, down);
        else if (k <= 0xFF)
            ok = gSink->KeyEvent(quint8(k), down, extended, extraInfo);
        if (ok)
            ++accepted;
    }
    return accepted;
}

bool SendScanKey(quint16 key, quint16 scanCode, bool down, quint32 extraInfo)
{
    quint16 vk;
    if (scanCode == VK_LWIN || scanCode == VK_RWIN)
        vk = scanCode;
    else if (key != 0)
        vk = key;
    else
        vk = VkFromScanCode(scanCode);
    if (vk == 0)
        return false;
    return SendKeys({vk}, down, false, extraInfo) == 1;
}

bool SendPasteChord(quint32 extraInfo)
{
    if (!gSink)
        return false;
    TOutputRun run;
    return gSink->PasteChord(extraInfo);
}

void SendBackspaces(int count, TRunEnd end)
{
    if (count <= 0)
        return;
    TOutputRun run({}, end);
    for (int i = 0; i < count; ++i) {
        SendKeys({VK_BACK}, true, false, SyntheticInputMarker);
        SendKeys({VK_BACK}, false, false, SyntheticInputMarker);
    }
}

bool SendUnicodeChar(char32_t ch, quint32 extraInfo)
{
    if (!gSink)
        return false;
    TOutputRun run;
    return gSink->UnicodeChar(ch, extraInfo);
}

void HoldOtherInput(std::chrono::milliseconds span)
{
    if (span.count() <= 0)
        gHoldPassing = false;
    if (gSink)
        gSink->HoldOtherClients(span);
}

TOtherInputHeldOn::TOtherInputHeldOn(std::chrono::milliseconds span) : fOuter(std::exchange(gHoldPassedOn, span)) {}

TOtherInputHeldOn::~TOtherInputHeldOn()
{
    gHoldPassedOn = fOuter;
    if (fOuter.count() == 0)
        HoldOtherInput(std::chrono::milliseconds(0));
}

void SetKeyTypingEnded(bool ended)
{
    gTypingEnded = ended;
}

void SendUnicodeText(const QString& text, quint32 extraInfo)
{
    TOutputRun run(text);
    forEachCodePoint(text, [&](char32_t cp, bool afterCr) {
        sendCharacter(cp, afterCr, extraInfo);
        return true;
    });
}

void TypeTextUnicode(const QString& text, int delay, bool randomDelay, quint32 extraInfo)
{
    KeyTypingAbort = false;
    TOutputRun run(text);
    TTypingSteps steps(delay, randomDelay, true);
    forEachCodePoint(text, [&](char32_t cp, bool afterCr) {
        if (!steps.Next())
            return false;
        sendCharacter(cp, afterCr, extraInfo);
        return true;
    });
}

void TypeTextInLayout(const QString& text, int delay, quint32 extraInfo, bool randomDelay)
{
    if (!gSink)
        return;
    const bool capsOn = gSink->ShiftState() & ssCaps;
    auto toggleCaps = [&] {
        SendKeys({VK_CAPITAL}, true, false, SyntheticInputMarker);
        SendKeys({VK_CAPITAL}, false, false, SyntheticInputMarker);
    };
    TOutputRun run(text);
    if (capsOn)
        toggleCaps();
    TypeTextUnicode(text, delay, randomDelay, extraInfo);
    if (capsOn)
        toggleCaps();
}

void TypeTextByMessages(const QString& text, TWindowId wnd, int delay, bool randomDelay)
{
    if (!gSink || wnd == 0)
        return;
    KeyTypingAbort = false;
    TTypingSteps steps(delay, randomDelay);
    forEachCodePoint(text, [&](char32_t cp, bool afterCr) {
        if (!steps.Next())
            return false;
        if (!(cp == '\n' && afterCr))
            gSink->PostCharToWindow(wnd, cp == '\n' ? U'\r' : cp);
        return true;
    });
    gSink->Flush();
}

namespace {

void sendModifierReleases(bool withAlt)
{
    TOutputRun run;
    SendKeys({VK_LSHIFT, VK_SHIFT, VK_CONTROL, VK_LCONTROL, VK_LWIN, VK_RWIN}, false, false,
             SyntheticInputMarker);
    SendKeys({VK_RSHIFT}, false, true, SyntheticInputMarker);
    SendKeys({VK_RCONTROL}, false, true, SyntheticInputMarker);
    if (withAlt) {
        SendKeys({VK_MENU, VK_LMENU}, false, false, SyntheticInputMarker);
        SendKeys({VK_RMENU}, false, true, SyntheticInputMarker);
    }
}

// Physical input stays blocked only for the releases, whatever happens between.
class TBlockedInput {
public:
    TBlockedInput() : fSink(gSink), fHeld(fSink && fSink->BlockInput(true)) {}
    // Only a block that was made is given back: another holder's stays.
    ~TBlockedInput() { if (fHeld) fSink->BlockInput(false); }

private:
    TInputSink* fSink;
    bool fHeld;
};

} // namespace

void ReleaseModifierKeys()
{
    if (!gSink)
        return;
    const quint8 state = gSink->ShiftState();
    // Releases of keys that are up change nothing for the target, but their
    // run and the block around it cost round trips before every insertion's
    // first key.
    if ((state & (ssShift | ssCtrl | ssAlt | ssWin)) == 0)
        return;
    TBlockedInput block;
    sendModifierReleases(state & ssAlt);
}

TWindowId ActivateTargetWindow(TWindowId wnd, int milliseconds, bool releaseModifiers,
                               bool forceFocus, bool releaseAlt)
{
    TWindowId used = wnd;
    if (!gWindows)
        return 0;
    // The window the user has just typed into is most often still in front: asking
    // the window manager to activate it again only costs time.
    const bool active = forceFocus && wnd != 0 && gWindows->ActiveWindow() == wnd;
    if (!active && (wnd == 0 || !gWindows->IsWindow(wnd) || !forceFocus))
        used = FindActivatableWindow(wnd);
    if (forceFocus && used != 0 && !active)
        gWindows->Activate(used);
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
    if (gSink && releaseModifiers) {
        TBlockedInput block;
        sendModifierReleases(releaseAlt || (gSink->ShiftState() & ssAlt));
    }
    return used;
}

bool ForceForegroundWindow(TWindowId wnd, bool restoreIfIconic)
{
    if (!gWindows || wnd == 0)
        return false;
    if (restoreIfIconic && gWindows->IsMinimized(wnd))
        gWindows->Restore(wnd);
    if (gWindows->ActiveWindow() == wnd)
        return true;
    gWindows->Activate(wnd);
    return gWindows->ActiveWindow() == wnd;
}

TWindowId FindActivatableWindow(TWindowId from)
{
    if (!gWindows)
        return 0;
    const qint64 fromPid = from ? gWindows->WindowPid(gWindows->TopLevel(from)) : 0;
    const TWindowId active = gWindows->ActiveWindow();
    TWindowId first = 0;
    for (TWindowId w : gWindows->Stacking()) {
        if (w == from || (fromPid > 0 && gWindows->WindowPid(w) == fromPid))
            continue;
        if (!gWindows->IsActivatable(w))
            continue;
        if (w == active)
            return w;
        if (first == 0)
            first = w;
    }
    return first;
}

TWindowId GetFocusWindow(TWindowId wnd)
{
    return gWindows && wnd ? gWindows->FocusWindow(wnd) : 0;
}

bool MoveMouse(int x, int y, bool relative)
{
    return gSink && gSink->MoveMouse(x, y, relative);
}

namespace {

struct LanguageRow {
    int id;
    const char* iso;
    const char* xkbName; // start of the XKB group description
};

const LanguageRow kLanguages[] = {
    {0x01, "ar", "Arabic"}, {0x02, "bg", "Bulgarian"}, {0x03, "ca", "Catalan"},
    {0x04, "zh", "Chinese"}, {0x05, "cs", "Czech"}, {0x06, "da", "Danish"},
    {0x07, "de", "German"}, {0x08, "el", "Greek"}, {0x09, "en", "English"},
    {0x0A, "es", "Spanish"}, {0x0B, "fi", "Finnish"}, {0x0C, "fr", "French"},
    {0x0D, "he", "Hebrew"}, {0x0E, "hu", "Hungarian"}, {0x0F, "is", "Icelandic"},
    {0x10, "it", "Italian"}, {0x11, "ja", "Japanese"}, {0x12, "ko", "Korean"},
    {0x13, "nl", "Dutch"}, {0x14, "nb", "Norwegian"}, {0x15, "pl", "Polish"},
    {0x16, "pt", "Portuguese"}, {0x18, "ro", "Romanian"}, {0x19, "ru", "Russian"},
    {0x1A, "hr", "Croatian"}, {0x1B, "sk", "Slovak"}, {0x1D, "sv", "Swedish"},
    {0x1E, "th", "Thai"}, {0x1F, "tr", "Turkish"}, {0x22, "uk", "Ukrainian"},
    {0x24, "sl", "Slovenian"}, {0x25, "et", "Estonian"}, {0x26, "lv", "Latvian"},
    {0x27, "lt", "Lithuanian"}, {0x2A, "vi", "Vietnamese"},
};

} // namespace

int PrimaryLanguageIdFromIso(const QString& iso)
{
    const QString code = iso.left(2).toLower();
    for (const LanguageRow& r : kLanguages)
        if (code == QLatin1String(r.iso))
            return r.id;
    return 0;
}

int UserLanguageId()
{
    static const int id = [] {
        const int found = PrimaryLanguageIdFromIso(QLocale::system().name());
        return found ? found : 0x09;
    }();
    return id;
}

quint32 GetWindowKeyboardLayout(TWindowId)
{
    // X11 keyboard groups are server-wide: the window does not matter.
    if (!gWindows)
        return 0;
    const QStringList names = gWindows->KeyboardGroupNames();
    const int group = gWindows->KeyboardGroup();
    if (group < 0 || group >= names.size())
        return 0;
    return KeyboardLayoutOfGroup(names.at(group));
}

quint32 KeyboardLayoutOfGroup(const QString& groupName)
{
    for (const LanguageRow& r : kLanguages)
        if (groupName.startsWith(QLatin1String(r.xkbName), Qt::CaseInsensitive))
            return quint32(r.id | (1 << 10)); // default sublanguage, e.g. 0x0409
    return 0;
}

QString LayoutToText(quint32 layout)
{
    return QStringLiteral("%1").arg(layout & 0xFFFF, 8, 16, QLatin1Char('0')).toUpper();
}

void SwitchKeyboardLayout(const QString& layoutText)
{
    if (!gWindows)
        return;
    bool ok = false;
    const int primary = int(layoutText.toUInt(&ok, 16) & 0x3FF);
    if (!ok)
        return;
    QThread::msleep(150);
    const QStringList names = gWindows->KeyboardGroupNames();
    for (const LanguageRow& r : kLanguages) {
        if (r.id != primary)
            continue;
        for (int g = 0; g < names.size(); ++g) {
            if (names.at(g).startsWith(QLatin1String(r.xkbName), Qt::CaseInsensitive)) {
                gWindows->LockKeyboardGroup(g);
                break;
            }
        }
    }
    QThread::msleep(150);
}

} // namespace vdk
