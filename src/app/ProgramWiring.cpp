#include "app/ProgramWiring.h"

#include "controls/ExMenuItem.h"
#include "controls/QtTrayBackend.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/ProcessFunc.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/TriggerRules.h"
#include "editors/DataFrames.h"
#include "options/AppGridDlg.h"
#include "options/PasteGridDlg.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkLibrary.h"
#include "expansion/CaretMarker.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/CaretLocation.h"
#include "platform/KeyboardHook.h"
#include "platform/Platform.h"
#include "shell/LibraryHost.h"
#include "shell/ShellDataSettings.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/VdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/VdkMainFile.h"
#include "tree/BrowseHistory.h"
#include "tree/VdkSearch.h"

#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// The settings' program hotkeys go to the hotkey handler, which grabs them on the desktop.
class TProgramWiring::TProgramHotkeyLink : public IProgramHotkeys {
public:
    explicit TProgramHotkeyLink(vdk::THotkeyHandler& handler) : fHandler(handler) {}
    bool SetProgramHotkey(TWhich which, int code) override
    {
        return fHandler.SetProgramHotkey(vdk::THotkeyHandler::TProgramHotkey(which), TExShortcut(code));
    }

private:
    vdk::THotkeyHandler& fHandler;
};

// The phrase files' backups, their cache folder and the hotkey of a special file
// created anew come from the settings as they are at the moment of use.
class TProgramWiring::TProgramFileServices : public TFileServices {
public:
    explicit TProgramFileServices(TvdkMWnd4& window) : fWindow(window) {}
    TBackupSettings BackupSettings() const override
    {
        TBackupSettings b;
        b.BackupCount = fWindow.Settings().BackupCount();
        b.BackupPath = fWindow.Settings().BackupPath();
        b.DocumentsFolder = vdk::ProgramFolders().DocumentsDataFolder;
        return b;
    }
    QString UserDataFolder() const override { return fWindow.Settings().Environment().UserDataFolder; }
    bool NoEdit() const override { return fWindow.Settings().doNoEdit(); }
    TExShortcut SpecialFileHotkey(int exType) const override
    {
        const TVdkSettings& s = fWindow.Settings();
        switch (exType) {
        case vdkdata::ExClipboard:
            return TExShortcut(s.ClipCacheFolderHotkey());
        case vdkdata::ExLastUsed:
            return TExShortcut(s.LastUsedFolderHotkey());
        case vdkdata::ExAutoCorrect:
            return TExShortcut(s.AutoCorrectHK());
        case vdkdata::ExLastSentence:
            return TExShortcut(s.LastSentenceHK());
        default:
            return 0;
        }
    }

private:
    TvdkMWnd4& fWindow;
};

// What the editor frames read and change of the program: its settings and
// the application list dialog.
class TProgramWiring::TProgramFrameServices : public IFrameServices {
public:
    TProgramFrameServices(TvdkMWnd4& window, TAppGridDlg& apps) : fWindow(window), fApps(apps) {}
    int MinRefineLength() const override { return fWindow.Settings().MinRefineLength(); }
    void OpenSettings(int bubbleHelp, int switchToTab) override
    {
        if (fWindow.Services().OpenSettings)
            fWindow.Services().OpenSettings(bubbleHelp, switchToTab);
        else if (fWindow.Commands().NotAvailable)
            fWindow.Commands().NotAvailable(QStringLiteral("The options dialog"));
    }
    bool EditAppLists(QString& allowed, QString& declined) override { return fApps.Edit(allowed, declined); }
    bool ClipPlain() const override { return fWindow.Settings().ClipPlain(); }
    void SetClipPlain(bool value) override { fWindow.Settings().SetClipPlain(value); }
    bool ClipTrim() const override { return fWindow.Settings().ClipTrim(); }
    void SetClipTrim(bool value) override { fWindow.Settings().SetClipTrim(value); }
    int AcMinLength() const override { return fWindow.Settings().AcMinLength(); }
    void SetAcMinLength(int value) override { fWindow.Settings().SetAcMinLength(value); }
    int AcMinCount() const override { return fWindow.Settings().AcMinCount(); }
    void SetAcMinCount(int value) override { fWindow.Settings().SetAcMinCount(value); }
    int MinLastSentenceLength() const override { return fWindow.Settings().MinLastSentenceLength(); }
    void SetMinLastSentenceLength(int value) override { fWindow.Settings().SetMinLastSentenceLength(value); }

private:
    TvdkMWnd4& fWindow;
    TAppGridDlg& fApps;
};

TProgramWiring::TProgramWiring(vdk::TPlatform& platform)
    : fPlatform(platform)
{
    vdkstorage::RegisterFileClasses();
    fLibrary = std::make_unique<TVdkMainFile>(vdkdata::CurrentUserIdentity());
    fHookLink = std::make_unique<vdk::TKeyboardHookLink>(&platform.Hook());
    fExpansion = std::make_unique<vdk::TExpansionEngine>(*fHookLink, *fLibrary,
                                                         platform.IsOpen() ? &platform.Windows() : nullptr,
                                                         &platform.Clipboard());
    if (platform.IsOpen())
        fExpansion->HotkeyHandler().SetSystemHotkeys(&platform.SystemHotkeys());
    fProgramHotkeys = std::make_unique<TProgramHotkeyLink>(fExpansion->HotkeyHandler());
    // Foreground changes move the mirror's target window.
    platform.WatchActiveWindows([this](vdk::TWindowId wnd) { fExpansion->Mirror().OnWindowActivated(wnd); });
    // The caret of the target: accessibility when switched on, else the configured fallback.
    fCaret = std::make_unique<vdk::TCaretLocator>();
    fExpansion->Mirror().ClearRememberedCaret = [this] { fCaret->ClearAccessibleCaret(); };
    fHookLink->OnHookFailed = [this](const QString& reason) { fHookFailure = reason; };
    // Tests and the start-up benchmark wait for this line.
    fHookLink->OnHookReady = [] { std::fprintf(stderr, "Vondraskellin hook ready\n"); };

    // The library loads its list of open files from the configuration, and its
    // modified files are saved at the session end and at closing.
    fLibraryHost = std::make_unique<TLibraryHost>(*fLibrary);
    TShellServices services = MakeServices();
    fLibraryHost->Install(services);
    // The one phrase search of the editor and its trail of followed references;
    // phrases freed while they are listed leave both.
    fPhraseSearch = std::make_unique<TVdkSearch>(fLibrary.get());
    fBrowseHistory = std::make_unique<TBrowseHistory>(fLibrary.get());
    fBrowseHistory->SetMaxItems(20);
    fMainWindow = std::make_unique<TvdkMWnd4>(services);
    // The phrase nodes read config.xml's values (abbreviation boundaries, the
    // clipboard length) from the phrase files' first load on.
    fDataSettings = std::make_unique<TDataSettingsRegistration>(fMainWindow->Settings());
    fFileServices = std::make_unique<TProgramFileServices>(*fMainWindow);
    fPreviousFileServices = vdkstorage::SetFileServices(fFileServices.get());
    fLibraryHost->Attach(fMainWindow->Config());
    // Phrase files load once the configuration's keys are read: the hidden
    // limit on a document's size applies to them all.
    fMainWindow->Config().DataLoaded = [this, readList = fMainWindow->Config().DataLoaded](const QString& xml) {
        vdkpf::SetMaxDocumentBytes(qint64(fMainWindow->Settings().MaxPhraseDocumentMB()) << 20);
        readList(xml);
    };
    fMainWindow->Settings().SetSpecialFiles(fLibraryHost.get());
    fMainWindow->Settings().AttachHotkeys(fProgramHotkeys.get());
    // Until the clipboard cache exists a change is only noted in the log.
    fExpansion->ClipboardViewer().OnClipboardChanged = [this](vdk::TClipboardViewer*) {
        fMainWindow->DoLog(QStringLiteral("Clipboard changed"), TLogger::Clipboard, true);
    };
    fLibraryHost->Log = [this](const QString& text, int category, bool stamp) {
        fMainWindow->DoLog(text, category, stamp);
    };
    fLibraryHost->ForceSave = [this] { return fMainWindow->forceSave; };
    // Files whose document does not parse are blocked by their loader; the
    // user hears of it and chooses what becomes of the file.
    fLibrary->FileEvents().OnXMLError = [host = fLibraryHost.get()](TCustomVdkFile* file, const QString& message) {
        host->PostFileLoadError(file, message);
    };
    WireInsertion();
    CreateEditorFrames();
    AttachTray();
}

void TProgramWiring::CreateEditorFrames()
{
    fAppGridDlg = std::make_unique<TAppGridDlg>();
    fPasteGridDlg = std::make_unique<TPasteGridDlg>(fMainWindow.get());
    fFrameServices = std::make_unique<TProgramFrameServices>(*fMainWindow, *fAppGridDlg);
    fFrameEvents = std::make_unique<TSingleItemFrameEvents>();
    fFrameEvents->OnExpertOptions = [this] { fMainWindow->Settings().SetSimpleMode(false); };
    QWidget* panel = fMainWindow->EditorPanel;
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    fDataFrames = std::make_unique<TDataFrames>(panel, fFrameEvents.get(), fFrameServices.get());
    // Simple mode, hidden mode and the right to configure reach every frame.
    fMainWindow->Settings().Attach(TSettingsTarget::MainWindow, [this](const TVdkSettings& s, TCfgId changed) {
        if (changed == TCfgId::SimpleMode || changed == TCfgId::Count)
            fDataFrames->SetSimpleMode(s.SimpleMode());
        if (changed == TCfgId::Count) {
            fDataFrames->SetDoHidden(s.ShowHidden());
            fDataFrames->SetDoRegEx(s.DoRegEx());
            fDataFrames->SetCanConfig(!s.doNoSettings());
        }
    });
}

void TProgramWiring::DisableAutotextsInApp(const QString& appExe)
{
    const QString program = QFileInfo(appExe).fileName().toLower();
    TVdkSettings& s = fMainWindow->Settings();
    // The program-wide lists are settings: not for a user barred from them.
    if (program.isEmpty() || s.doNoSettings() || !fLibrary->ConfigAllowed())
        return;
    QString allowed = s.AllowedGlobalApps();
    QString declined = vdkdata::MergeAppLists(s.DeclinedGlobalApps(), program);
    fAppGridDlg->HighlightAllowed = false;
    fAppGridDlg->HighlightApp = program;
    fAppGridDlg->HighlightTitle.clear();
    if (!fAppGridDlg->Edit(allowed, declined))
        return;
    s.SetAllowedGlobalApps(allowed);
    s.SetDeclinedGlobalApps(declined);
    if (declined.isEmpty())
        return;
    vdk::TAppList list;
    vdk::ParseAppList(declined, list);
    QStringList programs;
    for (const vdk::TAppEntry& e : std::as_const(list))
        if (!e.Program.isEmpty())
            programs << e.Program;
    fMainWindow->ShowBalloon(Translator().TranslateStr(2813).replace(QStringLiteral("%s"), vdk::JoinWithAnd(programs)),
                             20, 2000);
}

TProgramWiring::~TProgramWiring()
{
    Stop();
    fMainWindow->Settings().Detach(TSettingsTarget::MainWindow);
    fMainWindow->Settings().AttachHotkeys(nullptr);
    fMainWindow->Settings().SetSpecialFiles(nullptr);
    vdkstorage::SetFileServices(fPreviousFileServices);
    fPlatform.WatchActiveWindows(nullptr);
}

TShellServices TProgramWiring::MakeServices()
{
    TShellServices services;
    services.InstallKeyboardHook = [this](QString& reason) {
        fHookLink->InstallKeyboardHook();
        reason = fHookFailure;
        return fHookLink->HookThreadId != 0;
    };
    services.UninstallKeyboardHook = [this] {
        if (fHookLink->HookThreadId == 0)
            return;
        fHookLink->UninstallKeyboardHook();
        fPlatform.Hook().WaitFinished(2000);
    };
    services.SetExpansionEnabled = [this](bool enabled) { fHookLink->SetExpansionEnabled(enabled); };
    services.SetIsDisabled = [this](bool disabled) { fHookLink->SetIsDisabled(disabled); };
    services.ExecuteText = [this](const QString& text) { fExpansion->Insertion().ExecuteText(text); };
    services.ExecuteAutotext = [this](const QString& autotext) { fExpansion->Matcher().ExecuteAutotext(autotext); };
    services.SetClipboardViewerConnected = [this](bool connected) {
        fExpansion->ClipboardViewer().SetConnected(connected);
    };
    return services;
}

void TProgramWiring::WireInsertion()
{
    vdk::TPhraseInsertion& insertion = fExpansion->Insertion();
    insertion.LastUsedFolder = [this]() -> TCustomVdkFolder* {
        TCustomVdkData* file = fMainWindow->Settings().DoLastUsed() ? fLibrary->SpecialFile(vdkdata::ExLastUsed)
                                                                    : nullptr;
        return file ? file->AsFolder() : nullptr;
    };
    insertion.UserName = [this] { return fLibrary->UserName(); };
    insertion.Closing = [this] { return fMainWindow->AppClosing(); };
}

void TProgramWiring::ApplyExpansionSettings(const TVdkSettings& s)
{
    vdk::TExpansionSettings e;
    e.KeyExtraInfo = fMainWindow->Options().doKeyExtraInfo;
    e.BlockEnter = s.BlockEnter();
    e.ForceFocus = s.ForceFocus();
    e.GlobalPrefix = s.glbAutotextPrefix();
    e.MinRefineLength = s.MinRefineLength();
    e.AutoCapsCount = s.autoCapsCount();
    e.MaxAutotextLength = s.MaxAutotextLength();
    e.PopupPasteDelay = s.PopupPasteDelay();
    e.RichClbDelay = s.RichClbDelay();
    e.KeyDelay = s.KeyDelay();
    e.RndDelay = s.doRndDelay();
    e.KeyByKeyPasteMethod = s.KeyOutputMode();
    e.TakeClbFrom = s.TakeClbFrom();
    e.ClipboardBackup = s.ClipboardBackup();
    e.AppMethods = s.AppMethodList();
    e.AllowedApps = s.AllowedGlobalApps();
    e.DeclinedApps = s.DeclinedGlobalApps();
    e.AutoSkip = s.doAutoSkip();
    e.IgnoreCaps = s.doIgnoreCaps();
    e.MaxCharsAfterPopup = s.maxCharsAfterPopup();
    e.MaxUnwantedChars = s.maxUnwantedChars();
    e.SaveMeta = s.SaveMeta();
    fExpansion->ApplySettings(e);
    fExpansion->Mirror().fWatchClipboard = s.WatchClipboard();
    vdk::TCaretLocator& caret = *fCaret;
    caret.DoACC = s.DoACC();
    caret.CaretPositionMode = s.CaretPositionMode();
    caret.SavedCaretPosition = vdk::TRect::Point(s.CaretPositionX(), s.CaretPositionY());
    caret.Source = caret.DoACC
        ? fPlatform.AccessibleCaret([this](const vdk::TRect& rect) { fCaret->AccessibleCaret = rect; })
        : nullptr;
}

bool TProgramWiring::Start(const TStartupInput& input)
{
    if (!fMainWindow->FormCreate(input)) {
        fMainWindow->FormDestroy();
        return false;
    }
    fStarted = true;
    // A configuration without a list of open files loads none, and the files
    // the user opens later must meet its limit as well.
    vdkpf::SetMaxDocumentBytes(qint64(fMainWindow->Settings().MaxPhraseDocumentMB()) << 20);
    const auto apply = [this](const TVdkSettings& s, TCfgId) { ApplyExpansionSettings(s); };
    fMainWindow->Settings().Attach(TSettingsTarget::Expansion, apply);
    fMainWindow->Settings().Attach(TSettingsTarget::Hook, apply);

    // "-drawcaret": a marker follows the located caret of the target.
    int caretStyle = 2;
    if (vdk::TCaretMarker::ParseDrawCaretOption(input.Arguments, caretStyle)) {
        fCaretMarker = std::make_unique<vdk::TCaretMarker>(fCaret.get());
        fCaretMarker->WndBeforePopup = [this] { return fExpansion->Mirror().GetWndBeforePopup(); };
        fCaretMarker->Start(caretStyle);
    }
    fMainWindow->Services().SetClipboardViewerConnected(true);
    // "-execphrase=" of the first instance: its text runs once the phrase files are open.
    if (const QString text = fMainWindow->Options().ExecPhraseOnStart; !text.isEmpty())
        QTimer::singleShot(0, fMainWindow.get(), [this, text] { fMainWindow->Services().ExecuteText(text); });
    return true;
}

void TProgramWiring::Stop()
{
    if (!fStarted)
        return;
    fStarted = false;
    fCaretMarker.reset();
    fExpansion->HotkeyHandler().SetSystemHotkeys(nullptr);
    fMainWindow->FormDestroy();
}

// The tray reads the expansion's state and the phrase library's first level.
void TProgramWiring::AttachTray()
{
    vdk::TKeyboardHookLink& hookLink = *fHookLink;
    TVdkMainFile& library = *fLibrary;
    vdk::TExpansionEngine& expansion = *fExpansion;
    TTrayServices s;
    s.IconState = [&hookLink, &library] {
        vdktray::TTrayIconState state;
        state.IsDisabled = hookLink.IsDisabled();
        state.IsTmpDisabled = hookLink.isTmpDisabled;
        state.LibraryExists = true;
        state.AllFilesBlocked = library.FilesCount() > 0 && library.AllFilesBlocked();
        state.FilesCount = library.FilesCount();
        return state;
    };
    s.IsDisabled = [&hookLink] { return hookLink.IsDisabled(); };
    s.SetIsDisabled = [&hookLink](bool disabled) { hookLink.SetIsDisabled(disabled); };
    s.IsPasting = [&hookLink] { return hookLink.fisPasting; };
    s.CancelPaste = [&hookLink] { hookLink.SetPasteCanceled(true); };
    s.AllFilesReadOnly = [&library] { return library.AllFilesReadOnly(); };
    s.PopupFirstLevel = [&library] {
        QList<TCustomVdkData*> list;
        library.GetPopupFirstLevel(list);
        return list;
    };
    s.FillFolderMenu = [](TCustomVdkData* folder, TExMenuItem* menu) {
        if (TCustomVdkFolder* f = folder->AsFolder())
            f->NewFolderMenu(menu, QString(), QString(), false);
    };
    s.ResetPopupState = [&expansion] { expansion.Insertion().lastPopup = 2; };
    // The program in front and the program-wide application rules for it.
    s.CurrentTarget = [&expansion](QString& app, QString& title, QString& name) {
        if (!expansion.Insertion().CurrentTarget(app, title))
            return;
        name = vdk::GetProgramDisplayName(app);
    };
    s.AppGloballyAllowed = [&expansion](const QString& app, const QString& title) {
        return expansion.Matcher().IsAppGloballyAllowed(QFileInfo(app).fileName(), title);
    };
    s.SetAutotextsInApp = [this](const QString& app, const QString&, bool) { DisableAutotextsInApp(app); };
    fMainWindow->AttachTray(std::make_unique<TQtTrayBackend>(), s);
    fMainWindow->Tray()->Services().CaretNearTray = [this] {
        return fCaret->IsCaretNearTray(fExpansion->Mirror().GetWndBeforePopup());
    };
    // Notices of the expansion pipeline and the hook go to the tray's balloon.
    TvdkMWnd4* window = fMainWindow.get();
    expansion.Insertion().OnBalloon = [window](const QString& text, int kind, int ms) {
        window->ShowBalloon(text, kind, ms);
    };
    hookLink.ShowBalloon = [window](const QString& text, int kind, int ms) { window->ShowBalloon(text, kind, ms); };
    // A phrase chosen in the tray's phrase menu goes into the window that was in front.
    library.DataEvents().OnPopupItemClick = [&expansion](TExMenuItem*, TCustomVdkData* data) {
        expansion.Insertion().ExecPhraseInsert(data, false);
    };
    TvdkMWnd4* wnd = fMainWindow.get();
    fCaret->TrayGeometry = [wnd] {
        TVdkTray* tray = wnd->Tray();
        return tray && tray->TrayIcon().Visible() ? tray->TrayIcon().Backend().Geometry() : QRect();
    };
}
