/*
 * Drives the group and snippet editor frames against a library made by the fixture and checks both
 * what they show and what they write back. LoadData fills the controls from an item, the tests
 * change them or send mouse and key input, and SaveData stores the result. SnippetFrame bundles a
 * loaded snippet with a scripted host, which answers macro dialogs and records the frame's
 * requests. Page 0 is the plain editor and page 1 the rich one; the page decides which menu
 * entries appear and where a macro goes. Shell calls and message dialogs go to fakes that record
 * them.
 */
#include "editors/TEFrames.h"

#include "FrameFixture.h"

#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "data/TEData.h"
#include "data/TEGroup.h"
#include "editors/FormatToolBar.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "macros/MacroCommandTable.h"
#include "platform/fake/FakeShellLauncher.h"

#include <QAction>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vdkteframe;

TEST(TEFrames, ChoicesMapBothWays)
{
    // Modes 2 and 3 share index 1, so a mode cannot be recovered from its index in general. The
    // round trip below therefore starts from the index.
    const std::pair<int, int> modes[] = {{7, 0}, {2, 1}, {1, 2}, {3, 1}};
    for (auto [mode, index] : modes)
        EXPECT_EQ(ExpandIndexOfMode(mode), index) << mode;
    for (int index : {0, 1, 2})
        EXPECT_EQ(ExpandIndexOfMode(ModeOfExpandIndex(index)), index);
    // The arguments are case-sensitive and automatic case, in that order; the snippet test further
    // down reaches the same pairs through the combo.
    EXPECT_EQ(CaseIndex(true, false), 0);
    EXPECT_EQ(CaseIndex(false, false), 1);
    EXPECT_EQ(CaseIndex(false, true), 2);

    // The caret stands between before and after; close tells whether a "}" should be added there.
    struct Row {
        const char* before;
        const char* after;
        bool close;
    };
    // A later "}" blocks the addition only if it has no "{" of its own. In "{| {#x}" it closes the
    // second brace, so the first still needs one; in "{|}" it is free and serves the first.
    const Row rows[] = {
        {"Hi {", "", true},
        {"Hi {", "\r\n", true},
        {"{", "}", false},           // a "}" that closes nothing is waiting
        {"{#date} {", "", true},
        {"{", " {#x}", true},
        {"a", "", false},            // not after "{"
        {"", "", false},
    };
    for (const Row& row : rows) {
        const QString before = QString::fromLatin1(row.before);
        // The length of before is the caret position in the joined text: for "{#date} {" that is
        // 9, right after the open brace.
        EXPECT_EQ(vdkphrase::NeedsClosingBrace(before + QString::fromLatin1(row.after), int(before.size())), row.close)
            << row.before << "|" << row.after;
    }
}

TEST(TEFrames, GroupFrameKeepsTheExpandModeAndSuggestion)
{
    FrameLibrary lib;
    auto* group = static_cast<TTEGroup*>(lib.File->RootFolder()->InsertNew(nullptr, vdkdt::TEGroup, "Mail", QString(), false));
    ASSERT_NE(group, nullptr);
    group->SetRightAutoCharsMode(2);
    group->SetAutoPaste(false);
    TTEGroupFrame frame;
    frame.LoadData(group, vdkframe::ltFull, false);
    EXPECT_EQ(frame.ExpandCombo->currentText(), "Everything except letters and numbers");
    // The box shows the opposite of AutoPaste: false loads as checked, and clearing the box below
    // stores true.
    EXPECT_TRUE(frame.SuggestCheck->isChecked());
    frame.SaveData();
    // Saving without a change must not move the mode to another value that shares the same choice.
    EXPECT_EQ(group->RightAutoCharsMode(), 2);
    frame.ExpandCombo->setCurrentIndex(0);
    frame.SuggestCheck->setChecked(false);
    frame.DescEdit->setText("Letters");
    frame.SaveData();
    EXPECT_EQ(group->RightAutoCharsMode(), 7);
    EXPECT_TRUE(group->AutoPaste());
    EXPECT_EQ(group->Description(), "Letters");
}

TEST(TEFrames, SnippetFrameEditsWhatItCanShowAndLeavesTheRest)
{
    TFakeDialogService dialogs;
    FrameLibrary lib;
    // Created under the text of string 1001, the snippet is treated as new, which lets its text
    // follow the description.
    const QString fresh = Translator().TranslateStr(1001);
    auto* snippet = static_cast<TTEData*>(lib.File->RootFolder()->InsertNew(nullptr, vdkdt::TEData, fresh, QString(), false));
    ASSERT_NE(snippet, nullptr);
    TTEPhraseFrame frame;
    frame.LoadData(snippet, vdkframe::ltFull, false);
    EXPECT_TRUE(frame.WasNew);
    EXPECT_EQ(frame.ContentLbl->text(), "Plain text");

    // A new snippet's text follows its description until the text is edited.
    frame.DescEdit->setText("Regards");
    // setText() does not emit textEdited, which QLineEdit keeps for changes by the user, so the
    // signal is sent by hand to act as typing.
    emit frame.DescEdit->textEdited("Regards");
    EXPECT_EQ(frame.Memo->toPlainText(), "Regards");
    frame.Memo->setPlainText("Kind regards");
    // The text now differs from what the description put there, so further typing in the
    // description must leave it alone.
    emit frame.DescEdit->textEdited("Regards!");
    EXPECT_EQ(frame.Memo->toPlainText(), "Kind regards");

    frame.AbbrevEdit->setText("kr");
    // Index 2 stands for automatic case and index 0 for case-sensitive; storing one has to clear
    // the other, which is why both flags are read after each save.
    frame.CaseCombo->setCurrentIndex(2);
    frame.SaveData();
    EXPECT_EQ(snippet->PlainText(), "Kind regards");
    EXPECT_EQ(snippet->Autotext(), "kr");
    EXPECT_TRUE(snippet->AutoCase());
    EXPECT_FALSE(snippet->CaseSensitive());
    frame.CaseCombo->setCurrentIndex(0);
    frame.SaveData();
    EXPECT_FALSE(snippet->AutoCase());
    EXPECT_TRUE(snippet->CaseSensitive());

    // Typing "{#" closes the macro unless a "}" is waiting for one.
    frame.Memo->setPlainText("Hi {");
    // setPlainText() leaves the caret at the start, so without this move the "#" would land before
    // "Hi" and not behind the brace.
    frame.Memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(frame.Memo, "#");
    EXPECT_EQ(frame.Memo->toPlainText(), "Hi {#}");

    // Content it cannot show is neither shown nor changed.
    auto* rich = static_cast<TTEData*>(lib.File->RootFolder()->InsertNew(nullptr, vdkdt::TEData, "Rich", QString(), false));
    rich->SetDataStream("kept", QString(), QString(), nullptr, nullptr, QString(), QString());
    rich->SetSnippetType(1);
    // Marked unsupported before loading, so that the save below has to leave the stored text as it
    // is and not overwrite it with an empty editor.
    rich->SetSupported(false);
    frame.LoadData(rich, vdkframe::ltFull, false);
    EXPECT_EQ(frame.ContentLbl->text(), "Unsupported content");
    EXPECT_TRUE(frame.ViewControl->isHidden());
    frame.SaveData();
    EXPECT_EQ(rich->PlainText(), "kept");
}

namespace {

// Answers the macro dialogs from a script and records what the frame asked of the window.
class SnippetHost : public TDefaultPhraseFrameHost {
public:
    // One entry per dialog request, as command number, colon and parameters, for example a number
    // followed by ":-autotext sig".
    QStringList Asked;
    // Text the frame puts into the snippet as it stands, braces included; an empty answer acts as
    // a cancelled dialog.
    QString Answer = QStringLiteral("{#date}");
    QString SelectedAutotext;
    // Starts at a value that no test expects, so finding 0 or 1 proves that the frame reported its
    // page.
    int PopupMode = -2;
    QString ShowMacroDialog(int command, const QString& params) override
    {
        Asked << QStringLiteral("%1:%2").arg(command).arg(params);
        return Answer;
    }
    void SelectItemByAutotext(const QString& autotext) override { SelectedAutotext = autotext; }
    void UpdatePhrasePopup(int mode, TCustomVdkData*) override { PopupMode = mode; }
};

// The frame keeps a pointer to Host and works on a snippet owned by the library. Both are declared
// before Frame, so they are destroyed after it; keep that order.
struct SnippetFrame {
    TFakeDialogService Dialogs;
    FrameLibrary Lib;
    SnippetHost Host;
    TTEPhraseFrame Frame;
    TTEData* Snippet = nullptr;

    explicit SnippetFrame(const QString& text)
    {
        // The host must be in place before LoadData, which already reports the page shown.
        Frame.Host = &Host;
        Snippet = static_cast<TTEData*>(Lib.File->RootFolder()->InsertNew(nullptr, vdkdt::TEData, "Snippet", QString(), false));
        Snippet->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        // Gives the editor a fixed area, so that the points worked out by At() come from a known
        // layout.
        Frame.resize(700, 400);
        Frame.LoadData(Snippet, vdkframe::ltFull, false);
    }
    // A point inside the character at a position of the plain editor.
    QPoint At(int index)
    {
        QTextCursor c(Frame.Memo->document());
        c.setPosition(index);
        // cursorRect() gives the caret in front of the character, in viewport coordinates; its
        // centre lies at mid-height of the line.
        return Frame.Memo->cursorRect(c).center();
    }
};

} // namespace

TEST(TEFrames, PlainEditorTellsMacrosValuesAndCommentsApart)
{
    //                         0         1         2         3         4         5         6
    //                         0123456789012345678901234567890123456789012345678901234567890123
    SnippetFrame f(QStringLiteral("{#insert -autotext sig} {#run -file /tmp/x.txt} (*note*) plain"));
    // Looked up by name because the expected hint depends on the command's place in the table; a
    // negative result must stop the test before it is used as an index.
    const int insert = vdkmacro::FindMacroCommand(QStringLiteral("insert"));
    ASSERT_GE(insert, 0);
    struct TRow {
        int at;
        const char* kind;   // what a press there lies on
        QString selected;   // the macro or value it takes
        QString hint;
    };
    // By the ruler above, 4 lies in "insert", 20 in "sig", 40 in the path, 51 in "note" and 59 in
    // "plain". A press on a command takes the macro without its braces and "#", one on a value
    // takes just that value.
    const TRow rows[] = {
        {4, "macro", QStringLiteral("insert -autotext sig"), Translator().TranslateStr(vdkmacro::GetMacroCaptionId(insert))},
        {20, "autotext", QStringLiteral("sig"), Translator().TranslateStr(2750)},
        {40, "path", QStringLiteral("/tmp/x.txt"), Translator().TranslateStr(2751)},
        {51, "comment", QString(), QString()},
        {59, "", QString(), QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.at);
        // Cleared so that a row cannot pass on the text the previous press left behind.
        f.Frame.SelMacroText.clear();
        f.Frame.MemoMouseDown(f.At(row.at));
        // The first flag that is set names the kind, so a press on a value must not leave InMacro
        // set or it would be reported as a macro.
        const QString kind = f.Frame.InMacro ? QStringLiteral("macro")
                             : f.Frame.InAutotext ? QStringLiteral("autotext")
                             : f.Frame.InPath ? QStringLiteral("path")
                             : f.Frame.InComment ? QStringLiteral("comment")
                                                 : QString();
        EXPECT_EQ(kind, QLatin1String(row.kind));
        if (!row.selected.isEmpty()) {
            EXPECT_EQ(f.Frame.SelMacroText, row.selected);
        }
        EXPECT_EQ(f.Frame.MemoHintAt(f.At(row.at)), row.hint);
        EXPECT_TRUE(f.Frame.WasClicked);
    }
}

TEST(TEFrames, DoubleClicksEditMacrosJumpOnReleaseAndNeverRunPaths)
{
    SnippetFrame f(QStringLiteral("{#insert -autotext sig} {#run -file /tmp/x.txt} plain"));
    // A macro opens its dialog with its parameters; the answer replaces it.
    f.Host.Answer = QStringLiteral("{#insert -autotext regards}");
    // Press, double click and release are sent in the order a real double click ends with: the
    // press finds what lies under the mouse, and the later two act on it.
    f.Frame.MemoMouseDown(f.At(4));
    f.Frame.MemoDblClick();
    f.Frame.MemoMouseUp();
    ASSERT_EQ(f.Host.Asked.size(), 1);
    // The dialog receives what follows the command name, so the parameters arrive without the
    // braces.
    EXPECT_TRUE(f.Host.Asked[0].endsWith(QLatin1String(":-autotext sig"))) << f.Host.Asked[0].toStdString();
    // The whole macro is replaced, while the text around it stays.
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "{#insert -autotext regards} {#run -file /tmp/x.txt} plain");
    EXPECT_TRUE(f.Host.SelectedAutotext.isEmpty());

    // An abbreviation jumps on the release that follows the double click, not before.
    f.Frame.MemoMouseDown(f.At(22));
    f.Frame.MemoDblClick();
    EXPECT_TRUE(f.Host.SelectedAutotext.isEmpty());
    f.Frame.MemoMouseUp();
    EXPECT_EQ(f.Host.SelectedAutotext, "regards");
    // A later double click in plain text after that click jumps nowhere.
    f.Host.SelectedAutotext.clear();
    // Searched for rather than counted, because the longer value has moved the rest by four
    // characters; the offset of 2 lands inside the word.
    const int plain = int(f.Frame.Memo->toPlainText().indexOf(QLatin1String("plain"))) + 2;
    f.Frame.MemoMouseDown(f.At(plain));
    f.Frame.MemoDblClick();
    f.Frame.MemoMouseUp();
    EXPECT_TRUE(f.Host.SelectedAutotext.isEmpty());

    // A path is shown in its folder when it exists, else reported; never started.
    vdk::TFakeShellLauncher shell;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("x.sh")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The quotes around the name must be dropped for the file to be found. It is a script, so the
    // single "folder" call below shows that it was displayed and not started.
    f.Frame.OpenPath(QStringLiteral("\"%1\"").arg(file.fileName()));
    f.Frame.OpenPath(QStringLiteral("/no/such/file"));
    ASSERT_EQ(shell.Calls.size(), 1);
    EXPECT_EQ(shell.Calls[0].Kind, QStringLiteral("folder"));
    // The missing path accounts for the one dialog; it makes no shell call.
    EXPECT_EQ(f.Dialogs.Calls().size(), 1);
}

TEST(TEFrames, MenuInsertsMacrosCommentsAndFollowsThePage)
{
    SnippetFrame f(QStringLiteral("Dear Ann"));
    EXPECT_EQ(f.Host.PopupMode, 0); // the window's menus follow the page shown
    f.Frame.PhrasePopupPopup();
    EXPECT_TRUE(f.Frame.MacroItem->menuAction()->isVisible());
    EXPECT_FALSE(f.Frame.MacroItem->actions().isEmpty());
    EXPECT_TRUE(f.Frame.FontItem->menuAction()->isVisible());
    EXPECT_FALSE(f.Frame.PlainAct->isVisible());
    EXPECT_TRUE(f.Frame.RTFAct->isVisible());
    EXPECT_FALSE(f.Frame.UncommentAct->isVisible());

    // A command of the macro menu goes in at the caret.
    QTextCursor c = f.Frame.Memo->textCursor();
    // textCursor() returns a copy, so the move takes effect with setTextCursor(). Position 5 is
    // right before "Ann".
    c.setPosition(5);
    f.Frame.Memo->setTextCursor(c);
    f.Frame.MacroClick(3);
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "Dear {#date}Ann");
    f.Host.Answer.clear(); // a cancelled dialog changes nothing
    f.Frame.MacroClick(3);
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "Dear {#date}Ann");

    // Without a selection there is nothing to comment.
    EXPECT_FALSE(f.Frame.CommentAct->isEnabled());
    // The selection becomes a comment, and back.
    c.setPosition(12);
    // "Dear {#date}" is 12 characters long, so 12 to 15 covers "Ann".
    c.setPosition(15, QTextCursor::KeepAnchor);
    f.Frame.Memo->setTextCursor(c);
    // The menu is prepared again after the selection changed, before the state of its actions is
    // read.
    f.Frame.PhrasePopupPopup();
    ASSERT_TRUE(f.Frame.CommentAct->isEnabled());
    f.Frame.CommentAct->trigger();
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "Dear {#date}(*Ann*)");
    // With the comment marks in place, 15 lies inside "Ann". No selection is needed: the caret
    // alone tells which comment to remove.
    c.setPosition(15);
    f.Frame.Memo->setTextCursor(c);
    f.Frame.UncommentActExecute();
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "Dear {#date}Ann");

    // The font steps change the plain editor only.
    const int size = f.Frame.Memo->font().pointSize();
    f.Frame.FontItem->actions().value(0)->trigger();
    EXPECT_GT(f.Frame.Memo->font().pointSize(), size);

    // On the rich page: no font steps, the way back to plain text instead.
    f.Frame.RTFAct->trigger();
    EXPECT_EQ(f.Frame.ViewMode(), 1);
    EXPECT_EQ(f.Host.PopupMode, 1);
    f.Frame.PhrasePopupPopup();
    EXPECT_FALSE(f.Frame.FontItem->menuAction()->isVisible());
    EXPECT_TRUE(f.Frame.PlainAct->isVisible());
    EXPECT_TRUE(f.Frame.EditUndo->isVisible());
    f.Host.Answer = QStringLiteral("{#time}");
    // The same call now has to reach the rich editor, because the target follows the page shown.
    f.Frame.MacroClick(3);
    EXPECT_TRUE(f.Frame.RichMemo->toPlainText().contains(QLatin1String("{#time}")));
}

TEST(TEFrames, TabBeforeTheFirstClickMovesOn)
{
    SnippetFrame f(QStringLiteral("text"));
    // The frame has to be shown so that its editor can take the focus and Tab has somewhere to
    // move it.
    f.Frame.show();
    f.Frame.Memo->setFocus();
    QTest::keyClick(f.Frame.Memo, Qt::Key_Tab);
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "text");
    // Sets directly what a mouse press in the editor would set; from then on Tab is text, entered
    // here at the start, where the caret still is.
    f.Frame.WasClicked = true;
    // The first Tab moved the focus away, so it is given back.
    f.Frame.Memo->setFocus();
    QTest::keyClick(f.Frame.Memo, Qt::Key_Tab);
    EXPECT_EQ(f.Frame.Memo->toPlainText(), "\ttext");
}

TEST(TEFrames, WindowFollowsTheEditingControlsFocus)
{
    SnippetFrame f(QStringLiteral("text"));
    RecordingWindow window;
    f.Frame.Events = &window;
    // Focus events are sent straight to the controls, so the result does not depend on the desktop
    // giving the window focus. Three controls with one enter and one exit apiece make the six
    // calls expected below.
    for (QWidget* control : std::initializer_list<QWidget*>{f.Frame.DescEdit, f.Frame.Memo, f.Frame.RichMemo}) {
        QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
        QCoreApplication::sendEvent(control, &in);
        QCoreApplication::sendEvent(control, &out);
    }
    ASSERT_EQ(window.Calls.size(), 6) << window.Calls.join('|').toStdString();
    EXPECT_TRUE(window.Calls[0].startsWith(QLatin1String("enter")));
    EXPECT_TRUE(window.Calls[5].startsWith(QLatin1String("exit")));
    // Loading a snippet moves no focus the window should hear of.
    window.Calls.clear();
    // With SkipCheck set, the same event that was reported above must leave no call.
    f.Frame.SkipCheck = true;
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(f.Frame.Memo, &in);
    EXPECT_TRUE(window.Calls.isEmpty());
}

// Links read from a snippet's rich text look like inserted ones and keep their
// targets; stored back, every link carries the hint that invites a click.
TEST(TEFrames, RichTextLinksKeepTheirTargetsAndInviteAClick)
{
    struct TRow {
        const char* name;
        QByteArray field; // the link as the file holds it
        QString target;
    };
    const TRow rows[] = {
        {"a link with a hint of its own",
         "{\\field{\\*\\fldinst{HYPERLINK \"https://a.example/x\" \\\\o \"Old hint\"}}{\\fldrslt{site}}}",
         QStringLiteral("https://a.example/x")},
        {"a link in its own colour", "{\\field{\\*\\fldinst{HYPERLINK \"https://b.example\"}}{\\fldrslt{\\cf1 site}}}",
         QStringLiteral("https://b.example")},
        {"a link to a place in a page",
         "{\\field{\\*\\fldinst{HYPERLINK \"https://c.example\" \\\\l \"top\"}}{\\fldrslt{site}}}",
         QStringLiteral("https://c.example#top")},
    };
    // The run of the link in the rich editor; its format, or none.
    const auto linkIn = [](QTextEdit* edit, QString* text) {
        // Stops at the first anchor in the document; without one the format returned is empty and
        // text keeps its old value.
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) {
                    *text = it.fragment().text();
                    return it.fragment().charFormat();
                }
        return QTextCharFormat();
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Colour 1 of the table is green, so the case that uses it shows that a link's own colour
        // gives way to the blue checked below.
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red0\\green128\\blue0;}\\f0 See "
                               + row.field + " now\\par}";
        SnippetFrame f(QStringLiteral("See site now"));
        f.Snippet->SetDataStream(QStringLiteral("See site now"), QString::fromLatin1(rtf), QString(), nullptr, nullptr,
                                 QString(), QString());
        // The frame was loaded with plain text by the constructor, so the new data shows up after
        // another load; with RTF present it opens on the rich page.
        f.Frame.LoadData(f.Snippet, vdkframe::ltFull, false);
        ASSERT_EQ(f.Frame.ViewMode(), 1);
        QString text;
        const QTextCharFormat link = linkIn(f.Frame.RichMemo, &text);
        EXPECT_EQ(text, "site");
        EXPECT_EQ(link.anchorHref(), row.target);
        EXPECT_TRUE(link.fontUnderline());
        EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));
        // Showing a snippet is no edit the user could take back.
        EXPECT_FALSE(f.Frame.RichMemo->document()->isUndoAvailable());

        // Only looked at, the snippet keeps the RTF it was read with.
        f.Frame.SaveData();
        // Compared as a whole string: writing the document out again, even with the same content,
        // would already alter the file's RTF.
        EXPECT_EQ(f.Snippet->RichText(), QString::fromLatin1(rtf));
        // Edited, it is written with the link as the editor shows it.
        f.Frame.RichMemo->moveCursor(QTextCursor::End);
        // Typed at the end of the text, outside the link, so the link's own text and target must
        // survive an edit elsewhere.
        QTest::keyClicks(f.Frame.RichMemo, QStringLiteral("!"));
        f.Frame.SaveData();
        const QString stored = f.Snippet->RichText();
        // For the third case the stored address holds "#top" itself, since the place was merged
        // into the target on reading.
        EXPECT_TRUE(stored.contains(QStringLiteral("HYPERLINK \"%1\"").arg(row.target))) << stored.toStdString();
        // Exactly one hint means that the old one was replaced and not joined by a second.
        EXPECT_EQ(stored.count(QStringLiteral("\\\\o \"Click here!\"")), 1) << stored.toStdString();
        EXPECT_FALSE(stored.contains(QLatin1String("Old hint")));
        EXPECT_EQ(f.Snippet->PlainText(), "See site now!");
        // Read again, the link leads where it did.
        f.Frame.LoadData(f.Snippet, vdkframe::ltFull, false);
        EXPECT_EQ(linkIn(f.Frame.RichMemo, &text).anchorHref(), row.target);
    }

    // A link the user puts in is stored the same way.
    SnippetFrame f(QStringLiteral("Go"));
    // The link button works on the rich editor, so the page is switched first, and the address is
    // queued before the button asks for it.
    f.Frame.RTFAct->trigger();
    f.Frame.RichMemo->moveCursor(QTextCursor::End);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("https://d.example")));
    f.Frame.RTFToolBar->LinkBtn->trigger();
    f.Frame.SaveData();
    const QString stored = f.Snippet->RichText();
    EXPECT_TRUE(stored.contains(QLatin1String("HYPERLINK \"https://d.example\" \\\\o \"Click here!\""))) << stored.toStdString();
}

TEST(TEFrames, BothFramesOfferTheWayBack)
{
    TTEGroupFrame group;
    TTEPhraseFrame snippet;
    // The list type is spelled out because the two pointers have different types, from which no
    // common one would be deduced.
    for (TEditorFrame* frame : std::initializer_list<TEditorFrame*>{&group, &snippet}) {
        ASSERT_NE(frame->BackBtn, nullptr);
        EXPECT_EQ(frame->BackBtn->objectName(), "BackBtn");
        // The tag holds the number of the string used as caption, so both frames must carry the
        // same number and the same text.
        EXPECT_EQ(frame->BackBtn->property("vdkTag").toInt(), 179);
        EXPECT_EQ(frame->BackBtn->text(), Translator().TranslateStr(179));
        // Shown only while the window has a way back.
        EXPECT_TRUE(frame->BackBtn->isHidden());
    }
}
