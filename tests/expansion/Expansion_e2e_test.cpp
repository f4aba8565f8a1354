// The main road on a real X server: a phrase file written and loaded by the
// storage code, the real keyboard hook and XTest output, and a separate editor
// program whose text is read back from its file. Typing comes from the harness's
// typist, which the program does not know as its own.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/fake/FakeExpansionHost.h"
#include "expansion/KeyboardHookLink.h"
#include "hook/X11KeyboardHook.h"
#include "macros/MacroEngine.h"
#include "platform/x11/X11Platform.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vdk;
using namespace vdktest;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
// The same code is stored with the phrase and later asked of the hotkey engine, so a mismatch
// between saving and loading would show up. It works out as 0x47 | 0x400 | 0x800 = 0xC47.
constexpr TExShortcut kHotkey = TExShortcut('G') | 0x400 | 0x800; // Ctrl+Alt+G

// One row of the phrase file. An empty autotext makes a phrase that only its hotkey can reach, and
// hotkey 0 stands for none. The autotext is read as Latin-1, so keep it to that range; text is a
// QString and may hold anything.
struct TPhraseSpec {
    const char* autotext;
    QString text;
    int pasteType;
    TExShortcut hotkey;
};

// The loop adds whole 12-character pieces until 400 is reached, so the result is 34 pieces or 408
// characters. The Esc test needs it long enough to be interrupted well before its middle.
QString longText()
{
    QString text;
    while (text.size() < 400)
        text += QStringLiteral("lorem ipsum ");
    return text;
}

// Writes the phrase file the way the program saves one.
bool writePhraseFile(const QString& path, const QList<TPhraseSpec>& phrases)
{
    // A library object of its own, gone when the function returns: the engine's library has to get
    // the phrases from disk and can't share objects with the writer.
    TVdkMainFile writer(kUser);
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("E2E"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    file->BeginChanges(false);
    for (const TPhraseSpec& p : phrases) {
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(p.autotext), QString(), true));
        phrase->SetDataStream(p.text, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(p.pasteType);
        // The hotkey-only phrase gets no abbreviation at all, rather than an empty one.
        if (*p.autotext)
            phrase->SetAutotext(QString::fromLatin1(p.autotext));
        phrase->SetHotkey(p.hotkey);
    }
    // The result is kept until EndChanges has run, so the change block opened by BeginChanges is
    // closed even when saving fails.
    const bool ok = file->AcceptChanges(false, true);
    file->EndChanges();
    return ok;
}

// Reads the clipboard from another process, as a foreign program would see it. A timeout gives an
// empty array, and so does an xclip that can't be started, since its process also ends up as
// NotRunning. Callers compare against known content inside their own wait, so an empty answer just
// leads to another try.
QByteArray xclip(const QByteArray& display, const QString& target)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", target});
    // The clipboard may be ours: keep serving it while xclip asks.
    if (!X11WaitFor([&] { return p.state() == QProcess::NotRunning; }, std::chrono::seconds(5))) {
        p.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput();
}

// The tests share one engine, hook, library and editor, created once for the suite. Whatever a
// test changes on them stays changed, so SetUp has to bring back the starting state.
class Expansion : public ::testing::Test {
protected:
    // The order matters: the engine is built from the hook, the host, the library and the
    // platform's windows, so these come first, and the phrases are loaded before the hook is
    // installed so that no key meets an empty library.
    static void SetUpTestSuite()
    {
        gDisplay = qgetenv("DISPLAY");
        if (gDisplay.isEmpty())
            return;
        qputenv("VDK_DISPLAY", gDisplay);
        vdkstorage::RegisterFileClasses();
        gDir = new TempDir;
        const QString path = gDir->file("e2e.vkp");
        const bool written = writePhraseFile(
            path, {{"gru", QStringLiteral("Grüße € gru"), 1, 0},
                   {"cbp", QStringLiteral("Pasted text"), 0, 0},
                   {"", QStringLiteral("By hotkey"), 1, kHotkey},
                   {"ent", QStringLiteral("Entered"), 1, 0},
                   {"dtm", QStringLiteral("{#date} {#uppercase shout}"), 1, 0},
                   {"und", QStringLiteral("undone"), 1, 0},
                   {"lng", longText(), 1, 0}});
        if (!written)
            return;
        gPlatform = new TX11Platform;
        gLibrary = new TVdkMainFile(kUser);
        gHook = new TX11KeyboardHook;
        gEngine = new TExpansionEngine(gHook, gHost, *gLibrary, &gPlatform->Windows());
        gLink = &gEngine->Link();
        TExpansionSettings settings;
        // The clipboard test relies on this setting: without the backup there would be nothing to
        // put back.
        settings.ClipboardBackup = true;
        gEngine->ApplySettings(settings);
        auto* file = vdk::FileAt(gLibrary->Add(vdkdt::File, QStringLiteral("E2E"), QString(), false));
        file->SetLocation(path, vdkft::Local, true);
        file->Load();
        gTarget = new TTargetApp(gDisplay);
        gTyping = new TTypist(gDisplay);
        gLink->InstallKeyboardHook();
        // Evaluated left to right: the wait for hotkeys starts only when the editor runs and the
        // hook has a thread. Hotkeys are enabled some time after installing, hence a wait and not
        // a plain check.
        gReady = gTarget->Start() && gLink->HookThreadId != 0
            && X11WaitFor([] { return gEngine->Hotkeys().Enabled(); });
    }
    // The hook is taken out and its thread given up to three seconds to finish before anything it
    // may report to is deleted. The engine then goes before the hook, library and platform it was
    // built on. After an early return from the setup the pointers are null, and deleting them does
    // nothing.
    static void TearDownTestSuite()
    {
        if (gLink && gLink->HookThreadId != 0) {
            gLink->UninstallKeyboardHook();
            gHook->WaitFinished(3000);
        }
        delete gTyping;
        delete gTarget;
        delete gEngine;
        delete gHook;
        delete gLibrary;
        delete gPlatform;
        delete gDir;
    }
    void SetUp() override
    {
        if (gDisplay.isEmpty())
            GTEST_SKIP() << "no test X server (VDK_TEST_DISPLAY)";
        ASSERT_TRUE(gReady) << gTarget->Error().toStdString();
        // A fresh line in an empty editor, and a mirror that knows it.
        gTyping->Press(quint8('A'), {VK_CONTROL});
        // Ctrl+A and Delete pass through the hook like other typing, so the mirror's word record
        // is reset after them, once the editor is seen to be empty.
        gTyping->Press(VK_DELETE);
        ASSERT_TRUE(gTarget->WaitForText(QString()));
        gEngine->Mirror().ResetCurrentWordRec();
        gLink->SetBlockEnter(true);
        // The Esc test raises the key delay and the clipboard test fills the method list, and
        // neither puts its change back. Doing it here also covers a test that left early on a
        // failed ASSERT, and keeps the tests free of any running order.
        gEngine->Output().KeyDelay = 0;
        gEngine->Output().AppMethodList.clear();
    }
    // Gives the first match, or null when no phrase has this abbreviation, because value(0) on an
    // empty list returns a default pointer.
    TVdkData* Find(const QString& autotext)
    {
        QList<TVdkData*> list;
        gLibrary->FindAutotext(autotext, list);
        return list.value(0);
    }
    // Static and without captures, so it can be handed to X11WaitFor as it is.
    static bool Settled() { return !gEngine->Insertion().Inserting(); }

    static inline QByteArray gDisplay;
    static inline TempDir* gDir = nullptr;
    static inline TX11Platform* gPlatform = nullptr;
    static inline TVdkMainFile* gLibrary = nullptr;
    static inline TX11KeyboardHook* gHook = nullptr;
    // A static object and not a heap one, so it outlives the engine, which is deleted in the
    // teardown.
    static inline TFakeExpansionHost gHost;
    // Belongs to the engine and is only borrowed here, so it is not deleted on its own.
    static inline TKeyboardHookLink* gLink = nullptr;
    static inline TExpansionEngine* gEngine = nullptr;
    static inline TTargetApp* gTarget = nullptr;
    static inline TTypist* gTyping = nullptr;
    static inline bool gReady = false;
};

TEST_F(Expansion, TypedPhraseWithNonAsciiTextDoesNotExpandAgain)
{
    // The phrase ends in its own abbreviation, and the typed space follows it. Were the output
    // read back as typing, that final "gru " would expand once more and put a second phrase in
    // front of the x.
    gTyping->Type(QStringLiteral("gru "));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Grüße € gru "))) << gTarget->Text().toStdString();
    // The program's own "gru " was not read as typing: what the user types next just follows.
    gTyping->Type(QStringLiteral("x"));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Grüße € gru x"))) << gTarget->Text().toStdString();
}

TEST_F(Expansion, PastedPhraseLeavesTheClipboardAsItWas)
{
    // Image and text are offered together, so a backup that kept only the text would fail the
    // test.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The clipboard takes ownership in setMimeData, so this is never deleted here.
    auto* before = new QMimeData;
    before->setText(QStringLiteral("ORIG"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    before->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(before);
    ASSERT_TRUE(X11WaitFor([&] { return xclip(gDisplay, QStringLiteral("UTF8_STRING")) == "ORIG"; }));

    // A phrase this short is typed by its own paste type; the editor's entry in the
    // per-application methods sends it through the clipboard.
    PAutoWordRec rec = gEngine->Mirror().GetCurrentWordRec();
    ASSERT_TRUE(rec && !rec->AppExe.isEmpty());
    // The entry is matched by program, which is why the record's AppExe must be known first. The 0
    // is the same value as the phrase's own paste type in the file.
    gEngine->Output().AppMethodList = {{rec->AppExe, 0}};
    gTyping->Type(QStringLiteral("cbp "));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Pasted text "))) << gTarget->Text().toStdString();
    // Typed and pasted text look alike in the editor, so only this flag tells which way was taken.
    EXPECT_TRUE(vdkmacro::MacroEngine().State().ClipboardSaved); // it went through the clipboard
    EXPECT_TRUE(X11WaitFor([&] { return xclip(gDisplay, QStringLiteral("UTF8_STRING")) == "ORIG"; }));
    QImage after;
    // An empty or partial answer loads as a null image, which keeps the wait going until the
    // picture is back.
    EXPECT_TRUE(X11WaitFor([&] {
        after.loadFromData(xclip(gDisplay, QStringLiteral("image/png")), "PNG");
        return !after.isNull();
    }));
    // QImage comparison also looks at the format, and the PNG reader may choose another one, so
    // both sides are brought to RGB32. PNG is lossless, so the pixels must match exactly.
    EXPECT_EQ(after.convertToFormat(QImage::Format_RGB32), image);
}

TEST_F(Expansion, PhraseHotkeyInsertsItsPhrase)
{
    // "a " is no abbreviation and stays as typed.
    gTyping->Type(QStringLiteral("a "));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("a ")));
    // Hotkeys are in force once the target's program is known.
    ASSERT_TRUE(X11WaitFor([] { return gEngine->Hotkeys().IsActiveHotkey(kHotkey, hdsSet); }));
    gTyping->Press(quint8('G'), {VK_CONTROL, VK_MENU});
    // No space follows the phrase, as no completing character was typed.
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("a By hotkey"))) << gTarget->Text().toStdString();
}

TEST_F(Expansion, EnterCompletedAbbreviationGivesThePhraseThenOneNewline)
{
    gTyping->Type(QStringLiteral("ent\n"));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Entered\n"))) << gTarget->Text().toStdString();
    // A second newline could arrive just after the first check had passed. The z settles it: the
    // text would then be "Entered\n\nz".
    gTyping->Type(QStringLiteral("z"));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Entered\nz"))) << gTarget->Text().toStdString();
}

TEST_F(Expansion, DateMacroAndTextFunctionExpand)
{
    // The expected date comes from the same macro engine, so the test doesn't depend on the date
    // format in force.
    ASSERT_TRUE(vdkmacro::MacroEngine().ExecuteMacroCommand(QStringLiteral("date ")));
    const QString date = vdkmacro::MacroEngine().GetLastMacroResult();
    gTyping->Type(QStringLiteral("dtm "));
    EXPECT_TRUE(gTarget->WaitForText(date + QStringLiteral(" SHOUT "))) << gTarget->Text().toStdString();
}

TEST_F(Expansion, BackspacesRightAfterAnExpansionMarkItUnwanted)
{
    // The mark lands on the phrase in the shared library, and no other test types "und".
    TVdkData* phrase = Find(QStringLiteral("und"));
    ASSERT_NE(phrase, nullptr);
    gTyping->Type(QStringLiteral("und "));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("undone "))) << gTarget->Text().toStdString();
    // The text can be complete while the insertion is still finishing, and the backspaces are
    // meant to come after it.
    ASSERT_TRUE(X11WaitFor(Settled));
    // Five of the seven characters of "undone " go, leaving "un". Typing "d " then makes "und "
    // again, where an expansion would give "undone ".
    gTyping->Type(QStringLiteral("\b\b\b\b\b"));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("un")));
    EXPECT_TRUE(X11WaitFor([&] { return phrase->SkipAutotext(); }));
    // The same typing again stays as typed, once.
    gTyping->Type(QStringLiteral("d "));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("und "))) << gTarget->Text().toStdString();
}

TEST_F(Expansion, EscStopsALongTypedPhrase)
{
    // Slows the output so that Esc can arrive while most of the phrase is still to come.
    gEngine->Output().KeyDelay = 5;
    // Esc once the phrase is on its way; the timer runs while the insertion pumps its queue.
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The flag limits this to one Esc, though the timer fires every 10 ms.
        if (!pressed && gTarget->Text().size() > 20) {
            gTyping->Press(VK_ESCAPE);
            pressed = true;
        }
    });
    poll.start(10);
    gTyping->Type(QStringLiteral("lng "));
    // Settled alone would already be true before the insertion has begun, so the Esc must have
    // been sent as well.
    ASSERT_TRUE(X11WaitFor([&] { return pressed && Settled(); })) << gTarget->Text().size();
    poll.stop();
    // The keyboard is the user's again, and what the user types follows the cut-off phrase.
    EXPECT_TRUE(X11WaitFor([] { return gLink->HookBlockState == 0; }));
    gTyping->Type(QStringLiteral("!"));
    // The phrase has no exclamation mark, so one at the end can only be the typed key, and
    // chopping it leaves just what the insertion wrote.
    ASSERT_TRUE(X11WaitFor([] { return gTarget->Text().endsWith(u'!'); })) << gTarget->Text().toStdString();
    const QString text = gTarget->Text().chopped(1);
    EXPECT_TRUE(longText().startsWith(text)) << text.toStdString();
    // The limit is 204 of 408 characters: a phrase that ran on after Esc would pass the prefix
    // check but not this one.
    EXPECT_LT(text.size(), longText().size() / 2);
}

} // namespace
