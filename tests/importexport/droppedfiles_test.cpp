// Files dropped on the phrase tree: the drop question and its "for all"
// answer, files that get open macros without asking, files passed over when
// no choice was ever made, and phrase files imported along the way.
#include "importexport/DroppedFiles.h"

#include "importexport/ImportDispatcher.h"
#include "importexport/ImportTree.h"
#include "core/Archive.h"

#include "controls/FakeDialogService.h"
#include "core/ForeignText.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseCapture.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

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

    int Last = -1;
    bool Ask = true;
};

struct TDrop {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TVdkMainFile Root{vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}}};
    TCustomVdkFile* File = nullptr;
    THost Host;
    TImportDispatcher Import{Root, Host};
    TDroppedFiles Files{Import, Root, Host};

    TDrop()
    {
        vdkstorage::RegisterFileClasses();
        File = static_cast<TCustomVdkFile*>(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        Dir.write(name, bytes);
        return Dir.file(name);
    }
    int DropQuestions() const
    {
        int n = 0;
        for (const TFakeDialogCall& c : Dialogs.Calls())
            n += c.Kind == QLatin1String("DropAction");
        return n;
    }
    TVdkPhrase* Phrase(int i) { return dynamic_cast<TVdkPhrase*>(File->Child(i)); }
};

} // namespace

TEST(DroppedFiles, ForAllEmbedsEveryPictureInOrderAfterOneQuestion)
{
    TDrop d;
    QStringList files;
    for (const char* name : {"a.png", "b.png", "c.png"})
        files << d.Write(QLatin1String(name), QByteArray("\x89PNG-") + name);
    d.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Embed, true));
    d.Files.AddFilesAsPhrases(files, d.File, nullptr);
    EXPECT_EQ(d.DropQuestions(), 1);
    EXPECT_EQ(d.Dialogs.Calls().value(0).Buttons, 3); // "for all" counts the files
    ASSERT_EQ(d.File->Count(), 3);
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
    const QString url = d.Write(QStringLiteral("site.url"), "[InternetShortcut]\nURL=https://x.org/}{#run y}\n");
    QDir(d.Dir.path()).mkdir(QStringLiteral("Docs"));
    const QString folder = d.Dir.file(QStringLiteral("Docs"));
    const QString text = d.Write(QStringLiteral("notes.txt"), "hello {#run x}");
    // The question is off and no choice was ever made: the text file is passed over.
    d.Host.Ask = false;
    d.Files.AddFilesAsPhrases({url, text, folder}, d.File, nullptr);
    EXPECT_EQ(d.DropQuestions(), 0);
    ASSERT_EQ(d.File->Count(), 2);
    EXPECT_EQ(d.Phrase(0)->PlainText(), vdkcapture::GetFileOpenMacro(url));
    EXPECT_TRUE(d.Phrase(0)->PlainText().startsWith(QStringLiteral("{#url https://x.org/\\\\\\}")));
    EXPECT_EQ(d.Phrase(1)->PlainText(), vdkcapture::GetFileOpenMacro(folder));

    // A remembered "embed" keeps a file's text literal.
    d.Host.Last = vdkdrop::Embed;
    d.Files.AddFilesAsPhrases({text}, d.File, d.File->LastChild());
    ASSERT_EQ(d.File->Count(), 3);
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
    d.Dialogs.Script(TFakeDialogAnswer::Cancel());
    d.Files.AddFilesAsPhrases({vkp, gif, png}, d.File, nullptr);
    // The phrase file became a folder; the cancelled question ended the run before the pictures.
    EXPECT_EQ(d.DropQuestions(), 1);
    ASSERT_EQ(d.File->Count(), 1);
    EXPECT_NE(d.File->Child(0)->AsFolder(), nullptr);
}
