// Two people work on one phrase file in a shared folder. Ann uses the program;
// Bob's program is played by a phrase file object of the test's own. When
// both changed the file, Ann's save asks her what becomes of Bob's changes.
#include "app/ProgramWiring.h"

#include "controls/DialogRules.h"
#include "controls/FakeDialogService.h"
#include "controls/MergeActDlg.h"
#include "controls/VdkDialogs.h"
#include "data/VdkPhrase.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "../storage/FakeRoot.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TFileFree {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileFree>;

QAction* FindAction(QMenu* menu, const QString& name)
{
    for (QAction* a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), name))
                return inner;
    }
    return nullptr;
}

void SetText(TCustomVdkData* phrase, const QString& text)
{
    static_cast<TVdkPhrase*>(phrase)->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
}

// The texts of a file's phrases in order: "old,bob,ann".
QString Texts(TCustomVdkFile* file)
{
    QStringList texts;
    for (int i = 0; file && i < file->RootFolder()->Count(); ++i)
        texts << static_cast<TVdkPhrase*>(file->RootFolder()->Child(i))->PlainText();
    return texts.join(QLatin1Char(','));
}

// The clock moves on between the users' steps, so that their dates differ.
void ClockMoves()
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    vdktest::waitFor([start] { return QDateTime::currentMSecsSinceEpoch() > start + 5; });
}

struct TSharedFileProgram : TProgramOnTempFolders {
    TPhraseEditor* Editor = nullptr;
    TFakeRoot BobsRoot;
    QString Tip; // the question's text, as the last answer saw it

    void Begin()
    {
        ASSERT_TRUE(Program.Start(Input));
        Program.MainWindow().OpenMain();
        Editor = Program.PhraseEditor();
        ASSERT_NE(Editor, nullptr);
    }
    TCustomVdkFile* FileAt(const QString& path)
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->LocalLocation() == path)
                return f;
        return nullptr;
    }
    // Ann makes the shared file with File > New > Local and saves "old" in it.
    TCustomVdkFile* MakeShared(const QString& path)
    {
        Dialogs.Script(TFakeDialogAnswer::Ok(path));
        Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
        QAction* create = FindAction(Editor->FileMenu, QStringLiteral("NewLocalFileAct"));
        if (!create)
            return nullptr;
        create->trigger();
        TCustomVdkFile* file = FileAt(path);
        if (file) {
            AnnAdds(file, QStringLiteral("old"));
            Program.MainWindow().OkBtnAction(true);
        }
        return file;
    }
    void AnnAdds(TCustomVdkFile* file, const QString& text)
    {
        ClockMoves();
        Editor->SelectItem(file->RootFolder());
        TCustomVdkData* phrase = Editor->NewItem(vdkdt::Phrase, 1001);
        ASSERT_NE(phrase, nullptr);
        Editor->SelectItem(file->RootFolder());
        SetText(phrase, text);
    }
    TFilePtr OpenAside(const QString& path)
    {
        TFilePtr file(new TVdkFile(&BobsRoot, nullptr, &BobsRoot, QString(), QString()));
        file->SetLocation(path, vdkft::Local, true);
        return file;
    }
    // Bob, at his own computer, adds a phrase and saves.
    void BobAdds(const QString& path, const QString& text)
    {
        ClockMoves();
        TFilePtr bob = OpenAside(path);
        bob->BeginChanges(false);
        TCustomVdkData* phrase = bob->RootFolder()->InsertNew(bob->RootFolder()->LastChild(), vdkdt::Phrase, text, QString(), false);
        SetText(phrase, text);
        EXPECT_TRUE(bob->AcceptChanges(false, true)) << bob->LastError().toStdString();
        bob->EndChanges();
    }
    // Both change the phrase "old": only a change of the same item is asked about.
    void AnnEdits(TCustomVdkFile* file, const QString& text)
    {
        ClockMoves();
        TCustomVdkData* phrase = file->RootFolder()->Child(0);
        Editor->SelectItem(phrase);
        SetText(phrase, text);
        Editor->SelectItem(file->RootFolder());
    }
    void BobEdits(const QString& path, const QString& text)
    {
        ClockMoves();
        TFilePtr bob = OpenAside(path);
        bob->BeginChanges(false);
        SetText(bob->RootFolder()->Child(0), text);
        EXPECT_TRUE(bob->AcceptChanges(false, true)) << bob->LastError().toStdString();
        bob->EndChanges();
    }
    QString Stored(const QString& path) { return Texts(OpenAside(path).get()); }
    // Ann's answer in the merge question: a choice, maybe "remember", and OK
    // (or the window closed some other way).
    void Answer(QRadioButton* TMergeActDlg::*choice, bool remember = false, int result = vdkdlg::mrOk)
    {
        TFakeDialogAnswer a = TFakeDialogAnswer::Button(result);
        a.Fill = [this, choice, remember](QDialog* dialog) {
            auto* dlg = qobject_cast<TMergeActDlg*>(dialog);
            ASSERT_NE(dlg, nullptr);
            Tip = dlg->TipLbl->text();
            (dlg->*choice)->click();
            dlg->SaveCheck->setChecked(remember);
        };
        Dialogs.Script(a);
    }
    int MergeQuestions() const
    {
        int count = 0;
        for (const TFakeDialogCall& call : Dialogs.Calls())
            count += call.Kind == QLatin1String("Dialog") && call.Caption == QLatin1String("MergeActDlg");
        return count;
    }
};

TEST(ProgramMerge, AnnsAnswerDecidesWhatBecomesOfBobsChanges)
{
    const struct {
        const char* Name;
        QRadioButton* TMergeActDlg::*Choice;
        int Result;
        const char* Stored; // the shared file after Ann's save
        const char* Anns;   // Ann's tree
    } rows[] = {
        // Both versions of the phrase both changed are kept.
        {"merge", &TMergeActDlg::MergeBtn, vdkdlg::mrOk, "ann,bob", "ann,bob"},
        {"keep mine", &TMergeActDlg::RightBtn, vdkdlg::mrOk, "ann", "ann"},
        {"take theirs", &TMergeActDlg::LeftBtn, vdkdlg::mrOk, "bob", "bob"},
        // Closed without OK, even with "take theirs" chosen: nobody's work is lost.
        {"closed", &TMergeActDlg::LeftBtn, vdkdlg::mrCancel, "ann,bob", "ann,bob"},
    };
    TSharedFileProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Begin());
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString path = p.Dir.file(QStringLiteral("shared%1.vkp").arg(++n));
        TCustomVdkFile* file = p.MakeShared(path);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(p.Stored(path), "old");

        ASSERT_NO_FATAL_FAILURE(p.AnnEdits(file, QStringLiteral("ann")));
        p.BobEdits(path, QStringLiteral("bob"));
        const int asked = p.MergeQuestions();
        p.Answer(row.Choice, false, row.Result);
        p.Program.MainWindow().OkBtnAction(true);

        EXPECT_EQ(p.MergeQuestions(), asked + 1);
        EXPECT_TRUE(p.Tip.contains(QStringLiteral("shared%1.vkp").arg(n))) << p.Tip.toStdString();
        EXPECT_EQ(p.Stored(path), row.Stored);
        file = p.FileAt(path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Texts(file), row.Anns);
        EXPECT_FALSE(file->Modified());
        // Nothing was remembered: the setting still says ask.
        EXPECT_EQ(p.Program.MainWindow().Settings().DoSyncFiles(), -1);
    }
    EXPECT_EQ(p.Dialogs.PendingAnswers(), 0);
    p.Program.Stop();
}

TEST(ProgramMerge, ARememberedAnswerIsTakenWithoutAskingAgain)
{
    TSharedFileProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Begin());
    const QString path = p.Dir.file(QStringLiteral("team.vkp"));
    TCustomVdkFile* file = p.MakeShared(path);
    ASSERT_NE(file, nullptr);

    ASSERT_NO_FATAL_FAILURE(p.AnnEdits(file, QStringLiteral("ann")));
    p.BobEdits(path, QStringLiteral("bob"));
    p.Answer(&TMergeActDlg::MergeBtn, true);
    p.Program.MainWindow().OkBtnAction(true);
    EXPECT_EQ(p.MergeQuestions(), 1);
    EXPECT_EQ(p.Program.MainWindow().Settings().DoSyncFiles(), 0);

    ASSERT_NO_FATAL_FAILURE(p.AnnAdds(file, QStringLiteral("ann2")));
    p.BobAdds(path, QStringLiteral("bob2"));
    p.Program.MainWindow().OkBtnAction(true);
    EXPECT_EQ(p.MergeQuestions(), 1);
    EXPECT_EQ(p.Stored(path), "ann,bob,bob2,ann2");
    EXPECT_EQ(p.Dialogs.UnansweredCount(), 0);
    p.Program.Stop();
}

} // namespace
