// The phrase editor as a user meets it: the program starts without a tray, so
// its editor window opens; a folder and a phrase with an abbreviation are made
// from the keyboard through the window's menu and frames, OK saves them, and
// the abbreviation typed in another program gives the phrase, before and after
// a restart. A phrase made rich in its frame, with a word set bold there, keeps
// that word bold in a rich target and arrives as its plain text in a plain one.
#include "X11Harness.h"

#include "core/HotkeyCode.h"
#include "core/PhraseXMLWriter.h"
#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "platform/x11/X11DesktopWindows.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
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
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Mine"), QString(), true));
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
    // The window opens without taking the focus (the user may be typing
    // elsewhere); the user brings it forward, as from a task bar.
    bool ActivateProgramWindow()
    {
        vdk::TX11DesktopWindows windows(fDisplay);
        return X11WaitFor(
            [&] {
                // The editor is the program's largest window (a notice may be shown beside it).
                vdk::TWindowId editor = 0;
                qint64 area = 0;
                for (vdk::TWindowId w : windows.Stacking()) {
                    const QRect r = windows.WindowRect(w);
                    if (windows.WindowPid(w) == fProgram->processId() && qint64(r.width()) * r.height() > area) {
                        editor = w;
                        area = qint64(r.width()) * r.height();
                    }
                }
                if (editor && windows.ActiveWindow() == editor)
                    return true;
                if (editor)
                    windows.Activate(editor);
                return false;
            },
            15s);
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
        QStringList items;
        ForEachSaved([&](TCustomVdkData* item) {
            QString line = item->Description();
            if (auto* phrase = dynamic_cast<TVdkPhrase*>(item))
                line += u'=' + phrase->PlainText() + u'@' + phrase->Autotext();
            items << line;
        });
        return items;
    }
    // The bold runs of the saved phrase's rich text.
    QStringList SavedBoldRuns(const QString& description) const
    {
        QStringList runs;
        ForEachSaved([&](TCustomVdkData* item) {
            auto* phrase = dynamic_cast<TVdkPhrase*>(item);
            if (!phrase || phrase->Description() != description)
                return;
            QTextDocument doc;
            if (!vdk::rtf::ReadRtf(vdk::rtf::StoredFormBytes(phrase->RichText()), doc).Ok)
                return;
            for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                        runs << it.fragment().text();
        });
        return runs;
    }
    // The bold runs of the saved phrase's HTML.
    QStringList SavedHtmlBoldRuns(const QString& description) const
    {
        QStringList runs;
        ForEachSaved([&](TCustomVdkData* item) {
            auto* phrase = dynamic_cast<TVdkPhrase*>(item);
            if (!phrase || phrase->Description() != description)
                return;
            QTextDocument doc;
            doc.setHtml(phrase->StoredHTMLText());
            for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                        runs << it.fragment().text();
        });
        return runs;
    }
    void ForEachSaved(const std::function<void(TCustomVdkData*)>& visit) const
    {
        TVdkMainFile reader(kUser);
        const QString list = GenHeaderXML() + QStringLiteral("<file>\r\n")
                             + WriteXMLTag(QStringLiteral("description"), QStringLiteral("Mine"), true, true, true)
                             + WriteXMLTag(QStringLiteral("location"), fPath, true, true, true)
                             + QStringLiteral("</file>\r\n") + GenFooterXML();
        reader.LoadFromXML(list);
        const std::function<void(TCustomVdkFolder*)> walk = [&](TCustomVdkFolder* folder) {
            for (int i = 0; i < folder->Count(); ++i) {
                TCustomVdkData* item = folder->Child(i);
                visit(item);
                if (TCustomVdkFolder* sub = item->AsFolder())
                    walk(sub);
            }
        };
        if (reader.Count() > 0 && reader.Child(0)->AsFolder())
            walk(reader.Child(0)->AsFolder());
    }
    // The control of the editor window that has the keyboard, as the program
    // reports it (its name, as a user sees where the caret is).
    QByteArray FocusedControl() const
    {
        static const QByteArray mark("Vondraskellin editor focus ");
        const qsizetype at = fOutput.lastIndexOf(mark);
        if (at < 0)
            return {};
        const qsizetype end = fOutput.indexOf(' ', at + mark.size());
        return end < 0 ? QByteArray() : fOutput.mid(at + mark.size(), end - at - mark.size());
    }
    // A menu command chosen from the keyboard as a user does it: the menu is
    // seen open (and the next one, after Right) before the following key, and
    // seen closed after Return.
    void ChooseMenuCommand(quint8 letter, int menusRight, int itemsDown)
    {
        const auto menus = [this] { return vdktest::ShownWindowsOf(fDisplay, fProgram->processId()); };
        // Windows already shown (a notice of the last command) are not the menu.
        const QList<QRect> notices = menus();
        const auto newOnes = [&] {
            QList<QRect> fresh = menus();
            fresh.removeIf([&](const QRect& r) { return notices.contains(r); });
            return fresh;
        };
        QList<QRect> shown;
        fTypist->Press(letter, {vdk::VK_MENU});
        ASSERT_TRUE(X11WaitFor([&] { return !(shown = newOnes()).isEmpty(); }, 10s)) << "no menu opened";
        for (int i = 0; i < menusRight; ++i) {
            const QList<QRect> before = shown;
            fTypist->Press(vdk::VK_RIGHT);
            ASSERT_TRUE(X11WaitFor([&] { return (shown = newOnes()).size() == 1 && shown != before; }, 10s))
                << "the next menu did not open";
        }
        for (int i = 0; i < itemsDown; ++i)
            fTypist->Press(vdk::VK_DOWN);
        fTypist->Press(vdk::VK_RETURN);
        // The menus seen open are gone; a notice the command shows meanwhile is no menu.
        ASSERT_TRUE(X11WaitFor([&] {
            const QList<QRect> now = menus();
            return std::none_of(shown.begin(), shown.end(), [&](const QRect& menu) { return now.contains(menu); });
        }, 10s)) << "the menu stayed open";
    }
    // The tree's first row (the phrase file) picked from the keyboard once the
    // tree has the caret: what the Insert commands then act on.
    void PickFirstTreeRow()
    {
        ASSERT_TRUE(X11WaitFor([&] { return FocusedControl() == "PhraseTree"; }, 10s)) << fOutput.constData();
        fTypist->Press(vdk::VK_HOME);
    }
    // Types over what the control holds once the program reports the caret there.
    void TypeInto(const QByteArray& control, const QString& text)
    {
        ASSERT_TRUE(X11WaitFor([&] { return FocusedControl() == control; }, 10s))
            << control.constData() << " never took the keyboard:\n" << fOutput.constData();
        fTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        fTypist->TypeHeld(text, 40ms);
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
    ASSERT_TRUE(ActivateProgramWindow()) << fOutput.constData();
    const QByteArray before = SavedFile();

    // Insert > New folder, in the phrase file picked: the new folder's
    // description takes the typing.
    PickFirstTreeRow();
    ChooseMenuCommand(quint8('I'), 0, 0);
    TypeInto("DescEdit", QStringLiteral("Mail"));
    // Insert > New phrase, into the folder: its description (which a new
    // phrase's text follows), then its abbreviation.
    ChooseMenuCommand(quint8('I'), 0, 1);
    TypeInto("DescEdit", QStringLiteral("Kind regards"));
    fTypist->Press(quint8('A'), {vdk::VK_MENU});
    TypeInto("AbbrevEdit", QStringLiteral("zkr"));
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
    ASSERT_TRUE(ActivateProgramWindow());
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return !ProgramWindowActive(); }, 15s)) << fOutput.constData();
    ClickInto(target);
    fTypist->TypeHeld(QStringLiteral("zkr "), 60ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Kind regards "), 10s))
        << target.Text().toStdString() << fOutput.constData();

}

// A hotkey given to a new phrase in the editor is caught as soon as OK saves
// it, with no restart between.
TEST_F(EditorE2E, AHotkeyGivenToANewPhraseWorksAtOnce)
{
    ASSERT_TRUE(StartProgram()) << fOutput.constData();
    ASSERT_TRUE(ActivateProgramWindow()) << fOutput.constData();
    const QByteArray before = SavedFile();

    // Insert > New phrase, described (its text follows); the Shortcut field
    // (Alt+S) takes Ctrl+Alt+J, Tab leaves it.
    PickFirstTreeRow();
    ChooseMenuCommand(quint8('I'), 0, 1);
    TypeInto("DescEdit", QStringLiteral("Best wishes"));
    fTypist->Press(quint8('S'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return FocusedControl() == "ShortEdit"; }, 10s)) << fOutput.constData();
    fTypist->Press(quint8('J'), {vdk::VK_CONTROL, vdk::VK_MENU}, 40ms);
    fTypist->Press(vdk::VK_TAB);
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return SavedFile() != before; }, 15s)) << fOutput.constData();
    ASSERT_TRUE(X11WaitFor([&] { return !ProgramWindowActive(); }, 15s)) << fOutput.constData();
    EXPECT_EQ(SavedItems(), QStringList({QStringLiteral("Best wishes=Best wishes@")}));
    TExShortcut saved = 0;
    ForEachSaved([&](TCustomVdkData* item) {
        if (auto* data = dynamic_cast<TVdkData*>(item))
            saved = data->Hotkey();
    });
    EXPECT_EQ(vdk::HotkeyToText(saved), vdk::HotkeyToText(0x0C4A)) << "Ctrl+Alt+J saved";

    TTargetApp target(fDisplay);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    ClickInto(target);
    fTypist->Press(quint8('J'), {vdk::VK_CONTROL, vdk::VK_MENU}, 40ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("Best wishes"), 10s))
        << target.Text().toStdString() << fOutput.constData();
}

TEST_F(EditorE2E, ARichPhraseEditedInItsFrameKeepsItsBoldWordInARichTarget)
{
    ASSERT_TRUE(StartProgram()) << fOutput.constData();
    ASSERT_TRUE(ActivateProgramWindow()) << fOutput.constData();
    const QByteArray before = SavedFile();

    // The phrase file picked in the tree (Home), then Insert > New phrase:
    // described, with an abbreviation, each typed once the caret is seen in its field.
    PickFirstTreeRow();
    ChooseMenuCommand(quint8('I'), 0, 1);
    TypeInto("DescEdit", QStringLiteral("Kind regards"));
    fTypist->Press(quint8('A'), {vdk::VK_MENU});
    TypeInto("AbbrevEdit", QStringLiteral("zkb"));
    // Format > Rich Text (the menu after View; the plain page hides Plain Text):
    // the rich page opens empty (the description's copy is no text the user
    // wrote) and takes the focus; the text is typed there.
    ChooseMenuCommand(quint8('I'), 2, 0);
    TypeInto("RichMemo", QStringLiteral("Kind regards"));
    // The last word selected from the keyboard and set bold with Ctrl+B.
    fTypist->Press(vdk::VK_END, {vdk::VK_CONTROL}, 40ms);
    fTypist->Press(vdk::VK_LEFT, {vdk::VK_CONTROL, vdk::VK_SHIFT}, 40ms);
    fTypist->Press(quint8('B'), {vdk::VK_CONTROL}, 40ms);
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return SavedFile() != before; }, 15s)) << fOutput.constData();
    ASSERT_TRUE(X11WaitFor([&] { return !ProgramWindowActive(); }, 15s)) << fOutput.constData();
    EXPECT_EQ(SavedItems(), QStringList({QStringLiteral("Kind regards=Kind regards@zkb")}));
    EXPECT_EQ(SavedBoldRuns(QStringLiteral("Kind regards")), QStringList({QStringLiteral("regards")}))
        << SavedBoldRuns(QStringLiteral("Kind regards")).join(u'|').toStdString();

    const auto trimmed = [](QStringList runs) {
        for (QString& run : runs)
            run = run.trimmed();
        return runs;
    };
    {
        TTargetApp rich(fDisplay, TTargetApp::TKind::Rich);
        ASSERT_TRUE(rich.Start()) << rich.Error().toStdString();
        ClickInto(rich);
        fTypist->TypeHeld(QStringLiteral("zkb "), 60ms);
        EXPECT_TRUE(rich.WaitForText(QStringLiteral("Kind regards "), 10s))
            << rich.Text().toStdString() << fOutput.constData();
        // The blank typed after the word takes the word's formatting.
        EXPECT_EQ(trimmed(rich.BoldRuns()), QStringList({QStringLiteral("regards")}))
            << rich.BoldRuns().join(u'|').toStdString();
    }
    TTargetApp plain(fDisplay);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    ClickInto(plain);
    fTypist->TypeHeld(QStringLiteral("zkb "), 60ms);
    EXPECT_TRUE(plain.WaitForText(QStringLiteral("Kind regards "), 10s))
        << plain.Text().toStdString() << fOutput.constData();
}

// Ctrl+B in the HTML page of a new phrase sets the selected word bold, as the
// page's B button does; the page opens empty for the user's own text.
TEST_F(EditorE2E, CtrlBSetsTheSelectedWordBoldInTheHtmlPage)
{
    ASSERT_TRUE(StartProgram()) << fOutput.constData();
    ASSERT_TRUE(ActivateProgramWindow()) << fOutput.constData();
    const QByteArray before = SavedFile();

    PickFirstTreeRow();
    ChooseMenuCommand(quint8('I'), 0, 1);
    TypeInto("DescEdit", QStringLiteral("Greeting"));
    // Format > HTML, the second item of the menu on the plain page.
    ChooseMenuCommand(quint8('I'), 2, 1);
    TypeInto("HTMLView", QStringLiteral("Hello bold"));
    fTypist->Press(vdk::VK_LEFT, {vdk::VK_CONTROL, vdk::VK_SHIFT}, 40ms);
    fTypist->Press(quint8('B'), {vdk::VK_CONTROL}, 60ms);
    fTypist->Press(quint8('O'), {vdk::VK_MENU});
    ASSERT_TRUE(X11WaitFor([&] { return SavedFile() != before; }, 15s)) << fOutput.constData();
    EXPECT_EQ(SavedHtmlBoldRuns(QStringLiteral("Greeting")), QStringList({QStringLiteral("bold")}))
        << SavedHtmlBoldRuns(QStringLiteral("Greeting")).join(u'|').toStdString();
}

} // namespace
