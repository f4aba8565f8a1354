// A tiny editor for X11 tests: whatever arrives in it is written, whole, to the
// file named on the command line once the events that changed it are handled
// (atomically, so readers never see half a text). Once its window has the focus
// it writes <file>.ready with its window id. Every mouse press is appended to
// <file>.clicks. With --rich it takes rich text (a paste of HTML keeps its
// formatting) and writes its bold runs, one a line, to <file>.bold before the
// text, so a reader that sees the text sees the runs that go with it. The text
// cursor's screen position goes to <file>.caret.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <functional>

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

template <class Edit>
class TEditor : public Edit {
public:
    explicit TEditor(const QString& out) : fOut(out) {}

protected:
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

template <class Edit>
int runEditor(QApplication& app, const QString& out, const std::function<void(Edit&)>& report)
{
    TEditor<Edit> editor(out);
    editor.setWindowTitle(QStringLiteral("vdk-x11-target"));
    editor.resize(600, 300);
    editor.move(100, 100);
    // One write once the pending events are handled: a burst of keys is one
    // change for the file, as it is one repaint for the window.
    QTimer writer;
    writer.setSingleShot(true);
    writer.setInterval(0);
    QObject::connect(&writer, &QTimer::timeout, [&] { report(editor); });
    QObject::connect(&editor, &Edit::textChanged, [&] {
        if (!writer.isActive())
            writer.start();
    });
    report(editor);
    // Where the text cursor is on the screen, as "x y height", for the tests of
    // popups placed at it.
    QObject::connect(&editor, &Edit::cursorPositionChanged, [&] {
        const QRect r = editor.cursorRect();
        const QPoint at = editor.viewport()->mapToGlobal(r.topLeft());
        writeAtomically(out + QStringLiteral(".caret"),
                        QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' '
                            + QByteArray::number(r.height()));
    });
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    auto* poll = new QTimer(&editor);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (!editor.isActiveWindow()) {
            editor.activateWindow();
            return;
        }
        poll->stop();
        writeAtomically(out + QStringLiteral(".ready"), QByteArray::number(editor.winId()));
    });
    poll->start(20);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString out = args.at(1);
    if (args.contains(QStringLiteral("--rich"))) {
        return runEditor<QTextEdit>(app, out, [&out](QTextEdit& editor) {
            writeAtomically(out + QStringLiteral(".bold"), boldRuns(*editor.document()));
            writeAtomically(out, editor.toPlainText().toUtf8());
        });
    }
    return runEditor<QPlainTextEdit>(
        app, out, [&out](QPlainTextEdit& editor) { writeAtomically(out, editor.toPlainText().toUtf8()); });
}
