// A TextExpander snippet file opened as a phrase file in the running program:
// its snippets expand, a change is saved back in the file's own layout with
// what the program does not know, and a file that does not read is left alone.
#include "app/ProgramWiring.h"

#include "data/TEData.h"
#include "data/TEGroup.h"
#include "controls/VdkDialogs.h"
#include "editors/DataFrames.h"
#include "editors/TEFrames.h"
#include "editors/ViewCommands.h"
#include "shell/VdkMWnd4.h"
#include "tree/PhraseEditor.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTreeView>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QByteArray Snippets =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n<key>appVersion</key><string>4.3</string>\n"
    "<key>groupsTE2</key><array><dict><key>name</key><string>Mail</string>"
    "<key>uuidString</key><string>G-1</string><key>sortOrder</key><integer>7</integer>"
    "<key>snippetUUIDs</key><array><string>S-1</string></array></dict></array>\n"
    "<key>snippetsTE2</key><array>"
    "<dict><key>uuidString</key><string>S-1</string><key>label</key><string>Sign</string>"
    "<key>plainText</key><string>Best wishes</string><key>abbreviation</key><string>xsig</string>"
    "<key>abbreviationMode</key><integer>1</integer><key>useCount</key><integer>12</integer></dict>"
    "<dict><key>uuidString</key><string>S-2</string><key>label</key><string>Loose</string>"
    "<key>plainText</key><string>on its own</string><key>abbreviation</key><string>xown</string></dict>"
    "</array>\n</dict>\n</plist>\n";

struct TSnippetProgram : TProgramOnTempFolders {
    QString File;

    bool StartWith(const QByteArray& bytes)
    {
        File = Dir.file("docs/snippets.textexpander");
        QDir(Dir.path()).mkpath("docs");
        Dir.write("docs/snippets.textexpander", bytes);
        return vdktest::writeProgramConfig(Dir.file("data"), QByteArray(), File) && Program.Start(Input);
    }
    TCustomVdkFile* SnippetFile()
    {
        for (int i = 0; i < Program.Library().Count(); ++i)
            if (auto* file = vdk::FileAt(Program.Library().Child(i)); file && file->IsTE())
                return file;
        return nullptr;
    }
    // The editor opened on the snippet file's first group, or null.
    TTEGroup* EditFirstGroup()
    {
        Program.MainWindow().OpenMain();
        TCustomVdkFile* file = SnippetFile();
        return Program.PhraseEditor() && file ? dynamic_cast<TTEGroup*>(file->RootFolder()->Child(0)) : nullptr;
    }
};

} // namespace

TEST(ProgramTextExpander, SnippetsExpandAndAreSavedBackInTheirOwnLayout)
{
    TSnippetProgram f;
    ASSERT_TRUE(f.StartWith(Snippets));
    TCustomVdkFile* file = f.SnippetFile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->RootFolder()->Count(), 2);
    auto* group = dynamic_cast<TTEGroup*>(file->RootFolder()->Child(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Description(), "Mail");
    auto* sign = dynamic_cast<TTEData*>(group->Child(0));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->GetUUID(), "S-1");
    EXPECT_NE(dynamic_cast<TTEData*>(file->RootFolder()->Child(1)), nullptr) << "a snippet no group lists follows the groups";

    for (const char* typed : {"xsig ", "xown "}) {
        f.Platform.Sink().Events.clear();
        f.Platform.Type(QString::fromLatin1(typed));
        const QString expected = typed[1] == 's' ? "Best wishes" : "on its own";
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().contains(expected); }))
            << typed;
    }

    // A change goes back into the file; what the program does not read stays.
    sign->SetDataStream("Best wishes, Ann", QString(), QString(), nullptr, nullptr, QString(), QString());
    file->SetModified(true);
    ASSERT_TRUE(file->Save()) << file->LastError().toStdString();
    const QByteArray saved = f.Dir.read("docs/snippets.textexpander");
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF<?xml"));
    for (const char* kept : {"<key>appVersion</key>", "<key>sortOrder</key>", "<key>useCount</key>",
                             "<string>Best wishes, Ann</string>", "<string>S-1</string>", "<string>G-1</string>"})
        EXPECT_TRUE(saved.contains(kept)) << kept;
    f.Program.Stop();
}

// Snippets as most files hold them: no label, a 12-hour time. The time expands
// in full, and a save leaves the labels empty and the time's codes as they were.
TEST(ProgramTextExpander, UnlabelledTimeSnippetExpandsWholeAndIsSavedAsRead)
{
    TSnippetProgram f;
    QByteArray bytes = Snippets;
    bytes.replace("</array>\n</dict>\n</plist>",
                  "<dict><key>uuidString</key><string>S-3</string><key>label</key><string></string>"
                  "<key>plainText</key><string>at %I:%M %p</string><key>abbreviation</key><string>xtm</string></dict>"
                  "</array>\n</dict>\n</plist>");
    ASSERT_TRUE(f.StartWith(bytes));
    TCustomVdkFile* file = f.SnippetFile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->RootFolder()->Count(), 3);
    EXPECT_FALSE(file->RootFolder()->Child(2)->Description().isEmpty()) << "the tree names it by its text";

    f.Platform.Sink().Events.clear();
    f.Platform.Type(QStringLiteral("xtm "));
    static const QRegularExpression time(QStringLiteral("at (0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)"));
    EXPECT_TRUE(vdktest::waitFor([&] { return time.match(f.Platform.Sink().TypedText()).hasMatch(); }))
        << qPrintable(f.Platform.Sink().TypedText());

    file->SetModified(true);
    ASSERT_TRUE(file->Save()) << file->LastError().toStdString();
    const QByteArray saved = f.Dir.read("docs/snippets.textexpander");
    EXPECT_TRUE(saved.contains("<key>label</key>\n<string></string>") || saved.contains("<key>label</key>\r\n<string></string>")
                || saved.contains("<key>label</key><string></string>"))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains("<string>at %I:%M %p</string>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<string>Sign</string>"));
    f.Program.Stop();
}

TEST(ProgramTextExpander, FileThatDoesNotReadIsNeverOverwritten)
{
    TSnippetProgram f;
    const QByteArray broken = "<plist><dict><key>snippetsTE2</key><array><dict>";
    f.Dialogs.OnUnscripted = [](const TFakeDialogCall&) {};
    ASSERT_TRUE(f.StartWith(broken));
    TCustomVdkFile* file = f.SnippetFile();
    ASSERT_NE(file, nullptr);
    file->SetModified(true);
    file->Save();
    f.Program.Stop();
    EXPECT_EQ(f.Dir.read("docs/snippets.textexpander"), broken);
}

namespace {

// Bytes that stand for a picture: the same for every run.
QByteArray PictureBytes(int size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    quint32 seed = 7;
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 16));
    }
    return bytes;
}

// Base64 as property lists hold it: lines of 52 characters, each after a tab.
QByteArray PlistData(const QByteArray& bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArray out = "<data>\n";
    for (qsizetype at = 0; at < base64.size(); at += 52)
        out += "\t" + base64.mid(at, 52) + "\n";
    return out + "\t</data>";
}

// A formatted snippet as that program keeps it: its rich data (with a picture)
// and, for the second one, the same formatting as RTF with the picture.
struct TRichSnippets {
    QByteArray RichData1 = PlistData(PictureBytes(8200));
    QByteArray RichData2 = PlistData(PictureBytes(9700));
    QByteArray Rtf2 = "<string>{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                      "\\f0\\b\\fs24 Hello \\i picture\\b0\\i0 {\\pict\\pngblip\\picw16\\pich16 "
        + PictureBytes(1500).toHex() + "}}</string>";
    QByteArray File()
    {
        QByteArray bytes = Snippets;
        bytes.replace("</array>\n</dict>\n</plist>",
                      "<dict>\n\t<key>abbreviation</key>\n\t<string>xlogo</string>\n"
                      "\t<key>label</key>\n\t<string>Logo</string>\n"
                      "\t<key>plainText</key>\n\t<string>Our logo</string>\n"
                      "\t<key>richText</key>\n\t" + RichData1 + "\n"
                      "\t<key>snippetType</key>\n\t<integer>1</integer>\n"
                      "\t<key>uuidString</key>\n\t<string>R-1</string>\n</dict>\n"
                      "<dict>\n\t<key>abbreviation</key>\n\t<string>xpic</string>\n"
                      "\t<key>extraInfo</key>\n\t<dict>\n\t\t<key>RTF</key>\n\t\t" + Rtf2 + "\n"
                      "\t\t<key>attachments</key>\n\t\t<integer>1</integer>\n\t</dict>\n"
                      "\t<key>label</key>\n\t<string>Picture</string>\n"
                      "\t<key>plainText</key>\n\t<string>Hello picture</string>\n"
                      "\t<key>richText</key>\n\t" + RichData2 + "\n"
                      "\t<key>snippetType</key>\n\t<integer>1</integer>\n"
                      "\t<key>uuidString</key>\n\t<string>R-2</string>\n</dict>\n"
                      "</array>\n</dict>\n</plist>");
        return bytes;
    }
};

} // namespace

// Formatted snippets with pictures the program shows but nobody changed are
// written back as they were read, byte for byte, when another snippet's
// change saves the file; a snippet whose text was changed here drops the
// formatting it no longer matches.
TEST(ProgramTextExpander, UntouchedRichSnippetsAreSavedBackAsRead)
{
    TRichSnippets rich;
    TSnippetProgram f;
    ASSERT_TRUE(f.StartWith(rich.File()));
    TCustomVdkFile* file = f.SnippetFile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->RootFolder()->Count(), 4);
    auto* sign = dynamic_cast<TTEData*>(file->RootFolder()->Child(0)->AsFolder()->Child(0));
    ASSERT_NE(sign, nullptr);
    // The user looks at both in the editor, and goes on to the group.
    ASSERT_NE(f.EditFirstGroup(), nullptr);
    TPhraseEditor* editor = f.Program.PhraseEditor();
    for (int i : {2, 3}) {
        editor->SelectItem(file->RootFolder()->Child(i));
        ASSERT_EQ(f.Program.DataFrames()->ShownFrame()->curData, file->RootFolder()->Child(i));
    }
    editor->SelectItem(file->RootFolder()->Child(0));
    sign->SetDataStream("Best wishes, Ann", QString(), QString(), nullptr, nullptr, QString(), QString());
    file->SetModified(true);
    ASSERT_TRUE(file->Save()) << file->LastError().toStdString();
    QByteArray saved = f.Dir.read("docs/snippets.textexpander");
    ASSERT_TRUE(saved.contains("<string>Best wishes, Ann</string>"));
    for (const QByteArray* kept : {&rich.RichData1, &rich.RichData2, &rich.Rtf2})
        EXPECT_EQ(saved.count(*kept), 1) << kept->left(60).toStdString();
    EXPECT_TRUE(saved.contains("<key>attachments</key>"));

    // Read back, saved once more: still as read.
    file->Refresh();
    file->SetModified(true);
    ASSERT_TRUE(file->Save()) << file->LastError().toStdString();
    saved = f.Dir.read("docs/snippets.textexpander");
    for (const QByteArray* kept : {&rich.RichData1, &rich.RichData2, &rich.Rtf2})
        EXPECT_EQ(saved.count(*kept), 1) << kept->left(60).toStdString();

    // The picture snippet's text changed here: its old formatting is not written
    // with the new text.
    TTEData* picture = nullptr;
    for (int i = 0; i < file->RootFolder()->Count(); ++i)
        if (auto* te = dynamic_cast<TTEData*>(file->RootFolder()->Child(i)); te && te->GetUUID() == "R-2")
            picture = te;
    ASSERT_NE(picture, nullptr);
    picture->SetDataStream("Goodbye picture", "{\\rtf1\\ansi Goodbye picture}", QString(), nullptr, nullptr,
                           QString(), QString());
    file->SetModified(true);
    ASSERT_TRUE(file->Save()) << file->LastError().toStdString();
    saved = f.Dir.read("docs/snippets.textexpander");
    EXPECT_TRUE(saved.contains("Goodbye picture}"));
    EXPECT_FALSE(saved.contains(rich.RichData2));
    EXPECT_FALSE(saved.contains(rich.Rtf2));
    EXPECT_EQ(saved.count(rich.RichData1), 1) << "the other one stays as read";
    f.Program.Stop();
}

TEST(ProgramTextExpander, SnippetsAndGroupsAreEditedInTheirOwnFrames)
{
    TSnippetProgram f;
    ASSERT_TRUE(f.StartWith(Snippets));
    TTEGroup* group = f.EditFirstGroup();
    ASSERT_NE(group, nullptr);
    TPhraseEditor* editor = f.Program.PhraseEditor();
    auto* sign = dynamic_cast<TTEData*>(group->Child(0));
    ASSERT_NE(sign, nullptr);

    editor->SelectItem(group);
    auto* groupFrame = dynamic_cast<TTEGroupFrame*>(f.Program.DataFrames()->ShownFrame());
    ASSERT_NE(groupFrame, nullptr);
    EXPECT_EQ(groupFrame->DescEdit->text(), "Mail");

    editor->SelectItem(sign);
    auto* snippetFrame = dynamic_cast<TTEPhraseFrame*>(f.Program.DataFrames()->ShownFrame());
    ASSERT_NE(snippetFrame, nullptr);
    EXPECT_EQ(snippetFrame->Memo->toPlainText(), "Best wishes");
    EXPECT_EQ(snippetFrame->AbbrevEdit->text(), "xsig");
    snippetFrame->Memo->setPlainText("Best wishes, Bo");
    snippetFrame->AbbrevEdit->setText("xbo");

    // Moving on stores the edit in the snippet, and it expands under its new abbreviation.
    editor->SelectItem(group);
    EXPECT_EQ(sign->PlainText(), "Best wishes, Bo");
    f.Program.MainWindow().hide();
    f.Platform.Sink().Events.clear();
    f.Platform.Type("xbo ");
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().contains("Best wishes, Bo"); }));
    f.Program.Stop();
}

// A right click on a snippet opens the TextExpander menu: what a snippet file
// can take (new groups and snippets, moving, deleting), not the tree's
// commands it cannot (documents, variables, the desktop, access rights).
TEST(ProgramTextExpander, SnippetsHaveTheirOwnContextMenu)
{
    TSnippetProgram f;
    ASSERT_TRUE(f.StartWith(Snippets));
    TTEGroup* group = f.EditFirstGroup();
    ASSERT_NE(group, nullptr);
    TPhraseEditor* editor = f.Program.PhraseEditor();
    editor->SelectItem(group->Child(0));
    QTreeView* tree = editor->PhraseTree;
    const QPoint at = tree->visualRect(tree->currentIndex()).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    EXPECT_TRUE(editor->TEPopup->isVisible());
    EXPECT_FALSE(editor->TreePopup->isVisible());
    editor->TEPopup->hide();
    QStringList shown;
    for (QAction* a : editor->TEPopup->actions())
        if (a->isVisible() && !a->isSeparator())
            shown << a->objectName();
    for (const char* name : {"NewFolderAct", "NewPhraseAct", "DelAct", "UpAct", "DownAct"})
        EXPECT_TRUE(shown.contains(QLatin1String(name))) << name;
    for (QAction* a : editor->TEPopup->actions())
        for (TEditorAction hidden : {TEditorAction::NewDocPhrase, TEditorAction::NewVar, TEditorAction::FloatData})
            EXPECT_NE(a, editor->Action(hidden));
    f.Program.Stop();
}

// A double click on the abbreviation an insert macro of a snippet names shows
// that snippet, and the snippet frame's Back button returns.
TEST(ProgramTextExpander, SnippetFrameFollowsInsertMacrosAndGoesBack)
{
    TSnippetProgram f;
    QByteArray bytes = Snippets;
    bytes.replace("<string>Best wishes</string>", "<string>Best wishes {#insert -autotext xown}</string>");
    ASSERT_TRUE(f.StartWith(bytes));
    TTEGroup* group = f.EditFirstGroup();
    ASSERT_NE(group, nullptr);
    TPhraseEditor* editor = f.Program.PhraseEditor();
    auto* sign = dynamic_cast<TTEData*>(group->Child(0));
    auto* loose = dynamic_cast<TTEData*>(f.SnippetFile()->RootFolder()->Child(1));
    ASSERT_TRUE(sign && loose);

    editor->SelectItem(sign);
    auto* frame = dynamic_cast<TTEPhraseFrame*>(f.Program.DataFrames()->ShownFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->BackBtn->isVisibleTo(frame));
    QCoreApplication::processEvents(); // the macro colouring waits for the event loop
    QTextCursor at(frame->Memo->document());
    at.setPosition(int(frame->Memo->toPlainText().indexOf(QLatin1String("xown"))) + 1);
    frame->MemoMouseDown(frame->Memo->cursorRect(at).center());
    frame->MemoDblClick();
    frame->MemoMouseUp();
    EXPECT_EQ(editor->LastSelected, loose);
    EXPECT_TRUE(frame->BackBtn->isVisibleTo(frame));

    frame->BackBtn->click();
    EXPECT_EQ(editor->LastSelected, sign);
    EXPECT_FALSE(frame->BackBtn->isVisibleTo(frame));
    f.Program.Stop();
}

// The window's Format and Insert commands act on the snippet shown: its plain
// text becomes rich, a link goes in and is kept with its target, and back.
TEST(ProgramTextExpander, WindowCommandsConvertSnippetsAndInsertLinks)
{
    TSnippetProgram f;
    ASSERT_TRUE(f.StartWith(Snippets));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    TEditorViewCommands* view = f.Program.EditorViewCommands();
    ASSERT_TRUE(editor && view);
    TCustomVdkFile* file = f.SnippetFile();
    ASSERT_NE(file, nullptr);
    auto* loose = dynamic_cast<TTEData*>(file->RootFolder()->Child(1));
    ASSERT_NE(loose, nullptr);

    editor->SelectItem(loose);
    auto* frame = dynamic_cast<TTEPhraseFrame*>(f.Program.DataFrames()->ShownFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(view->FormatRTFItem->isVisible());
    EXPECT_FALSE(view->FormatHTMLItem->isVisible());
    view->FormatRTFItem->trigger();
    ASSERT_EQ(frame->ViewMode(), 1);
    EXPECT_TRUE(view->InsLinkItem->isVisible());
    EXPECT_FALSE(view->InsImgItem->isVisible());
    frame->RichMemo->moveCursor(QTextCursor::End);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("https://e.example")));
    view->InsLinkItem->trigger();
    editor->SelectItem(file->RootFolder()->Child(0));
    EXPECT_TRUE(loose->RichText().contains(QLatin1String("HYPERLINK \"https://e.example\" \\\\o \"Click here!\"")))
        << loose->RichText().toStdString();

    editor->SelectItem(loose);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    view->FormatPlainItem->trigger();
    EXPECT_EQ(frame->ViewMode(), 0);
    EXPECT_TRUE(frame->Memo->toPlainText().startsWith(QLatin1String("on its own"))) << frame->Memo->toPlainText().toStdString();
    f.Program.Stop();
}
