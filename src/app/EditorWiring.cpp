/*
 * Builds the phrase editor and connects it to the main window, the settings, the file commands and
 * the data frames through small adapter classes. The constructor prepares the frame events and the
 * file commands; FramesBuilt then creates the editor with its hosts, and TreePanelBuilt builds the
 * tree, the commands and the menus into it. The editor pointer stays null until FramesBuilt, so
 * the entry points from the window test it or do without it. Changes made to several selected
 * items go through TMultipleSelection, which the event adapter consults when a control changes.
 */
#include "app/EditorWiring.h"

#include "tree/BulkEdits.h"

#include <QBoxLayout>
#include <QComboBox>

#include "app/TestTrace.h"
#include "core/Accounts.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataTypes.h"
#include "editors/EditorFrame.h"
#include "editors/MultipleSelection.h"
#include "editors/PhraseFrame.h"
#include "editors/SecurityDialog.h"
#include "controls/DialogService.h"
#include "data/RootServices.h"
#include "data/DataSettings.h"
#include "editors/ViewCommands.h"
#include "shell/StatusBar.h"
#include "platform/ShellLauncher.h"
#include "shell/FileCommands.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "shell/Settings.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"
#include "core/DesktopFolders.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"
#include <QMenu>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <memory>

// Lets the editor drive the data frames and keeps the phrase menus in step with what is shown. It
// holds references and owns nothing, so the frames and the wiring must outlive it.
class TEditorWiring::TFrames : public IEditorFrames {
public:
    TFrames(TDataFrames& frames, TEditorWiring& wiring) : fFrames(frames), fWiring(wiring) {}
    int LastVisibleData() const override { return fFrames.LastVisibleData; }
    // For an item that is not a phrase the menus are set with mode 255 once its frame is up. A
    // null item leaves them as they are here; ClearFrameItem is the path that resets them for no
    // item.
    void ShowItemFrame(TCustomVdkData* item, int loadType) override
    {
        fFrames.ShowItemFrame(item, loadType);
        // The phrase frame sets the menus for its page itself.
        if (item && item->DataType() != vdkdt::Phrase)
            fWiring.UpdatePhrasePopup(255, item);
    }
    void SaveVisibleFrame(bool clearItem, bool force, bool libraryUpdating) override
    {
        fFrames.SaveVisibleFrame(clearItem, force, libraryUpdating);
    }
    void ClearFrameItem() override
    {
        if (TEditorFrame* frame = fFrames.ShownFrame()) {
            // The item is dropped before hide(), so a handler that runs on hiding no longer finds
            // it in the frame.
            frame->curData = nullptr;
            frame->hide();
        }
        // Reset together with the frame, otherwise LastVisibleData() would go on reporting the one
        // just hidden.
        fFrames.LastVisibleData = 0;
        fWiring.UpdatePhrasePopup(255, nullptr);
    }
    void ForgetItem(TCustomVdkData* item) override { fFrames.ForgetItem(item); }
    void ReloadShownItem(TCustomVdkData* item) override { fFrames.ReloadShownItem(item); }
    void ResetFrameMultipleEdit() override { fFrames.ResetFrameMultipleEdit(); }
    void MarkMultipleSelection() override
    {
        // FramesBuilt creates this adapter before the multiple selection, so there may be none
        // yet; the marking is then skipped.
        if (TMultipleSelection* multi = fWiring.MultipleSelection())
            multi->MarkMultipleSelection(fFrames.ShownFrame());
    }
    QWidget* ShownFrameWidget() override { return fFrames.ShownFrame(); }
    void NewPhraseWizStep(int step) override
    {
        // The cast gives null when there is no phrase frame or it has another type. A step that
        // arrives while the frame is hidden is dropped, not kept for later.
        if (auto* frame = dynamic_cast<TPhraseFrame*>(fFrames.Frame(vdkdt::Phrase)); frame && frame->isVisible())
            frame->NewPhraseWizStep(step);
    }
    void FocusDescriptionEdit() override
    {
        TEditorFrame* frame = fFrames.ShownFrame();
        // The field is found by its object name: renaming DescEdit in a frame makes this method do
        // nothing, without an error.
        auto* edit = frame ? frame->findChild<QLineEdit*>(QStringLiteral("DescEdit")) : nullptr;
        // isVisibleTo asks whether the field would show once its frame does, so a window that is
        // still hidden does not prevent the focus from being set.
        if (!edit || !edit->isVisibleTo(frame) || !edit->isEnabled())
            return;
        edit->setFocus();
        edit->selectAll();
    }

private:
    TDataFrames& fFrames;
    TEditorWiring& fWiring;
};

// The phrase frame's text as the place where items, text and files are dropped.
class TEditorWiring::TDropTarget : public IEditorDropTarget {
public:
    explicit TDropTarget(TPhraseFrame& frame) : fFrame(frame) {}
    // Visibility is tested because curData alone does not tell whether the phrase is on screen;
    // null tells the editor that there is no phrase to drop on.
    TCustomVdkData* ShownPhrase() override { return fFrame.isVisible() ? fFrame.curData : nullptr; }
    void InsertText(const QString& text) override { fFrame.InsertText(text); }
    void InsertAutotext(const QString& autotext, bool isFolder) override { fFrame.InsertAutotext(autotext, isFolder); }

private:
    TPhraseFrame& fFrame;
};

// Answers the editor's questions about the program around it from the window, the settings and the
// clipboard. Nothing is cached: settings are read at each call, so a change in the options counts
// from the next question on.
class TEditorWiring::THost : public IPhraseEditorHost {
public:
    THost(TvdkMWnd4& window, vdk::TClipboard& clipboard, const TSettingsCommands& settingsCommands)
        : fWindow(window), fClipboard(clipboard), fSettingsCommands(settingsCommands)
    {
    }
    QWidget* EditorWindow() override { return &fWindow; }
    void SetExpansionEnabled(bool enabled) override
    {
        fWindow.Host().SetExpansionEnabled(enabled);
    }
    void SaveConfiguration() override { fWindow.Config().SaveConfiguration(); }
    bool OptionsDialogShown() override { return fSettingsCommands.FormVisible(); }
    bool SimpleMode() override { return fWindow.Settings().SimpleMode(); }
    bool SettingsDisabled() override { return fWindow.Settings().doNoSettings(); }
    bool HiddenMode() override { return fWindow.Settings().ShowHidden(); }
    bool TextAddShown() override { return fWindow.Options().doAdds; }
    vdk::TClipboard& Clipboard() override { return fClipboard; }
    void Log(const QString& text, int category, bool stamp) override { fWindow.DoLog(text, category, stamp); }
    void UpdateStatusBar() override { fWindow.UpdateStatusBar(); }
    bool OpenMain() override
    {
        // The window is asked after the call instead of being assumed open, so the caller learns
        // when it stayed hidden.
        fWindow.OpenMain();
        return fWindow.isVisible();
    }
    // Ctrl+OK: files and settings saved, the editor stays open.
    void SaveAll() override { fWindow.OkBtnAction(true); }
    void AccessWrites(int command) override
    {
        if (OnAccessWrites)
            OnAccessWrites(command);
    }
    // Filled by FramesBuilt once the host exists; a command that comes before that is dropped by
    // the test in AccessWrites.
    std::function<void(int)> OnAccessWrites;
    void StartWaitWindow(const QString& text) override { fWindow.StartWaitWindow(text); }
    void StopWaitWindow() override { fWindow.StopWaitWindow(); }
    void ShowNotice(const QString& text) override { fWindow.ShowNotice(text, 5000); }
    // Qt reports null when no window of this application is active, so a dialog in front counts
    // just as the main window does.
    bool IsOwnWindowActive() override { return QApplication::activeWindow() != nullptr; }

private:
    TvdkMWnd4& fWindow;
    vdk::TClipboard& fClipboard;
    const TSettingsCommands& fSettingsCommands;
};

// The single-item answers, plus what the editor window does when the user
// enters or leaves a frame's control.
class TEditorWiring::TEvents : public TSingleItemFrameEvents {
public:
    explicit TEvents(TEditorWiring& wiring) : fWiring(wiring) {}
    void CtrlEnter(TEditorFrame*, QWidget* control, TControlId id) override
    {
        // The action hotkeys are off while the caret is in ShortEdit, and CtrlExit turns them on
        // again for the same control. The two conditions must stay alike, or the hotkeys would
        // remain off after the field is left.
        if (id == TControlId::ShortEdit && fWiring.ViewCommands())
            fWiring.ViewCommands()->EnableActionHotkeys(false);
        if (TPhraseEditor* editor = fWiring.Editor(); editor && control)
            editor->FrameCtrlEnter(control->objectName());
    }
    void CtrlExit(TEditorFrame*, QWidget* control, TControlId id) override
    {
        if (id == TControlId::ShortEdit && fWiring.ViewCommands())
            fWiring.ViewCommands()->EnableActionHotkeys(true);
        TPhraseEditor* editor = fWiring.Editor();
        if (!editor || !control)
            return;
        auto* edit = qobject_cast<QLineEdit*>(control);
        // A control that is not a line edit passes an empty text, so on the receiving side an
        // empty string can mean a cleared line edit or another kind of control; the object name
        // tells them apart.
        editor->FrameCtrlExit(control->objectName(), edit ? edit->text() : QString());
    }

    bool CheckBoxChange(TEditorFrame* frame, QCheckBox* box, TControlId id) override
    {
        // Without a multiple selection the answer is true, otherwise its own answer goes back
        // unchanged. The handlers below follow this pattern, except that ComboBoxChange first
        // makes an offer of its own and PermsChanged falls back to the base class.
        TMultipleSelection* multi = fWiring.MultipleSelection();
        return !multi || multi->CheckBoxChange(frame, box, id);
    }
    bool ComboBoxChange(TEditorFrame* frame, QComboBox* combo, TControlId id) override
    {
        TMultipleSelection* multi = fWiring.MultipleSelection();
        // Refine on one item without abbreviation offers to generate one.
        constexpr int kRefineIndex = 11;
        // kRefineIndex is a position in the combo box, so inserting an entry above it there would
        // move the offer to a different choice. The offer is made when the multiple selection does
        // not act, and before the change itself is passed on; for a group, FramesBuilt sets
        // OnGenerateAutotexts.
        TPhraseEditor* editor = fWiring.Editor();
        if ((!multi || !multi->Acts(false)) && id == TControlId::RightEdit && combo
            && combo->currentIndex() == kRefineIndex && editor && editor->BulkEdits)
            editor->BulkEdits->CheckRefineAutotexts(editor->LastSelected);
        return !multi || multi->ComboBoxChange(frame, combo, id);
    }
    bool CustomCharsChange(TEditorFrame* frame, QComboBox* combo, TControlId id, const QString& chars) override
    {
        TMultipleSelection* multi = fWiring.MultipleSelection();
        return !multi || multi->CustomCharsChange(frame, combo, id, chars);
    }
    bool AppsChange(TEditorFrame* frame, QCheckBox* box, const QString& allowed, const QString& declined) override
    {
        TMultipleSelection* multi = fWiring.MultipleSelection();
        return !multi || multi->AppsChange(frame, box, allowed, declined);
    }
    bool PermsChanged(TEditorFrame* frame, QCheckBox* box, const vdkperm::TPermLists& lists, bool needForce) override
    {
        TMultipleSelection* multi = fWiring.MultipleSelection();
        // With a single item the base class applies the lists to the frame's item. AccessWrites
        // does not come through here: it calls the multiple selection directly, with no frame and
        // no box.
        if (!multi || !multi->Acts(false))
            return TSingleItemFrameEvents::PermsChanged(frame, box, lists, needForce);
        return multi->PermsChanged(frame, box, lists, needForce);
    }
    bool TimingChanged(TEditorFrame* frame, QCheckBox* box, int interval, TTimingType type) override
    {
        TMultipleSelection* multi = fWiring.MultipleSelection();
        return !multi || multi->TimingChanged(frame, box, interval, type);
    }

private:
    TEditorWiring& fWiring;
};

// Gives the multiple selection its items and brackets its changes. The editor is looked up at each
// call, so without one the selection is simply empty.
class TEditorWiring::TMultiHost : public IMultipleSelectionHost {
public:
    TMultiHost(TEditorWiring& wiring) : fWiring(wiring) {}
    QList<TCustomVdkData*> SelectedItems() const override
    {
        TPhraseEditor* editor = fWiring.Editor();
        return editor ? editor->SelectedItems() : QList<TCustomVdkData*>{};
    }
    TCustomVdkData* LastSelected() const override
    {
        TPhraseEditor* editor = fWiring.Editor();
        return editor ? editor->LastSelected : nullptr;
    }
    QWidget* Window() override { return &fWiring.fWindow; }
    // Expansion is switched off and the library put into an update before items change; EndApply
    // undoes the two in reverse order. A BeginApply without its EndApply would leave expansion off
    // and the library's update open.
    void BeginApply() override
    {
        fWiring.fWindow.Host().SetExpansionEnabled(false);
        fWiring.fLibrary.BeginUpdate();
    }
    void EndApply() override
    {
        fWiring.fLibrary.EndUpdate();
        fWiring.fWindow.Host().SetExpansionEnabled(true);
    }

private:
    TEditorWiring& fWiring;
};

// Maps the view commands' switches straight onto the settings, so the settings hold the state and
// the view commands can read it back after a change made elsewhere. Whether the configuration may
// be changed is the library's answer, not a setting's.
class TEditorWiring::TViewHost : public IEditorViewHost {
public:
    TViewHost(TvdkMWnd4& window, TVdkMainFile& library, TDataFrames& frames)
        : fWindow(window), fLibrary(library), fFrames(frames)
    {
    }
    bool Gutter() const override { return fWindow.Settings().doGutter(); }
    void SetGutter(bool value) override { fWindow.Settings().SetdoGutter(value); }
    bool ShowChars() const override { return fWindow.Settings().doShowChars(); }
    void SetShowChars(bool value) override { fWindow.Settings().SetdoShowChars(value); }
    bool WordWrap() const override { return fWindow.Settings().doWrap(); }
    void SetWordWrap(bool value) override { fWindow.Settings().SetdoWrap(value); }
    bool SyntaxHighlighting() const override { return fWindow.Settings().doSyn(); }
    void SetSyntaxHighlighting(bool value) override { fWindow.Settings().SetdoSyn(value); }
    int PlainFontSize() const override { return fWindow.Settings().EditorFontSize(); }
    void SetPlainFontSize(int value) override { fWindow.Settings().SetEditorFontSize(value); }
    // Two settings values are folded into one switch: smScale reads as true and any other mode as
    // false, while SetDocumentFit writes smScale or smClip.
    bool DocumentFit() const override { return fWindow.Settings().FitMode() == smScale; }
    void SetDocumentFit(bool fit) override { fWindow.Settings().SetFitMode(fit ? smScale : smClip); }
    bool SimpleMode() const override { return fWindow.Settings().SimpleMode(); }
    void SetSimpleMode(bool value) override { fWindow.Settings().SetSimpleMode(value); }
    bool ConfigAllowed() const override { return fLibrary.ConfigAllowed(); }
    TEditorFrame* ShownFrame() const override { return fFrames.ShownFrame(); }
    QWidget* Window() override { return &fWindow; }

private:
    TvdkMWnd4& fWindow;
    TVdkMainFile& fLibrary;
    TDataFrames& fFrames;
};

// TEvents receives *this before the constructor body has run, which works because it just stores
// the reference. The callbacks set here may run before FramesBuilt, so those that need the editor
// look it up when called instead of capturing it.
TEditorWiring::TEditorWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TClipboard& clipboard,
                             TVdkSearch* search, const TSettingsCommands& settingsCommands)
    : fLibrary(library)
    , fWindow(window)
    , fClipboard(clipboard)
    , fSearch(search)
    , fSettingsCommands(settingsCommands)
    , fEvents(std::make_unique<TEvents>(*this))
    , fFileCommands(std::make_unique<TFileCommands>())
{
    fFileCommands->HiddenMode = [this] { return fWindow.Settings().ShowHidden(); };
    fFileCommands->UpdateFocusedNodeActions = [this] {
        if (fEditor)
            fEditor->UpdateFocusedNodeActions();
    };
    fFileCommands->TakeEditorContent = [this] { TakeEditorContent(); };
    fFileCommands->ShowInFolder = [](const QString& path) {
        // There may be no launcher, in which case the command has no effect.
        if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
            launcher->ShowInFolder(path);
    };
    WireFileCommands();
}

// New, open, save as and restore work without the editor too (other
// instances open files while the window was never shown); with it, a new
// item is selected for the user to name.
void TEditorWiring::WireFileCommands()
{
    TFileCommands& c = *fFileCommands;
    c.Library = &fLibrary;
    // The environment is handed over as functions instead of values, so a folder or a portable
    // setting that changes later is seen by the next command.
    c.Environment.Portable = [this] { return fWindow.Settings().DoPortable(); };
    c.Environment.ProgramFolder = [this] { return fWindow.Paths().PhraseDataFolder; };
    c.Environment.DocumentsFolder = [] { return vdk::ProgramFolders().DocumentsDataFolder; };
    c.SelectNewItem = [this](TCustomVdkData* item) {
        // FramesBuilt makes the editor before TreePanelBuilt builds it, so an editor without a
        // tree is possible and is treated like no editor.
        if (!fEditor || !fEditor->PhraseTree)
            return;
        // Selecting comes first because it decides which frame is shown; FocusDescriptionEdit then
        // looks for the field in that frame.
        fEditor->SelectItem(item);
        fEditor->Frames().FocusDescriptionEdit();
    };
    c.StartWait = [this](const QString& text) { fWindow.StartWaitWindow(text); };
    c.StopWait = [this] { fWindow.StopWaitWindow(); };
    c.OpenSettings = [this](int bubble, int tab) { fWindow.OpenSettings(bubble, tab); };
    c.NetworkOn = [this] { return bool(fWindow.Settings().doNetwork()); };
    c.Log = [this](const QString& line) { fWindow.DoLog(line, 1, true); };
    c.ShowBalloon = [this](const QString& text) { fWindow.ShowBalloon(text, 11, 5000); };
}

// File > New and File > Open offer a row per storage kind; Save as and
// Restore backup act on the selected item's file.
void TEditorWiring::AddFileCommands()
{
    TPhraseEditor* editor = fEditor.get();
    QMenu* file = editor->FileMenu;
    if (!file)
        return;
    // Taken before anything is inserted, as the fixed point for the rows that go on top. Each
    // insertion lands directly before it, so they come out in call order: New, Open, the local
    // file row, Refresh, then the former first row. In an empty menu it is null, and Qt then
    // appends.
    QAction* first = file->actions().value(0);
    const auto submenu = [&](const char* name, int title) {
        auto* menu = new QMenu(Translator().TranslateStr(title), file);
        menu->setObjectName(QLatin1String(name));
        // The number the caption was translated from is kept on the object, since the translated
        // text no longer tells it.
        menu->setProperty("vdkTag", title);
        menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
        file->insertMenu(first, menu);
        return menu;
    };
    QMenu* newMenu = submenu("NewFileMenu", 6435);
    QMenu* openMenu = submenu("OpenFileMenu", 6436);
    for (const auto& page : fFileCommands->Pages()) {
        // Copied out of the page so that the handlers capture a plain number and not the loop's
        // reference, which is gone by the time a row is triggered.
        const int kind = page->Kind();
        QAction* n = newMenu->addAction(Translator().TranslateStr(page->Caption()));
        n->setObjectName(QLatin1String(page->NewActionName()));
        n->setProperty("vdkTag", page->Caption());
        QObject::connect(n, &QAction::triggered, file, [this, kind] { fFileCommands->NewFileActExecute(kind); });
        editor->FollowEnabled(TEditorAction::NewFile, n);
        QAction* o = openMenu->addAction(Translator().TranslateStr(page->Caption()));
        o->setObjectName(QLatin1String(page->OpenActionName()));
        o->setProperty("vdkTag", page->Caption());
        // The editor is captured and its LastSelected is read at the click, so the command works
        // on the selection of that moment and not on the one from when the menu was built.
        QObject::connect(o, &QAction::triggered, file, [this, editor, kind] {
            fFileCommands->OpenFileActExecute(kind, editor->LastSelected);
        });
        editor->FollowEnabled(TEditorAction::OpenFile, o);
    }
    // A local phrase file in the Dropbox client's folder, offered while there is one.
    QAction* newDropbox = newMenu->addAction(Translator().TranslateStr(5913));
    newDropbox->setObjectName(QStringLiteral("NewLocalDropBoxFileAct"));
    // These two rows use the ordinary local kind and add the folder as a starting place. The
    // folder is asked for again at the click, so one that changed since the menu was built is
    // taken into account.
    QObject::connect(newDropbox, &QAction::triggered, file,
                     [this] { fFileCommands->NewFileActExecute(vdkft::Local, vdk::GetDropboxFolder()); });
    QAction* openDropbox = openMenu->addAction(Translator().TranslateStr(5913));
    openDropbox->setObjectName(QStringLiteral("OpenLocalDropboxFileAct"));
    QObject::connect(openDropbox, &QAction::triggered, file, [this, editor] {
        fFileCommands->OpenFileActExecute(vdkft::Local, editor->LastSelected, vdk::GetDropboxFolder());
    });
    editor->FollowEnabled(TEditorAction::NewFile, newDropbox);
    editor->FollowEnabled(TEditorAction::OpenFile, openDropbox);
    const auto showDropbox = [newDropbox, openDropbox] {
        const bool known = !vdk::GetDropboxFolder().isEmpty();
        newDropbox->setVisible(known);
        openDropbox->setVisible(known);
    };
    // Run once here so the rows are right before the first opening, and again whenever the menu
    // opens, because the folder can appear or disappear while the program runs. The lambda copies
    // the two pointers, so it can outlive this method.
    showDropbox();
    QObject::connect(file, &QMenu::aboutToShow, file, showDropbox);
    // A save or a load since the focus last moved may have made backups or
    // blocked a file: the rows are decided again as the menu opens.
    QObject::connect(file, &QMenu::aboutToShow, editor, [editor] { editor->UpdateFocusedNodeActions(); });
    // A phrase file already on disk joins the library beside the others.
    QAction* add = new QAction(Translator().TranslateStr(5963), file);
    add->setObjectName(QStringLiteral("AddLocalFileAct"));
    add->setProperty("vdkTag", 5963);
    QObject::connect(add, &QAction::triggered, file, [this] { fFileCommands->NewFileActExecute(vdkft::Local); });
    file->insertAction(first, add);
    // Adding a file is making one of the library's files: it is offered with New.
    editor->FollowEnabled(TEditorAction::NewFile, add);
    // The action that stands for the whole New submenu: hiding it hides the submenu with its rows.
    QAction* newItem = newMenu->menuAction();
    // Connected before RuleAction puts the New submenu under the editor's rules, so a change of
    // visibility made there already reaches this row, which lies outside the submenu and would
    // otherwise stay behind.
    QObject::connect(newItem, &QAction::visibleChanged, add, [add, newItem] { add->setVisible(newItem->isVisible()); });
    editor->RuleAction(TEditorAction::NewFileItem, newItem);
    editor->RuleAction(TEditorAction::OpenFileItem, openMenu->menuAction());
    QAction* saveAs = editor->AddCommand(TEditorAction::SaveAs, "SaveAsAct", 6425, {},
                                         [this, editor] { fFileCommands->SaveAsActExecute(editor->LastSelected); });
    QAction* restore = new QAction(Translator().TranslateStr(6437), file);
    restore->setObjectName(QStringLiteral("RestoreBackupAct"));
    restore->setProperty("vdkTag", 6437);
    QObject::connect(restore, &QAction::triggered, file,
                     [this, editor] { fFileCommands->RestoreBackupActExecute(editor->LastSelected); });
    editor->RuleAction(TEditorAction::RestoreBackup, restore);
    // The database commands act on the selected phrase file when it is kept in a database.
    const struct {
        const char* Name;
        int Title;
        void (TFileCommands::*Command)(TCustomVdkData*);
    } database[] = {{"BackupAct", 6439, &TFileCommands::BackupActExecute},
                    {"RestoreAct", 6440, &TFileCommands::RestoreActExecute},
                    {"OptimizeAct", 6441, &TFileCommands::OptimizeActExecute}};
    QMenu* databaseMenu = new QMenu(Translator().TranslateStr(6438), file);
    databaseMenu->setObjectName(QStringLiteral("DatabaseMenu"));
    databaseMenu->setProperty("vdkTag", 6438);
    for (const auto& row : database) {
        QAction* a = databaseMenu->addAction(Translator().TranslateStr(row.Title));
        a->setObjectName(QLatin1String(row.Name));
        a->setProperty("vdkTag", row.Title);
        // The member pointer is copied because the table is local to this method while the handler
        // lives on with the menu. One loop thus serves the three commands, and a further one with
        // the same signature needs just a row in the table.
        const auto command = row.Command;
        QObject::connect(a, &QAction::triggered, file,
                         [this, editor, command] { (fFileCommands.get()->*command)(editor->LastSelected); });
    }
    editor->RuleAction(TEditorAction::Database, databaseMenu->menuAction());
    QAction* refresh = new QAction(Translator().TranslateStr(6442), file);
    refresh->setObjectName(QStringLiteral("RefreshAct"));
    refresh->setProperty("vdkTag", 6442);
    QObject::connect(refresh, &QAction::triggered, file,
                     [this, editor] { fFileCommands->RefreshActExecute(editor->LastSelected); });
    file->insertAction(first, refresh);
    QAction* save = editor->Action(TEditorAction::Save);
    // The position is looked up after the rows on top went in. With Save as the former first row
    // it is 4, behind New, Open, the local file row and Refresh; the row at 5 becomes the mark
    // before which Save as, Restore backup and the database menu are inserted. When Save is the
    // last row, value() gives null and they are appended.
    const int at = file->actions().indexOf(save);
    QAction* after = file->actions().value(at + 1);
    file->insertAction(after, saveAs);
    file->insertAction(after, restore);
    file->insertMenu(after, databaseMenu);
    file->insertSeparator(save);
}

// Defined here because the nested adapter classes are complete in this file, and unique_ptr needs
// the complete type to delete them.
TEditorWiring::~TEditorWiring() = default;

// Needs FramesBuilt to have run: without an editor the panel stays empty and nothing here tries
// again. The order matters, since Build comes before the search panel is used, the three extra
// commands are registered before the main menu is built, and AddFileCommands works inside the File
// menu and so comes last.
void TEditorWiring::TreePanelBuilt(QWidget* panel1)
{
    if (!fEditor)
        return;
    fEditor->Build(panel1);
    AttachSearchSettings();
    TPhraseEditor* editor = fEditor.get();
    editor->AddCommand(TEditorAction::FolderProps, "FolderPropsAct", 6426, {},
                       [this, editor] { fFileCommands->FolderPropsActExecute(editor->LastSelected); });
    editor->AddCommand(TEditorAction::Pass, "PassAct", 6427, {},
                       [this, editor] { fFileCommands->PassActExecute(editor->LastSelected); });
    editor->AddCommand(TEditorAction::Deactivate, "Active1", 6428, {},
                       [this, editor] { DeactivateSpecialFile(editor); });
    BuildMenus();
    // Tests wait for the editor's focus as a user watches the caret: the name
    // of the control that has it, never its text.
    QObject::connect(qApp, &QApplication::focusChanged, &fWindow, [this](QWidget*, QWidget* now) {
        // Asked at each focus change, so tracing may be switched on after the editor was built.
        if (!vdk::TestTraceOn())
            return;
        // Inside the main window the control's name and class are traced, for a dialog just the
        // dialog's name. A null widget, as when the application loses the focus, writes nothing.
        if (now && now->window() == &fWindow)
            vdk::TestTrace("Vondraskellin editor focus " + now->objectName().toUtf8() + ' '
                           + now->metaObject()->className());
        else if (now && qobject_cast<QDialog*>(now->window()))
            vdk::TestTrace("Vondraskellin dialog focus " + now->window()->objectName().toUtf8());
    });
    AddFileCommands();
}

// Without an editor the window may open freely; otherwise the editor decides, and false keeps the
// window from opening.
bool TEditorWiring::EditorOpening()
{
    return !fEditor || fEditor->EditPhrasesMenuClick();
}

void TEditorWiring::EditorShown()
{
    if (!fEditor)
        return;
    fEditor->EditorShown();
}

// Puts what is still in the shown frame into its item. The file commands call this through
// TakeEditorContent, so that they work on what the user sees and not on the state before the last
// edits.
void TEditorWiring::TakeEditorContent()
{
    if (fEditor)
        fEditor->SaveVisibleFrame(false, false);
}

bool TEditorWiring::AcceptEditorChanges()
{
    if (!fEditor || fEditor->AcceptEditorChanges())
        return true;
    // A file that could not be saved: the user may try again or save it
    // elsewhere; its changes stay until then.
    bool all = true;
    // A file that is still modified and may be written counts as not saved. AskFailedSave stands
    // before && so that the user is asked about each such file even after one was left unsolved:
    // answers of false and then true still ask twice and give false. With the operands swapped,
    // the first false would skip the remaining questions.
    for (TCustomVdkData* data : fLibrary.FileList())
        if (auto* file = vdk::FileAt(data); file && file->Modified() && !file->IsReadOnly())
            all = fFileCommands->AskFailedSave(file) && all;
    return all;
}

// Before the editor exists there are no edits to take back, so hiding the window is the whole of
// cancelling.
void TEditorWiring::CancelEditor()
{
    if (fEditor)
        fEditor->CancelActExecute();
    else
        fWindow.hide();
}

// True means the editor used the key for itself; without an editor the answer is false.
bool TEditorWiring::EditorTakesEscape()
{
    return fEditor && fEditor->TakeEscape();
}

namespace {

// Collects the panel's settings from the configuration, and also serves as the comparison value
// when the configuration changes. MinCharSearch and SearchThresold travel in this direction only.
// A field the user can change in the panel must be read here and also written in
// OnSettingsChanged, otherwise the choice is lost.
TQuickSearchSettings ReadSearchSettings(const TVdkSettings& settings)
{
    TQuickSearchSettings s;
    s.MinCharSearch = settings.MinCharSearch();
    s.SearchThresold = settings.SearchThresold();
    s.Kinds = settings.SearchTypes();
    s.Visible = settings.searchVisible();
    s.Case = settings.SearchCase();
    s.Whole = settings.SearchWhole();
    s.Exact = settings.SearchExact();
    s.FindDlgWidth = settings.frWidth();
    s.FindDlgHeight = settings.frHeight();
    return s;
}

} // namespace

// The quick search follows the configuration (as loaded, or changed
// elsewhere) and writes the user's choices back into it.
void TEditorWiring::AttachSearchSettings()
{
    // The listener attached below may be called after the panel was deleted; QPointer turns null
    // then, where a plain pointer would dangle.
    QPointer<TQuickSearchPanel> panel = fEditor->SearchPanel;
    if (!panel)
        return;
    TVdkSettings& settings = fWindow.Settings();
    // Tells the listener that the change comes from the panel itself. Without it, the first setter
    // below could trigger the listener while the configuration is half written, and ApplySettings
    // would put the old remaining values back into the panel. It is shared because both lambdas
    // live on after this method returns.
    auto writing = std::make_shared<bool>(false);
    settings.Attach(TSettingsTarget::Search, [panel, writing](const TVdkSettings& s, TCfgId) {
        if (!panel || *writing)
            return;
        const TQuickSearchSettings now = ReadSearchSettings(s);
        // Other search settings may have changed without touching the panel's values, so the panel
        // is refreshed just when something differs.
        if (!(now == panel->Settings()))
            panel->ApplySettings(now);
    });
    panel->OnSettingsChanged = [&settings, writing](const TQuickSearchSettings& now) {
        *writing = true;
        QString where;
        // One character per kind, in the order of Kinds: true, false, true becomes "101". A kind's
        // position is its meaning, so reordering Kinds would change how stored strings are read.
        for (bool kind : now.Kinds)
            where += kind ? QLatin1Char('1') : QLatin1Char('0');
        settings.SetSearchWhere(where);
        settings.SetsearchVisible(now.Visible);
        settings.SetSearchCase(now.Case);
        settings.SetSearchWhole(now.Whole);
        settings.SetSearchExact(now.Exact);
        settings.SetfrWidth(now.FindDlgWidth);
        settings.SetfrHeight(now.FindDlgHeight);
        *writing = false;
    };
}

// The events exist from the constructor on, so frames can be given them before FramesBuilt runs.
TSingleItemFrameEvents& TEditorWiring::FrameEvents()
{
    return *fEvents;
}

void TEditorWiring::FramesBuilt(TDataFrames* frames)
{
    // The first set of frames wins: a later call is ignored, because the editor and the adapters
    // already refer to the earlier one.
    if (fEditor || !frames)
        return;
    fDataFrames = frames;
    // The objects are made in the order they need one another: the editor takes the frame adapter
    // and the host by reference, the view commands their view host, the multiple selection its own
    // host. None of these may be replaced on its own while its user lives.
    fFrames = std::make_unique<TFrames>(*frames, *this);
    fHost = std::make_unique<THost>(fWindow, fClipboard, fSettingsCommands);
    fEditor = std::make_unique<TPhraseEditor>(fLibrary, *fFrames, *fHost, fSearch);
    fViewHost = std::make_unique<TViewHost>(fWindow, fLibrary, *frames);
    fViewCommands = std::make_unique<TEditorViewCommands>(*fViewHost);
    fMultiHost = std::make_unique<TMultiHost>(*this);
    fMulti = std::make_unique<TMultipleSelection>(*fMultiHost);
    // Refine for items without abbreviations: the user may have them generated.
    fMulti->OnGenerateAutotexts = [this](bool folderFlag, bool recursive) {
        if (fEditor && fEditor->BulkEdits)
            fEditor->BulkEdits->DoGenerateTextSelected(2, folderFlag, recursive);
    };
    fHost->OnAccessWrites = [this](int command) { AccessWrites(command); };
    // Without a phrase frame there is no drop target, and the rest of the editor works as usual.
    // With one, both callbacks use fDropTarget, which therefore has to stay alive as long as the
    // frame can call them.
    if (auto* phrase = dynamic_cast<TPhraseFrame*>(frames->Frame(vdkdt::Phrase))) {
        fDropTarget = std::make_unique<TDropTarget>(*phrase);
        // A drag is turned down until the editor is built, since the frames exist earlier than the
        // tree.
        phrase->OnMemoDragOver = [this](const QMimeData* data) {
            return fEditor->Built() && fEditor->EditorDropAccepted(data, *fDropTarget);
        };
        phrase->OnMemoDrop = [this](const QMimeData* data) { return fEditor->EditorDrop(data, *fDropTarget); };
    }
}

// Works out permission lists and applies them to the selected items. More takes the lists from the
// security dialog, the other commands from presets for everybody, the user or the user's group.
// Both paths meet in the multiple selection's PermsChanged, after which the frame and the actions
// are refreshed.
void TEditorWiring::AccessWrites(int command)
{
    TPhraseEditor* editor = fEditor.get();
    if (!editor || !fMulti)
        return;
    const QString user = vdk::GetCurrentUserName();
    const QString groups = vdk::GetUserGroups();
    vdkperm::TPermLists lists;
    // The shown item as a folder; for a phrase it is null, and the question of forcing permissions
    // further down is then answered with no.
    TCustomVdkFolder* shown = editor->LastSelected ? editor->LastSelected->AsFolder() : nullptr;
    if (command == int(TAccessWrites::More)) {
        TCustomVdkFolder* folder = nullptr;
        // The first selected folder fills the dialog, while the lists the dialog returns are
        // applied through the multiple selection. With no folder selected, the command ends
        // without opening the dialog.
        for (TCustomVdkData* item : editor->SelectedItems())
            if (!folder && item->AsFolder())
                folder = item->AsFolder();
        if (!folder)
            return;
        // Just the shown folder can have edits waiting in the frame; they are taken over first so
        // that the dialog starts from the folder's current state.
        if (folder == shown)
            editor->SaveVisibleFrame(false, false);
        TSecurityDialog dialog(&fWindow);
        const TVdkRootServices* root = folder->Root();
        // The root's user name takes precedence over the system's, so the dialog works with the
        // name the library is used under; the system's name stands in when the folder has no root.
        dialog.UserName = root ? root->UserName() : user;
        dialog.RootUserName = vdkdata::DataSettings().RootUserName();
        dialog.SetData(folder);
        if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
            return;
        lists = dialog.Lists();
    } else {
        editor->SaveVisibleFrame(false, false);
        static const vdkview::TAccessCommand commands[] = {vdkview::TAccessCommand::All, vdkview::TAccessCommand::OnlyMe,
                                                           vdkview::TAccessCommand::OnlyMyGroup};
        // The command is an index into the table above, so the table's order must match the
        // TAccessWrites values. qBound keeps it inside: -1 would give All and 5 would give
        // OnlyMyGroup.
        lists = vdkview::AccessWriteLists(commands[qBound(0, command, 2)], user, groups);
    }
    // Opening access to everybody skips the check. Otherwise the shown folder is asked whether
    // these lists need to be forced for this user and groups, which is why the lists must be
    // complete before this point.
    const bool needForce = command != int(TAccessWrites::All) && shown
                           && shown->CheckNeedForcePermissions(user, vdk::GetWorkgroupName(), groups, lists.RG,
                                                               lists.WG, lists.RD, lists.WD, lists.RU, lists.WU);
    // Frame and box are null because the change comes from a command and not from a control in a
    // frame.
    fMulti->PermsChanged(nullptr, nullptr, lists, needForce);
    // The frame still shows the former permissions and is loaded again; the actions follow, since
    // they may depend on the new ones.
    if (editor->LastSelected)
        editor->ShowItemFrame(editor->LastSelected, 0);
    editor->UpdateFocusedNodeActions();
}

// The special file in focus is switched off as its switch in the options
// would: its kind's setting goes off and the file leaves the library.
void TEditorWiring::DeactivateSpecialFile(TPhraseEditor* editor)
{
    // The typed lookup gives null when the focused item is not an extended file, and the command
    // then does nothing.
    auto* file = vdk::FileAt<TExtendedFile>(editor->FocusedItem());
    if (!file)
        return;
    TVdkSettings& settings = fWindow.Settings();
    // This method touches the setting that belongs to the file's kind, not the file. A kind
    // without a case here has no setting to change, and returns before the actions are updated.
    switch (file->ExType()) {
    case vdkext::Clipboard: settings.SetdoClipCache(!settings.doClipCache()); break;
    case vdkext::LastUsed: settings.SetDoLastUsed(!settings.DoLastUsed()); break;
    case vdkext::AutoCorrect: settings.SetDoCorrectFolder(!settings.DoCorrectFolder()); break;
    case vdkext::LastSentence: settings.SetDoLastSentence(!settings.DoLastSentence()); break;
    default: return;
    }
    editor->UpdateFocusedNodeActions();
}

// The main menu comes first because the view commands put their rows into the menus it creates.
// OnMenusChanged is set after that, so UpdateViewMenu is called once by hand to cover what Build
// has just added.
void TEditorWiring::BuildMenus()
{
    fEditor->BuildMainMenu(fWindow.menuBar());
    fViewCommands->Build(fEditor->ViewMenu, fEditor->FormatItem, fEditor->MacroItem, fEditor->InsertMenu);
    fViewCommands->OnMenusChanged = [this] { fEditor->UpdateViewMenu(); };
    fEditor->UpdateViewMenu();
    AddHelpAndExpertButtons();
}

// Beside OK and Cancel: Help opens the manual at the shown item's topic (a
// counter's, or the editor's), which Help > User manual does too while the
// editor shows; Expert switches the simple and the expert view.
void TEditorWiring::AddHelpAndExpertButtons()
{
    TPhraseEditor* editor = fEditor.get();
    // Looks at the selection when it is called, so the topic follows the user; type 0 is passed
    // when nothing is selected.
    const auto topic = [editor] {
        return vdkview::HelpKeyword(editor->LastSelected ? editor->LastSelected->DataType() : 0);
    };
    // Set before the early return below, so the window has its help topic even where there is no
    // row for the buttons.
    fWindow.HelpTopic = topic;
    QWidget* panel = fWindow.OldFilePanel;
    auto* row = panel ? qobject_cast<QBoxLayout*>(panel->layout()) : nullptr;
    // Needs a box layout to insert into, and the search for HelpBtn keeps a second call from
    // adding the buttons twice.
    if (!row || panel->findChild<QPushButton*>(QStringLiteral("HelpBtn")))
        return;
    auto* help = new QPushButton(Translator().TranslateStr(702), panel);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setProperty("vdkTag", 702);
    // Keeps Qt from letting Enter press this button in place of the default one.
    help->setAutoDefault(false);
    QObject::connect(help, &QPushButton::clicked, panel, [this, topic] { fWindow.ShowHelp(topic()); });
    auto* expert = new QPushButton(Translator().TranslateStr(8), panel);
    expert->setObjectName(QStringLiteral("ExpertBtn"));
    expert->setProperty("vdkTag", 8);
    expert->setAutoDefault(false);
    // The button shows as the rules say through an action of its own.
    auto* expertAct = new QAction(expert);
    // A click passes through expertAct to the view menu's own Expert item, so the button and the
    // menu run the same code. A disabled action ignores trigger().
    QObject::connect(expert, &QPushButton::clicked, expertAct, &QAction::trigger);
    QObject::connect(expertAct, &QAction::triggered, panel, [this] {
        if (fViewCommands && fViewCommands->ViewExpertItem)
            fViewCommands->ViewExpertItem->trigger();
    });
    // The rules act on the action; this copies the resulting visibility and enabled state to the
    // button, which does not follow an action by itself.
    QObject::connect(expertAct, &QAction::changed, expert, [expert, expertAct] {
        expert->setVisible(expertAct->isVisible());
        expert->setEnabled(expertAct->isEnabled());
    });
    // Both go in at position 0, the later one in front: the row reads Help, Expert, then what was
    // there before.
    row->insertWidget(0, expert);
    row->insertWidget(0, help);
    // Comes after the connections above, so that the state the rules first give the action also
    // reaches the button.
    editor->RuleAction(TEditorAction::Expert, expertAct);
}

// The view commands are created later than the frame adapter that calls this, so a call in between
// is dropped.
void TEditorWiring::UpdatePhrasePopup(int mode, TCustomVdkData* data)
{
    if (fViewCommands)
        fViewCommands->UpdatePhrasePopup(mode, data);
}

// Describes the last selected item and its file for the status bar. It fills the input in stages
// and returns early when there is no item or no file, leaving the remaining fields as the caller
// set them; the caller must therefore pass an input with sensible defaults.
void TEditorWiring::FillStatusBar(vdkstatus::TStatusBarInput& in)
{
    TCustomVdkData* item = fEditor ? fEditor->LastSelected : nullptr;
    if (!item)
        return;
    in.HasSelection = true;
    in.SelectedCount = fEditor->LastSelCount;
    in.ListView = fEditor->ViewMode() == TTreeViewMode::tvmList;
    in.CanChange = item->CheckCanChange(false, false);
    in.LockFailed = item->FailedToLock();
    in.ItemRemoved = item->DataRemoved();
    in.LockHolder = item->LockHolder();
    // A phrase file gets no path; for other items the parts are joined with the separator given
    // here.
    in.FolderPath = item->IsPhraseFile() ? QString() : item->GetDataPath(QStringLiteral(" \u00bb "));
    // Climbs from the item itself to the root, so a phrase in an active folder is still marked
    // when a folder further up is inactive. The flag is set and not cleared here, so it has to
    // start out false.
    for (TCustomVdkData* d = item; d; d = d->ParentData())
        if (const TCustomVdkFolder* folder = d->AsFolder(); folder && !folder->Active())
            in.InactiveFolder = true;
    auto* file = vdk::FileOf(item);
    if (!file)
        return;
    in.CacheLoaded = file->CacheLoaded();
    in.ReadProblem = file->ReadProblem();
    in.Location = file->GetCurrentFile(false);
    in.BlockReason = file->BlockReason();
    in.Problem = file->StateNote();
    in.ReadOnly = file->IsReadOnly();
    in.FileKind = file->VdkFileType();
    // Narrower than the item's own IsPhraseFile() used for the path: the item must be the very
    // root folder of its file, and special files do not count.
    in.IsPhraseFile = item == file->RootFolder() && !file->IsSpecialFile();
    in.CurrentFile = file->GetCurrentFile(true);
}
