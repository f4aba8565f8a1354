// The editor's search and bulk commands over a small library, offscreen: the
// rules as tables, the quick-search panel and the find-and-replace window
// driven through their controls, and each command family through the editor.
#include "tree/BulkEdits.h"
#include "tree/CleanupCommands.h"
#include "tree/FindReplaceForm.h"
#include "tree/PhraseEditor.h"
#include "tree/fake/FakeEditorHost.h"
#include "tree/PhraseTreeModel.h"
#include "tree/QuickSearchPanel.h"
#include "tree/SearchHitModel.h"
#include "tree/SearchReplace.h"
#include "tree/VdkSearch.h"

#include "TreeFixture.h"

#include "controls/AddsDlg.h"
#include "controls/Balloons.h"
#include "controls/BubbleForms.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/FakeDialogService.h"
#include "controls/RemPhDlg.h"
#include "controls/StdSpinEdit.h"
#include "data/VdkPermissions.h"
#include "platform/fake/FakeClipboard.h"
#include "lang/LangTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vdksearch;
using namespace vdkbulk;

namespace {

// A frame with the three controls a search hit is shown in.
class FakeFrames : public IEditorFrames {
public:
    // The three controls are children of Frame, which deletes them with itself, so the raw
    // pointers are valid exactly as long as the frame.
    FakeFrames()
    {
        auto* layout = new QVBoxLayout(&Frame);
        Desc = new QLineEdit(&Frame);
        Desc->setObjectName(QStringLiteral("DescEdit"));
        Abbrev = new QLineEdit(&Frame);
        Abbrev->setObjectName(QStringLiteral("AbbrevEdit"));
        Memo = new QPlainTextEdit(&Frame);
        Memo->setObjectName(QStringLiteral("Memo"));
        for (QWidget* w : {static_cast<QWidget*>(Desc), static_cast<QWidget*>(Abbrev), static_cast<QWidget*>(Memo)})
            layout->addWidget(w);
    }
    // Returns 0 while nothing is shown, so callers can ask before the first item has been opened
    // or after it was forgotten.
    int LastVisibleData() const override { return Shown ? Shown->DataType() : 0; }
    // The casts decide what an item can fill: one that is no TVdkData leaves Abbrev empty, and one
    // that is no TVdkPhrase leaves Memo empty, rather than keeping the previous item's texts.
    // setPlainText also resets the cursor, so a selection found in Memo afterwards was made after
    // the item was shown.
    void ShowItemFrame(TCustomVdkData* item, int) override
    {
        Shown = item;
        Desc->setText(item->Description());
        auto* data = dynamic_cast<TVdkData*>(item);
        Abbrev->setText(data ? data->Autotext() : QString());
        auto* phrase = dynamic_cast<TVdkPhrase*>(item);
        Memo->setPlainText(phrase ? phrase->GetPlainText(false) : QString());
    }
    // Counts the calls and writes nothing back to the item. Tests read Saves before and after a
    // command and compare the difference, since selecting an item may save as well.
    void SaveVisibleFrame(bool clearItem, bool, bool) override
    {
        ++Saves;
        if (clearItem)
            Shown = nullptr;
    }
    void ClearFrameItem() override { Shown = nullptr; }
    // Drops the pointer only when it is the item being forgotten; otherwise LastVisibleData would
    // call into an item that may be gone.
    void ForgetItem(TCustomVdkData* item) override
    {
        if (Shown == item)
            Shown = nullptr;
    }
    void ReloadShownItem(TCustomVdkData*) override {}
    void ResetFrameMultipleEdit() override {}
    void FocusDescriptionEdit() override {}
    void MarkMultipleSelection() override {}
    void NewPhraseWizStep(int) override {}
    QWidget* ShownFrameWidget() override { return &Frame; }

    QWidget Frame;
    QLineEdit* Desc;
    QLineEdit* Abbrev;
    QPlainTextEdit* Memo;
    TCustomVdkData* Shown = nullptr;
    int Saves = 0;
};

// The bulk commands show their expert-mode entries.
struct TExpertEditorHost : TFakeEditorHost {
    // The base part is complete before this body runs, so the assignment wins over its starting
    // value, and Editor holds a finished host before it builds its view.
    TExpertEditorHost() { Simple = false; }
};

// Member order matters here. Search points into Lib, and View takes the library root, Frames, Host
// and Search, so they must be constructed before it and destroyed after it. Dialogs is handed to
// nobody; it just has to be alive while commands run, and the tests queue its answers and read its
// calls.
struct Editor {
    TreeLibrary Lib;
    TVdkSearch Search{&Lib.Root};
    FakeFrames Frames;
    TExpertEditorHost Host;
    TFakeDialogService Dialogs;
    TPhraseEditor View{Lib.Root, Frames, Host, &Search};
    // Owned by the host window through its Qt parent, so Editor needs no destructor for it.
    QWidget* Panel1 = new QWidget(&Host.Window);

    // The panel is in the window's layout before View fills it, and EditorShown comes last, when
    // the window is up. Both top-level widgets are really shown because the tests ask controls for
    // isVisible, which is false for a child of a hidden window.
    Editor()
    {
        auto* layout = new QHBoxLayout(&Host.Window);
        layout->addWidget(Panel1);
        Host.Window.resize(400, 600);
        Frames.Frame.show();
        View.Build(Panel1);
        Host.Window.show();
        QApplication::setActiveWindow(&Host.Window);
        View.EditorShown();
    }
    TQuickSearchPanel& Panel() { return *View.SearchPanel; }
    // Types the text and lets the delay run out.
    void Find(const QString& text)
    {
        // No real time passes: the timer's handler is called directly after the text is set, so
        // the search has run when this returns. The event loop then gets a turn for whatever the
        // search has queued.
        Panel().FindEdit->setText(text);
        Panel().SearchDelayTimerTimer();
        QApplication::processEvents();
    }
    // The list must not be empty, because its first entry becomes the focused item; the whole list
    // becomes the selection.
    void Select(const QList<TCustomVdkData*>& items)
    {
        QItemSelection selection;
        for (TCustomVdkData* item : items) {
            const QModelIndex index = View.Model()->IndexOf(item);
            selection.select(index, index);
        }
        // Focus comes first and the selection second. Selecting through the selection model does
        // not move the current index, so the first item stays in focus while ClearAndSelect
        // replaces the single selection with the full set.
        View.SelectItem(items.first());
        View.PhraseTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect
                                                                 | QItemSelectionModel::Rows);
    }
    QStringList Asked() const
    {
        QStringList kinds;
        for (const TFakeDialogCall& call : Dialogs.Calls())
            kinds << call.Kind + QLatin1Char(':') + call.Text;
        return kinds;
    }
};

// A folder whose items ann may read but not change.
TCustomVdkFolder* ReadOnlyFolder(TreeLibrary& lib, const QString& name)
{
    // This only adds the folder, after the last child of the library's root folder. The
    // restriction comes from LockFolder, which the test calls once the phrase has been put inside.
    TCustomVdkFolder* folder =
        lib.File->RootFolder()->InsertNew(lib.File->RootFolder()->LastChild(), vdkdt::Folder, name, QStringLiteral("bob"), true)->AsFolder();
    return folder;
}

void LockFolder(TCustomVdkFolder* folder)
{
    // Called after the folder has been filled. The lock reaches the contents too: a phrase inside
    // then fails CheckCanChange, and bulk commands count both the folder and its phrase as
    // skipped.
    folder->Permissions()->SetLists(QString(), QString(), QString(), QString(), QStringLiteral("*"),
                                    QStringLiteral("bob"));
}

} // namespace

TEST(BulkEditRules, FieldEditsTable)
{
    // The field got is already computed while the table is being initialised; the loop below only
    // compares, and prints the row's name on a mismatch.
    struct Row {
        const char* what;
        QString got;
        const char* expected;
    };
    // The first flag picks upper or lower case and the second limits the change to the first
    // character, so "hello world" becomes "Hello world" and not "Hello World".
    const auto upperFirst = [](const QString& s) { return ChangeCase(s, true, true); };
    // EditAlternatives applies an edit to each part between bars: "ab|cd" with x in front gives
    // "xab|xcd". The side argument is 1 for the start and -1 for the end. Deleting more characters
    // than there are differs by side: five from the end leaves "abc" alone, five from the start
    // empties it. Upper case can lengthen a text, as ß turns into SS. Abbreviations take letters
    // per word, so three each give Lor, ips and dol, or from the whole text, where two in front
    // and two at the end give "Loum".
    const Row rows[] = {
        {"trim trailing per alternative", EditAlternatives("ab |cd ", [](const QString& s) { return TrimByMode(s, 2); }), "ab|cd"},
        {"trim leading", TrimByMode(QStringLiteral("\t x "), 1), "x "},
        {"trim both", TrimByMode(QStringLiteral("  x  "), 0), "x"},
        {"first upper", upperFirst(QStringLiteral("hello world")), "Hello world"},
        {"first upper per alternative", EditAlternatives("ab|cd", upperFirst), "Ab|Cd"},
        {"first lower", ChangeCase(QStringLiteral("ABC"), false, true), "aBC"},
        {"all upper", ChangeCase(QStringLiteral("straße"), true, false), "STRASSE"},
        {"delete last 5 of a shorter value", DeleteChars(QStringLiteral("abc"), 5, -1), "abc"},
        {"delete first 5 of a shorter value", DeleteChars(QStringLiteral("abc"), 5, 1), ""},
        {"delete last 2", DeleteChars(QStringLiteral("abcd"), 2, -1), "ab"},
        {"insert before each alternative", EditAlternatives("ab|cd", [](const QString& s) { return InsertText(s, "x", 1); }), "xab|xcd"},
        {"insert after", InsertText(QStringLiteral("ab"), QStringLiteral("!"), -1), "ab!"},
        {"empty autotext stays empty", EditAlternatives(QString(), upperFirst), ""},
        {"each word", BuildAbbreviation("Lorem ipsum dolet", QString(), 3, 0, 0, false, false), "Loripsdol"},
        {"whole text and tail", BuildAbbreviation("Lorem ipsum", QString(), 2, 2, 1, false, false), "Loum"},
        {"appended to each alternative", BuildAbbreviation("Big dog", "a|b", 1, 0, 0, true, true), "aBd|bBd"},
        {"appended to no alternative", BuildAbbreviation("Big dog", "", 1, 0, 0, true, true), "Bd"},
        {"appended to a description", BuildAbbreviation("Big dog", "x", 1, 0, 0, true, false), "xBd"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.got, QString::fromUtf8(row.expected)) << row.what;

    struct Range {
        const char* value;
        bool autotext;
        int from, to;
        bool in;
    };
    // Both bounds are inclusive, so "abc" lies in 3 to 3. An empty autotext has length 0 and fits
    // 0 to 5 but not 1 to 5. With alternatives one fitting part is enough: "abcdef|ab" passes 1 to
    // 2 through "ab", while lengths 6 and 7 both miss it.
    for (const Range& r : {Range{"abc", false, 3, 3, true}, Range{"abcd", false, 1, 3, false},
                           Range{"", true, 0, 5, true}, Range{"", true, 1, 5, false},
                           Range{"abcdef|ab", true, 1, 2, true}, Range{"abcdef|abcdefg", true, 1, 2, false}})
        EXPECT_EQ(LengthInRange(QString::fromUtf8(r.value), r.autotext, r.from, r.to), r.in) << r.value;
}

// The tree is Mail with the phrase hello and the folder Deep, and Deep with the phrase inner. The
// two flags of CollectTargets are whether to go into subfolders and whether folders belong in the
// result. The expected lists also fix the order, not just the membership.
TEST(BulkEditRules, EveryItemIsReachedOnce)
{
    TreeLibrary lib;
    TCustomVdkFolder* mail = lib.Folder(lib.File->RootFolder(), QStringLiteral("Mail"));
    TVdkPhrase* hello = lib.Phrase(mail, QStringLiteral("hello"), QStringLiteral("h"));
    TCustomVdkFolder* deep = lib.Folder(mail, QStringLiteral("Deep"));
    TVdkPhrase* inner = lib.Phrase(deep, QStringLiteral("inner"), QStringLiteral("i"));
    const auto names = [](const QList<TCustomVdkData*>& items) {
        QStringList list;
        for (TCustomVdkData* item : items)
            list << item->Description();
        return list;
    };
    // A selected folder: its children and itself; a folder below only itself.
    EXPECT_EQ(names(CollectTargets({mail}, false, true)), (QStringList{"hello", "Deep", "Mail"}));
    // Contents come before the folder that holds them: inner precedes Deep, and Mail, the selected
    // folder, is last.
    EXPECT_EQ(names(CollectTargets({mail}, true, true)), (QStringList{"hello", "inner", "Deep", "Mail"}));
    EXPECT_EQ(names(CollectTargets({mail}, true, false)), (QStringList{"hello", "inner"}));
    // Selected and inside a selected folder: still once.
    EXPECT_EQ(names(CollectTargets({mail, hello, inner}, true, false)), (QStringList{"hello", "inner"}));
    // Even without going deeper, the direct children of a selected folder are taken. Here inner
    // qualifies twice, as a child of Deep and as a selected item, and appears once.
    EXPECT_EQ(names(CollectTargets({deep, inner}, false, false)), (QStringList{"inner"}));
}

// Two levels are checked: first replacing inside a single string, then a run over library items
// with the permission and conversion rules in play.
TEST(ReplaceAll, ReplacesEachOccurrenceOnceAndCountsWhatStayed)
{
    TreeLibrary lib;
    TVdkSearch search(&lib.Root);
    struct Row {
        const char* field;
        const char* find;
        const char* replacement;
        bool whole, exact;
        const char* expected;
        int count;
    };
    // Replaced text is not searched again, so "a a" with a to aa gives "aa aa" and a count of 2
    // and does not grow without end. In "aaa" the first two letters become one a; the untouched
    // last letter is not joined with it to form a new hit, so the count is 1. Whole words leave
    // concat alone but take Cat, since case is ignored. Exact needs the entire field to match, so
    // "abcd" keeps its text with a count of 0.
    const Row rows[] = {
        {"a a", "a", "aa", false, false, "aa aa", 2},
        {"cat concat Cat", "cat", "dog", true, false, "dog concat dog", 2},
        {"abc", "ABC", "x", false, true, "x", 1},
        {"abcd", "abc", "x", false, true, "abcd", 0},
        {"aaa", "aa", "a", false, false, "aa", 1},
    };
    for (const Row& row : rows) {
        // The search is started for its terms: ReplaceAllInField receives just the field and the
        // replacement, so the find text and options come from the search begun last. It edits the
        // string in place and returns the number of replacements.
        TSearchResult r;
        search.StartPhraseSearch(QString::fromUtf8(row.find), 0, &lib.Root, Bit(stDescription), row.whole, false,
                                 row.exact, true, true, r);
        QString field = QString::fromUtf8(row.field);
        EXPECT_EQ(search.ReplaceAllInField(field, QString::fromUtf8(row.replacement)), row.count) << row.field;
        EXPECT_EQ(field, QString::fromUtf8(row.expected)) << row.field;
    }

    // Over a library: the replacement holds the search text, one hit item is
    // read-only, a rich phrase is declined and a picture phrase can never be plain.
    TVdkPhrase* plain = lib.Phrase(lib.File->RootFolder(), QStringLiteral("cat"), QStringLiteral("cat and cat"));
    TVdkPhrase* rich = lib.Phrase(lib.File->RootFolder(), QStringLiteral("rich"), QStringLiteral("cat"));
    rich->SetDataStream(QStringLiteral("cat"), QStringLiteral("{\\rtf1 cat}"), QString(), nullptr, nullptr, QString(),
                        QString());
    // View mode 1 together with the RTF stream makes this a rich phrase, which needs consent
    // before its text may be replaced, because replacing turns it plain with view mode 0.
    rich->SetViewMode(1);
    TVdkPhrase* rich2 = lib.Phrase(lib.File->RootFolder(), QStringLiteral("rich2"), QStringLiteral("cat"));
    rich2->SetDataStream(QStringLiteral("cat"), QStringLiteral("{\\rtf1 cat}"), QString(), nullptr, nullptr, QString(),
                         QString());
    rich2->SetViewMode(1);
    TCustomVdkFolder* locked = ReadOnlyFolder(lib, QStringLiteral("locked"));
    TVdkPhrase* kept = lib.Phrase(locked, QStringLiteral("kept"), QStringLiteral("cat"));
    LockFolder(locked);
    // Stops the test if the lock did not take hold; otherwise the later check that this phrase
    // kept its text would say nothing about permissions.
    ASSERT_FALSE(kept->CheckCanChange(false, false));

    TFakeDialogService dialogs;
    // A single No is queued although two rich phrases are hit. The answer has to hold for the rest
    // of the run, which the check for one dialog call confirms.
    dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no conversion
    TSearchResult r;
    search.StartPhraseSearch(QStringLiteral("cat"), 0, &lib.Root, Bit(stDescription) | Bit(stPhraseText), false,
                             false, false, true, true, r);
    // Hits are counted by item, not by occurrence: plain, rich, rich2 and kept make 4, although
    // plain alone holds the word once in its description and twice in its text.
    ASSERT_EQ(search.GetSearchHitCount(), 4);
    const TReplaceAllCount count = ReplaceAllHits(search, QStringLiteral("cats"), 0, nullptr, {});
    EXPECT_EQ(plain->Description(), QStringLiteral("cats"));
    EXPECT_EQ(plain->PlainText(), QStringLiteral("cats and cats"));
    EXPECT_EQ(rich->PlainText(), QStringLiteral("cat"));
    EXPECT_EQ(rich->ViewMode(), 1);
    EXPECT_EQ(rich2->RichText(), QStringLiteral("{\\rtf1 cat}"));
    EXPECT_EQ(kept->PlainText(), QStringLiteral("cat"));
    // One item changed, plain, with 3 occurrences: one in the description and two in the text. The
    // 3 skipped are the two declined rich phrases and the locked one.
    EXPECT_EQ(count.Items, 1);
    EXPECT_EQ(count.Skipped, 3);
    EXPECT_EQ(count.Occurrences, 3);
    EXPECT_EQ(dialogs.Calls().size(), 1); // asked once for the whole run
    // The run ends the search, so no stale hit list with old positions is left behind; a further
    // replacement has to begin with a new search.
    EXPECT_EQ(search.GetSearchHitCount(), 0);

    // Yes converts a rich phrase; a picture phrase is never made plain.
    TVdkPhrase* picture = lib.Phrase(lib.File->RootFolder(), QStringLiteral("picture"), QStringLiteral("dog"));
    // The same bytes are compared at the end to show that the picture was left untouched.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    picture->SetDataStream(QStringLiteral("dog"), QString(), QString(), &png, nullptr, QStringLiteral("png"), QString());
    picture->SetViewMode(2);
    // The No of the previous run does not carry over: the new search asks again, and this Yes is
    // what turns the rich phrase plain.
    dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    search.StartPhraseSearch(QStringLiteral("cat"), 0, &lib.Root, Bit(stPhraseText), false, false, false, true, true,
                             r);
    ReplaceAllHits(search, QStringLiteral("dog"), 0, nullptr, {});
    EXPECT_EQ(rich->PlainText(), QStringLiteral("dog"));
    EXPECT_EQ(rich->ViewMode(), 0);
    // The picture phrase holds dog and so was no hit in the run above; MayReplaceText is therefore
    // asked directly. With conversion allowed beforehand, the refusal has to come from the phrase
    // being a picture and not from a missing consent.
    search.ReplaceConvertAllowed = true;
    EXPECT_FALSE(MayReplaceText(search, picture, nullptr));
    EXPECT_EQ(picture->GraphicStream(), png);
}

// How a result is presented depends on the number of hits: one is shown in place in the tree,
// several switch to the list with a balloon that states the count.
TEST(QuickSearch, OneHitInTheTreeSeveralInTheListWithABalloon)
{
    Editor e;
    TCustomVdkFolder* mail = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Mail"));
    TVdkPhrase* regards = e.Lib.Phrase(mail, QStringLiteral("Regards"), QStringLiteral("Kind regards\r\nAnn"),
                                       QStringLiteral("kr"));
    e.Lib.Phrase(mail, QStringLiteral("Thanks"), QStringLiteral("Thank you"), QStringLiteral("ty"));
    e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("Thanks again"), QStringLiteral("Thanks"));
    TQuickSearchPanel& p = e.Panel();
    p.FindDetBtn->click();
    ASSERT_TRUE(p.isVisible());
    EXPECT_TRUE(p.DescCheck->isChecked() && p.AutoCheck->isChecked() && p.TextCheck->isChecked());

    // The quotes are part of the search syntax and not of the text looked for, as the phrase
    // contains none. Case is ignored, so the lower-case entry selects "Ann" in the memo.
    e.Find(QStringLiteral("\"ann\""));
    EXPECT_EQ(e.View.ViewMode(), TTreeViewMode::tvmNormal);
    EXPECT_EQ(e.View.LastSelected, regards);
    EXPECT_EQ(e.Frames.Memo->textCursor().selectedText(), QStringLiteral("Ann"));
    EXPECT_EQ(p.SearchBubble, nullptr);
    EXPECT_TRUE(p.FindClearBtn->isVisible());

    // Two phrases match, and the one named Thanks does so in both its description and its text,
    // yet it fills a single row.
    e.Find(QStringLiteral("thank"));
    EXPECT_EQ(e.View.ViewMode(), TTreeViewMode::tvmList);
    EXPECT_EQ(e.View.ListModel()->rowCount(), 2);
    ASSERT_NE(p.SearchBubble, nullptr);
    EXPECT_TRUE(p.SearchBubble->MsgLbl->text().contains(QLatin1String("2")));
    EXPECT_NE(e.View.LastSelected, nullptr);
    // Down in the edit walks the hits.
    const TCustomVdkData* first = e.View.LastSelected;
    // The key goes to the edit and not to the list, so the panel has to pass the movement on.
    QTest::keyClick(p.FindEdit, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_NE(e.View.LastSelected, first);

    // Closing the balloon by hand ends the search.
    const QPointer<TPermanentBubbleDlg> bubble = p.SearchBubble.data();
    p.SearchBubble->CloseBtn->click();
    EXPECT_TRUE(p.FindEdit->text().isEmpty());
    // An object released with deleteLater lives until its deferred-delete event is handled. The
    // test does not return to an event loop, so that event is delivered by hand before the pointer
    // is checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bubble.isNull());
    // Clearing the text does not by itself put the tree back; the delayed search has to run once
    // with the empty text, which drops the hits and leaves list mode.
    p.SearchDelayTimerTimer();
    EXPECT_EQ(e.View.ViewMode(), TTreeViewMode::tvmNormal);
    EXPECT_EQ(e.Search.GetSearchHitCount(), 0);

    // A phrase-text hit in a rich phrase selects the item only.
    TVdkPhrase* rich = e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("Fancy"), QStringLiteral("zebra"));
    // The plain text holds the word as well, so the phrase is found; what differs from the "Ann"
    // case is that nothing gets selected in the memo.
    rich->SetDataStream(QStringLiteral("zebra"), QStringLiteral("{\\rtf1 zebra}"), QString(), nullptr, nullptr,
                        QString(), QString());
    rich->SetViewMode(1);
    e.Find(QStringLiteral("zebra"));
    EXPECT_EQ(e.View.LastSelected, rich);
    EXPECT_TRUE(e.Frames.Memo->textCursor().selectedText().isEmpty());
}

TEST(QuickSearch, ShortTextsWaitForTheMinimumOnLargeLibraries)
{
    Editor e;
    TVdkPhrase* abc = e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("abcdef"), QStringLiteral("x"));
    TQuickSearchPanel& p = e.Panel();
    TQuickSearchSettings s;
    // The minimum length applies only when the library holds more items than the threshold. With 3
    // and 1, "ab" is held back although "abcdef" contains it, and "abc" runs. Raising the
    // threshold to 100 makes the library count as small, so a single letter searches at once.
    s.MinCharSearch = 3;
    s.SearchThresold = 1; // the library holds more
    s.Visible = 1;
    p.ApplySettings(s);
    e.Find(QStringLiteral("ab"));
    EXPECT_EQ(e.Search.GetSearchHitCount(), 0);
    e.Find(QStringLiteral("abc"));
    EXPECT_EQ(e.View.LastSelected, abc);
    s.SearchThresold = 100;
    p.ApplySettings(s);
    e.Find(QStringLiteral("a"));
    EXPECT_EQ(e.Search.GetSearchHitCount(), 1);

    // Shortcuts: the hotkey edit shows and the options grey.
    p.ShortCheck->click();
    // Shortcut search excludes the text kinds: the click leaves stHotkey as the sole search type
    // and swaps the text edit for the hotkey edit. Choosing a text kind further down reverses both
    // the swap and the greyed options.
    EXPECT_FALSE(p.FindEdit->isVisible());
    EXPECT_TRUE(p.HotkeyFindEdit->isVisible());
    EXPECT_FALSE(p.CaseCheck->isEnabled() || p.WordCheck->isEnabled() || p.ExactCheck->isEnabled());
    EXPECT_EQ(p.CurrentSearchType, Bit(stHotkey));
    abc->SetHotkey(0x441);
    // Find fills the text edit, so for a shortcut the same two steps are done by hand: set the
    // value, then run the timer handler. The phrase was given the equal value just before.
    p.HotkeyFindEdit->SetHotkey(0x441);
    p.SearchDelayTimerTimer();
    EXPECT_EQ(e.View.LastSelected, abc);
    p.DescCheck->click();
    EXPECT_TRUE(p.FindEdit->isVisible());
    EXPECT_TRUE(p.CaseCheck->isEnabled());

    // The stored choices follow the user; hiding clears the text.
    TQuickSearchSettings stored;
    // The callback is attached just before the panel is hidden, so stored holds what hiding
    // reports. By then the description kind is chosen again, which is why the first kind is set.
    p.OnSettingsChanged = [&](const TQuickSearchSettings& now) { stored = now; };
    p.FindDetActExecute();
    EXPECT_EQ(p.SearchVisible(), TSearchVisibleMode::Hidden);
    EXPECT_EQ(stored.Visible, 0);
    EXPECT_TRUE(stored.Kinds[0]);
    EXPECT_FALSE(stored.Kinds[3]);
    EXPECT_TRUE(p.FindEdit->text().isEmpty());
}

// Steps through hits one at a time, then replaces the rest in one go. The phrases hold "a a", "a"
// and, inside a locked folder, another "a" that has to survive both.
TEST(FindReplace, WalksReplacesAndReportsWhatReallyChanged)
{
    Editor e;
    TCustomVdkFolder* mail = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Mail"));
    TVdkPhrase* one = e.Lib.Phrase(mail, QStringLiteral("one"), QStringLiteral("a a"));
    TVdkPhrase* two = e.Lib.Phrase(mail, QStringLiteral("two"), QStringLiteral("a"));
    TCustomVdkFolder* locked = e.Lib.Folder(mail, QStringLiteral("locked"));
    // Folder creates no owner entry of bob's here, so it is set separately before the lock; the
    // bulk edit test prepares its locked folder the same way.
    locked->Permissions()->SetOwner(QStringLiteral("bob"));
    TVdkPhrase* kept = e.Lib.Phrase(locked, QStringLiteral("kept"), QStringLiteral("a"));
    LockFolder(locked);
    e.View.SelectItem(mail);
    // The form takes its starting folder from the current selection, so mail must be selected
    // before it is opened.
    e.Panel().OpenFindReplace(nullptr);
    TFindRepForm* f = e.Panel().FindRepForm();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->curData, mail);
    EXPECT_TRUE(f->RecurseCheck->isEnabled() && f->RecurseCheck->isChecked());
    f->DescCheck->click(); // phrase text and autotext stay
    f->AutoCheck->click();
    // With phrase text as the one kind left checked, the edits accept several lines. Checking the
    // description again further down switches the form back to single-line mode.
    EXPECT_EQ(f->UIMode(), TUIMode::uiMultiple);
    f->FindEdit->setPlainText(QStringLiteral("a"));
    f->RepEdit->setPlainText(QStringLiteral("aa"));

    // Going back before any search has started is a no-op: there is no current result to step
    // from.
    f->FindPrevBtnClick(); // nothing runs yet
    EXPECT_EQ(f->curRes.Data, nullptr);
    f->FindBtnClick();
    EXPECT_EQ(f->curRes.Data, one);
    // The cursor counts from 0, while curRes.Position counts from 1; the same first hit reads 0
    // here and 1 in the check after the restart.
    EXPECT_EQ(e.Frames.Memo->textCursor().selectionStart(), 0);
    // Replaces the current hit and moves on to the next in one step.
    f->RepBtnClick();
    EXPECT_EQ(one->PlainText(), QStringLiteral("aa a"));
    // The next hit is the old second 'a', not the inserted text.
    EXPECT_EQ(f->curRes.Data, one);
    // In "a a" the second letter stood at position 3. The replacement is one character longer than
    // the text it replaced, so the hit shifts to 4 in "aa a".
    EXPECT_EQ(f->curRes.Position, 4);

    // Changing an option starts again from the first hit.
    f->CaseCheck->click();
    f->FindBtnClick();
    EXPECT_EQ(f->curRes.Data, one);
    EXPECT_EQ(f->curRes.Position, 1);

    // Replace All: asks with the writable count, ends, and reports the items changed and kept.
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    const int before = int(e.Dialogs.Calls().size());
    // The phrase now reads "aa a", and its three letters double to "aaaa aa"; the second phrase
    // goes from "a" to "aa". The question names 2 items, as the locked phrase is left out of that
    // number.
    f->RepAllBtnClick();
    EXPECT_EQ(one->PlainText(), QStringLiteral("aaaa aa"));
    EXPECT_EQ(two->PlainText(), QStringLiteral("aa"));
    EXPECT_EQ(kept->PlainText(), QStringLiteral("a"));
    // Has to be an assertion that stops the test, because the two calls are read by index right
    // after it.
    ASSERT_EQ(int(e.Dialogs.Calls().size()), before + 2);
    EXPECT_TRUE(e.Dialogs.Calls()[before].Text.contains(QLatin1String("2 items")));
    const QString report = e.Dialogs.Calls()[before + 1].Text;
    EXPECT_TRUE(report.contains(QLatin1String("Replaced in 2 items"))) << report.toStdString();
    EXPECT_TRUE(report.startsWith(QLatin1String("Replaced"))) << report.toStdString();
    // Back at zero once the command has ended; a run that raised the counter without lowering it
    // again would fail here.
    EXPECT_EQ(e.Host.ExpansionOff, 0);

    // A line break pasted while another kind is checked becomes a blank.
    f->DescCheck->click();
    EXPECT_EQ(f->UIMode(), TUIMode::uiSingle);
    f->TextCheck->click();
    // The break is replaced and not dropped, so the words stay apart.
    f->FindEdit->setPlainText(QStringLiteral("x\ny"));
    EXPECT_EQ(f->FindEdit->toPlainText(), QStringLiteral("x y"));
}

TEST(EditorCommands, DeleteDuplicatesSortFormattingAndTextAddition)
{
    Editor e;
    TCustomVdkFolder* mail = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Mail"));
    e.Lib.Phrase(mail, QStringLiteral("b first"), QStringLiteral("same"), QStringLiteral("x"));
    e.Lib.Phrase(mail, QStringLiteral("a second"), QStringLiteral("same"), QStringLiteral("y"));
    e.Lib.Phrase(mail, QStringLiteral("ccc"), QStringLiteral("other"), QStringLiteral("zzzz"));
    e.View.SelectItem(mail);
    TCleanupCommands& c = *e.View.CleanupCommands;

    // Answers are used up in the order they are queued: the Yes goes to the question before the
    // deletion, the OK to the report after it.
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    c.DelDuplicatesAct->trigger();
    EXPECT_EQ(TreeLibrary::Children(mail), (QStringList{"b first", "ccc"}));
    // The first of the two equal phrases stays and takes over the autotext of the deleted one as a
    // further alternative, so both abbreviations still lead to the text.
    EXPECT_EQ(static_cast<TVdkData*>(mail->Child(0))->Autotext(), QStringLiteral("x|y"));
    EXPECT_EQ(e.Dialogs.Calls().last().Text, QStringLiteral("1 duplicates deleted, 2 merged."));
    EXPECT_EQ(e.Host.ExpansionOff, 0);

    // Sorting by autotext length, longest first; then by description.
    e.View.SelectItem(mail);
    // The autotexts are "zzzz" and the merged "x|y", so ccc comes first; the sort by description
    // then reverses the two.
    c.SortExecute(243, 203);
    EXPECT_EQ(TreeLibrary::Children(mail), (QStringList{"ccc", "b first"}));
    c.SortExecute(242, 256);
    EXPECT_EQ(TreeLibrary::Children(mail), (QStringList{"b first", "ccc"}));
    EXPECT_EQ(vdkclean::SortChoice(286, 257).Field, 2);
    EXPECT_EQ(vdkclean::SortChoice(286, 257).Direction, 1);
    EXPECT_EQ(vdkclean::SortChoice(1, 202).Mode, 1);

    // Remove formatting: the rich phrase turns plain, the picture phrase keeps its picture.
    TVdkPhrase* rich = e.Lib.Phrase(mail, QStringLiteral("rich"), QStringLiteral("bold"));
    rich->SetDataStream(QStringLiteral("bold"), QStringLiteral("{\\rtf1 \\b bold}"), QString(), nullptr, nullptr,
                        QString(), QString());
    rich->SetViewMode(1);
    TVdkPhrase* picture = e.Lib.Phrase(mail, QStringLiteral("picture"), QString());
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    picture->SetDataStream(QString(), QString(), QString(), &png, nullptr, QStringLiteral("png"), QString());
    picture->SetViewMode(2);
    e.View.SelectItem(mail);
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    c.RemFormatActExecute();
    EXPECT_EQ(rich->ViewMode(), 0);
    EXPECT_TRUE(rich->RichText().isEmpty());
    EXPECT_EQ(rich->PlainText(), QStringLiteral("bold"));
    EXPECT_EQ(picture->GraphicStream(), png);
    // The skipped item is the picture phrase, which is passed over instead of being emptied.
    EXPECT_EQ(c.LastSkipped, 1);

    // Removing metadata keeps a rich phrase's texts, after a Yes.
    TVdkPhrase* meta = e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("meta"), QStringLiteral("m"));
    meta->SetDataStream(QStringLiteral("m"), QStringLiteral("{\\rtf1 m}"), QString(), nullptr, nullptr, QString(),
                        QString());
    const int asked = int(e.Dialogs.Calls().size());
    // The command is run twice, first declined and then confirmed. Each run opens exactly one
    // dialog, giving two more calls, and no report follows the Yes.
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    c.RemoveMetadata();
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    c.RemoveMetadata();
    EXPECT_EQ(int(e.Dialogs.Calls().size()), asked + 2);
    EXPECT_EQ(meta->RichText(), QStringLiteral("{\\rtf1 m}"));
    EXPECT_EQ(meta->PlainText(), QStringLiteral("m"));

    // Text addition for every selected folder.
    TCustomVdkFolder* other = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Other"));
    e.Select({mail, other});
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    // The hook gets the dialog the command opened and fills it like a user would before the answer
    // is returned. The cast is unchecked, so this answer must be the next one used when the text
    // addition dialog opens.
    ok.Fill = [](QDialog* d) {
        auto* dlg = static_cast<TAddsDlg*>(d);
        dlg->LeftAddEdit->setText(QStringLiteral("<"));
        dlg->RightAddEdit->setText(QStringLiteral(">"));
    };
    e.Dialogs.Script(ok);
    c.TextAddAct->trigger();
    // The left text is read from one folder and the right text from the other, so both folders
    // must have been reached for the checks to hold.
    EXPECT_EQ(mail->LeftTextAdd(), QStringLiteral("<"));
    EXPECT_EQ(other->RightTextAdd(), QStringLiteral(">"));
}

TEST(EditorCommands, BulkEditsChangeEachItemOnceAndSkipReadOnlyOnes)
{
    Editor e;
    TCustomVdkFolder* mail = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Mail"));
    TVdkPhrase* a = e.Lib.Phrase(mail, QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("ab|cd"));
    TCustomVdkFolder* locked = e.Lib.Folder(mail, QStringLiteral("locked"));
    locked->Permissions()->SetOwner(QStringLiteral("bob"));
    TVdkPhrase* kept = e.Lib.Phrase(locked, QStringLiteral("kept"), QStringLiteral("t"), QStringLiteral("kk"));
    LockFolder(locked);
    TBulkEdits& b = *e.View.BulkEdits;
    ASSERT_NE(e.View.PhraseTree->findChild<QMenu*>(QStringLiteral("Extendedfunctions1")), nullptr);

    // The folder and a phrase inside it selected: the phrase is changed once.
    e.View.SelectItem(mail);
    // Three answers for one command, in order: the text to insert, the confirmation, and the
    // closing report.
    e.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("x")));
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes, true));
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    // Side 1 inserts in front of each alternative, so "ab|cd" becomes "xab|xcd". A second visit to
    // the phrase would show up as a doubled x.
    b.DoInsertText(fdAutotext, 1);
    EXPECT_EQ(a->Autotext(), QStringLiteral("xab|xcd"));
    EXPECT_EQ(kept->Autotext(), QStringLiteral("kk"));
    EXPECT_EQ(b.LastSkipped, 2); // the locked folder and its phrase
    EXPECT_TRUE(e.Dialogs.Calls().last().Text.startsWith(QLatin1String("2 items")));
    EXPECT_EQ(e.Host.ExpansionOff, 0);

    // A count that is no positive number ends the command before anything is asked.
    for (const char* answer : {"0", "-1", "x"}) {
        // Exactly one more call is expected, the prompt for the number itself; a confirmation or a
        // report would make it two.
        const int before = int(e.Dialogs.Calls().size());
        e.Dialogs.Script(TFakeDialogAnswer::Ok(QString::fromLatin1(answer)));
        b.DoDeleteText(fdDescription, -1);
        EXPECT_EQ(int(e.Dialogs.Calls().size()), before + 1) << answer;
    }

    // Deleting by length: phrases without autotext go when From is 0.
    TVdkPhrase* bare = e.Lib.Phrase(mail, QStringLiteral("bare"), QStringLiteral("t"));
    (void)bare;
    // The phrase just added has no autotext and so length 0. With both bounds at 0 it alone falls
    // in the range: the alternatives of a are 3 long, and the locked folder stays because only
    // phrases are judged by length.
    e.View.SelectItem(mail);
    TFakeDialogAnswer range = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    range.Fill = [](QDialog* d) {
        auto* dlg = static_cast<TRemPhDlg*>(d);
        dlg->FromEdit->SetPosition(0);
        dlg->ToEdit->SetPosition(0);
    };
    e.Dialogs.Script(range);
    e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    b.DoDeletePhraseLengthMinMax(fdAutotext);
    EXPECT_EQ(TreeLibrary::Children(mail), (QStringList{"a", "locked"}));
}

// A folder flag's check command turns the flag over on the folder in focus
// and on every selected folder (phrases have none), stores it with the folder,
// saves the shown frame before and shows it again after, and checks itself
// by the focused folder's new state.
TEST(EditorCommands, FolderFlagCommandsTurnOverEachSelectedFolder)
{
    // The getter is a plain function pointer, which the lambdas in the table convert to because
    // they capture nothing.
    struct TRow {
        TEditorAction action;
        const char* tag;
        bool (*get)(const TCustomVdkFolder*);
    };
    const TRow rows[] = {
        {TEditorAction::Active, "active", [](const TCustomVdkFolder* f) { return f->Active(); }},
        {TEditorAction::ShowInPopup, "showinpopup", [](const TCustomVdkFolder* f) { return f->ShowInPopup(); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.tag);
        // Each row gets its own editor and library, so the flags turned over by one command cannot
        // influence the next.
        Editor e;
        TCustomVdkFolder* mail = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Mail"));
        TCustomVdkFolder* work = e.Lib.Folder(e.Lib.File->RootFolder(), QStringLiteral("Work"));
        TVdkPhrase* phrase = e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("p"), QStringLiteral("t"));
        // Taken before the first command, to show at the end that a phrase selected along with
        // folders is stored exactly as before.
        const QString phraseXml = phrase->GenXMLNode(true);
        const QString tag = QStringLiteral("<%1>").arg(QLatin1String(row.tag));
        QAction* command = e.View.Action(row.action);
        ASSERT_NE(command, nullptr);
        // Building the library may already have marked it as changed, so the mark is cleared here;
        // the later check then proves that the command set it.
        e.Lib.File->SetModified(false);

        e.View.SelectItem(mail);
        ASSERT_TRUE(command->isEnabled());
        EXPECT_TRUE(command->isChecked());
        // Read after SelectItem, which may save a frame of its own; what is counted from here on
        // belongs to the command.
        const int saves = e.Frames.Saves;
        command->trigger();
        EXPECT_FALSE(row.get(mail));
        EXPECT_TRUE(row.get(work));
        // The tag is written just for a flag that is off. It appears for mail, now off, and not
        // for work, still on; after the second command the two swap.
        EXPECT_TRUE(mail->GenXMLNode(true).contains(tag));
        EXPECT_FALSE(work->GenXMLNode(true).contains(tag));
        EXPECT_TRUE(e.Lib.File->Modified());
        EXPECT_EQ(e.Frames.Saves, saves + 1);
        EXPECT_EQ(e.Frames.Shown, mail);
        EXPECT_FALSE(command->isChecked());

        // Several selected: each folder turns over from its own state; only the
        // shown one's frame is saved.
        e.Select({mail, work, phrase});
        const int savesBefore = e.Frames.Saves;
        command->trigger();
        EXPECT_TRUE(row.get(mail));
        EXPECT_FALSE(row.get(work));
        EXPECT_FALSE(mail->GenXMLNode(true).contains(tag));
        EXPECT_TRUE(work->GenXMLNode(true).contains(tag));
        EXPECT_EQ(phrase->GenXMLNode(true), phraseXml);
        // Two folders change but the save count rises by one, as there is a single shown frame.
        EXPECT_EQ(e.Frames.Saves, savesBefore + 1);
        EXPECT_EQ(e.Frames.Shown, mail);
        EXPECT_TRUE(command->isChecked());
    }
}

// Deleting, in hidden mode, a phrase that other phrases insert asks first; the
// user may see those phrases listed instead, and nothing is deleted then.
TEST(ListDelete, APhraseOtherPhrasesInsertAsksFirstInHiddenMode)
{
    struct TRow {
        const char* what;
        bool hidden;
        int answer; // to the question; 0: none is asked
        bool deleted;
    };
    const TRow rows[] = {
        {"Yes lists the phrases that insert it", true, vdkdlg::IDYES, false},
        {"No deletes it", true, vdkdlg::IDNO, true},
        {"not asked outside hidden mode", false, 0, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        Editor e;
        e.Host.Hidden = row.hidden;
        // The autotext zsig is also named in the letter's insert command, so searching for it
        // finds both phrases and opens the list, where the deletion is started.
        TVdkPhrase* sig = e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("Signature"), QStringLiteral("Ann"), QStringLiteral("zsig"));
        e.Lib.Phrase(e.Lib.File->RootFolder(), QStringLiteral("Letter"), QStringLiteral("Dear Bob,\r\n{#insert zsig}"));
        e.Panel().FindDetBtn->click();
        e.Find(QStringLiteral("zsig"));
        ASSERT_EQ(e.View.ViewMode(), TTreeViewMode::tvmList);
        const int at = int(e.View.ListModel()->Items().indexOf(sig));
        // indexOf gives -1 for an item that is not listed, which would make an invalid index
        // below.
        ASSERT_GE(at, 0);
        const QModelIndex index = e.View.ListModel()->index(at, 0);
        e.View.ListTree->setCurrentIndex(index);
        e.View.ListTree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
        // The question about inserting phrases comes before the delete question, so its answer
        // must be queued first. Where it is not expected nothing is queued for it, or the delete
        // question would receive the wrong answer.
        if (row.answer)
            e.Dialogs.Script(TFakeDialogAnswer::Button(row.answer));
        // The delete question of the hint table, when it is asked.
        e.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
        const int before = e.Lib.File->RootFolder()->Count();
        e.View.DelActExecute();
        // Compares two truth values: the count must have dropped by exactly one when the row
        // expects a deletion, and must not have done so otherwise.
        EXPECT_EQ(e.Lib.File->RootFolder()->Count() == before - 1, row.deleted);
        // The question is recognised by its text and must be the first dialog; the test for an
        // empty list protects the access to the front entry.
        const bool asked = !e.Dialogs.Calls().isEmpty() && e.Dialogs.Calls().front().Text == vdklang::Text(929);
        EXPECT_EQ(asked, row.answer != 0);
        if (!row.deleted) {
            // The panel now searches for the insert command itself, without its closing brace.
            // That matches "{#insert zsig}" in the letter but not the signature, which merely has
            // zsig as its autotext.
            EXPECT_EQ(e.Panel().FindEdit->text(), QStringLiteral("{#insert zsig"));
        }
    }
}
