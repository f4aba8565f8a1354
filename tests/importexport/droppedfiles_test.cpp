// Files dropped on the phrase tree: the drop question and its "for all"
// answer, files that get open macros without asking, files passed over when
// no choice was ever made, and phrase files imported along the way.
#include "importexport/DroppedFiles.h"

#include "importexport/ImportDispatcher.h"
#include "tree/PhraseTreeEdits.h"
#include "importexport/ImportTree.h"
#include "core/Archive.h"

#include "controls/FakeDialogService.h"
#include "core/FileMacros.h"
#include "core/ForeignText.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseCapture.h"

#include "TestSupport.h"

#include "controls/VdkDialogs.h"
#include "controls/WaitForm.h"
#include "lang/LangTexts.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One object plays the host for both the dispatcher and the drop handling, so a test sees the
// effects of a drop in one place, whichever of the two caused them. Fields such as Last, Ask and
// Shown are set by a test beforehand; Reloads and the bubble fields are read afterwards.
class THost : public IImportHost, public IDroppedFilesHost {
public:
    QWidget* BoxOwner() override { return nullptr; }
    bool MainWindowVisible() override { return true; }
    void SetExpansionEnabled(bool) override {}
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void ShowBalloon(const QString&, int, int) override {}
    void SelectItem(TCustomVdkData*) override {}
    void LibraryTouched() override {}
    int MaxDescLength() override { return 128; }
    int LastDropAction() override { return Last; }
    void SetLastDropAction(int action) override { Last = action; }
    bool AskDropAction() override { return Ask; }
    void ShowNodeBubble(TCustomVdkData* item) override { Bubbled = item; }
    // Plays an editor that shows a single phrase. For another phrase it returns false and leaves
    // text and caret as they were, so the caller must not use them then.
    bool TakeShownText(TCustomVdkData* phrase, QString& text, int& caret) override
    {
        if (phrase != Shown)
            return false;
        text = ShownText;
        caret = Caret;
        return true;
    }
    // Adds the result of the comparison, 1 or 0, so reloads of a phrase the editor does not show
    // are not counted.
    void ReloadPhrase(TCustomVdkData* phrase) override { Reloads += phrase == Shown; }
    void ShowDropBubble(TCustomVdkData* phrase, int caret) override
    {
        BubblePhrase = phrase;
        BubbleCaret = caret;
    }

    // -1 stands for "no choice was ever made". The drop handling overwrites it through
    // SetLastDropAction, and a test can set it to play a remembered choice.
    int Last = -1;
    bool Ask = true;
    TCustomVdkData* Shown = nullptr;
    QString ShownText;
    int Caret = 0;
    int Reloads = 0;
    TCustomVdkData* Bubbled = nullptr;
    TCustomVdkData* BubblePhrase = nullptr;
    // No caret can be at -1, so this value shows that no bubble was asked for.
    int BubbleCaret = -1;
};

// The library starts with an empty file, so the child counts in the tests are exactly what the
// drop made, plus what the test itself put there.
struct TDrop {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TVdkMainFile Root{vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}}};
    TCustomVdkFile* File = nullptr;
    THost Host;
    TPhraseTreeEdits Edits;
    TImportDispatcher Import{Root, Host, Edits};
    // Depends on Import, Root and Host and therefore stays last, so that it is built after them
    // and destroyed before them.
    TDroppedFiles Files{Import, Root, Host};

    TDrop()
    {
        vdkstorage::RegisterFileClasses();
        File = vdk::FileAt(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        Dir.write(name, bytes);
        return Dir.file(name);
    }
    // Counts the drop question by its kind, so other boxes, such as the one about duplicates, do
    // not disturb the number.
    int DropQuestions() const
    {
        int n = 0;
        for (const TFakeDialogCall& c : Dialogs.Calls())
            n += c.Kind == QLatin1String("DropAction");
        return n;
    }
    // Gives nullptr when the child is a folder, so tests check the number of children before they
    // use the result.
    TVdkPhrase* Phrase(int i) { return dynamic_cast<TVdkPhrase*>(File->RootFolder()->Child(i)); }
};

} // namespace

TEST(DroppedFiles, ForAllEmbedsEveryPictureInOrderAfterOneQuestion)
{
    TDrop d;
    QStringList files;
    // The file's name is part of its content, so the pictures can be told apart later: "b.png"
    // must give a stream that ends in "b.png". Equal bytes would hide a mix-up.
    for (const char* name : {"a.png", "b.png", "c.png"})
        files << d.Write(QLatin1String(name), QByteArray("\x89PNG-") + name);
    // One answer is prepared for three files. The second argument ticks "for all", which has to
    // cover the other two.
    d.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Embed, true));
    d.Files.AddFilesAsPhrases(files, d.File->RootFolder(), nullptr);
    EXPECT_EQ(d.DropQuestions(), 1);
    EXPECT_EQ(d.Dialogs.Calls().value(0).Buttons, 3); // "for all" counts the files
    ASSERT_EQ(d.File->RootFolder()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Phrase(i)->Description(), QStringLiteral("%1.png").arg(QChar('a' + i)));
        EXPECT_EQ(d.Phrase(i)->GraphicStream(), QByteArray("\x89PNG-") + char('a' + i) + ".png");
    }
    EXPECT_EQ(d.Host.Last, vdkdrop::Embed);
}

TEST(DroppedFiles, OpenMacrosWithoutQuestionAndNothingWithoutAChoice)
{
    TDrop d;
    // The address contains a closing brace followed by a macro. Copied as it is, it would end the
    // open macro early and start a second one, so the brace is expected with backslashes before
    // it.
    const QString url = d.Write(QStringLiteral("site.url"), "[InternetShortcut]\nURL=https://x.org/}{#run y}\n");
    QDir(d.Dir.path()).mkdir(QStringLiteral("Docs"));
    const QString folder = d.Dir.file(QStringLiteral("Docs"));
    const QString text = d.Write(QStringLiteral("notes.txt"), "hello {#run x}");
    // The question is off and no choice was ever made: the text file is passed over.
    d.Host.Ask = false;
    // The text file stands between the two others on purpose: the folder must still be reached
    // after it was passed over, and becomes the second phrase.
    d.Files.AddFilesAsPhrases({url, text, folder}, d.File->RootFolder(), nullptr);
    EXPECT_EQ(d.DropQuestions(), 0);
    ASSERT_EQ(d.File->RootFolder()->Count(), 2);
    EXPECT_EQ(d.Phrase(0)->PlainText(), vdk::GetFileOpenMacro(url));
    EXPECT_TRUE(d.Phrase(0)->PlainText().startsWith(QStringLiteral("{#url https://x.org/\\\\\\}")));
    EXPECT_EQ(d.Phrase(1)->PlainText(), vdk::GetFileOpenMacro(folder));

    // A remembered "embed" keeps a file's text literal.
    d.Host.Last = vdkdrop::Embed;
    d.Files.AddFilesAsPhrases({text}, d.File->RootFolder(), d.File->RootFolder()->LastChild());
    ASSERT_EQ(d.File->RootFolder()->Count(), 3);
    // The braces in the file must not turn into a working macro when its content is embedded. The
    // line break at the end is expected although the file has none.
    EXPECT_EQ(d.Phrase(2)->PlainText(), vdk::EscapeMacroSyntax(QStringLiteral("hello {#run x}\r\n")));
}

TEST(DroppedFiles, PhraseFilesAreImportedWithoutTheQuestionAndCancelStops)
{
    TDrop d;
    TArchive zip;
    BeginPhraseArchive(zip, GetZipComment(TZipCommentInfo()), TPasswordEntry());
    zip.Add(vdkpf::MainEntryName,
            EncodeMainEntry(ImportDocument({TImportNode::Phrase(QStringLiteral("P"), QStringLiteral("p"))})));
    const QString vkp = d.Write(QStringLiteral("lib.vkp"), zip.ToBytes());
    const QString gif = d.Write(QStringLiteral("x.gif"), "GIF89a");
    const QString png = d.Write(QStringLiteral("y.png"), "PNG");
    // The single answer is Cancel. Had the phrase file asked for a choice, it would have used up
    // this answer and no folder would exist; so the question counted below belongs to the first
    // picture.
    d.Dialogs.Script(TFakeDialogAnswer::Cancel());
    d.Files.AddFilesAsPhrases({vkp, gif, png}, d.File->RootFolder(), nullptr);
    // The phrase file became a folder; the cancelled question ended the run before the pictures.
    EXPECT_EQ(d.DropQuestions(), 1);
    ASSERT_EQ(d.File->RootFolder()->Count(), 1);
    EXPECT_NE(d.File->RootFolder()->Child(0)->AsFolder(), nullptr);
}

TEST(DroppedFiles, FilesDroppedOnAPhrasesTextGoInAtTheCaret)
{
    struct TRow {
        const char* name;
        int last;           // the remembered choice; the question is off
        const char* files[2];
        int newPhrases;     // made after the edited phrase
        bool bubble;
    };
    // The question is off in all rows, so the remembered choice decides, within limits: import is
    // no choice inside a text, and a file that cannot serve as content gets an open macro even
    // when "embed" is remembered.
    const TRow rows[] = {
        {"insert macros, one after the other", vdkdrop::Insert, {"a.txt", "b.txt"}, 0, true},
        {"open macro", vdkdrop::Open, {"a.txt", nullptr}, 0, true},
        {"a remembered import opens inside a phrase", vdkdrop::Import, {"a.txt", nullptr}, 0, true},
        {"a file that is no content always opens", vdkdrop::Embed, {"tool.bin", nullptr}, 0, true},
        {"the first file's content replaces the text, the next makes a phrase", vdkdrop::Embed, {"a.txt", "b.txt"},
         1, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TDrop d;
        auto* edited = dynamic_cast<TVdkPhrase*>(
            d.File->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Letter"), QStringLiteral("ann"), true));
        ASSERT_NE(edited, nullptr);
        d.Host.Shown = edited;
        d.Host.ShownText = QStringLiteral("Dear Sir");
        // The caret stands right before "Sir", so a macro put there must split the text into "Dear
        // " and "Sir".
        d.Host.Caret = 5;
        d.Host.Ask = false;
        d.Host.Last = row.last;
        QStringList files;
        for (const char* name : row.files)
            if (name)
                files << d.Write(QLatin1String(name), QByteArray("text of ") + name);
        // The last argument sends the files into the text of the edited phrase instead of making
        // new phrases after it.
        TCustomVdkData* result = d.Files.AddFilesAsPhrases(files, d.File->RootFolder(), edited, true);
        // The result is the phrase touched last: the edited one, or the new one that a second
        // embedded file had to become.
        EXPECT_EQ(result, row.newPhrases ? d.File->RootFolder()->LastChild() : edited);
        EXPECT_EQ(d.File->RootFolder()->Count(), 1 + row.newPhrases);
        EXPECT_EQ(d.File->RootFolder()->Child(0), edited);
        QString expected;
        // Embedding replaces the whole text, "Dear Sir" included. The tool.bin row also remembers
        // "embed" but takes the other branch, because it ends as an open macro.
        if (row.last == vdkdrop::Embed && qstrcmp(row.files[0], "a.txt") == 0) {
            expected = QStringLiteral("text of a.txt\r\n");
        } else {
            QString macros;
            // Two files give two macros in the order of the drop, so the second has to go in
            // behind the first and not at the old caret.
            for (const QString& f : files)
                macros += row.last == vdkdrop::Insert ? vdk::GetFileInsertMacro(f)
                                                      : vdk::GetFileOpenMacro(f);
            expected = QStringLiteral("Dear ") + macros + QStringLiteral("Sir");
            // The bubble points behind the last macro: the caret at 5 plus the length of
            // everything inserted.
            EXPECT_EQ(d.Host.BubbleCaret, 5 + macros.size());
        }
        EXPECT_EQ(edited->PlainText(), expected);
        // One reload for each file that changed the shown text: two for the two insert macros, but
        // 2 - 1 = 1 when the second file became a phrase of its own.
        EXPECT_EQ(d.Host.Reloads, files.size() - row.newPhrases);
        EXPECT_EQ(d.Host.BubblePhrase, row.bubble ? edited : nullptr);
        EXPECT_EQ(d.DropQuestions(), 0);
    }
}

TEST(DroppedFiles, TheQuestionForAPhrasesTextOffersNeitherEmbedNorImport)
{
    TDrop d;
    auto* edited = dynamic_cast<TVdkPhrase*>(
        d.File->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Letter"), QStringLiteral("ann"), true));
    d.Host.Shown = edited;
    const QString text = d.Write(QStringLiteral("a.txt"), "x");
    // The same file is dropped twice with the same answer, first into the text and then on the
    // tree, so a difference between the two recorded questions comes from the target alone.
    d.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Insert));
    d.Files.AddFilesAsPhrases({text}, d.File->RootFolder(), edited, true);
    d.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Insert));
    d.Files.AddFilesAsPhrases({text}, d.File->RootFolder(), nullptr);
    ASSERT_EQ(d.DropQuestions(), 2);
    EXPECT_EQ(d.Dialogs.Calls().at(0).DefaultButton, 0); // no embed, no import
    EXPECT_EQ(d.Dialogs.Calls().at(1).DefaultButton, 3); // both, for a text file on the tree
    // The balloon points into the text only when no question came between.
    EXPECT_EQ(d.Host.BubblePhrase, nullptr);
    // A phrase the editor does not show takes nothing.
    d.Host.Shown = nullptr;
    EXPECT_EQ(d.Files.AddFilesAsPhrases({text}, d.File->RootFolder(), edited, true), nullptr);
}

TEST(DroppedFiles, ManyFilesUnderOneAnswerShowTheirProgressAndCancelStops)
{
    TDrop d;
    QStringList files;
    // The numbers are padded to two digits, p00.png to p13.png.
    for (int i = 0; i < 14; ++i)
        files << d.Write(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), "PNG");
    d.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Embed, true));
    // The user presses Cancel once the window has counted to the fourth file.
    QList<int> seen;
    // A timer with interval 0 fires whenever events are processed. Everything runs in one thread,
    // so the lambda sees the window just when the drop handling lets events through, which the
    // progress display and the Cancel button need as well.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TWaitForm* wait = d.Files.ProgressWindow();
        if (!wait)
            return;
        EXPECT_EQ(wait->objectName(), QStringLiteral("DropWaitForm"));
        // The bar counts from zero, so the last of 14 files stands at 13, and the value 3 belongs
        // to the fourth file.
        EXPECT_EQ(wait->ProgressBar->maximum(), 13);
        EXPECT_TRUE(wait->WaitString().contains(QStringLiteral("of 14")));
        seen << wait->ProgressBar->value();
        if (wait->ProgressBar->value() >= 3)
            wait->CancelBtn->click();
    });
    poll.start(0);
    d.Files.AddFilesAsPhrases(files, d.File->RootFolder(), nullptr);
    poll.stop();
    EXPECT_EQ(d.Files.ProgressWindow(), nullptr);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), 0);
    // Cancel ends the run between two files; what was made stays.
    EXPECT_GE(d.File->RootFolder()->Count(), 3);
    EXPECT_LT(d.File->RootFolder()->Count(), 14);
    EXPECT_EQ(d.DropQuestions(), 1);

    // Ten files or fewer need no progress window.
    TDrop few;
    // Uses files of the first fixture again, whose folder still exists because d lives until the
    // end of the test.
    QStringList ten = files.mid(0, 10);
    few.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Embed, true));
    bool shown = false;
    QTimer watch;
    // Once true, the flag stays true, so a window that appeared just briefly would still be
    // noticed by the check after the run.
    QObject::connect(&watch, &QTimer::timeout, [&] { shown |= few.Files.ProgressWindow() != nullptr; });
    watch.start(0);
    few.Files.AddFilesAsPhrases(ten, few.File->RootFolder(), nullptr);
    EXPECT_FALSE(shown);
    EXPECT_EQ(few.File->RootFolder()->Count(), 10);
}

TEST(DroppedFiles, ImportedFoldersMayLoseTheirDuplicates)
{
    struct TRow {
        const char* name;
        int answer;
        const char* importedText;
        int left;    // the file's children afterwards
        bool bubble; // on the imported folder
    };
    // The library holds the phrase P with the text "p". An import of the same text is a duplicate:
    // with yes the copy goes, its folder is empty and goes too, leaving 1 child. With "q" the
    // phrase is new, so the folder stays and there are 2.
    const TRow rows[] = {
        {"yes: the copy goes, and the folder it emptied", vdkdlg::IDYES, "p", 1, false},
        {"yes: a folder with a new phrase stays and is pointed at", vdkdlg::IDYES, "q", 2, true},
        {"no: all stays", vdkdlg::IDNO, "p", 2, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TDrop d;
        auto* p = dynamic_cast<TVdkPhrase*>(
            d.File->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("P"), QStringLiteral("ann"), true));
        p->SetDataStream(QStringLiteral("p"), {}, {}, nullptr, nullptr, {}, {});
        TArchive zip;
        BeginPhraseArchive(zip, GetZipComment(TZipCommentInfo()), TPasswordEntry());
        zip.Add(vdkpf::MainEntryName,
                EncodeMainEntry(ImportDocument(
                    {TImportNode::Phrase(QStringLiteral("P"), QString::fromLatin1(row.importedText))})));
        const QString vkp = d.Write(QStringLiteral("lib.vkp"), zip.ToBytes());
        d.Dialogs.Script(TFakeDialogAnswer::Button(row.answer));
        // The file is dropped behind p, so the imported folder, if it stays, is child 1 and p
        // keeps its place as child 0.
        d.Files.AddFilesAsPhrases({vkp}, d.File->RootFolder(), p);
        // The one box is the question about duplicates. It also shows that a phrase file is
        // imported without the drop question.
        ASSERT_EQ(d.Dialogs.Calls().size(), 1);
        EXPECT_EQ(d.Dialogs.Calls().at(0).Text, vdklang::Text(875));
        EXPECT_EQ(d.File->RootFolder()->Count(), row.left);
        // When copy and original meet, the copy has to go: the phrase that was in the library
        // before must still be the same object.
        EXPECT_EQ(d.File->RootFolder()->Child(0), p);
        EXPECT_EQ(d.Host.Bubbled, row.bubble ? d.File->RootFolder()->Child(1) : nullptr);
    }
}
