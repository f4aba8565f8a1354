// New phrases from captured content: the dialog's answers become the phrase,
// the formats it offers follow the content, outside names and addresses are
// escaped before they go into macros, and nothing is made when nothing was
// selected or the user cancels.
#include "tree/NewPhraseCapture.h"
#include "tree/NewPhraseDesc.h"
#include "data/TriggerPanelRules.h"

#include "TreeFixture.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/FakeDialogService.h"
#include "core/FileMacros.h"
#include "core/ForeignText.h"
#include "core/Translator.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Stands in for the program around the capture code. Its public fields are both the answers a test
// sets beforehand and the record it reads afterwards.
class TFakeCaptureHost : public INewPhraseHost {
public:
    bool CaptureAllowed() override { return Allowed; }
    TCapturedContent CopyTargetSelection() override
    {
        // Counted even when the selection is empty, so a test can tell a refused capture (0
        // copies) from one that found nothing (1 copy).
        ++Copies;
        return Selection;
    }
    void RestoreTargetFocus() override { ++FocusBack; }
    // Kept as "kind:text", so one comparison checks both; the last argument is not recorded.
    void ShowBalloon(const QString& text, int kind, int) override { Balloons << QStringLiteral("%1:%2").arg(kind).arg(text); }
    void SelectItem(TCustomVdkData* item) override { Selected = item; }
    void OpenEditor() override { ++EditorOpened; }
    // Short on purpose, so that ordinary test texts are long enough to show the cut.
    int MaxDescLength() override { return 10; }
    bool ShowInsertDialog() override { return Ask; }
    bool SimpleMode() override { return Simple; }
    int LastFormat() override { return Format; }
    void SetLastFormat(int format) override { Format = format; }
    bool DoLastUsedFormat() override { return true; }
    int LastFocusedControl() override { return Focus; }
    void SetLastFocusedControl(int control) override { Focus = control; }
    bool RegExAllowed() override { return RegEx; }
    // Without an answer it returns false and leaves both lists untouched, as a cancelled dialog
    // does.
    bool EditAppLists(QString& allowed, QString& declined) override
    {
        ++AppDialogs;
        if (!AppsAnswer)
            return false;
        allowed = AppsAnswer->first;
        declined = AppsAnswer->second;
        return true;
    }
    // Flips the stored mode and reports the new one through the reference, so later calls of
    // SimpleMode agree with it.
    bool SwitchMode(bool& simple) override
    {
        Simple = !Simple;
        simple = Simple;
        return true;
    }

    bool Simple = false;
    bool RegEx = true;
    int AppDialogs = 0;
    // The lists the application dialog comes back with; none: cancelled.
    std::optional<QPair<QString, QString>> AppsAnswer;
    bool Allowed = true;
    bool Ask = true;
    int Format = 0;
    int Focus = 0;
    int Copies = 0, FocusBack = 0, EditorOpened = 0;
    TCapturedContent Selection;
    QStringList Balloons;
    TCustomVdkData* Selected = nullptr;
};

struct TCapture {
    TFakeDialogService Dialogs;
    TreeLibrary Lib;
    TFakeCaptureHost Host;
    TNewPhraseCapture Capture{Lib.Root, Host};

    // The dialog answers with Result after Fill set its fields.
    void Answer(int result, std::function<void(TNewPhraseDesc&)> fill)
    {
        // Scripts the answer ahead of the call that opens the dialog. The cast is unchecked, so
        // the next scripted dialog must be a TNewPhraseDesc. "fill" is copied into the callback
        // because that runs after this function has returned.
        TFakeDialogAnswer a = TFakeDialogAnswer::Button(result);
        a.Fill = [fill](QDialog* d) { fill(*static_cast<TNewPhraseDesc*>(d)); };
        Dialogs.Script(a);
    }
};

// Content with plain text and nothing else; tests that need more formats set them on the result.
TCapturedContent Plain(const QString& text)
{
    TCapturedContent c;
    c.Plain = text;
    return c;
}

} // namespace

TEST(NewPhraseCapture, SelectionBecomesAPhraseWithWhatTheDialogWasGiven)
{
    TCapture t;
    t.Host.Selection = Plain(QStringLiteral("Kind regards,\r\nAnn"));
    QStringList offered;
    // Runs while the dialog is open: it first notes what the dialog proposes and then types over
    // it.
    t.Answer(vdkdlg::mrOk, [&](TNewPhraseDesc& d) {
        offered << d.DescEdit->text();
        offered << QString::number(d.SaveCombo->count());
        d.DescEdit->setText(QStringLiteral("Regards"));
        d.AbbrevEdit->setText(QStringLiteral("kr"));
        d.ShortEdit->SetHotkey(vdk::TextToHotkey(QStringLiteral("Ctrl-Alt-R")));
    });
    t.Capture.NewPhraseFromTargetSelection(nullptr);
    // "Kind regards," is cut to the host's limit of 10 characters, and plain text alone leaves one
    // format to choose.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Kind regar"), QStringLiteral("1")}));
    ASSERT_EQ(t.Lib.File->RootFolder()->Count(), 1);
    auto* phrase = dynamic_cast<TVdkPhrase*>(t.Lib.File->RootFolder()->Child(0));
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->Description(), QStringLiteral("Regards"));
    EXPECT_EQ(phrase->Autotext(), QStringLiteral("kr"));
    EXPECT_EQ(phrase->Hotkey(), vdk::TextToHotkey(QStringLiteral("Ctrl-Alt-R")));
    // The text is the whole selection: neither the cut nor the new description touches it.
    EXPECT_EQ(phrase->PlainText(), QStringLiteral("Kind regards,\r\nAnn"));
    EXPECT_EQ(t.Capture.LastNewItem(), phrase);
    EXPECT_EQ(t.Host.Selected, phrase);
    // The balloon names the phrase as the user called it, not as the dialog proposed. value(0)
    // gives an empty string when there was no balloon, so the check fails instead of reading past
    // the end.
    EXPECT_EQ(t.Host.Balloons.value(0), QStringLiteral("11:") + Translator().TranslateStr(2218).replace("%s", "Regards"));
    EXPECT_EQ(t.Host.FocusBack, 1);
}

TEST(NewPhraseCapture, NothingSelectedOrRefusedMakesNothing)
{
    struct TRow {
        const char* name;
        bool allowed;
        QString selection;
        int result;
        int copies;
        bool balloon;
    };
    const TRow rows[] = {
        {"empty selection", true, QString(), vdkdlg::mrOk, 1, true},
        {"capture not allowed", false, QStringLiteral("x"), vdkdlg::mrOk, 0, false},
        {"dialog cancelled", true, QStringLiteral("text"), vdkdlg::mrCancel, 1, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TCapture t;
        t.Host.Allowed = row.allowed;
        t.Host.Selection = Plain(row.selection);
        // An OK is scripted even for the rows that must not get as far as the dialog. If it opened
        // after all, the answer would make a phrase and the count would show it.
        t.Answer(row.result, [](TNewPhraseDesc&) {});
        t.Capture.NewPhraseFromTargetSelection(nullptr);
        EXPECT_EQ(t.Lib.File->RootFolder()->Count(), 0);
        EXPECT_EQ(t.Host.Copies, row.copies);
        EXPECT_EQ(t.Host.Balloons.size(), row.balloon ? 1 : 0);
        // With nothing selected, the last new item is the folder where the phrase would have gone,
        // here the file's root.
        if (row.balloon) {
            EXPECT_EQ(t.Capture.LastNewItem(), t.Lib.File->RootFolder());
        }
    }
}

TEST(NewPhraseCapture, FormatsFollowTheContentAndWebLinksBecomeEscapedUrlMacros)
{
    TCapture t;
    TCapturedContent c = Plain(QStringLiteral(" https://example.org/?q=}{#clipboard} "));
    // A blank inside is no link; the trailing ones are trimmed first.
    EXPECT_FALSE(vdkcapture::IsWebLink(QStringLiteral("https://a b.org")));
    EXPECT_FALSE(vdkcapture::IsWebLink(QStringLiteral("www.a.b")));
    EXPECT_TRUE(vdkcapture::IsWebLink(c.Plain));
    // With RTF beside a text that is a link there are three formats to offer, where plain text
    // alone gave one.
    c.RTF = QStringLiteral("{\\rtf1 x}");
    QStringList formats;
    t.Answer(vdkdlg::mrOk, [&](TNewPhraseDesc& d) {
        for (int i = 0; i < d.SaveCombo->count(); ++i)
            formats << d.SaveCombo->itemText(i);
        d.SetSelectedFormat(vdknpf::WebLink);
    });
    TVdkPhrase* phrase = t.Capture.NewPhraseFromSelection(t.Lib.File->RootFolder(), nullptr, c);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(formats, (QStringList{Translator().TranslateStr(2250), Translator().TranslateStr(2251),
                                    Translator().TranslateStr(2252)}));
    // The address holds "}{#clipboard}". Put in as it is, the brace would end the url macro and
    // the rest would run as a macro of its own.
    EXPECT_EQ(phrase->PlainText(),
              QStringLiteral("{#url ") + vdk::EscapeMacroSyntax(QStringLiteral("https://example.org/?q=}{#clipboard}")) + "}");
    EXPECT_TRUE(phrase->RemoveExecChar());
    // Remembered as the last format only for formats 0 to 4.
    EXPECT_EQ(t.Host.Format, 0);
}

TEST(NewPhraseCapture, SameDescriptionAsksAndNoMakesASecondPhrase)
{
    struct TRow {
        int answer;
        int count;
        QString firstText;
    };
    // The descriptions "Sig" and "sig" count as the same. Yes puts the new text into the phrase
    // that is there, so one is left with "new"; No adds a second one and leaves the first with
    // "old".
    for (const TRow& row : {TRow{vdkdlg::IDYES, 1, QStringLiteral("new")}, TRow{vdkdlg::IDNO, 2, QStringLiteral("old")}}) {
        SCOPED_TRACE(row.answer);
        TCapture t;
        t.Lib.Phrase(t.Lib.File->RootFolder(), QStringLiteral("Sig"), QStringLiteral("old"));
        t.Answer(vdkdlg::mrOk, [](TNewPhraseDesc& d) { d.DescEdit->setText(QStringLiteral("sig")); });
        // The second answer is for the question about the equal name, which comes after the
        // dialog, so it must be scripted after it.
        t.Dialogs.Script(TFakeDialogAnswer::Button(row.answer));
        t.Capture.NewPhraseFromSelection(t.Lib.File->RootFolder(), nullptr, Plain(QStringLiteral("new")));
        EXPECT_EQ(t.Lib.File->RootFolder()->Count(), row.count);
        EXPECT_EQ(static_cast<TVdkPhrase*>(t.Lib.File->RootFolder()->Child(0))->PlainText(), row.firstText);
    }
}

TEST(NewPhraseCapture, WithoutTheDialogThePhraseIsNamedFromItsTextAndKeepsMacrosLiteral)
{
    TCapture t;
    // Turns the dialog off. Nothing is scripted either, and the last check confirms that no dialog
    // was asked for.
    t.Host.Ask = false;
    TCapturedContent c = Plain(QStringLiteral("\tabc {#run rm}"));
    c.RTF = QStringLiteral("{\\rtf1 abc}");
    TVdkPhrase* phrase = t.Capture.NewPhraseFromSelection(t.Lib.File->RootFolder(), nullptr, c);
    ASSERT_NE(phrase, nullptr);
    // The leading tab goes first, then the cut to 10 characters gives "abc {#run " and its
    // trailing blank is dropped too.
    EXPECT_EQ(phrase->Description(), QStringLiteral("abc {#run"));
    // The trimming is for the name alone: the text keeps its tab, and its braces are escaped so
    // that the copied macro stays text.
    EXPECT_EQ(phrase->PlainText(), vdk::EscapeMacroSyntax(c.Plain));
    EXPECT_EQ(phrase->RichText(), c.RTF);
    EXPECT_TRUE(t.Dialogs.Calls().isEmpty());
}

TEST(NewPhraseCapture, PathsBecomeEscapedMacros)
{
    vdktest::TempDir dir;
    // Both the address in this file and the name of the next one try to close the macro around
    // them and to start another.
    dir.write(QStringLiteral("site.url"), "[InternetShortcut]\r\nURL=https://x.org/}{#run evil}\r\n");
    dir.write(QStringLiteral("notes } {#run x}.txt"), "text");
    QDir(dir.path()).mkdir(QStringLiteral("Docs"));
    const QString url = dir.file(QStringLiteral("site.url"));
    const QString odd = dir.file(QStringLiteral("notes } {#run x}.txt"));
    const QString folder = dir.file(QStringLiteral("Docs"));
    // Builds the expected macro with the escaping under test in place, so the rows can give plain
    // paths.
    auto m = [](const char* name, const QString& v) {
        return QStringLiteral("{#") + QLatin1String(name) + QLatin1Char(' ') + vdk::EscapeMacroSyntax(v) + "}";
    };
    // One path and its three macros: the general one, the one for opening and the one for
    // inserting.
    struct TRow {
        QString path, file, open, insert;
    };
    // A link file gives the address read from it, except for inserting, which takes the file
    // itself. A folder is opened in all three cases. The program and the dictionary are not
    // created here, so their names must be enough, and ".WDQ" shows that the extension may be in
    // capitals.
    const TRow rows[] = {
        {url, m("url", "https://x.org/}{#run evil}"), m("url", "https://x.org/}{#run evil}"), m("insertfile", url)},
        {odd, m("insertfile", odd), m("open", odd), m("insertfile", odd)},
        {folder, m("openfolder", folder), m("openfolder", folder), m("openfolder", folder)},
        {QStringLiteral("C:\\Tools\\app.exe"), m("run", "C:\\Tools\\app.exe"), m("run", "C:\\Tools\\app.exe"),
         m("insertfile", "C:\\Tools\\app.exe")},
        {QStringLiteral("/tmp/words.WDQ"), m("dictionary", "/tmp/words.WDQ"), m("dictionary", "/tmp/words.WDQ"),
         m("insertfile", "/tmp/words.WDQ")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(vdk::GetFileMacro(row.path), row.file);
        EXPECT_EQ(vdk::GetFileOpenMacro(row.path), row.open);
        EXPECT_EQ(vdk::GetFileInsertMacro(row.path), row.insert);
        // Nothing outside the escapes can close the macro early.
        EXPECT_EQ(row.file.count(QStringLiteral("{#")) - row.file.count(QStringLiteral("\\\\\\{#")), 1);
    }
    struct TName {
        const char* path;
        const char* name;
    };
    // A closing separator is skipped, so a folder gives its own name, with either kind of slash. A
    // bare root has no name and gives an empty string.
    for (const TName& n : {TName{"C:\\Tools\\app.exe", "app.exe"}, TName{"C:\\Docs\\", "Docs"},
                           TName{"/home/ann/Docs/", "Docs"}, TName{"/", ""}, TName{"C:\\", ""}})
        EXPECT_EQ(vdk::FileNameForDescription(QLatin1String(n.path)), QLatin1String(n.name)) << n.path;
}

TEST(NewPhraseCapture, ForwardedPathWithoutDialogIsNamedAfterTheFile)
{
    TCapture t;
    t.Host.Ask = false;
    // The closing backslash must not leave the phrase without a name; the macro still gets the
    // path as it came.
    TVdkPhrase* phrase = t.Capture.NewPhraseFromFile(QStringLiteral("C:\\Docs\\"), t.Lib.File->RootFolder(), nullptr);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->Description(), QStringLiteral("Docs"));
    EXPECT_EQ(phrase->PlainText(), vdk::GetFileMacro(QStringLiteral("C:\\Docs\\")));
}

TEST(NewPhraseDesc, RowsFollowTheFolderAndShiftOkAnswersYes)
{
    TNewPhraseDesc d;
    // With one format there is nothing to choose, so the list is hidden; the second call offers
    // two and brings it back.
    d.FormatsAvailable(false, true, false, false, false, false);
    d.Arrange();
    // isVisibleTo asks whether the control would show if the dialog did. The dialog is not opened
    // here, so isVisible would be false for every control.
    EXPECT_FALSE(d.SaveCombo->isVisibleTo(&d));
    d.FormatsAvailable(false, true, true, false, false, false);
    d.SetSelectedFormat(vdknpf::HTML); // not offered: the last entry
    EXPECT_EQ(d.SelectedFormat(), vdknpf::RTF);
    d.Arrange();
    EXPECT_TRUE(d.SaveCombo->isVisibleTo(&d));
    // These are plain fields: a change has no effect on the rows until Arrange runs again.
    d.AutotextActive = false;
    d.HotkeysActive = false;
    d.Arrange();
    EXPECT_FALSE(d.AbbrevEdit->isVisibleTo(&d));
    EXPECT_FALSE(d.OptPanel->isVisibleTo(&d));
    EXPECT_FALSE(d.ShortEdit->isVisibleTo(&d));
}

TEST(ClipboardCache, SameTextMovesToTheTopAndLargeOrSecretContentIsNotKept)
{
    TreeLibrary lib;
    TCustomVdkFolder* cache = lib.Folder(lib.File->RootFolder(), QStringLiteral("Clipboard"));
    auto add = [&](const QString& text, bool trim = false) {
        // Calls the cache the way a copy would and returns the phrase, or null when the text is
        // not kept.
        return vdkcapture::AddClipboardItem(*cache, Plain(text), trim, 20, QStringLiteral("ann"));
    };
    TVdkPhrase* first = add(QStringLiteral("first"));
    add(QStringLiteral("second"));
    // New entries go in at the top, so the list runs from the newest to the oldest.
    EXPECT_EQ(TreeLibrary::Children(cache), (QStringList{"second", "first"}));
    // Copying the same text again keeps one entry and moves it to the top.
    EXPECT_EQ(add(QStringLiteral("  first \n"), true), first);
    EXPECT_EQ(TreeLibrary::Children(cache), (QStringList{"first", "second"}));
    // Too large, or empty after trimming: not kept.
    EXPECT_EQ(add(QString(vdkcapture::MaxClipboardItemSize + 1, QLatin1Char('x'))), nullptr);
    // The blanks are removed before the check for empty text, so with trimming on nothing is left
    // to keep.
    EXPECT_EQ(add(QStringLiteral("   "), true), nullptr);
    EXPECT_EQ(cache->Count(), 2);
    // Copied macros stay text.
    EXPECT_EQ(add(QStringLiteral("{#run x}"))->PlainText(), vdk::EscapeMacroSyntax(QStringLiteral("{#run x}")));

    const QString hint = QLatin1String(vdkcapture::PasswordManagerHintFormat);
    // It takes both the hint format and the value "secret"; the next two lines each leave out one
    // of them.
    EXPECT_TRUE(vdkcapture::IsSecretClipboard({QStringLiteral("text/plain"), hint}, "secret"));
    EXPECT_FALSE(vdkcapture::IsSecretClipboard({QStringLiteral("text/plain"), hint}, "other"));
    EXPECT_FALSE(vdkcapture::IsSecretClipboard({QStringLiteral("text/plain")}, "secret"));
}

TEST(NewPhraseCapture, DropsOnAFloatingToolbarLandBesideTheRowOrAtTheEnd)
{
    // The toolbar starts with "A" and "B". Position 1 is between them and position 2 is the end.
    struct TRow {
        const char* name;
        bool onRow;   // on the row of "A", else on the toolbar itself
        bool files;   // files, else text
        int position; // where the phrase or the files go: after this many of the folder's items
    };
    const TRow rows[] = {
        {"files on a row: after it", true, true, 1},
        {"files on the toolbar: at its end", false, true, 2},
        {"text on a row: a phrase after it", true, false, 1},
        {"text on the toolbar: a phrase at its end", false, false, 2},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TCapture t;
        t.Host.Ask = false;
        TCustomVdkFolder* toolbar = t.Lib.Folder(t.Lib.File->RootFolder(), QStringLiteral("Toolbar"));
        TVdkPhrase* a = t.Lib.Phrase(toolbar, QStringLiteral("A"), QStringLiteral("a"));
        t.Lib.Phrase(toolbar, QStringLiteral("B"), QStringLiteral("b"));
        QStringList files;
        TCustomVdkFolder* into = nullptr;
        TCustomVdkData* after = nullptr;
        // Stands in for whoever places the files. It notes the folder and the item they go after,
        // so the test can compare both.
        t.Capture.OnDropFiles = [&](const QStringList& list, TCustomVdkFolder* folder, TCustomVdkData* prev) {
            files = list;
            into = folder;
            after = prev;
        };
        QMimeData data;
        if (row.files)
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
        else
            data.setText(QStringLiteral("Dropped {#run x}"));
        ASSERT_TRUE(t.Capture.ToolDrop(toolbar, row.onRow ? a : nullptr, &data));
        if (row.files) {
            EXPECT_EQ(files, QStringList{QStringLiteral("/tmp/notes.txt")});
            EXPECT_EQ(into, toolbar);
            // The callback gets the item before the gap, hence the minus one: position 1 means
            // after "A", position 2 after "B".
            EXPECT_EQ(after, toolbar->Child(row.position - 1));
            // Dropped files are handed on, so ToolDrop itself adds nothing to the toolbar.
            EXPECT_EQ(toolbar->Count(), 2);
        } else {
            ASSERT_EQ(toolbar->Count(), 3);
            // A text becomes a phrase at once, and its index equals the position: 1 moves "B"
            // down, 2 follows "B".
            auto* made = dynamic_cast<TVdkPhrase*>(toolbar->Child(row.position));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->PlainText(), vdk::EscapeMacroSyntax(QStringLiteral("Dropped {#run x}")));
        }
    }
    // Nothing to take: the drop is refused.
    TCapture t;
    // Data with neither files nor text; the false result tells the caller that nothing was taken.
    QMimeData empty;
    EXPECT_FALSE(t.Capture.ToolDrop(t.Lib.File->RootFolder(), nullptr, &empty));
}

TEST(NewPhraseDesc, RowsShowByModeAndFolder)
{
    struct TRow {
        const char* what;
        bool autotexts, hotkeys, details, regexMode, regexAllowed;
        // shown: shortcut, abbreviations, boundary lists, confirmation list,
        // expression, option panel, case box, applications
        bool shortcut, abbrev, lists, simple, regex, options, caseBox, apps;
    };
    // Simple mode swaps the two boundary lists for one confirmation list and hides the options. An
    // expression takes the place of the abbreviation and its lists; when it is not offered, its
    // field goes but the abbreviation does not come back. Without autotexts all of these
    // disappear, while without hotkeys the shortcut alone does.
    const TRow rows[] = {
        {"expert", true, true, true, false, true, true, true, true, false, false, true, true, true},
        {"simple", true, true, false, false, true, true, true, false, true, false, false, false, false},
        {"expression", true, true, true, true, true, true, false, false, false, true, true, false, true},
        {"expression not offered", true, true, true, true, false, true, false, false, false, false, true, false, true},
        {"autotexts off", false, true, true, false, true, true, false, false, false, false, false, false, true},
        {"hotkeys off", true, false, true, false, true, false, true, true, false, false, true, true, true},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        // A new dialog for each row, so that no row inherits what the one before it left behind.
        TNewPhraseDesc d;
        d.AutotextActive = r.autotexts;
        d.HotkeysActive = r.hotkeys;
        d.DetailsVisible = r.details;
        d.RegExMode = r.regexMode;
        d.RegExAllowed = r.regexAllowed;
        d.Arrange();
        EXPECT_EQ(d.ShortEdit->isVisibleTo(&d), r.shortcut);
        EXPECT_EQ(d.AbbrevEdit->isVisibleTo(&d), r.abbrev);
        EXPECT_EQ(d.LeftEdit->isVisibleTo(&d), r.lists);
        EXPECT_EQ(d.RightEdit->isVisibleTo(&d), r.lists);
        EXPECT_EQ(d.SimpleCombo->isVisibleTo(&d), r.simple);
        EXPECT_EQ(d.RegExMemo->isVisibleTo(&d), r.regex);
        EXPECT_EQ(d.OptPanel->isVisibleTo(&d), r.options);
        EXPECT_EQ(d.CaseCheck->isVisibleTo(&d), r.caseBox);
        EXPECT_EQ(d.AllowAppsCheck->isVisibleTo(&d), r.apps);
    }
}

TEST(NewPhraseDesc, ConfirmationChoicesAndCustomCharactersSetTheLists)
{
    TFakeDialogService dialogs;
    TNewPhraseDesc d;
    d.DetailsVisible = false;
    struct TChoice {
        int index, prefix, postfix;
        bool waits;
    };
    // Choices 0 and 2 set the same two modes and differ in the box for automatic pasting, which
    // choice 2 ticks.
    for (const TChoice& c : {TChoice{0, vdkacm::All, vdkacm::None, false},
                             TChoice{1, vdkacm::Standard, vdkacm::Standard, false},
                             TChoice{2, vdkacm::All, vdkacm::None, true}}) {
        SCOPED_TRACE(c.index);
        // Ticked before each choice, so the check below sees that the choice itself clears it.
        d.CaseCheck->setChecked(true);
        d.SimpleCombo->setCurrentIndex(c.index);
        d.SimpleComboChange();
        EXPECT_EQ(d.PrefixMode(), c.prefix);
        EXPECT_EQ(d.PostfixMode(), c.postfix);
        EXPECT_EQ(d.AutoPasteCheck->isChecked(), c.waits);
        EXPECT_FALSE(d.CaseCheck->isChecked());
        // The word-ending character can only be removed where one is typed.
        EXPECT_EQ(d.RemCharCheck->isEnabled(), c.postfix != vdkacm::None);
    }

    // "Custom" with the set "." is the point entry; cancelled, the set stays.
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral(".")));
    // Picking "Custom" asks for the characters. The answer "." has an entry of its own, so the
    // mode becomes Dot instead of staying Custom.
    d.LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(vdkacm::Custom));
    d.LeftEditChange(d.LeftEdit);
    EXPECT_EQ(d.PrefixMode(), vdkacm::Dot);
    EXPECT_EQ(d.LChars, QStringLiteral("."));
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(dialogs.Calls()[0].Caption, Translator().TranslateStr(181));
    dialogs.Script(TFakeDialogAnswer::Cancel());
    d.RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(vdkacm::Custom));
    // This is the set from before the question. The cancelled dialog leaves it alone, and ","
    // again has its own entry, so the mode ends as Comma.
    d.RChars = QStringLiteral(",");
    // One handler serves both lists and tells them apart by its argument, as the two different
    // captions show.
    d.LeftEditChange(d.RightEdit);
    EXPECT_EQ(d.PostfixMode(), vdkacm::Comma);
    EXPECT_EQ(dialogs.Calls().last().Caption, Translator().TranslateStr(182));
}

TEST(NewPhraseDesc, ApplicationsBoxOpensTheListsAndClearingEmptiesThem)
{
    TNewPhraseDesc d;
    std::optional<QPair<QString, QString>> answer;
    // Reads "answer" by reference, so each step below can change the reply without setting the
    // callback again.
    d.EditApps = [&](QString& allowed, QString& declined) {
        if (!answer)
            return false;
        allowed = answer->first;
        declined = answer->second;
        return true;
    };
    d.Arrange();
    d.UpdateAppsLabel();
    EXPECT_EQ(d.AllowAppsLbl->text(), Translator().TranslateStr(719));

    struct TStep {
        const char* what;
        std::optional<QPair<QString, QString>> answer;
        QString allowed, declined;
        bool ticked;
    };
    // The steps share one dialog and build on each other: clearing the box in the third means
    // something only because the second has ticked it.
    const TStep steps[] = {
        {"cancelled", std::nullopt, QString(), QString(), false},
        {"one program allowed", QPair<QString, QString>{QStringLiteral("Writer.exe"), QString()},
         QStringLiteral("Writer.exe"), QString(), true},
        {"box cleared", std::nullopt, QString(), QString(), false},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.what);
        answer = s.answer;
        // click() toggles the box and sends its signals as a user would. After a cancel the box
        // must have gone back to unticked.
        d.AllowAppsCheck->click();
        EXPECT_EQ(d.AllowedApps(), s.allowed);
        EXPECT_EQ(d.DeclinedApps(), s.declined);
        EXPECT_EQ(d.AllowAppsCheck->isChecked(), s.ticked);
        EXPECT_EQ(d.AllowAppsMoreLbl->isVisibleTo(&d), s.ticked);
        if (!s.ticked)
            EXPECT_EQ(d.AllowAppsLbl->text(), Translator().TranslateStr(719));
        else
            EXPECT_TRUE(d.AllowAppsLbl->text().contains(QStringLiteral("writer"), Qt::CaseInsensitive))
                << d.AllowAppsLbl->text().toStdString();
    }
}

TEST(NewPhraseCapture, TheDialogsTriggerOptionsAndApplicationsReachThePhrase)
{
    // "fill" works on the open dialog; the other columns are what the finished phrase must hold.
    struct TRow {
        const char* what;
        std::function<void(TNewPhraseDesc&)> fill;
        QString autotext, regex;
        int prefix, postfix;
        QString allowed;
    };
    const TRow rows[] = {
        {"boundaries and applications",
         [](TNewPhraseDesc& d) {
             d.AbbrevEdit->setText(QStringLiteral("zkr"));
             d.LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(vdkacm::Blank));
             d.RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(vdkacm::Enter));
             d.SetAllowedApps(QStringLiteral("writer.exe"));
         },
         QStringLiteral("zkr"), QString(), vdkacm::Blank, vdkacm::Enter, QStringLiteral("writer.exe")},
        {"a regular expression",
         [](TNewPhraseDesc& d) {
             d.AbbrevEdit->setText(QStringLiteral("ignored"));
             // Switches to the expression after an abbreviation was typed. The expression wins,
             // and the typed "ignored" does not reach the phrase.
             d.RegEx1Click();
             d.RegExMemo->setPlainText(QStringLiteral("k[0-9]+r"));
         },
         QString(), QStringLiteral("k[0-9]+r"), vdkacm::RegEx, vdkacm::Standard, QString()},
        {"regular expression left empty",
         [](TNewPhraseDesc& d) {
             d.AbbrevEdit->setText(QStringLiteral("zkr"));
             // Switches to the expression and leaves it empty, so the phrase falls back to the
             // abbreviation with the standard boundaries on both sides.
             d.RegEx1Click();
         },
         QStringLiteral("zkr"), QString(), vdkacm::Standard, vdkacm::Standard, QString()},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        TCapture t;
        t.Host.Selection = Plain(QStringLiteral("Kind regards"));
        t.Answer(vdkdlg::mrOk, r.fill);
        t.Capture.NewPhraseFromTargetSelection(nullptr);
        ASSERT_EQ(t.Lib.File->RootFolder()->Count(), 1);
        auto* phrase = dynamic_cast<TVdkPhrase*>(t.Lib.File->RootFolder()->Child(0));
        ASSERT_NE(phrase, nullptr);
        // The two kinds of trigger exclude each other, so the one that is not in use is compared
        // as empty whatever its getter returns.
        EXPECT_EQ(phrase->IsRegEx() ? QString() : phrase->Autotext(), r.autotext);
        EXPECT_EQ(phrase->IsRegEx() ? phrase->RegEx() : QString(), r.regex);
        EXPECT_EQ(phrase->LeftAutoCharsMode(), r.prefix);
        EXPECT_EQ(phrase->RightAutoCharsMode(), r.postfix);
        EXPECT_EQ(phrase->AllowedApps(), r.allowed);
        // The limit to certain applications is on exactly when a list was given; a phrase without
        // one works with the limit off.
        EXPECT_EQ(phrase->AppsEnabled(), !r.allowed.isEmpty());
    }
}
