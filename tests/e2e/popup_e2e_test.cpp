// The phrase popup at the text cursor as a user meets it: an abbreviation with
// two phrases chosen from or cancelled, a quick search, and a folder hotkey,
// typed at another program that keeps the focus throughout.
#include "PopupRounds.h"
#include "X11Harness.h"

#include "core/InternetHelpers.h"
#include "core/VirtualKeys.h"
#include "core/XMLConfigFile.h"
#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11InputSink.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

#include <X11/Xlib.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
// Ctrl+Alt+F opens the folder's menu.
constexpr TExShortcut kFolderHotkey = 0x0C00 | 'F';

class Popup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWith("<General><PopupShortcutType>0</PopupShortcutType></General>"
                  "<Popup><SortPopupMode>1</SortPopupMode></Popup>");
    }
    static void StartWith(const char* config)
    {
        gDisplay = qgetenv("DISPLAY");
        if (gDisplay.isEmpty())
            return;
        vdkstorage::RegisterFileClasses();
        gHome = new TProgramHome(QStringLiteral(VDK_PROGRAM));
        gPath = gHome->File(QStringLiteral("phrases/popup.vkp"));
        QDir().mkpath(gHome->File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(kUser);
            auto* file = vdk::FileAt(
                writer.Add(vdkdt::File, QStringLiteral("Popup"), QString(), true));
            file->SetLocation(gPath, vdkft::Local, true);
            const auto add = [](TCustomVdkFolder* parent, const QString& desc, const QString& text,
                                const QString& autotext) {
                auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, desc,
                                                                      QString(), true));
                p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
                if (!autotext.isEmpty())
                    p->SetAutotext(autotext);
            };
            add(file->RootFolder(), QStringLiteral("first"), QStringLiteral("First choice"), QStringLiteral("zdup"));
            add(file->RootFolder(), QStringLiteral("second"), QStringLiteral("Second choice"), QStringLiteral("zdup"));
            add(file->RootFolder(), QStringLiteral("apple"), QStringLiteral("Apple pie"), QStringLiteral("zqs"));
            add(file->RootFolder(), QStringLiteral("banana"), QStringLiteral("Banana split"), QStringLiteral("zqs"));
            add(file->RootFolder(), QStringLiteral("cherry"), QStringLiteral("Cherry cake"), QStringLiteral("zqs"));
            add(file->RootFolder(), QStringLiteral("confirmed"), QStringLiteral("Confirmed text"), QStringLiteral("zcf"));
            static_cast<TVdkData*>(file->RootFolder()->LastChild())->SetAutoPaste(false);
            add(file->RootFolder(), QStringLiteral("asks first"), QStringLiteral("Asked phrase"), QStringLiteral("cnf"));
            static_cast<TVdkData*>(file->RootFolder()->LastChild())->SetAutoPaste(false);
            auto* folder = static_cast<TVdkFolder*>(
                file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Signatures"), QString(), true));
            folder->SetHotkey(kFolderHotkey);
            gFolderId = folder->ID();
            add(folder, QStringLiteral("formal"), QStringLiteral("Kind regards"), QString());
            add(folder, QStringLiteral("short"), QStringLiteral("Cheers"), QString());
            if (!file->AcceptChanges(false, true))
                return;
        }
        if (!vdktest::writeProgramConfig(gHome->DataFolder(), config, gPath))
            return;
        gReady = StartProgram();
        if (!gReady)
            return;
        gTarget = new TTargetApp(gDisplay);
        gTypist = new TTypist(gDisplay);
        gReady = gTarget->Start();
    }
    static bool StartProgram()
    {
        gProgram = new QProcess;
        gOutput = new QByteArray;
        // Hidden mode: the popup's quick search is read from the configuration.
        gHome->Start(*gProgram, {QStringLiteral("-hidden")}, gOutput);
        return gProgram->waitForStarted()
               && X11WaitFor([] { return gOutput->contains("hook ready") && gOutput->contains("started"); }, 30s);
    }
    static void StopProgram()
    {
        if (gProgram && gProgram->state() != QProcess::NotRunning) {
            gProgram->terminate();
            if (!gProgram->waitForFinished(20000))
                gProgram->kill();
        }
        delete gProgram;
        delete gOutput;
        gProgram = nullptr;
        gOutput = nullptr;
    }
    static void TearDownTestSuite()
    {
        StopProgram();
        delete gTypist;
        delete gTarget;
        delete gHome;
        gTypist = nullptr;
        gTarget = nullptr;
        gHome = nullptr;
    }
    void SetUp() override
    {
        if (gDisplay.isEmpty())
            GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
        ASSERT_TRUE(gReady) << (gOutput ? gOutput->constData() : "");
        gTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        gTypist->Press(vdk::VK_DELETE);
        ASSERT_TRUE(gTarget->WaitForText(QString())) << gTarget->Text().toStdString();
        fShownBefore = PopupsShown();
    }
    static int PopupsShown() { return int(gOutput->count("popup shown")); }
    bool WaitForPopup() const
    {
        return X11WaitFor([this] { return PopupsShown() > fShownBefore; }, 5s);
    }
    static bool TargetHasFocus()
    {
        vdk::TX11DesktopWindows windows(gDisplay);
        return windows.ActiveWindow() == gTarget->WindowId();
    }
    static void KeepScreenshot(const QString& name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QString dir = QDir::current().filePath(QStringLiteral("artifacts"));
        QDir().mkpath(dir);
        screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Typing on at a phrase that asks before it goes in, at a user's pace and
    // well past the three characters it outlives: the characters stay where
    // they were typed, the popup closes, and the execute key is the target's.
    // Where letters search the popup, one typed before the choice would close it.
    static void TypeOnPastTheLimitOfAConfirmPopup(bool lettersSearch)
    {
        const struct {
            const char* typed;
            std::chrono::milliseconds hold;
            // Before it, the phrase went in from a popup a character was typed at
            // (unless letters search).
            bool afterChoice;
        } rows[] = {{"wxyz", 40ms, false}, {"wxyz", 60ms, false},  {"wxyzuv", 60ms, false},
                    {"wxyz", 10ms, false}, {"wxyzuv", 120ms, true}, {"wxyz", 60ms, true}};
        const auto clear = [] {
            gTypist->Press(quint8('A'), {vdk::VK_CONTROL});
            gTypist->Press(vdk::VK_DELETE);
            return gTarget->WaitForText(QString());
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.typed) + " held " + std::to_string(row.hold.count()) + " ms"
                         + (row.afterChoice ? ", after a choice" : ""));
            ASSERT_TRUE(clear()) << gTarget->Text().toStdString();
            if (row.afterChoice) {
                const int before = PopupsShown();
                gTypist->TypeHeld(QStringLiteral("cnf "), row.hold);
                ASSERT_TRUE(X11WaitFor([&] { return PopupsShown() > before; }, 5s)) << gOutput->constData();
                if (!lettersSearch) {
                    gTypist->TypeHeld(QStringLiteral("w"), row.hold);
                    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("cnf w"), 5s)) << gTarget->Text().toStdString();
                }
                gTypist->Press(vdk::VK_TAB, {}, row.hold);
                ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Asked phrase "), 5s)) << gTarget->Text().toStdString();
                ASSERT_TRUE(clear()) << gTarget->Text().toStdString();
            }
            const int shown = PopupsShown();
            gTypist->TypeHeld(QStringLiteral("cnf "), row.hold);
            ASSERT_TRUE(X11WaitFor([&] { return PopupsShown() > shown; }, 5s)) << gOutput->constData();
            const QString typed = QStringLiteral("cnf ") + QString::fromLatin1(row.typed);
            gTypist->TypeHeld(QString::fromLatin1(row.typed), row.hold);
            EXPECT_TRUE(gTarget->WaitForText(typed, 5s)) << "every character kept: " << gTarget->Text().toStdString();
            EXPECT_TRUE(X11WaitFor([] { return gOutput->count("popup hidden") >= gOutput->count("popup shown"); }, 5s))
                << "still asking after " << row.typed;
            gTypist->Press(vdk::VK_TAB, {}, row.hold);
            EXPECT_TRUE(gTarget->WaitForText(typed + QLatin1Char('\t'), 5s))
                << "nothing replaces what was typed: " << gTarget->Text().toStdString();
            gTypist->TypeHeld(QStringLiteral("ok"), row.hold);
            EXPECT_TRUE(gTarget->WaitForText(typed + QStringLiteral("\tok"), 5s)) << gTarget->Text().toStdString();
        }
    }

    int fShownBefore = 0;
    static inline QByteArray gDisplay;
    static inline QString gPath;
    static inline TProgramHome* gHome = nullptr;
    static inline QProcess* gProgram = nullptr;
    static inline QByteArray* gOutput = nullptr;
    static inline TTargetApp* gTarget = nullptr;
    static inline TTypist* gTypist = nullptr;
    static inline bool gReady = false;
    static inline int gFolderId = -1;
};

} // namespace

TEST_F(Popup, EscapeCancelsAndNoKeyOfThePopupReachesTheTarget)
{
    ASSERT_TRUE(TargetHasFocus());
    gTypist->TypeHeld(QStringLiteral("zdup "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    KeepScreenshot(QStringLiteral("popup-at-caret"));
    EXPECT_TRUE(TargetHasFocus()) << "the popup never takes the focus";
    gTypist->Press(vdk::VK_DOWN);
    gTypist->Press(vdk::VK_UP);
    gTypist->Press(vdk::VK_ESCAPE);
    ASSERT_TRUE(X11WaitFor([] { return gOutput->count("popup hidden") >= gOutput->count("popup shown"); }, 5s));
    EXPECT_EQ(gTarget->Text(), QStringLiteral("zdup "));
    EXPECT_TRUE(TargetHasFocus());
    // Typing goes on as before.
    gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zdup ok"), 5s)) << gTarget->Text().toStdString();
}

TEST_F(Popup, DownThenTabInsertsTheSecondPhraseInPlaceOfTheAbbreviation)
{
    gTypist->TypeHeld(QStringLiteral("zdup "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    KeepScreenshot(QStringLiteral("popup-two-phrases"));
    EXPECT_TRUE(TargetHasFocus()) << "the popup never takes the focus";
    gTypist->Press(vdk::VK_DOWN);
    gTypist->Press(vdk::VK_TAB);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Second choice "), 5s)) << gTarget->Text().toStdString();
    EXPECT_TRUE(TargetHasFocus());
}

TEST_F(Popup, EnterInsertsTheHighlightedFirstRowWithoutSteering)
{
    gTypist->TypeHeld(QStringLiteral("zdup "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    ASSERT_TRUE(X11WaitFor([] { return gOutput->contains("popup keyboard taken"); }, 5s)) << gOutput->constData();
    gTypist->Press(vdk::VK_RETURN);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("First choice "), 5s))
        << "no newline, the first row: " << gTarget->Text().toStdString();
    gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("First choice ok"), 5s)) << gTarget->Text().toStdString();
}

TEST_F(Popup, TypedLettersSearchThePopupAndEnterInsertsTheFoundPhrase)
{
    gTypist->TypeHeld(QStringLiteral("zqs "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    ASSERT_TRUE(X11WaitFor([] { return gOutput->contains("popup keyboard taken"); }, 5s)) << gOutput->constData();
    gTypist->TypeHeld(QStringLiteral("ba"), 40ms);
    gTypist->Press(vdk::VK_RETURN);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Banana split "), 5s))
        << "no letter of the search reaches the target: " << gTarget->Text().toStdString();
    EXPECT_TRUE(TargetHasFocus());
    // The keyboard is the target's again.
    gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Banana split ok"), 5s)) << gTarget->Text().toStdString();
}

TEST_F(Popup, AKeyThePopupDoesNotUseClosesItAndReachesTheTargetHoweverLongItIsHeld)
{
    // "." is no key of the popup; "x" would start a search that finds nothing,
    // which means the user typed on.
    const struct {
        const char* key;
        std::chrono::milliseconds hold;
    } rows[] = {{".", 10ms}, {".", 120ms}, {"x", 10ms}, {"x", 120ms}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " held " + std::to_string(row.hold.count()) + " ms");
        gTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        gTypist->Press(vdk::VK_DELETE);
        ASSERT_TRUE(gTarget->WaitForText(QString())) << gTarget->Text().toStdString();
        const int shown = PopupsShown();
        const qsizetype taken = gOutput->count("popup keyboard taken");
        gTypist->TypeHeld(QStringLiteral("zdup "), 40ms);
        ASSERT_TRUE(X11WaitFor([&] { return PopupsShown() > shown; }, 5s)) << gOutput->constData();
        ASSERT_TRUE(X11WaitFor([&] { return gOutput->count("popup keyboard taken") > taken; }, 5s))
            << gOutput->constData();
        gTypist->TypeHeld(QString::fromLatin1(row.key), row.hold);
        const QString expected = QStringLiteral("zdup ") + QString::fromLatin1(row.key);
        EXPECT_TRUE(gTarget->WaitForText(expected, 5s)) << gTarget->Text().toStdString();
        ASSERT_TRUE(X11WaitFor([] { return gOutput->count("popup hidden") >= gOutput->count("popup shown"); }, 5s));
        // The keyboard is the target's again, in order.
        gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
        EXPECT_TRUE(gTarget->WaitForText(expected + QStringLiteral("ok"), 5s)) << gTarget->Text().toStdString();
    }
}

TEST_F(Popup, AFolderHotkeyOpensItsMenuAndAChoiceInserts)
{
    gTypist->Press(quint8('F'), {vdk::VK_CONTROL, vdk::VK_MENU});
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    gTypist->Press(vdk::VK_DOWN);
    gTypist->Press(vdk::VK_RETURN);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Cheers"), 5s)) << gTarget->Text().toStdString();
    EXPECT_TRUE(X11WaitFor(TargetHasFocus, 5s)) << "the target is in front again";
}

TEST_F(Popup, KeysPressedAsThePopupAppearsActInItOnceAndNeverReachTheTarget)
{
    // The user steers as soon as the popup is on the screen, not once the program
    // says it holds the keyboard. The caret sits on the first of two lines: a
    // Down that reached the editor would move it to the second, a Return would
    // add a line, and a Down used twice would choose the other row.
    const std::chrono::milliseconds holds[] = {10ms, 120ms, 40ms, 80ms, 25ms, 60ms};
    const struct {
        const char* name;
        std::function<void(std::chrono::milliseconds)> open;
        QString inserted;
    } kinds[] = {
        {"abbreviation", [](std::chrono::milliseconds hold) { gTypist->TypeHeld(QStringLiteral("zdup "), hold); },
         QStringLiteral("Second choice ")},
        {"folder hotkey",
         [](std::chrono::milliseconds hold) { gTypist->Press(quint8('F'), {vdk::VK_CONTROL, vdk::VK_MENU}, hold); },
         QStringLiteral("Cheers")},
    };
    const qint64 pid = gProgram->processId();
    for (const auto& kind : kinds) {
        for (std::chrono::milliseconds hold : holds) {
            SCOPED_TRACE(std::string(kind.name) + ", keys held " + std::to_string(hold.count()) + " ms");
            gTypist->Press(quint8('A'), {vdk::VK_CONTROL});
            gTypist->Press(vdk::VK_DELETE);
            ASSERT_TRUE(gTarget->WaitForText(QString())) << gTarget->Text().toStdString();
            gTypist->Press(vdk::VK_RETURN);
            gTypist->Press(vdk::VK_UP);
            ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("\n"))) << gTarget->Text().toStdString();
            const QList<QRect> before = vdktest::ShownWindowsOf(gDisplay, pid);
            const qsizetype hidden = gOutput->count("popup hidden");
            kind.open(hold);
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            bool mapped = false;
            while (!mapped && std::chrono::steady_clock::now() < deadline) {
                for (const QRect& r : vdktest::ShownWindowsOf(gDisplay, pid))
                    mapped = mapped || (!before.contains(r) && r.intersects(QRect(0, 0, 4096, 4096)));
                if (!mapped)
                    std::this_thread::sleep_for(1ms);
            }
            ASSERT_TRUE(mapped) << gOutput->constData();
            gTypist->Press(vdk::VK_DOWN, {}, hold);
            gTypist->Press(vdk::VK_RETURN, {}, hold);
            EXPECT_TRUE(gTarget->WaitForText(kind.inserted + QStringLiteral("\n"), 5s))
                << gTarget->Text().toStdString();
            ASSERT_TRUE(X11WaitFor([&] { return gOutput->count("popup hidden") > hidden; }, 5s));
            EXPECT_TRUE(X11WaitFor([] { return vdktest::KeyboardGrabbable(gDisplay); }, 5s))
                << "the keyboard is nobody's";
            EXPECT_TRUE(X11WaitFor(TargetHasFocus, 5s));
            gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
            EXPECT_TRUE(gTarget->WaitForText(kind.inserted + QStringLiteral("ok\n"), 5s))
                << "no key lost after it: " << gTarget->Text().toStdString();
        }
    }
}

TEST_F(Popup, AToolbarMovedToAPlaceKeepsItAfterARestartAndItsRowsInsert)
{
    // The folder was placed on the desktop before: its toolbar opens with the program.
    StopProgram();
    const QString desktop = QDir(gHome->DataFolder()).filePath(QStringLiteral("vdkdesktop.xml"));
    const QString section =
        QStringLiteral("desktop/file_%1/folder_%2").arg(vdk::MD5Hex(gPath)).arg(gFolderId);
    {
        TXMLConfigFile layout(desktop, TXMLConfigFile::DesktopHeader);
        layout.ForceNodes(section);
        for (const auto& [name, value] : {std::pair{"x", "40"}, {"y", "300"}, {"w", "96"}, {"h", "20"}, {"visible", "-1"}})
            layout.WriteValue(section, QLatin1String(name), QLatin1String(value));
        layout.UpdateFile();
    }
    ASSERT_TRUE(StartProgram()) << gOutput->constData();
    // A window the program shows by itself (no window manager frames it) at a place.
    const auto toolbarAt = [](QPoint place) {
        for (const QRect& r : vdktest::ShownWindowsOf(gDisplay, gProgram->processId()))
            if (r.topLeft() == place)
                return r;
        return QRect();
    };
    ASSERT_TRUE(X11WaitFor([&] { return toolbarAt(QPoint(40, 300)).isValid(); }, 10s)) << gOutput->constData();
    const QRect before = toolbarAt(QPoint(40, 300));

    // Dragged by its caption strip, as a user moves it.
    vdk::TX11InputSink& mouse = gTypist->Sink();
    QPoint at = before.topLeft() + QPoint(before.width() / 2, 10);
    mouse.MoveMouse(at.x(), at.y(), false);
    mouse.MouseButton(1, true);
    mouse.Flush();
    for (int step = 0; step < 10; ++step) {
        at += QPoint(20, 10);
        mouse.MoveMouse(at.x(), at.y(), false);
        mouse.Flush();
        // A hand moves the mouse in steps, not in one jump.
        std::this_thread::sleep_for(15ms);
    }
    mouse.MouseButton(1, false);
    mouse.Flush();
    const QPoint moved = before.topLeft() + QPoint(200, 100);
    ASSERT_TRUE(X11WaitFor([&] { return toolbarAt(moved).isValid(); }, 5s));
    ASSERT_TRUE(X11WaitFor([&] {
        TXMLConfigFile layout(desktop, TXMLConfigFile::DesktopHeader);
        return layout.SelectXPath(section + QStringLiteral("/x")) == QString::number(moved.x())
               && layout.SelectXPath(section + QStringLiteral("/y")) == QString::number(moved.y());
    }, 5s)) << "the layout file keeps the new place";

    StopProgram();
    ASSERT_TRUE(StartProgram()) << gOutput->constData();
    ASSERT_TRUE(X11WaitFor([&] { return toolbarAt(moved).isValid(); }, 10s)) << "where the user left it";
    const QRect after = toolbarAt(moved);

    // Without a tray the program's window opens at the start: the user goes back
    // to the target, and the toolbar's first row, below its caption strip, goes in.
    vdk::TX11DesktopWindows(gDisplay).Activate(gTarget->WindowId());
    ASSERT_TRUE(X11WaitFor(TargetHasFocus, 5s));
    gTypist->ClickAt(after.left() + 30, after.top() + 30);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Kind regards"), 5s)) << gTarget->Text().toStdString();
    EXPECT_TRUE(TargetHasFocus()) << "a toolbar never takes the focus";
}

namespace {

// Popups without a quick search: letters are the user typing on.
class PopupWithoutSearch : public Popup {
protected:
    static void SetUpTestSuite()
    {
        StartWith("<General><PopupShortcutType>0</PopupShortcutType><PopupSearchMenuText>0</PopupSearchMenuText>"
                  "</General><Expert><MaxCharsAfterPopup>3</MaxCharsAfterPopup></Expert>");
    }
};

} // namespace

TEST_F(Popup, TypingOnPastTheLimitOfAConfirmPopupKeepsEveryCharacter)
{
    TypeOnPastTheLimitOfAConfirmPopup(true);
}

TEST_F(PopupWithoutSearch, TypingOnPastTheLimitOfAConfirmPopupKeepsEveryCharacter)
{
    TypeOnPastTheLimitOfAConfirmPopup(false);
}

TEST_F(PopupWithoutSearch, TypingOnPastTheLimitClosesAConfirmPopupAndKeepsTheTypedText)
{
    // A phrase that asks before it goes in: three characters may be typed while
    // it asks (the default limit); the fourth means the user typed on.
    gTypist->TypeHeld(QStringLiteral("zcf "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    gTypist->TypeHeld(QStringLiteral("the"), 40ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zcf the"), 5s)) << gTarget->Text().toStdString();
    EXPECT_LT(gOutput->count("popup hidden"), gOutput->count("popup shown")) << "still asking";
    gTypist->TypeHeld(QStringLiteral("n"), 40ms);
    ASSERT_TRUE(X11WaitFor([] { return gOutput->count("popup hidden") >= gOutput->count("popup shown"); }, 5s))
        << gOutput->constData();
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zcf then"), 5s)) << gTarget->Text().toStdString();
    // The execute key is the target's again: nothing replaces what was typed.
    gTypist->Press(vdk::VK_TAB);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zcf then\t"), 5s)) << gTarget->Text().toStdString();
    gTypist->TypeHeld(QStringLiteral("x"), 30ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zcf then\tx"), 5s)) << gTarget->Text().toStdString();
}

// A character typed while a confirm popup asks goes with the abbreviation when
// the popup's execute key inserts the phrase.
TEST_F(PopupWithoutSearch, ACharacterTypedAtAConfirmPopupGoesWithTheAbbreviation)
{
    gTypist->TypeHeld(QStringLiteral("zcf "), 40ms);
    ASSERT_TRUE(WaitForPopup()) << gOutput->constData();
    gTypist->TypeHeld(QStringLiteral("w"), 40ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("zcf w"), 5s)) << gTarget->Text().toStdString();
    gTypist->Press(vdk::VK_TAB);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Confirmed text "), 5s)) << gTarget->Text().toStdString();
    ASSERT_TRUE(X11WaitFor([] { return gOutput->count("popup hidden") >= gOutput->count("popup shown"); }, 5s));
    gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Confirmed text ok"), 5s)) << gTarget->Text().toStdString();
}

namespace {

// The program started on the test server with a phrase file of its own; the
// target editor in front.
class TRoundsProgram {
public:
    using TFill = std::function<void(TCustomVdkFile* file)>;
    // On the display given, or else on the test server.
    bool Start(const TFill& fill, const char* config = "", const QByteArray& display = {})
    {
        vdkstorage::RegisterFileClasses();
        const QString path = fHome.File(QStringLiteral("phrases/rounds.vkp"));
        QDir().mkpath(fHome.File(QStringLiteral("phrases")));
        {
            TVdkMainFile writer(kUser);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("R"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            fill(file);
            if (!file->AcceptChanges(false, true))
                return false;
        }
        if (!vdktest::writeProgramConfig(fHome.DataFolder(), config, path))
            return false;
        if (!display.isEmpty())
            fHome.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        fHome.Start(fProcess, {QStringLiteral("-hidden")}, &Output);
        return fProcess.waitForStarted()
               && X11WaitFor([this] { return Output.contains("hook ready") && Output.contains("started"); }, 30s);
    }
    ~TRoundsProgram()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.terminate();
            if (!fProcess.waitForFinished(20000))
                fProcess.kill();
        }
    }
    int Lines(const char* line) const { return int(Output.count(line)); }
    qint64 Pid() const { return fProcess.processId(); }
    QByteArray Output;

private:
    TProgramHome fHome{QStringLiteral(VDK_PROGRAM)};
    QProcess fProcess;
};

TVdkPhrase* AddPhrase(TCustomVdkFolder* parent, const QString& text, TExShortcut hotkey = 0)
{
    auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, text, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (hotkey)
        p->SetHotkey(hotkey);
    return p;
}

} // namespace

// Popups opened by a phrase hotkey given to two phrases and by a folder
// hotkey, steered and closed every way, at a user's pace: no hotkey letter
// reaches the target, no key typed around the popup is lost, and the keyboard
// is free for anyone after each round.
TEST(PopupHotkeys, RoundsLeaveNoLetterNoLostKeyAndNoGrab)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    constexpr TExShortcut kCtrlAltK = 0x0C00 | 'K';
    constexpr TExShortcut kCtrlAltG = 0x0C00 | 'G';
    TRoundsProgram program;
    ASSERT_TRUE(program.Start([&](TCustomVdkFile* file) {
        AddPhrase(file->RootFolder(), QStringLiteral("Alpha one"), kCtrlAltK);
        AddPhrase(file->RootFolder(), QStringLiteral("Beta two"), kCtrlAltK);
        auto* folder = static_cast<TVdkFolder*>(
            file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Sig"), QString(), true));
        folder->SetHotkey(kCtrlAltG);
        AddPhrase(folder, QStringLiteral("Cheers"));
        AddPhrase(folder, QStringLiteral("Best wishes"));
    }, "<General><PopupShortcutType>0</PopupShortcutType></General>")) << program.Output.constData();
    TTargetApp target(display);
    TTypist typist(display);
    ASSERT_TRUE(target.Start());

    vdktest::TPopupRoundsSetup setup;
    setup.Display = display;
    setup.Target = &target;
    setup.Typist = &typist;
    setup.LineCount = [&](const char* line) { return program.Lines(line); };
    // The popup lists the phrases of one hotkey last given first.
    setup.Hotkeys = {{'K', {QStringLiteral("Beta two"), QStringLiteral("Alpha one")}},
                     {'G', {QStringLiteral("Cheers"), QStringLiteral("Best wishes")}}};
    const vdktest::TPopupRoundsResult result = vdktest::RunPopupRounds(setup, 16);
    EXPECT_EQ(result.StrayLetters, 0);
    EXPECT_EQ(result.LostKeys, 0);
    EXPECT_EQ(result.GrabsLeft, 0);
    EXPECT_TRUE(result.Faults.isEmpty()) << qPrintable(result.Faults.join(u'\n')) << "\n" << program.Output.constData();
}

// Keys pressed the moment the hotkey is let go, and hotkeys held long with
// the server's key repeat on, as users have it: each round one working popup,
// the keys in it and never in the editor, and the keyboard free afterwards.
TEST(PopupHotkeys, KeysRightAfterTheHotkeyAndLongHoldsActInThePopupOnly)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    Display* server = XOpenDisplay(display.constData());
    ASSERT_NE(server, nullptr);
    XKeyboardState before{};
    XGetKeyboardControl(server, &before);
    XAutoRepeatOn(server);
    XSync(server, False);
    constexpr TExShortcut kCtrlAltK = 0x0C00 | 'K';
    constexpr TExShortcut kCtrlAltG = 0x0C00 | 'G';
    TRoundsProgram program;
    ASSERT_TRUE(program.Start([&](TCustomVdkFile* file) {
        AddPhrase(file->RootFolder(), QStringLiteral("Alpha one"), kCtrlAltK);
        AddPhrase(file->RootFolder(), QStringLiteral("Beta two"), kCtrlAltK);
        auto* folder = static_cast<TVdkFolder*>(
            file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Sig"), QString(), true));
        folder->SetHotkey(kCtrlAltG);
        AddPhrase(folder, QStringLiteral("Cheers"));
        AddPhrase(folder, QStringLiteral("Best wishes"));
    }, "<General><PopupShortcutType>0</PopupShortcutType></General>")) << program.Output.constData();
    TTargetApp target(display);
    TTypist typist(display);
    ASSERT_TRUE(target.Start());

    const struct {
        const char* name;
        QList<std::chrono::milliseconds> holds;
        bool steerAtOnce;
        int rounds;
    } cases[] = {
        {"Down and Return right after the hotkey", {}, true, 8},
        {"hotkey held 0.3, 1 and 2 s", {300ms, 1000ms, 2000ms}, false, 6},
        {"held long, then steered at once", {2000ms, 300ms, 1000ms}, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vdktest::TPopupRoundsSetup setup;
        setup.Display = display;
        setup.Target = &target;
        setup.Typist = &typist;
        setup.LineCount = [&](const char* line) { return program.Lines(line); };
        setup.Hotkeys = {{'K', {QStringLiteral("Beta two"), QStringLiteral("Alpha one")}},
                         {'G', {QStringLiteral("Cheers"), QStringLiteral("Best wishes")}}};
        setup.PauseMin = 150ms;
        setup.PauseMax = 450ms;
        setup.HotkeyHolds = c.holds;
        setup.SteerAtOnce = c.steerAtOnce;
        const int shown = program.Lines("popup shown");
        const int held = program.Lines("popup keyboard taken");
        const vdktest::TPopupRoundsResult result = vdktest::RunPopupRounds(setup, c.rounds);
        EXPECT_EQ(result.StrayLetters, 0);
        EXPECT_EQ(result.LostKeys, 0);
        EXPECT_EQ(result.GrabsLeft, 0);
        EXPECT_EQ(program.Lines("popup shown") - shown, c.rounds) << "one popup a round";
        // Held by the hook from the hotkey's press, not grabbed by the menu later.
        EXPECT_EQ(program.Lines("popup keyboard taken") - held, c.rounds) << "the keyboard withheld for each";
        EXPECT_TRUE(result.Faults.isEmpty()) << qPrintable(result.Faults.join(u'\n')) << "\n" << program.Output.constData();
    }
    if (before.global_auto_repeat == AutoRepeatModeOff)
        XAutoRepeatOff(server);
    XCloseDisplay(server);
}

// A user who chooses a row of a hotkey's popup, by Return or by a click, and
// types straight on while the phrase is still on its way, typed or pasted, on
// the keyboard or with a typing tool: what they type comes after the phrase,
// as behind an abbreviation.
TEST(PopupHotkeys, KeysTypedJustAfterAChoiceComeAfterThePhrase)
{
    if (qgetenv("DISPLAY").isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    // With a window manager, as on a desktop: the program then knows the
    // target's window, and reads its title for learning what it inserts.
    vdktest::TXServer server(true);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    const QByteArray display = server.Display();
    constexpr TExShortcut kCtrlAltK = 0x0C00 | 'K';
    constexpr TExShortcut kCtrlAltP = 0x0C00 | 'P';
    TRoundsProgram program;
    ASSERT_TRUE(program.Start([&](TCustomVdkFile* file) {
        AddPhrase(file->RootFolder(), QStringLiteral("Alpha one"), kCtrlAltK);
        AddPhrase(file->RootFolder(), QStringLiteral("Beta two"), kCtrlAltK);
        AddPhrase(file->RootFolder(), QStringLiteral("Pasted, as it is long"), kCtrlAltP);
        AddPhrase(file->RootFolder(), QStringLiteral("Pasted too, being long"), kCtrlAltP);
    }, "<General><PopupShortcutType>0</PopupShortcutType></General><Expert><TakeClbFrom>12</TakeClbFrom></Expert>",
                              display))
        << program.Output.constData();
    TTargetApp target(display);
    TTypist typist(display);
    vdktest::TKeyboardTypist keyboard(display);
    ASSERT_TRUE(keyboard.Ok());
    ASSERT_TRUE(target.Start());

    vdktest::TChoiceTypeOnSetup setup;
    setup.Display = display;
    setup.Target = &target;
    setup.Typist = &typist;
    setup.Keyboard = &keyboard;
    setup.Pid = program.Pid();
    setup.LineCount = [&](const char* line) { return program.Lines(line); };
    // Where keys used to overtake the phrase every time.
    setup.DelayMin = 20ms;
    setup.DelayMax = 120ms;
    // Typed and pasted, each by Return and by a click, from the keyboard and
    // from a typing tool. A typing tool's second key must not overtake the
    // first one typed again: behind a typed phrase, which holds other
    // programs' input to its end, nor behind a paste, which lets them go for
    // the target to fetch it.
    const vdktest::TPopupHotkey kHotkeys[] = {
        {'K', {QStringLiteral("Beta two"), QStringLiteral("Alpha one")}},
        {'P', {QStringLiteral("Pasted too, being long"), QStringLiteral("Pasted, as it is long")}},
    };
    for (const auto& hotkey : kHotkeys) {
        setup.Hotkeys = {hotkey};
        setup.TypedOn = QStringLiteral("x.");
        const vdktest::TPopupRoundsResult result = vdktest::RunChoiceTypeOnRounds(setup, 12);
        EXPECT_EQ(result.LostKeys, 0) << hotkey.Vk;
        EXPECT_EQ(result.GrabsLeft, 0);
        EXPECT_TRUE(result.Faults.isEmpty()) << qPrintable(result.Faults.join(u'\n')) << "\n" << program.Output.constData();
    }
}

// A hotkey a desktop shortcut holds: the program says so at its start, and
// the press is that program's alone; nothing is typed into its grab.
TEST(PopupHotkeys, AHotkeyHeldElsewhereIsNamedAndNothingIsTypedIntoItsGrab)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    constexpr TExShortcut kCtrlAltP = 0x0C00 | 'P';
    vdktest::TShortcutHolder holder(display, 'P', {vdk::VK_CONTROL, vdk::VK_MENU});
    ASSERT_TRUE(holder.Ok());
    TRoundsProgram program;
    ASSERT_TRUE(program.Start([&](TCustomVdkFile* file) {
        AddPhrase(file->RootFolder(), QStringLiteral("Sixteen letters."), kCtrlAltP);
    })) << program.Output.constData();
    EXPECT_TRUE(X11WaitFor([&] { return program.Lines("hotkey held by another program: Ctrl-Alt-P") == 1; }, 10s))
        << program.Output.constData();
    TTargetApp target(display);
    TTypist typist(display);
    ASSERT_TRUE(target.Start());
    const int before = holder.KeyEvents();
    typist.Press('P', {vdk::VK_CONTROL, vdk::VK_MENU}, 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return holder.KeyEvents() >= before + 2; }, 5s)) << "the holder got its key";
    typist.TypeHeld(QStringLiteral("ok"), 30ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("ok"), 5s)) << target.Text().toStdString();
    EXPECT_EQ(holder.KeyEvents(), before + 2) << "only the press and release of its key";
    EXPECT_EQ(program.Lines("hotkey held by another program"), 1) << "named once";
}
