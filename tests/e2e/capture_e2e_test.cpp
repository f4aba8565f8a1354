// Text selected in another program becomes a phrase: the user selects it,
// presses the new-phrase hotkey, gives the abbreviation in the dialog that
// comes up, and the abbreviation typed in that program brings the text back;
// what the user had copied before is on the clipboard again.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// The program's default new-phrase hotkey.
const QList<quint8> kCtrlAlt = {vdk::VK_CONTROL, vdk::VK_MENU};

// Writes a phrase file at path with one phrase in its root folder and tells whether the save went
// through. Both tests name the file in the program's config, so it has to be written before the
// program starts.
bool WritePhraseFile(const QString& path)
{
    // The folder has to be there before the save; mkpath makes every missing level and does no
    // harm where the folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer({QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Main"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    // The cast is unchecked: it relies on InsertNew giving a phrase when vdkdt::Phrase is asked
    // for.
    auto* phrase = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("main"), QString(), true));
    phrase->SetDataStream(QStringLiteral("Main file"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(QStringLiteral("zmain"));
    return file->AcceptChanges(false, true);
}

// Each step waits for a visible result of the one before it, because the test, the program and the
// editor are separate processes. A key sent too early would land in whichever window has the focus
// at that moment.
TEST(Capture, SelectedTextBecomesAPhraseThatExpands)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString main = home.File(QStringLiteral("phrases/main.vkp"));
    ASSERT_TRUE(WritePhraseFile(main));
    // The dialog opens with the abbreviation field focused, as it does for a
    // user who entered it last time.
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(), "<Edit><LastNewPhraseFocus>1</LastNewPhraseFocus></Edit>", main));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    // Ends the program on every way out, including a failed ASSERT, which returns from the test at
    // once. It is declared after program and output, so it is destroyed first, while both are
    // still there. A program that has not ended 20 seconds after the polite request is killed.
    struct TStop {
        QProcess& p;
        ~TStop()
        {
            if (p.state() == QProcess::NotRunning)
                return;
            p.terminate();
            if (!p.waitForFinished(20000))
                p.kill();
        }
    } stop{program};
    ASSERT_TRUE(program.waitForStarted());
    // Both words must have turned up, in either order, before the first key is sent. The output so
    // far is printed if 30 seconds were not enough.
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();

    // What the user copied before: it is on the clipboard again after the capture.
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    xclip.setProcessEnvironment(env);
    // With -quiet xclip stays in the foreground, so this process is the clipboard's owner and can
    // be ended by the kill further down.
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("What I copied before");
    // xclip reads its input to the end before it offers the text; without the closed channel it
    // would go on waiting and the clipboard would never change.
    xclip.closeWriteChannel();
    // The old copy must be in place before the capture, or finding it there afterwards would prove
    // nothing.
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(display) == "What I copied before"; }, 10s));

    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);
    typist.TypeHeld(QStringLiteral("Kind regards Anna"), 40ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("Kind regards Anna"), 10s)) << target.Text().toStdString();
    // Ctrl+A makes the whole text the selection, so the new phrase is expected to be exactly "Kind
    // regards Anna".
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(quint8('C'), kCtrlAlt, 60ms);

    const qint64 pid = program.processId();
    // Zero means no such window is shown. The wait below stores the window's id as it finds it,
    // and the focus check then asks about that same window.
    quint64 dialog = 0;
    ASSERT_TRUE(X11WaitFor(
        [&] { return (dialog = vdktest::ShownWindowTitled(display, pid, QStringLiteral("Input phrase description"))) != 0; },
        20s))
        << output.constData();
    // A window can be shown before it has the keyboard; "zkr" typed in between would go into the
    // editor and replace its selected text.
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::HasInputFocus(display, dialog); }, 10s)) << output.constData();
    typist.TypeHeld(QStringLiteral("zkr"), 40ms);
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    // The title is looked up again until nothing is found, which shows that Return was taken and
    // the dialog is closed.
    ASSERT_TRUE(X11WaitFor(
        [&] { return vdktest::ShownWindowTitled(display, pid, QStringLiteral("Input phrase description")) == 0; }, 10s))
        << output.constData();

    // The focus goes back to the editor, its text still selected.
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::HasInputFocus(display, target.WindowId()); }, 10s))
        << output.constData();
    EXPECT_EQ(target.Text(), QStringLiteral("Kind regards Anna")) << "the copy changed nothing";
    // This may lag behind the focus, hence the wait. It is an EXPECT, so the expansion below is
    // still tried if the old copy does not come back.
    EXPECT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(display) == "What I copied before"; }, 10s))
        << vdktest::ClipboardText(display).constData();
    xclip.kill();
    xclip.waitForFinished(2000);
    // Ctrl+End drops the selection and puts the caret behind the text. Without it the first
    // character typed would replace everything selected.
    typist.Press(vdk::VK_END, {vdk::VK_CONTROL});
    // The first blank parts the abbreviation from "Anna", the last one sets it off. "Kind regards
    // Anna" plus " zkr " thus becomes the old text, a blank, the phrase and the closing blank.
    typist.TypeHeld(QStringLiteral(" zkr "), 40ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Kind regards Anna Kind regards Anna "), 10s))
        << target.Text().toStdString() << output.constData();
}

// What another program copies goes into the clipboard history; a history the
// user keeps past the program's end holds it afterwards.
TEST(Capture, AnotherProgramsCopyGoesIntoTheClipboardHistory)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString main = home.File(QStringLiteral("phrases/main.vkp"));
    ASSERT_TRUE(WritePhraseFile(main));
    // The history is an ordinary phrase file at a place the test chooses, so it can be read back
    // with the same classes once the program is gone.
    const QString history = home.File(QStringLiteral("Documents/Vondraskellin/clipboard.vkp"));
    QDir().mkpath(QFileInfo(history).absolutePath());
    QDir().mkpath(home.DataFolder());
    QFile config(home.DataFolder() + QStringLiteral("/config.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The config is written by hand here because it has to name the clipboard file and turn
    // clearonexit off, so that the history is kept at the end. Both paths are escaped, since a
    // character such as & in a folder name would break the XML.
    config.write("<xml><vdkconfig><PhraseFile><Data><phrases><version>4.0.21</version><clipboard><location>"
                 + history.toHtmlEscaped().toUtf8()
                 + "</location><clearonexit>False</clearonexit></clipboard><file><location>"
                 + main.toHtmlEscaped().toUtf8() + "</location></file></phrases></Data></PhraseFile></vdkconfig></xml>");
    // Closing writes out what is still buffered, so the program finds the whole config when it
    // starts.
    config.close();
    QProcess program;
    QByteArray output;
    home.Start(program, {QStringLiteral("-debug")}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();

    // The debug log tells when the program has read a copy.
    auto changes = [&] {
        // Adds up the matches over every file in the log folder, so it does not matter which file
        // the program writes to. A folder that does not exist yet lists no files and gives 0.
        int count = 0;
        const QDir logs(home.DataFolder() + QStringLiteral("/Debug_Vondraskellin"));
        for (const QFileInfo& log : logs.entryInfoList(QDir::Files)) {
            QFile file(log.filePath());
            if (file.open(QIODevice::ReadOnly))
                count += int(file.readAll().count("Clipboard changed"));
        }
        return count;
    };
    // Changes logged during the start must not pass for the copy made below. If the log already
    // holds one, the wait needs a second.
    const int before = changes();
    // xclip serves its copy until another owner takes it.
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    xclip.setProcessEnvironment(env);
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("Seen on the clipboard");
    xclip.closeWriteChannel();
    auto logged = [&] { return changes() > before; };
    // The program must have noticed the copy before it is told to end, otherwise the history could
    // be empty merely because it was stopped too soon.
    ASSERT_TRUE(X11WaitFor(logged, 10s)) << output.constData();
    program.terminate();
    // The history file is read only after the process has ended, so that anything saved on the way
    // out is in it.
    ASSERT_TRUE(program.waitForFinished(30000)) << output.constData();
    xclip.kill();
    xclip.waitForFinished(2000);

    TVdkMainFile reader({QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(reader.Add(vdkdt::File, QStringLiteral("History"), QString(), true));
    file->SetLocation(history, vdkft::Local, true);
    QStringList texts;
    // Children that are not phrases fail the cast and are passed over; only phrase texts are
    // collected.
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(i)))
            texts << phrase->GetPlainText(true);
    // The whole list is compared: a missing entry, a second copy of the same text or a stray entry
    // fails as much as a wrong text. The file's last error is printed to tell a failed load from
    // an empty history.
    EXPECT_EQ(texts, QStringList{QStringLiteral("Seen on the clipboard")}) << file->LastError().toStdString();
}

} // namespace
