// The phrase editor as a user meets it: the program starts without a tray, so
// its editor window opens; a folder and a phrase with an abbreviation are made
// from the keyboard through the window's menu and frames, OK saves them, and
// the abbreviation typed in another program gives the phrase, before and after
// a restart.
#include "X11Harness.h"

#include "core/PhraseXMLWriter.h"
#include "data/VdkPhrase.h"
#include "platform/VirtualKeys.h"
#include "platform/x11/X11DesktopWindows.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

class EditorE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDisplay = qgetenv("DISPLAY");
        if (fDisplay.isEmpty())
            GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
        vdkstorage::RegisterFileClasses();
        fHome = std::make_unique<TProgramHome>(QStringLiteral(VDK_PROGRAM));
        fPath = fHome->File(QStringLiteral("phrases/editor.vkp"));
        QDir().mkpath(QFileInfo(fPath).absolutePath());
        {
            TVdkMainFile writer(kUser);
            auto* file = static_cast<TCustomVdkFile*>(writer.Add(vdkdt::File, QStringLiteral("Mine"), QString(), true));
            file->SetLocation(fPath, vdkft::Local, true);
            ASSERT_TRUE(file->AcceptChanges(false, true));
        }
        ASSERT_TRUE(vdktest::writeProgramConfig(fHome->DataFolder(), QByteArray(), fPath));
        fTypist = std::make_unique<TTypist>(fDisplay);
    }
    void TearDown() override { StopProgram(); }

    // Started without a tray, the program keeps its editor window open.
    bool StartProgram()
    {
        fOutput.clear();
        fProgram = std::make_unique<QProcess>();
        fHome->Start(*fProgram, {}, &fOutput);
        return fProgram->waitForStarted()
               && X11WaitFor([this] { return fOutput.contains("hook ready") && fOutput.contains("started"); }, 30s);
    }
    void StopProgram()
    {
        if (fProgram && fProgram->state() != QProcess::NotRunning) {
            fProgram->terminate();
            if (!fProgram->waitForFinished(20000))
                fProgram->kill();
        }
        fProgram.reset();
    }
    // The program has no window on the desktop (its editor went to the tray).
    bool ProgramWindowShown()
    {
        vdk::TX11DesktopWindows windows(fDisplay);
        for (vdk::TWindowId w : windows.Stacking())
            if (windows.WindowPid(w) == fProgram->processId())
                return true;
        return false;
    }
    bool ProgramWindowActive()
    {
        vdk::TX11DesktopWindows windows(fDisplay);
        return fProgram && windows.WindowPid(windows.ActiveWindow()) == fProgram->processId();
    }
    // What the saved file holds, read back the way the program reads it: the
    // descriptions with, for phrases, "=" text and "@" abbreviation.
    QStringList SavedItems() const
    {
        TVdkMainFile reader(kUser);
        const QString list = GenHeaderXML() + QStringLiteral("<file>\r\n")
                             + WriteXMLTag(QStringLiteral("description"), QStringLiteral("Mine"), true, true, true)
                             + WriteXMLTag(QStringLiteral("location"), fPath, true, true, true)
                             + QStringLiteral("</file>\r\n") + GenFooterXML();
        reader.LoadFromXML(list);
        QStringList items;
        const std::function<void(TCustomVdkFolder*)> walk = [&](TCustomVdkFolder* folder) {
            for (int i = 0; i < folder->Count(); ++i) {
                TCustomVdkData* item = folder->Child(i);
                QString line = item->Description();
                if (auto* phrase = dynamic_cast<TVdkPhrase*>(item))
                    line += u'=' + phrase->PlainText() + u'@' + phrase->Autotext();
                items << line;
                if (TCustomVdkFolder* sub = item->AsFolder())
                    walk(sub);
            }
        };
        if (reader.Count() > 0 && reader.Child(0)->AsFolder())
            walk(reader.Child(0)->AsFolder());
        return items;
    }
    // A click into the target's empty area: it takes the focus and starts a fresh word.
    void ClickInto(TTargetApp& target)
    {
        vdk::TX11DesktopWindows windows(fDisplay);
        const QRect r = windows.WindowRect(target.WindowId());
        ASSERT_FALSE(r.isEmpty());
        const int clicks = int(target.Clicks().size());
        fTypist->ClickAt(r.center().x(), r.bottom() - 20);
        ASSERT_TRUE(X11WaitFor([&] { return target.Clicks().size() > clicks; }));
        ASSERT_TRUE(X11WaitFor([&] { return windows.ActiveWindow() == target.WindowId(); }));
        // The text emptied, a word typed and taken away again, as a user
        // settles in: the target has the keyboard and starts empty.
        fTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        fTypist->Press(vdk::VK_DELETE);
        ASSERT_TRUE(target.WaitForText(QString()));
        fTypist->TypeHeld(QStringLiteral("ok"), 40ms);
        ASSERT_TRUE(target.WaitForText(QStringLiteral("ok")));
        fTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        fTypist->Press(vdk::VK_DELETE);
        ASSERT_TRUE(target.WaitForText(QString()));
    }
    QByteArray SavedFile() const
    {
        QFile in(fPath);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QByteArray fDisplay;
    std::unique_ptr<TProgramHome> fHome;
    QString fPath;
    std::unique_ptr<QProcess> fProgram;
    QByteArray fOutput;
    std::unique_ptr<TTypist> fTypist;
};

TEST_F(EditorE2E, APhraseMadeInTheEditorExpandsAtOnceAndAfterARestart)
{
    ASSERT_TRUE(StartProgram()) << fOutput.constData();
    ASSERT_TRUE(X11WaitFor([this] { return ProgramWindowActive(); }, 15s)) << fOutput.constData();
    const QByteArray before = SavedFile();

    // The menu hands the focus back while it closes: a key typed at that moment
    // may land elsewhere, so the description is typed once more through its
    // edit over all of what is there (Ctrl+A).
    const auto describe = [this](const QString& text) {
        fTypist->TypeHeld(text, 40ms);
        fTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        fTypist->TypeHeld(text, 40ms);
    };
    // Insert > New folder: the new folder's description takes the typing.
    fTypist->Press(quint8('I'), {vdk::VK_MENU});
    fTypist->Press(vdk::VK_RETURN);
    describe(QStringLiteral("Mail"));
    // Insert > New phrase, into the folder: its description (which a new
    // phrase's text follows), then its abbreviation.
    fTypist->Press(quint8('I'), {vdk::VK_MENU});
    fTypist->Press(vdk::VK_DOWN);
    fTypist->Press(vdk::VK_RETURN);
    describe(QStringLiteral("Kind regards"));
    fTypist->Press(quint8('A'), {vdk::VK_MENU});
    fTypist->TypeHeld(QStringLiteral("zkr"), 40ms);
    // OK saves and hides the window.
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return SavedFile() != before; }, 15s)) << fOutput.constData();
    ASSERT_TRUE(X11WaitFor([&] { return !ProgramWindowActive(); }, 15s)) << fOutput.constData();
    EXPECT_EQ(SavedItems(), QStringList({QStringLiteral("Mail"), QStringLiteral("Kind regards=Kind regards@zkr")}));

    TTargetApp target(fDisplay);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    ClickInto(target);
    fTypist->TypeHeld(QStringLiteral("zkr "), 60ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Kind regards "), 10s))
        << target.Text().toStdString() << fOutput.constData();

    // After a restart the phrase is still there.
    StopProgram();
    ASSERT_TRUE(StartProgram()) << fOutput.constData();
    ASSERT_TRUE(X11WaitFor([this] { return ProgramWindowActive(); }, 15s));
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return !ProgramWindowActive(); }, 15s)) << fOutput.constData();
    ClickInto(target);
    fTypist->TypeHeld(QStringLiteral("zkr "), 60ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Kind regards "), 10s))
        << target.Text().toStdString() << fOutput.constData();

}

} // namespace
