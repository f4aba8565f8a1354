// The phrase popup at the text cursor offscreen: the keys it catches, its rows,
// choosing by keys, cancelling, and phrases freed while it shows.
#include "DataFakes.h"

#include "controls/ExPopupLevel.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "core/VirtualKeys.h"
#include "data/PopupLayout.h"
#include "data/VdkPhrase.h"
#include "expansion/CursorPopup.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace vdk;

// A row number goes to a key and back again: n counts from one and index from zero. For type 1,
// row 3 has key 51, the digit 3, and that key leads back to index 2; for type 3, row 26 has key
// 90, the letter Z, at index 25. Type 0 has no shortcuts, and a row past the count, such as row 10
// of the nine of type 1, gets key 0.
TEST(CursorPopupKeys, ItemShortcutKeys)
{
    struct Row {
        int type, count, n;
        quint16 key;
        int index;
    };
    const Row rows[] = {
        {0, 0, 1, 0, 0},   {1, 9, 3, 51, 2},   {2, 9, 1, 97, 0},  {3, 26, 26, 90, 25},
        {4, 12, 12, 123, 11}, {1, 9, 10, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetPopupShortcutCount(r.type), r.count) << r.type;
        EXPECT_EQ(GetPopupShortcutKey(r.type, r.n), r.key) << r.type << " " << r.n;
        // Key 0 stands for no shortcut, so there is nothing to look up the other way; the index in
        // those rows is only a filler.
        if (r.key) {
            EXPECT_EQ(GetPopupShortcutIndex(r.type, r.key), r.index) << r.type;
        }
    }
}

// The lists are compared as QLists, so the order of the keys counts as well as which ones they
// are. Reordering the result of PopupNavKeys fails this test even when the same keys are caught.
TEST(CursorPopupKeys, CaughtWhileShown)
{
    // The keys for more than one row: the execute key passed in below (9, Tab), Escape (27), Enter
    // and the keys that move the selection. A single phrase needs no moving, so its row in the
    // table has just the first three.
    const QList<TExShortcut> several{9, 27, VK_RETURN, VK_UP, VK_DOWN, VK_NEXT, VK_PRIOR, VK_HOME, VK_END};
    struct Row {
        const char* name;
        int rows;
        bool submenu, singleWithSub;
        QList<TExShortcut> keys;
    };
    const Row rows[] = {
        {"no rows", 0, false, false, {}},
        {"one phrase", 1, false, false, {9, 27, VK_RETURN}},
        {"several", 3, false, false, several},
        {"several with a folder", 3, true, false, several + QList<TExShortcut>{VK_LEFT, VK_RIGHT}},
        {"one folder", 1, true, true, {9, 27, VK_RETURN, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_NEXT, VK_PRIOR, VK_HOME, VK_END}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PopupNavKeys(r.rows, r.submenu, r.singleWithSub, 9), r.keys) << r.name;
    // The execute key comes first and Enter would normally follow Escape; when both are Enter, the
    // second one is dropped, which leaves Enter and Escape.
    EXPECT_EQ(PopupNavKeys(1, false, false, VK_RETURN), (QList<TExShortcut>{VK_RETURN, 27}))
        << "Enter as the execute key is caught once";
}

namespace {

// Stands in for the program around the popup. It records what the popup asks for and answers from
// plain fields that a test sets beforehand, so no hook, target window or settings store is
// involved. The counters and lists grow over the whole test: one that shows the popup several
// times has to clear them or expect the running total.
class FakePopupHost : public ICursorPopupHost {
public:
    QList<TExShortcut> Caught;
    QList<quint16> Sent;
    int Resets = 0, Sounds = 0, ProgramFront = 0;
    bool Blocked = false;
    // Mirrors the hook's list of caught keys. Catching a key twice puts it in twice, but one
    // release takes out every copy, so an empty Caught after closing means that each key was
    // released at least once.
    void CatchKey(TExShortcut key, bool on) override
    {
        if (on)
            Caught << key;
        else
            Caught.removeAll(key);
    }
    bool IsCaught(TExShortcut key) const override { return Caught.contains(key); }
    void ReleaseCaughtKeys() override { Caught.clear(); }
    void SendKeyToTarget(quint16 vk) override { Sent << vk; }
    void BringTargetToFront() override {}
    void BringProgramToFront() override { ++ProgramFront; }
    void PlayEventSound(int) override { ++Sounds; }
    bool PopupBlocked() const override { return Blocked; }
    void ResetCursorPopupInfo() override { ++Resets; }
    QList<bool> CaretAsked; // atMousePos of each question
    // The caret is at the same place whatever is asked; only the question is recorded, so a test
    // can tell whether the popup wanted the mouse pointer or the text caret.
    QRect CaretRect(bool atMousePos) override
    {
        CaretAsked << atMousePos;
        return QRect(100, 100, 2, 16);
    }
    // The folder fills the menu itself, as real data would; the last argument is ignored and false
    // is passed on in its place.
    void FillFolderMenu(TCustomVdkFolder* folder, TExMenuItem* menu, const QString& app, const QString& title,
                        bool) override
    {
        folder->NewFolderMenu(menu, app, title, false);
    }
    // The hook's grab: taken while the popup shows; keys arrive withheld while Withhold is on.
    bool Grabbed = false, Withhold = false;
    int GivenBack = 0;
    QList<TCustomVdkData*> Deleted;
    const TCustomVdkFolder* OrderKept = nullptr;
    std::function<void(bool grab)> OnGrab;
    // Grabbed is changed before OnGrab runs, so a callback that looks at the host already sees the
    // new state. GiveKeyBack changes Grabbed without calling OnGrab.
    void GrabKeyboard(bool grab) override
    {
        Grabbed = grab;
        if (OnGrab)
            OnGrab(grab);
    }
    // Both are needed: Withhold says that this test's hook keeps keys back, Grabbed that it does
    // so at the moment. Once GiveKeyBack has ended the grab, later keys count as not withheld
    // until the popup grabs again.
    bool KeyWithheld() const override { return Withhold && Grabbed; }
    // Handing a key on to the target also ends the grab. GivenBack therefore counts the keys
    // passed on, and a test can see from it that a key went to the target exactly once.
    void GiveKeyBack() override
    {
        ++GivenBack;
        Grabbed = false;
    }
    // Each hold asked for a choice, with whether the grab was still on then.
    QList<bool> ChoiceHolds;
    // The value of Grabbed at this moment shows the order of calls: true means that the keys were
    // held before the grab was given up, so nothing typed in between could slip through to the
    // target.
    void HoldKeysForChoice() override { ChoiceHolds << Grabbed; }
    bool KeepsStoredOrder(const TCustomVdkFolder* folder) const override { return folder == OrderKept; }
    // The phrase is only noted and stays in its folder. The popup therefore keeps its row and
    // stays open after a confirmed deletion in these tests.
    void DeletePhrase(TCustomVdkData* phrase) override { Deleted << phrase; }
    QList<QList<int>> StoredSizes, StoredPositions;
    void StorePopupSize(int captionLength, int maxItems) override { StoredSizes << QList<int>{captionLength, maxItems}; }
    void StorePopupPosition(int mode, int x, int y) override { StoredPositions << QList<int>{mode, x, y}; }
    // The menu the popup showed: its name, its visible entries (checked ones marked
    // "*") and whether the keyboard was the target's meanwhile; the entry named
    // Choose is chosen.
    QString MenuName, Choose;
    QStringList MenuEntries;
    bool GrabbedDuringMenu = true;
    // Runs the menu without showing it, and returns when the choice has been carried out, as a
    // modal menu would. The chosen entry is triggered after the loop, so MenuEntries is complete
    // before its handler can change anything. An entry that is hidden cannot be chosen, and a name
    // that matches nothing leaves the menu cancelled.
    void ExecMenu(QMenu& menu, const QPoint&) override
    {
        MenuName = menu.objectName();
        MenuEntries.clear();
        GrabbedDuringMenu = Grabbed;
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            MenuEntries << a->objectName() + (a->isChecked() ? QStringLiteral("*") : QString());
            if (a->objectName() == Choose)
                chosen = a;
        }
        if (chosen)
            chosen->trigger();
    }
};

// Gives each test a data tree with one file, a popup that observes the tree, and the list of
// phrases chosen. The members are destroyed in reverse order: popup goes before host, which it
// refers to, and before root, which it observes. Keep host and root declared ahead of popup.
class CursorPopupTest : public ::testing::Test {
protected:
    CursorPopupTest()
    {
        // Comes before any data is made, because Phrase below creates its nodes through the folder
        // by type number and not by constructing the class itself.
        vdkdata::RegisterPhraseClasses();
        file = new FakeFile(&root);
        root.InsertAfter(nullptr, file, false);
        // Only phrase rows end up here, with their description; suggestions report through
        // callbacks of their own. An empty list therefore means that no phrase was chosen, not
        // that nothing was.
        root.Events().OnPopupItemClick = [this](TExMenuItem*, TCustomVdkData* node) {
            chosen << node->Description();
        };
        // Through this the popup hears of phrases that are deleted while it shows and can drop
        // their rows.
        root.AddObserver(&popup);
        // One fixed screen of 1280 by 1024, so that the popup's positions do not depend on the
        // display the tests run on.
        popup.Menu().Monitors = [] { return QList<QRect>{QRect(0, 0, 1280, 1024)}; };
        // The look these tests know: quick search from 20 rows on, sub-menus at once.
        ChangeLook([](TPopupAppearance& look) {
            look.QuickSearchCount = 20;
            look.SubPopupDelay = 0;
        });
    }
    // Changes single settings and leaves the others as they are. The look is handed out as a copy
    // here, so the change has no effect until SetLook gives it back.
    void ChangeLook(const std::function<void(TPopupAppearance&)>& change)
    {
        TPopupAppearance look = popup.Look();
        change(look);
        popup.SetLook(look);
    }
    // Has to happen in the destructor's body: the popup is destroyed right after it and before
    // root, which would otherwise be left with a pointer to an observer that is gone.
    ~CursorPopupTest() override { root.RemoveObserver(&popup); }
    // The phrase's text differs from its name (phrase a contains "a text"), so a test can tell
    // which of the two was used. The cast holds because the folder was asked for a node of the
    // phrase type.
    TVdkPhrase* Phrase(TCustomVdkFolder* parent, const QString& name)
    {
        auto* p = static_cast<TVdkPhrase*>(parent->Add(vdkdt::Phrase, name, QString(), false));
        p->SetDataStream(name + QStringLiteral(" text"), QString(), QString(), nullptr, nullptr, QString(), QString());
        return p;
    }
    // Presses a key and then lets pending events run, since a choice is finished from the event
    // loop and not inside the key handler. Several rounds are made because one event may post the
    // next. It drops the handled flag; tests that need it call PopupKeyDown themselves.
    int Key(quint16 vk, int flags = 0)
    {
        bool handled = false;
        const int result = popup.PopupKeyDown(vk, handled, flags);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return result;
    }
    // For popups that show phrases and folders only. A suggestion row has no Data, and this
    // function would follow the null pointer; SuggestionRow below finds those rows instead.
    QStringList Rows()
    {
        QStringList rows;
        for (TExMenuItem* r = popup.Menu().Items()->FirstChildMenu(); r; r = r->NextMenu())
            rows << static_cast<TCustomVdkData*>(r->Data)->Description();
        return rows;
    }

    FakeRoot root;
    FakeFile* file = nullptr;
    FakePopupHost host;
    TCursorPopup popup{host};
    QStringList chosen;
};

} // namespace

TEST_F(CursorPopupTest, DownThenTabChoosesTheSecondRow)
{
    TVdkPhrase* first = Phrase(file, QStringLiteral("first"));
    TVdkPhrase* second = Phrase(file, QStringLiteral("second"));
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QStringLiteral("gedit"), {first, second}));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("second"), QStringLiteral("first")}))
        << "each phrase goes in front of the rows before it";
    EXPECT_TRUE(host.Caught.contains(TExShortcut(9)));
    EXPECT_TRUE(host.Caught.contains(TExShortcut(VK_DOWN)));
    // The counters start at zero for each test, as every test gets a fixture of its own: one
    // showing, one sound.
    EXPECT_EQ(host.Sounds, 1);
    EXPECT_EQ(host.ProgramFront, 0) << "typing mode leaves the target in front";
    EXPECT_EQ(popup.Menu().Keyboard, TExPopupMenu::TKeyboard::FromHook);

    // The rows are second and first, with the top one selected. Down moves to first, and Tab, key
    // 9, then inserts it.
    Key(VK_DOWN);
    EXPECT_TRUE(host.Caught.contains(TExShortcut(VK_RETURN))) << "after steering, Enter chooses as well";
    EXPECT_EQ(Key(9), 0);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("first")});
    ASSERT_FALSE(host.ChoiceHolds.isEmpty());
    EXPECT_TRUE(host.ChoiceHolds.first()) << "keys typed after the choice are held before the grab ends";
    EXPECT_FALSE(popup.Visible());
    EXPECT_TRUE(host.Caught.isEmpty()) << "every caught key is released";
    EXPECT_EQ(host.Resets, 0) << "a choice keeps the insertion's popup state";
}

TEST_F(CursorPopupTest, TheWindowAppearsOnlyOnceTheHookHoldsTheKeyboardAndKeysMeanwhileActInThePopup)
{
    TVdkPhrase* first = Phrase(file, QStringLiteral("first"));
    TVdkPhrase* second = Phrase(file, QStringLiteral("second"));
    QList<bool> told;
    popup.OnVisibleChanged = [&told](bool shown) { told << shown; };
    // Empty until the grab is asked for. This keeps apart a popup that never asked and one that
    // asked while its window was still hidden; a plain bool would report false for both.
    std::optional<bool> revealedAtGrab;
    host.OnGrab = [&](bool grab) {
        if (grab)
            revealedAtGrab = popup.Menu().WindowRevealed();
    };
    // Looked up afresh on each call, because the level and its form exist only while the popup is
    // open. The local root is the menu's top level and hides the fixture's data root of the same
    // name.
    const auto form = [this]() -> QWidget* {
        TExPopupLevel* root = popup.Menu().LevelOf(popup.Menu().Items());
        return root ? root->Form() : nullptr;
    };
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {first, second}));
    ASSERT_EQ(revealedAtGrab, std::optional<bool>(false)) << "the grab is asked for before the window appears";
    ASSERT_TRUE(form());
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(told.isEmpty());

    // Withheld by the grab before the window appeared: the popup's, once.
    host.Withhold = true;
    // Pressed before the hook has answered, so the window is still hidden. The key must already
    // move the selection from second to first, or the Tab further down would insert the wrong row.
    Key(VK_DOWN);
    popup.KeyboardAnswered(true);
    EXPECT_TRUE(popup.Menu().WindowRevealed());
    EXPECT_TRUE(form()->isVisible());
    // A second answer from the hook must change nothing: told would otherwise hold two entries for
    // one showing.
    popup.KeyboardAnswered(true);
    EXPECT_EQ(told, QList<bool>{true}) << "told once, as it appeared";
    EXPECT_EQ(Key(9), 0);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("first")}) << "the second row, which Down chose";
    EXPECT_FALSE(host.Grabbed);
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

// The menu of a hotkey asks the hook for the keyboard (which holds it since
// the hotkey's press) and is steered by the keys the hook reports; only when
// the hook cannot hold it does the menu grab the keyboard itself.
TEST_F(CursorPopupTest, AHotkeysMenuIsSteeredByTheHooksKeysUnlessTheHookCannotHoldTheKeyboard)
{
    // Rows in both rounds are second, then first. The third argument, 2, opens the popup as a
    // hotkey's menu, where the other tests pass 1 for typing mode.
    TVdkPhrase* first = Phrase(file, QStringLiteral("first"));
    TVdkPhrase* second = Phrase(file, QStringLiteral("second"));
    for (const bool held : {true, false}) {
        chosen.clear();
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 2, QString(), QString(), {first, second})) << held;
        EXPECT_TRUE(host.Grabbed) << held << ": asked for as it opens";
        // The popup assumes that the hook will deliver the keys until the answer says otherwise; a
        // false answer turns KeysFromHook off, and KeyFromHook then refuses keys, so that none
        // acts twice.
        EXPECT_TRUE(popup.Menu().KeysFromHook) << held;
        popup.KeyboardAnswered(held);
        EXPECT_EQ(popup.Menu().KeysFromHook, held);
        if (!held) {
            // Nothing was chosen in this round, so the popup is still open and has to be closed by
            // hand; that must release the grab that was asked for, even though the hook could not
            // hold it.
            EXPECT_FALSE(popup.KeyFromHook(VK_DOWN, QChar(), 0)) << "its own grab brings its keys";
            popup.HideCursorPopup();
            EXPECT_FALSE(host.Grabbed);
            continue;
        }
        EXPECT_TRUE(popup.KeyFromHook(VK_DOWN, QChar(), 0));
        EXPECT_TRUE(popup.KeyFromHook(VK_RETURN, QChar(u'\r'), 0));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(chosen, QStringList{QStringLiteral("first")}) << "the second row, which Down chose";
        EXPECT_EQ(host.ChoiceHolds, QList<bool>{true}) << "keys typed after Return are held before the grab ends";
        host.ChoiceHolds.clear();
        EXPECT_FALSE(popup.Visible());
        EXPECT_FALSE(host.Grabbed) << "given back as it closed";
        EXPECT_FALSE(popup.KeyFromHook(VK_DOWN, QChar(), 0)) << "no menu, no key taken";
    }
}

TEST_F(CursorPopupTest, APopupTheHookDoesNotAnswerForAppearsAfterAWhileAndOneClosedBeforeNever)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    QList<bool> told;
    popup.OnVisibleChanged = [&told](bool shown) { told << shown; };

    // KeyboardAnswered is deliberately not called here. The popup has to show itself from its own
    // timer, and qWaitFor runs the event loop meanwhile, which that timer needs; the 5000
    // milliseconds are only the upper limit.
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b}));
    EXPECT_FALSE(popup.Menu().WindowRevealed());
    EXPECT_TRUE(QTest::qWaitFor([this] { return popup.Menu().WindowRevealed(); }, 5000))
        << "a hook that never answers keeps no popup from the user";
    EXPECT_EQ(told, QList<bool>{true});
    popup.HideCursorPopup();
    EXPECT_FALSE(host.Grabbed);

    // Drops the true and false of the first showing, so that the check at the end speaks of the
    // second popup alone.
    told.clear();
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b}));
    popup.HideCursorPopup();
    EXPECT_FALSE(host.Grabbed) << "the keyboard is given back";
    popup.KeyboardAnswered(true);
    EXPECT_FALSE(popup.Menu().WindowRevealed()) << "the hook's late answer shows nothing";
    EXPECT_TRUE(told.isEmpty()) << "a popup that never appeared is neither shown nor hidden";
}

// Each of these keys closes the popup, but handled differs: Escape and Shift+Down are used up by
// it, while Left, which is not caught without a sub-menu, is reported as not handled and remains
// the target's.
TEST_F(CursorPopupTest, EscapeAndUncaughtKeysCloseWithoutChoosing)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    struct Row {
        const char* name;
        quint16 vk;
        int flags;
        bool handled;
    };
    const Row rows[] = {
        {"Esc", VK_ESCAPE, 0, true},
        {"Shift+Down", VK_DOWN, 2, true},
        {"Left without a submenu is not caught", VK_LEFT, 0, false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b})) << row.name;
        bool handled = false;
        popup.PopupKeyDown(row.vk, handled, row.flags);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(handled, row.handled) << row.name;
        EXPECT_FALSE(popup.Visible()) << row.name;
        EXPECT_TRUE(host.Caught.isEmpty()) << row.name;
        EXPECT_TRUE(chosen.isEmpty()) << row.name;
        EXPECT_TRUE(host.ChoiceHolds.isEmpty()) << row.name << ": no choice, the keyboard stays as it is";
    }
    // One reset for each of the three popups closed without a choice. A choice makes none, as
    // DownThenTabChoosesTheSecondRow checks, because the insertion still needs that state.
    EXPECT_EQ(host.Resets, 3);
}

// Modifier and lock keys pressed on the way to a row key leave the popup
// open; the keypad's row key (the default) then chooses its row.
TEST_F(CursorPopupTest, ModifierAndLockKeysLeaveThePopupForItsRowKeys)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    TPopupAppearance look = popup.Look();
    // Type 2 is the keypad's digits in the table of ItemShortcutKeys, where 97 is keypad 1; the
    // second argument, 0, asks for no modifier. The rows are b and a, so keypad 2 has index 1 and
    // picks a.
    look.RowKeys = PopupRowKeys(2, 0);
    popup.SetLook(look);
    const struct {
        const char* name;
        quint16 vk;
    } keys[] = {{"Shift", VK_SHIFT}, {"Caps Lock", VK_CAPITAL}, {"Num Lock", VK_NUMLOCK}, {"Scroll Lock", VK_SCROLL}};
    for (const auto& key : keys) {
        chosen.clear();
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b})) << key.name;
        Key(key.vk);
        EXPECT_TRUE(popup.Visible()) << key.name;
        // The modifier is released before the row key is pressed, so what follows is the bare key
        // and no combination with Shift.
        popup.PopupKeyUp(key.vk);
        EXPECT_EQ(Key(VK_NUMPAD2), 0) << key.name;
        // Num Lock switched off while the key is held: it comes up as the keypad's arrow.
        popup.PopupKeyUp(key.vk == VK_NUMLOCK ? VK_DOWN : VK_NUMPAD2);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(chosen, QStringList{QStringLiteral("a")}) << key.name << ": the second row";
        popup.HideCursorPopup();
    }
}

TEST_F(CursorPopupTest, EnterInsertsTheHighlightedRowBeforeAnySteering)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b}));
    // PopupKeyDown is called directly, since this test has to see handled. The rows are b and a
    // and nothing has moved the selection, so Enter takes b.
    bool handled = false;
    EXPECT_EQ(popup.PopupKeyDown(VK_RETURN, handled, 0), 0);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(handled) << "the Enter never reaches the target as a newline";
    EXPECT_EQ(chosen, QStringList{QStringLiteral("b")}) << "the first row, the one shown selected";
    EXPECT_FALSE(popup.Visible());
}

TEST_F(CursorPopupTest, FolderHidesItsOwnPhrasesAndShortcutsExecuteOnRelease)
{
    TVdkFolder* folder = AddFolder(file, QStringLiteral("folder"));
    TVdkPhrase* inside = Phrase(folder, QStringLiteral("inside"));
    TVdkPhrase* one = Phrase(file, QStringLiteral("one"));
    TVdkPhrase* two = Phrase(file, QStringLiteral("two"));
    // The phrase inside is left out because its folder is a candidate too and offers it in its
    // sub-menu. It is missing from Candidates as well, not merely from the rows.
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {inside, folder, one, two}));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("folder")}));
    EXPECT_FALSE(popup.Candidates().contains(inside));
    popup.HideCursorPopup();

    TPopupAppearance look = popup.Look();
    // The row keys go into the look before the popup opens, since the keys to catch are registered
    // as it shows.
    look.RowKeys = PopupRowKeys(1, 3); // digits with Ctrl
    popup.SetLook(look);
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {one, two, folder}));
    // A caught key is a single number with its modifiers in the high bits: 0x400 is Ctrl here.
    // PopupKeyDown takes the same modifier apart from the key, as the flag 8.
    EXPECT_TRUE(host.Caught.contains(TExShortcut(0x400 | '2')));
    EXPECT_EQ(Key('2', 8), 0);
    EXPECT_TRUE(chosen.isEmpty()) << "the row runs once the keys are released";
    // Letting go of the digit is not enough while Ctrl is still down; the row runs when the last
    // key of the combination comes up. It is one: two was added after it and so stands before it,
    // and the folder takes no number ahead of them.
    popup.PopupKeyUp('2');
    EXPECT_TRUE(chosen.isEmpty());
    popup.PopupKeyUp(VK_CONTROL);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("one")});
}

TEST_F(CursorPopupTest, SingleFolderFillsTheRootAndFreedPhrasesLeave)
{
    TVdkFolder* folder = AddFolder(file, QStringLiteral("folder"));
    TVdkPhrase* a = Phrase(folder, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(folder, QStringLiteral("b"));
    // With a folder as the only candidate, its contents become the rows straight away instead of
    // one row with a sub-menu. They keep the folder's order, a before b, where a list of
    // candidates would come out reversed.
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {folder}));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(popup.Folder(), folder);

    // The deletion goes through the data tree, and the popup learns of it as an observer of root.
    // The row has to go at once, since its Data would otherwise point to a phrase that has been
    // freed.
    folder->DeleteChild(a);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(popup.Visible());
    folder->DeleteChild(b);
    EXPECT_FALSE(popup.Visible()) << "a popup left without rows closes";

    // A blocked host refuses the popup before the candidates matter: c alone would have been
    // enough to show one.
    host.Blocked = true;
    TVdkPhrase* c = Phrase(file, QStringLiteral("c"));
    EXPECT_FALSE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {c, folder}));
}

// Follows withheld keys to one of two ends: the popup uses them, or it closes and hands them on. B
// and A narrow the search to banana, which Enter inserts with nothing given back; Q matches no
// phrase, so the popup closes and GivenBack is 1.
TEST_F(CursorPopupTest, WithheldKeysSearchOrCloseThePopupAndGoOnToTheTarget)
{
    TVdkPhrase* apple = Phrase(file, QStringLiteral("apple"));
    TVdkPhrase* banana = Phrase(file, QStringLiteral("banana"));
    TVdkPhrase* cherry = Phrase(file, QStringLiteral("cherry"));
    host.Withhold = true;
    ChangeLook([](TPopupAppearance& look) { look.QuickSearchCount = 0; }); // quick search from the first row on
    struct Row {
        const char* name;
        QList<QPair<quint16, int>> keys; // key and flags
        bool visible;     // the popup after the keys
        int givenBack;    // keys handed on to the target
        const char* chosen;
    };
    const Row rows[] = {
        {"letters search, Enter takes the found row", {{'B', 0}, {'A', 0}, {VK_RETURN, 0}}, false, 0, "banana"},
        {"a letter matching nothing goes on", {{'Q', 0}}, false, 1, ""},
        {"Space closes and goes on", {{VK_SPACE, 0}}, false, 1, ""},
        {"Backspace without a search goes on", {{VK_BACK, 0}}, false, 1, ""},
        {"Backspace edits the search", {{'C', 0}, {VK_BACK, 0}}, true, 0, ""},
        {"Ctrl+C goes on", {{'C', 8}}, false, 1, ""},
        {"Left without submenus goes on", {{VK_LEFT, 0}}, false, 1, ""},
        {"navigation stays with the popup", {{VK_DOWN, 0}, {VK_UP, 0}}, true, 0, ""},
    };
    for (const Row& row : rows) {
        chosen.clear();
        host.GivenBack = 0;
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {apple, banana, cherry})) << row.name;
        EXPECT_TRUE(host.Grabbed) << row.name << ": the keyboard is withheld while the popup shows";
        bool handled = false;
        for (const auto& [vk, flags] : row.keys) {
            // Cleared for each key, so the check after the loop is about the last key of the row.
            handled = false;
            popup.PopupKeyDown(vk, handled, flags);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        // True even for a key that went to the target, because the popup has already handed it on
        // through GiveKeyBack. Reporting it as not handled would send it there a second time.
        EXPECT_TRUE(handled) << row.name << ": a withheld key is never handled twice";
        EXPECT_EQ(popup.Visible(), row.visible) << row.name;
        EXPECT_EQ(host.GivenBack, row.givenBack) << row.name;
        EXPECT_EQ(chosen.join(u','), QString::fromLatin1(row.chosen)) << row.name;
        // Some rows leave the popup open, and the next one has to start with a fresh popup and an
        // empty search.
        popup.HideCursorPopup();
        EXPECT_FALSE(host.Grabbed) << row.name << ": the keyboard is given back on every way out";
    }
}

// Without a quick search the popup has no use for letters: they are the user
// typing on and reach the target with the popup still open (the matcher closes
// it after the allowed number of characters); none is lost to the popup.
TEST_F(CursorPopupTest, WithoutQuickSearchTypedLettersReachTheTargetAndKeepThePopup)
{
    TVdkPhrase* confirm = Phrase(file, QStringLiteral("confirm"));
    host.Withhold = true;
    ChangeLook([](TPopupAppearance& look) {
        // Both kinds of search have to be off; with either one on, a letter could still be taken
        // as the start of a search.
        look.SearchMenuText = false;
        look.SearchExtended = false;
    });
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {confirm}));
    bool handled = false;
    popup.PopupKeyDown('T', handled, 0);
    EXPECT_TRUE(handled) << "the withheld letter is handed back, not typed twice";
    EXPECT_EQ(host.GivenBack, 1);
    // Giving T back ended the grab, so these keys are no longer withheld and the target gets them
    // by itself. The popup must neither claim them nor close, Backspace included.
    for (quint16 vk : {quint16('H'), quint16('E'), quint16(VK_BACK)}) {
        handled = false;
        popup.PopupKeyDown(vk, handled, 0);
        EXPECT_FALSE(handled) << vk << ": no longer withheld, it goes its way";
    }
    EXPECT_TRUE(popup.Visible());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(Key(9), 0) << "the execute key still chooses while the popup shows";
    EXPECT_EQ(chosen, QStringList{QStringLiteral("confirm")});
}

// Without sorting, the candidates b, c, a come out as a, c, b, each going in front of the earlier
// ones. Mode 1 sorts by text, and direction 1 turns that round. The folder kept is shown on its
// own and the host says that its order stands, so z stays before y although sorting is on.
TEST_F(CursorPopupTest, RowsAreSortedUnlessTheFolderKeepsItsOrder)
{
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    TVdkPhrase* c = Phrase(file, QStringLiteral("c"));
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkFolder* kept = AddFolder(file, QStringLiteral("kept"));
    Phrase(kept, QStringLiteral("z"));
    Phrase(kept, QStringLiteral("y"));
    host.OrderKept = kept;
    struct Row {
        const char* name;
        int mode, dir;
        QList<TVdkData*> candidates;
        QStringList rows;
    };
    const Row rows[] = {
        {"unsorted: last candidate first", 0, 0, {b, c, a}, {"a", "c", "b"}},
        {"by text, ascending", 1, 0, {b, c, a}, {"a", "b", "c"}},
        {"by text, descending", 1, 1, {b, c, a}, {"c", "b", "a"}},
        {"a special file keeps its order", 1, 0, {kept}, {"z", "y"}},
    };
    for (const Row& row : rows) {
        // Both settings are written for every row, because they stay in the popup from one showing
        // to the next.
        popup.Settings.SortPopupMode = row.mode;
        popup.Settings.SortPopupDir = row.dir;
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), row.candidates)) << row.name;
        EXPECT_EQ(Rows(), row.rows) << row.name;
        popup.HideCursorPopup();
    }
}

TEST_F(CursorPopupTest, DelAfterSteeringAsksAndDeletesTheSelectedPhrase)
{
    // The popup is never handed this object; creating it is enough for the questions to arrive
    // here. It has to exist before a key can raise one.
    TFakeDialogService dialogs;
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    host.Withhold = true;
    ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b}));
    Key(VK_DELETE);
    EXPECT_FALSE(popup.Visible()) << "before steering Del belongs to the target";
    EXPECT_EQ(host.GivenBack, 1);
    EXPECT_TRUE(dialogs.Calls().isEmpty());

    for (int answer : {vdkdlg::IDNO, vdkdlg::IDYES}) {
        ASSERT_TRUE(popup.ShowCursorPopup(100, 100, 1, QString(), QString(), {a, b}));
        Key(VK_DOWN);
        // The answer is queued before the key is pressed, since the question is asked and answered
        // while the key is being handled.
        dialogs.Script(TFakeDialogAnswer::Button(answer));
        Key(VK_DELETE);
        EXPECT_TRUE(popup.Visible());
        EXPECT_TRUE(host.Grabbed) << "the popup takes the keyboard back after the question";
        popup.HideCursorPopup();
    }
    ASSERT_EQ(dialogs.Calls().size(), 2);
    // The low four bits hold the set of buttons; the mask removes other flags, such as the icon,
    // which this test leaves open.
    EXPECT_EQ(dialogs.Calls().front().Buttons & 0xF, int(vdkdlg::MB_YESNO));
    // Both rounds pressed Down first, which moves from b to a. One entry for two questions shows
    // that No left the phrase alone.
    EXPECT_EQ(host.Deleted, (QList<TCustomVdkData*>{a})) << "only Yes deletes, the row below the first";
}

// In each entry the two flags are visible and checked. The check mark sits on 2770 plus the mode,
// so mode 2 marks 2772. The fixed position, 2774, is visible in hidden mode only, and the last
// entry, which puts the size back, appears as soon as either number differs from its default of 96
// or 20: a length of 40 is enough, and so are 25 rows.
TEST(CursorPopupPosition, TheMenuOffersEveryModeFixedOnlyWhenHiddenAndTheSizeResetWhenResized)
{
    using E = TPositionMenuEntry;
    struct Row {
        const char* name;
        int mode, captionLength, maxItems;
        bool hidden;
        QList<E> entries;
    };
    const Row rows[] = {
        {"defaults", 0, 96, 20, false,
         {E{2770, true, true}, E{2771, true, false}, E{2772, true, false}, E{2773, true, false}, E{2774, false, false},
          E{0, false, false}}},
        {"fixed in hidden mode", 4, 96, 20, true,
         {E{2770, true, false}, E{2771, true, false}, E{2772, true, false}, E{2773, true, false}, E{2774, true, true},
          E{0, false, false}}},
        {"narrowed", 2, 40, 20, false,
         {E{2770, true, false}, E{2771, true, false}, E{2772, true, true}, E{2773, true, false}, E{2774, false, false},
          E{0, true, false}}},
        {"more rows", 1, 96, 25, false,
         {E{2770, true, false}, E{2771, true, true}, E{2772, true, false}, E{2773, true, false}, E{2774, false, false},
          E{0, true, false}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PositionMenuEntries(r.mode, r.captionLength, r.maxItems, r.hidden), r.entries) << r.name;
}

TEST_F(CursorPopupTest, ARightClickOnTheFrameChoosesWhereThePopupOpensAndTheSettingsKeepIt)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    popup.Settings.HiddenMode = true;
    // Calls the menu's mouse handler directly, without a real click. The result tells whether the
    // popup took the click, and the item passed decides that: the root item stands for the frame,
    // any other for its row.
    const auto rightClick = [this](TExMenuItem* on) {
        bool handled = false;
        popup.Menu().OnMouse(on, Qt::RightButton, {}, 300, 300, handled);
        return handled;
    };
    ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {a, b}));
    // Makes sure that the grab is on before the click, so that finding it off during the menu can
    // only mean that the popup let go of it.
    host.GrabKeyboard(true);

    EXPECT_FALSE(rightClick(popup.Menu().Items()->FirstChildMenu())) << "a row answers its own clicks";
    EXPECT_TRUE(host.MenuName.isEmpty());

    host.Choose = QStringLiteral("Below1");
    EXPECT_TRUE(rightClick(popup.Menu().Items()));
    EXPECT_EQ(host.MenuName, QStringLiteral("CursorPosPopup"));
    // The star marks the current mode. Fixed is offered because HiddenMode was set above, and the
    // entry for the default size is missing because nothing has been resized.
    EXPECT_EQ(host.MenuEntries, (QStringList{QStringLiteral("Automatic1*"), QStringLiteral("Below1"),
                                             QStringLiteral("Above1"), QStringLiteral("Cursor1"),
                                             QStringLiteral("Fixed1")}));
    EXPECT_FALSE(host.GrabbedDuringMenu) << "the menu has the keyboard while it shows";
    EXPECT_TRUE(host.Grabbed) << "and the popup takes it back afterwards";
    EXPECT_EQ(popup.Settings.PopupPositionMode, 1);
    EXPECT_EQ(popup.Menu().PopupPositionMode(), 1);

    // Fixed: where the popup is now, and there it opens from now on.
    host.Choose = QStringLiteral("Fixed1");
    rightClick(popup.Menu().Items());
    const QPoint fixed(popup.Menu().Items()->Left(), popup.Menu().Items()->Top());
    EXPECT_EQ(host.StoredPositions.last(), (QList<int>{4, fixed.x(), fixed.y()}));
    popup.HideCursorPopup();
    // Asked to open at 700, 600, it still opens at the stored place, as the fixed mode overrides
    // the position passed in.
    ASSERT_TRUE(popup.ShowCursorPopup(700, 600, 1, QString(), QString(), {a, b}));
    EXPECT_EQ(QPoint(popup.Menu().Items()->Left(), popup.Menu().Items()->Top()), fixed);

    // Cursor: the popup asks for the mouse pointer instead of the caret.
    host.Choose = QStringLiteral("Cursor1");
    rightClick(popup.Menu().Items());
    popup.HideCursorPopup();
    // Forgets the questions of the earlier showings, so that the single true can only come from
    // this one.
    host.CaretAsked.clear();
    ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {a, b}));
    EXPECT_EQ(host.CaretAsked, QList<bool>{true});

    // Without the right to configure there is no menu.
    popup.Settings.ConfigAllowed = false;
    host.MenuName.clear();
    EXPECT_FALSE(rightClick(popup.Menu().Items()));
    EXPECT_TRUE(host.MenuName.isEmpty());
}

TEST_F(CursorPopupTest, TheSizeTheUserGaveIsKeptAndRevertsToTheDefault)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {a, b}));
    EXPECT_TRUE(popup.Menu().CanResize);
    // As the edges leave it after a resize.
    popup.Menu().SetMaxCaptionLength(40);
    popup.Menu().MaxItems = 7;
    // Closing is what stores the size, and only if it has changed. The next popup opens with the
    // same 40 and 7.
    popup.HideCursorPopup();
    EXPECT_EQ(host.StoredSizes, (QList<QList<int>>{{40, 7}}));
    ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {a, b}));
    EXPECT_EQ(popup.Menu().MaxCaptionLength(), 40);
    EXPECT_EQ(popup.Menu().MaxItems, 7);

    host.Choose = QStringLiteral("Reverttodefault1");
    bool handled = false;
    popup.Menu().OnMouse(popup.Menu().Items(), Qt::RightButton, {}, 300, 300, handled);
    EXPECT_TRUE(host.MenuEntries.contains(QStringLiteral("Reverttodefault1")));
    // Choosing the default stores it at once, without waiting for the popup to close, so the
    // closing below finds nothing new to store.
    EXPECT_EQ(host.StoredSizes.last(), (QList<int>{96, 20}));
    EXPECT_EQ(popup.Menu().MaxCaptionLength(), 96);
    popup.HideCursorPopup();
    EXPECT_EQ(host.StoredSizes.size(), 2) << "an unchanged size is not stored again";
}

TEST_F(CursorPopupTest, MovedByTheUserItAsksWhetherToStayThere)
{
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    TVdkPhrase* b = Phrase(file, QStringLiteral("b"));
    TFakeDialogService dialogs;
    // No has to come first: Yes switches the mode to 4 for the rest of the test, and the check for
    // 0 would fail after it. StoredPositions counts over both rounds, 0 after No and 1 after Yes.
    for (int answer : {vdkdlg::IDNO, vdkdlg::IDYES}) {
        dialogs.Script(TFakeDialogAnswer::Button(answer));
        ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {a, b}));
        // Stands for the end of a drag by the user; the popup itself has not moved, so only the
        // question and its result are tested.
        popup.CursorPopupPopupMove();
        EXPECT_EQ(dialogs.Calls().last().Text, Translator().TranslateStr(2245));
        EXPECT_EQ(popup.Settings.PopupPositionMode, answer == vdkdlg::IDYES ? 4 : 0);
        EXPECT_EQ(host.StoredPositions.size(), answer == vdkdlg::IDYES ? 1 : 0);
        popup.HideCursorPopup();
    }
}

namespace {

// The popup's rows: the suggestions and the phrase rows below them.
TExMenuItem* SuggestionRow(TCursorPopup& popup, const QString& text)
{
    // A row counts as a suggestion when it has no Data. Comparing the caption alone could return a
    // phrase that happens to have the same text. The result is null when there is no such row.
    for (TExMenuItem* r = popup.Menu().Items()->FirstChildMenu(); r; r = r->NextMenu())
        if (!r->Data && r->MainCaption() == text)
            return r;
    return nullptr;
}

} // namespace

TEST_F(CursorPopupTest, ThePartKeysAreThePopupsOnlyWhileASuggestionRowIsChosen)
{
    const TExShortcut part = VK_F9, bigPart = VK_F10;
    popup.Settings.PartExecKey = part;
    popup.Settings.BigPartExecKey = bigPart;
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    // The rows are put together first and ShowAtCaret then gets an empty list: it shows what is
    // already there. The suggestion ends up above the phrase and is the one selected.
    popup.AddCandidatesToPopup({a}, QString(), QString());
    popup.SetSuggestionRows({QStringLiteral("see you later. ")}, false, nullptr);
    QStringList taken;
    popup.OnSuggestionPart = [&](const QString& text, const QStringList&, bool big) {
        taken << text + (big ? QStringLiteral("|big") : QString());
    };
    ASSERT_TRUE(popup.ShowAtCaret(1, QString(), QString(), {}));
    struct Step {
        const char* name;
        quint16 vk;
        bool partsCaught;
    };
    const Step steps[] = {
        {"the suggestion shows chosen", 0, true},
        {"down to the phrase row", VK_DOWN, false},
        {"back up to the suggestion", VK_UP, true},
    };
    for (const Step& step : steps) {
        // The first step has key 0 and presses nothing, so it checks the popup as it opened.
        if (step.vk)
            Key(step.vk);
        EXPECT_EQ(host.Caught.contains(part), step.partsCaught) << step.name;
        EXPECT_EQ(host.Caught.contains(bigPart), step.partsCaught) << step.name;
    }
    // The last step went back to the suggestion, so F10 is caught again and takes the bigger part.
    // It closes the popup like a choice, yet chosen stays empty because no phrase was involved.
    Key(VK_F10);
    EXPECT_EQ(taken, QStringList{QStringLiteral("see you later. |big")});
    EXPECT_FALSE(popup.Visible());
    EXPECT_TRUE(host.Caught.isEmpty());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(CursorPopupTest, ASuggestionRowsOwnMenuRunsTheChosenCommandAndDelRemovesIt)
{
    using TCommand = TCursorPopup::TSuggestionCommand;
    TVdkPhrase* a = Phrase(file, QStringLiteral("a"));
    QList<QPair<TCommand, QString>> commands;
    popup.OnSuggestionCommand = [&](TCommand command, const QString& text) { commands.append({command, text}); };
    bool allowed = true;
    // Captures allowed by reference, so changing the variable further down changes the popup's
    // answer without setting the callback again.
    popup.SuggestionMenuAllowed = [&] { return allowed; };
    const QString text = QStringLiteral("see you later. ");
    // Builds the rows anew each time, because carrying out a command closes the popup.
    const auto show = [&] {
        popup.AddCandidatesToPopup({a}, QString(), QString());
        popup.SetSuggestionRows({text}, false, nullptr);
        return popup.ShowAtCaret(1, QString(), QString(), {});
    };
    // The handler belongs to the row and not to the whole menu. A row that is missing or has no
    // handler gives false, the same as a click that was refused.
    const auto rightClick = [&] {
        TExMenuItem* row = SuggestionRow(popup, text);
        bool handled = false;
        if (row && row->OnMouse)
            row->OnMouse(row, Qt::RightButton, {}, 10, 10, handled);
        return handled;
    };
    const struct {
        const char* choose;
        TCommand command;
    } rows[] = {
        {"Removethissuggestion1", TCommand::Remove},
        {"Nomoresuggestionsinthisapplication1", TCommand::NoMoreInApp},
        {"urnoffautolearn1", TCommand::TurnOff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.choose);
        commands.clear();
        ASSERT_TRUE(show());
        host.Choose = QString::fromLatin1(row.choose);
        EXPECT_TRUE(rightClick());
        EXPECT_EQ(host.MenuName, QStringLiteral("AlPopup"));
        EXPECT_EQ(host.MenuEntries.size(), 3);
        EXPECT_FALSE(host.GrabbedDuringMenu) << "the menu has the keyboard";
        EXPECT_EQ(commands, (QList<QPair<TCommand, QString>>{{row.command, text}}));
        EXPECT_FALSE(popup.Visible());
    }

    // A read-only dictionary offers no menu; a phrase row keeps Del as it was.
    commands.clear();
    allowed = false;
    ASSERT_TRUE(show());
    host.MenuName.clear();
    EXPECT_FALSE(rightClick());
    EXPECT_TRUE(host.MenuName.isEmpty());
    popup.HideCursorPopup();

    ASSERT_TRUE(show());
    // Down and Up come back to the suggestion but count as steering. Without them Del would be
    // meant for the target, as DelAfterSteeringAsksAndDeletesTheSelectedPhrase shows.
    Key(VK_DOWN);
    Key(VK_UP);
    Key(VK_DELETE);
    EXPECT_EQ(commands, (QList<QPair<TCommand, QString>>{{TCommand::Remove, text}}));
    EXPECT_FALSE(popup.Visible());
}

// A suggestion row has the suggestion's text colour; chosen, it keeps it in the
// modern style and takes the popup's otherwise; its abbreviation, hotkey and
// shortcut columns keep their kinds' colours.
TEST_F(CursorPopupTest, SuggestionRowsTakeTheirColoursByColumn)
{
    const vdkdata::TPopupColumns& columns = vdkdata::PopupColumns();
    ASSERT_GE(columns.DescColumn, 0);
    TExPopupMenu& menu = popup.Menu();
    for (const bool modern : {false, true}) {
        ChangeLook([modern](TPopupAppearance& look) {
            look.SuggestionTextColour = TColor(0x0000AA);
            look.VistaStyle = modern;
        });
        // Set in both rounds, though only the classic style may use it for the suggestion: in the
        // modern style the row must keep 0x0000AA when selected.
        menu.SetHighlightTextColor(columns.DescColumn, TColor(0x111111));
        for (const int c : {columns.AutotextColumn, columns.HotkeyColumn, columns.StaticHotkeyColumn})
            if (c >= 0 && c <= 3 && c != columns.DescColumn) {
                // The column number is part of the colour, 0x220002 for column 2, so a colour
                // taken from the wrong column shows up. The suggestion's own text column is
                // skipped, and so are columns outside 0 to 3.
                menu.SetTextColor(c, TColor(0x220000 + c));
                menu.SetHighlightTextColor(c, TColor(0x330000 + c));
            }
        popup.SetSuggestionRows({QStringLiteral("see you later. ")}, false, nullptr);
        TExMenuItem* row = SuggestionRow(popup, QStringLiteral("see you later. "));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetTextColor(columns.DescColumn), TColor(0x0000AA)) << modern;
        EXPECT_EQ(row->GetHighlightTextColor(columns.DescColumn), modern ? TColor(0x0000AA) : TColor(0x111111))
            << modern;
        for (const int c : {columns.AutotextColumn, columns.HotkeyColumn, columns.StaticHotkeyColumn})
            if (c >= 0 && c <= 3 && c != columns.DescColumn) {
                EXPECT_EQ(row->GetTextColor(c), TColor(0x220000 + c)) << c;
                EXPECT_EQ(row->GetHighlightTextColor(c), TColor(0x330000 + c)) << c;
            }
    }
}

// With the duplicate filter a plain phrase whose text a row already shows is
// left out: a suggestion of the same word, or an earlier phrase of the same text.
TEST_F(CursorPopupTest, TheDuplicateFilterLeavesOutPhrasesWhoseTextARowShows)
{
    // Phrase gives every phrase a text made from its name; it is replaced here, so that two
    // phrases with different names can share one text.
    const auto phrase = [this](const char* name, const char* text) {
        TVdkPhrase* p = Phrase(file, QString::fromLatin1(name));
        p->SetDataStream(QString::fromLatin1(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        return p;
    };
    TVdkPhrase* mine = phrase("mine", "Best regards");
    TVdkPhrase* theirs = phrase("theirs", "Best regards");
    TVdkPhrase* other = phrase("other", "Kind regards");
    // Unlike Rows, this copes with suggestions: a row without Data is listed by its caption with a
    // prefix, so it cannot be mistaken for a phrase.
    const auto shown = [this] {
        QStringList rows;
        for (TExMenuItem* r = popup.Menu().Items()->FirstChildMenu(); r; r = r->NextMenu())
            rows << (r->Data ? static_cast<TCustomVdkData*>(r->Data)->Description()
                             : QStringLiteral("suggestion ") + r->StoredCaption(vdkdata::PopupColumns().DescColumn));
        return rows;
    };
    // Candidates arrive as mine, theirs, other, each going in front. With the filter on, mine is
    // taken, theirs has the same text and is left out, and other goes on top, giving other, mine.
    // With "Kind regards" already suggested, it is other that drops out, and both phrases with the
    // other text are again reduced to mine.
    const struct {
        const char* what;
        bool filter;
        QStringList suggestions;
        QStringList rows;
    } rows[] = {
        {"off: every candidate", false, {}, {"other", "theirs", "mine"}},
        {"the same text twice", true, {}, {"other", "mine"}},
        {"a suggestion shows the text", true, {"Kind regards"}, {"mine", "suggestion Kind regards"}},
        {"off, beside a suggestion", false, {"Kind regards"}, {"other", "theirs", "mine", "suggestion Kind regards"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        popup.Settings.FilterDuplicates = r.filter;
        popup.HideCursorPopup();
        // Rows left from the previous case would count as texts already shown and make the filter
        // drop phrases it should keep.
        popup.ClearRows();
        if (!r.suggestions.isEmpty())
            popup.SetSuggestionRows(r.suggestions, true, {});
        // Comes after the suggestions, because each candidate is compared with the rows present
        // when it is added.
        popup.AddCandidatesToPopup({mine, theirs, other}, QString(), QString());
        EXPECT_EQ(shown(), r.rows);
    }
}
