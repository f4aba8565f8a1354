// The import dispatcher over a small in-memory library: own phrase files
// plain and zipped, merges, archives of newer programs, damaged and empty
// files, references between imported entries, and the consent asked for
// phrases that act when they expand; the older archives and TextExpander files.
#include "importexport/ImportDispatcher.h"
#include "tree/PhraseTreeEdits.h"

#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Archive.h"
#include "core/BuiltInKeys.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/VdkPermissions.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileQuestions.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the main window. It keeps what the dispatcher reports in plain fields that the
// tests read afterwards; the methods with empty bodies just let the import run without a window.
class TFakeImportHost : public IImportHost {
public:
    QWidget* BoxOwner() override { return nullptr; }
    bool MainWindowVisible() override { return Visible; }
    // A running sum instead of a flag: off gives -1, on brings it back to 0. An import that leaves
    // expansion off ends at -1, and one that switches it on twice ends at 1, so a test has to
    // compare with 0 to see both mistakes.
    void SetExpansionEnabled(bool enabled) override { Expansion += enabled ? 1 : -1; }
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void ShowBalloon(const QString& text, int, int) override { Balloons << text; }
    void SelectItem(TCustomVdkData* item) override { Selected = item; }
    void LibraryTouched() override {}
    int MaxDescLength() override { return 128; }

    bool Visible = true;
    int Expansion = 0;
    QStringList Balloons;
    TCustomVdkData* Selected = nullptr;
};

// A fresh library for one import: a single file holding one phrase. Tests with rows build a new
// one per row, so nothing imported for one row can be found, merged or counted in the next.
struct TDispatch {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TVdkMainFile Root{vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}}};
    TCustomVdkFile* File = nullptr;
    TFakeImportHost Host;
    TPhraseTreeEdits Edits;
    // Built from Root, Host and Edits, so it has to stay declared below them: members are
    // constructed in the order of declaration and destroyed in reverse, which also lets the
    // dispatcher go first.
    TImportDispatcher Import{Root, Host, Edits};

    TDispatch()
    {
        // Runs again for every fixture, many times in one test program, so the registration has to
        // bear being repeated.
        vdkstorage::RegisterFileClasses();
        File = vdk::FileAt(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
        // Gives a failing import something it could damage: the untouched library reads
        // "Existing=already here". Tests that count the children of the root folder have to
        // include this phrase.
        Phrase(File->RootFolder(), "Existing", "already here", "ex");
    }
    // Appends behind the last child, so phrases stand in the order of the calls. The unchecked
    // cast holds because the type asked for is vdkdt::Phrase.
    TVdkPhrase* Phrase(TCustomVdkFolder* folder, const char* desc, const char* text, const char* autotext = "")
    {
        auto* p = static_cast<TVdkPhrase*>(
            folder->InsertNew(folder->LastChild(), vdkdt::Phrase, QString::fromUtf8(desc), QString(), true));
        p->SetDataStream(QString::fromUtf8(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(QString::fromUtf8(autotext));
        return p;
    }
    TCustomVdkFolder* Folder(TCustomVdkFolder* folder, const char* desc)
    {
        return folder->InsertNew(folder->LastChild(), vdkdt::Folder, QString::fromUtf8(desc), QString(), true)->AsFolder();
    }
    // Children described, phrases with their text: "Desc=text", folders "[Desc: ...]".
    static QString Tree(const TCustomVdkFolder* folder)
    {
        // Names, texts, nesting and order all end up in one string, so a single comparison covers
        // them. Abbreviations are not part of it; tests that care about them ask the phrase or the
        // root. A folder without children gives an empty string, and inside another folder "[Desc:
        // ]".
        QStringList parts;
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* c = folder->Child(i);
            // Whatever is not a folder is cast to a phrase without a check, so this helper fits
            // just those folders that hold folders and phrases.
            if (const TCustomVdkFolder* f = const_cast<TCustomVdkData*>(c)->AsFolder())
                parts << QStringLiteral("[%1: %2]").arg(c->Description(), Tree(f));
            else
                parts << c->Description() + QLatin1Char('=') + static_cast<TVdkPhrase*>(c)->PlainText();
        }
        return parts.join(QStringLiteral(", "));
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        Dir.write(name, bytes);
        return Dir.file(name);
    }
    // Imports into the root folder of the file with the duplicate removal flag off. A nullptr
    // result has two meanings: the import failed, or a merge found its folder and made no new one.
    // Tests therefore compare the tree as well.
    TCustomVdkFolder* Run(const QString& path, const QString& merge = {}, bool doMerge = false)
    {
        return Import.ImportPhraseFile(path, File->RootFolder(), nullptr, merge, true, false, doMerge);
    }
};

// The result serves in both places the tests need it: written to disk as a plain phrase file, or
// added to an archive as its main entry.
QByteArray Document(const TImportNodes& nodes)
{
    return EncodeMainEntry(ImportDocument(nodes));
}

// The version passed here goes into the archive's comment and leaves the document alone. That way
// a test can announce "99.0.0" on the outside while the document inside still names the current
// format.
QByteArray Archive(const QByteArray& document, const QString& version = QString::fromLatin1(vdkpf::FormatVersionText))
{
    TArchive zip;
    TZipCommentInfo info;
    info.FormatVersion = version;
    info.ProgramVersion = version;
    BeginPhraseArchive(zip, GetZipComment(info), TPasswordEntry());
    zip.Add(vdkpf::MainEntryName, document);
    return zip.ToBytes();
}

// Imported, this reads "[Sub: A=alpha, B=beta], C=gamma", the string several tests expect. It has
// a folder and a loose phrase beside it, and C goes without an abbreviation, so both shapes pass
// through the import.
TImportNodes Sample()
{
    TImportNode sub = TImportNode::Folder(QStringLiteral("Sub"));
    sub.Children = {TImportNode::Phrase(QStringLiteral("A"), QStringLiteral("alpha"), QStringLiteral("a")),
                    TImportNode::Phrase(QStringLiteral("B"), QStringLiteral("beta"), QStringLiteral("b"))};
    return {sub, TImportNode::Phrase(QStringLiteral("C"), QStringLiteral("gamma"))};
}

} // namespace

// The same document goes in bare and zipped under two extensions, and the outcome has to be
// identical; what differs between the rows is the wrapping and the name.
TEST(ImportDispatcher, OwnPhraseFilesPlainAndZippedBecomeAFolderNamedAfterTheFile)
{
    const QString expected = QStringLiteral("[Sub: A=alpha, B=beta], C=gamma");
    struct TRow {
        const char* name;
        QByteArray bytes;
    };
    const TRow rows[] = {
        {"plain.xml", Document(Sample())},
        {"zipped.vkp", Archive(Document(Sample()))},
        {"zipped.vk3", Archive(Document(Sample()))},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TDispatch d;
        TCustomVdkFolder* made = d.Run(d.Write(QLatin1String(row.name), row.bytes));
        ASSERT_NE(made, nullptr);
        // Takes the part before the first dot, so "zipped.vkp" must give a folder called "zipped".
        EXPECT_EQ(made->Description(), QString::fromLatin1(row.name).section(QLatin1Char('.'), 0, 0));
        EXPECT_EQ(TDispatch::Tree(made), expected);
        EXPECT_EQ(d.Host.Selected, made);
        EXPECT_EQ(d.Host.Expansion, 0); // switched on again as often as off
    }
}

TEST(ImportDispatcher, FailuresLeaveTheLibraryAsItWas)
{
    struct TRow {
        const char* what;
        const char* name;
        QByteArray bytes;
        bool errorBox;
    };
    // The rows fail at different points: an archive that has the zip signature but no valid
    // content, a version that is too new, a script holding nothing but a comment, and so on. The
    // last bytes of the ShortHand row are two literals on purpose: written as one, "a" and "b"
    // would be read as further digits of the hex escape.
    const TRow rows[] = {
        {"damaged archive", "broken.vkp", QByteArray("PK\x03\x04 not really"), true},
        {"archive of a newer program", "newer.vkp", Archive(Document(Sample()), QStringLiteral("99.0.0")), true},
        {"empty script", "empty.ahk", QByteArray("; nothing here\n"), false},
        {"damaged ShortHand file", "bad.spf", QByteArray(212, 'h') + QByteArray(4, '\0') + "\x7f" "ab", true},
        {"Direct Access file that is no XML", "bad.da", QByteArray("<a><b></a>"), true},
        {"kind without a reader", "notes.dta", QByteArray("x"), true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TDispatch d;
        const QString before = TDispatch::Tree(d.File->RootFolder());
        // An empty script is no error, it simply brings nothing, so that row gets no answer
        // prepared and must open no box.
        if (row.errorBox)
            d.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        EXPECT_EQ(d.Run(d.Write(QLatin1String(row.name), row.bytes)), nullptr);
        EXPECT_EQ(TDispatch::Tree(d.File->RootFolder()), before);
        // Exactly one box for a real failure: the count also catches an error that is reported at
        // two levels.
        EXPECT_EQ(d.Dialogs.Calls().size(), row.errorBox ? 1 : 0);
        EXPECT_EQ(d.Host.Expansion, 0);
    }
}

// A document that asks for a newer program is read no further. The file it
// was imported into says so once, through the questions of phrase files: the
// node reader opens no box of its own in the middle of the reading.
TEST(ImportDispatcher, ADocumentForANewerProgramIsToldOnceThroughTheFileQuestions)
{
    // Records each notice as "kind|text|caption" and declines whatever is asked, so a reading that
    // asked for a password or a retry would get no further through it.
    struct TToldQuestions : TFileQuestions {
        void Tell(TFileNotice kind, const QString& text, const QString& caption) override
        {
            Told << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(text, caption);
        }
        bool AskYesNo(const QString&, const QString&) override { return false; }
        bool AskRetry(const QString&, const QString&) override { return false; }
        std::optional<QString> AskPassword(const QString&, const QString&) override { return std::nullopt; }
        TFilePasswordReply AskFilePassword(const QString&, bool, bool) override { return {}; }
        QStringList Told;
    } questions;
    TFileQuestions* const previous = vdkstorage::SetFileQuestions(&questions);
    {
        // The inner block ends the fixture's life before the previous questions are put back, so
        // everything the library does, its destruction included, still meets the recorder.
        TDispatch d;
        const QString before = TDispatch::Tree(d.File->RootFolder());
        // Two version elements and phrases after them: the first ends the reading.
        QString document = ImportDocument(Sample());
        const QString own = QStringLiteral("<min_ver>%1</min_ver>").arg(QLatin1String(vdkpf::FormatVersionText));
        // QString::replace does nothing when the text is not found. Without this check a changed
        // document format would leave the version as it was, and the import below would succeed
        // for a reason hard to see.
        ASSERT_TRUE(document.contains(own));
        document.replace(own, QStringLiteral("<min_ver>99.0.0</min_ver><min_ver>98.0.0</min_ver>"));
        EXPECT_EQ(d.Run(d.Write(QStringLiteral("newer.xml"), EncodeMainEntry(document))), nullptr);
        EXPECT_EQ(TDispatch::Tree(d.File->RootFolder()), before);
        // The notice must not come through the dialog service as well; the recorder is the one
        // place where it may appear.
        EXPECT_TRUE(d.Dialogs.Calls().isEmpty());
        // The expected notice is text 975 with 99.0.0 in place of "%s", under the caption 823.
        // Since the list must hold this single entry, a reader that went on to the second element
        // and told about 98.0.0 too would fail.
        const QString told = QStringLiteral("%1|%2|%3").arg(int(TFileNotice::Information))
                                 .arg(Translator().TranslateStr(975).replace(QStringLiteral("%s"), QStringLiteral("99.0.0")),
                                      Translator().TranslateStr(823));
        EXPECT_EQ(questions.Told, QStringList{told});
        EXPECT_EQ(d.Host.Expansion, 0);
    }
    vdkstorage::SetFileQuestions(previous);
}

// Shared already holds Sub with A. The update brings Sub with A and B, and C beside it: the two
// Sub folders become one, A stays single, B joins it and C lands directly in Shared.
TEST(ImportDispatcher, MergeFillsTheNamedFolderAndMergesSameNamedSubfolders)
{
    TDispatch d;
    TCustomVdkFolder* shared = d.Folder(d.File->RootFolder(), "Shared");
    d.Phrase(d.Folder(shared, "Sub"), "A", "alpha", "a");
    const QString path = d.Write(QStringLiteral("update.xml"), Document(Sample()));
    // The content went into a folder that was there before, so no new folder is returned.
    EXPECT_EQ(d.Run(path, QStringLiteral("Shared"), true), nullptr);
    EXPECT_EQ(TDispatch::Tree(shared), QStringLiteral("[Sub: A=alpha, B=beta], C=gamma"));
    // The two are the fixture's own phrase and Shared.
    EXPECT_EQ(d.File->RootFolder()->Count(), 2); // no new folder
    // Without a folder of that name the file gets its own.
    TCustomVdkFolder* made = d.Run(path, QStringLiteral("Elsewhere"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Description(), QStringLiteral("update"));
}

TEST(ImportDispatcher, ReferencesBetweenImportedEntriesGetAnAbbreviationOfTheirOwn)
{
    TDispatch d;
    // Two commands refer to Signature by its description, and none of the three has an
    // abbreviation. The macro that replaces such a reference needs one, so the import has to
    // invent it and write it into the phrases that refer to it.
    const QByteArray da = "<DirectAccess><Data><Group description=\"G\">"
                          "<Command description=\"Signature\"><ObjectType>1</ObjectType><Target>Ann</Target></Command>"
                          "<Command description=\"Letter\"><ObjectType>1</ObjectType><Target>Hi #Autotext(Signature)</Target></Command>"
                          "<Command description=\"Note\"><ObjectType>1</ObjectType><Target>#Autotext(Signature).</Target></Command>"
                          "</Group></Data></DirectAccess>";
    TCustomVdkFolder* made = d.Run(d.Write(QStringLiteral("da.da"), da));
    ASSERT_NE(made, nullptr);
    auto* group = made->Child(0)->AsFolder();
    ASSERT_NE(group, nullptr);
    // The part after "##Signat_" is left open, so the test reads the abbreviation the import chose
    // and builds the expected texts from it. The beginning comes from the description, cut to six
    // letters.
    const QString autotext = static_cast<TVdkPhrase*>(group->Child(0))->Autotext();
    EXPECT_TRUE(autotext.startsWith(QLatin1String("##Signat_"))) << autotext.toStdString();
    EXPECT_EQ(static_cast<TVdkPhrase*>(group->Child(1))->PlainText(), QStringLiteral("Hi {#insert %1}").arg(autotext));
    // The full stop right behind the reference must stay outside the macro, which shows that just
    // the reference itself was replaced.
    EXPECT_EQ(static_cast<TVdkPhrase*>(group->Child(2))->PlainText(), QStringLiteral("{#insert %1}.").arg(autotext));
}

// Duplicate removal against the library keeps phrases that have no twin, and
// the imported abbreviations are known to the expansion once the import ends.
TEST(ImportDispatcher, ImportedPhrasesAreLiveAfterDuplicateRemoval)
{
    TDispatch d;
    // The import of this kind asks a dialog first. The semicolon handed over as Text is the
    // character that separates abbreviation and text in the lines below.
    d.Dialogs.Script({.ModalResult = vdkdlg::mrOk, .Text = QStringLiteral(";"), .Index = 1, .Fill = {}});
    // Called directly because Run passes false for the flag that asks for duplicate removal.
    // Neither phrase has the same text as the fixture's own, so both must survive, and the quotes
    // around the second one are not part of its text.
    TCustomVdkFolder* made = d.Import.ImportPhraseFile(d.Write(QStringLiteral("l.csv"), "zbtw;by the way\r\nzsig;\"Best regards\"\r\n"), d.File->RootFolder(), nullptr, QString(), true, true, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TDispatch::Tree(made), QStringLiteral("by the way=by the way, Best regards=Best regards"));
    // Asks the root rather than the new folder, because this checks that the abbreviation can be
    // looked up. One hit means it was neither lost during the removal nor entered twice.
    QList<TVdkData*> found;
    d.Root.FindAutotext(QStringLiteral("zsig"), found);
    EXPECT_EQ(found.size(), 1);
}

// The script arrives as a folder inside the folder made for the file, and the permissions are
// expected on that inner one. "ann" is the user the fixture's root was created for.
TEST(ImportDispatcher, ScriptFolderIsTheImportingUsersAlone)
{
    TDispatch d;
    TCustomVdkFolder* made = d.Run(d.Write(QStringLiteral("s.ahk"), "::btw::by the way\n"));
    ASSERT_NE(made, nullptr);
    TCustomVdkFolder* script = made->Child(0)->AsFolder();
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->Permissions(), nullptr);
    EXPECT_EQ(script->Permissions()->ReadUsers(), QStringLiteral("ann"));
    EXPECT_EQ(script->Permissions()->WriteUsers(), QStringLiteral("ann"));
}

TEST(ImportDispatcher, PhrasesThatActWaitForConsent)
{
    // The answer does not decide whether the phrases arrive: both are imported either way. It
    // decides whether the one that starts a program may do so.
    for (const int answer : {vdkdlg::IDYES, vdkdlg::IDNO}) {
        SCOPED_TRACE(answer);
        TDispatch d;
        d.Dialogs.Script(TFakeDialogAnswer::Button(answer));
        const QByteArray gtx = "<GhostTyper><Folder><Caption>F</Caption>"
                               "<ItemText><Caption>Run</Caption><Content>{$execute calc}</Content></ItemText>"
                               "<ItemText><Caption>Safe</Caption><Content>{$date dd}</Content></ItemText>"
                               "</Folder></GhostTyper>";
        TCustomVdkFolder* made = d.Run(d.Write(QStringLiteral("g.gtx"), gtx));
        ASSERT_NE(made, nullptr);
        // One question for the whole file, although it holds two phrases with macros. The date
        // macro merely produces text and is not asked about.
        ASSERT_EQ(d.Dialogs.Calls().size(), 1);
        EXPECT_TRUE(d.Dialogs.Calls()[0].Text.contains(QLatin1String("Run: run")));
        const auto* folder = made->Child(0)->AsFolder();
        // With yes, "{$execute calc}" becomes a working run macro. With no, the same macro is kept
        // with three backslashes before its brace (six in the source literal), which leaves it as
        // text that does not act.
        EXPECT_EQ(static_cast<TVdkPhrase*>(folder->Child(0))->PlainText(),
                  answer == vdkdlg::IDYES ? QStringLiteral("{#run \"calc\"}") : QStringLiteral("\\\\\\{#run \"calc\"}"));
        // Translated in the same way for both answers: refusing the action must not touch its
        // harmless neighbour.
        EXPECT_EQ(static_cast<TVdkPhrase*>(folder->Child(1))->PlainText(), QStringLiteral("{#datetime -f dd}"));
    }
}

// A file handed over by another start while the import before it waits for
// an answer is imported after it; each tells once how many phrases arrived where.
TEST(ImportDispatcher, AFileHandedOverWhileAnotherAsksIsImportedAfterIt)
{
    TDispatch d;
    // The host reports a hidden main window here, and the outcome is read from the balloons.
    d.Host.Visible = false;
    const QString first = d.Write(QStringLiteral("first.gtx"),
                                  "<GhostTyper><Folder><Caption>F</Caption><ItemText><Caption>Run</Caption>"
                                  "<Content>{$execute calc}</Content></ItemText></Folder></GhostTyper>");
    const QString second = d.Write(QStringLiteral("second.gtx"),
                                   "<GhostTyper><Folder><Caption>G</Caption><ItemText><Caption>Hi</Caption>"
                                   "<Content>hello</Content></ItemText></Folder></GhostTyper>");
    bool handedOver = false;
    // Runs while the consent question of the first file is open, so the second call is nested
    // inside the first import. std::exchange returns the old value and sets the new one in one
    // step: the file is handed over at the first box and not again at a later one.
    d.Dialogs.OnUnscripted = [&](const TFakeDialogCall&) {
        if (!std::exchange(handedOver, true))
            d.Import.ImportFromOutside(second);
    };
    d.Import.ImportFromOutside(first);
    ASSERT_TRUE(handedOver);
    // Looked at after the outer call has returned: by then the waiting file must have been
    // imported too, without another call from here.
    const QString tree = TDispatch::Tree(d.File->RootFolder());
    EXPECT_TRUE(tree.contains(QStringLiteral("Run=")) && tree.contains(QStringLiteral("Hi=hello")))
        << tree.toStdString();
    // The order carries the meaning: the notice that the second file waits, then the result of the
    // first, then that of the second. An import that started in the middle of the question would
    // swap them.
    ASSERT_EQ(d.Host.Balloons.size(), 3) << d.Host.Balloons.join(u'|').toStdString();
    EXPECT_TRUE(d.Host.Balloons[0].startsWith(QStringLiteral("second.gtx waits")));
    EXPECT_TRUE(d.Host.Balloons[1].startsWith(QStringLiteral("1 phrases arrived in the folder \"first\"")));
    EXPECT_TRUE(d.Host.Balloons[2].startsWith(QStringLiteral("1 phrases arrived in the folder \"second\"")));

    // A path without a file is answered with a balloon that gives the reason.
    d.Import.ImportFromOutside(d.Dir.file(QStringLiteral("gone.gtx")));
    EXPECT_EQ(d.Host.Balloons.last(), QStringLiteral("gone.gtx was not imported: the file does not exist or is no file."));
}

// A collection kept as a folder of files (AutoKey's) comes in whole under a
// folder named after it; its key presses wait for consent like any action,
// and what came over only as written is told even to a quiet import.
TEST(ImportDispatcher, AFolderCollectionIsReadWholeAndTellsWhatItKept)
{
    TDispatch d;
    // The dot in the folder's name is deliberate. Cutting at it, as is done for a file's
    // extension, would leave "v1" as the description, and the check below expects the full name.
    QDir().mkpath(d.Dir.file(QStringLiteral("v1.2 phrases")));
    d.Write(QStringLiteral("v1.2 phrases/sig.txt"), "Ann<enter>");
    // The abbreviation sits in a companion file whose name starts with a dot. It must add to the
    // phrase "sig" and not turn up as an entry of its own.
    d.Write(QStringLiteral("v1.2 phrases/.sig.json"), R"({"abbreviation": {"abbreviations": ["zsig"]}})");
    d.Write(QStringLiteral("v1.2 phrases/ask.txt"), "<script name=x args=>");
    d.Write(QStringLiteral("v1.2 phrases/tool.py"), "pass");
    d.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    TCustomVdkFolder* made = d.Run(d.Dir.file(QStringLiteral("v1.2 phrases")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Description(), QStringLiteral("v1.2 phrases"));
    // Both phrases are there, but the script tag in "ask" has no counterpart and stays word for
    // word, while the refused key press in "sig" is kept with backslashes before it. The script
    // tool.py gives no phrase at all.
    EXPECT_EQ(TDispatch::Tree(made), QStringLiteral("ask=<script name=x args=>, sig=Ann\\\\\\{#ENTER}"));
    // The first two lines of each box are enough to tell which file it is about. Expected are the
    // consent question for the key press, then the script that was left out, then the text kept as
    // written.
    QStringList asked;
    for (const TFakeDialogCall& call : d.Dialogs.Calls())
        asked << call.Text.section(QLatin1Char('\n'), 0, 1);
    ASSERT_EQ(asked.size(), 3) << asked.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(asked[0].contains(QLatin1String("sig: enter"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].contains(QLatin1String("tool.py"))) << asked[1].toStdString();
    EXPECT_TRUE(asked[2].contains(QLatin1String("ask: <script name=x args=> kept as written"))) << asked[2].toStdString();
}

// ReadImportFileInfo reports how a file wants to be imported without importing it. The
// instructions come from the archive's comment for a zipped file and from elements of the document
// for a plain one.
TEST(ImportDispatcher, ImportInstructionsOfAPhraseFile)
{
    TDispatch d;
    TArchive zip;
    TZipCommentInfo info = MakeZipCommentInfo(true, true, false, true, 0, 0);
    BeginPhraseArchive(zip, GetZipComment(info), TPasswordEntry());
    zip.Add(vdkpf::MainEntryName, Document(Sample()));
    const QString path = d.Write(QStringLiteral("x.vkp"), zip.ToBytes());
    TImportFileInfo read;
    ASSERT_TRUE(d.Import.ReadImportFileInfo(path, read));
    EXPECT_TRUE(read.ImportOnly);
    EXPECT_TRUE(read.Silent);
    EXPECT_FALSE(read.IgnoreDuplicates);
    EXPECT_TRUE(read.Merge);
    // The document breaks off without its closing tag, so the instructions have to be readable
    // without parsing a complete file. The two values also show that "True" and "1" both count as
    // yes.
    const QString xml = d.Write(QStringLiteral("y.xml"), "<phrases>\n<onlyimport>True</onlyimport>\n<silent>1</silent>\n");
    ASSERT_TRUE(d.Import.ReadImportFileInfo(xml, read));
    EXPECT_TRUE(read.ImportOnly);
    EXPECT_TRUE(read.Silent);
}

TEST(ImportDispatcher, OlderArchivesOpenWithTheirOwnPasswordAndEntry)
{
    // An older archive's own "min_ver" is not read: the import decides the version.
    const QByteArray document = EncodeMainEntry(ImportDocument(Sample()).replace(
        QLatin1String(vdkpf::FormatVersionText), QStringLiteral("99.0.0")));
    // Puts the archive together by hand instead of through BeginPhraseArchive, because password
    // and entry name have to vary independently of each other.
    const auto archive = [&](const QString& password, const char* entry) {
        TArchive zip;
        zip.SetComment(GetZipComment(TZipCommentInfo()));
        zip.SetPassword(password.toUtf8());
        zip.Add(entry, document);
        return zip.ToBytes();
    };
    const QString old = vdk::BuiltInKey(TBuiltInKey::OldArchivePassword);
    const QString current = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
    struct TRow {
        const char* what;
        const char* name;
        QByteArray bytes;
        bool imported;
    };
    // An older archive opens when extension, password and entry name all belong to the old kind.
    // The three failing archives each change one of them, so every condition is tested by itself;
    // the bare document needs neither password nor entry.
    const TRow rows[] = {
        {"older archive", "old.qdw", archive(old, vdkpf::OldMainEntryName), true},
        {"older document without archive", "plain.qdw", document, true},
        {"current password", "pass.qdw", archive(current, vdkpf::OldMainEntryName), false},
        {"current entry name", "entry.qdw", archive(old, vdkpf::MainEntryName), false},
        {"older archive named as a current one", "old.vkp", archive(old, vdkpf::OldMainEntryName), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TDispatch d;
        const QString before = TDispatch::Tree(d.File->RootFolder());
        if (!row.imported)
            d.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        TCustomVdkFolder* made = d.Run(d.Write(QLatin1String(row.name), row.bytes));
        EXPECT_EQ(d.Host.Expansion, 0);
        if (!row.imported) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(TDispatch::Tree(d.File->RootFolder()), before);
            ASSERT_EQ(d.Dialogs.Calls().size(), 1); // "damaged", said once
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(TDispatch::Tree(made), QStringLiteral("[Sub: A=alpha, B=beta], C=gamma"));
        EXPECT_TRUE(d.Dialogs.Calls().isEmpty());
        // The older kind held rich text: its phrases show that page.
        EXPECT_EQ(static_cast<TVdkPhrase*>(made->Child(1))->StoredViewMode(), 1);
        // This flag lives outside the fixture and would carry over into whatever is loaded next,
        // so it has to be off again once the import is done.
        EXPECT_FALSE(vdkdata::DataFlags().ImportingQdw);
    }
}

TEST(ImportDispatcher, TextExpanderFilesBecomeFoldersOfPhrases)
{
    TDispatch d;
    // The group lists its snippet as "B" while the snippet calls itself "b", so the two must be
    // matched without regard to case. Snippet A belongs to no group and therefore has to appear
    // directly in the new folder, behind the group.
    const QByteArray plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>"
        "<key>groupsTE2</key><array><dict><key>name</key><string>Mail</string>"
        "<key>expandAfterMode</key><integer>0</integer>"
        "<key>snippetUUIDs</key><array><string>B</string></array></dict></array>"
        "<key>snippetsTE2</key><array>"
        "<dict><key>uuidString</key><string>A</string><key>label</key><string>Loose</string>"
        "<key>plainText</key><string>loose text</string><key>abbreviation</key><string>zlo</string></dict>"
        "<dict><key>uuidString</key><string>b</string><key>label</key><string>Sig</string>"
        "<key>plainText</key><string>Ann &amp; Bob</string><key>abbreviation</key><string>zsig</string>"
        "<key>abbreviationMode</key><integer>0</integer></dict>"
        "</array></dict></plist>\n";
    TCustomVdkFolder* made = d.Run(d.Write(QStringLiteral("Snippets.textexpander"), plist));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Description(), QStringLiteral("Snippets"));
    EXPECT_EQ(TDispatch::Tree(made), QStringLiteral("[Mail: Sig=Ann & Bob], Loose=loose text"));
    auto* sig = static_cast<TVdkPhrase*>(made->Child(0)->AsFolder()->Child(0));
    // The snippet has abbreviationMode 0 and its group expandAfterMode 0. These two checks pin the
    // phrase settings expected from such a file, the second through its numeric value.
    EXPECT_TRUE(sig->CaseSensitive());
    EXPECT_EQ(int(sig->RightAutoCharsMode()), 7);
    // The lookup through the root shows that the abbreviation is ready for use, beyond being
    // stored with the phrase.
    QList<TVdkData*> found;
    d.Root.FindAutotext(QStringLiteral("zsig"), found);
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(d.Host.Expansion, 0);
}
