// The phrase-file commands as the user reaches them in the program's own
// wiring over the fake desktop: File > New and Open, Save as, Restore backup,
// files handed over by another instance, and what a file that does not load
// tells the user.
#include "app/ProgramWiring.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/FakeTrayBackend.h"
#include "controls/FakeDialogService.h"
#include "controls/NotFoundDlg.h"
#include "controls/VdkDialogs.h"
#include "core/Archive.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "shell/CloudFolderScan.h"
#include "shell/IpcChannel.h"
#include "shell/TrayRules.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/FilePassword.h"
#include "storage/LocalPhraseStore.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"
#include "editors/DataFrames.h"
#include "editors/EditorFrame.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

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

struct TFilesProgram : TProgramOnTempFolders {
    TPhraseEditor* Editor = nullptr;

    void OpenEditor()
    {
        Program.MainWindow().OpenMain();
        Editor = Program.PhraseEditor();
        ASSERT_NE(Editor, nullptr);
    }
    // A command of the File menu, as the user clicks it: the menu opens first.
    void Click(const char* name)
    {
        emit Editor->FileMenu->aboutToShow();
        QAction* action = FindAction(Editor->FileMenu, QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    // File > New > Local with a name that does not exist yet, and yes to creating it.
    TCustomVdkFile* NewLocalFile(const QString& path)
    {
        Dialogs.Script(TFakeDialogAnswer::Ok(path));
        Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
        Click("NewLocalFileAct");
        return FileAt(path);
    }
    // A new local file at path holding one phrase of text, saved: the phrase,
    // or null when the file or the phrase was not made.
    TCustomVdkData* NewFileWithPhrase(const QString& path, const QString& text)
    {
        TCustomVdkFile* file = NewLocalFile(path);
        if (!file)
            return nullptr;
        Editor->SelectItem(file->RootFolder());
        TCustomVdkData* phrase = Editor->NewItem(vdkdt::Phrase, 1001);
        if (phrase) {
            SetText(phrase, text);
            Program.MainWindow().OkBtnAction(true);
        }
        return phrase;
    }
    // One of the library's special files (the program starts with one).
    TCustomVdkFile* SpecialFile()
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->IsSpecialFile())
                return f;
        return nullptr;
    }
    TCustomVdkFile* FileAt(const QString& path)
    {
        for (TCustomVdkData* d : Program.Library().FileList())
            if (auto* f = vdk::FileAt(d); f && f->LocalLocation() == path)
                return f;
        return nullptr;
    }
    QStringList Boxes() const
    {
        QStringList texts;
        for (const TFakeDialogCall& call : Dialogs.Calls())
            if (call.Kind == QLatin1String("MessageBox"))
                texts << call.Text;
        return texts;
    }
    static void SetText(TCustomVdkData* phrase, const QString& text)
    {
        static_cast<TVdkPhrase*>(phrase)->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(),
                                                        QString());
    }
    static QString TextOf(TCustomVdkData* phrase) { return static_cast<TVdkPhrase*>(phrase)->PlainText(); }
};

// The whole life of a second phrase file: made, filled, saved under another
// name, pointed back at its first file, refused a second time, and restored
// from the backup its last save left, which keeps the present state as one more.
TEST(ProgramFiles, NewFileIsFilledSavedAsReopenedAndRestoredFromItsBackup)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
    TvdkMWnd4& window = f.Program.MainWindow();
    const int filesBefore = f.Program.Library().FilesCount();
    const QString work = f.Dir.file(QStringLiteral("work.vkp"));

    // A name that does not exist yet is created after the user's yes, chosen
    // in a dialog that says it makes a file.
    TCustomVdkFile* file = f.NewLocalFile(work);
    ASSERT_NE(file, nullptr);
    const auto chooser = std::find_if(f.Dialogs.Calls().cbegin(), f.Dialogs.Calls().cend(), [](const auto& c) {
        return c.Kind.startsWith(QLatin1String("Choose"));
    });
    ASSERT_NE(chooser, f.Dialogs.Calls().cend());
    EXPECT_EQ(chooser->Kind, QStringLiteral("ChooseNewFileName:") + Text(6550));
    EXPECT_EQ(chooser->Caption, Text(6549));
    EXPECT_EQ(f.Boxes(), QStringList{vdkctl::FormatText(Text(2862), {QStringLiteral("work.vkp")})});
    EXPECT_EQ(f.Editor->LastSelected, file->RootFolder());
    EXPECT_EQ(f.Program.Library().FilesCount(), filesBefore + 1);

    f.Editor->SelectItem(file->RootFolder());
    TCustomVdkData* phrase = f.Editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(phrase, nullptr);
    f.Editor->SelectItem(file->RootFolder());
    f.SetText(phrase, QStringLiteral("first text"));
    EXPECT_TRUE(window.windowTitle().endsWith(QLatin1String(" *")));
    window.OkBtnAction(true);
    EXPECT_FALSE(window.windowTitle().endsWith(QLatin1String(" *")));
    ASSERT_TRUE(QFileInfo::exists(work));
    const QByteArray saved = f.Dir.read(QStringLiteral("work.vkp"));

    // Save as writes the file elsewhere and goes on there; the first file stays as it was.
    const QString copy = f.Dir.file(QStringLiteral("copy.vkp"));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(copy));
    f.Click("SaveAsAct");
    EXPECT_EQ(file->LocalLocation(), copy);
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(f.Dir.read(QStringLiteral("work.vkp")), saved);

    // Open points the file back at its first location and reads it from there,
    // once the user has confirmed what becomes of the entry and of the file it leaves.
    const QString entry = file->RootFolder()->Description();
    f.Dialogs.Script(TFakeDialogAnswer::Ok(work));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    f.Click("OpenLocalFileAct");
    EXPECT_EQ(f.Boxes().last(), vdkctl::FormatText(Text(5961), {entry, vdkctl::ShortFileName(copy, 60),
                                                                QStringLiteral("work.vkp"), QStringLiteral("copy.vkp")}));
    EXPECT_EQ(file->LocalLocation(), work);
    ASSERT_EQ(file->RootFolder()->Count(), 1);
    EXPECT_EQ(f.TextOf(file->RootFolder()->Child(0)), QStringLiteral("first text"));

    // A file already in the library is not opened a second time, under no spelling.
    for (const QString& again : {work, f.Dir.path() + QStringLiteral("/./work.vkp")}) {
        f.Dialogs.Script(TFakeDialogAnswer::Ok(again));
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
        f.Click("NewLocalFileAct");
        EXPECT_EQ(f.Program.Library().FilesCount(), filesBefore + 1) << again.toStdString();
        EXPECT_EQ(f.Boxes().last(), Text(993)) << again.toStdString();
    }

    // A changed text is saved; its save kept the first state as a backup.
    // While it is written the tray shows the busy icon, and only then.
    f.SetText(file->RootFolder()->Child(0), QStringLiteral("second text"));
    ASSERT_NE(window.Tray(), nullptr);
    QList<int> iconsWhileWriting;
    SetSaveFaultHook([&](TSaveStep) { iconsWhileWriting << window.Tray()->TrayIcon().IconIndex(); });
    window.OkBtnAction(true);
    SetSaveFaultHook(nullptr);
    EXPECT_FALSE(iconsWhileWriting.isEmpty());
    EXPECT_EQ(iconsWhileWriting.count(vdktray::iiBusy), iconsWhileWriting.size());
    EXPECT_NE(window.Tray()->TrayIcon().IconIndex(), vdktray::iiBusy);
    ASSERT_EQ(file->Backups().List().size(), 1u);
    QStringList listed;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog* dialog) {
        for (QComboBox* combo : dialog->findChildren<QComboBox*>(QStringLiteral("FileCombo")))
            for (int i = 0; i < combo->count(); ++i)
                listed << combo->itemText(i);
    };
    f.Dialogs.Script(ok);
    f.Editor->SelectItem(file->RootFolder());
    f.Click("RestoreBackupAct");
    EXPECT_EQ(listed.size(), 1);
    ASSERT_EQ(file->RootFolder()->Count(), 1);
    EXPECT_EQ(f.TextOf(file->RootFolder()->Child(0)), QStringLiteral("first text"));
    // What was there before the restore is a backup now, so the restore can be undone.
    EXPECT_EQ(file->Backups().List().size(), 2u);

    // Refresh reads the file again; a change not yet written is written first.
    f.SetText(file->RootFolder()->Child(0), QStringLiteral("third text"));
    f.Click("RefreshAct");
    ASSERT_EQ(file->RootFolder()->Count(), 1);
    EXPECT_EQ(f.TextOf(file->RootFolder()->Child(0)), QStringLiteral("third text"));
    EXPECT_FALSE(file->Modified());

    // Leaving a location with backups asks whether they go too, saying why:
    // No keeps them, Yes deletes them; the file's content is kept either way.
    const QString backups = file->Backups().Folder();
    for (const int answer : {vdkdlg::IDNO, vdkdlg::IDYES}) {
        ASSERT_EQ(file->LocalLocation(), work);
        f.Dialogs.Script(TFakeDialogAnswer::Ok(copy));
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        f.Dialogs.Script(TFakeDialogAnswer::Button(answer));
        f.Click("OpenLocalFileAct");
        EXPECT_EQ(f.Boxes().last(), vdkctl::FormatText(Text(5960), {work, vdkctl::ShortFileName(backups, 60)}))
            << answer;
        EXPECT_EQ(QDir(backups).exists(), answer == vdkdlg::IDNO) << answer;
        ASSERT_EQ(file->RootFolder()->Count(), 1) << answer;
        // Back again: the copy's place has no backups to ask about.
        f.Dialogs.Script(TFakeDialogAnswer::Ok(work));
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        f.Click("OpenLocalFileAct");
    }
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    f.Program.Stop();
}

// Open says what it replaces and can be cancelled; with no phrase file selected
// it says what to select; an existing file joins the library beside the others
// through File > Add phrase file.
TEST(ProgramFiles, OpenNamesWhatItReplacesAndAddTakesAnExistingFile)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
    const QString mine = f.Dir.file(QStringLiteral("mine.vkp"));
    const QString many = f.Dir.file(QStringLiteral("many.vkp"));
    TCustomVdkFile* file = f.NewLocalFile(mine);
    ASSERT_NE(file, nullptr);
    f.Editor->SelectItem(file->RootFolder());
    ASSERT_NE(f.Editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_TRUE(QFile::copy(mine, many));
    const int files = f.Program.Library().FilesCount();

    // Cancel at the question: the entry still opens its own file.
    f.Editor->SelectItem(file->RootFolder());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(many));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDCANCEL));
    f.Click("OpenLocalFileAct");
    EXPECT_TRUE(f.Boxes().last().contains(QLatin1String("many.vkp"))) << f.Boxes().last().toStdString();
    EXPECT_TRUE(f.Boxes().last().contains(QLatin1String("mine.vkp stays on disk")));
    EXPECT_EQ(file->LocalLocation(), mine);

    // A special folder selected (as when the editor opens): there is nothing
    // to replace, so Open is not offered.
    TCustomVdkFile* special = f.SpecialFile();
    ASSERT_NE(special, nullptr);
    f.Editor->SelectItem(special->RootFolder());
    EXPECT_FALSE(FindAction(f.Editor->FileMenu, QStringLiteral("OpenLocalFileAct"))->isEnabled());

    // Add takes the existing file as one more entry, without asking to create it.
    f.Dialogs.Script(TFakeDialogAnswer::Ok(many));
    const qsizetype boxes = f.Boxes().size();
    f.Click("AddLocalFileAct");
    EXPECT_EQ(f.Program.Library().FilesCount(), files + 1);
    EXPECT_NE(f.FileAt(many), nullptr);
    EXPECT_EQ(f.FileAt(mine), file);
    EXPECT_EQ(f.Boxes().size(), boxes);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    f.Program.Stop();
}

// What the File menu offers follows the selected file: its backups, its
// rights and whether it is blocked; a special folder has none of a file's rows.
TEST(ProgramFiles, FileMenuRowsFollowTheSelectedFile)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
    TCustomVdkData* phrase = f.NewFileWithPhrase(f.Dir.file(QStringLiteral("rows.vkp")), QStringLiteral("first"));
    ASSERT_NE(phrase, nullptr);
    TCustomVdkFile* file = f.FileAt(f.Dir.file(QStringLiteral("rows.vkp")));
    ASSERT_TRUE(file->Backups().List().empty());

    QMenu* menu = f.Editor->FileMenu;
    const auto row = [&](const char* name) {
        QAction* a = FindAction(menu, QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    QAction* database = menu->findChild<QMenu*>(QStringLiteral("DatabaseMenu"))->menuAction();
    QAction* openMenu = row("OpenFileMenuAction");
    QAction* restore = row("RestoreBackupAct");
    QAction* open = row("OpenLocalFileAct");
    QAction* pass = f.Editor->Action(TEditorAction::Pass);
    QAction* desktop = f.Editor->Action(TEditorAction::FloatData);
    auto* expert = f.Program.MainWindow().findChild<QPushButton*>(QStringLiteral("ExpertBtn"));
    ASSERT_NE(expert, nullptr);
    // As a click does: another row, then the file.
    const auto select = [&](TCustomVdkData* item) {
        f.Editor->SelectItem(item == phrase ? file->RootFolder() : phrase);
        f.Editor->SelectItem(item);
    };

    select(file->RootFolder());
    EXPECT_FALSE(database->isVisible());
    EXPECT_TRUE(restore->isVisible());
    EXPECT_FALSE(restore->isEnabled()) << "no backup yet";
    EXPECT_TRUE(openMenu->isVisible());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(pass->isVisible());
    EXPECT_TRUE(desktop->isEnabled());
    EXPECT_FALSE(expert->isHidden());

    // A second save leaves the first state as a backup: the menu, opened
    // again on the same file, offers its restore.
    f.SetText(phrase, QStringLiteral("second"));
    f.Program.MainWindow().OkBtnAction(true);
    ASSERT_FALSE(file->Backups().List().empty());
    emit menu->aboutToShow();
    EXPECT_TRUE(restore->isEnabled());

    // A read-only file is not restored over; the library's list is the
    // library's, so the file may still be replaced or closed, and new files
    // are made beside it.
    file->SetReadOnly(true);
    select(file->RootFolder());
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(openMenu->isVisible());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(row("NewLocalFileAct")->isEnabled());
    EXPECT_TRUE(f.Editor->Action(TEditorAction::Del)->isEnabled());
    select(phrase);
    EXPECT_TRUE(row("NewLocalFileAct")->isEnabled());
    file->SetReadOnly(false);

    // A file that could not be read has no toolbar window to edit it in.
    file->SetBlockWrite(vdkbr::Unreadable);
    select(file->RootFolder());
    EXPECT_FALSE(desktop->isEnabled());
    file->SetBlockWrite(vdkbr::NotBlocked);
    select(phrase);
    EXPECT_TRUE(desktop->isEnabled());

    // A special folder: nothing to open over, back up or protect here.
    TCustomVdkFile* special = f.SpecialFile();
    ASSERT_NE(special, nullptr);
    f.Editor->SelectItem(special->RootFolder());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(openMenu->isVisible());
    EXPECT_FALSE(restore->isVisible());
    EXPECT_FALSE(database->isVisible());
    EXPECT_TRUE(row("NewLocalFileAct")->isEnabled());
    EXPECT_FALSE(expert->isHidden());
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    f.Program.Stop();
}

// A file handed over by another instance joins the library; one that would be
// imported says plainly that importing is not there yet; a path becomes a
// phrase of the main phrase file.
TEST(ProgramFiles, FilesFromAnotherInstanceAreOpenedOrMadeIntoPhrases)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString other = f.Dir.file(QStringLiteral("other.vkp"));
    {
        // A phrase file written by the program itself, elsewhere.
        TFilesProgram writer;
        ASSERT_TRUE(writer.Program.Start(writer.Input));
        ASSERT_NO_FATAL_FAILURE(writer.OpenEditor());
        TCustomVdkFile* file = writer.NewLocalFile(other);
        ASSERT_NE(file, nullptr);
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Greeting"), QString(), true);
        ASSERT_TRUE(file->AcceptChanges(false, true));
        writer.Program.Stop();
    }
    f.Program.MainWindow().HandleIpcMessage({vdkipc::cdOpen, true, other});
    TCustomVdkFile* opened = f.FileAt(other);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->RootFolder()->Count(), 1);
    EXPECT_TRUE(f.Boxes().isEmpty()) << qPrintable(f.Boxes().join('|'));

    // A file that is no phrase file is imported into the main phrase file.
    f.Dir.write(QStringLiteral("list.csv"), "gr;Greetings\n");
    f.Dialogs.Script({.ModalResult = vdkdlg::mrOk, .Text = QStringLiteral(";"), .Index = 1, .Fill = {}});
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    f.Program.MainWindow().HandleIpcMessage({vdkipc::cdOpen, true, f.Dir.file(QStringLiteral("list.csv"))});
    auto* root = f.Program.Library().MainFile()->AsFolder();
    ASSERT_TRUE(vdktest::waitFor([&] { return root->Count() > 0 && root->LastChild()->Description() == "list"; }));

    const QString script = f.Dir.file(QStringLiteral("notes.txt"));
    f.Dir.write(QStringLiteral("notes.txt"), "x");
    f.Program.MainWindow().HandleIpcMessage({vdkipc::cdAddRun, true, script});
    auto* main = f.Program.Library().MainFile()->AsFolder();
    ASSERT_GT(main->Count(), 0);
    EXPECT_EQ(main->Child(0)->Description(), QStringLiteral("notes.txt"));
    EXPECT_EQ(f.TextOf(main->Child(0)), QStringLiteral("{#insertfile %1}").arg(script));
    f.Program.Stop();
}

// The files the first start's command line names are handled once the
// library is open: opened or made into a phrase (imports: import_program_test).
TEST(ProgramFiles, CommandLineFilesAreHandledOnceTheLibraryIsOpen)
{
    struct TRow {
        const char* what;
        QString argument;  // "%1" stands for the temporary folder
        QString openedFile;
        QString phraseText;
        QString notice;
    };
    const TRow rows[] = {
        {"open", "-OPEN=%1/empty.vkp", "empty.vkp", {}, {}},
        {"phrase from a file", "-addrun=%1/notes.txt", {}, "{#insertfile %1/notes.txt}", {}},
        {"embedded file", "-embfile=%1/notes.txt", {}, "{#insertfile %1/notes.txt}", {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TFilesProgram f;
        f.Dir.write(QStringLiteral("empty.vkp"), "");
        f.Dir.write(QStringLiteral("notes.txt"), "x");
        f.Input.Arguments = QStringList{row.argument.arg(f.Dir.path())};
        if (!row.notice.isEmpty())
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
        ASSERT_TRUE(f.Program.Start(f.Input));
        auto* main = f.Program.Library().MainFile()->AsFolder();
        ASSERT_TRUE(vdktest::waitFor([&] {
            return !f.Dialogs.Calls().isEmpty() || main->Count() > 0
                   || (!row.openedFile.isEmpty() && f.FileAt(f.Dir.file(row.openedFile)));
        }));
        if (!row.openedFile.isEmpty()) {
            EXPECT_NE(f.FileAt(f.Dir.file(row.openedFile)), nullptr);
        }
        if (!row.phraseText.isEmpty()) {
            ASSERT_GT(main->Count(), 0);
            EXPECT_EQ(f.TextOf(main->Child(0)), row.phraseText.arg(f.Dir.path()));
        }
        EXPECT_EQ(f.Boxes(), row.notice.isEmpty() ? QStringList() : QStringList{row.notice});
        f.Program.Stop();
    }
}

// Every file that does not load says which file, why, and what became of it:
// in a message, in the tray's hint and in the file's information box.
TEST(ProgramFiles, FileThatDoesNotLoadSaysWhichWhyAndWhatBecameOfIt)
{
    const auto archive = [](const QString& version, const TPasswordEntry& password) {
        TArchive zip;
        TZipCommentInfo info;
        info.FormatVersion = version;
        BeginPhraseArchive(zip, GetZipComment(info), password);
        QString header = GenHeaderXML();
        header.replace(QString::fromLatin1(vdkpf::FormatVersionText), version);
        FinishPhraseArchive(zip, header + GenFooterXML());
        return zip.ToBytes();
    };
    const QByteArray good = archive(QString::fromLatin1(vdkpf::FormatVersionText), {});
    struct TRow {
        const char* what;
        QByteArray content;
        QString reason;   // in the message; empty: the file loads read-only
        bool permission;  // the file is made unreadable
    };
    const TRow rows[] = {
        {"damaged archive", good.left(good.size() / 2), vdkctl::FormatText(Text(3804), {}).section('(', 0, 0), false},
        {"not readable", good, Text(3803), true},
        {"own password not given", archive(QString::fromLatin1(vdkpf::FormatVersionText),
                                           {vdk::EncryptFilePassword(QStringLiteral("pw")), true, true}),
         Text(3805), false},
        {"newer format", archive(QStringLiteral("99.0.84"), {}), QString(), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Permissions do not hold back the superuser.
        if (row.permission && geteuid() == 0)
            continue;
        TFilesProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        const QString path = f.Dir.file(QStringLiteral("bad.vkp"));
        f.Dir.write(QStringLiteral("bad.vkp"), row.content);
        if (row.permission)
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        // The newer file's question is answered; error boxes only have OK.
        if (row.reason.isEmpty())
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
        f.Program.MainWindow().HandleIpcMessage({vdkipc::cdOpen, true, path});
        TCustomVdkFile* file = f.FileAt(path);
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(f.Boxes().isEmpty());
        const QString message = f.Boxes().last();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(file->IsReadOnly());
        const QString hint = f.Program.MainWindow().GetStatusText();
        EXPECT_TRUE(hint.contains(QLatin1String("bad.vkp"))) << hint.toStdString();
        EXPECT_FALSE(hint.endsWith(Text(2818))) << hint.toStdString();
        if (row.reason.isEmpty()) {
            // Its phrases are shown, only never saved over.
            EXPECT_TRUE(message.contains(QLatin1String("99.0.84"))) << message.toStdString();
            EXPECT_EQ(file->BlockReason(), vdkbr::NewerVersion);
        } else {
            EXPECT_TRUE(message.contains(row.reason)) << message.toStdString();
            EXPECT_TRUE(message.contains(Text(3810))) << message.toStdString();
            EXPECT_EQ(file->RootFolder()->Info(), QStringLiteral("$$$") + message);
            // The damaged file is left as it was, also by a save of everything.
            f.Program.Library().File().AcceptChanges(true, true);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(f.Dir.read(QStringLiteral("bad.vkp")), row.content);
        }
        f.Program.Stop();
    }
}

// A listed phrase file whose folder is gone is asked about at start-up: looked
// for, removed from the library, or kept for later.
TEST(ProgramFiles, MissingFileAtStartUpIsLookedForRemovedOrKept)
{
    struct TRow {
        const char* what;
        int choice;
        bool listed;     // still in the library afterwards
        bool found;      // pointed at the file the user chose
    };
    const TRow rows[] = {
        {"look for it", 0, true, true},
        {"remove it", 1, false, false},
        {"keep it", 2, true, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TFilesProgram f;
        const QString gone = f.Dir.file(QStringLiteral("gone/work.vkp"));
        const QString found = f.Dir.file(QStringLiteral("found.vkp"));
        f.Dir.write(QStringLiteral("found.vkp"), "");
        ASSERT_TRUE(vdktest::writeProgramConfig(f.Dir.file(QStringLiteral("data")), QByteArray(), gone));
        TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        QString message;
        answer.Fill = [&](QDialog* dialog) {
            auto* dlg = static_cast<TNotFoundDlg*>(dialog);
            message = dlg->MsgLbl->text();
            dlg->Radios[size_t(row.choice)]->setChecked(true);
        };
        f.Dialogs.Script(answer);
        if (row.found)
            f.Dialogs.Script(TFakeDialogAnswer::Ok(found));
        ASSERT_TRUE(f.Program.Start(f.Input));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Dialogs.PendingAnswers() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(message.contains(gone)) << message.toStdString();
        EXPECT_EQ(f.FileAt(gone) != nullptr || f.FileAt(found) != nullptr, row.listed);
        EXPECT_EQ(f.FileAt(found) != nullptr, row.found);
        f.Program.Stop();
    }
}

// A save that fails offers to try again or to choose another place; the
// changes stay until one of them worked.
TEST(ProgramFiles, FailedSaveOffersAnotherLocationAndLosesNothing)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
    const QString work = f.Dir.file(QStringLiteral("work.vkp"));
    TCustomVdkFile* file = f.NewLocalFile(work);
    ASSERT_NE(file, nullptr);
    file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Kept"), QString(), true);
    // The file's folder is taken away under it: the save cannot succeed there.
    QDir(f.Dir.path()).mkpath(QStringLiteral("gone"));
    const QString lost = f.Dir.file(QStringLiteral("gone/work.vkp"));
    ASSERT_TRUE(file->SaveAs(lost));
    file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("More"), QString(), true);
    QDir(f.Dir.file(QStringLiteral("gone"))).removeRecursively();
    f.Dir.write(QStringLiteral("gone"), "a file where the folder was");

    const QString elsewhere = f.Dir.file(QStringLiteral("elsewhere.vkp"));
    f.Dialogs.Script(TFakeDialogAnswer::Choice(0));           // try again: fails again
    f.Dialogs.Script(TFakeDialogAnswer::Choice(1));           // another location
    f.Dialogs.Script(TFakeDialogAnswer::Ok(elsewhere));
    f.Program.MainWindow().OkBtnAction(false);
    EXPECT_EQ(file->LocalLocation(), elsewhere);
    EXPECT_FALSE(file->Modified());
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    f.Program.Stop();
}

// Another program (a sync client, a second computer on a shared folder)
// replaces the open file: the program notices it by itself and loads the new
// copy; while the user has changes of their own pending, they are kept.
TEST(ProgramFiles, FileChangedByAnotherProgramIsLoadedAgain)
{
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
    const QString shared = f.Dir.file(QStringLiteral("shared.vkp"));
    TCustomVdkData* phrase = f.NewFileWithPhrase(shared, QStringLiteral("theirs"));
    ASSERT_NE(phrase, nullptr);
    TCustomVdkFile* file = f.FileAt(shared);
    const QByteArray theirs = f.Dir.read(QStringLiteral("shared.vkp"));
    f.SetText(phrase, QStringLiteral("ours"));
    f.Program.MainWindow().OkBtnAction(true);

    int replaced = 0;
    const auto replaceElsewhere = [&] {
        // Written beside it and renamed over it, a minute newer.
        const QString temp = f.Dir.file(QStringLiteral(".shared.sync"));
        QFile out(temp);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(theirs);
        out.close();
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60 * ++replaced),
                                    QFileDevice::FileModificationTime));
        out.close();
        ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(shared).constData()), 0);
    };
    const auto firstText = [&] {
        TCustomVdkFile* now = f.FileAt(shared);
        return now && now->RootFolder()->Count() > 0 ? f.TextOf(now->RootFolder()->Child(0)) : QString();
    };
    ASSERT_NO_FATAL_FAILURE(replaceElsewhere());
    EXPECT_TRUE(vdktest::waitFor([&] { return firstText() == QLatin1String("theirs"); })) << firstText().toStdString();

    // Changes of the user's own are never dropped by a reload.
    file = f.FileAt(shared);
    ASSERT_NE(file, nullptr);
    f.SetText(file->RootFolder()->Child(0), QStringLiteral("unsaved"));
    file->SetModified(true);
    ASSERT_NO_FATAL_FAILURE(replaceElsewhere());
    EXPECT_TRUE(vdktest::waitFor([&] { return file->FileCheckCompleted() && !file->Loading(); }));
    EXPECT_EQ(firstText(), QStringLiteral("unsaved"));
    EXPECT_TRUE(file->Modified());
}

} // namespace

// Opening the editor looks for phrase files in the cloud folders while the
// hint that offers them is on, in hidden mode only.
TEST(ProgramFiles, OpeningTheEditorLooksForPhraseFilesInTheCloudFolders)
{
    const struct {
        const char* name;
        bool hidden;
        bool hint;
        bool scans;
    } rows[] = {
        {"hidden mode, hint on", true, true, true},
        {"hidden mode, hint off", true, false, false},
        {"plain mode", false, true, false},
    };
    for (const auto& r : rows) {
        vdktest::TempDir cloud;
        cloud.write(QStringLiteral("found.vkp"), "x");
        // With a tray the editor waits for the user instead of opening at start.
        TProgramOnTempFolders f(std::make_unique<TFakeTrayBackend>());
        if (r.hidden)
            f.Input.Arguments = {QStringLiteral("-hidden")};
        ASSERT_TRUE(f.Program.Start(f.Input)) << r.name;
        DialogState().HintFlags[24] = r.hint;
        ASSERT_NE(f.Program.CloudScan(), nullptr);
        ASSERT_FALSE(f.Program.CloudScan()->Running()) << r.name;
        f.Program.CloudScan()->Folders = [&] { return QStringList{cloud.path()}; };
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDCANCEL));
        f.Program.MainWindow().OpenMain();
        ASSERT_NE(f.Program.PhraseEditor(), nullptr);
        const QString offer = vdkctl::FormatText(Text(665), {QDir::toNativeSeparators(cloud.file(QStringLiteral("found.vkp")))});
        const auto offered = [&] {
            return std::any_of(f.Dialogs.Calls().cbegin(), f.Dialogs.Calls().cend(),
                               [&](const TFakeDialogCall& c) { return c.Text == offer; });
        };
        const auto calls = [&] {
            QStringList texts;
            for (const TFakeDialogCall& c : f.Dialogs.Calls())
                texts << c.Kind + QLatin1Char(':') + c.Text;
            return texts.join(QLatin1Char('\n'));
        };
        if (r.scans) {
            EXPECT_TRUE(vdktest::waitFor(offered)) << r.name << "\n" << qPrintable(calls());
        } else {
            EXPECT_FALSE(f.Program.CloudScan()->Running()) << r.name << "\n" << qPrintable(calls());
            EXPECT_FALSE(offered()) << r.name;
        }
        f.Program.CloudScan()->Wait();
        DialogState().HintFlags[24] = true;
        f.Program.Stop();
    }
}

// A damaged phrase file whose backup is there is reported where its restore is
// offered: restoring brings the backup's phrases back.
TEST(ProgramFiles, DamagedFileWithABackupOffersItsRestore)
{
    TArchive zip;
    TZipCommentInfo info;
    info.FormatVersion = QString::fromLatin1(vdkpf::FormatVersionText);
    BeginPhraseArchive(zip, GetZipComment(info), {});
    FinishPhraseArchive(zip, GenHeaderXML() + GenFooterXML());
    const QByteArray good = zip.ToBytes();
    const QByteArray backup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>9.0.84</min_ver>\r\n"
                              "<nextid>12</nextid>\r\n<folder><description>UGxhaW4=</description>\r\n</folder>\r\n"
                              "</phrases>\r\n";
    TFilesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString path = f.Dir.file(QStringLiteral("bad.vkp"));
    f.Dir.write(QStringLiteral("bad.vkp"), good.left(good.size() / 2));
    f.Dir.write(QStringLiteral("bad.vkp.bak"), backup);
    bool restoreOffered = false;
    TFakeDialogAnswer restore = TFakeDialogAnswer::Button(vdkdlg::mrYes);
    restore.Fill = [&](QDialog* dialog) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("RestoreBtn"));
        restoreOffered = button && button->isEnabled();
    };
    f.Dialogs.Script(restore);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK)); // "restored"
    f.Program.MainWindow().HandleIpcMessage({vdkipc::cdOpen, true, path});
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Dialogs.PendingAnswers() == 0; }));
    EXPECT_TRUE(restoreOffered);
    TCustomVdkFile* file = f.FileAt(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(vdktest::waitFor([&] { return !file->Loading() && file->RootFolder()->Count() == 1; }));
    EXPECT_EQ(file->RootFolder()->Child(0)->Description(), QStringLiteral("Plain"));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".damaged"))) << "what failed to load is kept aside";
    f.Program.Stop();
}

namespace {

// The first phrase of a phrase file as it is stored, read apart from the program: text and abbreviation.
std::pair<std::string, std::string> StoredPhrase(const QString& path)
{
    TVdkFile* file = new TVdkFile(nullptr, nullptr, nullptr, QStringLiteral("Stored"), QString());
    file->SetLocation(path, vdkft::Local, true);
    file->Load();
    std::pair<std::string, std::string> stored;
    if (file->RootFolder()->Count() > 0)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(0)))
            stored = {phrase->PlainText().toStdString(), phrase->Autotext().toStdString()};
    TCustomVdkData::Free(file->RootFolder());
    return stored;
}

} // namespace

// A new phrase typed into the editor is in the file whichever command writes
// it, also while the editor still shows it: each takes what the editor holds
// first, and the "*" it clears is true.
TEST(ProgramFiles, EverySaveCommandWritesWhatTheEditorHolds)
{
    const struct {
        const char* command;
        bool savesElsewhere;
    } rows[] = {
        {"SaveAsAct", true},
        {"RefreshAct", false},
        {"session end", false},
        {"Ctrl+OK", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        TFilesProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        ASSERT_NO_FATAL_FAILURE(f.OpenEditor());
        TvdkMWnd4& window = f.Program.MainWindow();
        const QString work = f.Dir.file(QStringLiteral("work.vkp"));
        TCustomVdkFile* file = f.NewLocalFile(work);
        ASSERT_NE(file, nullptr);
        f.Editor->SelectItem(file->RootFolder());
        ASSERT_NE(f.Editor->NewItem(vdkdt::Phrase, 1001), nullptr);
        TEditorFrame* frame = f.Program.DataFrames()->Frame(vdkdt::Phrase);
        auto* memo = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        auto* abbreviation = frame->findChild<QLineEdit*>(QStringLiteral("AbbrevEdit"));
        ASSERT_TRUE(memo && abbreviation);
        QTest::keyClicks(memo, QStringLiteral("Kind regards"));
        QTest::keyClicks(abbreviation, QStringLiteral("kr"));

        const QString copy = f.Dir.file(QStringLiteral("copy.vkp"));
        const QString command = QLatin1String(row.command);
        if (command == QLatin1String("session end")) {
            window.QueryEndSession();
        } else if (command == QLatin1String("Ctrl+OK")) {
            window.OkBtnAction(true);
        } else {
            if (row.savesElsewhere)
                f.Dialogs.Script(TFakeDialogAnswer::Ok(copy));
            f.Click(row.command);
        }
        EXPECT_FALSE(window.windowTitle().endsWith(QLatin1String(" *")));
        const QString path = row.savesElsewhere ? copy : work;
        EXPECT_EQ(file->LocalLocation(), path);
        EXPECT_EQ(StoredPhrase(path), std::make_pair(std::string("Kind regards"), std::string("kr")));

        // Read again from the file, the phrase keeps them.
        f.Click("RefreshAct");
        ASSERT_EQ(file->RootFolder()->Count(), 1);
        auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->Child(0));
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->PlainText().toStdString(), "Kind regards");
        EXPECT_EQ(phrase->Autotext().toStdString(), "kr");
        f.Program.Stop();
    }
}
