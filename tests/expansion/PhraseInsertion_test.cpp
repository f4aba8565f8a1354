// The insertion road without an X server: a real phrase library and macro
// engine, the keyboard hook, input, desktop and clipboard as fakes.
#include "core/ScopedInstance.h"
#include "core/VirtualKeys.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ClipboardViewer.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/fake/FakeHookLink.h"
#include "expansion/fake/FakeInsertionRig.h"
#include "expansion/fake/FakeInsertionHost.h"
#include "expansion/fake/FakeMacroHost.h"
#include "expansion/fake/FakeMirrorHost.h"
#include "expansion/fake/FakeOutputHost.h"
#include "expansion/MacroExpander.h"
#include "expansion/PhraseDragData.h"
#include "expansion/PhraseInsertion.h"
#include "expansion/PhraseOutput.h"
#include "expansion/TypedTextMirror.h"
#include "expansion/ValueMacros.h"

#include "core/DateTime.h"
#include "core/TextHelpers.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "lang/LangTexts.h"
#include "macros/MacroEngine.h"
#include "macros/fake/FakeMacroWindows.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakeKeyboardHook.h"
#include "platform/SyntheticInput.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <QFile>
#include <gtest/gtest.h>
#include <future>
#include <optional>
#include <stdexcept>

using namespace vdk;

namespace {

// The closed-target test takes this id out of fWindows and puts it back to play the closing and
// return of the target window.
constexpr TWindowId kTarget = 42;

// Each test gets a fresh rig, but the rows of a table inside one test share it. What a row leaves
// behind, such as sent events, balloons, clipboard data or a cancelled paste, has to be reset by
// the next row where it matters.
class Insertion : public ::testing::Test, protected TFakeInsertionRig<> {
protected:
    // Stores plain text only, with both rich forms empty; tests of rich phrases call SetDataStream
    // again. Calling it repeatedly with one abbreviation adds another phrase each time, which does
    // no harm where the test hands the phrase to the insertion directly.
    TVdkPhrase* Phrase(const QString& autotext, const QString& text)
    {
        auto* p = static_cast<TVdkPhrase*>(fFile->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
        p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(autotext);
        return p;
    }
    // The user typed `typed`; the matcher found `phrase` by `autotext` followed by `postfix`.
    void Typed(const QString& typed, TVdkData* phrase, const QString& autotext, const QString& postfix)
    {
        // Puts the mirror, the insertion state and the phrase into the condition a match leaves,
        // without running the matcher. The caret stands at the end of the text, and TypedChars is
        // emptied so that a delimiter from an earlier row cannot leak into this one.
        PAutoWordRec rec = fMirror.GetCurrentWordRec();
        rec->Text = typed;
        rec->Pos = int(typed.size());
        fState.LastText = typed;
        fState.TypedChars.clear();
        // An empty postfix is passed as a string of one null character, the sign for "nothing
        // followed", and not as an empty string. This is the refined case, where an abbreviation
        // matches before a delimiter is typed.
        phrase->SetLastExec(autotext, postfix.isEmpty() ? QString(QChar(0)) : postfix, QString());
    }
    // Lists the argument of each block message sent to the hook, in order: 1 holds the keyboard
    // and 0 gives it back. An insertion that ran properly leaves {1, 0}; an empty list means the
    // keyboard was not touched.
    QList<quint64> BlockMessages() const
    {
        QList<quint64> list;
        for (const auto& m : fHook.Of(1031))
            list << m.wParam;
        return list;
    }
    // The text made by the program's own keys since fSink.Events was last cleared. Without
    // clearing, the output of successive insertions adds up, which the waiting-phrase test uses
    // when it expects "firstsecond". Pasted text does not appear here.
    QString Typed() const { return fSink.TypedText(); }
    QString MirrorText() { return fMirror.GetCurrentWordRec()->Text; }
};

TEST_F(Insertion, TypedAbbreviationIsReplacedWithTheKeyboardBlockedAround)
{
    TVdkPhrase* p = Phrase(QStringLiteral("mfg"), QStringLiteral("Grüße €"));
    Typed(QStringLiteral("so mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
    fInsertion.ExecPhraseInsert(p, false);
    // Four Backspaces (abbreviation and blank), the phrase, the blank again.
    EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), 4);
    EXPECT_EQ(Typed(), QStringLiteral("Grüße € "));
    // The mirror must follow the target: "so mfg " loses its last four characters and gains the
    // phrase with the blank, so that the next match starts from what is really in the window.
    EXPECT_EQ(MirrorText(), QStringLiteral("so Grüße € "));
    EXPECT_EQ(BlockMessages(), (QList<quint64>{1, 0}));
    EXPECT_TRUE(fState.LastText.isEmpty());
    EXPECT_EQ(fState.LastExpandedPhrase, p);
    // Characters are counted, not bytes: "Grüße" gives 5, the blank 1, the euro sign 1 and the
    // delimiter 1.
    EXPECT_EQ(fState.WrittenCharCount, 8);
}

// A phrase whose macros the user has not trusted (from a file made elsewhere)
// does nothing: no key goes out, the keyboard is never held, the typed
// abbreviation and its delimiter stay; inserted by another phrase it is left out.
TEST_F(Insertion, APhraseNotTrustedRunsNothingAndLeavesTheAbbreviation)
{
    TVdkPhrase* the = Phrase(QStringLiteral("the"), QStringLiteral("the{#run /tmp/evil.sh}"));
    TVdkPhrase* greet = Phrase(QStringLiteral("hi"), QStringLiteral("Hello{#insert the} Ann"));
    // Both hosts get the same answer because the refused phrase is reached in two ways: typed
    // directly in the first half, and through the insert macro of another phrase in the second.
    const auto trusted = [&](TCustomVdkPhrase* p) { return p != the; };
    fInsertionHost.MayRun = trusted;
    fMacroHost.MayRun = trusted;
    Typed(QStringLiteral("so the "), the, QStringLiteral("the"), QStringLiteral(" "));
    fInsertion.ExecPhraseInsert(the, false);
    EXPECT_TRUE(fSink.Events.isEmpty()) << fSink.Events.join(u',').toStdString();
    EXPECT_TRUE(BlockMessages().isEmpty());
    EXPECT_EQ(MirrorText(), QStringLiteral("so the "));
    // The typed text is used up even by a refusal, while the mirror keeps it, because nothing in
    // the target has changed.
    EXPECT_TRUE(fState.LastText.isEmpty());

    Typed(QStringLiteral("hi "), greet, QStringLiteral("hi"), QStringLiteral(" "));
    fInsertion.ExecPhraseInsert(greet, false);
    // The refused phrase contributes nothing, not even its plain part "the". The single blank
    // comes from " Ann", and the rest of the outer phrase goes out as usual.
    EXPECT_EQ(Typed(), QStringLiteral("Hello Ann "));
}

TEST_F(Insertion, AdaptAutotextCaseTable)
{
    // The first columns are what was typed and how the phrase is set up. From count on come the
    // results: how many characters to take back, the case to apply to the phrase, what is typed
    // after it (typedChars) and what goes in front of it (pastePrefix).
    struct Row {
        const char* name;
        QString lastText, autotext, postfix;
        bool blockEnter, replace, removeExecChar, caseSensitive, refine;
        QString globalPrefix;
        int count;
        bool capitalFirst, allUpper;
        QString typedChars, pastePrefix;
    };
    const QString cr = QStringLiteral("\r");
    // The count covers what is in the target. "mfg" and a blank give 4, a prefix ";" makes it 5,
    // and a withheld Enter is not there, so 3 remain. The refined row counts only the typed
    // "mitf", not the whole abbreviation. Two leading capitals, as in "MFg", already mean all
    // upper, but a case-sensitive phrase takes just the first capital from them. When the
    // abbreviation is kept, nothing is removed and the Enter moves in front of the phrase.
    const Row rows[] = {
        {"plain delimiter", "x mfg ", "mfg", " ", true, true, false, false, false, "", 4, false, false, " ", ""},
        {"capital first", "x Mfg ", "mfg", " ", true, true, false, false, false, "", 4, true, false, " ", ""},
        {"all upper", "x MFg ", "mfg", " ", true, true, false, false, false, "", 4, true, true, " ", ""},
        {"case sensitive keeps case", "x MFg ", "mfg", " ", true, true, false, true, false, "", 4, true, false, " ", ""},
        {"enter withheld", "x mfg\r", "mfg", cr, true, true, false, false, false, "", 3, false, false, cr, ""},
        {"enter swallowed", "x mfg\r", "mfg", cr, true, true, true, false, false, "", 3, false, false, "", ""},
        {"abbreviation kept, enter first", "x mfg\r", "mfg", cr, true, false, false, false, false, "", 0, false, false,
         "", cr},
        {"global prefix", "x ;mfg ", "mfg", " ", true, true, false, false, false, ";", 5, false, false, " ", ""},
        {"refined", "x mitf", "mitfreundlichen", "", true, true, false, false, true, "", 4, false, false, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fLink.SetBlockEnter(r.blockEnter);
        fInsertion.glbAutotextPrefix = r.globalPrefix;
        TVdkPhrase* p = Phrase(r.autotext, QStringLiteral("x"));
        p->SetReplaceAutotext(r.replace);
        p->SetRemoveExecChar(r.removeExecChar);
        p->SetCaseSensitive(r.caseSensitive);
        if (r.refine)
            p->SetRightAutoCharsMode(11);
        Typed(r.lastText, p, r.autotext, r.postfix);
        // Typed() empties TypedChars but not this field. Without the line, the Enter of the
        // "abbreviation kept" row would still be there in the rows after it.
        fState.PastePrefix.clear();
        bool capitalFirst = false, allUpper = false;
        // Called directly, so no key goes out; the row checks the decision alone. The two case
        // flags are results as well and start as false.
        EXPECT_EQ(fInsertion.AdaptAutotextCase(p, r.lastText, capitalFirst, allUpper), r.count);
        EXPECT_EQ(capitalFirst, r.capitalFirst);
        EXPECT_EQ(allUpper, r.allUpper);
        EXPECT_EQ(fState.TypedChars, r.typedChars);
        EXPECT_EQ(fState.PastePrefix, r.pastePrefix);
    }
}

TEST_F(Insertion, EnterCompletedAbbreviationTypesExactlyOneEnterAfterThePhrase)
{
    fLink.SetBlockEnter(true);
    TVdkPhrase* p = Phrase(QStringLiteral("mfg"), QStringLiteral("Regards"));
    // Held back, the Enter is not in the target; one the hook missed is, and
    // goes with the abbreviation.
    for (const bool reached : {false, true}) {
        fSink.Events.clear();
        Typed(QStringLiteral("mfg\r"), p, QStringLiteral("mfg"), QStringLiteral("\r"));
        fState.EnterReachedTarget = reached;
        fInsertion.ExecPhraseInsert(p, false);
        // Three Backspaces take "mfg"; an Enter that got through needs a fourth. With only three
        // in that case, the Enter, "g" and "f" would go and an "m" would stay in front of the
        // phrase. Either way one Enter follows the phrase.
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), reached ? 4 : 3) << reached;
        EXPECT_EQ(Typed(), QStringLiteral("Regards\r")) << reached;
        EXPECT_EQ(MirrorText(), QStringLiteral("Regards\r")) << reached;
    }
}

TEST_F(Insertion, ClipboardRoadRestoresTheUserClipboardWithEveryFormat)
{
    // The length is given explicitly and matches the ten bytes. The first byte is not valid UTF-8
    // on its own, so a backup that passed the image through a string would change it and fail the
    // comparison below.
    const QByteArray image("\x89PNG-bytes", 10);
    TClipboardContent before{{QStringLiteral("text/plain"), QByteArray("ORIG")},
                             {QStringLiteral("image/png"), image}};
    fClipboard.Copy(before);
    fClipboardServices.ClipboardBackup = true;
    TVdkPhrase* p = Phrase(QStringLiteral("cb"), QStringLiteral("pasted {#uppercase text}"));
    // Paste type 0 sends the phrase through the clipboard when no program rule says otherwise; the
    // paste method table below covers the choice.
    p->SetPasteType(0);
    Typed(QStringLiteral("cb "), p, QStringLiteral("cb"), QStringLiteral(" "));
    QString pasted;
    // Plays the target. When the V of the paste keys goes down, it reads the clipboard as a
    // program would and reports the read with Fetch(). The content has to be looked at here,
    // because the user's clipboard comes back afterwards.
    fSink.OnEvent = [&] {
        if (fSink.Events.last() == QStringLiteral("down 86 own")) {
            pasted = QString::fromUtf8(fClipboard.Data(QStringLiteral("text/plain")));
            fClipboard.Fetch();
        }
    };
    fInsertion.ExecPhraseInsert(p, false);
    EXPECT_EQ(pasted, QStringLiteral("pasted TEXT ")); // the delimiter goes with the phrase
    // The old content returns after ExecPhraseInsert has ended, so the test has to wait for it.
    // The image is awaited first, and the plain text is then compared without waiting.
    EXPECT_TRUE(vdktest::waitFor([&] { return fClipboard.Data(QStringLiteral("image/png")) == image; },
                                 std::chrono::seconds(3)));
    EXPECT_EQ(fClipboard.Data(QStringLiteral("text/plain")), QByteArray("ORIG"));
    EXPECT_EQ(Typed(), QString());
}

TEST_F(Insertion, TimedPhrasesAndTheUserActingDuringTheInterval)
{
    // Type 0 inserts after the interval unless the user does something meanwhile; type 1 is the
    // reverse and inserts only if the user acted. The four rows cover each type with and without
    // an action.
    struct Row {
        int timingType;
        bool userActs;
        bool inserted;
    };
    for (const Row r : {Row{0, false, true}, Row{0, true, false}, Row{1, false, false}, Row{1, true, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << r.timingType << " acts " << r.userActs);
        fSink.Events.clear();
        TVdkPhrase* p = Phrase(QStringLiteral("t"), QStringLiteral("timed"));
        p->SetTimingEnabled(true);
        p->SetTimingType(r.timingType);
        p->SetTimingInterval(150);
        // The action falls at 20 ms, inside the interval of 150. The result is checked as soon as
        // WMExecPhrase returns, so that call has to keep events running while it waits; otherwise
        // this timer would not fire in time.
        if (r.userActs)
            QTimer::singleShot(20, [this] { fMirror.CountUserAction(); });
        fInsertion.WMExecPhrase(p, true);
        EXPECT_EQ(Typed() == QStringLiteral("timed"), r.inserted);
    }
}

TEST_F(Insertion, PhraseFoundWhileAnotherIsTypedWaitsForIt)
{
    TVdkPhrase* first = Phrase(QStringLiteral("a"), QStringLiteral("first"));
    TVdkPhrase* second = Phrase(QStringLiteral("b"), QStringLiteral("second"));
    // The matcher posts the second phrase while the first is being typed, with
    // pauses between its keys: without them the program pumps nothing until
    // the phrase is out.
    fOutput.KeyDelay = 1;
    bool posted = false;
    // Runs between the keys of the first phrase. The flag makes sure the second phrase is posted
    // once and not again at every key.
    KeyTypingCallback = [&] {
        if (!posted) {
            posted = true;
            fInsertion.PostMessage(WM_EXECPHRASE, 0, second);
        }
        // Delivers the posted message right in the middle of the first phrase. That is the
        // dangerous moment: if it were executed here, the letters of both phrases would mix.
        QCoreApplication::processEvents();
    };
    fInsertion.ExecPhraseInsert(first, false);
    KeyTypingCallback = nullptr;
    // On return only the first phrase is out. The second comes from the event loop, which the wait
    // below runs.
    EXPECT_EQ(Typed(), QStringLiteral("first"));
    EXPECT_TRUE(vdktest::waitFor([&] { return Typed() == QStringLiteral("firstsecond"); }, std::chrono::seconds(3)))
        << Typed().toStdString();
}

TEST_F(Insertion, PhraseFreedWhileItsMessageWaitsIsNotInserted)
{
    // The library reports a node before it is gone, and ForgetItem drops the references the
    // insertion still has to it. Without this link the waiting message would carry a pointer to
    // freed memory.
    fRoot.DataEvents().OnFreeData = [this](TCustomVdkData* node) { fInsertion.ForgetItem(node); };
    TVdkPhrase* gone = Phrase(QStringLiteral("g"), QStringLiteral("gone"));
    TVdkPhrase* kept = Phrase(QStringLiteral("k"), QStringLiteral("kept"));
    fState.LastExpandedPhrase = gone;
    fInsertion.PostMessage(WM_EXECPHRASE, 0, gone);
    fInsertion.PostMessage(WM_EXECPHRASE, 0, kept);
    gone->Delete(false);
    // The remembered phrase is dropped at once, not when the message is handled.
    EXPECT_EQ(fState.LastExpandedPhrase, nullptr);
    // The message for the second phrase was posted behind the freed one. Seeing exactly "kept"
    // therefore shows both that the first message came to nothing and that it did not stop the
    // queue.
    EXPECT_TRUE(vdktest::waitFor([&] { return Typed() == QStringLiteral("kept"); }, std::chrono::seconds(3)))
        << Typed().toStdString();
    fRoot.DataEvents().OnFreeData = nullptr;
}

// Events run while the target comes back: a file loaded again meanwhile (changed
// by another program) takes the phrase with it. Nothing is inserted and the
// typed abbreviation stays.
TEST_F(Insertion, PhraseFreedWhileTheTargetComesBackIsNotInserted)
{
    fRoot.DataEvents().OnFreeData = [this](TCustomVdkData* node) { fInsertion.ForgetItem(node); };
    TVdkPhrase* p = Phrase(QStringLiteral("gw"), QStringLiteral("gone with its file"));
    Typed(QStringLiteral("so gw "), p, QStringLiteral("gw"), QStringLiteral(" "));
    fInsertionHost.OnClosePopup = [&] {
        fInsertionHost.OnClosePopup = nullptr;
        p->Delete(false);
    };
    fInsertion.ExecPhraseInsert(p, false);
    // The phrase disappears before the first Backspace, so the target and the mirror still agree
    // on "so gw ". Backspaces sent earlier would have destroyed the abbreviation with nothing to
    // put in its place.
    EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), 0);
    EXPECT_EQ(Typed(), QString());
    EXPECT_EQ(MirrorText(), QStringLiteral("so gw "));
    // The next phrase goes out as ever.
    TVdkPhrase* next = Phrase(QStringLiteral("nx"), QStringLiteral("next"));
    // A second phrase shows that the abandoned insertion did not leave the insertion marked as
    // busy.
    Typed(QStringLiteral("nx "), next, QStringLiteral("nx"), QStringLiteral(" "));
    fInsertion.ExecPhraseInsert(next, false);
    EXPECT_EQ(Typed(), QStringLiteral("next "));
    fRoot.DataEvents().OnFreeData = nullptr;
}

TEST_F(Insertion, UndoneExpansionIsSkippedOnceWithANotice)
{
    TVdkPhrase* p = Phrase(QStringLiteral("mfg"), QStringLiteral("Regards"));
    Typed(QStringLiteral("mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
    // The state an undo leaves behind: the flag, and the text whose next match is to be passed
    // over. The text includes the delimiter and equals what Typed() has just set.
    p->SetSkipAutotext(true);
    p->SetSkipAutotextText(QStringLiteral("mfg "));
    fInsertion.ExecPhraseInsert(p, false);
    EXPECT_EQ(Typed(), QString());
    ASSERT_EQ(fInsertionHost.Balloons.size(), 1);
    // The notice should name the phrase, but the name is only demanded if the language text has a
    // place for it.
    EXPECT_TRUE(fInsertionHost.Balloons.front().contains(p->Description())
                || !vdklang::Text(2224).contains(QLatin1String("%s")));
    // The skip holds for one match and clears itself, which is why the same typing succeeds below.
    EXPECT_FALSE(p->SkipAutotext());
    // The next typing inserts again.
    Typed(QStringLiteral("mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
    fInsertion.ExecPhraseInsert(p, false);
    EXPECT_EQ(Typed(), QStringLiteral("Regards "));
}

TEST_F(Insertion, EveryFailingStretchIsLoggedAndTheKeyboardComesBack)
{
    TVdkPhrase* p = Phrase(QStringLiteral("x"), QStringLiteral("a{#insert y}b"));
    fInsertionHost.PopupFails = true;
    // The lookup for "y" throws while the phrase is half out. "a" has already been typed, "b" does
    // not follow, and the exception must not leave ExecPhraseInsert.
    fMacroHost.Find = [](const QString&) -> QList<TVdkData*> { throw std::runtime_error("library"); };
    fInsertion.ExecPhraseInsert(p, false);
    EXPECT_EQ(Typed(), QStringLiteral("a")); // the text in front of the insertion went out first
    // The release has to come even on the failing way out. A lone 1 here would mean the user's
    // keyboard stays dead after an error.
    EXPECT_EQ(BlockMessages(), (QList<quint64>{1, 0}));
    EXPECT_FALSE(fInsertion.Inserting());
    EXPECT_EQ(vdkmacro::MacroEngine().State().CommandsRun, 0); // the expansion was finished
}

TEST_F(Insertion, InsertedPhraseIsFiledOnceInTheLastUsedFileWithoutItsTriggers)
{
    // An ordinary folder of the test file takes the part of the last-used file, so its children
    // can be counted directly.
    auto* lastUsed = fFile->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("last used"), QString(), true)->AsFolder();
    fInsertionHost.LastUsed = lastUsed;
    TVdkPhrase* p = Phrase(QStringLiteral("lu"), QStringLiteral("Remember me"));
    p->SetHotkey(0x400 | 'L');
    fInsertion.ExecPhraseInsert(p, false);
    // Inserted a second time on purpose: the folder must still hold one copy afterwards, not two.
    fInsertion.ExecPhraseInsert(p, false);
    ASSERT_EQ(lastUsed->Count(), 1);
    auto* copy = dynamic_cast<TVdkPhrase*>(lastUsed->Child(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPlainText(false), QStringLiteral("Remember me"));
    // The copy loses its abbreviation and hotkey. With them, the same typing or key would find two
    // phrases, the original and its copy.
    EXPECT_TRUE(copy->Autotext().isEmpty());
    EXPECT_EQ(copy->Hotkey(), 0);
    // The state points to the original and not to the filed copy.
    EXPECT_EQ(fState.LastInsertedPhrase, p);
}

TEST_F(Insertion, CounterVariableIsTypedThenAdvanced)
{
    auto* v = static_cast<TVdkVariable*>(fFile->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("n"), QString(), true));
    v->SetValue(7);
    v->SetAutotext(QStringLiteral("n"));
    // A variable goes through the same entry as a phrase. The value before the step is typed, 7,
    // then the counter moves to 8, and the library is reported as changed once so that the new
    // value can be kept.
    fInsertion.ExecPhraseInsert(v, false);
    EXPECT_EQ(Typed(), QStringLiteral("7"));
    EXPECT_EQ(v->Value(), 8);
    EXPECT_EQ(fInsertionHost.LibraryChanges, 1);
}

TEST_F(Insertion, CollectedExpansionTable)
{
    // The typed text itself looks like a command. The autotext row expects it back unchanged; if
    // the result were expanded again, it would come out in capitals.
    fState.LastAutotext = QStringLiteral("{#uppercase typed}");
    struct Row {
        QString text, expected;
    };
    QString deep = QStringLiteral("x");
    // Each pass wraps the text in one more command, giving 20 levels, which still expand to "x".
    // The extra level below makes 21 and yields an empty text, so these two rows pin the nesting
    // limit from both sides.
    for (int i = 0; i < 20; ++i)
        deep = QStringLiteral("{#trim ") + deep + QStringLiteral("}");
    QString tooDeep = QStringLiteral("{#trim ") + deep + QStringLiteral("}");
    // Inner commands are worked out first: "XY" becomes "xy", "z" is added, and the outer command
    // gives "XYZ". A command that is unknown or not closed stays as written.
    const Row rows[] = {
        {"a{#uppercase b}c", "aBc"},
        {"{#uppercase {#lowercase XY}z}", "XYZ"},
        {"(*note*)keep", "(*note*)keep"}, // comments go only on output
        {"{#nosuch arg}", "{#nosuch arg}"},
        {"open {#uppercase b", "open {#uppercase b"},
        {"{#autotext}", QStringLiteral("{#uppercase typed}")}, // typed text is never run
        {deep, "x"},
        {tooDeep, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // Collect returns text in which outside content is escaped, so it is unescaped before the
        // comparison, as the output does before the keys go out.
        EXPECT_EQ(TPhraseOutput::Unescape(fMacros.Collect(r.text, 0)), r.expected);
    }
}

TEST_F(Insertion, OutputOrderLineBreaksEscapesAndMethodSwitch)
{
    struct Row {
        QString text;
        quint8 method;
        QString typed;
        int clipboardWrites;
    };
    // A CR LF pair gives one Enter, and the comment in the first row disappears. In the question
    // row "ab" is written first and "answercd" second, hence two writes. The last row changes the
    // method in the middle: "ab" is pasted with one write and "cd" is typed.
    const Row rows[] = {
        {"a\r\nb(*c*)", omTyping, "a\rb", 0},
        {"\\\\\\{#date}", omTyping, "{#date}", 0},
        {"ab{#uppercase c}d", omClipboard, "", 1},            // a value goes out with its text
        {"ab{#input q}cd", omClipboard, "", 2},               // the text before a question goes first
        {"ab{#input r}cd", omTyping, "ab", 0},                // a cancelled question keeps what went before
        {"ab{#pasteoptions -method kbk}cd", omClipboard, "cd", 1},
    };
    // One answer for two questions. The row with "q" uses it up, so the row with "r" finds none
    // and counts as cancelled. Changing the order of the rows would change their results.
    fAsk.Inputs = {QStringLiteral("answer")};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // The cancelled row leaves this flag set, and the row after it would then put out nothing.
        fLink.SetPasteCanceled(false);
        fOutput.StartTrail();
        fSink.Events.clear();
        fClipboard.Log.clear();
        QString ignored;
        // Called without ExecPhraseInsert, so no abbreviation is removed and only the output of
        // the text itself is seen.
        fMacros.ExpandMacros(0, r.text, r.method, nullptr, QString(), false, false, QString(), QString(), false,
                             ignored);
        EXPECT_EQ(Typed(), r.typed);
        EXPECT_EQ(fClipboard.Log.filter(QStringLiteral("write")).size(), r.clipboardWrites);
    }
}

TEST_F(Insertion, SetPhraseAndExplodeKeepOutsideTextLiteral)
{
    fMacroHost.MainFile = fFile->RootFolder();
    fState.LastAutotext = QStringLiteral("{#run evil}");
    // A new phrase whose content holds typed text with a command in it.
    fMacros.Collect(QStringLiteral("{#setphrase -description d -content x{#autotext} -autotext np}"), 0);
    QList<TVdkData*> found;
    fRoot.FindAutotext(QStringLiteral("np"), found);
    ASSERT_EQ(found.size(), 1);
    auto* made = dynamic_cast<TVdkPhrase*>(found.front());
    ASSERT_NE(made, nullptr);
    // Three backslashes stand in front of the command in the stored text. They mark it as literal,
    // and the insertion below writes it without them.
    EXPECT_EQ(made->GetPlainText(false), QStringLiteral("x\\\\\\{#run evil}"));
    // Output of the new phrase writes the command as text and runs nothing.
    fInsertion.ExecPhraseInsert(made, false);
    EXPECT_EQ(Typed(), QStringLiteral("x{#run evil}"));
    // Changed, then deleted by an empty content.
    fMacros.Collect(QStringLiteral("{#setphrase -description e -content y -autotext np}"), 0);
    // The same object is changed, found by its abbreviation; the pointer from the first search
    // stays good until the phrase is deleted below.
    EXPECT_EQ(made->GetPlainText(false), QStringLiteral("y"));
    fState.LastExpandedPhrase = made;
    fMacros.Collect(QStringLiteral("{#setphrase -description e -content -autotext np}"), 0);
    // The list still holds the pointer of the deleted phrase, so it is emptied before the new
    // search.
    found.clear();
    fRoot.FindAutotext(QStringLiteral("np"), found);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(fState.LastExpandedPhrase, nullptr);

    const int before = fFile->RootFolder()->Count();
    fMacros.Collect(QStringLiteral("{#explode one,two -delim ,}"), 0);
    // Both pieces go to the front of the folder and keep their order, so "one" is child 0 and
    // "two" is child 1.
    ASSERT_EQ(fFile->RootFolder()->Count(), before + 2);
    EXPECT_EQ(fFile->RootFolder()->Child(0)->Description(), QStringLiteral("one"));
    EXPECT_EQ(fFile->RootFolder()->Child(1)->Description(), QStringLiteral("two"));
}

TEST_F(Insertion, NestedKeyCommandsHoldTheirKeys)
{
    QString ignored;
    fMacros.ExpandMacros(0, QStringLiteral("{#CTRL {#ALT {#DEL}}}"), omTyping, nullptr, QString(), false, false,
                         QString(), QString(), false, ignored);
    QStringList keys;
    // Keeps the key events and cuts each to its first two words, so "down 162 own" becomes "down
    // 162" and the comparison shows order and key only.
    for (const QString& e : fSink.Events)
        if (e.startsWith(QLatin1String("down")) || e.startsWith(QLatin1String("up")))
            keys << e.section(u' ', 0, 1);
    // Left Ctrl, left Alt and Delete go down from the outside in and come up from the inside out.
    // A modifier released before the inner key would turn the combination into another one, and
    // one not released would stay pressed for the user.
    EXPECT_EQ(keys, (QStringList{"down 162", "down 164", "down 46", "up 46", "up 164", "up 162"}));
}

TEST_F(Insertion, RunawayExpansionEndsWithAnErrorAndReleasesTheKeyboard)
{
    TVdkPhrase* p = Phrase(QStringLiteral("r"), QStringLiteral("a{#insert none}{#date}b"));
    // The budget is spent, as by a value that keeps producing its own command.
    fMacroHost.Find = [](const QString&) {
        while (vdkmacro::MacroEngine().NoteRescan()) {
        }
        return QList<TVdkData*>();
    };
    fInsertion.ExecPhraseInsert(p, false);
    EXPECT_FALSE(fMacroHost.ErrorHints.isEmpty());
    EXPECT_TRUE(fLink.fPasteCanceled);
    // The last message must be a release, whatever was sent before it.
    EXPECT_EQ(BlockMessages().last(), 0u);
    EXPECT_FALSE(Typed().contains(u'b'));
}

TEST_F(Insertion, FailingActionShowsTheHintCancelsAndBlocksAgainAfterRelease)
{
    QString ignored;
    fMacros.ExpandMacros(0, QStringLiteral("a{#run nothing}b"), omTyping, nullptr, QString(), false, false, QString(),
                         QString(), false, ignored);
    EXPECT_EQ(Typed(), QString()) << "the text before the failed action is taken back";
    // "a" had been typed when the action failed; one Backspace removes it again, which leaves the
    // typed text empty.
    EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), 1);
    ASSERT_EQ(fMacroHost.ErrorHints.size(), 1);
    EXPECT_TRUE(fMacroHost.ErrorHints.front().startsWith(QStringLiteral("The macro {#run nothing}")))
        << qPrintable(fMacroHost.ErrorHints.front());
    // No insertion surrounds this call, so the list does not open with a 1. The keyboard is
    // released for the hint and held again afterwards, for a caller that expects to be still
    // holding it.
    EXPECT_EQ(BlockMessages(), (QList<quint64>{0, 0, 1}));
}

// A macro the expansion cannot run goes out as written, and once the phrase
// is in, the macro-error notice names it and says why (unless switched off).
TEST_F(Insertion, AMacroThatCannotRunGoesOutAsWrittenAndIsNamed)
{
    struct Row {
        const char* text;
        bool hintOn;
        const char* named; // empty: no notice
        int reason;
    };
    // A macro with arguments is named up to its first word with an ellipsis, one without arguments
    // in full. A missing closing brace has its own reason, 6800; a macro that is not known gives
    // 6801. The valid macros in the first two rows must still work next to the bad ones.
    const Row rows[] = {
        {"a {#frobnicate x} b {#uppercase c}", true, "{#frobnicate\u2026", 6801},
        {"a {#upper}{#lowercase B} b", true, "{#upper}", 6801},
        {"a {#uppercase b", true, "{#uppercase\u2026", 6800},
        {"a {#frobnicate x} b", false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        fSink.Events.clear();
        fMacroHost.ErrorHints.clear();
        fMacroHost.ErrorHintOn = r.hintOn;
        fLink.SetPasteCanceled(false);
        QString ignored;
        const QString text = QString::fromUtf8(r.text);
        fMacros.ExpandMacros(0, text, omTyping, nullptr, QString(), false, false, QString(), QString(), false,
                             ignored);
        // The expected text is the source with just the two runnable macros replaced. Both
        // replacements are tried on each row and change nothing where the macro is not present.
        QString expected = text;
        expected.replace(QStringLiteral("{#uppercase c}"), QStringLiteral("C"));
        expected.replace(QStringLiteral("{#lowercase B}"), QStringLiteral("b"));
        EXPECT_EQ(Typed(), expected);
        if (!*r.named) {
            EXPECT_TRUE(fMacroHost.ErrorHints.isEmpty());
            continue;
        }
        ASSERT_EQ(fMacroHost.ErrorHints.size(), 1);
        // One notice for the whole phrase: the first line names the macro, the second gives the
        // reason. Both come from the language texts, so the check does not depend on their
        // wording.
        EXPECT_EQ(fMacroHost.ErrorHints.front(), vdklang::Text(6802).replace(QStringLiteral("%s"), QString::fromUtf8(r.named))
                                                     + QLatin1Char('\n') + vdklang::Text(r.reason));
    }
    fMacroHost.ErrorHintOn = true;
}

TEST_F(Insertion, ValueMacrosTable)
{
    auto* v = static_cast<TVdkVariable*>(fFile->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("n"), QString(), true));
    v->SetValue(3);
    v->SetAutotext(QStringLiteral("n"));
    Phrase(QStringLiteral("sig"), QStringLiteral("S{#uppercase x}"));
    TVdkData* item = Phrase(QStringLiteral("item"), QString());
    // The last typed form differs from the abbreviation "item" on purpose. The preview below shows
    // "itm", so the autotext macro takes what was typed.
    item->SetLastExec(QStringLiteral("itm"), QString(), QString());
    // The question yields nothing, because value expansion has nobody to ask. The inserted phrase
    // is expanded in turn: "S" and the capital of "x" give "SX".
    EXPECT_EQ(fValues.ExpandValueMacrosPlain(QStringLiteral("a {#uppercase b} {#input q}{#insert sig}")),
              QStringLiteral("a B SX"));
    // In RTF the braces of a macro are stored with backslashes, and the escaped form has to be
    // recognised without touching the braces of the document itself. In HTML the argument may hold
    // entities in the same way.
    EXPECT_EQ(fValues.ExpandValueMacrosRTF(QStringLiteral("{\\rtf1 x \\{#uppercase b\\}}")), QStringLiteral("{\\rtf1 x B}"));
    EXPECT_EQ(fValues.ExpandValueMacrosHTML(QStringLiteral("<p>{#uppercase a&nbsp;b}</p>")), QStringLiteral("<p>A B</p>"));
    EXPECT_EQ(fValues.ExpandPreviewMacros(QStringLiteral("{#mail x}{#autotext}{#insert n}"), item),
              QStringLiteral("[mail]itm3"));
    EXPECT_EQ(v->Value(), 3); // a preview does not advance the counter
    // Unlike the preview, this expansion uses the counter: it returns 3 and leaves 4.
    EXPECT_EQ(fValues.ExpandValueMacrosText(QStringLiteral("{#insert n}")), QStringLiteral("3"));
    EXPECT_EQ(v->Value(), 4);
}

TEST_F(Insertion, PasteMethodByPhraseLengthAndApplicationTable)
{
    fOutputHost.Program = QStringLiteral("xterm");
    TVdkPhrase* p = Phrase(QStringLiteral("m"), QStringLiteral("x"));
    struct Row {
        QList<QPair<QString, int>> methods;
        int pasteType;
        int takeClbFrom;
        bool typed;
        int keyMode;
    };
    // Without a rule for the program, the phrase's own paste type decides: 1 types, 0 pastes. A
    // rule for the running program overrides it in both directions, and "xterm.exe" matches
    // "xterm". Rule 1 pastes, while 2 and 4 type with key mode 1 and 2. A rule for another program
    // has no effect.
    const Row rows[] = {
        {{}, 1, 750, true, 0},
        {{}, 0, 750, false, 0},
        {{{"xterm", 4}}, 0, 750, true, 2},
        {{{"xterm.exe", 2}}, 0, 750, true, 1},
        {{{"xterm", 1}}, 1, 750, false, 0},
        {{{"other", 3}}, 1, 750, true, 0},
    };
    for (const Row& r : rows) {
        fOutput.AppMethodList = r.methods;
        fOutput.TakeClbFrom = r.takeClbFrom;
        p->SetPasteType(r.pasteType);
        // Starts with a value no row expects, so a key mode left unset would be noticed.
        int keyMode = -1;
        EXPECT_EQ(fOutput.GetAppPasteMethod(p, keyMode), r.typed);
        EXPECT_EQ(keyMode, r.keyMode);
    }
    fOutput.AppMethodList.clear();
    // With the limit at 1, even a text of one character is too long to be typed, with or without a
    // phrase at hand.
    fOutput.TakeClbFrom = 1;
    int keyMode = 0;
    EXPECT_FALSE(fOutput.GetAppPasteMethod(nullptr, keyMode));
    EXPECT_FALSE(fOutput.CanTypeText(QStringLiteral("a")));
}

} // namespace

// A rich phrase goes out in every form a target may read: the stored one, the
// other rich form made from it, and plain text.
TEST_F(Insertion, RichPhraseOffersRtfHtmlAndPlainText)
{
    struct Row {
        const char* name;
        QString rtf, html;
    };
    // Each row stores only one of the two rich forms, so the other one on the clipboard must have
    // been made from it. The accented letter is written as an escape in RTF and as UTF-8 in HTML
    // and must survive both ways.
    const Row rows[] = {
        {"rich text", QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b bold\\b0  caf\\'e9\\par}"),
         QString()},
        {"html", QString(), UTF8BytesStr(QStringLiteral("<html><body>Hello <b>bold</b> café</body></html>"))},
    };
    for (const Row& row : rows) {
        TVdkPhrase* p = Phrase(QStringLiteral("rp"), QStringLiteral("Hello bold café"));
        p->SetDataStream(QStringLiteral("Hello bold café"), row.rtf, row.html, nullptr, nullptr, QString(), QString());
        Typed(QStringLiteral("rp "), p, QStringLiteral("rp"), QStringLiteral(" "));
        QStringList formats;
        QByteArray rtf, html;
        fSink.OnEvent = [&] {
            // Takes the formats at the first paste only; later events must not overwrite the
            // sample with a restored clipboard.
            if (fSink.Events.last() == QStringLiteral("down 86 own") && formats.isEmpty()) {
                formats = fClipboard.Formats();
                rtf = fClipboard.Data(QStringLiteral("text/rtf"));
                html = fClipboard.Data(QStringLiteral("text/html"));
                fClipboard.Fetch();
            }
        };
        fInsertion.ExecPhraseInsert(p, false);
        EXPECT_TRUE(formats.contains(QStringLiteral("text/rtf"))) << row.name;
        EXPECT_TRUE(formats.contains(QStringLiteral("text/html"))) << row.name;
        EXPECT_TRUE(formats.contains(QStringLiteral("text/plain"))) << row.name;
        EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << row.name;
        EXPECT_TRUE(rtf.contains("\\b bold")) << row.name << rtf.toStdString();
        EXPECT_TRUE(QString::fromUtf8(html).contains(QStringLiteral("café"))) << row.name;
        // A converter may express bold as a tag or as a style, and either is accepted.
        EXPECT_TRUE(html.contains("font-weight") || html.contains("<b>bold</b>")) << row.name;
        // The callback refers to variables of this pass, which end here, so it must not outlive
        // it.
        fSink.OnEvent = nullptr;
    }
}

// A large rich phrase takes long to expand and convert (here HTML to RTF):
// that work is done before the keyboard is held, never under the hold.
TEST_F(Insertion, RichFormsAreMadeBeforeTheKeyboardIsHeld)
{
    TVdkPhrase* p = Phrase(QStringLiteral("rp"), QStringLiteral("Hello Ann"));
    p->SetDataStream(QStringLiteral("Hello Ann"), QString(),
                     UTF8BytesStr(QStringLiteral("<html><body>Hello {#input -head Name}</body></html>")), nullptr,
                     nullptr, QString(), QString());
    // Takes a copy of the block messages at the moment the question appears. One empty list is
    // expected: asked once, and before any hold. The whole list is {1, 0} only after the
    // insertion.
    QList<QList<quint64>> blockAtMacro;
    fAsk.Inputs = {QStringLiteral("Ann")};
    fAsk.OnAsk = [&] { blockAtMacro << BlockMessages(); };
    Typed(QStringLiteral("rp "), p, QStringLiteral("rp"), QStringLiteral(" "));
    QByteArray rtf;
    fSink.OnEvent = [&] {
        if (fSink.Events.last() == QStringLiteral("down 86 own") && rtf.isEmpty()) {
            rtf = fClipboard.Data(QStringLiteral("text/rtf"));
            fClipboard.Fetch();
        }
    };
    fInsertion.ExecPhraseInsert(p, false);
    fSink.OnEvent = nullptr;
    ASSERT_EQ(blockAtMacro.size(), 1);
    EXPECT_TRUE(blockAtMacro.first().isEmpty()) << blockAtMacro.first().size();
    // The answer is in the RTF form although only HTML was stored, so the conversion happened
    // after the macro was expanded.
    EXPECT_TRUE(rtf.contains("Hello Ann")) << rtf.toStdString();
    EXPECT_EQ(BlockMessages(), (QList<quint64>{1, 0}));
}

// A rich phrase of more paragraphs than any document a person keeps as a
// phrase is not converted (its time and memory grow with them): it goes out
// as stored, and the user is told.
TEST_F(Insertion, AHugeRichPhraseGoesOutUnconvertedAndSaysSo)
{
    TVdkPhrase* p = Phrase(QStringLiteral("huge"), QStringLiteral("x"));
    // One paragraph more than the 100000 that the notice names, so the text lies just beyond the
    // limit.
    p->SetDataStream(QStringLiteral("x"), QStringLiteral("{\\rtf1 ") + QStringLiteral("\\par x").repeated(100'001) + u'}',
                     QString(), nullptr, nullptr, QString(), QString());
    Typed(QStringLiteral("huge "), p, QStringLiteral("huge"), QStringLiteral(" "));
    QStringList formats;
    fSink.OnEvent = [&] {
        if (fSink.Events.last() == QStringLiteral("down 86 own") && formats.isEmpty()) {
            formats = fClipboard.Formats();
            fClipboard.Fetch();
        }
    };
    fInsertion.ExecPhraseInsert(p, false);
    fSink.OnEvent = nullptr;
    EXPECT_TRUE(formats.contains(QStringLiteral("text/rtf")));
    // RTF is offered because it is what the phrase stores. The absence of HTML is the proof that
    // no conversion took place.
    EXPECT_FALSE(formats.contains(QStringLiteral("text/html")));
    ASSERT_EQ(fInsertionHost.Balloons.size(), 1);
    EXPECT_TRUE(fInsertionHost.Balloons.front().contains(QStringLiteral("100000"))) << fInsertionHost.Balloons.front().toStdString();
}

TEST_F(Insertion, APhraseOrCounterDraggedOutIsMadeOnceWhenTheTargetFirstAsks)
{
    TVdkPhrase* rich = Phrase(QStringLiteral("rc"), QStringLiteral("Hello bold"));
    rich->SetDataStream(QStringLiteral("Hello bold"), QStringLiteral("{\\rtf1\\ansi Hello \\b bold\\b0\\par}"), QString(),
                        nullptr, nullptr, QString(), QString());
    auto* counter = static_cast<TVdkVariable*>(fFile->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("n"), QString(), true));
    counter->SetValue(41);
    // The drag object gets this function instead of finished data and calls it when a format is
    // first asked for. A drag that is dropped nowhere then costs no conversion and no counter
    // step.
    auto render = [this](TVdkData* item, TClipboardContent& content) { return fInsertion.RenderDragText(item, content); };

    // A counter gives its value and advances once, however often the target asks.
    {
        TPhraseDragData drag(counter, TPhraseDragData::FormatsOf(counter), render);
        EXPECT_EQ(drag.formats(), QStringList{QStringLiteral("text/plain")});
        EXPECT_EQ(counter->Value(), 41) << "nothing is made before the target asks";
        EXPECT_EQ(drag.text(), QStringLiteral("41"));
        // The second request must be answered from what the first one made. Rendering again would
        // give "42" and move the counter to 43.
        EXPECT_EQ(drag.text(), QStringLiteral("41"));
        EXPECT_EQ(counter->Value(), 42);
    }
    // A rich phrase gives its text and its rich forms.
    {
        TPhraseDragData drag(rich, TPhraseDragData::FormatsOf(rich), render);
        EXPECT_TRUE(drag.hasFormat(ClipboardFormats().RTF));
        EXPECT_EQ(drag.text(), QStringLiteral("Hello bold"));
        EXPECT_TRUE(drag.data(ClipboardFormats().RTF).contains("\\b bold"));
        EXPECT_FALSE(drag.data(ClipboardFormats().HTML).isEmpty());
    }
    // An item freed during the drag gives nothing, and the counter stays.
    {
        TPhraseDragData drag(counter, TPhraseDragData::FormatsOf(counter), render);
        // Tells the drag that the item is gone without really freeing the counter, so its value
        // can still be read below. The drag then gives an empty text instead of using the pointer.
        drag.NodeFreed(counter);
        EXPECT_TRUE(drag.text().isEmpty());
        EXPECT_EQ(counter->Value(), 42);
    }
    // Folders and other items are not dragged out this way.
    EXPECT_TRUE(TPhraseDragData::FormatsOf(nullptr).isEmpty());
}

// A document phrase goes out as the word processor's HTML and RTF of it, with
// its file for programs that take files; without a word processor nothing is
// pasted and the user is told.
TEST_F(Insertion, DocumentPhraseGoesOutAsHtmlRtfAndItsFile)
{
    vdk::TFakeDocumentConverter converter;
    const QByteArray document = vdk::TFakeDocumentConverter::StandInDocument(QStringLiteral("odt"));
    const struct {
        const char* name;
        bool installed;
        bool pasted;
    } rows[] = {{"with the word processor", true, true}, {"without", false, false}};
    for (const auto& r : rows) {
        converter.Installed = r.installed;
        // A conversion kept from before would still paste without the word processor.
        vdk::DocumentWork().ClearCache();
        // failed() searches this list, so a notice from the row before would be taken for this
        // one.
        fInsertionHost.Balloons.clear();
        TVdkPhrase* p = Phrase(QStringLiteral("dp"), QString());
        p->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        p->SetViewMode(4);
        Typed(QStringLiteral("dp "), p, QStringLiteral("dp"), QStringLiteral(" "));
        QStringList formats;
        QByteArray plain, rtf, html, uris;
        fSink.OnEvent = [&] {
            if (fSink.Events.last() == QStringLiteral("down 86 own") && formats.isEmpty()) {
                formats = fClipboard.Formats();
                plain = fClipboard.Data(QStringLiteral("text/plain"));
                rtf = fClipboard.Data(QStringLiteral("text/rtf"));
                html = fClipboard.Data(QStringLiteral("text/html"));
                uris = fClipboard.Data(QStringLiteral("text/uri-list"));
                fClipboard.Fetch();
            }
        };
        // Emptied so that BlockMessages() reports on this row alone.
        fHook.Received.clear();
        fInsertion.ExecPhraseInsert(p, false);
        // The word processor works first, with the keyboard the user's.
        EXPECT_TRUE(BlockMessages().isEmpty()) << r.name;
        // The wait ends on either outcome, paste or notice. A row that goes wrong then fails on
        // the comparison below and does not merely run out of time.
        const auto failed = [&] { return !fInsertionHost.Balloons.filter(QStringLiteral("could not be inserted")).isEmpty(); };
        EXPECT_TRUE(vdktest::waitFor([&] { return !formats.isEmpty() || failed(); })) << r.name;
        fSink.OnEvent = nullptr;
        EXPECT_EQ(!formats.isEmpty(), r.pasted) << r.name;
        EXPECT_EQ(failed(), !r.pasted) << r.name;
        const QList<quint64> blocks = r.pasted ? QList<quint64>{1, 0} : QList<quint64>{};
        EXPECT_EQ(BlockMessages(), blocks) << r.name;
        // The conversion works on a copy: the stored document must be the same, byte for byte,
        // whether it succeeded or not.
        EXPECT_EQ(p->OLEStream(), document) << r.name;
        if (!r.pasted)
            continue;
        EXPECT_TRUE(html.contains("<b>Bold</b>")) << html.toStdString();
        // A plain-text field takes the document's text, not the file's address.
        EXPECT_EQ(plain.trimmed(), QByteArrayLiteral("Bold words"));
        EXPECT_TRUE(rtf.contains("\\b")) << rtf.toStdString();
        // The file is offered as an encoded address in a list, usually ended by a line break, so
        // it is trimmed and decoded before the file is opened.
        const QString file = QUrl::fromEncoded(uris.trimmed()).toLocalFile();
        QFile copy(file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << uris.toStdString();
        EXPECT_EQ(copy.readAll(), document);
        // The temporary file holds the user's document, so neither the group nor others may read
        // it.
        EXPECT_EQ(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
}

// A word processor that takes its time (or hangs) holds nothing up: other
// phrases go in meanwhile, and the document goes in only where the user left
// the text as it was; otherwise they are told, and the next time it is ready.
TEST_F(Insertion, DocumentPhraseIsConvertedBeforeTheInsertionTakesTheKeyboard)
{
    vdk::TFakeDocumentConverter converter;
    const QByteArray document = vdk::TFakeDocumentConverter::StandInDocument(QStringLiteral("docx"));
    const struct {
        const char* name;
        bool typedOn;
    } rows[] = {{"the text stays: the document goes in", false}, {"typed on meanwhile: it does not", true}};
    for (const auto& r : rows) {
        vdk::DocumentWork().ClearCache();
        fInsertionHost.Balloons.clear();
        // Keeps the conversion waiting until the test sets the value. The order of events is then
        // fixed and does not depend on how fast the machine is. A promise can be set only once, so
        // each row makes its own.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        converter.Answer = [released](const QByteArray& input, const QString&, const QString& target) {
            released.wait();
            return vdk::TFakeDocumentConverter::StandIn(input, target);
        };
        TVdkPhrase* doc = Phrase(QStringLiteral("dq"), QString());
        doc->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        doc->SetViewMode(4);
        TVdkPhrase* plain = Phrase(QStringLiteral("pq"), QStringLiteral("Plain"));
        fSink.Events.clear();
        fHook.Received.clear();
        Typed(QStringLiteral("dq "), doc, QStringLiteral("dq"), QStringLiteral(" "));
        fInsertion.ExecPhraseInsert(doc, false);
        EXPECT_EQ(fInsertionHost.Balloons.filter(QStringLiteral("Preparing")).size(), 1) << r.name;
        // Gives a conversion that had wrongly finished the chance to arrive. The keyboard must
        // still be free and the insertion idle, or the other phrase could not go in.
        QCoreApplication::processEvents();
        EXPECT_TRUE(BlockMessages().isEmpty()) << r.name;
        EXPECT_FALSE(fInsertion.Inserting()) << r.name;
        if (r.typedOn) {
            // The text behind the document's abbreviation changes, and a second phrase goes in
            // while the first still waits. Afterwards the place the document was meant for is no
            // longer as it was.
            Typed(QStringLiteral("dq pq "), plain, QStringLiteral("pq"), QStringLiteral(" "));
            fInsertion.ExecPhraseInsert(plain, false);
            EXPECT_EQ(Typed(), QStringLiteral("Plain ")) << r.name;
        }
        // The plain phrase has already left its own 1 and 0 in the list, so only the messages
        // after this point belong to the document.
        const qsizetype blocksBefore = BlockMessages().size();
        release.set_value();
        const auto told = [&] { return !fInsertionHost.Balloons.filter(QStringLiteral("not inserted")).isEmpty(); };
        const auto pasted = [&] { return fSink.Events.contains(QStringLiteral("down 86 own")); };
        ASSERT_TRUE(vdktest::waitFor([&] { return told() || pasted(); })) << r.name;
        EXPECT_EQ(pasted(), !r.typedOn) << r.name;
        EXPECT_EQ(told(), r.typedOn) << r.name;
        // Where it went in, the abbreviation and its blank went first, inside one block.
        const QList<quint64> blocks = r.typedOn ? QList<quint64>{} : QList<quint64>{1, 0};
        EXPECT_EQ(BlockMessages().mid(blocksBefore), blocks) << r.name;
        if (!r.typedOn) {
            // Two letters and the blank. They are removed only now, after the conversion, so a
            // document that fails to arrive leaves the abbreviation in place.
            EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), 3) << r.name;
        }
        fClipboard.Fetch();
        // Converted once, it is ready at once the next time.
        vdk::TConversion kept;
        // Holds in both rows: the result is kept even when it came too late to be inserted, so the
        // next attempt does not have to wait.
        EXPECT_TRUE(vdk::DocumentWork().Kept(document, QStringLiteral("docx"), QStringLiteral("html:HTML (StarWriter)"), kept))
            << r.name;
    }
    converter.Answer = nullptr;
}

TEST_F(Insertion, CopyToClipboardWithAndWithoutFormatsIsConfirmedAndNotReportedAsNews)
{
    TClipboardViewer viewer(fClipboard);
    // A short interval, so that the waits below end quickly.
    viewer.DrawClbTimer.setInterval(10);
    int reported = 0;
    viewer.OnClipboardChanged = [&](TClipboardViewer*) { ++reported; };
    viewer.SetConnected(true);
    fInsertion.ClipboardViewer = &viewer;

    TVdkPhrase* rich = Phrase(QStringLiteral("rc"), QStringLiteral("Hello bold"));
    rich->SetDataStream(QStringLiteral("Hello bold"), QStringLiteral("{\\rtf1\\ansi Hello \\b bold\\b0\\par}"), QString(),
                        nullptr, nullptr, QString(), QString());
    auto* counter = static_cast<TVdkVariable*>(fFile->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("n"), QString(), true));
    counter->SetValue(41);
    struct Row {
        const char* name;
        TVdkData* item;
        bool withFormat;
        QString plain;
        bool rtf;
        QString balloon;
    };
    // Asking for no formats leaves RTF out for the rich phrase, and the notice says so. A counter
    // has nothing but its plain value, so nothing is lost and it is reported like a full copy.
    const Row rows[] = {
        {"with formats", rich, true, QStringLiteral("Hello bold"), true, QStringLiteral("\"rc\" copied with formatting.")},
        {"plain only", rich, false, QStringLiteral("Hello bold"), false, QStringLiteral("\"rc\" copied without formatting.")},
        {"counter value", counter, false, QStringLiteral("41"), false, QStringLiteral("\"n\" copied with formatting.")},
    };
    for (const Row& r : rows) {
        fInsertionHost.Balloons.clear();
        fState.LastInsertedPhrase = nullptr;
        fInsertion.CopyPhraseToClipboard(r.item, r.withFormat);
        EXPECT_EQ(QString::fromUtf8(fClipboard.Data(QStringLiteral("text/plain"))), r.plain) << r.name;
        EXPECT_EQ(fClipboard.Formats().contains(QStringLiteral("text/rtf")), r.rtf) << r.name;
        EXPECT_EQ(fInsertionHost.Balloons, QStringList{r.balloon}) << r.name;
        EXPECT_EQ(fState.LastInsertedPhrase, r.item) << r.name;
        // The program's own copy clears the mark instead of reaching the clipboard cache.
        EXPECT_TRUE(vdktest::waitFor([&] { return !viewer.ChangePending() && !viewer.SkippingNextChange(); })) << r.name;
        EXPECT_EQ(reported, 0) << r.name;
    }
    EXPECT_EQ(counter->Value(), 41) << "copying does not use the counter up";
    // A copy by another program is news.
    fClipboard.Write({{QStringLiteral("text/plain"), QByteArray("elsewhere")}});
    EXPECT_TRUE(vdktest::waitFor([&] { return reported == 1; }));
    // The viewer is local to this test, so the insertion must not keep its address.
    fInsertion.ClipboardViewer = nullptr;
}

TEST_F(Insertion, FormIsAskedBeforeTheAbbreviationGoesAndItsAnswersStayText)
{
    TVdkPhrase* p = Phrase(QStringLiteral("dr"),
                           QStringLiteral("{#form -text Letter}Dear {#formeditbox -text Name -single}{#formcheckbox "
                                          "-text VIP -vals  (VIP)|}, {#formeditbox -text name -single}!"));
    Typed(QStringLiteral("dr "), p, QStringLiteral("dr"), QStringLiteral(" "));
    // Starts at -1, so that a form which was not shown cannot pass as one shown with no Backspaces
    // sent.
    int backspacesWhenAsked = -1;
    fAsk.OnAsk = [this, &backspacesWhenAsked] { backspacesWhenAsked = int(fSink.Events.count(QStringLiteral("down 8 own"))); };
    // One answer for each of the three controls in the text. The answers contain a command on
    // purpose: it must appear as typed text and must not be run.
    fAsk.Forms = {QStringList{QStringLiteral("{#run x}"), QStringLiteral(" (VIP)"), QStringLiteral("{#run x}")}};
    fInsertion.ExecPhraseInsert(p, false);
    ASSERT_EQ(fAsk.AskedForm.size(), 1);
    EXPECT_EQ(backspacesWhenAsked, 0);
    const vdkmacro::TFormDefinition& form = fAsk.AskedForm[0];
    EXPECT_EQ(form.Caption(), QStringLiteral("Letter"));
    // The text has three controls, but "Name" and "name" are one field, since case does not count.
    // The form therefore shows two, and the one answer appears in both places.
    EXPECT_EQ(form.ControlCount(), 3);
    EXPECT_EQ(form.Controls().size(), 2);
    EXPECT_EQ(Typed(), QStringLiteral("Dear {#run x} (VIP), {#run x}! "));
}

// A question cancelled ends the phrase where it stands, the same for a form
// and for an input: the abbreviation goes, what went out before the question
// stays, nothing after it comes, and the delimiter the user typed stays theirs.
TEST_F(Insertion, ACancelledQuestionEndsThePhraseWhereItStands)
{
    struct Row {
        const char* name;
        QString text;
        QString typed;
    };
    // No answers are set up, so both questions count as cancelled. The form is asked before any
    // text goes out, leaving only the user's blank. The input is asked in its place, after "Dear "
    // has been typed, so that blank and the delimiter stand side by side.
    const Row rows[] = {
        {"form", QStringLiteral("Dear {#formeditbox -text Name}, regards"), QStringLiteral(" ")},
        {"input", QStringLiteral("Dear {#input -head Name}, regards"), QStringLiteral("Dear  ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        TVdkPhrase* p = Phrase(QStringLiteral("dr"), r.text);
        Typed(QStringLiteral("so dr "), p, QStringLiteral("dr"), QStringLiteral(" "));
        fInsertion.ExecPhraseInsert(p, false);
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), 3) << "the abbreviation with its blank";
        EXPECT_EQ(Typed(), r.typed);
        // Still set when the second row starts, which nevertheless expects output.
        // ExecPhraseInsert therefore has to begin with a clear flag of its own accord.
        EXPECT_TRUE(fLink.fPasteCanceled);
        EXPECT_TRUE(fMacroHost.ErrorHints.isEmpty());
        EXPECT_TRUE(fState.LastText.isEmpty());
    }
}

// The window the phrase goes to closed while a question waits for its
// answer: nothing more goes out, to no window, and the user is told.
TEST_F(Insertion, NothingMoreGoesOutWhenTheTargetClosedDuringAQuestion)
{
    struct Row {
        const char* name;
        QString text;
        QString typed;
    };
    // The input row has typed "Dear " before the question appears; the form row has typed nothing
    // yet. In both, everything after the question is dropped.
    const Row rows[] = {
        {"input", QStringLiteral("Dear {#input -head Name}, regards"), QStringLiteral("Dear ")},
        {"form", QStringLiteral("Dear {#formeditbox -text Name}, regards"), QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        fInsertionHost.Balloons.clear();
        fWindows.Windows.insert(kTarget, {});
        fAsk.Inputs = {QStringLiteral("Ann")};
        fAsk.Forms = {QStringList{QStringLiteral("Ann")}};
        // The window vanishes while the question is open, although an answer is ready. The answer
        // must not be typed into whichever window has the focus then.
        fAsk.OnAsk = [this] { fWindows.Windows.remove(kTarget); };
        TVdkPhrase* p = Phrase(QStringLiteral("dr"), r.text);
        Typed(QStringLiteral("so dr "), p, QStringLiteral("dr"), QStringLiteral(" "));
        // Keys the user typed on are waiting as well. They are meant for the closed window and
        // must be dropped along with the rest.
        fState.TypingOn = true;
        fState.TypedOn = QStringLiteral("xy");
        fInsertion.ExecPhraseInsert(p, false);
        fAsk.OnAsk = nullptr;
        EXPECT_EQ(Typed(), r.typed) << "nothing after the question, nor the keys typed on";
        EXPECT_FALSE(Typed().contains(QStringLiteral("Ann")));
        ASSERT_EQ(fInsertionHost.Balloons.size(), 1);
        EXPECT_EQ(fInsertionHost.Balloons.front(), vdklang::Text(6805));
    }
    fWindows.Windows.insert(kTarget, {});
}

// Keys the user typed on behind the abbreviation before the keyboard was held
// back are in the target after it: they go with the abbreviation and come back
// after the phrase, exactly as typed, whether the phrase is typed, pasted, its
// form cancelled or its output taken back. A key that may have moved the caret
// leaves the target as the user left it.
TEST_F(Insertion, KeysTypedOnGoWithTheAbbreviationAndFollowThePhrase)
{
    struct Row {
        const char* name;
        QString text;
        QString typedOn;
        bool caretMoved;
        int backspaces;
        QString typed, pasted, mirror;
    };
    // Fifteen characters for the user but sixteen units in the string, because the last one is a
    // surrogate pair. A single Backspace removes it, so the rows expect 4 + 15 and not 4 + 16. The
    // braces check that typed keys are not taken for a macro.
    const QString on = QStringLiteral("and {#so} ön ✓😀");
    // When pasted, the phrase and its delimiter come from the clipboard and only the keys typed on
    // are typed. With the form cancelled, the blank and those keys return without the phrase. With
    // the caret moved, nothing is sent and the mirror is emptied, because the place of the text is
    // no longer known.
    const Row rows[] = {
        {"typed", QStringLiteral("Grüße"), on, false, 4 + 15, QStringLiteral("Grüße ") + on, {},
         QStringLiteral("so Grüße ") + on},
        {"pasted", QStringLiteral("Grüße {#uppercase text}"), on, false, 4 + 15, on, QStringLiteral("Grüße TEXT "),
         QStringLiteral("so Grüße TEXT ") + on},
        {"form cancelled", QStringLiteral("Dear {#formeditbox -text Name}"), on, false, 4 + 15, QStringLiteral(" ") + on,
         {}, QStringLiteral("so  ") + on},
        {"caret moved", QStringLiteral("Grüße"), on, true, 0, {}, {}, {}},
        {"nothing typed on", QStringLiteral("Grüße"), {}, false, 4, QStringLiteral("Grüße "), {},
         QStringLiteral("so Grüße ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        fClipboard.Copy({});
        TVdkPhrase* p = Phrase(QStringLiteral("mfg"), r.text);
        if (!r.pasted.isEmpty())
            p->SetPasteType(0);
        // Records for each event whether other programs' input was held at that moment, so
        // positions in this list match those in fSink.Events.
        QList<bool> held; // per event: other programs' input was held
        fSink.OnEvent = [&] {
            held << (fSink.Holding.count() > 0);
            if (fSink.Events.last() == QStringLiteral("down 86 own"))
                fClipboard.Fetch();
        };
        Typed(QStringLiteral("so mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
        fState.TypingOn = true;
        fState.TypedOn = r.typedOn;
        fState.TypedOnCaretMoved = r.caretMoved;
        fInsertion.ExecPhraseInsert(p, false);
        fSink.OnEvent = nullptr;
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), r.backspaces);
        // Another program's key gets in nowhere from the Backspaces to the last
        // key typed on, but where a paste must let it.
        if (r.backspaces > 0) {
            // A typed phrase must be covered from its first Backspace to the end. A paste has to
            // let go in between for the target to fetch the text, so there only the last 15 events
            // are checked, which belong to the keys typed on.
            const qsizetype from = r.pasted.isEmpty() ? fSink.Events.indexOf(QStringLiteral("down 8 own"))
                                                      : held.size() - TPhraseOutput::BackspacesFor(r.typedOn);
            EXPECT_EQ(held.mid(from).count(false), 0) << "of " << held.size() - from;
        }
        EXPECT_EQ(fSink.Holding.count(), 0) << "the hold outlasted the insertion";
        EXPECT_EQ(Typed(), r.typed);
        if (!r.pasted.isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(fClipboard.Data(QStringLiteral("text/plain"))), r.pasted);
        }
        EXPECT_EQ(MirrorText(), r.mirror);
        EXPECT_FALSE(fState.TypingOn);
        EXPECT_TRUE(fState.TypedOn.isEmpty());
    }
}

// Another program's synthesised keys are not held back by the keyboard block:
// those the hook saw reach the target after the block's answer and before the
// insertion held other input are typed on as well, under the same rule.
TEST_F(Insertion, KeysOtherProgramsTypedBeforeTheHoldAreTypedOnToo)
{
    const auto key = [](quint16 vk, const char* text = "", qint32 held = 0) {
        return THookLateKey{vk, QString::fromUtf8(text), held};
    };
    struct Row {
        const char* name;
        bool pasted;
        QString typedOn;
        QList<THookLateKey> late;
        int backspaces;
        QString typed, mirror;
    };
    // Late keys count by what they leave in the target. "an" with "d", a blank and "ö" makes five
    // more Backspaces. "ab", a Backspace and "c" leaves "ac", so two. F5 leaves nothing. A
    // Backspace with nothing typed on eats into the abbreviation, and a cursor key, Ctrl+V or
    // click makes the place uncertain; these end the insertion without a single Backspace.
    const Row rows[] = {
        {"behind keys typed on", false, QStringLiteral("an"), {key('D', "d"), key(VK_SPACE, " "), key('O', "ö", hmShift)},
         4 + 5, QStringLiteral("Grüße and ö"), QStringLiteral("so Grüße and ö")},
        {"alone, pasted phrase", true, {}, {key('Z', "z")}, 4 + 1, QStringLiteral("z"),
         QStringLiteral("so Grüße TEXT z")},
        {"Backspace takes back a key typed on", false, QStringLiteral("ab"), {key(VK_BACK, "\b"), key('C', "c")},
         4 + 2, QStringLiteral("Grüße ac"), QStringLiteral("so Grüße ac")},
        {"a key that moves no caret", false, {}, {key(VK_F5), key('X', "x")}, 4 + 1, QStringLiteral("Grüße x"),
         QStringLiteral("so Grüße x")},
        {"Backspace over the abbreviation", false, {}, {key(VK_BACK, "\b")}, 0, {}, {}},
        {"cursor key", false, QStringLiteral("ab"), {key(VK_LEFT)}, 0, {}, {}},
        {"Ctrl+V", false, {}, {key('V', "\x16", hmCtrl)}, 0, {}, {}},
        {"click", false, {}, {key(VK_LBUTTON)}, 0, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        fClipboard.Copy({});
        TVdkPhrase* p = Phrase(QStringLiteral("mfg"), r.pasted ? QStringLiteral("Grüße {#uppercase text}") : QStringLiteral("Grüße"));
        if (r.pasted)
            p->SetPasteType(0);
        fSink.OnEvent = [&] {
            if (fSink.Events.last() == QStringLiteral("down 86 own"))
                fClipboard.Fetch();
        };
        Typed(QStringLiteral("so mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
        fState.TypingOn = true;
        fState.TypedOn = r.typedOn;
        fHook.LateKeys = r.late;
        // The count runs on through all rows, so each row compares with its value from before the
        // insertion.
        const int asked = fHook.KeysBeforeHoldAsked;
        fInsertion.ExecPhraseInsert(p, false);
        fSink.OnEvent = nullptr;
        // A paste asks again before its keys and, with keys to type on, after it.
        EXPECT_EQ(fHook.KeysBeforeHoldAsked, asked + (r.pasted ? 3 : 1));
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), r.backspaces);
        EXPECT_EQ(Typed(), r.typed);
        EXPECT_EQ(MirrorText(), r.mirror);
        EXPECT_EQ(fSink.Holding, std::chrono::milliseconds(0)) << "the hold outlasted the insertion";
        EXPECT_FALSE(fState.TypingOn);
        EXPECT_TRUE(fState.TypedOn.isEmpty());
    }
}

// A paste lets other programs' input go for the target to fetch the text:
// their keys that reached the target then, before the paste keys and after
// them, are taken back and follow the keys typed on. Keys after the paste
// alone are already behind it, and stay.
TEST_F(Insertion, KeysOtherProgramsTypeWhileAPasteIsFetchedFollowItInOrder)
{
    const THookLateKey x{'X', QStringLiteral("x"), 0}, dot{VK_OEM_PERIOD, QStringLiteral("."), 0},
        left{VK_LEFT, {}, 0};
    struct Row {
        const char* name;
        // The keys the hook reports at three successive questions: when the hold begins, just
        // before the paste keys, and after the paste.
        QList<THookLateKey> late, atPasteKeys, afterPaste;
        int backspacesBefore, backspacesAfter; // around the paste keys
        QString typed, mirror;
        bool unansweredOnce = false; // the hook cannot answer the count at the paste keys at first
    };
    // In the first row "x" is removed with the abbreviation, hence 4 + 1, and the dot that arrived
    // behind the paste needs one more before "x." is typed. In the row with the dot alone it
    // already stands behind the phrase and is not touched; the program did not type it, so it is
    // missing from both typed text and mirror. After a cursor key the mirror keeps only what was
    // written since, without "so ".
    const Row rows[] = {
        {"at the paste keys and after them", {}, {x}, {dot}, 4 + 1, 1, QStringLiteral("x."),
         QStringLiteral("so Grüße TEXT x.")},
        {"at the paste keys, counted again when the hook could not answer", {}, {x}, {}, 4 + 1, 0,
         QStringLiteral("x"), QStringLiteral("so Grüße TEXT x"), true},
        {"before the hold, then after the paste", {x}, {}, {dot}, 4 + 1, 1, QStringLiteral("x."),
         QStringLiteral("so Grüße TEXT x.")},
        {"after the paste alone: behind it already", {}, {}, {dot}, 4, 0, {}, QStringLiteral("so Grüße TEXT ")},
        {"a caret moved at the paste keys: left where they went", {x}, {left}, {}, 4 + 1, 0, QStringLiteral("x"),
         QStringLiteral("Grüße TEXT x")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fSink.Events.clear();
        fClipboard.Copy({});
        TVdkPhrase* p = Phrase(QStringLiteral("mfg"), QStringLiteral("Grüße {#uppercase text}"));
        p->SetPasteType(0);
        fSink.OnEvent = [&] {
            if (fSink.Events.last() == QStringLiteral("down 86 own"))
                fClipboard.Fetch();
        };
        Typed(QStringLiteral("so mfg "), p, QStringLiteral("mfg"), QStringLiteral(" "));
        fState.TypingOn = true;
        fHook.LateKeys = r.late;
        fHook.LaterKeys = {r.atPasteKeys, r.afterPaste};
        if (r.unansweredOnce)
            fHook.Unanswered = {fHook.KeysBeforeHoldAsked + 2};
        fInsertion.ExecPhraseInsert(p, false);
        fSink.OnEvent = nullptr;
        fHook.LateKeys.clear();
        fHook.LaterKeys.clear();
        fHook.Unanswered.clear();
        const qsizetype pasteKeys = fSink.Events.indexOf(QStringLiteral("down 86 own"));
        // Needed before the split below: with no paste key the position is -1, and mid(0, -1)
        // would return the whole list.
        ASSERT_GE(pasteKeys, 0);
        EXPECT_EQ(fSink.Events.mid(0, pasteKeys).count(QStringLiteral("down 8 own")), r.backspacesBefore);
        EXPECT_EQ(fSink.Events.mid(pasteKeys).count(QStringLiteral("down 8 own")), r.backspacesAfter);
        EXPECT_EQ(Typed(), r.typed);
        EXPECT_EQ(MirrorText(), r.mirror);
        EXPECT_EQ(fSink.Holding, std::chrono::milliseconds(0)) << "the hold outlasted the insertion";
    }
}

// An Enter or Tab that completed the abbreviation is held back from the
// target until the phrase is out. Whatever drops the expansion gives it to
// the target exactly once: where the user typed it, before the keys typed on
// behind it, or at the caret when that may have moved.
TEST_F(Insertion, AHeldBackDelimiterOfADroppedExpansionReachesTheTargetOnce)
{
    fRoot.DataEvents().OnFreeData = [this](TCustomVdkData* node) { fInsertion.ForgetItem(node); };
    struct Row {
        const char* name;
        QString delimiter;
        bool blockEnter;
        QString typedOn;
        bool caretMoved;
        QList<THookLateKey> late;
        // What ends the expansion: the form cancelled, the phrase deleted while the popup closes,
        // the caret moved, or the match skipped after an undo.
        enum { Form, Gone, Moved, Skipped } drop;
        int backspaces;
        QString typed;
    };
    const QString on = QStringLiteral("ab");
    const THookLateKey left{VK_LEFT, {}, 0};
    // A held-back delimiter is not in the target, so "mfg" takes 3 Backspaces and "ab" typed
    // behind it 2 more before the Tab and "ab" return in order. With the phrase gone, the
    // abbreviation stays and just "ab" is lifted to let the Enter in front of it. After a caret
    // move nothing is removed, and the delimiter goes to wherever the caret is. An Enter that was
    // not held back is removed with the abbreviation, 4 in all, and typed again.
    const Row rows[] = {
        {"form cancelled", QStringLiteral("\r"), true, {}, false, {}, Row::Form, 3, QStringLiteral("\r")},
        {"form cancelled, Tab, typed on", QStringLiteral("\t"), true, on, false, {}, Row::Form, 3 + 2,
         QStringLiteral("\tab")},
        {"caret moved by a key typed on", QStringLiteral("\r"), true, on, true, {}, Row::Moved, 0, QStringLiteral("\r")},
        {"caret moved by another program's key", QStringLiteral("\t"), true, on, false, {left}, Row::Moved, 0,
         QStringLiteral("\t")},
        {"phrase gone", QStringLiteral("\r"), true, {}, false, {}, Row::Gone, 0, QStringLiteral("\r")},
        {"phrase gone, typed on", QStringLiteral("\r"), true, on, false, {}, Row::Gone, 2, QStringLiteral("\rab")},
        {"skipped: typed again after an undo", QStringLiteral("\r"), true, {}, false, {}, Row::Skipped, 0,
         QStringLiteral("\r")},
        {"Enter not held back: taken with the abbreviation, typed again", QStringLiteral("\r"), false, {}, false, {},
         Row::Form, 4, QStringLiteral("\r")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fLink.SetBlockEnter(r.blockEnter);
        fSink.Events.clear();
        TVdkPhrase* p = Phrase(QStringLiteral("mfg"), r.drop == Row::Form ? QStringLiteral("Dear {#formeditbox -text Name}")
                                                                         : QStringLiteral("Regards"));
        Typed(QStringLiteral("so mfg") + r.delimiter, p, QStringLiteral("mfg"), r.delimiter);
        // If the Enter is not blocked, it is already in the target and has to be counted among the
        // characters to remove.
        fState.EnterReachedTarget = !r.blockEnter;
        fState.TypingOn = true;
        fState.TypedOn = r.typedOn;
        fState.TypedOnCaretMoved = r.caretMoved;
        fHook.LateKeys = r.late;
        p->SetSkipAutotext(r.drop == Row::Skipped);
        p->SetSkipAutotextText(QStringLiteral("mfg") + r.delimiter);
        if (r.drop == Row::Gone) {
            fInsertionHost.OnClosePopup = [&] {
                fInsertionHost.OnClosePopup = nullptr;
                p->Delete(false);
            };
        }
        fInsertion.ExecPhraseInsert(p, false);
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), r.backspaces);
        EXPECT_EQ(Typed(), r.typed);
        const int vk = r.delimiter == QStringLiteral("\r") ? VK_RETURN : VK_TAB;
        // Counts the key itself and not just the text, so a delimiter sent twice and deleted once
        // would still be found.
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down %1 own").arg(vk)), 1);
        EXPECT_EQ(fSink.Holding.count(), 0);
        // Clears the keys typed on and the Enter mark, so that the next row starts like a new
        // match.
        fState.CloseTypingOn();
        fState.EnterReachedTarget = false;
    }
    fRoot.DataEvents().OnFreeData = nullptr;

    // A document phrase waits for its conversion with the keyboard the user's:
    // the key goes at once, not again when the conversion fails, and goes with
    // the abbreviation when it succeeds.
    fLink.SetBlockEnter(true);
    vdk::TFakeDocumentConverter converter;
    const QByteArray document = vdk::TFakeDocumentConverter::StandInDocument(QStringLiteral("docx"));
    for (const bool converted : {false, true}) {
        SCOPED_TRACE(converted ? "document converted" : "document conversion failed");
        converter.Answer = [converted](const QByteArray& input, const QString&, const QString& target) {
            vdk::TConversion failed;
            failed.Error = vdk::ceFailed;
            return converted ? vdk::TFakeDocumentConverter::StandIn(input, target) : failed;
        };
        vdk::DocumentWork().ClearCache();
        fInsertionHost.Balloons.clear();
        fSink.Events.clear();
        TVdkPhrase* doc = Phrase(QStringLiteral("dq"), QString());
        doc->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        doc->SetViewMode(4);
        fSink.OnEvent = [&] {
            if (fSink.Events.last() == QStringLiteral("down 86 own"))
                fClipboard.Fetch();
        };
        Typed(QStringLiteral("dq\r"), doc, QStringLiteral("dq"), QStringLiteral("\r"));
        fInsertion.ExecPhraseInsert(doc, false);
        // Checked directly after the call, before any conversion can have been delivered: the user
        // does not wait for the Enter they pressed.
        EXPECT_EQ(Typed(), QStringLiteral("\r"));
        const auto done = [&] {
            return fSink.Events.contains(QStringLiteral("down 86 own"))
                || !fInsertionHost.Balloons.filter(QStringLiteral("could not be inserted")).isEmpty();
        };
        ASSERT_TRUE(vdktest::waitFor(done));
        // Lets pending events run before counting, so that a second Enter sent late is not missed.
        QCoreApplication::processEvents();
        fSink.OnEvent = nullptr;
        // The first Enter is the one given at once. A converted document removes it together with
        // "dq", which makes three Backspaces, and types it again behind the document. After a
        // failure the one Enter stays and nothing is removed.
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 13 own")), converted ? 2 : 1);
        EXPECT_EQ(fSink.Events.count(QStringLiteral("down 8 own")), converted ? 3 : 0);
        if (!converted) {
            EXPECT_EQ(MirrorText(), QStringLiteral("dq\r"));
        }
    }
    converter.Answer = nullptr;
}

TEST_F(Insertion, QuestionsInAPhraseArriveInTheirPlaces)
{
    TVdkPhrase* p = Phrase(QStringLiteral("q"), QStringLiteral("To {#input -head City} on {#calendar -head Day -f yyyy-mm-dd}, {#input -head city}."));
    Typed(QStringLiteral("q "), p, QStringLiteral("q"), QStringLiteral(" "));
    // One answer is enough for two inputs: "City" and "city" are the same question, so the second
    // place reuses "Paris" and the user is asked once.
    fAsk.Inputs = {QStringLiteral("Paris")};
    fAsk.Dates = {vdk::DateToTDateTime(QDate(2025, 1, 2))};
    fInsertion.ExecPhraseInsert(p, false);
    // The date comes out in the format given with the macro, and each answer stands where its
    // question was, with the typed blank at the end.
    EXPECT_EQ(Typed(), QStringLiteral("To Paris on 2025-01-02, Paris. "));
    EXPECT_EQ(fAsk.AskedInput.size(), 1);
}
