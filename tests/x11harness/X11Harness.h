// Helpers for X11 tests and benchmarks: an X server of their own (with or
// without a window manager), the target editor in a child process, a typist
// that types like a user (XTest, not marked as the program's own), and waits
// on conditions with deadlines.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

struct _XDisplay;

namespace vdk {
class TX11InputSink;
}

namespace vdktest {

// Polls a condition while the event loop runs; false when the deadline passed.
bool X11WaitFor(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::seconds(10));

enum class TWindowManager { Bare, Matchbox, Openbox };

// Where the keys and clicks of the harness's typists come from. XTest: the
// typing extension of the X server the program runs on, as remote desktops,
// on-screen keyboards and typing tools send them. Device: that server is a
// nested one (Xnest) inside an outer server; the typists send to the outer
// server, whose window of the nested one has the focus, so the keys reach the
// program's server from its keyboard device, as a person's keys do.
enum class TKeySource { XTest, Device };
// VDK_TEST_KEYS=device chooses the device; anything else XTest.
TKeySource KeySourceFromEnv();
const char* KeySourceName(TKeySource source);
// The outer server whose keyboard feeds display under the device source;
// empty where keys go by XTest into display itself. Known for the servers a
// TXServer started and for the test server scripts/test nests
// (VDK_TEST_DEVICE_DISPLAY inside VDK_TEST_DEVICE_KEYS).
QByteArray KeyboardServerOf(const QByteArray& display);

class TXServer {
public:
    explicit TXServer(bool withWindowManager);
    explicit TXServer(TWindowManager windowManager, TKeySource source = KeySourceFromEnv());
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    bool Ok() const { return fError.isEmpty(); }
    QString Error() const { return fError; }
    QByteArray Display() const { return fDisplay; }
    // The outer server under the device source, else empty.
    QByteArray KeysDisplay() const { return fKeysDisplay; }
    TKeySource Source() const { return fKeysDisplay.isEmpty() ? TKeySource::XTest : TKeySource::Device; }
    // Ends the server now, as a crash of the X server would.
    void Kill();

private:
    QProcess fOuter;
    QProcess fServer;
    QProcess fWm;
    QByteArray fDisplay;
    QByteArray fKeysDisplay;
    QString fError;
};

// Keys held down stay one press, not the server's repeats: a benchmark stalled
// on a loaded machine would otherwise turn a long hold into repeats no program
// caused. Under the device source for the outer server too.
void AutoRepeatOff(const QByteArray& display);

// Owns the system tray selection of the server's screen, as a desktop's panel
// does, so that a program started there finds a tray. Icons that ask to dock
// are not shown.
class TTrayStandIn {
public:
    explicit TTrayStandIn(const QByteArray& display);
    ~TTrayStandIn();
    TTrayStandIn(const TTrayStandIn&) = delete;
    TTrayStandIn& operator=(const TTrayStandIn&) = delete;

    bool Ok() const { return fDisplay != nullptr; }

private:
    ::_XDisplay* fDisplay = nullptr;
};

struct TLiveText;

class TTargetApp {
public:
    // Plain: a plain-text editor. Rich: an editor that keeps the formatting
    // of what is pasted and reports its bold runs. KeyLogger: its text is one
    // line per key press it gets, as "Ctrl+Alt+M". Rereading: the rich editor
    // reading the clipboard more than once for each paste (every format, a
    // pause of RereadGapMs, the paste itself, the text once more); a read that
    // differs from the first puts "[reads differ: ...]" into the text.
    // LineEdit: a single-line field, as in a form or a search box. ChatLine:
    // the line of a chat program: Return sends the line (it goes to Sent()
    // and the line is emptied), as a message that cannot be taken back. Terminal:
    // an X terminal (xterm) running a program that reads its keys as a
    // shell's line editor does; its text is what the terminal handed on, a
    // line break for Enter, and Ctrl+U clears it. A terminal pastes nothing on
    // Ctrl+V: it hands on the ^V.
    enum class TKind { Plain, Rich, KeyLogger, Rereading, LineEdit, ChatLine, Terminal };
    explicit TTargetApp(const QByteArray& display, TKind kind = TKind::Plain);

    // Set before Start.
    int RereadGapMs = 20;
    // The terminal takes key events other programs send to its window, as its
    // user can let it (xterm drops them by default).
    bool TerminalTakesSentKeys = false;
    QProcessEnvironment ExtraEnv;
    ~TTargetApp();

    // Starts the editor and waits until its window has the focus. Pid() and
    // the window are those of the terminal for a Terminal.
    bool Start(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    QString Text() const;
    bool WaitForText(const QString& expected,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // The messages a ChatLine sent, oldest first.
    QStringList Sent() const;
    // Mouse buttons pressed in the editor (Qt::MouseButton values), in order.
    QList<int> Clicks() const;
    // The rich editor's runs of bold text, one per item; never older than what Text() gave.
    QStringList BoldRuns() const;
    // The text cursor's top-left on the screen; false before the editor told it.
    bool CaretPos(QPoint& at) const;
    quint64 WindowId() const { return fWindow; }
    qint64 Pid() const { return fProcess.processId(); }
    QString Error() const { return fError; }

private:
    bool StartTerminal(QProcessEnvironment env, std::chrono::milliseconds deadline);
    // Starts program and waits until it has written its window's id.
    bool launch(const QString& program, const QStringList& args, const QString& notStarted, const QString& notReady,
                std::chrono::milliseconds deadline);

    QByteArray fDisplay;
    TKind fKind;
    QTemporaryDir fDir;
    QString fFile;
    std::unique_ptr<QFile> fLiveFile;
    const TLiveText* fLive = nullptr;
    QProcess fProcess;
    quint64 fWindow = 0;
    QString fError;
};

// A private D-Bus session bus (the accessibility bus starts on demand through it);
// Address stays empty when none could be started.
// The clipboard's text on the display, as another program reads it (xclip);
// empty when it holds none or xclip does not answer.
QByteArray ClipboardText(const QByteArray& display);

// The X input focus lies in `window` (a top-level window) or one of its
// children: keys typed now reach it. A window manager makes a window active
// before the server moves the focus, so a test that types into a window just
// shown waits on this, not on the active window alone.
bool HasInputFocus(const QByteArray& display, quint64 window);

// Another client can take the whole keyboard now (XGrabKeyboard succeeds; the
// grab ends at once): no grab, freeze or block of anyone holds it.
bool KeyboardGrabbable(const QByteArray& display);

// Another program holding a key combination as its own shortcut (a passive
// grab on the root window, as a desktop's shortcut daemon does), counting
// the key events it receives.
class TShortcutHolder {
public:
    // vk with the modifier keys' virtual keys, as TTypist::Press takes them.
    TShortcutHolder(const QByteArray& display, quint8 vk, const QList<quint8>& modifiers);
    ~TShortcutHolder();
    TShortcutHolder(const TShortcutHolder&) = delete;
    TShortcutHolder& operator=(const TShortcutHolder&) = delete;
    bool Ok() const { return fOk; }
    // Key presses and releases delivered to this client so far.
    int KeyEvents();

private:
    ::_XDisplay* fDisplay = nullptr;
    bool fOk = false;
    int fEvents = 0;
};

class TSessionBus {
public:
    TSessionBus();
    ~TSessionBus();
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;
    QByteArray Address;

private:
    qint64 fPid = 0;
};

// Types like a user: XTest events that the program does not know as its own,
// into display, or under the device source into its outer server (characters
// the keyboard has no key for still go by XTest into display, as a typing tool
// sends them).
class TTypist {
public:
    explicit TTypist(const QByteArray& display);
    ~TTypist();
    TTypist(const TTypist&) = delete;
    TTypist& operator=(const TTypist&) = delete;
    void Type(const QString& text);
    // Types as a person does: each key held for `hold`, a pause of `gap` before
    // the next. Letters, digits, blank, ".", Return and Tab.
    void TypeHeld(const QString& text, std::chrono::milliseconds hold,
                  std::chrono::milliseconds gap = std::chrono::milliseconds(30));
    // Moves the pointer to screen position x, y and clicks there.
    void ClickAt(int x, int y, int button = 1);
    // A virtual key pressed and released, with modifier keys (virtual keys) held around it;
    // the key stays down for `hold`.
    void Press(quint8 vk, const QList<quint8>& modifiers = {},
               std::chrono::milliseconds hold = std::chrono::milliseconds(0));
    void Click(int button);
    // XTest into display whatever the key source.
    vdk::TX11InputSink& Sink() { return *fSink; }

private:
    void key(quint8 vk, bool down);
    void flush();

    std::unique_ptr<vdk::TX11InputSink> fSink;
    ::_XDisplay* fKeys = nullptr; // the outer server under the device source
};

// Types as a physical keyboard does: through the server's own keyboard device,
// not an XTEST one, so that a keyboard block holds its keys back as it holds
// a user's (under the device source: through the outer server, as TTypist).
// Lower-case letters and blanks.
class TKeyboardTypist {
public:
    explicit TKeyboardTypist(const QByteArray& display);
    ~TKeyboardTypist();
    TKeyboardTypist(const TKeyboardTypist&) = delete;
    TKeyboardTypist& operator=(const TKeyboardTypist&) = delete;
    bool Ok() const { return fDevice != nullptr || fOuter; }
    void TypeHeld(const QString& text, std::chrono::milliseconds hold,
                  std::chrono::milliseconds gap = std::chrono::milliseconds(30));
    // One press or release of the key of c, waited for at the server.
    void Key(QChar c, bool down);
    // The same for the key of any keysym (Shift_L, say).
    void KeyOfSym(unsigned long keysym, bool down);

private:
    ::_XDisplay* fDisplay = nullptr;
    void* fDevice = nullptr; // XDevice
    bool fOuter = false;     // fDisplay is the outer server
};

// Starts a real tray (trayer, an XEmbed tray host) at the bottom right of the
// display's screen, as a desktop's panel; false when it does not start.
bool StartTrayHost(QProcess& trayer, const QByteArray& display);
// The tray icon's window of the program on the screen, empty while it shows none.
QRect FindTrayIcon(const QByteArray& display);

// The viewable top-level window of the process whose title starts with
// Title (inside a window manager's frame, too); 0 when it shows none.
quint64 ShownWindowTitled(const QByteArray& display, qint64 pid, const QString& title);
// The window holds a drawing: more than two colours, where a window never
// painted shows one (or what lay beneath it, in a frame's plain colour).
bool WindowPainted(const QByteArray& display, quint64 window);

// The windows a process shows straight on the root window (its popups and
// toolbars, which no window manager frames), in screen coordinates.
QList<QRect> ShownWindowsOf(const QByteArray& display, qint64 pid);

// The program with a home of its own: its own data folders and its own
// runtime folder, so that it never meets another instance on this machine.
class TProgramHome {
public:
    explicit TProgramHome(const QString& program);

    QString Path() const { return fHome.path(); }
    QString File(const QString& name) const { return fHome.filePath(name); }
    // Where the installed layout keeps config.xml.
    QString DataFolder() const { return File(QStringLiteral("data/vondraskellin")); }
    // Starts the program; its error output is collected into output when given.
    void Start(QProcess& process, const QStringList& args, QByteArray* output = nullptr);

    QProcessEnvironment Env;

private:
    QTemporaryDir fHome;
    QString fProgram;
};

} // namespace vdktest
