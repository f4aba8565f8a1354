// A tiny editor for X11 tests: whatever arrives in it is written, whole, to the
// file named on the command line once the events that changed it are handled
// (atomically, so readers never see half a text). Once its window has the focus
// it writes <file>.ready with its window id. Every mouse press is appended to
// <file>.clicks. With --rich it takes rich text (a paste of HTML keeps its
// formatting) and writes its bold runs, one a line, to <file>.bold before the
// text, so a reader that sees the text sees the runs that go with it. With
// --keys it is a key logger: its text is one line per key press, the key and
// the modifiers held. With --reread=MS a paste reads the clipboard several
// times, as some rich editors do: every format, a pause of MS, the paste
// itself, the text once more; should a read differ from the first, the text
// gets "[reads differ: first | later]". The text
// cursor's screen position goes to <file>.caret. When <file>.live exists, the
// text and the caret go there instead (see LiveText.h), and the plain editor
// tells its text with every change. With --tty it has no window of its own: it
// is the program running in a terminal, reading the keys the terminal hands on
// as a shell's line editor does (see runTerminal). With --chat it is a chat
// program's line: Return sends it, appending it as a line to <file>.sent, and
// empties it.
#include "LiveText.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <termios.h>
#include <unistd.h>

namespace {

// Written beside and renamed over: readers never see half a text. No flush to
// disk: the file is read back at once by the test on the same machine, and a
// sync per keystroke would make the editor the slowest part of every timing.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (written)
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData());
}

vdktest::TLiveText* gLive = nullptr;

void mapLiveText(const QString& out)
{
    static QFile file(out + QStringLiteral(".live"));
    if (!file.exists() || file.size() != vdktest::TLiveText::kMapSize || !file.open(QIODevice::ReadWrite))
        return;
    if (uchar* map = file.map(0, vdktest::TLiveText::kMapSize))
        gLive = reinterpret_cast<vdktest::TLiveText*>(map);
}

// The editor's whole text, for the test to read.
void writeText(const QString& out, const QByteArray& text)
{
    if (gLive && text.size() <= vdktest::TLiveText::kRoom) {
        gLive->Write(text);
        return;
    }
    writeAtomically(out, text);
    if (gLive)
        gLive->Write(text);
}

void writeCaret(const QString& out, const QPoint& at, int height)
{
    if (gLive)
        gLive->WriteCaret(at.x(), at.y(), height);
    else
        writeAtomically(out + QStringLiteral(".caret"),
                        QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' + QByteArray::number(height));
}

template <class Edit>
class TEditor : public Edit {
public:
    explicit TEditor(const QString& out) : fOut(out) {}
    // Below 0: a paste reads the clipboard as the editor itself does.
    int RereadGapMs = -1;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (RereadGapMs < 0) {
            Edit::insertFromMimeData(source);
            return;
        }
        QString first;
        for (const QString& format : source->formats()) {
            const QByteArray data = source->data(format);
            if (format == QLatin1String("text/plain"))
                first = QString::fromUtf8(data);
        }
        QThread::msleep(RereadGapMs);
        Edit::insertFromMimeData(source);
        const QString later = source->text();
        if (later != first)
            Edit::insertPlainText(QStringLiteral("[reads differ: %1 | %2]").arg(first, later));
    }

    void mousePressEvent(QMouseEvent* ev) override
    {
        QFile clicks(fOut + QStringLiteral(".clicks"));
        if (clicks.open(QIODevice::Append))
            clicks.write(QByteArray::number(int(ev->button())) + '\n');
        Edit::mousePressEvent(ev);
    }

private:
    QString fOut;
};

// The runs of bold text, each within one paragraph.
QByteArray boldRuns(const QTextDocument& doc)
{
    QByteArray runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString run;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold) {
                run += it.fragment().text();
                continue;
            }
            if (!run.isEmpty())
                runs += run.toUtf8() + '\n';
            run.clear();
        }
        if (!run.isEmpty())
            runs += run.toUtf8() + '\n';
    }
    return runs;
}

// Shows the window and, once it has the focus, writes <out>.ready with its id.
void showFocused(QWidget& window, const QString& out)
{
    window.show();
    window.activateWindow();
    window.setFocus();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, out, poll] {
        if (!window.isActiveWindow()) {
            window.activateWindow();
            return;
        }
        poll->stop();
        writeAtomically(out + QStringLiteral(".ready"), QByteArray::number(window.winId()));
    });
    poll->start(20);
}

// A single-line field: its own paste and key handling, unlike the editors'.
// As a chat program's line, Return sends it: a message, once sent, cannot be
// taken back.
int runLineEdit(QApplication& app, const QString& out, bool chat)
{
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("vdk-x11-target"));
    field.resize(600, 40);
    field.move(100, 100);
    QObject::connect(&field, &QLineEdit::textChanged,
                     [&out](const QString& text) { writeText(out, text.toUtf8()); });
    if (chat)
        QObject::connect(&field, &QLineEdit::returnPressed, [&field, &out] {
            QFile sent(out + QStringLiteral(".sent"));
            if (sent.open(QIODevice::Append))
                sent.write(field.text().toUtf8() + '\n');
            sent.close();
            field.clear();
        });
    writeText(out, {});
    showFocused(field, out);
    return app.exec();
}

// Logs what a window gets, as a shortcut's owner sees it: no text, only keys.
class TKeyLogger : public QWidget {
    Q_DISABLE_COPY_MOVE(TKeyLogger)
public:
    TKeyLogger() { setFocusPolicy(Qt::StrongFocus); }
    QString Log;
    std::function<void()> OnChanged;

protected:
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* ev) override
    {
        if (ev->key() == Qt::Key_Control || ev->key() == Qt::Key_Alt || ev->key() == Qt::Key_Shift
            || ev->key() == Qt::Key_Meta)
            return;
        // Shift+Tab comes as Backtab or as Tab with Shift, by the keycode it
        // came on; applications take both as the same key.
        const int key = ev->key() == Qt::Key_Backtab ? Qt::Key_Tab : ev->key();
        Log += QKeySequence(QKeyCombination(ev->modifiers(), Qt::Key(key))).toString() + QLatin1Char('\n');
        if (OnChanged)
            OnChanged();
    }
};

int runKeyLogger(QApplication& app, const QString& out)
{
    TKeyLogger logger;
    logger.setWindowTitle(QStringLiteral("vdk-x11-target"));
    logger.resize(600, 300);
    logger.move(100, 100);
    QTimer writer;
    writer.setSingleShot(true);
    writer.setInterval(0);
    QObject::connect(&writer, &QTimer::timeout, [&] { writeText(out, logger.Log.toUtf8()); });
    logger.OnChanged = [&] {
        if (!writer.isActive())
            writer.start();
    };
    writeText(out, {});
    showFocused(logger, out);
    return app.exec();
}

template <class Edit>
int runEditor(QApplication& app, const QString& out, const std::function<void(Edit&)>& report, int rereadGapMs = -1,
              bool everyChange = false)
{
    TEditor<Edit> editor(out);
    editor.RereadGapMs = rereadGapMs;
    editor.setWindowTitle(QStringLiteral("vdk-x11-target"));
    editor.resize(600, 300);
    editor.move(100, 100);
    // One write once the pending events are handled: a burst of keys is one
    // change for the file, as it is one repaint for the window. The map takes
    // every change at once where that costs no more than a copy.
    QTimer writer;
    writer.setSingleShot(true);
    writer.setInterval(0);
    QObject::connect(&writer, &QTimer::timeout, [&] { report(editor); });
    QObject::connect(&editor, &Edit::textChanged, [&] {
        if (everyChange && gLive)
            report(editor);
        else if (!writer.isActive())
            writer.start();
    });
    report(editor);
    // Where the text cursor is on the screen, as "x y height", for the tests of
    // popups placed at it.
    QObject::connect(&editor, &Edit::cursorPositionChanged, [&] {
        const QRect r = editor.cursorRect();
        writeCaret(out, editor.viewport()->mapToGlobal(r.topLeft()), r.height());
    });
    showFocused(editor, out);
    return app.exec();
}

// The program in a terminal, reading its keys as a shell's line editor does:
// the terminal's line discipline neither edits nor echoes, so Backspace (DEL
// or ^H) takes back the last character here, whole, however many bytes it has;
// Ctrl+U clears the text, as a fresh prompt; Enter arrives as a line break;
// any other byte is text, so a control character the terminal hands on (a
// ^V meant as a paste) shows in the text. The text is echoed and written
// after every read; <file>.ready gets the terminal's window id once the
// terminal is set.
int runTerminal(const QString& out)
{
    termios saved{};
    const bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (isTerminal) {
        termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
        // ^S and ^Q are keys like the others, not flow control.
        raw.c_iflag &= ~tcflag_t(IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    QByteArray text;
    writeAtomically(out, text);
    writeAtomically(out + QStringLiteral(".ready"), qgetenv("WINDOWID"));
    const auto echo = [](const char* bytes, size_t size) {
        if (::write(STDOUT_FILENO, bytes, size) < 0) {
            // The screen is only for the eye; the file is what counts.
        }
    };
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == 0x7f || c == '\b') {
                // UTF-8 continuation bytes go with their lead byte.
                while (!text.isEmpty() && (quint8(text.back()) & 0xC0) == 0x80)
                    text.chop(1);
                if (!text.isEmpty()) {
                    text.chop(1);
                    echo("\b \b", 3);
                }
            } else if (c == 0x15) {
                text.clear();
                echo("\r\n", 2);
            } else if (c == '\n' || c == '\r') {
                text += '\n';
                echo("\r\n", 2);
            } else {
                text += c;
                echo(&c, 1);
            }
        }
        writeAtomically(out, text);
    }
    if (isTerminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[2], "--tty") == 0)
        return runTerminal(QString::fromLocal8Bit(argv[1]));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString out = args.at(1);
    mapLiveText(out);
    if (args.contains(QStringLiteral("--keys")))
        return runKeyLogger(app, out);
    if (args.contains(QStringLiteral("--line")) || args.contains(QStringLiteral("--chat")))
        return runLineEdit(app, out, args.contains(QStringLiteral("--chat")));
    int rereadGapMs = -1;
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--reread=")))
            rereadGapMs = arg.mid(9).toInt();
    if (args.contains(QStringLiteral("--rich"))) {
        return runEditor<QTextEdit>(
            app, out,
            [&out](QTextEdit& editor) {
                writeAtomically(out + QStringLiteral(".bold"), boldRuns(*editor.document()));
                writeText(out, editor.toPlainText().toUtf8());
            },
            rereadGapMs);
    }
    return runEditor<QPlainTextEdit>(
        app, out, [&out](QPlainTextEdit& editor) { writeText(out, editor.toPlainText().toUtf8()); }, -1, true);
}
