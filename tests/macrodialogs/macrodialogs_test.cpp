// The macro menu, the macro popup, the launcher and the parameter dialogs:
// menus as trees of tags, option reading, escaping and stacking as tables, and
// every dialog round-tripping the macro texts it is given.
#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDialogRules.h"
#include "macros/dialogs/MacroDlgCalc.h"
#include "macros/dialogs/MacroDlgForms.h"
#include "macros/dialogs/MacroDlgMail.h"
#include "macros/dialogs/MacroDlgPrograms.h"
#include "macros/dialogs/MacroDlgText.h"
#include "macros/dialogs/MacroDlgValues.h"
#include "macros/dialogs/MacroDlgVariables.h"
#include "macros/dialogs/MacroDlgWaits.h"
#include "macros/dialogs/MacroInsertDialog.h"
#include "macros/dialogs/MacroMenu.h"
#include "macros/dialogs/MacroPopup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QButtonGroup>
#include <QLineEdit>
#include <QDateEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QAbstractButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vdkmacro;

// GoogleTest finds PrintTo through the namespace of its argument, so the function has to live
// where QString does, also when Qt is built with a namespace of its own. Failures then show
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// "#0 #11 >1600[...]" style: commands as numbers, submenus as ">n[...]", separators "-".
QString Describe(const QList<TMacroMenuEntry>& entries)
{
    // Nested entries are described by the same function, so one string shows a whole branch. A
    // command may have children too: command 5 with its attributes reads "5[a0 a1 ...]", without
    // the ">" of a submenu.
    QStringList parts;
    for (const TMacroMenuEntry& e : entries) {
        switch (e.Type) {
        case TMacroMenuEntry::Command:
            parts << (e.Children.isEmpty() ? QString::number(e.Id)
                                           : QString::number(e.Id) + QLatin1Char('[') + Describe(e.Children) + QLatin1Char(']'));
            break;
        case TMacroMenuEntry::Submenu:
            parts << QLatin1Char('>') + QString::number(e.Id) + QLatin1Char('[') + Describe(e.Children) + QLatin1Char(']');
            break;
        case TMacroMenuEntry::Separator: parts << QStringLiteral("-"); break;
        case TMacroMenuEntry::LdapAttribute: parts << QLatin1Char('a') + QString::number(e.Id); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Searches depth first and also below commands that have children. The pointer leads into the
// given list, so the list must outlive it.
const TMacroMenuEntry* FindSubmenu(const QList<TMacroMenuEntry>& entries, int id)
{
    for (const TMacroMenuEntry& e : entries) {
        if (e.Type == TMacroMenuEntry::Submenu && e.Id == id)
            return &e;
        if (const TMacroMenuEntry* inner = FindSubmenu(e.Children, id))
            return inner;
    }
    return nullptr;
}

// A mask has one bit per kind; this one has every bit of kAllMacroKinds but the given one.
unsigned Without(unsigned kind)
{
    return kAllMacroKinds & ~(1u << kind);
}

} // namespace

TEST(MacroMenu, TopLevelOrderAndFiltering)
{
    const QList<TMacroMenuEntry> all = MacroMenuTree(kAllMacroKinds, false);
    QStringList top;
    for (const TMacroMenuEntry& e : all)
        top << (e.Type == TMacroMenuEntry::Submenu ? QLatin1Char('>') + QString::number(e.Id)
                : e.Type == TMacroMenuEntry::Separator ? QStringLiteral("-")
                                                       : QString::number(e.Id));
    EXPECT_EQ(top.join(QLatin1Char(' ')), QStringLiteral("0 11 10 - >1600 >1623 >1622 >1198 >1626 >1199 >1620"));

    // Separators are expected exactly where the tree has them, also two in a row or one at the
    // end, as in "6 21 - 18 19 20 - 23 -". Leaving out a kind can remove a whole submenu, as for
    // 1600 without form elements, or thin out its entries, as for 1198 without actions.
    struct Case {
        unsigned allowed;
        bool hidden;
        int submenu;
        const char* expected; // the submenu's entries; "absent" when left out
    } cases[] = {
        {kAllMacroKinds, false, 1600, "41 42 43 - 44 45 46 47"},
        {kAllMacroKinds, true, 1600, "41 42 43 - 44 45 46 47"},
        {Without(mtFormElement), false, 1600, "absent"},
        {Without(mtAction), false, 1199, "absent"},
        {Without(mtAction), false, 1624, "absent"},
        {kAllMacroKinds, false, 1626, "76 22 - - 5[a0 a1 a2 a3 a4 a5 a6 - a7]"},
        {kAllMacroKinds, false, 1199, "6 21 - 18 19 20 - 23 -"},
        {Without(mtAction), false, 1198, "7 - 8"},
        {kFieldMacroKinds, false, 1621, "2 - 49"},
    };
    for (const Case& c : cases) {
        const QList<TMacroMenuEntry> tree = MacroMenuTree(c.allowed, c.hidden);
        const TMacroMenuEntry* sub = FindSubmenu(tree, c.submenu);
        // A submenu left out of the tree is told apart from one that is there but empty, which
        // would give an empty string.
        const QString got = sub ? Describe(sub->Children) : QStringLiteral("absent");
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.submenu << " hidden " << c.hidden << " allowed " << c.allowed;
    }
}

TEST(MacroMenu, BuildsActionsTaggedAndWiredToTheHandlers)
{
    QMenu menu;
    // Starts at -1 because 0 is a valid tag, so a handler that was not called cannot pass for one
    // that was.
    int command = -1, ldap = -1;
    TMacroMenuHandlers handlers{[&](int i) { command = i; }, [&](int p) { ldap = p; }};
    for (int round = 0; round < 2; ++round) // a second build replaces the first
        BuildMacroMenu(&menu, kAllMacroKinds, handlers, false);
    // Eleven is the number of top-level entries, separator included. Had the second build added to
    // the first, there would be 22.
    ASSERT_EQ(menu.actions().size(), 11);
    EXPECT_EQ(menu.actions()[0]->data().toInt(), 0);
    EXPECT_TRUE(menu.actions()[3]->isSeparator());
    EXPECT_EQ(menu.actions()[3]->data().toInt(), kMacroMenuSeparatorTag);
    menu.actions()[1]->trigger();
    EXPECT_EQ(command, 11);
    QMenu* web = menu.actions()[8]->menu();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(menu.actions()[8]->data().toInt(), 1626);
    QMenu* directory = web->actions().last()->menu();
    ASSERT_NE(directory, nullptr);
    // Index 8 is the entry after the separator, the one the tree describes as a7. The handler
    // receives 8, which equals the action's place in the menu with the separator counted.
    directory->actions()[8]->trigger();
    EXPECT_EQ(ldap, 8);
}

TEST(MacroDialogRules, ReadsOptionsBackwardsPastNestedMacros)
{
    // Raw keeps blanks that belong to the value: "-hint  two blanks" gives " two blanks", with one
    // blank taken as the divider. The mail options use the default, where "-to  a  " gives "a".
    const QList<TDialogOption> edit = {{"-text", TOptionValue::Raw}, {"-hint", TOptionValue::Raw},
                                       {"-def", TOptionValue::Raw}};
    const QList<TDialogOption> mail = {{"-to"}, {"-cc"}, {"-bcc"}, {"-subject"}, {"-body"}};
    // Values come in the order of the option list, with an empty string for an option not found,
    // and rest is what stands before the first option. A "-def" inside {#...} is part of the
    // value. An option needs no blank before it, so "well-to-do" splits into subject "well" and
    // recipient "do". When an option occurs twice, the value of the first one stays.
    struct Case {
        QString text;
        QList<TDialogOption> options;
        QStringList values;
        QString rest;
    } cases[] = {
        {"-text Name {#input -def Joe} -hint x", edit, {"Name {#input -def Joe}", "x", ""}, ""},
        {"-TEXT Hello", edit, {"Hello", "", ""}, ""},
        {"-hint first -hint second", edit, {"", "first", ""}, ""},
        {"-subject well-to-do", mail, {"do", "", "", "well", ""}, ""},
        {"lead -to  a  ", mail, {"a", "", "", "", ""}, "lead "},
        {"x \\\\\\} -to a", mail, {"a", "", "", "", ""}, "x \\\\\\} "},
        {"-hint  two blanks", edit, {"", " two blanks", ""}, ""},
    };
    for (const Case& c : cases) {
        const TDialogOptionsRead read = ReadDialogOptions(c.text, c.options);
        EXPECT_EQ(read.Values, c.values) << qPrintable(c.text);
        EXPECT_EQ(read.Rest, c.rest) << qPrintable(c.text);
    }
}

TEST(MacroDialogRules, SingleQuotesProtectFormValues)
{
    const QList<TDialogOption> options = {{"-text", TOptionValue::Raw}, {"-def", TOptionValue::Raw}};
    // The quotes shield the "-def" inside the value from being read as an option, and they are
    // gone from the value that comes back.
    const TDialogOptionsRead read = ReadDialogOptions("-text 'Use -def here' -def x", options, false, true);
    EXPECT_EQ(read.Values, QStringList({"Use -def here", "x"}));
    struct Case {
        // Quotes are added when the value holds an option name or an apostrophe. Plain and empty
        // values stay as they are, so ordinary macro texts do not change.
        QString value, written;
    } cases[] = {{"plain", "plain"}, {"Use -def here", "'Use -def here'"}, {"it's", "'it's'"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(QuoteFormValue(c.value), c.written) << qPrintable(c.value);
}

TEST(MacroDialogRules, EscapesWhatWouldEndOrOpenTheMacro)
{
    // Six backslashes in these literals are three in the text. A complete {#...} is a nested macro
    // and stays; a closing brace without a partner would end the macro and an unclosed "{#" would
    // open one, so those are escaped. A lone "{" without # means nothing special, which is why
    // "{x}" changes at its end alone.
    struct Case {
        QString typed, written;
    } cases[] = {
        {"plain", "plain"},
        {"a}b", "a\\\\\\}b"},
        {"{#input -def x}", "{#input -def x}"},
        {"open {#only", "open \\\\\\{#only"},
        {"{#a} } {#b", "{#a} \\\\\\} \\\\\\{#b"},
        {"{x}", "{x\\\\\\}"},
        {"C:\\dir\\", "C:\\dir\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeMacroValue(c.typed), c.written) << qPrintable(c.typed);
        // Also holds for values that were not changed, such as the path with its backslashes:
        // unescaping must not eat them.
        EXPECT_EQ(UnescapeMacroValue(EscapeMacroValue(c.typed)), c.typed) << qPrintable(c.typed);
    }
}

namespace {
// A parameter dialog with rows of known heights, laid out as every macro dialog is.
class TRowProbe : public TMacroInsertDialog {
public:
    // The height is set before the row is handed over. A growing row gets a minimum height and may
    // become taller, any other is fixed. The dialog owns the widgets as their parent; Rows just
    // remembers them in the order added.
    void Add(TStackRow::TRole role, int height, bool grows)
    {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("Row%1").arg(Rows.size()));
        row->setMinimumHeight(height);
        if (!grows)
            row->setFixedHeight(height);
        AddRow(row, role, grows);
        Rows.append(row);
    }
    using TMacroInsertDialog::SetResizable;
    QString GetParameters() override { return {}; }
    void SetParameters(const QString&) override {}
    QList<QWidget*> Rows;
};
} // namespace

TEST(MacroDialogRules, LaysRowsOutWithTheSharedGaps)
{
    using R = TStackRow;
    struct Row {
        R::TRole role;
        int height;
        bool grows = false;
    };
    // The numbers follow from a margin of 12 and the gaps between roles. First case: the tip ends
    // at 12 + 30 = 42, the field starts 18 lower at 60 and ends at 80, and the buttons follow 12
    // lower at 92. After a label the gap is 6, as in 12 + 15 + 6 = 33, and between a field and the
    // next label it is 12.
    struct Case {
        QList<Row> rows;
        bool grown; // the user makes a resizable dialog taller: the growing rows take the room
        QList<int> tops, heights;
        int buttonsTop;
    } cases[] = {
        {{{R::Tip, 30}, {R::Field, 20}}, false, {12, 60}, {30, 20}, 92},
        {{{R::Label, 15}, {R::Field, 20}, {R::Label, 15}, {R::Field, 20}}, false, {12, 33, 65, 86}, {15, 20, 15, 20}, 118},
        {{{R::Label, 10}, {R::Field, 20, true}}, true, {12, 28}, {10, 120}, 160},
    };
    for (const Case& c : cases) {
        TRowProbe dialog;
        for (const Row& row : c.rows)
            dialog.Add(row.role, row.height, row.grows);
        dialog.SetResizable(c.grown);
        dialog.show();
        QWidget* buttons = dialog.findChild<QWidget*>(QStringLiteral("ButtonRow"));
        ASSERT_NE(buttons, nullptr);
        // Made just tall enough to put the buttons at 160 with 12 below them. The label takes 12
        // to 22 and the field starts at 28, so the field must end at 148 and grows from 20 to 120.
        if (c.grown)
            dialog.resize(dialog.width(), c.buttonsTop + buttons->height() + 12);
        // Sizes are settled when events are handled; positions read before that could be the old
        // ones.
        QApplication::processEvents();
        QList<int> tops, heights;
        for (QWidget* row : dialog.Rows) {
            tops << row->y();
            heights << row->height();
        }
        EXPECT_EQ(tops, c.tops) << c.rows.size();
        EXPECT_EQ(heights, c.heights) << c.rows.size();
        EXPECT_EQ(buttons->y(), c.buttonsTop) << c.rows.size();
        EXPECT_EQ(dialog.height(), buttons->y() + buttons->height() + 12) << c.rows.size();
    }
}

TEST(MacroLauncher, CommandsWithoutDialogAndUnusedRows)
{
    // Stands in for the real dialogs, so the last check can prove that none of these commands
    // opened one.
    TFakeDialogService dialogs;
    EXPECT_EQ(ShowMacroDialog(1), QStringLiteral("{#cursor}"));
    EXPECT_EQ(ShowMacroDialog(64, QStringLiteral("-text a")), QStringLiteral("{#outputall -text a}"));
    // Unused rows and an index below the table give an empty text, so a caller has nothing to
    // insert and needs no check of its own.
    EXPECT_EQ(ShowMacroDialog(62), QString());
    EXPECT_EQ(ShowMacroDialog(88), QString());
    EXPECT_EQ(ShowMacroDialog(-1), QString());
    EXPECT_TRUE(dialogs.Calls().isEmpty());
}

TEST(MacroLauncher, WrapsTheAnswerAndGivesNothingOnCancel)
{
    TFakeDialogService dialogs;
    // An answer has to be scripted before the call that uses it, because the call returns only
    // after the dialog has been answered.
    dialogs.Script(TFakeDialogAnswer::Cancel());
    EXPECT_EQ(ShowMacroDialog(36, QStringLiteral("abc")), QString());
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    // Fill plays the user. The typed "Hi}" comes back escaped, and the brace after it is the one
    // that closes the macro.
    ok.Fill = [](QDialog* d) { d->findChild<QPlainTextEdit*>("StrEdit")->setPlainText("Hi}"); };
    dialogs.Script(ok);
    EXPECT_EQ(ShowMacroDialog(36, QStringLiteral("abc")), QStringLiteral("{#lowercase Hi\\\\\\}}"));
    // The cancelled dialog counts as a call as well, so the confirmed one has index 1.
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].Caption, QStringLiteral("MacroDlgText"));
}

namespace {
// Picks the entry with the given tags path from the popup's menu, as a user's clicks would.
struct TPickPath {
    QList<int> Tags;
    // Follows the tags level by level. A tag that is not in the current menu ends the search with
    // a null action, as does an empty path, which is how a test plays a user who leaves the menu
    // without choosing. Every tag but the last must belong to an entry with a submenu.
    QAction* operator()(QMenu* menu, const QPoint&) const
    {
        QMenu* level = menu;
        QAction* found = nullptr;
        for (qsizetype i = 0; i < Tags.size(); ++i) {
            found = nullptr;
            // Separators are passed over, since they carry a tag as well and cannot be chosen.
            for (QAction* a : level->actions())
                if (!a->isSeparator() && a->data().toInt() == Tags[i])
                    found = a;
            if (!found)
                return nullptr;
            if (i + 1 < Tags.size())
                level = found->menu();
        }
        return found;
    }
};
} // namespace

TEST(MacroPopup, DirectoryEntriesInsertAtOnceAndTheLastOpensTheDialog)
{
    TFakeDialogService dialogs;
    TMacroPopup popup;
    // The path goes through submenu 1626 and command 5 to attribute 0. The result is the finished
    // macro with the attribute's name.
    popup.ExecMenu = TPickPath{{1626, 5, 0}};
    EXPECT_EQ(popup.GetMacroString({}, kAllMacroKinds), QStringLiteral("{#adldap ") + GetLdapAttribute(0) + "}");
    popup.ExecMenu = [](QMenu*, const QPoint&) { return nullptr; };
    EXPECT_EQ(popup.GetMacroString({}, kAllMacroKinds), QString());
    // Two submenus deep, to show that the choice is found below the first level and that a command
    // without a dialog yields its macro at once.
    popup.ExecMenu = TPickPath{{1620, 1621, 1}};
    EXPECT_EQ(popup.GetMacroString({}, kAllMacroKinds), QStringLiteral("{#cursor}"));
    EXPECT_TRUE(dialogs.Calls().isEmpty());
}

TEST(MacroPopup, FieldContextMenuInsertsAtTheCaretOrLeavesTheField)
{
    TFakeDialogService dialogs;
    TMacroPopup popup;
    // The popup is shared by the fields and this one is a local object, so the previous popup must
    // be put back before the test ends.
    TMacroPopup* before = SetMacroPopup(&popup);
    TMacroDlgTextReplace dialog;
    dialog.OldEdit->setText("abcd");
    // The caret in the middle tells inserting at the caret from adding at the end or replacing the
    // text.
    dialog.OldEdit->setCursorPosition(2);
    struct Case {
        QList<int> path;
        QString text;
        // The macro is 18 characters long, so the caret moves from 2 to 20, right behind it. The
        // two cases share one field; the empty path stands first because it must find the text
        // untouched.
        int caret;
    } cases[] = {{{}, "abcd", 2}, {{1198, 8}, "ab{#insertclipboard}cd", 20}};
    for (const Case& c : cases) {
        popup.ExecMenu = TPickPath{c.path};
        // Sent straight to the field, as a right click would arrive, so the field's own handling
        // opens the popup.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), dialog.OldEdit->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(dialog.OldEdit, &event);
        EXPECT_EQ(dialog.OldEdit->text(), c.text);
        EXPECT_EQ(dialog.OldEdit->cursorPosition(), c.caret);
    }
    SetMacroPopup(before);
}

namespace {
struct TRoundTrip {
    int index;
    QString params;
    QString written; // empty: the same text
};

// A failed ASSERT leaves this helper and skips the remaining cases of the list, while the calling
// test goes on.
void ExpectRoundTrips(const QList<TRoundTrip>& cases)
{
    for (const TRoundTrip& c : cases) {
        std::unique_ptr<TMacroInsertDialog> dialog = CreateMacroDialog(c.index);
        ASSERT_NE(dialog, nullptr) << c.index;
        dialog->SetParameters(c.params);
        // The test is for null, not for empty: {} means "comes back unchanged", whereas "" demands
        // that the dialog writes nothing.
        const QString expected = c.written.isNull() ? c.params : c.written;
        EXPECT_EQ(dialog->GetParameters(), expected) << c.index << ": " << qPrintable(c.params);
        // What was written reads back to itself.
        std::unique_ptr<TMacroInsertDialog> again = CreateMacroDialog(c.index);
        // A fresh dialog, so nothing remembered by the first one can help. This proves that the
        // written form is stable even where it differs from the text given at first.
        again->SetParameters(expected);
        EXPECT_EQ(again->GetParameters(), expected) << c.index << " again: " << qPrintable(expected);
    }
}
} // namespace

TEST(MacroDialogs, TextFunctionsRoundTrip)
{
    // The pair "a-b-c" and "-oldtext -" shows that a lone hyphen is text and no option. In the
    // copy function an old "-to 4" is written as "-count 4" with the same number, and an empty
    // text gets the defaults 1 and 1 behind a leading blank.
    ExpectRoundTrips({
        {25, "Hello -count 3", {}},
        {36, "", {}},
        {36, "a}b", "a\\\\\\}b"},
        {30, "{#clipboard} -from 2 -count 3", {}},
        {30, "abc -from 2 -to 4", "abc -from 2 -count 4"},
        {30, "", " -from 1 -count 1"},
        {35, "Hello World -substr World", {}},
        {35, "Hello -substr  World", {}},
        {34, "a-b-c -oldtext - -newtext +", {}},
        {52, "a;b;c -delim ; -folder Lists", {}},
        {52, "-delim ,", {}},
    });
}

TEST(MacroDialogs, FormElementsRoundTrip)
{
    // A width of 100 is not written while 300 is, and a text of 70 characters is cut to 64. A
    // value that holds an option name keeps its single quotes. Empty items between bars are kept,
    // because the values and the default refer to items by position or name.
    ExpectRoundTrips({
        {41, "-text Order -width 300", {}},
        {41, "-text Order -width 100", "-text Order"},
        {41, "-text " + QString(70, 'x'), "-text " + QString(64, 'x')},
        {42, "-text Visit -link https://example.org -hint Opens", {}},
        {44, "-text Name -hint h -def {#input -def Joe} -single -required", {}},
        {44, "-text 'Use -def here' -def x", {}},
        {45, "-text Agree -vals yes|no -def True", {}},
        {45, "-vals |off", {}},
        {45, "-text A -vals on", {}},
        {46, "-text Size -items Small|Large -vals S|L -def 1", {}},
        {46, "-items a||c -def none", "-items a||c"},
        {47, "-text Colour -items Red|Green|Blue -vals r|g|b -def Red -required", {}},
        {47, "-items Red||Blue", {}},
        {47, "-text X -hint  lead", {}},
    });
}

TEST(MacroDialogs, WhatTheUserTypesAtOnceGoesToTheFirstField)
{
    // Form, run, edit box, text function: the buttons come before the fields in the window's build order.
    for (int index : {41, 18, 44, 9}) {
        std::unique_ptr<TMacroInsertDialog> dialog = CreateMacroDialog(index);
        ASSERT_TRUE(dialog) << index;
        dialog->SetParameters({});
        dialog->show();
        // The focus is decided when the dialog is shown, so it is read after show().
        QWidget* first = dialog->focusWidget();
        ASSERT_TRUE(first) << index;
        // A button with the focus would swallow the first keys the user types, or be pressed by
        // the space bar.
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(first)) << index << " " << first->objectName().toStdString();
        if (index == 41) {
            QTest::keyClicks(first, "Order");
            EXPECT_EQ(dialog->GetParameters(), QStringLiteral("-text Order"));
        }
    }
}

TEST(MacroDialogs, LabelOkFollowsTheText)
{
    // The button has to follow both ways a text changes: set from the macro and typed by the user.
    // Emptying the field by key disables it, and one character is enough to enable it again.
    TMacroDlgLabel dialog;
    dialog.SetParameters("-text Hi");
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.TextEdit->selectAll();
    QTest::keyClick(dialog.TextEdit, Qt::Key_Delete);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    QTest::keyClicks(dialog.TextEdit, "a");
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

TEST(MacroDialogs, ChangedControlsChangeTheirOption)
{
    TMacroDlgTextCopy copy;
    copy.SetParameters("abc -from 2 -count 3");
    // Selecting first makes the typed 5 replace the 3; otherwise the digits would be joined to a
    // longer number.
    copy.CountEdit->Edit->selectAll();
    QTest::keyClicks(copy.CountEdit->Edit, "5");
    EXPECT_EQ(copy.GetParameters(), QStringLiteral("abc -from 2 -count 5"));

    TMacroDlgEdit edit;
    edit.SetParameters("-text Name -single");
    // Aims four pixels from the left edge at half height, where the box itself is drawn, since a
    // click beside box and label does not toggle a check box.
    QTest::mouseClick(edit.ReqCheck, Qt::LeftButton, {}, QPoint(4, edit.ReqCheck->height() / 2));
    QTest::keyClicks(edit.HintEdit, "type {it}");
    // The option already present survives the edits, and the order is the dialog's own: the hint
    // typed last is written before -single. Just the closing brace of the typed text is escaped.
    EXPECT_EQ(edit.GetParameters(), QStringLiteral("-text Name -hint type {it\\\\\\} -single -required"));
}

TEST(MacroDialogs, VariablePhraseDictionaryAndLayoutRoundTrip)
{
    // A step that is no number becomes 1. The dictionary's flag keeps the spelling it came with,
    // in lower or mixed case. The last case gives "", not {}, so the layout code it is given must
    // come back as an empty text.
    ExpectRoundTrips({
        // Only what the macro had is written: no reset of the value, no stopped counter.
        {16, "-var cnt -value 5", {}},
        {16, "-var cnt -inc 2", {}},
        {16, "-var cnt -value 5 -inc x", "-var cnt -value 5 -inc 1"},
        {17, "-description D -content line1\nline2 -autotext a -folder f", {}},
        {77, "D:\\Dict\\legal -readonly", {}},
        {77, "D:\\Dict\\legal -ReadOnly", {}},
        {48, "00000409", ""},
    });
}

TEST(MacroDialogs, SetVarWritesWhatTheUserSets)
{
    TSetVarForm dialog;
    dialog.SetParameters("-var cnt -inc 2");
    // The macro had no -value, so none would be written. Editing the field makes the option
    // appear, placed before the -inc that was there already.
    QTest::keyClick(dialog.ValueEdit->Edit, Qt::Key_Backspace);
    QTest::keyClicks(dialog.ValueEdit->Edit, "7");
    EXPECT_EQ(dialog.GetParameters(), QStringLiteral("-var cnt -value 7 -inc 2"));
}

TEST(MacroDialogs, MailAndWebServicesRoundTrip)
{
    // Options may be written in another order than read: "well-to-do" splits at "-to", and the
    // recipient then comes first. A bare address gains its -url, language codes are put in lower
    // case, and the unknown code "xx" falls back to "en". A leading blank stands for an empty
    // first part and is kept.
    ExpectRoundTrips({
        {6, "-to someone -subject Hi -body Text", {}},
        {6, " -subject Hi", {}},
        {6, "-to {#input -head Who -cc x} -subject Hi", {}},
        {6, "-subject well-to-do", "-to do -subject well"},
        {72, "-usr me -pass pw -text Hello", {}},
        {70, "http://example.org/a", "-url http://example.org/a"},
        {70, "-usr a -apikey k -url u", {}},
        {79, "-text Hallo -fromlang DE -tolang en", "-text Hallo -fromlang de -tolang en"},
        {79, "-tolang xx", "-tolang en"},
    });
    TMacroDlgTwitter twitter;
    EXPECT_EQ(twitter.PassEdit->echoMode(), QLineEdit::Password);
    // The message has a label of its own in every mail dialog.
    TMailForm link;
    TMailFormMAPI sender;
    // The list names the base class because the two dialogs are of different types.
    for (const QDialog* mail : std::initializer_list<const QDialog*>{&link, &sender}) {
        const auto* label = mail->findChild<QLabel*>(QStringLiteral("BodyLbl"));
        ASSERT_NE(label, nullptr) << qPrintable(mail->objectName());
        EXPECT_EQ(label->property("vdkTag").toInt(), 6806);
    }
}

TEST(MacroDialogs, TheSendersMailDialogAppendsChosenAttachments)
{
    TFakeDialogService dialogs;
    TMailFormMAPI mail;
    mail.SetParameters("-to a -attach old -send");
    // Several chosen files come back in one string divided by bars, the same divider the option
    // uses, so they can be joined to "old" with one more bar.
    dialogs.Script(TFakeDialogAnswer::Ok("first|second"));
    QTest::mouseClick(mail.OpenBtn(), Qt::LeftButton);
    EXPECT_EQ(mail.GetParameters(), QStringLiteral("-to a -attach old|first|second -send"));
    // Cancelling must leave the list as it was, without an empty entry or a trailing bar.
    dialogs.Script(TFakeDialogAnswer::Cancel());
    mail.AddAttachments();
    EXPECT_EQ(mail.Attachments()->text(), QStringLiteral("old|first|second"));
}

TEST(MacroDialogs, WaitMouseAndDdeRoundTrip)
{
    // A wait without a timeout gets 60000, while an empty -chars option stays. Modifiers of a
    // mouse click nest, so CTRL, ALT and SHIFT wrap the button in that order. A braced button
    // without a modifier loses its braces: {#RIGHTMOUSEBUTTON -count 3} becomes the plain form.
    ExpectRoundTrips({
        {81, "-window *Notepad -timeout 5000", {}},
        {81, "-window *Note* -timeout 5000", {}},
        {81, "-chars  -timeout 60000", {}},
        {81, "-input 65", "-input 65 -timeout 60000"},
        // A web page wait is kept, not turned into a wait for a window without a title.
        {81, "-webpageloaded 1 -timeout 5000", {}},
        {57, "-x 10 -y -20 -rel", {}},
        {56, "RIGHTMOUSEBUTTON", {}},
        {56, "CTRL {#ALT {#SHIFT {#RIGHTMOUSEBUTTON}}}", {}},
        {56, "CTRL {#LEFTMOUSEBUTTON -count 2}", {}},
        {56, "{#RIGHTMOUSEBUTTON -count 3}", "RIGHTMOUSEBUTTON -count 3"},
        {82, "-app a -topic t -item x", {}},
        {83, "-app a -topic t -item x", "-app a -topic t -macro x"},
        {84, "-app a -topic t -item i", {}},
        {84, "-app a -topic t -item i -data d", {}},
    });
    TMacroDlgWaitFor wait;
    wait.SetParameters("-chars a -timeout 0");
    // A timeout of 0 is not written at all, unlike an absent one in the cases above, which is
    // written as 60000.
    EXPECT_EQ(wait.GetParameters(), QStringLiteral("-chars a"));
    wait.SelectType(2);
    // Starts from another type so that the click has something to change; the button's number and
    // the page's index are the same.
    wait.TypeButtons->button(1)->click();
    EXPECT_EQ(wait.PageControl->currentIndex(), 1);

    TFakeDialogService dialogs;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    // The cast holds because command 56 opens this very form. Choosing a modifier turns the plain
    // click into one nested in CTRL, and the launcher adds the outer braces.
    ok.Fill = [](QDialog* d) { static_cast<TSimMouseForm*>(d)->ModCombo->setCurrentIndex(1); };
    dialogs.Script(ok);
    EXPECT_EQ(ShowMacroDialog(56, "LEFTMOUSEBUTTON -count 2"), QStringLiteral("{#CTRL {#LEFTMOUSEBUTTON -count 2}}"));
}

TEST(MacroDialogs, ValueAndKeyDialogsRoundTrip)
{
    // Empty or unreadable input falls back to a value that depends on the dialog: for command 3 an
    // empty text gives 1 and "x" gives 100, for command 24 an empty text gives 3000. A variable
    // name gains its percent signs, and known options are put in lower case, as "-COPY" becomes
    // "-copy".
    ExpectRoundTrips({
        {11, "-f dd.mm.yyyy -s 2D-1H -r 30", {}},
        {11, "-s 5", {}},
        {22, "%HOME%", {}},
        {22, "HOME", "%HOME%"},
        {3, "", "1"},
        {3, "x", "100"},
        {3, "50", {}},
        {2, "8364", {}},
        {2, "65", {}},
        {0, "-head Name -def Joe -single", {}},
        {0, "-head a\\\\\\}b {#x}", {}},
        {24, "", "3000"},
        {24, "500", {}},
        {7, "", "-paste"},
        {7, "-COPY", "-copy"},
        {26, "-pastespeed 20 -method kbk", {}},
        {26, "-method CB", "-method cb"},
        {5, "mail", {}},
        {40, "CTRL {#ALT {#DEL -count 2}}", {}},
        {40, "CTRL -chars c", {}},
        {40, "ENTER", {}},
        {40, "CTRL {#ALT}", {}},
        // Characters without a modifier are typed, not dropped.
        {40, "NONE -chars ab -count 2", {}},
    });
}

TEST(MacroDialogs, DateDialogReadsShiftsAndRounding)
{
    TDateTimeForm date;
    date.SetParameters("-f dd.mm.yyyy -s 2D-1H -r 30");
    EXPECT_EQ(date.FormatList->currentRow(), 0);
    // One -s option carries two shifts: "2D-1H" sets the date field to 2 and the time field to -1,
    // each with its unit in a list beside it.
    EXPECT_EQ(date.DtShEdit->Position(), 2);
    EXPECT_EQ(date.TimeShEdit->Position(), -1);
    EXPECT_EQ(date.TimeShCombo->currentIndex(), 0);
    EXPECT_TRUE(date.RoundCheck->isChecked());
    EXPECT_EQ(date.RoundCombo->currentIndex(), 1);
    date.SetParameters("-s 5w");
    EXPECT_EQ(date.DtShCombo->currentIndex(), 1);
    EXPECT_EQ(date.DtShEdit->Position(), 5);
    // A control changed by the user rewrites the text.
    date.TimeShEdit->SetPosition(0);
    // Writes the text anew from the controls. A time shift of 0 is left out, while the format and
    // the rounding come from the first macro: the second one, "-s 5w", did not name them and left
    // their controls alone.
    date.Rebuild(false);
    EXPECT_EQ(date.GetParameters(), QStringLiteral("-f dd.mm.yyyy -s 5w -r 30"));
}

TEST(MacroDialogs, KeyDialogEnablesKeyOrCharacters)
{
    TSimKeyForm key;
    QTest::keyClicks(key.CharsEdit, "x");
    EXPECT_FALSE(key.KeysCombo->isEnabled());
    // The two inputs exclude each other, so the characters have to go before a key can be chosen.
    key.CharsEdit->clear();
    key.KeysCombo->setCurrentIndex(25);
    EXPECT_FALSE(key.CharsEdit->isEnabled());
    key.ModCombo->setCurrentIndex(11);
    // The modifiers wrap the key from the outside in, and the launcher's own braces are not part
    // of this text.
    EXPECT_EQ(key.GetParameters(), QStringLiteral("CTRL {#ALT {#SHIFT {#DEL}}}"));
}

TEST(MacroMenu, InputFormsAndClipboardCarryTheirPictures)
{
    QMenu menu;
    BuildMacroMenu(&menu, kAllMacroKinds, {}, false);
    QStringList withIcon;
    // A named std::function, because the lambda calls itself for submenus. An entry is noted
    // before its children, so the result is in reading order.
    const std::function<void(QMenu*)> walk = [&](QMenu* level) {
        for (QAction* a : level->actions()) {
            if (!a->icon().isNull())
                withIcon << QString::number(a->data().toInt());
            if (a->menu())
                walk(a->menu());
        }
    };
    walk(&menu);
    // Compares the whole list, so a picture on any other entry fails the test as much as one that
    // is absent.
    EXPECT_EQ(withIcon.join(QLatin1Char(' ')), QStringLiteral("0 1600 1198"));
}

TEST(MacroDialogs, ProgramFileAndWindowDialogsRoundTrip)
{
    ExpectRoundTrips({
        // The older form names the program alone; it comes back in the form with options.
        {18, R"(/usr/bin/app)", R"(-file "/usr/bin/app")"},
        {18, R"(-file "/opt/a b/x" -params "/s" -workdir "/tmp/")", {}},
        {18, R"(-file "/opt/x" -params "say "hi" \\\}")", R"(-file "/opt/x" -params say "hi" \\\})"},
        {18, R"(-file "/bin/x" -params "one "two words"")", R"(-file "/bin/x" -params one "two words")"},
        {18, R"(-file "/bin/x" -params ""two words"")", {}},
        {18, "", ""},
        {18, R"(-file "C:\Tools\app.exe" -workdir "C:\Temp\")", {}},
        {19, "/home/me/report.pdf", {}},
        {19, R"(/home/me/a\\\}b)", {}},
        {27, "/home/me/notes.txt", {}},
        {76, "{#clipboard}", {}},
        {20, R"(/select, "/tmp/x.txt")", {}},
        {20, "/select,/tmp/x.txt", R"(/select, "/tmp/x.txt")"},
        {20, "/home/me", {}},
        {21, "example.org", "http://example.org"},
        {21, "https://example.org -wait -timeout 5000", {}},
        {21, "http://example.org -wait", {}},
        {21, "mailto:me@example.org", {}},
        {21, "{#clipboard}", {}},
        {21, "", "http://"},
        {23, "Untitled - Notepad -windowstate MAXIMIZE", "Untitled - Notepad -windowstate maximize"},
        {23, "*Editor*", {}},
        {23, "{#input -head Which -windowstate x} -windowstate hide", {}},
        {10, "Greeting -html -inherit -item 2", {}},
        {10, "Greeting -random", {}},
        {10, " -html", {}},
        {10, "a\\\\\\}b", {}},
    });
}

TEST(MacroDialogs, FolderDialogReadsTheSelectForm)
{
    TFolderDlg folder;
    // The quotes belong to the written form; the field shows the bare path, and the check box
    // stands for /select.
    folder.SetParameters(R"(/select, "/tmp/x.txt")");
    EXPECT_TRUE(folder.SelCheck->isChecked());
    EXPECT_EQ(folder.PathEdit->text(), QStringLiteral("/tmp/x.txt"));
}

TEST(MacroDialogs, BrowseButtonsOnlyFillTheirFields)
{
    TFakeDialogService dialogs;
    TRunForm run;
    dialogs.Script(TFakeDialogAnswer::Ok("/opt/tools/my app"));
    QTest::mouseClick(run.BrowsePathBtn, Qt::LeftButton);
    dialogs.Script(TFakeDialogAnswer::Ok("/srv/work"));
    QTest::mouseClick(run.BrowseDirBtn, Qt::LeftButton);
    // A cancelled choice must not clear the folder chosen before, so /srv/work is still expected
    // below.
    dialogs.Script(TFakeDialogAnswer::Cancel());
    QTest::mouseClick(run.BrowseDirBtn, Qt::LeftButton);
    QTest::keyClicks(run.ParamEdit, "--name {x}");
    // The chosen folder gets a closing slash, the typed parameters get quotes, and their closing
    // brace is escaped inside the quotes.
    EXPECT_EQ(run.GetParameters(),
              QStringLiteral(R"(-file "/opt/tools/my app" -params "--name {x\\\}" -workdir "/srv/work/")"));
    ASSERT_EQ(dialogs.Calls().size(), 3);
    EXPECT_EQ(dialogs.Calls()[0].Kind, QStringLiteral("OpenFileName"));
    EXPECT_EQ(dialogs.Calls()[1].Kind, QStringLiteral("SelectFolder"));

    TFolderDlg folder;
    dialogs.Script(TFakeDialogAnswer::Ok("/home/me/Documents"));
    QTest::mouseClick(folder.BrowsePathBtn, Qt::LeftButton);
    QTest::mouseClick(folder.SelCheck, Qt::LeftButton, {}, QPoint(4, folder.SelCheck->height() / 2));
    EXPECT_EQ(folder.GetParameters(), QStringLiteral(R"(/select, "/home/me/Documents")"));

    // The file commands' dialog offers the command's own file types.
    std::unique_ptr<TMacroInsertDialog> open = CreateMacroDialog(27);
    dialogs.Script(TFakeDialogAnswer::Ok("/home/me/a.txt"));
    // The cast holds because command 27 creates a TOpenForm; the unique_ptr stays the owner.
    QTest::mouseClick(static_cast<TOpenForm*>(open.get())->BrowsePathBtn, Qt::LeftButton);
    EXPECT_EQ(open->GetParameters(), QStringLiteral("/home/me/a.txt"));
    EXPECT_EQ(dialogs.Calls().last().Text, open->FileFilter);
    // Without this the comparison before it would also hold if both filters were empty.
    EXPECT_FALSE(open->FileFilter.isEmpty());
}

namespace {
// A library with one folder autotext and one plain phrase.
class TLibraryHost : public TMacroDialogHost {
public:
    QStringList AutotextList() override { return {"folder", "plain"}; }
    // This answer makes "folder" an entry with several phrases, and so decides whether the item
    // controls are enabled.
    bool IsRandomInsertAutotext(const QString& autotext) override { return autotext == QLatin1String("folder"); }
    QStringList WindowTitles() override { return {"Editor - a.txt", "Terminal"}; }
};
} // namespace

TEST(MacroDialogs, InsertDialogOffersItemsOnlyForSeveralPhrases)
{
    TLibraryHost host;
    // The host is shared and this one is local. The block below ends the dialogs' lives before the
    // former host is put back, so none of them outlives the host it was built with.
    TMacroDialogHost* before = SetMacroDialogHost(&host);
    {
        TInsertForm insert;
        EXPECT_EQ(insert.AbbrevCombo->currentText(), QStringLiteral("folder"));
        // For a single phrase -item and -inherit are dropped while -html stays. A name that is not
        // in the library counts as having several phrases, so its options are not lost.
        struct Case {
            QString params;
            bool multiple;
            QString written;
        } cases[] = {
            {"folder -item 3", true, "folder -item 3"},
            {"folder -random -inherit", true, "folder -inherit -random"},
            {"plain -item 3 -inherit -html", false, "plain -html"},
            {"elsewhere -random", true, "elsewhere -random"},
        };
        for (const Case& c : cases) {
            insert.SetParameters(c.params);
            EXPECT_EQ(insert.ItemRd->isEnabled(), c.multiple) << qPrintable(c.params);
            EXPECT_EQ(insert.ItemEdit->isEnabled(), c.multiple) << qPrintable(c.params);
            EXPECT_EQ(insert.GetParameters(), c.written) << qPrintable(c.params);
        }
        // A number typed into the item field chooses that item.
        insert.SetParameters("folder");
        insert.ItemEdit->Edit->selectAll();
        QTest::keyClicks(insert.ItemEdit->Edit, "4");
        // Typing a number is enough; the user need not press the radio button first.
        EXPECT_TRUE(insert.ItemRd->isChecked());
        EXPECT_EQ(insert.GetParameters(), QStringLiteral("folder -item 4"));

        TFocusForm focus;
        focus.SetParameters("Term* -windowstate show");
        focus.show();
        // The list offers the two titles of the host, yet the pattern "Term*", which is neither of
        // them, stays in the field and is written back.
        EXPECT_EQ(focus.WndEdit->count(), 2);
        EXPECT_EQ(focus.GetParameters(), QStringLiteral("Term* -windowstate show"));
    }
    SetMacroDialogHost(before);
}

TEST(MacroDialogs, CalculationCalendarConditionMessageAndBalloonRoundTrip)
{
    // The old -auto becomes the three separate options, each set to auto. An unknown date format
    // falls back to dd.mm.yyyy, and an empty calendar macro gets that format and a default
    // heading. The comparison sign is looked for outside nested macros, so the "<" in {#calc 1<2}
    // does not split the condition. A message box with a bare -cancel keeps it.
    ExpectRoundTrips({
        {4, "2+3 -digits 2 -round auto", {}},
        {4, "1,5*2 -decimalmark , -thousands .", {}},
        {4, "10/3 -round 3 -decimalmark ; -thousands none", {}},
        {4, "x -auto", "x -round auto -decimalmark auto -thousands auto"},
        {4, "{#input -head a -round 2} * 2", {}},
        {4, "", ""},
        {14, "-f dd.mm.yyyy -s 5D", {}},
        {14, "-f dd.mm.yyyy -s -3M -head Due -manual", {}},
        {14, "-f yyyy -d 1 -head Date", {}},
        {14, "-f nope -head x", "-f dd.mm.yyyy -head x"},
        {14, "", "-f dd.mm.yyyy -head Choose a date"},
        {51, "-if {#input} >= 10 -then big -else small", {}},
        {51, "-if a = b -then {#date}", {}},
        {51, "-if {#calc 1<2} = 1 -then x", {}},
        {51, "-if a<b = c -then x", "-if a < = c -then x"},
        {51, "-if a != b -then x\\\\\\}y -else z", {}},
        {15, "-head Q -text Go on? -yes y -no n", {}},
        {15, "-head Q -ok fine", {}},
        {15, "-text t -ok fine -cancel stop -defaultcancel", {}},
        {15, "-cancel", {}},
        {15, "-text a -cancel c -defaultcancel", {}},
        {15, "-yes y -no n -cancel c -defaultno", {}},
        {15, "-yes y -cancel c -defaultcancel", {}},
        {63, " -title T -text Hello -onclick {#url example.org}", {}},
        {63, " -text a\\\\\\}b -onclick {#insert x}", {}},
        {63, "", ""},
    });
}

TEST(MacroDialogs, CalendarReadsItsFormatAndDefault)
{
    TCalendarForm calendar;
    calendar.SetParameters("-f dd.mm.yyyy -s 5D");
    EXPECT_EQ(calendar.FormatList->currentRow(), 0);
    EXPECT_TRUE(calendar.ShiftRadio->isChecked());
    EXPECT_EQ(calendar.ShEdit->Position(), 5);
    EXPECT_EQ(calendar.ShCombo->currentIndex(), 0);
    // Years reach only a hundred either way.
    calendar.ShCombo->setCurrentIndex(2);
    // Asks for more than the limit after the unit was set to years; the field takes the nearest
    // value allowed, 100.
    calendar.ShEdit->SetPosition(500);
    EXPECT_EQ(calendar.ShEdit->Position(), 100);

    TCalendarForm fixed;
    fixed.SetParameters("-f yyyy -def nonsense");
    EXPECT_TRUE(fixed.FixedRadio->isChecked());
    // A default that is no date falls back to today.
    EXPECT_EQ(fixed.DefEdit->date(), QDate::currentDate());
    fixed.DefEdit->setDate(QDate(2024, 2, 29));
    const QString written = fixed.GetParameters();
    TCalendarForm again;
    again.SetParameters(written);
    // The format shows the year alone, yet the full day returns, so the default is not written in
    // the display format. The leap day would also reveal a date rebuilt from its year.
    EXPECT_EQ(again.DefEdit->date(), QDate(2024, 2, 29)) << qPrintable(written);
}

TEST(MacroDialogs, ConditionAndMessageBoxReadTheirParts)
{
    TCondDlg cond;
    cond.SetParameters("-if {#input} >= 10 -then big -else small");
    EXPECT_EQ(cond.IfEdit->toPlainText(), QStringLiteral("{#input}"));
    // The two-character sign must be read whole; taking ">" first would leave "= 10" as the value.
    EXPECT_EQ(cond.SignCombo->currentText(), QStringLiteral(">="));
    EXPECT_EQ(cond.ValEdit->toPlainText(), QStringLiteral("10"));
    EXPECT_EQ(cond.ThenEdit->toPlainText(), QStringLiteral("big"));
    EXPECT_EQ(cond.ElseEdit->toPlainText(), QStringLiteral("small"));

    // The mode follows from the options present: -ok alone gives an OK box, -cancel without -yes
    // or -no an OK / Cancel box, and no button option the Yes / No / Cancel box. The rows mean
    // different buttons in each mode, so in "-text t -cancel c" the first row, OK, is empty and c
    // stands in the second.
    struct Case {
        QString params;
        int mode;
        QStringList rows;
    } cases[] = {
        {"-head Q -text Go on? -yes y -no n", TMsgBoxDlg::mYesNoCancel, {"y", "n", ""}},
        {"-ok fine", TMsgBoxDlg::mOk, {"fine", "", ""}},
        {"-text t -cancel c", TMsgBoxDlg::mOkCancel, {"", "c", ""}},
        {"", TMsgBoxDlg::mYesNoCancel, {"", "", ""}},
    };
    for (const Case& c : cases) {
        TMsgBoxDlg box;
        box.SetParameters(c.params);
        EXPECT_EQ(box.ModeCombo->currentIndex(), c.mode) << qPrintable(c.params);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(box.BtnCombo[i]->currentText(), c.rows[i]) << qPrintable(c.params) << " row " << i;
    }
    // An OK / Cancel box with nothing filled in is still one when read back.
    TMsgBoxDlg box;
    box.ApplyMode(TMsgBoxDlg::mOkCancel);
    // The bare option is what tells this box from an empty macro, which would be read as Yes / No
    // / Cancel.
    EXPECT_EQ(box.GetParameters(), QStringLiteral("-cancel"));
    QTest::keyClicks(box.HeadEdit, QString(200, 'x'));
    // Both limits are tested with longer input: typed text stops at 128 characters, and text set
    // by the program is cut to 1000 as well.
    EXPECT_EQ(box.HeadEdit->text().size(), 128);
    box.MsgMemo->setPlainText(QString(1200, 'y'));
    EXPECT_EQ(box.MsgMemo->toPlainText().size(), 1000);
}

TEST(MacroDialogs, CalculationSeparatorsGiveWayToEachOther)
{
    TCalcDlg calc;
    calc.SetParameters("2+3");
    // The user picks with the keyboard, as the list's own navigation does.
    auto pick = [](QComboBox* combo, int item) {
        combo->setFocus();
        // One key press moves one item, so the wanted item must exist in the list or the loop
        // would not end.
        while (combo->currentIndex() < item)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > item)
            QTest::keyClick(combo, Qt::Key_Up);
    };
    pick(calc.TSCombo, TCalcDlg::tPoint);
    EXPECT_EQ(calc.GetParameters(), QStringLiteral("2+3 -thousands ."));
    // Both separators may not be the point. The one chosen last wins and the other moves to the
    // comma, here the thousands and after the next choice the decimal mark.
    pick(calc.DSCombo, TCalcDlg::dPoint);
    EXPECT_EQ(calc.TSCombo->currentIndex(), TCalcDlg::tComma);
    pick(calc.TSCombo, TCalcDlg::tPoint);
    EXPECT_EQ(calc.DSCombo->currentIndex(), TCalcDlg::dComma);
    EXPECT_EQ(calc.GetParameters(), QStringLiteral("2+3 -decimalmark , -thousands ."));
    // "Custom" takes a typed value.
    calc.Choose(calc.RoundCombo, TCalcDlg::rCustom);
    ASSERT_TRUE(calc.RoundCombo->isEditable());
    QTest::keyClicks(calc.RoundCombo->lineEdit(), "0.05");
    EXPECT_EQ(calc.GetParameters(), QStringLiteral("2+3 -round 0.05 -decimalmark , -thousands ."));
    // Leaving "Custom" must also close the field for typing, or the fixed choices could be
    // overwritten.
    calc.Choose(calc.RoundCombo, TCalcDlg::rAuto);
    EXPECT_FALSE(calc.RoundCombo->isEditable());
    // Without an expression the preview formats a sample number.
    calc.ve->clear();
    EXPECT_FALSE(calc.PreviewLbl->text().isEmpty());
    // The sample may be shown with or without a thousands separator, so both spellings pass.
    EXPECT_TRUE(calc.PreviewLbl->text().contains(QLatin1String("1.578")) || calc.PreviewLbl->text().contains(QLatin1String("1578")))
        << qPrintable(calc.PreviewLbl->text());
}
