// The popup component offscreen: showing and hiding, keys as virtual-key codes,
// first-letter jumps, quick search, modal use and painting.
#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "controls/ExPopupPaint.h"
#include "controls/ExPopupSettings.h"
#include "controls/ExQuickSearch.h"
#include "TestSupport.h"
#include "core/VirtualKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vdkpopup;
using vdktest::waitFor;

namespace {

// The one screen the fixture's popups see, so expected window positions do not depend on the
// machine's real display. Points such as (100, 100) leave a short list enough room to open exactly
// there.
const QRect kMonitor(0, 0, 1280, 1024);

// Makes a detached item whose column 0 holds the text. No test deletes one: each goes to Add or
// StaticAdd of a menu. The text "-" and an empty text both give a separator.
TExMenuItem* Row(const QString& text)
{
    auto* item = new TExMenuItem;
    item->SetCaption(0, text);
    return item;
}

// An empty child list gives a folder without children yet, which a test can fill itself to build
// deeper nesting, as with "letters" holding "deep".
TExMenuItem* Folder(const QString& text, const QStringList& children)
{
    TExMenuItem* folder = Row(text);
    for (const QString& c : children)
        folder->Add(Row(c));
    return folder;
}

// Googletest builds a new fixture for each test, so the popup and the recorded hide reasons start
// fresh. A test fills popup.Items(), calls Popup, drives it through Key, DoChar or mouse events,
// then reads the state back with Selected and Shown or from hides.
struct PopupFixture : ::testing::Test {
    TExPopupMenu popup;
    QStringList hides;

    PopupFixture()
    {
        // Must be set before Popup, since the window is placed on the monitors this callback
        // returns.
        popup.Monitors = [] { return QList<QRect>{kMonitor}; };
        // With no delay a folder opens as soon as events are processed, which Key does after each
        // key. Tests about the delay set their own.
        popup.SetSubPopupDelay(0);
        popup.Keyboard = TExPopupMenu::TKeyboard::FromHook;
        // Reasons are kept as text so that a whole sequence compares against one string list. A
        // reason shows up here only if OnHide fired, so an unchanged list also proves that a
        // partial close was not reported.
        popup.OnHide = [this](TExPopupMenu*, THideReason reason) { hides << QString::number(reason); };
    }
    void AddRows(const QStringList& texts)
    {
        for (const QString& t : texts)
            popup.Items()->Add(Row(t));
    }
    TExPopupLevel* Root() { return popup.LevelOf(popup.Items()); }
    // Without an argument this reads the level that currently has the keys, which changes as
    // submenus open and close. No level or no selection gives an empty string, so a failed step
    // shows up as a wrong caption and not as a crash.
    QString Selected(TExPopupLevel* level = nullptr)
    {
        level = level ? level : popup.CurrentLevel();
        TExMenuItem* item = level ? level->SelectedItem() : nullptr;
        return item ? item->GetFullCaption(0) : QString();
    }
    // Lists the rows now in the window, not all items of the menu: with 20 items and MaxItems 5 it
    // would hold 5. The level must not be null.
    QStringList Shown(TExPopupLevel* level)
    {
        QStringList rows;
        for (TExMenuItem* r : level->Rows())
            rows << r->GetFullCaption(0);
        return rows;
    }
    // Hands the key straight to the popup, then runs the event loop twice, so that work queued
    // during the first pass also gets its turn before the caller checks the result.
    void Key(quint16 vk, Qt::KeyboardModifiers mods = {})
    {
        popup.DoKey(vk, mods);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Runs events for the full time with no early exit. It suits checks that something does not
    // happen; for things that should happen, waitFor returns as soon as the condition holds.
    void Settle(int ms = 150)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

// The popup must not take the focus from the window the user is typing in, so the flags on the
// window matter as much as its being visible.
TEST_F(PopupFixture, ShowsARootWindowThatNeverTakesTheFocus)
{
    AddRows({"one", "two", "three"});
    popup.Popup(100, 100);
    ASSERT_TRUE(popup.PopupVisible());
    TExPopupLevel* root = Root();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->Form(), nullptr);
    EXPECT_TRUE(root->Form()->isVisible());
    EXPECT_TRUE(root->Form()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(root->Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(root->Form()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(Shown(root), QStringList({"one", "two", "three"}));
    EXPECT_EQ(root->Form()->geometry().topLeft(), QPoint(100, 100));
    EXPECT_EQ(popup.CurrentMenu(), popup.Items());
    EXPECT_TRUE(popup.Items()->MenuVisible());

    // Hiding has to clear the item's visible state and its window handle as well as the popup's
    // own state, since other code asks the item.
    popup.Hide(2);
    EXPECT_FALSE(popup.PopupVisible());
    EXPECT_FALSE(popup.Items()->MenuVisible());
    EXPECT_EQ(popup.Items()->WndHandle(), 0u);
    EXPECT_EQ(hides, QStringList({"2"}));
}

// A lone separator and an invisible row both count as nothing to show.
TEST_F(PopupFixture, ALevelWithNothingToShowOpensNoWindow)
{
    popup.Items()->Add(Row(QStringLiteral("-")));
    auto* hidden = Row(QStringLiteral("hidden"));
    hidden->SetItemVisible(false);
    popup.Items()->Add(hidden);
    popup.Popup(10, 10);
    EXPECT_FALSE(popup.Items()->MenuVisible());
    // The level object exists even so; its Form is null, which callers have to check before using
    // it.
    EXPECT_EQ(Root()->Form(), nullptr);
    // The modal call must return at once here. Nothing in this test would end its wait, so waiting
    // for a choice would hang the run.
    EXPECT_EQ(popup.PopupModal(10, 10), nullptr);
}

TEST_F(PopupFixture, HideReasonsAndRepeatedPopup)
{
    popup.Items()->Add(Folder(QStringLiteral("folder"), {"a", "b"}));
    AddRows({"leaf"});
    QStringList events;
    popup.OnBeforePopup = [&](TExPopupMenu*) { events << "before"; };
    popup.OnPopup = [&](TExPopupMenu*) { events << "popup"; };
    popup.Popup(10, 10);
    // Popup on an open popup first closes it with reason 3, then runs the full opening again, so
    // both opening events come twice.
    popup.Popup(20, 20);
    EXPECT_EQ(hides, QStringList({"3"}));
    EXPECT_EQ(events, QStringList({"before", "popup", "before", "popup"}));

    // With no row selected, Right opens the first folder of the list.
    Key(vdk::VK_RIGHT);
    ASSERT_TRUE(popup.Items()->FirstChildMenu()->MenuVisible());
    // With HideOnDeactivate off, reason 0 closes the submenus but keeps the root window, and the
    // root becomes the current menu again.
    popup.HideOnDeactivate = false;
    popup.Hide(0);
    EXPECT_TRUE(popup.PopupVisible());
    EXPECT_FALSE(popup.Items()->FirstChildMenu()->MenuVisible());
    EXPECT_EQ(popup.CurrentMenu(), popup.Items());
    // HideOnSelect does the same for reason 1. Neither call reached OnHide, so hides still has the
    // single entry from the repeated Popup.
    popup.HideOnSelect = false;
    popup.Hide(1);
    EXPECT_TRUE(popup.PopupVisible());
    EXPECT_EQ(hides.size(), 1);
    // Reason -1 closes the popup although both flags are off.
    popup.Hide(-1);
    EXPECT_FALSE(popup.PopupVisible());
}

TEST_F(PopupFixture, ArrowKeysWrapOpenFoldersAndGoBack)
{
    AddRows({"one"});
    popup.Items()->Add(Folder(QStringLiteral("folder"), {"inner 1", "inner 2"}));
    AddRows({"three"});
    popup.Popup(10, 10);
    Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "one");
    Key(vdk::VK_DOWN);
    // Gives the zero-delay opening time to fire, so the check that the folder stayed closed means
    // something.
    Settle(30);
    // Selecting a folder by key never opens it.
    EXPECT_EQ(Selected(), "folder");
    EXPECT_FALSE(popup.Items()->FirstChildMenu()->NextMenu()->MenuVisible());
    // From "folder" the first Down reaches "three", the second wraps to "one".
    Key(vdk::VK_DOWN);
    Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "one") << "Down on the last row wraps to the first";
    Key(vdk::VK_UP);
    EXPECT_EQ(Selected(), "three") << "Up on the first row wraps to the last";

    // Right on a leaf opens the first folder after it, wrapping to the top.
    Key(vdk::VK_RIGHT);
    TExMenuItem* folder = popup.Items()->FirstChildMenu()->NextMenu();
    ASSERT_TRUE(folder->MenuVisible());
    EXPECT_EQ(popup.CurrentMenu(), folder);
    EXPECT_EQ(Selected(), "inner 1");
    Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "inner 2");
    // Left closes the sublevel and hands the keys back to its parent. This is not a hide of the
    // popup: the list checked at the end of the test holds the Esc reason alone.
    Key(vdk::VK_LEFT);
    EXPECT_EQ(popup.CurrentMenu(), popup.Items());
    EXPECT_FALSE(folder->MenuVisible());

    // Esc in a sublevel closes the whole popup.
    Key(vdk::VK_RIGHT);
    ASSERT_TRUE(folder->MenuVisible());
    Key(vdk::VK_ESCAPE);
    EXPECT_FALSE(popup.PopupVisible());
    EXPECT_EQ(hides, QStringList({"2"}));
}

// Hovering selects the folder's row at once but opens its submenu after the delay.
TEST_F(PopupFixture, MouseHoverOpensAFolderAfterTheDelay)
{
    AddRows({"one"});
    popup.Items()->Add(Folder(QStringLiteral("folder"), {"inner"}));
    popup.SetSubPopupDelay(50);
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    // Row 1 is the folder. Five pixels below its top keeps the pointer inside the row, and the
    // moves below stay within it too.
    const int y = root->RowTop(TExPopupLevel::TList::Main, 1) + 5;
    root->MouseMove({20, y});
    root->MouseMove({30, y + 5});
    root->MouseMove({40, y + 2});
    EXPECT_EQ(Selected(root), "folder");
    TExMenuItem* folder = popup.Items()->LastChildMenu();
    // No events have been processed since the moves, so the 50 ms timer cannot have fired yet.
    EXPECT_FALSE(folder->MenuVisible());
    EXPECT_TRUE(waitFor([&] { return folder->MenuVisible(); }));
    // The submenu sits over the parent's right edge, its first row level with the folder's.
    const QRect parent = root->Form()->geometry();
    // QRect::right() is the last pixel inside, so right() + 1 is the outer edge and the submenu
    // overlaps it by 6. A parent at x 10 and 100 wide has right() 109, which puts the submenu at
    // 104.
    EXPECT_EQ(folder->Left(), parent.right() + 1 - 6);
    // The 2 taken off is the frame above a level's first row; without it that row would sit 2
    // pixels below the folder's row.
    EXPECT_EQ(folder->Top(), parent.top() + root->RowTop(TExPopupLevel::TList::Main, 1) - 2);
}

TEST_F(PopupFixture, ExecutingRowsAndTheKeyHandler)
{
    QStringList clicked;
    AddRows({"plain"});
    // This row has an OnClick handler, unlike "plain", and that decides whether Enter closes the
    // popup.
    popup.Items()->Add(NewExMenuItem(0, QStringLiteral("handled"), false, false, true, vdkcolor::clMenu,
                                     [&](TExMenuItem* item) { clicked << item->GetFullCaption(0); }, nullptr, {},
                                     {}));
    popup.Popup(10, 10);
    Key(vdk::VK_DOWN);
    Key(vdk::VK_RETURN);
    // A row without OnClick in a non-modal popup is only recorded.
    EXPECT_TRUE(popup.PopupVisible());
    EXPECT_EQ(popup.ClickedItem(), popup.Items()->FirstChildMenu());

    // A key the handler clears is not handled further.
    popup.OnKeyDown = [](TExPopupMenu*, quint16& key, Qt::KeyboardModifiers) {
        if (key == vdk::VK_DOWN)
            key = 0;
    };
    // The handler sets the key to 0 through its reference, so the selection stays on "plain".
    Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "plain");
    popup.OnKeyDown = nullptr;
    Key(vdk::VK_DOWN);
    Key(vdk::VK_RETURN);
    EXPECT_FALSE(popup.PopupVisible());
    EXPECT_EQ(clicked, QStringList({"handled"}));
    // A row with a handler closes the popup with reason 1, the one HideOnSelect governs.
    EXPECT_EQ(hides, QStringList({"1"}));
}

TEST_F(PopupFixture, ExecuteKeyAndStaticHotkeys)
{
    AddRows({"zero", "one"});
    popup.Items()->Add(Folder(QStringLiteral("two"), {"inner"}));
    popup.ExecuteKey = vdk::VK_TAB;
    // Static hotkeys go to the rows in the order added: F1 to "zero", F2 to "one", F3 to the
    // folder "two".
    popup.AddStaticHotkey(vdk::VK_F1);
    popup.AddStaticHotkey(vdk::VK_F2);
    popup.AddStaticHotkey(vdk::VK_F3);
    popup.StaticHotkeyPosition = 1;
    popup.Popup(10, 10);
    // The rows were given a caption in column 0 alone, so text in column 1, the
    // StaticHotkeyPosition, must come from the hotkey.
    EXPECT_FALSE(popup.Items()->FirstChildMenu()->Caption(1).isEmpty());
    Key(vdk::VK_F2);
    EXPECT_EQ(Selected(), "one");
    // Tab executes the selected row because it is the ExecuteKey. The row has no OnClick, so the
    // result shows in ClickedItem and the popup stays open for the next key.
    Key(vdk::VK_TAB);
    EXPECT_EQ(popup.ClickedItem(), popup.Items()->FirstChildMenu()->NextMenu());
    // The key of a folder row opens it after the delay with its first row selected.
    Key(vdk::VK_F3);
    TExMenuItem* folder = popup.Items()->LastChildMenu();
    EXPECT_TRUE(waitFor([&] { return folder->MenuVisible(); }));
    EXPECT_EQ(Selected(popup.LevelOf(folder)), "inner");
}

// The hint behind each row of a popup of typed abbreviations names the execute
// key, with the text after it only where there is one.
TEST_F(PopupFixture, TheExecuteKeyHintNamesTheKeyAndItsText)
{
    AddRows({"zero"});
    popup.SetShowInfo(false);
    // The suffix includes its leading blank and the parentheses, as it is put straight behind the
    // row's text. Enter as the execute key gives no hint at all.
    const struct {
        quint16 key;
        const char* after;
        const char* suffix;
    } cases[] = {
        {vdk::VK_TAB, "", " (Tab)"},
        {vdk::VK_TAB, "to insert", " (Tab to insert)"},
        {vdk::VK_RETURN, "", ""},
    };
    for (const auto& c : cases) {
        popup.ExecuteKey = c.key;
        popup.ExecuteKeyText = QString::fromLatin1(c.after);
        popup.Popup(10, 10, 0, 1);
        EXPECT_EQ(RowSuffix(&popup), QString::fromLatin1(c.suffix)) << c.key << " " << c.after;
        popup.Hide(0);
    }
}

TEST_F(PopupFixture, ScrollsLongListsByRowPageAndEnds)
{
    QStringList texts;
    // Zero-padded numbers keep all captions the same length, such as "row 04".
    for (int i = 0; i < 20; ++i)
        texts << QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0'));
    AddRows(texts);
    popup.MaxItems = 5;
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    EXPECT_EQ(root->Rows().size(), 5);
    EXPECT_TRUE(root->ScrollButtonsVisible());
    EXPECT_FALSE(root->UpEnabled());
    EXPECT_TRUE(root->DownEnabled());
    const int rowHeight = RowHeight(&popup, popup.Items()->FirstChildMenu());
    // 4 pixels of frame, five rows, and 20 for the two scroll buttons together.
    EXPECT_EQ(root->ClientSize().height(), 4 + 5 * rowHeight + 20);

    Key(vdk::VK_END);
    EXPECT_EQ(Selected(), "row 19");
    EXPECT_TRUE(root->UpEnabled());
    EXPECT_FALSE(root->DownEnabled());
    Key(vdk::VK_HOME);
    EXPECT_EQ(Selected(), "row 00");
    // A page is one row less than the window, so one row stays in view: from row 00 to 04, then
    // 08, and Page Up goes back to 04.
    Key(vdk::VK_NEXT);
    EXPECT_EQ(Selected(), "row 04");
    Key(vdk::VK_NEXT);
    EXPECT_EQ(Selected(), "row 08");
    Key(vdk::VK_PRIOR);
    EXPECT_EQ(Selected(), "row 04");
    // Ctrl with Down moves two rows, from 04 to 06.
    Key(vdk::VK_DOWN, Qt::ControlModifier);
    EXPECT_EQ(Selected(), "row 06");
    // Thirteen steps go from row 06 to row 19, and the fourteenth wraps to row 00.
    for (int i = 0; i < 14; ++i)
        Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "row 00") << "scrolls down to the end, then wraps";
    EXPECT_EQ(root->Rows().first()->GetFullCaption(0), "row 00");

    // Shift on the down button jumps to the last row at once.
    const int downY = root->RowTop(TExPopupLevel::TList::Main, 5) + 2;
    root->MousePress({20, downY}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "row 19");
}

// A long list scrolls by the wheel, and by resting the pointer on an arrow
// until it is moved off it, as a user does with a folder of hundreds of phrases.
TEST_F(PopupFixture, ScrollsByTheWheelAndByHoverOnItsArrows)
{
    QStringList texts;
    // Three digits with leading zeros make text order equal to row order, which the comparisons
    // with >= below rely on.
    for (int i = 0; i < 200; ++i)
        texts << QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0'));
    AddRows(texts);
    popup.MaxItems = 5;
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    QWidget* form = root->Form();
    const auto first = [&] { return root->Rows().first()->GetFullCaption(0); };
    // Sends a real wheel event to the window, over its second row, so the window's own event
    // handling is tested too. A negative delta turns towards the end of the list.
    const auto wheel = [&](int delta) {
        const QPoint at(20, root->RowTop(TExPopupLevel::TList::Main, 1) + 2);
        QWheelEvent ev(at, form->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form, &ev);
    };
    // Moves the pointer without a button held, through the window's event handling. Scrolling then
    // depends on the timer, not on more moves.
    const auto hover = [&](const QPoint& at) {
        QMouseEvent ev(QEvent::MouseMove, at, form->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &ev);
    };
    // Rows per notch is a setting of the platform, so the expected rows are multiples of it and
    // not fixed numbers.
    const int lines = QApplication::wheelScrollLines();
    struct TTurn {
        int delta;
        int firstRow;
    };
    // One notch is 120. With 3 lines per notch the first row goes 0, 3, 9; a half notch of 60
    // changes nothing yet, and the second half completes a notch to reach 12. A turn of 360 goes
    // back three notches to 3, and the last one, 50 notches up, stops at row 0.
    for (const TTurn& t : {TTurn{-120, lines}, TTurn{-240, 3 * lines}, TTurn{-60, 3 * lines}, TTurn{-60, 4 * lines},
                           TTurn{360, lines}, TTurn{120 * 50, 0}}) {
        wheel(t.delta);
        EXPECT_EQ(first(), texts.at(t.firstRow)) << "after a turn of " << t.delta;
    }

    const QPoint down(20, root->RowTop(TExPopupLevel::TList::Main, 5) + 2);
    const QPoint onRow(20, root->RowTop(TExPopupLevel::TList::Main, 2) + 2);
    // The pointer starts on a row and then enters the arrow, so the arrow sees it arrive as it
    // would from a user.
    hover(onRow);
    hover(onRow + QPoint(5, 5));
    hover(down);
    hover(down + QPoint(1, 0));
    EXPECT_TRUE(waitFor([&] { return first() >= texts.at(10); })) << "resting on the down arrow scrolls";
    hover(onRow);
    const QString stopped = first();
    // Keeps events running for a while after leaving the arrow. If the scroll timer were still
    // active, the first row would differ from the one noted before.
    Settle(100);
    EXPECT_EQ(first(), stopped) << "moving off the arrow stops";
    EXPECT_LT(stopped, texts.at(199));
    // A height of 6 pixels lies on the up button, just below the top frame.
    hover(QPoint(20, 4 + 2));
    hover(QPoint(24, 4 + 3));
    EXPECT_TRUE(waitFor([&] { return first() == texts.at(0); })) << "the up arrow scrolls back to the top";
}

// A menu that holds the pointer gets every wheel turn in its first window: the
// turn scrolls the long folder the pointer rests on, as in the tray menu.
TEST_F(PopupFixture, TheWheelScrollsTheLevelUnderThePointer)
{
    QStringList texts;
    for (int i = 0; i < 200; ++i)
        texts << QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0'));
    popup.Items()->Add(Folder(QStringLiteral("long"), texts));
    AddRows({"leaf"});
    popup.MaxItems = 5;
    popup.Popup(10, 10);
    // Right opens the first folder, so the long submenu is the current level while the root stays
    // open beside it.
    Key(vdk::VK_RIGHT);
    TExMenuItem* folder = popup.Items()->FirstChildMenu();
    ASSERT_TRUE(folder->MenuVisible());
    TExPopupLevel* root = Root();
    TExPopupLevel* sub = popup.LevelOf(folder);
    ASSERT_NE(sub, nullptr);
    const QRect subRect = sub->Form()->geometry();
    const auto first = [&] { return sub->Rows().first()->GetFullCaption(0); };
    const int lines = QApplication::wheelScrollLines();
    struct TTurn {
        const char* where;
        QPoint global;
        int firstRow; // of the long folder, after the turn
    };
    // The turns add up over the table. With 3 lines per notch the long folder starts at row 3
    // after the first. The root's two rows have nothing to scroll, so it stays at 3 after the
    // second. Outside all levels the turn goes to the current one and gives 6.
    const TTurn turns[] = {
        {"over the long folder", subRect.center(), lines},
        {"over the short first level", root->Form()->geometry().topLeft() + QPoint(5, 5), lines},
        {"outside every level: the current one", subRect.bottomRight() + QPoint(200, 200), 2 * lines},
    };
    for (const TTurn& t : turns) {
        // Each event goes to the root window, wherever the pointer is. The local position is
        // mapped from the global one, so it can lie outside the root, and the popup has to find
        // the level itself.
        QWheelEvent ev(root->Form()->mapFromGlobal(t.global), t.global, QPoint(), QPoint(0, -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(root->Form(), &ev);
        EXPECT_EQ(first(), texts.at(t.firstRow)) << t.where;
        EXPECT_TRUE(folder->MenuVisible()) << t.where;
    }
}

// A menu holding the keyboard and the pointer gets the user's press elsewhere:
// it closes, also where losing the focus alone leaves it open.
TEST_F(PopupFixture, APressOutsideClosesAMenuThatHoldsTheKeyboard)
{
    AddRows({"one", "two"});
    // With a grab, a press outside is a deactivation, reason 0, when HideOnDeactivate is on. With
    // the flag off, reason 0 would leave the root open, so the popup closes with reason 2 instead.
    const struct {
        TExPopupMenu::TKeyboard keyboard;
        bool hideOnDeactivate;
        QStringList hidden; // the reasons told
    } rows[] = {
        {TExPopupMenu::TKeyboard::Grab, true, {"0"}},
        {TExPopupMenu::TKeyboard::Grab, false, {"2"}},
        {TExPopupMenu::TKeyboard::FromHook, false, {}}, // the press went to the window under it
    };
    for (const auto& row : rows) {
        hides.clear();
        popup.Keyboard = row.keyboard;
        popup.HideOnDeactivate = row.hideOnDeactivate;
        popup.Popup(10, 10);
        const QRect shown = Root()->Form()->geometry();
        // 50 pixels beyond the bottom right corner is outside the window. The position is a global
        // one.
        popup.RouteMouse(QEvent::MouseButtonPress, shown.bottomRight() + QPoint(50, 50), Qt::LeftButton,
                         Qt::LeftButton, {});
        EXPECT_EQ(hides, row.hidden);
        EXPECT_EQ(popup.PopupVisible(), row.hidden.isEmpty());
        // Closes the popup the last row leaves open. That adds a reason to hides, which is why
        // each pass begins by clearing it.
        popup.Hide(2);
    }
}

TEST_F(PopupFixture, FirstLetterJumpsCycleThroughMatchingRows)
{
    AddRows({"apple", "Banana", "avocado", "cherry", "Apricot"});
    popup.Popup(10, 10);
    // Case is ignored and the search starts after the selected row: "apple", "avocado", "Apricot",
    // then around to "apple". A letter no row starts with keeps the selection. DoChar returns
    // false for these jumps, while a letter taken by quick search gives true.
    const struct {
        QChar ch;
        const char* selected;
    } steps[] = {{'a', "apple"}, {'A', "avocado"}, {'a', "Apricot"}, {'a', "apple"}, {'b', "Banana"},
                 {'x', "Banana"}};
    for (const auto& s : steps) {
        EXPECT_FALSE(popup.DoChar(s.ch));
        EXPECT_EQ(Selected(), s.selected) << QString(s.ch).toStdString();
    }
}

TEST_F(PopupFixture, QuickSearchFiltersShowsItsFrameAndComesBack)
{
    AddRows({"alpha", "beta", "gamma", "alphabet"});
    popup.Items()->StaticAdd(Row(QStringLiteral("static")));
    // With a count of 0 even this list of four rows gets quick search, as checked after opening;
    // otherwise letters would be first-letter jumps.
    popup.SetQuickSearchCount(0);
    popup.QuickSearchMenuText = true;
    // Lets the typed text match inside a caption, so "lp" finds "alpha" and "alphabet".
    popup.QuickSearchMustStart = false;
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    EXPECT_TRUE(popup.Items()->QuickSearchEnabled);
    // One static row was added, yet there are two, as the level puts a separator in front.
    EXPECT_EQ(root->StaticRows().size(), 2); // the separator above the static row

    EXPECT_FALSE(popup.DoChar('x')) << "a letter no row contains is not added";
    EXPECT_EQ(root->QuickSearchText(), QString());
    EXPECT_TRUE(popup.DoChar('l'));
    EXPECT_TRUE(popup.DoChar('p'));
    // The list keeps its old picture until the 100 ms timer.
    EXPECT_EQ(root->Rows().size(), 4);
    EXPECT_TRUE(waitFor([&] { return root->Rows().size() == 2; }));
    EXPECT_EQ(Shown(root), QStringList({"alpha", "alphabet"}));
    EXPECT_TRUE(root->StaticRows().isEmpty()) << "the static rows hide while searching";
    // Filtering selects the first match by itself, so Enter can follow the typing directly.
    EXPECT_EQ(Selected(), "alpha");
    EXPECT_TRUE(popup.QuickSearchActive());

    // Character 8 is Backspace. Two of them remove "lp" letter by letter, and the full list and
    // the static rows return once the text is empty.
    EXPECT_TRUE(popup.DoChar(QChar(8)));
    EXPECT_TRUE(popup.DoChar(QChar(8)));
    EXPECT_TRUE(waitFor([&] { return root->Rows().size() == 4; }));
    EXPECT_FALSE(root->StaticRows().isEmpty());
    EXPECT_FALSE(popup.QuickSearchActive());

    // Esc clears a search first, then closes.
    popup.DoChar('g');
    Key(vdk::VK_ESCAPE);
    EXPECT_TRUE(popup.PopupVisible());
    EXPECT_EQ(root->QuickSearchText(), QString());
    Key(vdk::VK_ESCAPE);
    EXPECT_FALSE(popup.PopupVisible());
}

TEST_F(PopupFixture, RecursiveQuickSearchExecutesTheModelItemAndDropsItsCopies)
{
    popup.Items()->Add(Folder(QStringLiteral("letters"), {"dear sir", "dear madam"}));
    popup.Items()->Add(Folder(QStringLiteral("notes"), {"shopping"}));
    AddRows({"daily"});
    popup.SetQuickSearchCount(0);
    popup.QuickSearchMenuText = true;
    popup.QuickSearchRecursive = true;
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    popup.DoChar('d');
    popup.DoChar('e');
    EXPECT_TRUE(waitFor([&] { return Shown(root) == QStringList({"dear sir", "dear madam"}); }))
        << Shown(root).join(",").toStdString();
    // The three top items are still there, and the two matches from inside "letters" were added
    // beside them as copies. The window shows the matches alone.
    EXPECT_EQ(popup.Items()->ChildCount(), 5);
    // Taken from the model's folder, not from the visible rows, to tell the original from its
    // copy.
    TExMenuItem* original = popup.Items()->FirstChildMenu()->FirstChildMenu();
    Key(vdk::VK_RETURN);
    // Enter was pressed on a copy, but the popup reports the original. The copy goes away with the
    // filter, so a pointer to it would not last.
    EXPECT_EQ(popup.ClickedItem(), original);

    popup.ResetAllFilters();
    EXPECT_EQ(popup.Items()->ChildCount(), 3);
    EXPECT_EQ(popup.ClickedItem(), original);
    EXPECT_EQ(Shown(root), QStringList({"letters", "notes", "daily"}));

    // A search that leaves a single folder opens it.
    popup.DoChar('n');
    EXPECT_TRUE(waitFor([&] { return popup.Items()->FirstChildMenu()->NextMenu()->MenuVisible(); }));
    popup.Hide(2);
    // Hiding must leave no search copies in the model, or they would appear as real rows at the
    // next opening.
    EXPECT_EQ(popup.Items()->ChildCount(), 3);
}

// PopupModal blocks in its own event loop, so the keys are scheduled with a timer before the call
// and arrive while it waits.
TEST_F(PopupFixture, ModalPopupReturnsTheChosenItemOrNothing)
{
    AddRows({"first", "second"});
    popup.Keyboard = TExPopupMenu::TKeyboard::Auto;
    QTimer::singleShot(20, [&] {
        // A modal popup opens with its first row selected, so one Down leads to "second", and
        // Enter alone, further down, picks "first".
        popup.DoKey(vdk::VK_DOWN);
        popup.DoKey(vdk::VK_RETURN);
    });
    TExMenuItem* chosen = popup.PopupModal(10, 10);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetFullCaption(0), "second");
    EXPECT_FALSE(popup.PopupVisible());

    QTimer::singleShot(20, [&] { popup.DoKey(vdk::VK_ESCAPE); });
    EXPECT_EQ(popup.PopupModal(10, 10), nullptr);

    // Without HideOnSelect the popup still ends with the call.
    popup.HideOnSelect = false;
    QTimer::singleShot(20, [&] { popup.DoKey(vdk::VK_RETURN); });
    chosen = popup.PopupModal(10, 10);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetFullCaption(0), "first");
    EXPECT_FALSE(popup.PopupVisible());
    EXPECT_FALSE(popup.Items()->MenuVisible());
    // The count of open popups is shared by all popups, so each modal call must bring it back to
    // zero.
    EXPECT_EQ(PopupSettings().OpenPopupCount, 0);
}

TEST_F(PopupFixture, PositionModesAndTheNoOverlapRectangle)
{
    AddRows({"one"});
    // The second monitor is left of the primary, so its x coordinates are negative.
    popup.Monitors = [] { return QList<QRect>{QRect(0, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)}; };
    // In mode 4 the popup opens at PopupFixedX and PopupFixedY, and the point passed to Popup is
    // not used.
    popup.SetPopupPositionMode(4);
    popup.PopupFixedX = 5000;
    popup.PopupFixedY = 5000;
    popup.Popup(300, 300);
    EXPECT_EQ(popup.PopupPosition(), QPoint(0, 0)) << "outside every monitor: primary's corner";
    // -600 is inside the left monitor, which runs from -1280 to -1, so the negative position is
    // kept.
    popup.PopupFixedX = -600;
    popup.PopupFixedY = 40;
    popup.Popup(300, 300);
    EXPECT_EQ(Root()->Form()->geometry().topLeft(), QPoint(-600, 40));

    // The index 4 is not taken over; the value stays 0.
    popup.SetCapIndex(4);
    EXPECT_EQ(popup.CapIndex(), 0);
    popup.SetPopupPositionMode(0);
    // The rectangle keeps its left edge at 100, but its width of 50 is replaced by 2560, as wide
    // as both monitors together.
    popup.SetNoOverlapRect(QRect(100, 200, 50, 20));
    EXPECT_EQ(popup.NoOverlapRect().right() + 1, 100 + 2560);
    popup.SetUseNoOverlapRect(true);
    // The rectangle covers y 200 to 219, so a popup at 220 touches it without overlapping and is
    // not moved.
    popup.Popup(100, 220);
    EXPECT_EQ(Root()->Form()->geometry().top(), 220);
    // Choosing the fixed position switches the no-overlap rule off again.
    popup.SetPopupPositionMode(4);
    EXPECT_FALSE(popup.UseNoOverlapRect());
}

TEST(PopupRows, MetricsFollowFontImagesAndColumns)
{
    TExPopupMenu popup;
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the measurements independent of the screen's resolution.
    font.setPixelSize(12);
    popup.CustomFont = true;
    popup.SetTextFont(font);
    auto* text = Row(QStringLiteral("Text"));
    // An empty caption makes the row a separator: 8 pixels high, and 1 pixel wide in a text
    // column.
    auto* separator = Row(QString());
    popup.Items()->Add(text);
    popup.Items()->Add(separator);
    EXPECT_EQ(RowHeight(&popup, separator), 8);
    EXPECT_EQ(RowHeight(&popup, text), QFontMetrics(RowFont(&popup, text, false)).height() + 9);

    TRowMetrics metrics;
    EXPECT_EQ(ColumnWidth(&popup, text, 4, metrics), 15) << "column 4 keeps room for the arrow";
    EXPECT_EQ(ColumnWidth(&popup, separator, 0, metrics), 1);
    // Kept as the base for the width with an image. The 16 in the next check is the padding around
    // the text.
    const int plain = ColumnWidth(&popup, text, 0, metrics);
    EXPECT_EQ(plain, TextWidth(RowFont(&popup, text, false), QStringLiteral("Text")) + 16);
    // The popup font's style reaches the rows, selected or not.
    font.setItalic(true);
    popup.SetTextFont(font);
    EXPECT_TRUE(RowFont(&popup, text, false).italic());
    EXPECT_TRUE(RowFont(&popup, text, true).italic());
    EXPECT_FALSE(RowFont(&popup, text, false).bold());
    // The style must be upright again before the image checks, as "plain" was measured without
    // italics.
    font.setItalic(false);
    popup.SetTextFont(font);

    QPixmap image(16, 16);
    image.fill(Qt::red);
    popup.SetImageList({image});
    text->SetImageIndexNormal(0);
    // The height now follows the image: 16 pixels and 4 more.
    EXPECT_EQ(RowHeight(&popup, text), 20);
    // The padding grows from 16 to 36, so the image adds 20 to the column, and the text starts 18
    // pixels in, 2 after the image.
    EXPECT_EQ(ColumnWidth(&popup, text, 0, metrics), plain - 16 + 36);
    EXPECT_EQ(metrics.textOffset, 18);
}

TEST(PopupRows, QuickSearchMarksEveryOccurrenceUnlessItMustStart)
{
    // Marks are positions counted from 1. In "Abc cab" the text "ab" is found at 1 and 6. With
    // case respected, "Ab" drops out and 6 remains; where the match must start the caption, 1
    // remains. "ca" occurs at 5 but not at the start, so it gives no mark.
    const struct {
        const char* caption;
        const char* text;
        bool mustStart, extended, caseSensitive;
        QList<int> marks;
    } cases[] = {
        {"Abc cab", "ab", false, false, false, {1, 6}},
        {"Abc cab", "ab", false, false, true, {6}},
        {"Abc cab", "ab", true, false, false, {1}},
        {"Abc cab", "ca", true, true, false, {}},
        {"Abc cab", "", false, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickSearchMarks(QString::fromLatin1(c.caption), QString::fromLatin1(c.text), c.mustStart,
                                   c.extended, c.caseSensitive),
                  c.marks)
            << c.caption << " / " << c.text;
}

TEST(PopupRows, PaintsSelectionSeparatorAndMarksIntoAnImage)
{
    TExPopupMenu popup;
    // Popup colours hold red in the lowest byte, the reverse of the usual RRGGBB, so 0x0000FF is
    // red. The pixel checks below confirm it.
    popup.SetHighlightColor(0, 0x0000FF); // red
    popup.SetBackgroundColor(0, 0x00FF00); // green
    auto* selected = Row(QStringLiteral("Selected"));
    auto* folder = Folder(QStringLiteral("Folder"), {"x"});
    auto* separator = Row(QStringLiteral("-"));
    auto* check = Row(QStringLiteral("Check"));
    check->SetCheckable(true);
    check->SetChecked(true);
    auto* disabled = Row(QStringLiteral("Disabled"));
    disabled->SetMenuEnabled(false);
    for (TExMenuItem* item : {selected, folder, separator, check, disabled})
        popup.Items()->Add(item);
    TRowMetrics metrics;
    // All rows are painted with the same metrics, so the level has to be measured first. Otherwise
    // the columns would have no common widths, and the image no width at all.
    MeasureLevel(&popup, popup.Items(), metrics);
    ASSERT_GT(metrics.Total(), 0);

    QImage image(metrics.Total(), 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int y = 0;
    QList<int> tops;
    for (TExMenuItem* item : {selected, folder, separator, check, disabled}) {
        TRowState state;
        state.rect = QRect(0, y, metrics.Total(), RowHeight(&popup, item));
        state.selected = item == selected;
        state.quickSearchText = QStringLiteral("el");
        PaintRow(painter, &popup, metrics, item, state);
        // Remembers where each row starts, so the pixel checks can address rows without knowing
        // the font's height.
        tops << y;
        y += state.rect.height();
    }
    painter.end();
    EXPECT_EQ(image.pixelColor(1, tops[0] + 1), QColor(255, 0, 0)) << "selected row in the highlight colour";
    EXPECT_EQ(image.pixelColor(1, tops[1] + 1), QColor(0, 255, 0)) << "other rows in the background colour";
    // The separator is 8 pixels high and (8 - 1) / 2 is 3 in whole numbers, so the line lies 3
    // pixels below the row's top.
    const int sepY = tops[2] + (8 - 1) / 2;
    EXPECT_EQ(image.pixelColor(10, sepY), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(10, sepY + 1), QColor(Qt::white));
    // Something was drawn besides the backgrounds: text, arrow and check mark.
    int inked = 0;
    // Counts the pixels of the folder's row that are not background green. The limit is low, so
    // the check does not depend on the exact shapes of the font.
    for (int x = 0; x < image.width(); ++x)
        for (int yy = tops[1]; yy < tops[2]; ++yy)
            if (image.pixelColor(x, yy) != QColor(0, 255, 0))
                ++inked;
    EXPECT_GT(inked, 10);

    // The rounded selection style paints the row background and the selection box only.
    TExPopupSettings& settings = PopupSettings();
    // A copy of the shared settings. It is put back before the checks, so that a failing one
    // cannot leave the rounded style on for other tests.
    const TExPopupSettings saved = settings;
    settings.VistaStyle = true;
    // The image starts with undefined pixels, so the colours read from it later must have been
    // painted by PaintRow.
    QImage vista(metrics.Total(), 40, QImage::Format_RGB32);
    QPainter vistaPainter(&vista);
    TRowState row;
    row.rect = QRect(0, 0, metrics.Total(), 40);
    row.selected = true;
    PaintRow(vistaPainter, &popup, metrics, disabled, row);
    vistaPainter.end();
    settings = saved;
    // The corner is outside the rounded box and shows the row's background; (3, 20) is inside the
    // box.
    EXPECT_EQ(vista.pixelColor(0, 0), ToQColor(saved.VistaSelBackColor));
    EXPECT_EQ(vista.pixelColor(3, 20), ToQColor(saved.VistaSelRectBackColor));

    // The whole level paints through its window without trouble.
    popup.Monitors = [] { return QList<QRect>{kMonitor}; };
    popup.Keyboard = TExPopupMenu::TKeyboard::FromHook;
    popup.SetInfoMessage(QStringLiteral("Press %s to insert"));
    popup.Popup(10, 10);
    TExPopupLevel* root = popup.LevelOf(popup.Items());
    EXPECT_GE(root->ClientSize().width(), 100);
    QImage level(root->ClientSize(), QImage::Format_RGB32);
    QPainter levelPainter(&level);
    // No pixel is compared here: the step passes when the whole level, message included, paints to
    // the end.
    root->Paint(levelPainter);
}

TEST_F(PopupFixture, AnOpenSubmenuOfACopiedFolderClosesBeforeTheCopyGoes)
{
    // Two folders deep, so the search finds both a row and the folder that contains it, and the
    // folder's copy can be opened.
    TExMenuItem* letters = Folder(QStringLiteral("letters"), {});
    letters->Add(Folder(QStringLiteral("deep"), {"deeper row"}));
    popup.Items()->Add(letters);
    AddRows({"other"});
    popup.SetQuickSearchCount(0);
    popup.QuickSearchMenuText = true;
    popup.QuickSearchRecursive = true;
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    for (QChar ch : QStringLiteral("dee"))
        popup.DoChar(ch);
    EXPECT_TRUE(waitFor([&] { return Shown(root) == QStringList({"deeper row", "deep"}); }))
        << Shown(root).join(",").toStdString();
    // The selected match "deeper row" is a leaf, so Right goes on to the next folder, the copy of
    // "deep". Copies are added behind the model's own items, which makes it the last child.
    Key(vdk::VK_RIGHT);
    TExMenuItem* copy = popup.Items()->LastChildMenu();
    ASSERT_TRUE(copy->MenuVisible());
    ASSERT_EQ(popup.CurrentMenu(), copy);

    // The copy is the current menu when the filter drops it. Its submenu must close first and the
    // root become current, or the popup would hold a pointer to a removed item. The Down key
    // afterwards shows that the popup still works.
    popup.ResetAllFilters();
    EXPECT_EQ(popup.Items()->ChildCount(), 2);
    EXPECT_EQ(popup.CurrentMenu(), popup.Items());
    EXPECT_EQ(Shown(root), QStringList({"letters", "other"}));
    Key(vdk::VK_DOWN);
    EXPECT_EQ(Selected(), "letters");
}

TEST_F(PopupFixture, ItemHintShowsTheHintCutToItsLength)
{
    auto* row = Row(QStringLiteral("with a hint"));
    row->Hint = QString(50, QLatin1Char('h'));
    popup.Items()->Add(row);
    popup.HintLength = 10;
    popup.SetShowItemHints(true);
    popup.SetHintDelay(0);
    popup.Popup(10, 10);
    Key(vdk::VK_DOWN);
    QLabel* hint = nullptr;
    // The popup gives no access to its hint window, so this looks for a visible top-level QLabel.
    // It relies on no other such label being open in the test program.
    EXPECT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
                hint = label;
        return hint != nullptr;
    }));
    ASSERT_NE(hint, nullptr);
    // The limit of 10 includes the ellipsis: 9 letters and U+2026.
    EXPECT_EQ(hint->text(), QString(9, QLatin1Char('h')) + QChar(0x2026));
    // right() + 1 is the outer edge of the window, and the hint keeps a gap of 6 pixels.
    EXPECT_EQ(hint->x(), Root()->Form()->geometry().right() + 1 + 6);
    popup.Hide(2);
    // The label is read after the popup has closed, so Hide must hide it and not delete it on the
    // spot.
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(PopupFixture, ArrowKeysStepBetweenRowsAndStaticRows)
{
    AddRows({"one", "two"});
    QStringList clicked;
    popup.Items()->StaticAdd(NewExMenuItem(0, QStringLiteral("Settings"), false, false, true, vdkcolor::clMenu,
                                           [&](TExMenuItem* item) { clicked << item->GetFullCaption(0); },
                                           nullptr, {}, {}));
    popup.Popup(10, 10);
    TExPopupLevel* root = Root();
    // Static rows take part in the same cycle: Down goes from the last row to "Settings" and on to
    // "one", and Up runs the same way back.
    const struct {
        quint16 key;
        const char* selected;
    } steps[] = {{vdk::VK_DOWN, "one"}, {vdk::VK_DOWN, "two"}, {vdk::VK_DOWN, "Settings"}, {vdk::VK_DOWN, "one"},
                 {vdk::VK_UP, "Settings"}, {vdk::VK_UP, "two"}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Selected(), step.selected);
    }
    Key(vdk::VK_DOWN);
    // Index 0 is the separator the level puts in front, so "Settings" has index 1 although one
    // static row was added.
    EXPECT_EQ(root->SelectedStaticRow(), 1) << "the separator above the static rows is skipped";
    // Enter on a static row runs its handler and closes the popup just as on an ordinary row.
    Key(vdk::VK_RETURN);
    EXPECT_EQ(clicked, QStringList({"Settings"}));
    EXPECT_FALSE(popup.PopupVisible());
}
