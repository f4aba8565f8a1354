/*
 * Brings foreign phrase files into the library by four ways: the import menu, files dropped on the
 * tree or a phrase, files picked to become phrases, and the import wizard. Menu rows and wizard go
 * through fDispatcher, drops and picked files through fDroppedFiles, and both call back through
 * small host classes to the window and the editor. EditorBuilt needs the editor's File menu to
 * exist. FilesLoaded arms a timer that leads to ProcImportWizard, which offers the wizard at most
 * once in this object's life.
 */
#include "app/ImportWiring.h"

#include "importexport/DroppedFiles.h"
#include "importexport/ImportDispatcher.h"
#include "importexport/ImportWizard.h"
#include "importexport/TXTImportDlg.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/QtDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "editors/PhraseFrame.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeEdits.h"
#include "tree/TreeDropHandler.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

namespace {

constexpr int kImportWizardText = 5310; // the menu command "Import Wizard"
constexpr int kAutoKeyFolderText = 6152; // the title of the AutoKey folder chooser

} // namespace

// Answers the dropped-files code from the settings, the window and the phrase frame. Editor and
// frame are looked up on each call, since either may not exist yet; the calls then do nothing or
// report false.
class TImportWiring::TDropHost : public IDroppedFilesHost {
public:
    explicit TDropHost(TImportWiring& wiring) : fWiring(wiring) {}
    int LastDropAction() override { return fWiring.fWindow.Settings().lastDDAct(); }
    void SetLastDropAction(int action) override { fWiring.fWindow.Settings().SetlastDDAct(action); }
    // The question is tied to hint 26: once that hint is switched off, the drop is no longer asked
    // about.
    bool AskDropAction() override { return IsHintEnabled(26); }
    void SelectItem(TCustomVdkData* item) override
    {
        if (TPhraseEditor* editor = fWiring.fEditor())
            editor->SelectItem(item);
    }
    int MaxDescLength() override { return fWiring.fWindow.Settings().maxDescLength(); }
    bool MainWindowVisible() override { return fWiring.fWindow.isVisible(); }
    QWidget* BoxOwner() override { return fWiring.fWindow.isVisible() ? &fWiring.fWindow : nullptr; }
    void ShowWait(const QString& text) override { fWiring.fWindow.StartWaitWindow(text); }
    void HideWait() override { fWiring.fWindow.StopWaitWindow(); }
    void ShowNodeBubble(TCustomVdkData* item) override
    {
        if (TPhraseEditor* editor = fWiring.fEditor(); editor && fWiring.fWindow.isVisible())
            editor->ShowNodeBubble(item, 0);
    }
    // Returns false, with text and caret untouched, when the phrase is not the one on show; the
    // caller then has no live text to work from.
    bool TakeShownText(TCustomVdkData* phrase, QString& text, int& caret) override
    {
        TPhraseFrame* frame = Showing(phrase);
        if (!frame)
            return false;
        // Saved before reading, so that the phrase's data and the text returned here agree.
        if (TPhraseEditor* editor = fWiring.fEditor())
            editor->SaveVisibleFrame(false, false);
        text = frame->CleanPlainText();
        // With characters 5 to 9 selected this gives 5: the start of the selection counts, not the
        // end where the cursor may stand.
        caret = frame->Memo->textCursor().selectionStart();
        return true;
    }
    // Needed after the phrase's data changed behind the open frame, which would otherwise go on
    // showing, and could later save, the old text.
    void ReloadPhrase(TCustomVdkData* phrase) override
    {
        if (TPhraseFrame* frame = Showing(phrase))
            frame->LoadData(phrase, 0, true);
    }
    void ShowDropBubble(TCustomVdkData* phrase, int caret) override
    {
        if (TPhraseFrame* frame = Showing(phrase); frame && frame->isVisible())
            frame->ShowDropBubble(caret);
    }

private:
    // The frame counts only while it holds this very phrase. The null check on phrase matters:
    // without it a null phrase would match a frame that has no data loaded.
    TPhraseFrame* Showing(TCustomVdkData* phrase)
    {
        TPhraseFrame* frame = fWiring.PhraseFrame ? fWiring.PhraseFrame() : nullptr;
        return frame && phrase && frame->curData == phrase ? frame : nullptr;
    }
    TImportWiring& fWiring;
};

class TImportWiring::THost : public IImportHost {
public:
    THost(TImportWiring& wiring) : fWiring(wiring) {}
    QWidget* BoxOwner() override { return fWiring.fWindow.isVisible() ? &fWiring.fWindow : nullptr; }
    bool MainWindowVisible() override { return fWiring.fWindow.isVisible(); }
    void SetExpansionEnabled(bool enabled) override { fWiring.fSetExpansionEnabled(enabled); }
    void ShowWait(const QString& text) override { fWiring.fWindow.StartWaitWindow(text); }
    void HideWait() override { fWiring.fWindow.StopWaitWindow(); }
    void ShowBalloon(const QString& text, int kind, int timeout) override
    {
        fWiring.fWindow.ShowBalloon(text, kind, timeout);
    }
    // Stricter than the drop host's SelectItem: with the window hidden the selection stays where
    // it was.
    void SelectItem(TCustomVdkData* item) override
    {
        if (TPhraseEditor* editor = fWiring.fEditor(); editor && fWiring.fWindow.isVisible())
            editor->SelectItem(item);
    }
    void LibraryTouched() override {}
    int MaxDescLength() override { return fWiring.fWindow.Settings().maxDescLength(); }

private:
    TImportWiring& fWiring;
};

// Each part takes the earlier ones by reference: the dispatcher needs the host and the tree edits,
// the dropped files need the dispatcher and the drop host. Keep that order when adding members.
TImportWiring::TImportWiring(TVdkMainFile& library, TvdkMWnd4& window, std::function<TPhraseEditor*()> editor,
                             std::function<void(bool enabled)> setExpansionEnabled)
    : fLibrary(library)
    , fWindow(window)
    , fEditor(std::move(editor))
    , fSetExpansionEnabled(std::move(setExpansionEnabled))
    , fHost(std::make_unique<THost>(*this))
    , fTreeEdits(std::make_unique<TPhraseTreeEdits>())
    , fDispatcher(std::make_unique<TImportDispatcher>(library, *fHost, *fTreeEdits))
    , fDropHost(std::make_unique<TDropHost>(*this))
    , fDroppedFiles(std::make_unique<TDroppedFiles>(*fDispatcher, library, *fDropHost))
{
    // Only the Qt dialog service has this slot, so with another service in place the cast gives
    // null and nothing is hooked. The callback captures this, which is why the destructor clears
    // it.
    if (auto* qt = dynamic_cast<TQtDialogService*>(&DialogService()))
        qt->TextImportDialog = [this](const QStringList& lines, const QString& fileName, QString& delimiter,
                                      int& format) {
            return ExecTextImportDialog(fWindow.isVisible() ? &fWindow : nullptr, lines, fileName, delimiter, format);
        };
}

TImportWiring::~TImportWiring()
{
    // The dialog service may outlive the wiring: its dialog must not call into a gone one.
    if (auto* qt = dynamic_cast<TQtDialogService*>(&DialogService()))
        qt->TextImportDialog = nullptr;
}

// A selected folder is the target itself, a selected phrase stands for the folder it lies in. Null
// means nothing is selected, and callers then stop without a message.
TCustomVdkFolder* TImportWiring::SelectedFolder() const
{
    TPhraseEditor* editor = fEditor();
    TCustomVdkData* item = editor ? editor->LastSelected : nullptr;
    if (!item)
        return nullptr;
    return item->AsFolder() ? item->AsFolder() : item->ParentData();
}

void TImportWiring::ImportInto(int filterText, const QString& defaultExt)
{
    TCustomVdkFolder* folder = SelectedFolder();
    if (!folder)
        return;
    const std::optional<QString> name =
        DialogService().OpenFileName(Translator().TranslateStr(803), defaultExt, Translator().TranslateStr(filterText));
    // A cancelled dialog gives no value; an empty name is treated the same way.
    if (!name || name->isEmpty())
        return;
    TImportFileInfo info;
    // Only phrase files carry import details of their own, and "Notes.VKP" counts as well as
    // "notes.vkp". If they cannot be read the import ends here; for other formats info keeps its
    // defaults.
    if (name->endsWith(QStringLiteral(".vkp"), Qt::CaseInsensitive) && !fDispatcher->ReadImportFileInfo(*name, info))
        return;
    fDispatcher->ImportPhraseFile(*name, folder, nullptr, info.Description, info.Silent, info.IgnoreDuplicates,
                                  info.Merge);
}

void TImportWiring::ImportFiles()
{
    TCustomVdkFolder* folder = SelectedFolder();
    if (!folder)
        return;
    // Any files: each becomes a phrase as a dropped one would.
    const QStringList files =
        DialogService().OpenFileNames(Translator().TranslateStr(803), Translator().TranslateStr(2077));
    if (files.isEmpty())
        return;
    // Null means no phrase was made, so there is nothing for a bubble to point at.
    if (TCustomVdkData* made = fDroppedFiles->AddFilesAsPhrases(files, folder, nullptr))
        if (TPhraseEditor* editor = fEditor())
            editor->ShowNodeBubble(made, 0);
}

void TImportWiring::EditorBuilt()
{
    TPhraseEditor* editor = fEditor();
    if (!editor || !editor->FileMenu)
        return;
    // The tree may come without a drop handler; the menus below are still built then.
    if (TTreeDropHandler* drop = editor->DropHandler()) {
        drop->OnDropFiles = [this](const QStringList& files, TCustomVdkFolder* folder, TCustomVdkData* prev) {
            fDroppedFiles->AddFilesAsPhrases(files, folder, prev);
        };
        drop->MaxDescLength = [this] { return fWindow.Settings().maxDescLength(); };
    }
    // Files dropped on a phrase go to its parent folder, with the phrase itself as the neighbour
    // and the last argument set, unlike a drop on the tree.
    editor->OnFilesIntoPhrase = [this](const QStringList& files, TCustomVdkData* phrase) {
        fDroppedFiles->AddFilesAsPhrases(files, phrase->ParentData(), phrase, true);
    };
    auto* menu = new QMenu(Translator().TranslateStr(6470), editor->FileMenu);
    menu->setObjectName(QStringLiteral("ImportMenu"));
    menu->setProperty("vdkTag", 6470);
    menu->menuAction()->setObjectName(QStringLiteral("ImportMenuAction"));
    struct TRow {
        const char* Name;
        int Caption;
        int Filter;
        const char* Ext;
    };
    static constexpr TRow rows[] = {
        {"ImportAct", 6458, 801, "vkp"},
        {"ImportTextAct", 6459, 5004, "csv"},
        {"ImportAHKAct", 6460, 805, "ahk"},
        {"GhostAct", 6461, 586, "gtx"},
        {"ImportDAAct", 6462, 587, "da"},
        {"TextExpImportAct", 6463, 588, "textexpander"},
        {"TexterImpAct", 6464, 589, "texter"},
        {"ImportInstAct", 6465, 590, "glo"},
        {"ImportShortHandAct", 6466, 591, "spf"},
        {"ImportWordTextAct", 6467, 5005, "dotm"},
        {"ImportWordCorrectAct", 6468, 5424, "dat"},
        {"ImportOfficeTextAct", 6469, 5425, "bau"},
    };
    for (const TRow& row : rows) {
        const QString ext = QLatin1Char('.') + QLatin1String(row.Ext);
        // The rows with filters 801 and 5004 are always listed. The others appear only if the
        // dispatcher knows the extension with its dot, so "ahk" is looked up as ".ahk".
        if (row.Filter != 801 && row.Filter != 5004 && !fDispatcher->Formats().Knows(ext))
            continue; // a format whose reader this program does not have
        QAction* a = menu->addAction(Translator().TranslateStr(row.Caption));
        a->setObjectName(QLatin1String(row.Name));
        a->setProperty("vdkTag", row.Caption);
        // Copied by value, because the lambda runs long after the loop variable is gone.
        const int filter = row.Filter;
        const QString defaultExt = QLatin1String(row.Ext);
        QObject::connect(a, &QAction::triggered, menu, [this, filter, defaultExt] { ImportInto(filter, defaultExt); });
    }
    QAction* importFile = menu->addAction(Translator().TranslateStr(6551));
    importFile->setObjectName(QStringLiteral("ImportFileAct"));
    importFile->setProperty("vdkTag", 6551);
    QObject::connect(importFile, &QAction::triggered, menu, [this] { ImportFiles(); });
    menu->addSeparator();
    QAction* wizard = menu->addAction(Translator().TranslateStr(kImportWizardText));
    wizard->setProperty("vdkTag", kImportWizardText);
    wizard->setObjectName(QStringLiteral("ImpWizAct"));
    QObject::connect(wizard, &QAction::triggered, menu, [this] { RunWizard(); });
    // The import menu goes on top of the File menu; in an empty one the anchor is null and the
    // menu is simply added.
    QAction* first = editor->FileMenu->actions().value(0);
    editor->FileMenu->insertMenu(first, menu);
    if (editor->TreePopup) {
        // The rights test rows (and the separator above them) stay the menu's last.
        const QList<QAction*> rows = editor->TreePopup->actions();
        const qsizetype at = rows.indexOf(editor->CanReadItem);
        // One menu object serves both places, so its rows and their state are the same in each.
        // With CanReadItem at index 7 it is inserted before row 6; without that row it is
        // appended.
        editor->TreePopup->insertMenu(at > 0 ? rows.at(at - 1) : nullptr, menu);
    }
    // Every row writes into the focused folder: none is offered where nothing may be made.
    editor->RuleAction(TEditorAction::Import, menu->menuAction());
}

void TImportWiring::RunWizard()
{
    // Required by ShowWizard but not used afterwards: the check box is asked for only when the
    // wizard offers itself.
    bool notAgain = false;
    if (!ShowWizard(false, notAgain)) {
        // Asked for by the user: say why nothing shows.
        DialogService().MessageBox(fWindow.isVisible() ? &fWindow : nullptr, Translator().TranslateStr(5007),
                                   Translator().TranslateStr(770), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
    }
}

void TImportWiring::FilesLoaded(bool asked)
{
    // One call with true is remembered, so a later call with false still counts as asked.
    fWizardAsked = fWizardAsked || asked;
    if (fWizardOffered || !fWizardAsked)
        return;
    if (!fImportTimer) {
        fImportTimer = new QTimer(&fWindow);
        fImportTimer->setObjectName(QStringLiteral("ImportTimer"));
        fImportTimer->setSingleShot(true);
        QObject::connect(fImportTimer, &QTimer::timeout, &fWindow, [this] { ProcImportWizard(); });
    }
    // Starting a running timer begins the delay again, so several loads in quick succession lead
    // to one offer, OfferDelayMs after the last.
    fImportTimer->start(OfferDelayMs);
}

void TImportWiring::ProcImportWizard()
{
    fWindow.DoLog(QStringLiteral("ProcImportWizard"), 0, true);
    TWizardStartFacts facts;
    facts.LibraryExists = fLibrary.MainFile() != nullptr;
    facts.Offer = fWindow.Settings().doImportWiz();
    facts.Asked = fWizardAsked;
    facts.Done = fWizardOffered;
    // The callback is optional; unset means expansion is not held.
    facts.ExpansionHeld = ExpansionHeld && ExpansionHeld();
    facts.WriteAllowed = fLibrary.WriteAllowed();
    switch (DecideWizardStart(facts)) {
    case TWizardStart::Skip:
        return;
    // The moment is wrong but the offer still stands, so the same single-shot timer is armed once
    // more.
    case TWizardStart::Retry:
        fImportTimer->start(OfferDelayMs);
        return;
    // Closes the matter without showing anything: FilesLoaded arms no timer from here on.
    case TWizardStart::Finish:
        fWizardOffered = true;
        return;
    case TWizardStart::Show:
        break;
    }
    // Set before the dialog runs, because its event loop can deliver another FilesLoaded while the
    // wizard is still open.
    fWizardOffered = true;
    bool notAgain = false;
    (void)ShowWizard(true, notAgain);
    // Ticking the box stores false, which facts.Offer reads at the next start. If no wizard was
    // shown, notAgain is false and the setting is stored as true.
    fWindow.Settings().SetdoImportWiz(!notAgain);
}

// False comes back only when Prepare declines. A library without a main folder returns true, so
// RunWizard shows no message for it.
bool TImportWiring::ShowWizard(bool showNotAgainCheck, bool& notAgain)
{
    notAgain = false;
    THomeSourceFinder home;
    // A finder set from outside takes precedence; otherwise the local one serves, and it lives
    // until the dialog has closed.
    IImportSourceFinder& finder = SourceFinder ? *SourceFinder : home;
    TImportWizard wizard(finder, &fWindow);
    TCustomVdkData* main = fLibrary.MainFile();
    // The wizard imports into the library's main folder, not into the folder selected in the tree.
    TCustomVdkFolder* target = main ? main->AsFolder() : nullptr;
    if (!target)
        return true;
    wizard.RunImports = [this, target](const TWizardRun& run) {
        // Each chosen source in the wizard's order; the word processor's
        // template brings its AutoText, an AutoKey folder all of its phrases.
        QStringList files;
        if (!run.WordTemplate.isEmpty())
            files << run.WordTemplate;
        if (!run.AHKPath.isEmpty())
            files << run.AHKPath;
        files << run.GTXFiles;
        if (!run.DAPath.isEmpty())
            files << run.DAPath;
        files << run.EspansoFiles << run.AutoKeyFolders;
        TWizardOutcome outcome;
        for (const QString& file : std::as_const(files)) {
            // No description is passed and the import runs silently; run.Optimize takes the place
            // of the ignore-duplicates flag, and merging is off. A file that fails is counted and
            // the loop goes on with the next.
            const TCustomVdkFolder* made =
                fDispatcher->ImportPhraseFile(file, target, nullptr, QString(), true, run.Optimize, false);
            const QString name = QFileInfo(file).fileName();
            // Folders are subtracted from the total: 12 entries of which 3 are folders are
            // reported as 9.
            outcome.Lines << (made ? vdkctl::FormatText(Translator().TranslateStr(6552),
                                                        {name, QString::number(made->TotalCount() - made->FolderCount()),
                                                         made->Description()})
                                   : vdkctl::FormatText(Translator().TranslateStr(6553), {name}));
            ++(made ? outcome.Imported : outcome.Failed);
        }
        return outcome;
    };
    wizard.ChooseFile = [](const QString& defaultExt, int filterText, const QString&) {
        return DialogService()
            .OpenFileName(Translator().TranslateStr(803), defaultExt, Translator().TranslateStr(filterText))
            .value_or(QString());
    };
    // A cancelled chooser becomes an empty string, as in ChooseFile above.
    wizard.ChooseFolder = [](const QString& start) {
        return DialogService().SelectFolder(Translator().TranslateStr(kAutoKeyFolderText), start).value_or(QString());
    };
    wizard.LearnFromMail = LearnFromMail;
    TImportSources sources = finder.Find();
    // A mail program found by the finder is enough; the callback is asked only if none was.
    sources.MailProgram = sources.MailProgram || (MailAvailable && MailAvailable());
    // Learning is offered only if it is reported active and there is also a function to carry it
    // out.
    if (!wizard.Prepare(sources, AutoLearnActive && AutoLearnActive() && LearnFromMail, showNotAgainCheck))
        return false;
    DialogService().ExecDialog(&wizard);
    // By now the dialog is closed and isVisible would be false for each of its controls.
    // isVisibleTo asks instead whether the box was shown within the wizard, so a tick in a hidden
    // box does not count.
    notAgain = wizard.NotAgainCheck->isVisibleTo(&wizard) && wizard.NotAgainCheck->isChecked();
    return true;
}
