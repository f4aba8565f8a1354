// Imports from the user's side: a file named on the command line, handed over
// by another start, or chosen in the editor's Import menu ends as a folder of
// phrases in the running program; phrases that would act on expanding wait
// for the user's consent; a file that cannot be read changes nothing.
#include "app/ProgramWiring.h"

#include "controls/FakeDialogService.h"
#include "controls/FakeTrayBackend.h"
#include "controls/VdkDialogs.h"
#include "core/Archive.h"
#include "core/Translator.h"
#include "expansion/KeyboardHookLink.h"
#include "importexport/ImportWizard.h"
#include "data/VdkPhrase.h"
#include "shell/IpcChannel.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Each test starts the whole program on temporary folders with scripted dialogs, triggers an
// import and then looks at the folders, the dialogs shown and, in one test, the typed output.
// Answers are queued with Script before the action that raises the dialogs, in the order in which
// those are expected. Imports given by arguments or by a handed-over message finish later, so
// those tests wait; the menu actions are done when trigger returns and are checked straight away.
// The wizard tests also redirect HOME and the Wine variables, which belong to the whole process,
// and set them back afterwards.
struct TImportProgram : TProgramOnTempFolders {
    explicit TImportProgram(std::unique_ptr<TTrayBackend> tray = nullptr) : TProgramOnTempFolders(std::move(tray)) {}
    TCustomVdkFolder* Main() { return Program.Library().MainFile()->AsFolder(); }
    // Looks only at the direct children of the main file and skips a phrase that happens to bear
    // the name. Null means that no such folder has arrived, which is what the waiting conditions
    // poll for.
    TCustomVdkFolder* FolderNamed(const QString& name)
    {
        for (int i = 0; i < Main()->Count(); ++i)
            if (Main()->Child(i)->Description() == name && Main()->Child(i)->AsFolder())
                return Main()->Child(i)->AsFolder();
        return nullptr;
    }
    // Gives each phrase as abbreviation=text, so a phrase without abbreviation reads "=Hello".
    // Subfolders are left out, not descended into. A null folder gives an empty list, so the
    // result of FolderNamed can be passed in unchecked.
    QStringList Phrases(TCustomVdkFolder* folder)
    {
        QStringList out;
        for (int i = 0; folder && i < folder->Count(); ++i)
            if (auto* p = dynamic_cast<TVdkPhrase*>(folder->Child(i)))
                out << p->Autotext() + QLatin1Char('=') + p->PlainText();
        return out;
    }
    // Picks the texts of one kind of dialog in the order in which the calls were recorded, so
    // last() is the latest box of that kind.
    QStringList Calls(const char* kind)
    {
        QStringList texts;
        for (const TFakeDialogCall& call : Dialogs.Calls())
            if (call.Kind == QLatin1String(kind))
                texts << call.Text;
        return texts;
    }
};

// One ShortHand record after the file's header, without shortcut or description.
QByteArray Record(const QByteArray& abbreviation, const QByteArray& text)
{
    // The length byte counts the abbreviation without its closing zero, unlike the text length
    // below. As a single byte it can't describe a long abbreviation.
    QByteArray r = QByteArray(212, 'h') + QByteArray(4, '\0') + char(abbreviation.size()) + abbreviation + '\0';
    // The text length includes the closing zero: "{@KEY F5}" has 9 characters, so n is 10. Its
    // four bytes are copied as they lie in memory, hence in the byte order of the machine running
    // the test.
    const qint32 n = qint32(text.size() + 1);
    r += QByteArray(reinterpret_cast<const char*>(&n), 4) + text + '\0';
    return r;
}

} // namespace

// The list covers the quoting rules: a quoted field may hold a comma and a line break, and a
// doubled quote inside it stands for one. The five lines of the file therefore make three phrases,
// and the line break inside "sig" survives as written.
TEST(ProgramImport, CommandLineCsvBecomesAFolderOfPhrases)
{
    TImportProgram f;
    f.Dir.write(QStringLiteral("list.csv"), "btw;by the way\r\nsig;\"Best,\r\nAnn\"\r\nty;\"thank \"\"you\"\"\"\r\n");
    f.Input.Arguments = QStringList{QStringLiteral("-import=%1/list.csv").arg(f.Dir.path())};
    // The text dialog is answered with the semicolon as separator. With a comma the quoted
    // greeting would not be the only field containing the separator's rival, so the answer has to
    // match how the file was written.
    f.Dialogs.Script({.ModalResult = vdkdlg::mrOk, .Text = QStringLiteral(";"), .Index = 1, .Fill = {}});
    ASSERT_TRUE(f.Program.Start(f.Input));
    // The folder need not exist yet when Start returns, so the test waits for it before reading
    // the phrases.
    ASSERT_TRUE(vdktest::waitFor([&] { return f.FolderNamed(QStringLiteral("list")) != nullptr; }));
    EXPECT_EQ(f.Phrases(f.FolderNamed(QStringLiteral("list"))).join('|').toStdString(),
              QStringList({"btw=by the way", "sig=Best,\r\nAnn", "ty=thank \"you\""}).join('|').toStdString());
    EXPECT_EQ(f.Calls("TextImport"), QStringList{f.Dir.file(QStringLiteral("list.csv"))});
    // The phrases are live: their abbreviations are known to the expansion.
    QList<TVdkData*> found;
    f.Program.Library().FindAutotext(QStringLiteral("sig"), found);
    EXPECT_EQ(found.size(), 1);
    f.Program.Stop();
}

// A text list's macros arrive as written: value macros expand, and those that
// would act wait for the user's consent as they do for phrase files.
TEST(ProgramImport, TextListAsksBeforeActionMacrosGoLive)
{
    // Each answer gets a program of its own, so the folder and the recorded dialogs of the first
    // round can't satisfy the checks of the second.
    for (const int consent : {vdkdlg::IDNO, vdkdlg::IDYES}) {
        TImportProgram f;
        f.Dir.write(QStringLiteral("list.csv"), "dt,{#date}\r\ncalc,{#run gnome-calculator}\r\n");
        f.Input.Arguments = QStringList{QStringLiteral("-import=%1/list.csv").arg(f.Dir.path())};
        // Two dialogs are expected here: first the one for the text list, then the consent
        // question, so the answers are queued in that order.
        f.Dialogs.Script({.ModalResult = vdkdlg::mrOk, .Text = QStringLiteral(","), .Index = 1, .Fill = {}});
        f.Dialogs.Script(TFakeDialogAnswer::Button(consent));
        ASSERT_TRUE(f.Program.Start(f.Input));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.FolderNamed(QStringLiteral("list")) != nullptr; }));
        // Refusing doesn't drop the phrase. It arrives with three backslashes before the brace,
        // written as six in the literal, while an allowed macro stays exactly as in the file. The
        // {#date} phrase is the same in both rounds, because a value macro needs no consent.
        const QString run = consent == vdkdlg::IDYES ? QStringLiteral("calc={#run gnome-calculator}")
                                                     : QStringLiteral("calc=\\\\\\{#run gnome-calculator}");
        EXPECT_EQ(f.Phrases(f.FolderNamed(QStringLiteral("list"))), QStringList({"dt={#date}", run})) << consent;
        // Asked once, naming the phrase and what it would do.
        const QStringList consents = f.Calls("MessageBox").filter(QStringLiteral("gnome-calculator"));
        ASSERT_EQ(consents.size(), 1) << consent << qPrintable(f.Calls("MessageBox").join('|'));
        EXPECT_TRUE(consents.front().contains(QLatin1String("run"))) << consent;
        f.Program.Stop();
    }
}

// With the main window hidden nobody would press OK: the import is saved at once.
TEST(ProgramImport, ImportWhileTheWindowIsHiddenIsSavedAtOnce)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    // The window is hidden before the message is handed over, because its state during the import
    // is what this test is about.
    f.Program.MainWindow().hide();
    f.Dir.write(QStringLiteral("list.texter"), "Hello\nhi\nBye\n");
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal, if asked
    f.Program.MainWindow().HandleIpcMessage({vdkipc::cdImport, true, f.Dir.file(QStringLiteral("list.texter"))});
    ASSERT_TRUE(vdktest::waitFor([&] { return f.FolderNamed(QStringLiteral("list")) != nullptr; }));
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    // An unmodified file after the folder has arrived shows that the import was written out and
    // not left pending in memory.
    EXPECT_FALSE(file->Modified());
    f.Program.Stop();
}

// Runs the same handed-over import for each row and checks the folder, the number of new items and
// the number of message boxes together, so that a failed import can't leave a partial result
// unnoticed.
TEST(ProgramImport, ActionMacrosWaitForConsentAndFailedImportsChangeNothing)
{
    struct TRow {
        const char* what;
        // The part before the dot is also the name of the folder expected after the import:
        // "keys.spf" gives "keys".
        const char* file;
        QByteArray content;
        int consent; // answer to the action question; 0: no question expected
        // An empty list stands for a failed import: no folder of that name and no new item in the
        // main file.
        QStringList phrases;
        bool errorBox;
    };
    // The damaged record announces an abbreviation of 0x7f, that is 127, characters, but only two
    // bytes follow. Its literal is split after \x7f because a and b are hex digits too and would
    // otherwise be read as part of the escape. The refused row expects three backslashes before
    // the brace, as for text lists.
    const TRow rows[] = {
        {"shorthand run macro refused", "keys.spf",
         Record("kc", "{@KEY F5}"), vdkdlg::IDNO,
         {"kc=\\\\\\{#F5}"}, false},
        {"shorthand run macro allowed", "keys.spf",
         Record("kc", "{@KEY F5}"), vdkdlg::IDYES,
         {"kc={#F5}"}, false},
        {"plain texter list", "list.texter", "Hello\nhi\nBye\n", 0, {"=Hello", "hi=Bye"}, false},
        {"damaged shorthand file", "bad.spf", QByteArray(212, 'h') + QByteArray(4, '\0') + QByteArray("\x7f" "ab"), 0, {}, true},
        {"phrase document of a newer program", "newer.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>99.0.0</min_ver>\r\n</phrases>\r\n", 0, {},
         true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TImportProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        // Counted after the start, so that whatever the main file already holds doesn't matter and
        // only the import's own additions are compared.
        const int before = f.Main()->Count();
        f.Dir.write(QLatin1String(row.file), row.content);
        // The consent answer must be queued before the closing one below, because the question
        // about macros comes up first.
        if (row.consent)
            f.Dialogs.Script(TFakeDialogAnswer::Button(row.consent));
        if (row.errorBox)
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        else
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal
        f.Program.MainWindow().HandleIpcMessage({vdkipc::cdImport, true, f.Dir.file(QLatin1String(row.file))});
        // The import runs once the command was answered.
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Dialogs.Calls().size() > 0; }));
        const QString name = QString::fromLatin1(row.file).section(QLatin1Char('.'), 0, 0);
        // For the failing rows FolderNamed returns null, which Phrases turns into the empty list
        // those rows expect.
        EXPECT_EQ(f.Phrases(f.FolderNamed(name)), row.phrases);
        // A successful import adds exactly one item to the main file, its folder; phrases placed
        // beside that folder would raise the count and fail here.
        EXPECT_EQ(f.Main()->Count(), before + (row.phrases.isEmpty() ? 0 : 1));
        // The consent question, the error, or the question whether to remove duplicates.
        EXPECT_EQ(f.Calls("MessageBox").size(), (row.consent ? 1 : 0) + 1)
            << qPrintable(f.Calls("MessageBox").join('|'));
        f.Program.Stop();
    }
}

TEST(ProgramImport, EditorImportMenuImportsIntoTheFocusedFolder)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    // The import goes into the focused folder, and FolderNamed searches only directly below the
    // main file, so the main folder is selected first.
    editor->SelectItem(f.Main());
    // The two hotstrings differ in the asterisk option, which makes the second one expand without
    // an ending character. That difference decides where each phrase is placed below.
    f.Dir.write(QStringLiteral("words.ahk"), "::btw::by the way\n:*:brb::be right back\n");
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* a : menu->actions())
        names << a->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("ImportAHKAct"))) << qPrintable(names.join(','));
    EXPECT_TRUE(names.contains(QStringLiteral("ImportTextAct")));
    f.Dialogs.Script(TFakeDialogAnswer::Ok(f.Dir.file(QStringLiteral("words.ahk"))));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal, if asked
    menu->findChild<QAction*>(QStringLiteral("ImportAHKAct"))->trigger();
    // No waiting is needed here: the menu action has run the file dialog and the import by the
    // time trigger returns.
    TCustomVdkFolder* imported = f.FolderNamed(QStringLiteral("words"));
    ASSERT_NE(imported, nullptr);
    // The expected tree is "words" holding one folder, which holds the "btw" phrase and, as its
    // second child, a subfolder with the immediate "brb" phrase.
    ASSERT_EQ(imported->Count(), 1);
    auto* ahk = imported->Child(0)->AsFolder();
    ASSERT_NE(ahk, nullptr);
    // Phrases skips subfolders, so "brb" must not show up in this list; it is looked for one level
    // deeper in the next check.
    EXPECT_EQ(f.Phrases(ahk), QStringList{"btw=by the way"});
    EXPECT_EQ(f.Phrases(ahk->Child(1) ? ahk->Child(1)->AsFolder() : nullptr), QStringList{"brb=be right back"});
    f.Program.Stop();
}

// An auto-correction script as users have them: its hotstrings expand at once,
// the immediate ones without an ending character, and the user is told what
// arrived where and which command blocks stayed behind.
TEST(ProgramImport, AutoHotkeyScriptExpandsAsItDidAndTheUserIsTold)
{
    // The fixture takes over the backend through the unique_ptr. The plain pointer is kept to read
    // the balloons later and is valid only as long as the fixture holds the backend.
    auto* tray = new TFakeTrayBackend;
    TImportProgram f{std::unique_ptr<TTrayBackend>(tray)};
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Main());
    // The loop writes 40 hotstrings, teh0 to teh39, and three more with a replacement text follow,
    // which makes the 43 looked for in the balloon. The "web" hotstring runs a command block
    // instead of giving a text, so it isn't counted and must be named in the closing message.
    QByteArray script = "; auto-correction\r\n#Hotstring R\r\n";
    for (int i = 0; i < 40; ++i)
        script += "::teh" + QByteArray::number(i) + "::the" + QByteArray::number(i) + "\r\n";
    script += "::recieve::receive\r\n:*:abondon::abandon\r\n:?:ign::ing\r\n"
              "::web::\r\nRun, https://example.org\r\nreturn\r\n";
    f.Dir.write(QStringLiteral("AutoCorrect.ahk"), script);
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(f.Dir.file(QStringLiteral("AutoCorrect.ahk"))));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal, if asked
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK)); // what stayed behind
    menu->findChild<QAction*>(QStringLiteral("ImportAHKAct"))->trigger();
    ASSERT_NE(f.FolderNamed(QStringLiteral("AutoCorrect")), nullptr);

    // The message about what stayed behind is taken as the last box, so the check holds whether or
    // not the duplicate question came before it.
    const QStringList boxes = f.Calls("MessageBox");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(QLatin1String("web: Run, https://example.org"))) << qPrintable(boxes.last());
    bool told = false;
    // The number and the folder name have to stand in the same balloon; two balloons with one of
    // them each don't count.
    for (const TFakeTrayBackend::TBalloon& b : tray->Balloons)
        told = told || (b.Text.contains(QLatin1String("43")) && b.Text.contains(QLatin1String("AutoCorrect")));
    EXPECT_TRUE(told) << tray->Balloons.size() << " balloons";

    f.Program.MainWindow().hide();
    QList<TVdkData*> found;
    f.Program.Library().FindAutotext(QStringLiteral("recieve"), found);
    EXPECT_EQ(found.size(), 1);
    // Both states are checked before typing, so that an expansion left switched off shows up here
    // as such and not merely as missing text in the rows below.
    EXPECT_FALSE(f.Program.HookLink().isTmpDisabled) << "expansion is on again after the import";
    EXPECT_FALSE(f.Program.HookLink().IsDisabled());
    // The first two rows end with a space, which triggers the expansion and is expected after the
    // replacement: "teh7 " gives "the7 ". The third has no such character and must expand on its
    // last letter.
    const struct {
        const char* typed;
        const char* expected;
    } rows[] = {
        {"so recieve ", "receive "},
        {"teh7 ", "the7 "},
        {"abondon", "abandon"}, // no ending character needed
    };
    for (const auto& row : rows) {
        // The recorded output is emptied for each row, so the text of an earlier expansion can't
        // fulfil the condition of a later one.
        f.Platform.Sink().Events.clear();
        f.Platform.Type(QString::fromLatin1(row.typed));
        // Only the end of the output is compared, since other typed text may stand before the
        // replacement.
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith(QLatin1String(row.expected)); }))
            << row.typed << " gave " << qPrintable(f.Platform.Sink().TypedText());
    }
    f.Program.Stop();
}

// The Texter entry's file dialog lists the files its reader takes, and a
// file picked there arrives.
TEST(ProgramImport, TexterEntryListsAndImportsTexterFiles)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Main());
    f.Dir.write(QStringLiteral("team.texter"), "Hello\nhi\nBye\n");
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* texter = menu->findChild<QAction*>(QStringLiteral("TexterImpAct"));
    ASSERT_NE(texter, nullptr);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(f.Dir.file(QStringLiteral("team.texter"))));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO)); // no duplicate removal, if asked
    texter->trigger();
    ASSERT_EQ(f.Calls("OpenFileName").size(), 1);
    // The fake records the dialog's file filter in its text, so the pattern offered to the user
    // can be checked there.
    EXPECT_TRUE(f.Calls("OpenFileName").front().contains(QLatin1String("*.texter")))
        << qPrintable(f.Calls("OpenFileName").front());
    EXPECT_EQ(f.Phrases(f.FolderNamed(QStringLiteral("team"))), QStringList({"=Hello", "hi=Bye"}));
    f.Program.Stop();
}

// The wizard finds a script in a Wine prefix and imports it into the main
// phrase file; without anything to find it says so instead of showing.
TEST(ProgramImport, WizardImportsWhatItFindsInAWinePrefix)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* wizard = menu->findChild<QAction*>(QStringLiteral("ImpWizAct"));
    ASSERT_NE(wizard, nullptr);
    // Its caption follows the interface language.
    EXPECT_EQ(wizard->text(), Translator().TranslateStr(wizard->property("vdkTag").toInt()));
    // Without this check two empty strings would count as equal above, and a missing caption would
    // go unnoticed.
    EXPECT_FALSE(wizard->text().isEmpty());

    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", f.Dir.path().toUtf8()); // no ~/.wine of the machine's user
    // The "wine" folder doesn't exist yet. The first trigger therefore finds nothing and must end
    // in a single message box; the script is created only afterwards.
    qputenv("WINEPREFIX", f.Dir.file(QStringLiteral("wine")).toUtf8());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    wizard->trigger();
    ASSERT_EQ(f.Calls("MessageBox").size(), 1);

    QDir().mkpath(f.Dir.file(QStringLiteral("wine/drive_c/users/ann/Documents")));
    f.Dir.write(QStringLiteral("wine/drive_c/users/ann/Documents/AutoHotkey.ahk"), "::zw::from the wizard\n");
    TFakeDialogAnswer run = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    // The callback works on the open wizard as a user would. An ASSERT in it leaves only the
    // callback, not the test, which is why the imported folder is checked again after the run.
    run.Fill = [](QDialog* dialog) {
        auto* w = dynamic_cast<TImportWizard*>(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->AHKCheck->isChecked());
        // Three steps take the wizard to its end page, by which time the import is done and the
        // closing text is filled in.
        for (int page = 0; page < 3; ++page)
            w->NextPage();
        EXPECT_TRUE(w->FinishedOK());
        // The end page says what arrived.
        EXPECT_TRUE(w->FinishLbl->text().endsWith(QStringLiteral("AutoHotkey.ahk: 1 phrase(s) in the folder \"AutoHotkey\"")))
            << qPrintable(w->FinishLbl->text());
    };
    f.Dialogs.Script(run);
    wizard->trigger();
    qputenv("WINEPREFIX", oldPrefix);
    qputenv("HOME", oldHome);
    TCustomVdkFolder* imported = f.FolderNamed(QStringLiteral("AutoHotkey"));
    ASSERT_NE(imported, nullptr);
    ASSERT_GT(imported->Count(), 0);
    // As with the menu import, the phrases lie in a folder inside the one named after the script,
    // so the first child is opened.
    EXPECT_EQ(f.Phrases(imported->Child(0)->AsFolder()), QStringList{"zw=from the wizard"});
    f.Program.Stop();
}

// Every source the wizard knows, found in a home as a user moving in has it:
// a Wine prefix holding the word processor's template, an AutoHotkey script,
// GhostTyper's recent list and Direct Access's data file named in the
// prefix's registry, and espanso's and AutoKey's own folders. The wizard
// offers each and brings each into the main phrase file, where the
// abbreviations work at once.
TEST(ProgramImport, WizardFindsAndImportsEverySourceOfAHome)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    QAction* wizard = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"))
                          ->findChild<QAction*>(QStringLiteral("ImpWizAct"));
    ASSERT_NE(wizard, nullptr);

    // Creates the parent folders first, since most of these files lie several levels deep in
    // folders that don't exist yet.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(f.Dir.file(name)).absolutePath());
        f.Dir.write(name, bytes);
    };
    const QString profile = QStringLiteral("home/.wine/drive_c/users/ann/");
    // The template is built as an archive with just the glossary part, which holds one AutoText
    // entry called "Signature".
    TArchive dotm;
    dotm.Add("word/glossary/document.xml",
             "<w:glossaryDocument xmlns:w=\"w\"><w:docParts><w:docPart><w:docPartPr><w:name w:val=\"Signature\"/>"
             "</w:docPartPr><w:docPartBody><w:p><w:r><w:t>Best regards</w:t></w:r></w:p></w:docPartBody></w:docPart>"
             "</w:docParts></w:glossaryDocument>");
    put(profile + QStringLiteral("AppData/Roaming/Microsoft/Templates/Normal.dotm"), dotm.ToBytes());
    put(profile + QStringLiteral("Documents/AutoHotkey.ahk"), "::zahk::from AutoHotkey\n");
    put(profile + QStringLiteral("Documents/gt.gtx"),
        "<GhostTyper><Folder><Caption>F</Caption><ItemText><Caption>G</Caption><Abbreviation>zgt</Abbreviation>"
        "<Content>from GhostTyper</Content></ItemText></Folder></GhostTyper>");
    put(profile + QStringLiteral("Documents/list.da"),
        "<DirectAccess><Data><Group description=\"D\"><Command description=\"Da\"><ObjectType>1</ObjectType>"
        "<Target>from Direct Access</Target><Abbreviation>zda</Abbreviation></Command></Group></Data></DirectAccess>");
    put(QStringLiteral("home/.wine/user.reg"),
        "WINE REGISTRY Version 2\n[Software\\\\GhostTyperXML\\\\MRU] 1\n"
        "\"MRU0\"=\"C:\\\\users\\\\ann\\\\Documents\\\\gt.gtx\"\n"
        "[Software\\\\Nagarsoft\\\\Direct Access] 1\n\"Data\"=\"C:\\\\users\\\\ann\\\\Documents\\\\list.da\"\n");
    put(QStringLiteral("home/.config/espanso/match/base.yml"),
        "matches:\n  - trigger: \":zesp\"\n    replace: \"from espanso\"\n");
    // An AutoKey phrase consists of two files: the text in z.txt and, in the hidden .z.json beside
    // it, the abbreviation "zak". Both are needed for the phrase to expand.
    put(QStringLiteral("home/.config/autokey/data/My Phrases/z.txt"), "from AutoKey");
    put(QStringLiteral("home/.config/autokey/data/My Phrases/.z.json"),
        "{\"description\": \"z\", \"abbreviation\": {\"abbreviations\": [\"zak\"], \"ignoreCase\": true}}");

    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", f.Dir.file(QStringLiteral("home")).toUtf8());
    // With both variables unset, the default places below HOME apply, .wine and .config, which is
    // where the files were put. A value from the machine would lead the search away from the
    // test's home.
    qunsetenv("WINEPREFIX");
    qunsetenv("XDG_CONFIG_HOME");
    QStringList offered;
    TFakeDialogAnswer run = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    run.Fill = [&offered](QDialog* dialog) {
        auto* w = dynamic_cast<TImportWizard*>(dialog);
        ASSERT_NE(w, nullptr);
        // The wizard has other check boxes too, so only ticked ones directly inside the
        // applications group are noted. This happens before the first page change, while the
        // wizard's own preselection still stands.
        for (QCheckBox* box : w->findChildren<QCheckBox*>())
            if (box->parent() == static_cast<QObject*>(w->AppsGroup) && box->isChecked())
                offered << box->objectName();
        for (int page = 0; page < 3; ++page)
            w->NextPage();
    };
    f.Dialogs.Script(run);
    wizard->trigger();
    // The environment is set back before any assertion in the test body can leave the test. The
    // two variables below are set only if they had a value, so that an unset one stays unset.
    qputenv("HOME", oldHome);
    if (!oldPrefix.isEmpty())
        qputenv("WINEPREFIX", oldPrefix);
    if (!oldConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfig);
    // Sorting makes the comparison independent of the order in which the boxes are found. It goes
    // by character code, so "AHKCheck" comes before "AutoKeyCheck".
    offered.sort();
    EXPECT_EQ(offered.join(QLatin1Char(' ')).toStdString(),
              "AHKCheck AutoKeyCheck DACheck EspansoCheck GTXCheck WordCheck");
    // The folders take their names from the files, such as "gt" from gt.gtx and "base" from
    // base.yml, except for AutoKey, where the directory gives the name.
    for (const char* folder : {"Normal", "AutoHotkey", "gt", "list", "base", "My Phrases"})
        EXPECT_NE(f.FolderNamed(QLatin1String(folder)), nullptr) << folder;
    // The template's AutoText has no abbreviation; every other source's phrases expand.
    for (const char* abbreviation : {"zahk", "zgt", "zda", ":zesp", "zak"}) {
        QList<TVdkData*> found;
        f.Program.Library().FindAutotext(QLatin1String(abbreviation), found);
        EXPECT_EQ(found.size(), 1) << abbreviation;
    }
    f.Program.Stop();
}

// Started with "-importwizard" and the setting on, the program offers the
// wizard once its files are open; a wizard run to its end switches the offer off.
TEST(ProgramImport, ImportWizardSwitchOffersTheWizardAtStart)
{
    TImportProgram f;
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    const QByteArray oldHome = qgetenv("HOME");
    // The environment and the script have to be in place before Start, because the search for
    // sources is set off by the start itself.
    qputenv("HOME", f.Dir.path().toUtf8());
    qputenv("WINEPREFIX", f.Dir.file(QStringLiteral("wine")).toUtf8());
    QDir().mkpath(f.Dir.file(QStringLiteral("wine/drive_c/users/ann/Documents")));
    f.Dir.write(QStringLiteral("wine/drive_c/users/ann/Documents/AutoHotkey.ahk"), "::zs::offered at start\n");

    // Starts as false, so the check at the end also fails if the wizard never came up.
    bool notAgainShown = false;
    TFakeDialogAnswer run = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    run.Fill = [&notAgainShown](QDialog* dialog) {
        auto* w = dynamic_cast<TImportWizard*>(dialog);
        ASSERT_NE(w, nullptr);
        // Asks whether the box would be visible once the dialog is shown, so the answer doesn't
        // depend on the dialog really being on the screen.
        notAgainShown = w->NotAgainCheck->isVisibleTo(w);
        for (int page = 0; page < 3; ++page)
            w->NextPage();
        EXPECT_TRUE(w->NotAgainCheck->isChecked());
    };
    f.Dialogs.Script(run);
    f.Input.Arguments = QStringList{QStringLiteral("-importwizard")};
    ASSERT_TRUE(f.Program.Start(f.Input));
    // Switched on only after Start has returned. The offer still has to come, so the setting must
    // be read later, while the test waits below.
    f.Program.MainWindow().Settings().SetdoImportWiz(true);
    // The outcome is kept in a variable so that the environment can be restored before the
    // assertion on it may end the test.
    const bool imported = vdktest::waitFor([&] { return f.FolderNamed(QStringLiteral("AutoHotkey")) != nullptr; });
    qputenv("WINEPREFIX", oldPrefix);
    qputenv("HOME", oldHome);
    ASSERT_TRUE(imported);
    EXPECT_TRUE(notAgainShown);
    EXPECT_EQ(f.Calls("Dialog").size(), 1);
    // The run to the end has ticked the box against another offer, and this must have reached the
    // setting that was switched on above.
    EXPECT_FALSE(f.Program.MainWindow().Settings().doImportWiz());
    f.Program.Stop();
}

// File > Import > Import files as phrases: files of any kind, chosen in one
// dialog, become phrases of the selected folder as dropped files do.
TEST(ProgramImport, ImportFilesMakesThePickedFilesIntoPhrasesOfTheSelectedFolder)
{
    TImportProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Main());
    const int before = f.Main()->Count();
    f.Dir.write(QStringLiteral("one.url"), "[InternetShortcut]\nURL=https://one.example/\n");
    f.Dir.write(QStringLiteral("two.url"), "[InternetShortcut]\nURL=https://two.example/\n");
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>(QStringLiteral("ImportFileAct"));
    ASSERT_NE(action, nullptr);
    // Several files picked in one dialog are handed back as a single text, with a vertical bar
    // between the paths.
    f.Dialogs.Script(TFakeDialogAnswer::Ok(f.Dir.file(QStringLiteral("one.url")) + QLatin1Char('|')
                                           + f.Dir.file(QStringLiteral("two.url"))));
    action->trigger();
    // Two files add two items directly to the selected folder; unlike the list imports, no folder
    // is made around them.
    ASSERT_EQ(f.Main()->Count(), before + 2);
    QStringList texts;
    for (int i = 0; i < f.Main()->Count(); ++i)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(f.Main()->Child(i)))
            texts << phrase->PlainText();
    // The texts are searched as a whole because the main file may hold other phrases, and neither
    // the order nor the exact wording of the new ones is fixed here.
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QLatin1String("one.example"))) << qPrintable(texts.join('|'));
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QLatin1String("two.example"))) << qPrintable(texts.join('|'));
    // Cancelled, nothing more.
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    action->trigger();
    EXPECT_EQ(f.Main()->Count(), before + 2);
    f.Program.Stop();
}
