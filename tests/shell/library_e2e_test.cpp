// The whole program on the test X server: a phrase file listed in config.xml
// expands in another program, and closing through a second instance keeps the
// list and the phrase file.
#include "X11Harness.h"

#include "core/XMLConfigFile.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
// Typed as plain keys and also used as the key in the map of phrases, so the stored and the typed
// form are the same string.
const QString kAutotext = QStringLiteral("zqv");
const QString kPhrase = QStringLiteral("Expanded from the library");

// The phrases of a phrase file as autotext -> text, read by the storage code.
QMap<QString, QString> ReadPhrases(const QString& path)
{
    // A fresh root on each call, so the result comes from the file on disk and not from objects
    // still held by whoever wrote it.
    TVdkMainFile root(kUser);
    auto* file = vdk::FileAt(root.Add(vdkdt::File, QStringLiteral("E2E"), QString(), false));
    file->SetLocation(path, vdkft::Local, true);
    QMap<QString, QString> phrases;
    // Looks only at direct children of the root folder and skips those that aren't phrases. Should
    // two phrases share an autotext, the later one replaces the earlier in the map.
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(i)))
            phrases[phrase->Autotext()] = phrase->PlainText();
    return phrases;
}

TEST(ProgramLibrary, PhraseFileListedInTheConfigurationExpandsAndSurvivesClosing)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    vdktest::TProgramHome home(VDK_PROGRAM);
    const QString path = home.File(QStringLiteral("phrases/e2e.vkp"));
    ASSERT_TRUE(QDir().mkpath(home.File(QStringLiteral("phrases"))));
    {
        // The writer lives only in this block, so its objects are gone before the file is read
        // back and before the program opens it.
        TVdkMainFile writer(kUser);
        auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("E2E"), QString(), true));
        file->SetLocation(path, vdkft::Local, true);
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, kAutotext, QString(), true));
        phrase->SetDataStream(kPhrase, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(1);
        phrase->SetAutotext(kAutotext);
        // The phrase is set up in memory first; this call has to succeed before the file can be
        // read back.
        ASSERT_TRUE(file->AcceptChanges(false, true));
    }
    // Read back before the program starts: it proves the phrase was stored, and it is the state
    // the file must still have at the end.
    const QMap<QString, QString> before = ReadPhrases(path);
    ASSERT_EQ(before.value(kAutotext), kPhrase);
    // The list as the program writes it: plain values under the list's version.
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), path));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    // Both marks are needed before typing, as keys sent before the hook is ready could be missed.
    // The captured output is printed if they don't come.
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); },
                                    std::chrono::seconds(20)))
        << output.constData();

    vdktest::TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    vdktest::TTypist typist(display);
    // The space after the autotext is part of the input and must survive: "zqv " has to turn into
    // "Expanded from the library ".
    typist.Type(kAutotext + QLatin1Char(' '));
    EXPECT_TRUE(target.WaitForText(kPhrase + QLatin1Char(' '))) << target.Text().toStdString();

    // A second start on the same home, so it finds the running instance and asks it to close. It
    // has to finish by itself before the first program is checked.
    QProcess closer;
    home.Start(closer, {QStringLiteral("-shutdown")});
    ASSERT_TRUE(closer.waitForFinished(20000));
    ASSERT_TRUE(vdktest::X11WaitFor([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(20)))
        << output.constData();
    // Tells an orderly close from an end by signal, which would also leave the process not
    // running.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.constData();

    const TXMLConfigFile saved(home.DataFolder() + QStringLiteral("/config.xml"), TXMLConfigFile::ConfigHeader);
    const QString list = saved.ReadXML(QStringLiteral("PhraseFile"), QStringLiteral("Data"), QString());
    // The list is itself markup stored as a value, so the path is looked for in its escaped form;
    // a character such as & would not match otherwise.
    EXPECT_TRUE(list.contains(path.toHtmlEscaped())) << list.toStdString();
    EXPECT_TRUE(saved.ValueExists(QStringLiteral("Dialogs"), QStringLiteral("Language")))
        << "the settings were written too";
    // Compares the whole map, so a phrase lost, added or changed by the program's run or its
    // closing would show.
    EXPECT_EQ(ReadPhrases(path), before);
}

} // namespace
