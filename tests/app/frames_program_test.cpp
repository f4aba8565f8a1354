// The item editors and the application dialogs as the program's wiring builds
// them, over the fake desktop.
#include "app/AutoLearnWiring.h"
#include "app/ProgramWiring.h"
#include "autolearn/AutoLearnEngine.h"

#include "controls/About.h"
#include "controls/Balloons.h"
#include "controls/FakeDialogService.h"
#include "controls/FakeTrayBackend.h"
#include "controls/DialogRules.h"
#include "controls/HiddenDlg.h"
#include "controls/PassEditDlg.h"
#include "core/DateTime.h"
#include "core/FloatText.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "editors/DataFrames.h"
#include "data/VdkPhrase.h"
#include "editors/ExtendedFrame.h"
#include "editors/FolderFrame.h"
#include "editors/FormatToolBar.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/ViewCommands.h"
#include "editors/MultipleSelection.h"
#include "controls/ExHotkeyEdit.h"
#include "core/Accounts.h"
#include "data/VdkPermissions.h"
#include "controls/VdkDialogs.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"
#include "options/AppGridDlg.h"
#include "shell/Settings.h"
#include "options/PasteGridDlg.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeShellLauncher.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/FilePassword.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkMainFile.h"
#include "shell/LibraryHost.h"
#include "shell/VdkTray.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <functional>

using TFramesProgram = TProgramOnTempFolders;

TEST(ProgramFrames, EditorPanelHoldsAFrameForEachItemKind)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().show();
    ASSERT_NE(f.Program.DataFrames(), nullptr);
    TDataFrames& frames = *f.Program.DataFrames();
    QWidget* panel = f.Program.MainWindow().EditorPanel;
    for (int kind : {1, 2, 3, 4, 5, 6, 7}) {
        ASSERT_NE(frames.Frame(kind), nullptr) << kind;
        EXPECT_EQ(frames.Frame(kind)->parentWidget(), panel) << kind;
        EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("DataFrame%1").arg(kind)), frames.Frame(kind));
    }
    // The settings' simple mode reaches the frames.
    f.Program.MainWindow().Settings().SetSimpleMode(false);
    EXPECT_TRUE(frames.Frame(vdkdt::Folder)->DetailsVisible());
    f.Program.MainWindow().Settings().SetSimpleMode(true);
    EXPECT_FALSE(frames.Frame(vdkdt::Folder)->DetailsVisible());

    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Frames"), QString(), true));
    TCustomVdkFolder* folder = file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true)->AsFolder();
    frames.ShowItemFrame(folder, 0);
    auto* frame = static_cast<TFolderFrame*>(frames.Frame(vdkdt::Folder));
    frame->AbbrevEdit->setText(QStringLiteral("ml"));
    frames.SaveVisibleFrame(true, false);
    EXPECT_EQ(folder->Autotext(), QStringLiteral("ml"));
    f.Program.MainWindow().hide();
    f.Program.Stop();
}

TEST(ProgramFrames, TrayDisablesAutotextsInTheCurrentProgram)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.MainWindow().Tray(), nullptr);
    ITrayHost& tray = f.Program.MainWindow().Tray()->Host();
    EXPECT_TRUE(tray.AppGloballyAllowed(QStringLiteral("/usr/bin/gedit"), QString()));

    f.Program.MainWindow().Settings().SetDeclinedGlobalApps(QStringLiteral("vim"));
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(QDialog::Accepted);
    TAppSection* highlighted = nullptr;
    ok.Fill = [&](QDialog*) { highlighted = f.Program.AppGridDlg().Highlight(); };
    f.Dialogs.Script(ok);
    tray.SetAutotextsInApp(QStringLiteral("/usr/bin/gedit"), QStringLiteral("notes"), false);
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(f.Dialogs.Calls().last().Caption, QStringLiteral("AppGridDlg"));
    ASSERT_NE(highlighted, nullptr);
    EXPECT_EQ(highlighted->ProgramPart(), QStringLiteral("gedit"));
    EXPECT_EQ(f.Program.MainWindow().Settings().DeclinedGlobalApps(), QStringLiteral("vim|gedit"));
    EXPECT_FALSE(tray.AppGloballyAllowed(QStringLiteral("/usr/bin/gedit"), QString()));
    // Auto-learn takes the same lists: nothing is offered where nothing expands.
    ASSERT_NE(f.Program.AutoLearn(), nullptr);
    EXPECT_FALSE(f.Program.AutoLearn()->Engine().ActiveInApp(QStringLiteral("gedit"), QString()));
    EXPECT_TRUE(f.Program.AutoLearn()->Engine().ActiveInApp(QStringLiteral("kate"), QString()));

    // A user barred from the settings is not offered the lists.
    f.Program.MainWindow().Settings().SetdoNoSettings(true);
    tray.SetAutotextsInApp(QStringLiteral("/usr/bin/kate"), QString(), false);
    EXPECT_EQ(f.Dialogs.Calls().size(), 1);
    f.Program.MainWindow().Settings().SetdoNoSettings(false);

    // Cancelled: the lists stay.
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    tray.SetAutotextsInApp(QStringLiteral("/usr/bin/kate"), QString(), false);
    EXPECT_EQ(f.Program.MainWindow().Settings().DeclinedGlobalApps(), QStringLiteral("vim|gedit"));
    f.Program.Stop();
}

// A rich phrase is edited in its frame (a word made bold) and goes out through
// the clipboard with its RTF; its plain twin is typed into the target.
TEST(ProgramFrames, RichPhraseEditedInItsFrameIsPastedWithItsFormatting)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().show();
    TDataFrames& frames = *f.Program.DataFrames();
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Rich"), QString(), true));
    auto* rich = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("sig"), QString(), true));
    QTextDocument source;
    source.setPlainText(QStringLiteral("Kind regards"));
    rich->SetDataStream(QStringLiteral("Kind regards"), vdk::rtf::RichViewToRTF(source), QString(), nullptr, nullptr,
                        QString(), QString());
    rich->SetAutotext(QStringLiteral("ksig"));
    auto* plain = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(rich, vdkdt::Phrase, QStringLiteral("hi"), QString(), true));
    plain->SetDataStream(QStringLiteral("hello"), QString(), QString(), nullptr, nullptr, QString(), QString());
    plain->SetAutotext(QStringLiteral("hhi"));

    frames.ShowItemFrame(rich, 0);
    auto* frame = static_cast<TPhraseFrame*>(frames.Frame(vdkdt::Phrase));
    ASSERT_EQ(frames.ShownFrame(), frame);
    ASSERT_EQ(frame->ViewMode(), 1);
    // The editor view settings reach the frame and follow changes.
    f.Program.MainWindow().Settings().SetEditorFontSize(14);
    EXPECT_EQ(frame->Memo->font().pointSize(), 14);
    f.Program.MainWindow().Settings().SetdoGutter(false);
    frame->Host->ToggleGutter();
    EXPECT_TRUE(f.Program.MainWindow().Settings().doGutter());
    EXPECT_TRUE(frame->Memo->GutterVisible());
    QTextCursor word(frame->RichMemo->document());
    word.setPosition(0);
    word.setPosition(4, QTextCursor::KeepAnchor);
    frame->RichMemo->setTextCursor(word);
    frame->RTFToolBar->BoldBtn->trigger();
    frames.SaveVisibleFrame(false, false);
    EXPECT_TRUE(rich->RichText().contains(QStringLiteral("\\b")));
    EXPECT_EQ(rich->PlainText(), QStringLiteral("Kind regards"));
    EXPECT_EQ(rich->ViewMode(), 1);

    f.Platform.Type(QStringLiteral("ksig "));
    ASSERT_TRUE(vdktest::waitFor([&] {
        return f.Platform.Clipboard().Formats().contains(QStringLiteral("text/rtf"));
    })) << qPrintable(f.Platform.Clipboard().Log.join(u','));
    QTextDocument pasted;
    ASSERT_TRUE(vdk::rtf::ReadRtf(f.Platform.Clipboard().Data(QStringLiteral("text/rtf")), pasted).Ok);
    QTextCursor first(&pasted);
    first.setPosition(2);
    EXPECT_EQ(first.charFormat().fontWeight(), QFont::Bold);
    first.setPosition(7);
    EXPECT_NE(first.charFormat().fontWeight(), QFont::Bold);
    // Programs that read no RTF take the HTML beside it, with the same bold word.
    QTextDocument fromHtml;
    fromHtml.setHtml(QString::fromUtf8(f.Platform.Clipboard().Data(QStringLiteral("text/html"))));
    EXPECT_EQ(fromHtml.toPlainText(), QStringLiteral("Kind regards"));
    QTextCursor html(&fromHtml);
    html.setPosition(2);
    EXPECT_EQ(html.charFormat().fontWeight(), QFont::Bold);
    html.setPosition(7);
    EXPECT_NE(html.charFormat().fontWeight(), QFont::Bold);

    f.Platform.Type(QStringLiteral(" hhi "));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith(QStringLiteral("hello ")); }))
        << qPrintable(f.Platform.Sink().Events.join(u','));
    f.Program.MainWindow().hide();
    f.Program.Stop();
}

// Cancel takes back every new phrase of the editing period, also on a first
// start whose phrase file was never written, by the button and the menu alike.
TEST(ProgramFrames, CancelTakesBackManyNewPhrasesOfAFreshLibrary)
{
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "File > Cancel changes" : "Cancel button");
        auto* tray = new TFakeTrayBackend;
        TFramesProgram f{std::unique_ptr<TTrayBackend>(tray)};
        ASSERT_TRUE(f.Program.Start(f.Input));
        TvdkMWnd4& window = f.Program.MainWindow();
        window.OpenMain();
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        auto* file = vdk::FileAt(f.Program.Library().MainFile());
        ASSERT_NE(file, nullptr);
        const int before = file->RootFolder()->Count();
        for (int i = 0; i < 17; ++i) {
            editor->SelectItem(file->RootFolder());
            ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
        }
        EXPECT_EQ(file->RootFolder()->Count(), before + 17);
        if (byMenu)
            editor->Action(TEditorAction::Cancel)->trigger();
        else
            window.CancelBtn->click();
        EXPECT_FALSE(window.isVisible());
        auto* again = vdk::FileAt(f.Program.Library().MainFile());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->RootFolder()->Count(), before);
        EXPECT_FALSE(again->Modified());
        EXPECT_FALSE(window.windowTitle().contains(QLatin1Char('*'))) << qPrintable(window.windowTitle());
        // And it says so, the window being gone.
        ASSERT_FALSE(tray->Balloons.isEmpty());
        EXPECT_EQ(tray->Balloons.last().Text, Translator().TranslateStr(7705));
        f.Program.Stop();
    }
}

TEST(ProgramFrames, EditorWindowShowsTheLibraryAndOkSavesWhatCancelUndoes)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->PhraseTree, nullptr);
    EXPECT_EQ(editor->PhraseTree->parentWidget(), window.Panel1);
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    const QString path = file->GetCurrentFile(false);
    const QModelIndex row = editor->Model()->IndexOf(file->RootFolder());
    ASSERT_TRUE(row.isValid());
    EXPECT_TRUE(editor->Editing());

    // A folder and a phrase made through the window are saved by OK.
    editor->SelectItem(file->RootFolder());
    TCustomVdkData* folder = editor->NewItem(vdkdt::Folder, 1005);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(f.Program.DataFrames()->LastVisibleData, vdkdt::Folder);
    auto* desc = f.Program.DataFrames()->Frame(vdkdt::Folder)->findChild<QLineEdit*>("DescEdit");
    ASSERT_NE(desc, nullptr);
    desc->setText("Mail");
    TCustomVdkData* phrase = editor->NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(folder->Description(), "Mail"); // the frame went into its item before the next one showed
    EXPECT_EQ(phrase->ParentData(), folder);
    window.OkBtn->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(editor->Editing());
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray afterOk = in.readAll();
    in.close();

    // Cancel takes back a change and leaves the file's bytes as they were.
    window.OpenMain();
    editor->SelectItem(folder);
    editor->NewItem(vdkdt::Phrase, 1001);
    EXPECT_EQ(folder->AsFolder()->Count(), 2);
    window.CancelBtn->click();
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(f.Program.Library().MainFile(), nullptr);
    TCustomVdkFolder* reloaded = f.Program.Library().MainFile()->AsFolder();
    ASSERT_EQ(reloaded->Count(), 1);
    EXPECT_EQ(reloaded->Child(0)->Description(), "Mail");
    EXPECT_EQ(reloaded->Child(0)->AsFolder()->Count(), 1);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), afterOk);
    f.Program.Stop();
}

// The HTML page's markup, seen and edited in the source view the View menu
// switches to: what is written in either view is there in the other, and OK
// stores it.
TEST(ProgramFrames, HtmlSourceViewCarriesEditsBothWays)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Program.Library().MainFile());
    auto* phrase = static_cast<TVdkPhrase*>(editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    TEditorViewCommands* view = f.Program.EditorViewCommands();
    frame->Memo->setPlainText(QStringLiteral("Dear Sir"));
    view->FormatHTMLItem->trigger();
    ASSERT_EQ(frame->ViewMode(), 3);
    ASSERT_TRUE(view->ViewSourceItem->isVisible());

    struct Step {
        const char* what;
        bool source;                        // the view the step switches to
        std::function<void()> edit;         // what the user does there first
        const char* shown;                  // then found in the markup or the page's text
    };
    const Step steps[] = {
        {"the source shows the page's markup", true, [] {}, "Dear Sir"},
        {"markup written in the source is the page", false,
         [&] {
             QString markup = frame->HTMLMemo->toPlainText();
             markup.replace(QStringLiteral("Dear Sir"), QStringLiteral("Dear <b>Madam</b>"));
             frame->HTMLMemo->selectAll();
             frame->HTMLMemo->insertPlainText(markup);
         },
         "Dear Madam"},
        {"text typed in the page is in the source", true,
         [&] {
             frame->HTML->moveCursor(QTextCursor::End);
             frame->HTML->insertPlainText(QStringLiteral(", hello"));
         },
         ", hello"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.edit();
        view->ViewSourceItem->trigger();
        ASSERT_EQ(frame->ViewMode(), s.source ? 5 : 3);
        EXPECT_EQ(frame->ShowHTMLSource(), s.source);
        const QString shown = s.source ? frame->HTMLMemo->toPlainText() : frame->HTML->toPlainText();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(s.shown))) << shown.toStdString();
    }
    // The bold word written as markup is bold in the page, and the source has the focus.
    const QString markup = frame->HTMLMemo->toPlainText();
    EXPECT_TRUE(markup.contains(QStringLiteral("font-weight:700;\">Madam"))) << markup.toStdString();
    EXPECT_TRUE(vdktest::waitFor([&] { return frame->HTMLMemo->hasFocus(); }));
    // The markup is coloured from its first tag on.
    const QList<QTextLayout::FormatRange> colours = frame->HTMLMemo->document()->firstBlock().layout()->formats();
    ASSERT_FALSE(colours.isEmpty());
    EXPECT_EQ(colours.first().start, 0);
    window.OkBtn->click();
    const QString stored = vdkphrase::StoredHtmlToText(phrase->StoredHTMLText());
    EXPECT_TRUE(stored.contains(QStringLiteral("Madam"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(", hello"))) << stored.toStdString();
    EXPECT_EQ(phrase->ViewMode(), 3);
    f.Program.Stop();
}

// The main menu as the program builds it: the tree's commands in their menus,
// enabled by the action state; the View, Format and Macro menus following the
// page shown; the view commands changing the settings the frames read; and the
// status line counting a multiple selection.
TEST(ProgramFrames, MainMenuFollowsTheSelectionAndThePageShown)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->MainMenu, nullptr);
    EXPECT_EQ(editor->MainMenu, window.menuBar());
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    editor->SelectItem(file->RootFolder());
    const auto menuShown = [](QMenu* m) { return m->menuAction()->isVisible(); };
    EXPECT_TRUE(editor->InsertMenu->actions().contains(editor->Action(TEditorAction::NewPhrase)));
    EXPECT_TRUE(editor->EditMenu->actions().contains(editor->Action(TEditorAction::Del)));
    EXPECT_FALSE(menuShown(editor->FormatItem)); // a phrase file has no page
    ASSERT_NE(f.Program.EditorViewCommands(), nullptr);
    EXPECT_FALSE(f.Program.EditorViewCommands()->GutterAct->isVisible());

    // A plain phrase: Format, Macro and the plain memo's view commands.
    auto* phrase = static_cast<TVdkPhrase*>(editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    TEditorViewCommands* view = f.Program.EditorViewCommands();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(menuShown(editor->FormatItem));
    EXPECT_FALSE(view->FormatPlainItem->isVisible());
    EXPECT_TRUE(view->FormatRTFItem->isVisible());
    EXPECT_TRUE(menuShown(editor->MacroItem));
    EXPECT_FALSE(editor->MacroItem->actions().size() < 3);
    EXPECT_TRUE(menuShown(editor->ViewMenu));
    EXPECT_TRUE(view->GutterAct->isVisible());
    EXPECT_FALSE(view->InsImgItem->isVisible());
    EXPECT_TRUE(editor->Action(TEditorAction::Del)->isEnabled());

    // View commands change the settings, which the frame follows.
    TVdkSettings& settings = window.Settings();
    const bool gutter = settings.doGutter();
    view->GutterAct->trigger();
    EXPECT_NE(settings.doGutter(), gutter);
    settings.SetEditorFontSize(70);
    view->FontBiggerAct->trigger();
    EXPECT_EQ(settings.EditorFontSize(), 72);
    view->FontBiggerAct->trigger();
    EXPECT_EQ(settings.EditorFontSize(), 72);
    view->FontDefaultAct->trigger();
    EXPECT_EQ(settings.EditorFontSize(), 10);
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    EXPECT_EQ(frame->Memo->font().pointSize(), 10);
    // Word wrap and the macro colouring follow their toggles.
    view->WrapAct->trigger();
    EXPECT_FALSE(settings.doWrap());
    EXPECT_EQ(frame->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    view->WrapAct->trigger();
    EXPECT_EQ(frame->Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    frame->Memo->setPlainText(QStringLiteral("Today {#date}"));
    const auto coloured = [&] { return !frame->Memo->document()->firstBlock().layout()->formats().isEmpty(); };
    EXPECT_TRUE(coloured());
    view->SynAct->trigger();
    EXPECT_FALSE(settings.doSyn());
    EXPECT_FALSE(coloured());
    view->SynAct->trigger();
    EXPECT_TRUE(coloured());
    // The document view's fit, from the window's menu or the frame's own: stored,
    // applied to the frame and checked in the View menu as it opens.
    EXPECT_EQ(settings.FitMode(), int(smClip));
    EXPECT_FALSE(frame->DocumentFit());
    view->FitAct->trigger();
    EXPECT_EQ(settings.FitMode(), int(smScale));
    EXPECT_TRUE(frame->DocumentFit());
    EXPECT_TRUE(view->FitAct->isChecked() && !view->OneToOneAct->isChecked());
    frame->StandardItem->trigger();
    EXPECT_EQ(settings.FitMode(), int(smClip));
    EXPECT_FALSE(frame->DocumentFit());
    emit editor->ViewMenu->aboutToShow();
    EXPECT_TRUE(view->OneToOneAct->isChecked() && !view->FitAct->isChecked());

    // The Format menu converts the phrase shown; its rich page offers the insert items.
    frame->Memo->setPlainText(QStringLiteral("Hello"));
    view->FormatRTFItem->trigger();
    EXPECT_EQ(frame->ViewMode(), 1);
    EXPECT_TRUE(view->InsImgItem->isVisible());
    EXPECT_FALSE(view->FormatRTFItem->isVisible());
    EXPECT_FALSE(view->GutterAct->isVisible());

    // While the hotkey edit has the focus, the font keys become hotkeys instead.
    frame->Events->CtrlEnter(frame, frame->ShortEdit, vdkframe::TControlId::ShortEdit);
    EXPECT_TRUE(view->FontDefaultAct->shortcut().isEmpty());
    frame->Events->CtrlExit(frame, frame->ShortEdit, vdkframe::TControlId::ShortEdit);
    EXPECT_EQ(view->FontDefaultAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));

    // Leaving simple mode asks first; No keeps it.
    settings.SetSimpleMode(true);
    DialogState().HintFlags[4] = true;
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));
    view->ViewExpertItem->trigger();
    EXPECT_TRUE(settings.SimpleMode());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    view->ViewExpertItem->trigger();
    EXPECT_FALSE(settings.SimpleMode());

    // Two siblings selected: the status line counts them.
    editor->NewItem(vdkdt::Phrase, 1001);
    editor->SelectAllNodesActExecute();
    editor->DoSelectionChanged(editor->PhraseTree);
    window.UpdateStatusBar();
    EXPECT_TRUE(window.StatusLbl->text().contains(QStringLiteral("2 items selected")))
        << window.StatusLbl->text().toStdString();
    window.hide();
    f.Program.Stop();
}

// Several items selected: the frame marks the option they differ in, a change
// goes to every selected item that may be changed and counts the others, and
// the access-rights menu gives the selected folder its rights.
TEST(ProgramFrames, AnOptionChangedWithSeveralItemsSelectedGoesToAllOfThem)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    TCustomVdkFolder* mail = file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true)->AsFolder();
    auto* a = static_cast<TVdkPhrase*>(mail->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("a"), QString(), true));
    auto* b = static_cast<TVdkPhrase*>(mail->InsertNew(a, vdkdt::Phrase, QStringLiteral("b"), QString(), true));
    b->SetCaseSensitive(true);
    TCustomVdkFolder* locked =
        mail->InsertNew(b, vdkdt::Folder, QStringLiteral("Locked"), QString(), true)->AsFolder();
    auto* c = static_cast<TVdkPhrase*>(locked->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("c"), QString(), true));
    ASSERT_NE(locked->Permissions(), nullptr);
    locked->Permissions()->SetOwner(QStringLiteral("somebody-else"));
    locked->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("somebody-else"));
    ASSERT_FALSE(locked->CheckCanChange(false, false));

    const auto select = [&](const QList<TCustomVdkData*>& items) {
        editor->SelectItem(items.first());
        for (TCustomVdkData* item : items.mid(1))
            editor->PhraseTree->selectionModel()->select(editor->Model()->IndexOf(item),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        editor->DoSelectionChanged(editor->PhraseTree);
    };
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    select({a, b});
    EXPECT_EQ(frame->CaseCheck->checkState(), Qt::PartiallyChecked);
    EXPECT_NE(frame->RemCharCheck->checkState(), Qt::PartiallyChecked);

    // The confirmation (hint 19), then both phrases change.
    DialogState().HintFlags[19] = true;
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    frame->CaseCheck->click();
    EXPECT_TRUE(a->CaseSensitive());
    EXPECT_TRUE(b->CaseSensitive());
    EXPECT_EQ(f.Program.EditorMultipleSelection()->Changed, 2);

    // With the locked folder selected too, and the change asked into folders:
    // the locked folder and its phrase are skipped and counted.
    DialogState().HintFlags[19] = false;
    select({a, b, locked});
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    frame->RemCharCheck->click();
    EXPECT_TRUE(a->RemoveExecChar());
    EXPECT_TRUE(b->RemoveExecChar());
    EXPECT_FALSE(c->RemoveExecChar());
    EXPECT_EQ(f.Program.EditorMultipleSelection()->Changed, 2);
    EXPECT_EQ(f.Program.EditorMultipleSelection()->Skipped, 2);

    // "Only me" on a folder whose subfolder lets another user write asks first.
    select({mail});
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    editor->PrivateMeAct->trigger();
    ASSERT_NE(mail->Permissions(), nullptr);
    EXPECT_EQ(mail->Permissions()->WriteUsers(), vdk::GetCurrentUserName());
    EXPECT_TRUE(editor->PrivateMeAct->isChecked());
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    window.hide();
    f.Program.Stop();
}
// The tray's "About" shows the about box through the dialog service, with the
// program's title; the box is made once and kept.
TEST(ProgramFrames, AboutBoxFromTheTrayMenu)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkTray* tray = f.Program.MainWindow().Tray();
    ASSERT_NE(tray, nullptr);
    tray->UpdateTrayRightItems();
    auto* about = tray->TrayRightPopup()->findChild<QAction*>(QStringLiteral("AboutMenu"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    QString product;
    bool updateOffered = false, busyWhileShown = false;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog* dialog) {
        auto* box = static_cast<TAbout*>(dialog);
        product = box->ProductLbl->text();
        updateOffered = !box->UpdateBtn->isHidden();
        box->show();
        busyWhileShown = tray->Host().UiBusy();
        box->hide();
    };
    f.Dialogs.Script(ok);
    about->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(f.Dialogs.Calls()[0].Caption, QStringLiteral("About"));
    EXPECT_EQ(product, f.Program.MainWindow().GetProgramTitle());
    EXPECT_TRUE(updateOffered) << "the box offers the update check";
    EXPECT_TRUE(busyWhileShown) << "a click on the icon only raises the open box";
    TAbout* first = f.Program.MainWindow().AboutBox();
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    about->trigger();
    EXPECT_EQ(f.Program.MainWindow().AboutBox(), first);
    EXPECT_EQ(first->UrlLbl->text(), Translator().TranslateStr(601)) << "translated when made";
    f.Program.Stop();
}

// The editor's "Password protection" sets a password through the password
// dialog, reports the outcome, and takes it off again once the user gives it.
TEST(ProgramFrames, PasswordOfAPhraseFileIsSetAndRemovedFromTheEditor)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    TCustomVdkData* phrase = file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Greeting"), QString(), true);
    editor->SelectItem(phrase);
    QAction* pass = editor->Action(TEditorAction::Pass);
    ASSERT_NE(pass, nullptr);
    EXPECT_TRUE(editor->TreePopup->actions().contains(pass));
    EXPECT_TRUE(pass->isEnabled());
    const QString message = QStringLiteral("MessageBox");

    // Cancelled: nothing changes and the user is told.
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    pass->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 2);
    EXPECT_EQ(f.Dialogs.Calls()[0].Caption, QStringLiteral("PassEditDlg"));
    EXPECT_EQ(f.Dialogs.Calls()[1].Text, Translator().TranslateStr(1919));
    EXPECT_FALSE(file->Password().Enabled());

    // Set, for the phrase's own file, checked when the program starts only.
    bool okEnabled = false;
    QString tip;
    TFakeDialogAnswer set = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    set.Fill = [&](QDialog* dialog) {
        auto* dlg = static_cast<TPassEditDlg*>(dialog);
        tip = dlg->TipLbl->text();
        EXPECT_TRUE(dlg->StartCheck->isChecked());
        EXPECT_FALSE(dlg->OpenCheck->isChecked());
        dlg->PassEdit->setText(QStringLiteral("s3cret"));
        dlg->ConfirmEdit->setText(QStringLiteral("s3cret"));
        okEnabled = dlg->OkBtn->isEnabled();
    };
    f.Dialogs.Script(set);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    pass->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 4);
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(tip.contains(file->RootFolder()->Description())) << qPrintable(tip);
    EXPECT_EQ(f.Dialogs.Calls()[3].Kind, message);
    EXPECT_EQ(f.Dialogs.Calls()[3].Text, Translator().TranslateStr(1917));
    EXPECT_TRUE(file->Password().Enabled());
    EXPECT_TRUE(file->Password().OnStart());
    EXPECT_FALSE(file->Password().OnOpen());
    EXPECT_TRUE(vdk::FilePasswordMatches(file->Password().Stored(), QStringLiteral("s3cret")));

    // Removing asks for the password first; a cancel keeps it.
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    pass->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 6);
    EXPECT_EQ(f.Dialogs.Calls()[4].Kind, QStringLiteral("FilePassword"));
    EXPECT_EQ(f.Dialogs.Calls()[5].Text, Translator().TranslateStr(1920));
    EXPECT_TRUE(file->Password().Enabled());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("s3cret")));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    pass->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 8);
    EXPECT_EQ(f.Dialogs.Calls()[7].Text, Translator().TranslateStr(1918));
    EXPECT_FALSE(file->Password().Enabled());
    f.Program.MainWindow().CancelBtn->click();
    f.Program.Stop();
}

// "Properties" shows the facts of a folder or phrase file; the import
// instructions can be changed only in the hidden mode.
TEST(ProgramFrames, PropertiesOfFoldersAndPhraseFiles)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden mode" : "normal mode");
        vdk::TFakeShellLauncher launcher;
        TFramesProgram f;
        if (hidden)
            f.Input.Arguments = {QStringLiteral("-hidden")};
        ASSERT_TRUE(f.Program.Start(f.Input));
        auto* file = vdk::FileAt(f.Program.Library().MainFile());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(f.Program.LibraryHost().SaveModifiedFiles(true));
        ASSERT_TRUE(QFileInfo::exists(file->GetCurrentFile(true)));
        f.Program.MainWindow().OpenMain();
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        TCustomVdkFolder* folder =
            file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true)->AsFolder();
        folder->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Hello"), QString(), true);
        folder->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Old"), QString(), true);
        TCustomVdkData* phrase = folder->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Bye"), QString(), true);
        QAction* props = editor->Action(TEditorAction::FolderProps);
        ASSERT_NE(props, nullptr);

        // A folder: where it lies in the library, its counts, no file facts.
        editor->SelectItem(folder);
        ASSERT_TRUE(props->isVisible());
        QStringList shown;
        QString folderPath;
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = [&](QDialog* dialog) {
            auto* dlg = static_cast<THiddenDlg*>(dialog);
            EXPECT_EQ(dlg->HiddenGroup->isHidden(), !hidden);
            EXPECT_EQ(dlg->CancelBtn->isHidden(), !hidden);
            EXPECT_TRUE(dlg->BackupBtn->isHidden());
            EXPECT_TRUE(dlg->ValueLbls[THiddenDlg::rSize]->isHidden());
            EXPECT_TRUE(dlg->StartEdit->isHidden()) << "a folder has no dates";
            folderPath = dlg->FileName();
            for (QLabel* l : dlg->ValueLbls)
                shown << l->text();
            if (hidden)
                dlg->HiddenChecks[6]->setChecked(true); // hide subitems
        };
        f.Dialogs.Script(ok);
        props->trigger();
        ASSERT_EQ(f.Dialogs.Calls().size(), 1);
        EXPECT_EQ(f.Dialogs.Calls()[0].Caption, QStringLiteral("HiddenDlg"));
        ASSERT_EQ(shown.size(), THiddenDlg::RowCount);
        EXPECT_EQ(folderPath, folder->GetDataPath(QStringLiteral(" \u00bb ")));
        EXPECT_EQ(shown[THiddenDlg::rItems], QStringLiteral("2 items"));
        EXPECT_EQ(shown[THiddenDlg::rFolders], QStringLiteral("1 folders"));
        EXPECT_EQ(shown[THiddenDlg::rReadOnly], Translator().TranslateStr(2208));
        EXPECT_EQ(folder->HideSubitems(), hidden) << "only the hidden mode writes the options back";

        // The phrase file: where it is read from, its size and dates; its format version in the hidden mode.
        editor->SelectItem(file->RootFolder());
        QString path, size, params;
        ok.Fill = [&](QDialog* dialog) {
            auto* dlg = static_cast<THiddenDlg*>(dialog);
            path = dlg->FileName();
            size = dlg->ValueLbls[THiddenDlg::rSize]->isHidden() ? QString() : dlg->ValueLbls[THiddenDlg::rSize]->text();
            params = dlg->ParamsMemo->toPlainText();
            EXPECT_EQ(dlg->StartEdit->isHidden(), !hidden);
            EXPECT_EQ(dlg->ExpireEdit->isHidden(), !hidden);
        };
        f.Dialogs.Script(ok);
        props->trigger();
        ASSERT_EQ(f.Dialogs.Calls().size(), 2);
        EXPECT_EQ(path, file->GetCurrentFile(true));
        EXPECT_EQ(size, QStringLiteral("%1 %2").arg(QFileInfo(path).size()).arg(Translator().TranslateStr(2209)));
        EXPECT_EQ(params.startsWith(QStringLiteral("Version: ")), hidden);

        // A click on the path runs the Open command of the file's kind, which
        // asks for the file it reads from now on; a phrase has no properties.
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrRetry));
        f.Dialogs.Script(TFakeDialogAnswer::Cancel());
        props->trigger();
        ASSERT_EQ(f.Dialogs.Calls().size(), 4);
        EXPECT_EQ(f.Dialogs.Calls()[3].Kind, QStringLiteral("ChooseFileName"));
        EXPECT_EQ(f.Dialogs.Calls()[3].Text, QFileInfo(path).absolutePath() + QLatin1Char('|') + QFileInfo(path).fileName());
        EXPECT_TRUE(launcher.Calls.isEmpty()) << "no file manager";
        EXPECT_EQ(file->GetCurrentFile(true), path) << "cancelled, the file stays where it was";
        editor->SelectItem(phrase);
        EXPECT_FALSE(props->isVisible());

        // Ctrl+Shift+click on a folder's row opens its properties too.
        editor->SelectItem(folder);
        const QRect row = editor->PhraseTree->visualRect(editor->Model()->IndexOf(folder));
        ASSERT_TRUE(row.isValid());
        f.Dialogs.Script(TFakeDialogAnswer::Cancel());
        QTest::mouseClick(editor->PhraseTree->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          row.center());
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Dialogs.Calls().size() == 5; }));
        EXPECT_EQ(f.Dialogs.Calls()[4].Caption, QStringLiteral("HiddenDlg"));
        f.Program.MainWindow().CancelBtn->click();
        f.Program.Stop();
    }
}

// In the hidden mode the properties of a phrase file set its start and expiry
// dates: saved in the file, shown again after a new start, and a field blanked
// with Delete takes its date away.
TEST(ProgramFrames, HiddenModePropertiesSetThePhraseFilesStartAndExpiryDates)
{
    const QDate start(2027, 1, 5), expire(2027, 6, 30);
    TFramesProgram f;
    f.Input.Arguments = {QStringLiteral("-hidden")};
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(file->RootFolder());
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog* dialog) {
        auto* dlg = static_cast<THiddenDlg*>(dialog);
        EXPECT_FALSE(dlg->StartEdit->isHidden());
        EXPECT_EQ(dlg->StartEdit->text().trimmed(), QString()) << "a file without dates shows blank fields";
        EXPECT_EQ(dlg->ExpireEdit->text().trimmed(), QString());
        dlg->StartEdit->setDate(start);
        dlg->ExpireEdit->setDate(expire);
    };
    f.Dialogs.Script(ok);
    editor->Action(TEditorAction::FolderProps)->trigger();
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(file->StartDate(), vdk::DateToTDateTime(start));
    EXPECT_EQ(file->ExpireDate(), vdk::DateToTDateTime(expire));
    // A date stored with a time of day (an older writer's) stays as it is while its field is left alone.
    const TDateTime noon = vdk::DateToTDateTime(start) + 0.5;
    file->SetStartDate(noon);
    ASSERT_TRUE(f.Program.LibraryHost().SaveModifiedFiles(true));
    f.Program.MainWindow().CancelBtn->click();
    f.Program.Stop();

    TFakeDialogService dialogs;
    vdk::TFakePlatform platform;
    TProgramWiring program{platform};
    ASSERT_TRUE(program.Start(f.Input));
    auto* again = vdk::FileAt(program.Library().MainFile());
    ASSERT_NE(again, nullptr);
    program.MainWindow().OpenMain();
    TPhraseEditor* editor2 = program.PhraseEditor();
    ASSERT_NE(editor2, nullptr);
    editor2->SelectItem(again->RootFolder());
    QDate shownStart, shownExpire;
    ok.Fill = [&](QDialog* dialog) {
        auto* dlg = static_cast<THiddenDlg*>(dialog);
        shownStart = dlg->StartEdit->date();
        shownExpire = dlg->ExpireEdit->date();
        dlg->ExpireEdit->setFocus();
        dlg->ExpireEdit->selectAll();
        QTest::keyClick(dlg->ExpireEdit, Qt::Key_Delete);
        EXPECT_EQ(dlg->ExpireEdit->text().trimmed(), QString());
    };
    dialogs.Script(ok);
    editor2->Action(TEditorAction::FolderProps)->trigger();
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(shownStart, start);
    EXPECT_EQ(shownExpire, expire);
    EXPECT_EQ(again->StartDate(), noon);
    EXPECT_EQ(again->ExpireDate(), 0);
    ASSERT_TRUE(program.LibraryHost().SaveModifiedFiles(true));
    const QStringList stored = [&] {
        const QByteArray bytes = OpenPhraseArchive(ReadFileShared(again->GetCurrentFile(true))).Document;
        const QString document = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                     (bytes.size() - 2) / 2);
        return QStringList{document.section(QStringLiteral("<sd>"), 1, 1).section(QLatin1Char('<'), 0, 0),
                           QString::number(document.count(QStringLiteral("<ed>")))};
    }();
    EXPECT_EQ(stored, (QStringList{vdk::FloatToText(noon), QStringLiteral("0")}));
    program.MainWindow().CancelBtn->click();
    program.Stop();
}

TEST(ProgramFrames, NewPhraseWizardStepsFollowThePageAndTheOptionsShown)
{
    using namespace vdkphrase;
    struct TCase {
        int Step, Mode;
        bool Autotexts, Expert;
        TNewPhraseWizStep Want;
    };
    const TCase cases[] = {
        {0, pgPlain, false, false, {0, 2, 2810}},
        {1, pgPlain, false, false, {1, 1, 2811}}, // nothing to say about the abbreviation
        {1, pgRich, true, false, {1, 2, 2811}},
        {1, pgHTML, false, true, {1, 2, 2811}},
        {1, pgPicture, false, false, {2, 2, 2812}}, // a picture skips the text step
        {2, pgPlain, false, false, {2, 2, 2812}},
        {3, pgPlain, true, true, {-1, 2, 0}},
        {-1, pgPlain, true, true, {-1, 2, 0}},
    };
    for (const TCase& c : cases) {
        const TNewPhraseWizStep s = NewPhraseWizardStep(c.Step, c.Mode, c.Autotexts, c.Expert);
        EXPECT_EQ(s.Step, c.Want.Step) << c.Step << " " << c.Mode;
        EXPECT_EQ(s.LastStep, c.Want.LastStep) << c.Step << " " << c.Mode;
        EXPECT_EQ(s.TextId, c.Want.TextId) << c.Step << " " << c.Mode;
    }
    struct TKind {
        int Kind;
        bool PhraseShown;
        TNodeBubble::TShape Shape;
        int TextId, HintIndex;
    };
    const TKind kinds[] = {
        {0, false, TNodeBubble::Help, 2211, -1},   {1, true, TNodeBubble::Wizard, 2212, -1},
        {1, false, TNodeBubble::None, 0, -1},      {3, false, TNodeBubble::Help, 2825, 28},
        {2, true, TNodeBubble::None, 0, -1},
    };
    for (const TKind& k : kinds) {
        const TNodeBubble b = NodeBubbleFor(k.Kind, k.PhraseShown);
        EXPECT_EQ(b.Shape, k.Shape) << k.Kind;
        EXPECT_EQ(b.TextId, k.TextId) << k.Kind;
        EXPECT_EQ(b.HintIndex, k.HintIndex) << k.Kind;
        EXPECT_EQ(b.ShowCheck, k.HintIndex >= 0) << k.Kind;
    }
}

TEST(ProgramFrames, NewPhraseWizardAppendsAPhraseAndLeadsThroughItsBalloons)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    DialogState().HintFlags.fill(true);
    TPhraseEditor* editor = nullptr;
    window.OpenMain();
    editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TCustomVdkData* file = f.Program.Library().MainFile();
    editor->SelectItem(file);
    TCustomVdkData* folder = editor->NewItem(vdkdt::Folder, 1005);
    ASSERT_NE(folder, nullptr);

    // With a folder on show the wizard balloon has nowhere to lead; the help balloon shows.
    CloseBalloon();
    editor->ShowNodeBubble(folder, 1);
    EXPECT_EQ(CurrentBalloon(), nullptr);
    editor->ShowNodeBubble(folder, 0);
    auto* help = dynamic_cast<TBubbleHelpDlg*>(CurrentBalloon());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->MsgLbl->text(), Translator().TranslateStr(2211));
    const QRect row = NodeRowRect(editor->PhraseTree, editor->Model()->IndexOf(folder));
    EXPECT_LE(row.right(), editor->PhraseTree->viewport()->mapToGlobal(QPoint(0, 0)).x()
                               + editor->PhraseTree->viewport()->width());

    // No folder given: the phrase goes to the end of the main phrase file.
    TCustomVdkData* phrase = editor->NewPhraseWizard(nullptr);
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->ParentData(), file);
    EXPECT_EQ(editor->LastSelected, phrase);
    EXPECT_EQ(phrase->Description(), Translator().TranslateStr(1001));
    auto* wizard = dynamic_cast<TBubbleWizForm*>(CurrentBalloon());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->MsgLbl->text(), Translator().TranslateStr(2810));
    EXPECT_EQ(wizard->Step(), 0);

    // Next leads to the content; the balloon is replaced after its click.
    QTest::mouseClick(wizard->NextBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* w = dynamic_cast<TBubbleWizForm*>(CurrentBalloon());
        return w && w->MsgLbl->text() == Translator().TranslateStr(2811);
    }, 2000));
    EXPECT_EQ(static_cast<TBubbleWizForm*>(CurrentBalloon())->Step(), 1);

    // A folder as parent receives the phrase; a wizard balloon at the row of a phrase starts at step -1.
    TCustomVdkData* inFolder = editor->NewPhraseWizard(folder);
    ASSERT_NE(inFolder, nullptr);
    EXPECT_EQ(inFolder->ParentData(), folder);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000));
    editor->ShowNodeBubble(inFolder, 1);
    wizard = dynamic_cast<TBubbleWizForm*>(CurrentBalloon());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->MsgLbl->text(), Translator().TranslateStr(2212));

    // Files dropped into the phrase: the caret goes there and the balloon says so, hints off or not.
    CloseBalloon(); // closing a wizard balloon stores its own check box into the hint
    DialogState().HintFlags.fill(false);
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    frame->Memo->setPlainText(QStringLiteral("abcdef"));
    frame->ShowDropBubble(3);
    EXPECT_EQ(frame->Memo->textCursor().position(), 3);
    help = dynamic_cast<TBubbleHelpDlg*>(CurrentBalloon());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->MsgLbl->text(), Translator().TranslateStr(2058));
    // The wizard stays quiet while its hint is off.
    frame->NewPhraseWizStep(0);
    EXPECT_EQ(dynamic_cast<TBubbleWizForm*>(CurrentBalloon()), nullptr);
    CloseBalloon();
    DialogState().HintFlags.fill(true);
    window.hide();
    f.Program.Stop();
}

// While a command's wait text is up, the phrase files' own reports show in the
// status line what they do; without one they leave it alone, and the line's
// own text comes back when the command is done.
TEST(ProgramFrames, StatusLineShowsWhatAFileDoesWhileACommandWaitsForIt)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    const QString path = file->GetCurrentFile(false);
    editor->SelectItem(file->RootFolder());
    const QString automatic = window.StatusLbl->text();

    // What the status line says right after each report of the main phrase file.
    QStringList shown;
    TFileEvents& events = f.Program.Library().FileEvents();
    for (auto* slot : {&events.OnStartLoad, &events.OnEndLoad, &events.OnStartSave, &events.OnEndSave})
        *slot = [&, inner = *slot](TCustomVdkFile* reporter) {
            ASSERT_TRUE(inner);
            inner(reporter);
            if (reporter->GetCurrentFile(false) == path)
                shown << window.StatusLbl->text();
        };

    const QString opening = "  Opening " + path + "...";
    struct TCase {
        const char* what;
        std::function<void()> run;
        QStringList shown;
    };
    const TCase cases[] = {
        {"save without a command", [&] { file->Save(); }, {automatic, automatic}},
        {"the Save command", [&] { editor->Action(TEditorAction::Save)->trigger(); }, {"  Saving...", "  Saving..."}},
        {"Cancel reads the file again", [&] { window.CancelBtn->click(); }, {opening, "  Loading..."}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!window.isVisible())
            window.OpenMain();
        vdk::FileAt(f.Program.Library().MainFile())->SetModified(true);
        shown.clear();
        c.run();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(window.StatusLbl->text(), automatic);
        EXPECT_FALSE(window.WaitWindowStarted());
    }
    f.Program.Stop();
}

// The rights test items are there only for a start in hidden mode.
TEST(ProgramFrames, RightsTestItemsOnlyInHiddenMode)
{
    for (bool hidden : {false, true}) {
        TFramesProgram f;
        if (hidden)
            f.Input.Arguments = {QStringLiteral("-hidden")};
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Program.MainWindow().OpenMain();
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        editor->SelectItem(f.Program.Library().MainFile());
        EXPECT_EQ(editor->CanReadItem->isVisible(), hidden);
        EXPECT_EQ(editor->CanWriteItem->isVisible(), hidden);
        EXPECT_EQ(editor->TreePopup->actions().last(), editor->CanWriteItem);
        f.Program.Stop();
    }
}

// A double click on the abbreviation an insert macro names shows that phrase;
// Back and Forward (the menu's actions and the frame's Back button) walk the
// references followed, and choosing an item off that trail starts a new one.
TEST(ProgramFrames, InsertMacrosAreFollowedAndBackAndForwardReturn)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_TRUE(editor && editor->BackAct && editor->NextAct);
    TCustomVdkFolder* file = f.Program.Library().MainFile()->AsFolder();
    const auto add = [&](const char* desc, const char* text, const char* autotext) {
        auto* p = static_cast<TVdkPhrase*>(
            file->InsertNew(file->LastChild(), vdkdt::Phrase, QString::fromLatin1(desc), QString(), true));
        p->SetDataStream(QString::fromLatin1(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(QString::fromLatin1(autotext));
        return p;
    };
    TVdkPhrase* letter = add("letter", "Dear all,\r\n{#insert -autotext zbody}", "zlet");
    TVdkPhrase* body = add("body", "See {#insert -autotext zsig} below", "zbody");
    TVdkPhrase* sig = add("sig", "Ann", "zsig");
    TVdkPhrase* other = add("other", "Bye", "zbye");
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    const auto follow = [&](const QString& autotext) {
        QPlainTextEdit* memo = frame->Memo;
        QCoreApplication::processEvents(); // the macro colouring waits for the event loop
        QTextCursor at(memo->document());
        at.setPosition(int(memo->toPlainText().indexOf(autotext)) + 1);
        // The frame's handlers of the mouse on its memo, as the press, the double
        // click and the release call them.
        frame->MemoMouseDown(memo->cursorRect(at).center());
        frame->MemoDblClick();
        frame->MemoMouseUp();
    };
    const auto backShown = [&] { return frame->BackBtn->isVisibleTo(frame); };

    editor->SelectItem(letter);
    EXPECT_FALSE(editor->BackAct->isEnabled());
    follow(QStringLiteral("zbody"));
    EXPECT_EQ(editor->LastSelected, body);
    follow(QStringLiteral("zsig"));
    EXPECT_EQ(editor->LastSelected, sig);
    EXPECT_TRUE(editor->BackAct->isEnabled());
    EXPECT_FALSE(editor->NextAct->isEnabled());
    EXPECT_TRUE(backShown());

    struct TStep {
        const char* what;
        std::function<void()> act;
        TVdkPhrase* shown;
        bool back, forward;
    };
    const TStep steps[] = {
        {"Back", [&] { editor->BackAct->trigger(); }, body, true, true},
        {"the frame's Back button", [&] { frame->BackBtn->click(); }, letter, false, true},
        {"Forward", [&] { editor->NextAct->trigger(); }, body, true, true},
        {"an item on the trail keeps it", [&] { editor->SelectItem(sig); }, sig, true, false},
        {"an abbreviation no item has changes nothing", [&] { editor->SelectItemByAutotext(QStringLiteral("znone")); },
         sig, true, false},
        {"an item off the trail starts a new one", [&] { editor->SelectItem(other); }, other, false, false},
    };
    for (const TStep& step : steps) {
        step.act();
        EXPECT_EQ(editor->LastSelected, step.shown) << step.what;
        EXPECT_EQ(editor->BackAct->isEnabled(), step.back) << step.what;
        EXPECT_EQ(editor->NextAct->isEnabled(), step.forward) << step.what;
        EXPECT_EQ(backShown(), step.back) << step.what;
    }
    f.Program.Stop();
}

// A phrase that links a word-processor document takes it into the phrase file
// as its embedded document; a file that only bears the name is left as it is.
TEST(ProgramFrames, LinkedDocumentIsImportedIntoThePhraseFile)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    TCustomVdkFolder* file = f.Program.Library().MainFile()->AsFolder();
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    struct TRow {
        const char* name;
        QByteArray bytes;
        bool imported;
    };
    const TRow rows[] = {
        {"letter.doc", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, 'x'), true},
        {"letter.docx", QByteArray("PK\x03\x04", 4) + QByteArray(40, 0) + "word/document.xml" + QByteArray(40, 0), true},
        {"notes.doc", QByteArray("just some text"), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = f.Dir.path() + QLatin1Char('/') + QString::fromLatin1(row.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.bytes);
        out.close();
        const QString link = QStringLiteral("{#wordfile %1}").arg(path);
        auto* p = static_cast<TVdkPhrase*>(
            file->InsertNew(file->LastChild(), vdkdt::Phrase, QStringLiteral("doc"), QString(), true));
        p->SetDataStream(link, QString(), QString(), nullptr, nullptr, QString(), QString());
        editor->SelectItem(p);
        ASSERT_TRUE(frame->ImportDocItem->isVisible());
        frame->ImportDocItem->trigger();
        EXPECT_EQ(p->OLEStream() == row.bytes, row.imported);
        EXPECT_EQ(p->ViewMode() == 4, row.imported);
        if (!row.imported) {
            EXPECT_EQ(p->PlainText(), link);
        }
    }
    f.Program.Stop();
}

// A new phrase's text starts as a copy of the description typed for it; the
// user's first visit to the text, by click or by Tab, takes the copy whole so
// that what is typed replaces it.
TEST(ProgramFrames, TheDescriptionCopiedIntoANewPhraseIsReplacedByWhatTheUserTypes)
{
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "click" : "focus");
        TFramesProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        TvdkMWnd4& window = f.Program.MainWindow();
        window.OpenMain();
        QApplication::setActiveWindow(&window);
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        editor->SelectItem(f.Program.Library().MainFile());
        ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
        auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
        frame->DescEdit->selectAll();
        QTest::keyClicks(frame->DescEdit, QStringLiteral("Regards Ada"));
        ASSERT_EQ(frame->Memo->toPlainText(), QStringLiteral("Regards Ada"));
        if (byClick) {
            QTest::mouseClick(frame->Memo->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
        } else {
            frame->Memo->setFocus(Qt::TabFocusReason);
        }
        // The focus comes through the window system, later on a busy machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Memo->textCursor().hasSelection(); }, 5000));
        QTest::keyClicks(frame->Memo, QStringLiteral("Best regards, Ada"));
        EXPECT_EQ(frame->Memo->toPlainText(), QStringLiteral("Best regards, Ada"));
        // Only the first visit: later clicks place the caret as usual.
        QTest::mouseClick(frame->Memo->viewport(), Qt::LeftButton, {}, QPoint(2, 8));
        QApplication::processEvents();
        EXPECT_FALSE(frame->Memo->textCursor().hasSelection());
        window.hide();
        f.Program.Stop();
    }
}

// A regular expression that does not compile is refused where it is typed,
// with the engine's reason and the place, and the phrase keeps what it had.
TEST(ProgramFrames, TheTriggerPanelRefusesARegularExpressionThatDoesNotCompile)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().Settings().SetSimpleMode(false);
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Program.Library().MainFile());
    auto* phrase = static_cast<TVdkPhrase*>(editor->NewItem(vdkdt::Phrase, 1001));
    ASSERT_NE(phrase, nullptr);
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    frame->SetDoRegEx(true);
    frame->RegEx1Click();
    ASSERT_TRUE(frame->RegExMode);

    frame->RegExMemo->setPlainText(QStringLiteral("d[0-9]+x"));
    f.Program.DataFrames()->SaveVisibleFrame(false, false);
    EXPECT_EQ(phrase->RegEx(), QStringLiteral("d[0-9]+x"));
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty());

    frame->RegExMemo->setPlainText(QStringLiteral("([a-z+"));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    f.Program.DataFrames()->SaveVisibleFrame(false, false);
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    const QString told = f.Dialogs.Calls()[0].Text;
    EXPECT_TRUE(told.contains(QStringLiteral("missing terminating ]"))) << qPrintable(told);
    EXPECT_TRUE(told.contains(QStringLiteral("at character 7"))) << qPrintable(told);
    EXPECT_EQ(phrase->RegEx(), QStringLiteral("d[0-9]+x")) << "the phrase keeps the expression that works";
    EXPECT_EQ(phrase->LeftAutoCharsMode(), vdkacm::RegEx);
    EXPECT_EQ(frame->RegExMemo->toPlainText(), QStringLiteral("([a-z+")) << "the user's text stays to be mended";
    window.hide();
    f.Program.Stop();
}

// Started with "-hidden", the phrase frame's macro menu offers every command,
// those kept out of the menus included.
TEST(ProgramFrames, HiddenModeOffersEveryMacroInThePhraseFramesMenu)
{
    const auto commandsOffered = [](bool hidden) {
        TFramesProgram f;
        EXPECT_TRUE(f.Program.Start(f.Input));
        f.Program.MainWindow().Settings().SetShowHidden(hidden);
        f.Program.MainWindow().OpenMain();
        auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
        QMenu menu;
        QList<int> offered;
        frame->Host->BuildMacroMenu(&menu, 0, [](int) {}, [](int) {});
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* a : m->actions())
                if (a->menu())
                    walk(a->menu());
                else if (!a->isSeparator())
                    offered << a->data().toInt();
        };
        walk(&menu);
        f.Program.Stop();
        return offered.size();
    };
    EXPECT_GT(commandsOffered(true), commandsOffered(false));
}

namespace {

// A right click on the item's row: the context menu the tree opens, closed again.
QMenu* ContextMenuOn(TPhraseEditor* editor, TCustomVdkData* item)
{
    editor->SelectItem(item);
    QTreeView* tree = editor->PhraseTree;
    const QPoint at = tree->visualRect(tree->currentIndex()).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    QMenu* shown = nullptr;
    for (QMenu* menu : {editor->TreePopup, editor->ExFilePopup, editor->TEPopup})
        if (menu->isVisible())
            shown = menu;
    if (shown)
        shown->hide();
    return shown;
}

bool ShownIn(QMenu* menu, const char* name)
{
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name) || (a->menu() && a->menu()->objectName() == QLatin1String(name)))
            return a->isVisible();
    return false;
}

} // namespace

// A special file has its own context menu: on the file itself it is switched
// off, emptied on exit or exported; on an entry, the entry is deleted. A
// folder goes on the desktop as a toolbar from the tree's menu, captioned for
// folders and phrases, and the password command names the file it protects.
TEST(ProgramFrames, SpecialFilesHaveTheirOwnMenuAndFoldersGoOnTheDesktop)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkSettings& settings = f.Program.MainWindow().Settings();
    settings.SetdoClipCache(true);
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    TExtendedFile* clip = nullptr;
    for (int i = 0; i < f.Program.Library().Count(); ++i)
        if (auto* special = vdk::FileAt<TExtendedFile>(f.Program.Library().Child(i)); special && special->ExType() == vdkext::Clipboard)
            clip = special;
    ASSERT_NE(clip, nullptr);
    TCustomVdkData* copied = clip->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("copied"), QString(), true);
    ASSERT_NE(copied, nullptr);

    // The file itself.
    ASSERT_EQ(ContextMenuOn(editor, clip->RootFolder()), editor->ExFilePopup);
    for (const char* name : {"Active1", "Clearonexit1", "Export3", "ShowInPopupAct", "FloatDataMenu2"})
        EXPECT_TRUE(ShownIn(editor->ExFilePopup, name)) << name;
    EXPECT_FALSE(ShownIn(editor->ExFilePopup, "Delete1"));
    QMenu* exportMenu = editor->ExFilePopup->findChild<QMenu*>(QStringLiteral("Export3"));
    ASSERT_NE(exportMenu, nullptr);
    QStringList exports;
    for (QAction* a : exportMenu->actions())
        exports << a->objectName();
    EXPECT_EQ(exports, QStringList({"ExportAct", "CSVAct", "HTMLExpAct"}));
    QAction* clearOnExit = editor->Action(TEditorAction::ClearOnExit);
    EXPECT_TRUE(clearOnExit->isChecked());
    clearOnExit->trigger();
    EXPECT_FALSE(clip->ClearOnExit());
    auto* frame = dynamic_cast<TExtendedFrame*>(f.Program.DataFrames()->ShownFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->ClearCheck->isChecked()) << "the frame shows it at once";
    ContextMenuOn(editor, clip->RootFolder());
    EXPECT_FALSE(clearOnExit->isChecked());

    // An entry: deleted from the same menu.
    ASSERT_EQ(ContextMenuOn(editor, copied), editor->ExFilePopup);
    EXPECT_TRUE(ShownIn(editor->ExFilePopup, "Delete1"));
    for (const char* name : {"Active1", "Clearonexit1", "Export3"})
        EXPECT_FALSE(ShownIn(editor->ExFilePopup, name)) << name;
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    editor->Action(TEditorAction::DeleteEntry)->trigger();
    EXPECT_EQ(clip->RootFolder()->Count(), 0);

    // A folder and a phrase of the user's file: the tree's menu, "Place on Desktop".
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    auto* mail = static_cast<TCustomVdkFolder*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true));
    TCustomVdkData* regards = mail->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Regards"), QString(), true);
    ASSERT_EQ(ContextMenuOn(editor, mail), editor->TreePopup);
    QAction* place = editor->Action(TEditorAction::FloatData);
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(ShownIn(editor->TreePopup, "FloatDataMenu2"));
    EXPECT_EQ(place->text(), Translator().TranslateStr(2875));
    EXPECT_FALSE(place->isChecked());
    place->trigger();
    EXPECT_TRUE(mail->ToolbarVisible()) << "the folder opens as a toolbar";
    ContextMenuOn(editor, regards);
    EXPECT_EQ(place->text(), Translator().TranslateStr(2868));
    EXPECT_TRUE(place->isChecked()) << "the phrase's folder is on the desktop";
    place->trigger();
    EXPECT_FALSE(mail->ToolbarVisible());
    QString passCaption = Translator().TranslateStr(1930);
    EXPECT_EQ(editor->Action(TEditorAction::Pass)->text(), passCaption.replace(QLatin1String("%s"), file->RootFolder()->Description()));

    // Deactivate switches the special file off, as the option does; the file
    // is freed with it, so only its node's address is kept to look for.
    const TCustomVdkData* clipNode = clip->RootFolder();
    ASSERT_EQ(ContextMenuOn(editor, clip->RootFolder()), editor->ExFilePopup);
    editor->Action(TEditorAction::Deactivate)->trigger();
    EXPECT_FALSE(settings.doClipCache());
    for (int i = 0; i < f.Program.Library().Count(); ++i)
        EXPECT_NE(f.Program.Library().Child(i), clipNode);
    f.Program.Stop();
}

// The File menu's Import and Export rows, and the tree menu's, follow the
// focused item as soon as it changes: nothing is imported into a special or a
// read-only file, an empty folder exports nothing, and HTML goes where CSV goes.
TEST(ProgramFrames, ImportAndExportRowsFollowTheFocusedItemAtOnce)
{
    TFramesProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().Settings().SetdoClipCache(true);
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    auto* mail = static_cast<TCustomVdkFolder*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true));
    mail->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Regards"), QString(), true);
    auto* empty = file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Empty"), QString(), true);
    TExtendedFile* clip = nullptr;
    for (int i = 0; i < f.Program.Library().Count(); ++i)
        if (auto* special = vdk::FileAt<TExtendedFile>(f.Program.Library().Child(i));
            special && special->ExType() == vdkext::Clipboard)
            clip = special;
    ASSERT_NE(clip, nullptr);

    QMenu* importMenu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    QMenu* fileExport = editor->FileMenu->findChild<QMenu*>(QStringLiteral("Export2"));
    QMenu* treeExport = editor->TreePopup->findChild<QMenu*>(QStringLiteral("Export1"));
    ASSERT_TRUE(importMenu && fileExport && treeExport);
    QAction* csv = editor->Action(TEditorAction::CSV);
    QAction* html = treeExport->findChild<QAction*>(QStringLiteral("HTMLExpAct"));
    ASSERT_TRUE(csv && html);
    const struct {
        const char* what;
        TCustomVdkData* item;
        bool readOnly;
        bool imports, exports;
    } rows[] = {
        {"a folder with phrases", mail, false, true, true},
        {"an empty folder", empty, false, true, false},
        {"a special file", clip->RootFolder(), false, false, true},
        {"a read-only file", file->RootFolder(), true, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file->SetReadOnly(r.readOnly);
        editor->SelectItem(r.item);
        EXPECT_EQ(importMenu->menuAction()->isEnabled(), r.imports);
        if (r.item != clip->RootFolder()) {
            EXPECT_EQ(treeExport->menuAction()->isEnabled(), r.exports);
            EXPECT_EQ(fileExport->menuAction()->isEnabled(), treeExport->menuAction()->isEnabled());
            EXPECT_EQ(fileExport->menuAction()->isVisible(), treeExport->menuAction()->isVisible());
        }
        EXPECT_EQ(html->isVisible(), csv->isVisible());
        EXPECT_EQ(html->isEnabled(), csv->isEnabled());
    }
    file->SetReadOnly(false);
    f.Program.Stop();
}
