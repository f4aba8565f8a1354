// A document phrase typed in another program: LibreOffice turns the document
// into HTML and RTF on the way, and the rich-text target keeps its bold word.
#include "DocumentFiles.h"
#include "X11Harness.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// Runs the program against a phrase whose only content is a word-processor document, and checks
// what arrives in a rich-text window of another program. The phrase file and a configuration
// naming it are written first, then the program is started and its output watched until it is
// ready. Only then is the abbreviation typed into the target, whose text and bold runs are the
// result.
const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

bool WritePhraseFile(const QString& path, const QByteArray& document)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(kUser);
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Documents"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    // The cast is unchecked and relies on the kind asked for being vdkdt::Phrase.
    auto* phrase =
        static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("letter"), QString(), true));
    // Every text argument stays empty and only the document bytes are passed, so words seen later
    // in the target can't come from a plain text stored beside them.
    phrase->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
    phrase->SetViewMode(4);
    phrase->SetAutotext(QStringLiteral("zdoc"));
    return file->AcceptChanges(false, true);
}

TEST(DocumentPhrase, TypedIntoARichTargetKeepsItsBoldWord)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    vdkstorage::RegisterFileClasses();
    TProgramHome home{QStringLiteral(VDK_PROGRAM)};
    const QString path = home.File(QStringLiteral("phrases/documents.vkp"));
    const QByteArray document = vdktest::MakeDocx(QStringLiteral("Bold"), QStringLiteral("words"));
    ASSERT_TRUE(WritePhraseFile(path, document));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), "<Expert><ClipboardBackup>0</ClipboardBackup></Expert>",
                                            path));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    // Both markers must have appeared, in either order, before any key is typed.
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display, TTargetApp::TKind::Rich);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);
    // The blank after zdoc ends the abbreviation.
    typist.TypeHeld(QStringLiteral("zdoc "), 40ms);
    // The word processor starts cold for the conversion: it may take a while.
    EXPECT_TRUE(X11WaitFor([&] { return target.Text().contains(QStringLiteral("Bold words")); }, 150s))
        << target.Text().toStdString() << output.constData();
    // Runs are trimmed because a blank next to the bold word may belong to its run.
    QStringList runs = target.BoldRuns();
    for (QString& run : runs)
        run = run.trimmed();
    // The list is searched for whole entries: a single bold run "Bold words" would fail here,
    // though it would pass the next check.
    EXPECT_TRUE(runs.contains(QStringLiteral("Bold"))) << runs.join(u'|').toStdString();
    EXPECT_FALSE(runs.contains(QStringLiteral("words"))) << runs.join(u'|').toStdString();

    program.terminate();
    // The program gets twenty seconds to end by itself before it is killed.
    if (!program.waitForFinished(20000))
        program.kill();
}

} // namespace
