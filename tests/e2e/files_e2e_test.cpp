// A phrase file handed to the running program by a second start of it
// ("-open=FILE") joins the library, and its abbreviation expands in another
// program at once, typed the way people type.
#include "X11Harness.h"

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

// Checks that a phrase file passed by a second start of the program is usable in the instance
// already running. This helper writes a one-phrase file, with the abbreviation doubling as the
// description, and returns whether saving worked. The test calls it twice but names only the main
// file in the configuration, so the other file's phrase can reach the target only through the
// second start. Both abbreviations are then typed into the same target, one from each file.
bool WritePhraseFile(const QString& path, const char* autotext, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer({QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Files"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(autotext), QString(), true));
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(QString::fromLatin1(autotext));
    return file->AcceptChanges(false, true);
}

TEST(Files, FileOpenedBySecondStartExpandsInTheTargetProgram)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString main = home.File(QStringLiteral("phrases/main.vkp"));
    const QString other = home.File(QStringLiteral("elsewhere/other.vkp"));
    ASSERT_TRUE(WritePhraseFile(main, "zmain", QStringLiteral("Main file")));
    ASSERT_TRUE(WritePhraseFile(other, "zopn", QStringLiteral("Opened later")));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), main));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    // Ends the program on every way out of the test, including the early return of a failed
    // ASSERT. It is declared after program and output, so it is destroyed first, while both still
    // exist.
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
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);

    // The second start hands the file over (relative to its own folder) and ends.
    QProcess second;
    // Set before the start, because a process takes its working directory at launch and other.vkp
    // is given without a folder.
    second.setWorkingDirectory(QFileInfo(other).absolutePath());
    home.Start(second, {QStringLiteral("-open=other.vkp")});
    ASSERT_TRUE(second.waitForFinished(20000));

    typist.TypeHeld(QStringLiteral("zopn "), 40ms);
    // The blank that ends the abbreviation stays behind the phrase, hence the trailing blank in
    // the expected text.
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Opened later "), 10s)) << target.Text().toStdString();
    typist.TypeHeld(QStringLiteral("zmain "), 90ms);
    // The target is not emptied in between, so the expected text holds both expansions. The main
    // file's phrase must still work after the other file has joined.
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Opened later Main file "), 10s)) << target.Text().toStdString();
}

} // namespace
