#include "app/ProgramWiring.h"

#include "app/AutoLearnWiring.h"
#include "autolearn/AutoLearnEngine.h"
#include "autolearn/SentMail.h"
#include "importexport/DocumentText.h"
#include "importexport/DroppedFiles.h"
#include "app/EditorWiring.h"
#include "app/CaptureWiring.h"
#include "tree/NewPhraseCapture.h"
#include "app/ExportWiring.h"
#include "app/ImportWiring.h"
#include "editors/TEFrames.h"
#include "importexport/ImportDispatcher.h"
#include "app/PhraseFrameWiring.h"
#include "app/PopupWiring.h"
#include "app/ProgramTrayHost.h"
#include "app/ProgramSettingsHost.h"
#include "app/ProgramShellHost.h"
#include "app/ProgramAutoLearnHost.h"
#include "app/ProgramFrameServices.h"
#include "app/ProgramFileServices.h"
#include "app/ProgramHotkeyLink.h"
#include "app/ReadyLineHook.h"
#include "app/UpdateWiring.h"
#include "app/SQLWiring.h"
#include "expansion/CursorPopup.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/ExMenuItem.h"
#include "controls/QtTrayBackend.h"
#include "controls/VdkDialogs.h"
#include "core/ForeignText.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/ProcessFunc.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "core/VirtualKeys.h"
#include "data/DataSettings.h"
#include "data/TriggerRules.h"
#include "editors/DataFrames.h"
#include "editors/EditorFrame.h"
#include "options/AppGridDlg.h"
#include "options/PasteGridDlg.h"
#include "options/SoundPlayer.h"
#include "data/CustomVdkFolder.h"
#include "data/FolderToolbars.h"
#include "data/VdkLibrary.h"
#include "data/VdkPhrase.h"
#include "expansion/CaretMarker.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/PopupCommands.h"
#include "controls/DialogService.h"
#include "controls/QtDialogService.h"
#include "macros/CurlTransfer.h"
#include "macros/EventMonitor.h"
#include "macros/LdapDirectory.h"
#include "macros/MacroEngine.h"
#include "macros/runtime/MacroRuntimeWindows.h"
#include "platform/LinkScheme.h"
#include "platform/ShellLauncher.h"
#include "platform/linux/SofficeConverter.h"
#include "platform/SyntheticInput.h"
#include "platform/InputSink.h"
#include "platform/CaretLocation.h"
#include "platform/KeyboardHook.h"
#include "platform/Platform.h"
#include "app/MacroDialogWiring.h"
#include "shell/FileQuestionDialogs.h"
#include "shell/FileCommands.h"
#include "shell/FileReports.h"
#include "shell/MacroTrustGate.h"
#include "shell/MergePrompt.h"
#include "shell/NetworkDiscovery.h"
#include "shell/IpcChannel.h"
#include "shell/LibraryHost.h"
#include "shell/SettingsCommands.h"
#include "shell/StatusBar.h"
#include "shell/ShellDataSettings.h"
#include "shell/PhraseAppRules.h"
#include "data/VdkPhrase.h"
#include "core/HotkeyCode.h"
#include "core/TextDelimiters.h"
#include "core/TextHelpers.h"
#include "shell/SystemEvents.h"
#include "platform/SessionEvents.h"
#include "platform/SystemHotkeys.h"
#include "core/SystemHelpers.h"
#include "shell/StatusBar.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "storage/MacroTrust.h"
#include "core/Exception.h"
#include "expansion/ClipboardUtils.h"
#include "storage/FileQuestions.h"
#include "storage/FileServices.h"
#include "storage/LoginSecrets.h"
#include "storage/MergeQuestion.h"
#include "storage/PhraseMerge.h"
#include "storage/NetworkEnvironment.h"
#include "core/PathHelpers.h"

#include <QDir>
#include <QFile>
#include "storage/PhraseFilePreread.h"
#include "storage/VdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "shell/CloudFolderScan.h"
#include "shell/TrayRules.h"
#include "storage/PhraseFileWatcher.h"
#include "storage/VdkMainFile.h"
#include "tree/BrowseHistory.h"
#include "tree/CleanupCommands.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"
#include "tree/VdkSearch.h"

#include <QApplication>
#include <QWindow>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

// What the pipeline needs of the program around it: the hook's state for the
// start-up, the main window, the tray and the located caret.
class TProgramWiring::TProgramHookHost : public vdk::IExpansionHost {
public:
    explicit TProgramHookHost(TProgramWiring& wiring) : fWiring(wiring) {}
    void ClearRememberedCaret() override
    {
        if (vdk::TCaretLocator* caret = fWiring.fCaret.get())
            caret->ClearAccessibleCaret();
    }
    TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int item) override
    {
        return fWiring.fPopups ? fWiring.fPopups->ChoosePhrase(candidates, item) : nullptr;
    }
    bool MacroErrorHintOn() override { return IsHintEnabled(3); }
    // A box over the program the user types in would not have the focus and
    // would hold every later expansion until found: there the error goes to a
    // balloon and the status line, and its box opens when the user clicks the
    // balloon. In one of our own windows the box opens at once.
    void ShowMacroErrorHint(const QString& text) override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        if (QApplication::activeWindow() || !window) {
            fWiring.HookLink().MacroDialogActivated();
            ShowHintMessageText(3, text);
            fWiring.HookLink().MacroDialogHidden();
            return;
        }
        if (!window->WaitWindowStarted())
            window->SetStatusString(QStringLiteral("  ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        window->ShowBalloon(text, 21, 10000, text);
    }
    void ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick) override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        if (TVdkTray* tray = window ? window->Tray() : nullptr)
            tray->ShowBalloon(text, 4, 2000, title, onClick);
    }
    // Typing into the program's own windows (the editor, a macro's form) is
    // not watched for abbreviations.
    bool IsOwnWindowActive() override
    {
        if (!fWiring.fPlatform.IsOpen())
            return false;
        vdk::TDesktopWindows& windows = fWiring.fPlatform.Windows();
        const vdk::TWindowId active = windows.ActiveWindow();
        // Some window managers still name a window of ours active after it was
        // hidden or destroyed (the options closed, nothing else shown): that
        // is no window in front, and the program's hotkeys must work on.
        if (!fWiring.IsOwnWindow(active) || !windows.IsWindow(active))
            return false;
        for (const QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && window->winId() == WId(active))
                return window->isVisible();
        return true;
    }
    bool IsFileBusy() override { return fWiring.IsLoadingOrSaving(); }
    bool IsMainWindowVisible() override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        TVdkTray* tray = window ? window->Tray() : nullptr;
        return window
            && MainWindowHoldsExpansion(window->isVisible(), window->isMinimized(), tray && tray->Available());
    }
    // A click on the program's own windows (the popup at the caret, the
    // editor) belongs to them: the popup is not closed under it, and the
    // target's typed text stays, its caret did not move.
    bool IsPointerOverOwnWindow() override
    {
        return fWiring.fPlatform.IsOpen() && fWiring.IsOwnWindow(fWiring.fPlatform.Windows().WindowAtPointer());
    }
    // Embedded documents are shown as a placeholder in the item editor, so no
    // document is active in place that a click outside it would have to save.
    void OwnWindowClicked() override {}
    void ShowBalloon(const QString& text, int kind, int ms) override
    {
        if (TvdkMWnd4* window = fWiring.fMainWindow.get())
            window->ShowBalloon(text, kind, ms);
    }
    bool MayRunPhrase(TCustomVdkPhrase* phrase) override
    {
        return !fWiring.fTrustGate || fWiring.fTrustGate->MayRun(phrase);
    }
    void HookFailed(const QString& reason) override
    {
        fWiring.fHookFailure = reason;
        // A hook that stops before it reports ready never will: the tray icon
        // and the rest that waited for the report must not wait for ever.
        fWiring.HookReported();
    }
    // The line saying so was written by the hook's thread (TReadyLineHook).
    void HookReady() override { fWiring.HookReported(); }
    void UpdateStatusBar() override
    {
        if (TvdkMWnd4* window = fWiring.fMainWindow.get())
            window->UpdateStatusBar();
    }
    // Disabling the main window would disable the dialogs it owns as well, and
    // expansion is held exactly while those are open; they are modal, so the
    // window takes no input meanwhile anyway.
    void SetWindowEnabled(bool) override {}
    void SetTrayActive(bool active) override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        if (TVdkTray* tray = window ? window->Tray() : nullptr)
            tray->SetActive(active);
    }
    void HidePopups() override
    {
        if (fWiring.fPopups)
            fWiring.fPopups->CursorPopup().HideCursorPopup();
    }
    void UpdateTrayIcon() override
    {
        if (TvdkMWnd4* window = fWiring.fMainWindow.get())
            window->UpdateTrayIcon();
    }
    // The tray icon shows the user's switch, whoever flipped it.
    void UserSwitched(bool) override { UpdateTrayIcon(); }

    // The user's sound for the event, when switched on. Auto-learn and the
    // statistics are not part of this build.
    void PlayEventSound(int index) override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        if (window && fWiring.fSounds && window->Settings().DoSound(index))
            fWiring.fSounds->Play(window->Settings().GetSoundFile(index));
    }
    void ClosePopup() override { HidePopups(); }
    void ShowFolderPopup(TVdkData* folder, bool atMousePos) override
    {
        if (fWiring.fPopups)
            fWiring.fPopups->ShowFolderPopup(folder, atMousePos);
    }
    void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos) override
    {
        if (fWiring.fPopups)
            fWiring.fPopups->ShowHotkeyPopup(phrases, atMousePos);
    }
    void ResetCursorPopupInfo() override
    {
        auto& state = fWiring.fExpansion->Matcher().state();
        state.PopupMode = 0;
        state.PopupCandidates.clear();
        state.PopupFolder = nullptr;
    }
    vdk::TCursorPopup* CursorPopup() override { return fWiring.fPopups ? &fWiring.fPopups->CursorPopup() : nullptr; }
    void EmptyAutoLearnSentence() override
    {
        if (fWiring.fAutoLearn)
            fWiring.fAutoLearn->ClearSentence();
    }
    // A phrase that ends in another abbreviation expands it in turn. Phrases
    // that lead back to each other would type for ever: the chain is cut.
    void ExpandTypedAutotext() override
    {
        constexpr int kMaxChain = 32;
        if (fChain >= kMaxChain) {
            fChain = 0;
            fWiring.fMainWindow->DoLog(QStringLiteral("Recursive autotexts stopped after %1 expansions").arg(kMaxChain),
                                       TLogger::General, true);
            return;
        }
        fChain = fWiring.fExpansion->Matcher().ExpandTypedAutotext() ? fChain + 1 : 0;
    }
    void UpdateStats() override
    {
        if (fWiring.fAutoLearn)
            fWiring.fAutoLearn->UpdateStats();
    }
    // A counter that advanced is saved at once: the next number must survive a
    // crash or a session that ends without closing the program. Not while the
    // keyboard is held back for the insertion, though: a large library takes
    // a noticeable time to write, so the save waits for the event loop and for
    // the insertion to end (typing runs the event loop too).
    void LibraryChanged() override
    {
        if (!fWiring.fLibrary->AnyFileModified())
            return;
        if (!fSaveTimer) {
            fSaveTimer = std::make_unique<QTimer>();
            fSaveTimer->setSingleShot(true);
            QObject::connect(fSaveTimer.get(), &QTimer::timeout, [this] { SaveOnceIdle(); });
        }
        if (!fSaveTimer->isActive())
            fSaveTimer->start(0);
    }
    void SaveOnceIdle()
    {
        constexpr int kInsertionPollMs = 20;
        if (fWiring.fExpansion && fWiring.fExpansion->Insertion().Inserting())
            fSaveTimer->start(kInsertionPollMs);
        else if (fWiring.fLibrary->AnyFileModified())
            fWiring.fLibraryHost->SaveModifiedFiles(false);
    }
    TCustomVdkFolder* LastUsedFolder() override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        TCustomVdkData* file = window && window->Settings().DoLastUsed()
            ? fWiring.fLibrary->SpecialFile(vdkdata::ExLastUsed)
            : nullptr;
        return file ? file->AsFolder() : nullptr;
    }
    QString UserName() override { return fWiring.fLibrary->UserName(); }

    // The program hotkeys: the phrase editor opens in the main window, the
    // settings and the phrase menu as from the tray. New phrases from a
    // selection come with the editor. While one of the program's own windows
    // is in front a combination is the user's input there (a shortcut being
    // entered), not a command.
    bool IsOwnWindowForeground() override { return IsOwnWindowActive(); }
    // A combination caught while the editor is active goes to the search
    // edit that has the focus, else to the shown frame.
    void DispatchEditorHotkey(TExShortcut hotkey) override
    {
        TPhraseEditor* editor = fWiring.PhraseEditor();
        if (editor && editor->SearchPanel && editor->SearchPanel->DispatchEditorHotkey(hotkey))
            return;
        if (fWiring.fDataFrames)
            fWiring.fDataFrames->DispatchEditorHotkey(hotkey);
    }
    bool MainFileReadOnly() override { return fWiring.fLibrary->MainFileReadOnly(); }
    bool AllFilesReadOnly() override { return fWiring.fLibrary->AllFilesReadOnly(); }
    void NewPhraseFromTargetSelection() override
    {
        fWiring.CaptureWiring().NewPhraseFromTargetSelection();
    }
    void EditPhrases() override
    {
        if (TvdkMWnd4* window = fWiring.fMainWindow.get())
            window->OpenMain();
    }
    void OpenSettings() override
    {
        if (fWiring.fSettingsCommands)
            fWiring.fSettingsCommands->OpenSettings(-1, -1);
    }
    void ShowTrayPopup() override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        TVdkTray* tray = window ? window->Tray() : nullptr;
        if (!tray)
            return;
        QList<TCustomVdkData*> firstLevel;
        fWiring.fLibrary->GetPopupFirstLevel(firstLevel);
        const QPoint at = QCursor::pos();
        tray->ShowTrayPopupAt(at.x(), at.y(), firstLevel);
    }
    bool Closing() override
    {
        TvdkMWnd4* window = fWiring.fMainWindow.get();
        return window && window->AppClosing();
    }

private:
    TProgramWiring& fWiring;
    int fChain = 0; // recursive expansions in a row
    std::unique_ptr<QTimer> fSaveTimer;
};

// What the main window asks of the editor stage: its frames and tree when
// the window first shows, the editing period, and the program's state.
class TProgramWiring::TProgramWindowHost : public IMainWindowHost {
public:
    explicit TProgramWindowHost(TProgramWiring& wiring) : fWiring(wiring) {}
    TStatusState StatusState() override
    {
        TStatusState state;
        state.LibraryExists = true;
        state.Disabled = fWiring.fExpansion->Link().IsDisabled();
        const auto count = [](const TCustomVdkFile* file, bool& loading, bool& saving) {
            if (file) {
                loading = loading || file->Loading();
                saving = saving || file->IsSaving();
            }
        };
        const auto network = [&state](const TCustomVdkFile* file) {
            if (file && state.BothKept.isEmpty() && !file->Merge().BothKept().isEmpty())
                state.BothKept = BothKeptText(file->Merge().BothKeptBy(), file->Merge().BothKept());
            if (file && file->VdkFileType() == vdkft::SQL && state.DatabaseProblem.isEmpty())
                if (const IPhraseStore* store = file->StoreIfMade())
                    state.DatabaseProblem = store->Problem();
            if (!file || file->VdkFileType() != vdkft::Network)
                return;
            const IStoreStatus* net = file->Store().StoreStatus();
            ++state.NetworkCount;
            if (net && net->Connected())
                ++state.ConnectCount;
            else if (net && state.ConnectProblem.isEmpty())
                state.ConnectProblem = file->Store().Problem();
            if (net && net->Busy()) {
                ++state.BusyCount;
                if ((net->UploadWaiting() || file->Merge().Unsynced()) && !state.WaitingFor.contains(net->BusyUser()))
                    state.WaitingFor += (state.WaitingFor.isEmpty() ? QString() : QStringLiteral(", ")) + net->BusyUser();
            }
        };
        count(&fWiring.fLibrary->File(), state.Loading, state.Saving);
        network(&fWiring.fLibrary->File());
        for (int i = 0; i < fWiring.fLibrary->Count(); ++i) {
            const auto* file = vdk::FileAt(fWiring.fLibrary->Child(i));
            count(file, state.Loading, state.Saving);
            network(file);
        }
        state.BusyUsers = fWiring.fLibrary->GetBusyUsers(true);
        state.LoadFailures = fWiring.fFileReports->LoadFailures();
        if (TAutoLearnWiring* learn = fWiring.fAutoLearn.get()) {
            state.AlLoading = learn->DictionaryLoading();
            state.AlSaving = learn->DictionarySaving();
            state.DoStats = learn->DoStatistics();
            state.TimeSaved = learn->Saved().TotalTime;
            state.MoneySaved = learn->Saved().TotalMoney;
        }
        return state;
    }
    void SelectionState(vdkstatus::TStatusBarInput& in) override
    {
        if (fWiring.fEditorWiring)
            fWiring.fEditorWiring->FillStatusBar(in);
    }
    // After the deferred link command: the automatic update check, when it is due.
    void DelayedStart() override
    {
        fWiring.fUpdates->Check().CheckForUpdates();
        if (fWiring.fAutoLearn)
            fWiring.fAutoLearn->CheckAsian();
    }
    void EditorPanelBuilt(QWidget* editorPanel) override { fWiring.EditorPanelBuilt(editorPanel); }
    void TreePanelBuilt(QWidget* panel1) override
    {
        if (fWiring.fEditorWiring)
            fWiring.fEditorWiring->TreePanelBuilt(panel1);
        fWiring.fImportWiring->EditorBuilt();
        fWiring.fExportWiring->EditorBuilt();
        fWiring.WireBrowseHistory(panel1);
        fWiring.WirePlaceOnDesktop();
    }
    bool EditorOpening() override { return !fWiring.fEditorWiring || fWiring.fEditorWiring->EditorOpening(); }
    void EditorShown() override
    {
        if (fWiring.fEditorWiring)
            fWiring.fEditorWiring->EditorShown();
        // While its hint is on, each opening of the editor looks for phrase
        // files in the cloud folders (the scan itself runs in hidden mode only).
        if (TCloudFolderScan* scan = fWiring.CloudScan(); scan && IsHintEnabled(24))
            scan->StartDropBoxScan();
    }
    void UserCameToWindow() override
    {
        for (const QString& location : fWiring.fSQLWiring->AskDeferred())
            for (TCustomVdkData* data : fWiring.fLibrary->FileList())
                if (auto* file = vdk::FileAt(data);
                    file && file->VdkFileType() == vdkft::SQL && file->KindLocation(vdkft::SQL) == location)
                    file->Refresh();
    }
    bool AcceptEditorChanges() override
    {
        return !fWiring.fEditorWiring || fWiring.fEditorWiring->AcceptEditorChanges();
    }
    void CancelEditor() override
    {
        if (fWiring.fEditorWiring)
            fWiring.fEditorWiring->CancelEditor();
        else
            fWiring.fMainWindow->hide();
    }
    bool EditorTakesEscape() override
    {
        return fWiring.fEditorWiring && fWiring.fEditorWiring->EditorTakesEscape();
    }
    bool HasUpdateCheck() override { return true; }
    void CheckForUpdates() override { fWiring.fUpdates->Check().GetUpdates(false); }

private:
    TProgramWiring& fWiring;
};

void TProgramWiring::WireMacroTrust()
{
    fMacroTrust = std::make_unique<TMacroTrust>();
    // Kept in the data folder, known once the configuration is read.
    fMainWindow->Config().AddDataListener([this](const QString&) {
        const QString folder = fMainWindow->Settings().Environment().UserDataFolder;
        if (!folder.isEmpty())
            fMacroTrust->SetPath(QDir(folder).filePath(QStringLiteral("trusted-macros.json")));
    });
    fTrustGate = std::make_unique<TMacroTrustGate>(*fMacroTrust);
    // A balloon whose click asks about the file, and the status line.
    fTrustGate->Notify = [this](const QString& text, const QString& fileKey) {
        fMainWindow->ShowBalloon(text, vdktray::kTrustFileBalloon, 15000, fileKey);
        fMainWindow->SetStatusString(text);
    };
    fTrustGate->FindFile = [this](const QString& key) -> TCustomVdkFile* {
        for (int i = 0; i < fLibrary->Count(); ++i)
            if (TCustomVdkFile* file = vdk::FileAt(fLibrary->Child(i)); file && TMacroTrust::FileKey(*file) == key)
                return file;
        return nullptr;
    };
    // The waiting question is asked once the user comes to the main window.
    QObject::connect(qApp, &QApplication::focusChanged, fMainWindow.get(), [this] {
        if (fTrustGate && !fTrustGate->Waiting().isEmpty() && QApplication::activeWindow() == fMainWindow.get())
            QMetaObject::invokeMethod(fMainWindow.get(), [this] { fTrustGate->AskWaiting(); }, Qt::QueuedConnection);
    });
}

void TProgramWiring::AskToTrustFile(const QString& fileKey)
{
    if (fTrustGate)
        fTrustGate->Ask(fileKey);
}

TProgramWiring::TProgramWiring(vdk::TPlatform& platform, std::unique_ptr<TTrayBackend> trayBackend)
    : fPlatform(platform)
    , fFileQuestions(std::make_unique<TFileQuestionDialogs>())
{
    vdkstorage::RegisterFileClasses();
    KeepModalWindowsAboveTheProgram();
    fLibrary = std::make_unique<TVdkMainFile>(vdkdata::CurrentUserIdentity());
    fHookHost = std::make_unique<TProgramHookHost>(*this);
    fReadyLineHook = std::make_unique<TReadyLineHook>(platform.Hook());
    fExpansion = std::make_unique<vdk::TExpansionEngine>(fReadyLineHook.get(), *fHookHost, *fLibrary,
                                                         platform.IsOpen() ? &platform.Windows() : nullptr,
                                                         &platform.Clipboard());
    if (platform.IsOpen())
        fExpansion->HotkeyHandler().SetSystemHotkeys(&platform.SystemHotkeys());
    fProgramHotkeys = std::make_unique<TProgramHotkeyLink>(fExpansion->HotkeyHandler());
    // A hotkey another program holds is named once; it then does nothing here.
    // The grab is refused after the editor accepted the key, so the editor
    // cannot tell it at once: with the editor open it is named there, as the
    // editor names a key already known to be taken.
    fExpansion->Hotkeys().OnRefused = [this](TExShortcut code) {
        if (!fMainWindow)
            return;
        const QString text = Translator().TranslateStr(4100).replace(QStringLiteral("%s"), vdk::HotkeyToText(code));
        // Tests wait for this line.
        std::fprintf(stderr, "Vondraskellin hotkey held by another program: %s\n", qPrintable(vdk::HotkeyToText(code)));
        if (fMainWindow->isVisible())
            DialogService().ExMessage(Translator().TranslateStr(823), text, vdkdlg::OK);
        else
            fMainWindow->ShowBalloon(text, 0, 8000);
    };
    // A hotkey field with the focus gets every key, those the program grabs too.
    QObject::connect(qApp, &QApplication::focusChanged, &fExpansion->HotkeyHandler(), [this](QWidget*, QWidget* now) {
        auto* field = qobject_cast<TExHotkeyEdit*>(now);
        fExpansion->HotkeyHandler().SetGrabsSuspended(field != nullptr);
        // The field names a key another program holds as the user types it,
        // while the user leaves that check on.
        if (field && fPlatform.IsOpen() && !field->HeldElsewhere)
            field->HeldElsewhere = [this](TExShortcut code) {
                return fMainWindow->Settings().doCheckHotkeys() && fPlatform.SystemHotkeys().HeldElsewhere(code);
            };
        // A key another program holds goes to it and never reaches the field:
        // the field learns of the press from the desktop instead.
        if (fPlatform.IsOpen())
            fPlatform.SystemHotkeys().WatchPresses(field && fMainWindow->Settings().doCheckHotkeys());
    });
    if (platform.IsOpen())
        platform.SystemHotkeys().OnPressedHeldElsewhere = [](TExShortcut code) {
            if (auto* field = qobject_cast<TExHotkeyEdit*>(QApplication::focusWidget()))
                field->PressedHeldElsewhere(code);
        };
    // Foreground changes move the mirror's target window.
    platform.WatchActiveWindows([this](vdk::TWindowId wnd) {
        fExpansion->Mirror().OnWindowActivated(wnd);
        // Floating toolbars show as the rules of their folders allow the program in front.
        if (fPopups)
            fPopups->UpdateFloatsAppVisibility();
        // A running wait may be waiting for this window.
        vdkmacro::EventMonitor().DoWndChanged({}, fPlatform.Windows().WindowTitle(wnd));
    });
    // The caret of the target: accessibility when switched on, else the configured fallback.
    fCaret = std::make_unique<vdk::TCaretLocator>();

    // The library loads its list of open files from the configuration, and its
    // modified files are saved at the session end and at closing.
    fLibraryHost = std::make_unique<TLibraryHost>(*fLibrary);
    fShellHost = std::make_unique<TProgramShellHost>(fPlatform, *fExpansion, *fLibrary, *fLibraryHost,
                                                     static_cast<IShellHostLaterParts&>(*this));
    // The one phrase search of the editor and its trail of followed references;
    // phrases freed while they are listed leave both.
    fPhraseSearch = std::make_unique<TVdkSearch>(fLibrary.get());
    fBrowseHistory = std::make_unique<TBrowseHistory>(fLibrary.get());
    fBrowseHistory->SetMaxItems(20);
    fWindowHost = std::make_unique<TProgramWindowHost>(*this);
    fMainWindow = std::make_unique<TvdkMWnd4>(*fShellHost, *fWindowHost);
    WireMacroTrust();
    // The phrase nodes read config.xml's values (abbreviation boundaries, the
    // clipboard length) from the phrase files' first load on.
    fDataSettings = std::make_unique<TDataSettingsRegistration>(fMainWindow->Settings());
    fFileServices = std::make_unique<TProgramFileServices>(*fMainWindow);
    fPreviousFileServices = vdkstorage::SetFileServices(fFileServices.get());
    // Phrase files kept in a database, with the accounts the user gave per server.
    // A database that goes away or comes back is told in a balloon and the
    // status line; work on its server waits while an insertion holds the keyboard.
    fSQLWiring = std::make_unique<TSQLWiring>(
        [this] {
            const QString folder = fMainWindow->Settings().Environment().UserDataFolder;
            return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("sqlaccounts.json"));
        },
        [this](const QString& text) {
            fMainWindow->ShowBalloon(text, 0, 8000);
            fMainWindow->UpdateStatusBar();
        },
        [this] { return fExpansion && fExpansion->Link().fisPasting; }, [this] { fMainWindow->UpdateStatusBar(); },
        [] { return vdkstorage::TUserCommand::Running(); });
    // Phrase files load once the configuration's keys are read: the hidden
    // limit on a document's size applies to them all. The list's listeners
    // run in the order they are added.
    fMainWindow->Config().AddDataListener([this](const QString&) {
        vdkpf::SetMaxDocumentBytes(qint64(fMainWindow->Settings().MaxPhraseDocumentMB()) << 20);
    });
    fLibraryHost->Attach(fMainWindow->Config());
    // What start-up read ahead and no file took is not kept.
    fMainWindow->Config().AddDataListener([](const QString&) { vdkpf::DropPreread(); });
    fMainWindow->Settings().SetSpecialFiles(fLibraryHost.get());
    fMainWindow->Settings().AttachHotkeys(fProgramHotkeys.get());
    fExpansion->ClipboardViewer().OnClipboardChanged = [this](vdk::TClipboardViewer*) { DoAddClipboardItem(); };
    fLibraryHost->Log = [this](const QString& text, int category, bool stamp) {
        fMainWindow->DoLog(text, category, stamp);
    };
    fLibraryHost->ForceSave = [this] { return fMainWindow->forceSave; };
    // Files whose document does not parse are blocked by their loader; the
    // user hears of it and chooses what becomes of the file.
    fLibrary->FileEvents().OnXMLError = [this](TCustomVdkFile* file, const QString& message) {
        WriteErrorReport(message);
        fLibraryHost->PostFileLoadError(file, message);
    };
    WireFileReports();
    WireNetworkFiles();
    fRemoteFiles = std::make_unique<TRemoteFilesWiring>(*fLibrary, *fMainWindow, *fFileReports,
                                                        static_cast<IRemoteFilesLaterParts&>(*this));
    // The editor asks the settings commands whether the options dialog is open.
    WireSettingsCommands();
    CreateEditorFrames();
    AttachTray(std::move(trayBackend));
    // After the tray: a popup row's click goes through the popup commands.
    fPopups = std::make_unique<TPopupWiring>(TPopupParts(fPlatform, *fExpansion, *fCaret, *fLibrary, *fMainWindow, *this));
    WireMacros();
}

// While a command has put its wait text into the status line, the phrase
// files' loads and saves say there what is going on.
// The reports also keep the busy tray icon and the caption's " *".
void TProgramWiring::WireNetworkFiles()
{
    RegisterNetworkStore();
    TNetworkEnvironment net;
    net.Timing = [this] {
        const TVdkSettings& s = fMainWindow->Settings();
        vdknet::TClientTiming t;
        t.ConnectTimeout = s.ConnectTimeout();
        t.ReadTimeout = s.ReadTimeout();
        t.WaitTimeout = s.WaitTimeout();
        t.RetryRegister = s.RetryRegister();
        t.RetryConnect = s.RetryConnect();
        t.RetryPass = s.RetryPass();
        t.RetryPassCancel = s.RetryPassCancel();
        t.SuspendTimeout = s.SuspendTimeout();
        t.WaitThreadsTerminate = s.WaitThreadsTerminate();
        return t;
    };
    net.NetworkOn = [this] { return bool(fMainWindow->Settings().doNetwork()); };
    // A server is trusted for TLS by its certificate, put where the user keeps
    // the program's data: servers/<host>_<port>.pem.
    net.TrustedCertificate = [](const QString& location) {
        QFile pem(QDir(vdkstorage::FileServices().UserDataFolder())
                      .filePath(QStringLiteral("servers/") + vdk::MakeValidFileName(QString(location).replace(QLatin1Char(':'), QLatin1Char('_'))) + QStringLiteral(".pem")));
        return pem.open(QIODevice::ReadOnly) ? pem.readAll() : QByteArray();
    };
    net.OnError = [this](TCustomVdkFile* file, int status) {
        static bool tooOldShown = false;
        fMainWindow->DoLog(QStringLiteral("Network error %1: %2").arg(status).arg(file->GetCurrentFile(false)),
                           0, true);
        if (status == vdknet::status::ServerTooOld && !tooOldShown) {
            tooOldShown = true;
            DialogService().MessageBox(nullptr, Translator().TranslateStr(866), Translator().TranslateStr(825),
                                       vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        } else if (status == vdknet::status::CommandRefused) {
            DialogService().MessageBox(nullptr, Translator().TranslateStr(2852), Translator().TranslateStr(825),
                                       vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        }
    };
    // The file's content and rights arrive after it was selected: the
    // editor's commands follow them, not the state the file had then.
    net.OnStateChange = [this](TCustomVdkFile*) {
        fMainWindow->UpdateStatusBar();
        if (TPhraseEditor* editor = PhraseEditor())
            editor->UpdateFocusedNodeActions();
    };
    net.OnUploadWaiting = [this](TCustomVdkFile*, const QString& editor) {
        fMainWindow->ShowNotice(Translator().TranslateStr(5758).replace(QLatin1String("%s"), editor), 5000);
        fMainWindow->UpdateStatusBar();
    };
    SetNetworkEnvironment(std::move(net));
}

void TProgramWiring::WireFileReports()
{
    const auto report = [this](vdkstatus::TFileReport kind) {
        return [this, kind](TCustomVdkFile* file) {
            fMainWindow->UpdateWaitWindowText(
                vdkstatus::FileReportWaitText(kind, file->IsLibraryRoot(), file->GetCurrentFile(false)));
        };
    };
    fFileReports = std::make_unique<TFileReports>(*fLibrary, *fMainWindow);
    fFileReports->ChainedStartLoad = report(vdkstatus::TFileReport::StartLoad);
    fFileReports->ChainedEndLoad = report(vdkstatus::TFileReport::EndLoad);
    fFileReports->ChainedStartSave = report(vdkstatus::TFileReport::StartSave);
    fFileReports->ChainedEndSave = report(vdkstatus::TFileReport::EndSave);
    fFileReports->OpenUrl = [](const QString& url) {
        if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
            launcher->OpenDocument(url);
    };
    fFileReports->Attach();
}

TCaptureWiring& TProgramWiring::CaptureWiring()
{
    if (!fCaptureWiring) {
        fCaptureWiring = std::make_unique<TCaptureWiring>(
            *fLibrary, *fMainWindow, *fExpansion, HookLink(), [this] { return PhraseEditor(); },
            [this](QString& allowed, QString& declined) { return AppGridDlg().Edit(allowed, declined); });
        // Files dropped on a floating toolbar take the way of files dropped on the tree.
        fCaptureWiring->Capture().OnDropFiles = [this](const QStringList& files, TCustomVdkFolder* folder,
                                                       TCustomVdkData* after) {
            fImportWiring->DroppedFiles().AddFilesAsPhrases(files, folder, after);
        };
    }
    return *fCaptureWiring;
}

void TProgramWiring::CreateEditorFrames()
{
    fFrameServices = std::make_unique<TProgramFrameServices>(
        *fMainWindow, [this](QString& allowed, QString& declined) { return AppGridDlg().Edit(allowed, declined); });
    fEditorWiring = std::make_unique<TEditorWiring>(*fLibrary, *fMainWindow, fPlatform.Clipboard(), fPhraseSearch.get(),
                                                    *fSettingsCommands);
    fEditorWiring->FrameEvents().OnExpertOptions = [this] { fMainWindow->Settings().SetSimpleMode(false); };
    fFileServices->OnTakeEditorContent = [this] {
        if (fEditorWiring)
            fEditorWiring->TakeEditorContent();
    };
    fImportWiring = std::make_unique<TImportWiring>(
        *fLibrary, *fMainWindow, [this] { return PhraseEditor(); },
        [this](bool enabled) { HookLink().SetExpansionEnabled(enabled); });
    fImportWiring->ExpansionHeld = [this] { return HookLink().isTmpDisabled; };
    fExportWiring = std::make_unique<TExportWiring>(
        *fMainWindow, [this] { return PhraseEditor(); },
        [this](bool enabled) { HookLink().SetExpansionEnabled(enabled); });
    // "-cleanexp": every export of this run leaves out access rights.
    vdkdata::DataFlags().CleanExport = fMainWindow->Options().doCleanExport;
    fPhraseFrameHost = std::make_unique<TPhraseFrameWiring>(fMainWindow->Settings());
    fPhraseFrameHost->OnPhraseWrittenHere = [this](TVdkPhrase& phrase, const QStringList& before) {
        if (fTrustGate)
            fTrustGate->WrittenHere(phrase, before);
    };
    fPhraseFrameHost->OnUpdatePhrasePopup = [this](int mode, TCustomVdkData* data) {
        fEditorWiring->UpdatePhrasePopup(mode, data);
    };
    fMainWindow->Settings().Attach(TSettingsTarget::Editors,
                                   [this](const TVdkSettings&, TCfgId) { fPhraseFrameHost->ApplySettings(); });
    // Simple mode, hidden mode and the right to configure reach every frame;
    // the balloons switch reaches the tray that shows them.
    fMainWindow->Settings().Attach(TSettingsTarget::MainWindow, [this](const TVdkSettings& s, TCfgId changed) {
        if (TVdkTray* tray = fMainWindow->Tray())
            tray->DoBubbles = s.DoBubbles();
        ApplyFrameSettings(s, changed);
    });
}

// The frames are made with the window's editor side, on its first show.
void TProgramWiring::EditorPanelBuilt(QWidget* panel)
{
    if (fDataFrames || !panel)
        return;
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    fDataFrames = std::make_unique<TDataFrames>(panel, &fEditorWiring->FrameEvents(), fFrameServices.get());
    fPhraseFrameHost->Attach(static_cast<TPhraseFrame*>(fDataFrames->Frame(vdkdt::Phrase)));
    fImportWiring->PhraseFrame = [this] { return static_cast<TPhraseFrame*>(fDataFrames->Frame(vdkdt::Phrase)); };
    fPhraseFrameHost->AttachSnippetFrame(dynamic_cast<TTEPhraseFrame*>(fDataFrames->Frame(vdkdt::TEData)));
    // Every frame's Back button steps back along the trail of followed references.
    for (int type = vdkdt::MainFile; type <= vdkdt::TEData; ++type)
        if (TEditorFrame* frame = fDataFrames->Frame(type); frame && frame->BackBtn)
            QObject::connect(frame->BackBtn, &QToolButton::clicked, frame, [this] {
                if (TPhraseEditor* editor = PhraseEditor())
                    editor->BackActExecute();
            });
    ApplyFrameSettings(fMainWindow->Settings(), TCfgId::Count);
    fEditorWiring->FramesBuilt(fDataFrames.get());
}

// "Place on Desktop" in the editor: the focused folder, or a phrase's folder,
// opens as a floating toolbar, or closes when it is open.
void TProgramWiring::WirePlaceOnDesktop()
{
    TPhraseEditor* editor = PhraseEditor();
    if (!editor || editor->Action(TEditorAction::FloatData))
        return;
    QAction* place = editor->AddCommand(TEditorAction::FloatData, "FloatDataMenu2", 2875, {}, [this, editor] {
        TCustomVdkData* item = editor->FocusedItem();
        TCustomVdkFolder* folder = !item ? nullptr : item->AsFolder() ? item->AsFolder() : item->ParentData();
        if (fPopups && folder)
            fPopups->ToggleFolderToolbar(folder);
        editor->UpdateFocusedNodeActions();
    });
    place->setCheckable(true);
    editor->UpdateFocusedNodeActions();
}

// Back and Forward of the editor walk the references the user followed from
// insert macros in phrases.
void TProgramWiring::WireBrowseHistory(QWidget* panel)
{
    TPhraseEditor* editor = PhraseEditor();
    if (!editor)
        return;
    editor->OnBackVisible = [this](bool visible) {
        if (fDataFrames)
            fDataFrames->SetBackVisible(visible);
    };
    editor->SetHistory(fBrowseHistory.get());
    panel->addAction(editor->BackAct);
    panel->addAction(editor->NextAct);
    if (fPhraseFrameHost)
        fPhraseFrameHost->OnSelectItemByAutotext = [this](const QString& autotext) {
            if (TPhraseEditor* e = PhraseEditor())
                e->SelectItemByAutotext(autotext);
        };
}

void TProgramWiring::ApplyFrameSettings(const TVdkSettings& s, TCfgId changed)
{
    if (!fDataFrames)
        return;
    if (changed == TCfgId::SimpleMode || changed == TCfgId::Count)
        fDataFrames->SetSimpleMode(s.SimpleMode());
    if (changed == TCfgId::Count) {
        fDataFrames->SetDoHidden(s.ShowHidden());
        fDataFrames->SetDoRegEx(s.DoRegEx());
        fDataFrames->SetCanConfig(!s.doNoSettings());
    }
}

bool TProgramWiring::MainWindowHoldsExpansion(bool shown, bool minimized, bool trayAvailable)
{
    // Without a tray the window stays open for the whole run as the only way
    // into the program: open for that reason it holds nothing back.
    return shown && !minimized && trayAvailable;
}

bool TProgramWiring::IsOwnWindow(vdk::TWindowId window)
{
    return window && fPlatform.IsOpen() && fPlatform.Windows().WindowPid(window) == QCoreApplication::applicationPid();
}

bool TProgramWiring::IsLoadingOrSaving() const
{
    const auto busy = [](const TCustomVdkFile* file) { return file && (file->Loading() || file->IsSaving()); };
    if (busy(&fLibrary->File()))
        return true;
    for (int i = 0; i < fLibrary->Count(); ++i)
        if (busy(vdk::FileAt(fLibrary->Child(i))))
            return true;
    return false;
}

TPhraseEditor* TProgramWiring::PhraseEditor()
{
    return fEditorWiring ? fEditorWiring->Editor() : nullptr;
}

TMultipleSelection* TProgramWiring::EditorMultipleSelection()
{
    return fEditorWiring ? fEditorWiring->MultipleSelection() : nullptr;
}

TEditorViewCommands* TProgramWiring::EditorViewCommands()
{
    return fEditorWiring ? fEditorWiring->ViewCommands() : nullptr;
}

// The options dialog opens from the tray, the settings hotkey, other
// instances and links; it edits the application lists in their own dialogs.
void TProgramWiring::WireSettingsCommands()
{
    fSounds = std::make_unique<TSoundPlayer>();
    fSettingsHost = std::make_unique<TProgramSettingsHost>(*fLibrary, *fMainWindow, *fSounds,
                                                          static_cast<ISettingsHostLaterParts&>(*this));
    fSettingsCommands = std::make_unique<TSettingsCommands>(*fMainWindow, *fSettingsHost);
    fSettingsCommands->StartScan = [this] { return CloudScan() && CloudScan()->StartDropBoxScan(); };
    fUpdates = std::make_unique<TUpdateWiring>(*fMainWindow, *fSettingsCommands);
}

TAppGridDlg& TProgramWiring::AppGridDlg()
{
    if (!fAppGridDlg)
        fAppGridDlg = std::make_unique<TAppGridDlg>();
    return *fAppGridDlg;
}

TPasteGridDlg& TProgramWiring::PasteGridDlg()
{
    if (!fPasteGridDlg)
        fPasteGridDlg = std::make_unique<TPasteGridDlg>(fMainWindow.get());
    return *fPasteGridDlg;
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
    TAppGridDlg& dialog = AppGridDlg();
    dialog.HighlightAllowed = false;
    dialog.HighlightApp = program;
    dialog.HighlightTitle.clear();
    if (!dialog.Edit(allowed, declined))
        return;
    s.SetAllowedGlobalApps(allowed);
    s.SetDeclinedGlobalApps(declined);
    // Where no abbreviation expands, nothing is offered from the dictionary either.
    s.SetAutoLearnAllowedApps(allowed);
    s.SetAutolearnDeclinedApps(declined);
    if (declined.isEmpty())
        return;
    vdk::TAppList list;
    vdk::ParseAppList(declined, list);
    QStringList programs;
    for (const vdk::TAppEntry& e : std::as_const(list))
        if (!e.Program.isEmpty())
            programs << vdk::GetProgramDisplayName(e.Program);
    fMainWindow->ShowBalloon(Translator().TranslateStr(2813).replace(QStringLiteral("%s"), vdk::JoinWithAnd(programs)),
                             20, 2000);
}

void TProgramWiring::DisableAutoLearnInApp(const QString& appExe)
{
    const QString program = QFileInfo(appExe).fileName().toLower();
    TVdkSettings& s = fMainWindow->Settings();
    if (program.isEmpty() || !fAutoLearn)
        return;
    QString allowed = s.AutoLearnAllowedApps();
    QString declined = vdkdata::MergeAppLists(s.AutolearnDeclinedApps(), program);
    TAppGridDlg& dialog = AppGridDlg();
    dialog.HighlightAllowed = false;
    dialog.HighlightApp = program;
    dialog.HighlightTitle.clear();
    if (!dialog.Edit(allowed, declined))
        return;
    s.SetAutoLearnAllowedApps(allowed);
    s.SetAutolearnDeclinedApps(declined);
    if (declined.isEmpty())
        return;
    vdk::TAppList list;
    vdk::ParseAppList(declined, list);
    QStringList programs;
    for (const vdk::TAppEntry& e : std::as_const(list))
        if (!e.Program.isEmpty())
            programs << vdk::GetProgramDisplayName(e.Program);
    fMainWindow->ShowBalloon(Translator().TranslateStr(2246).replace(QStringLiteral("%s"), vdk::JoinWithAnd(programs)),
                             10, 2000);
}

TProgramWiring::~TProgramWiring()
{
    Stop();
    if (fLinkThread.joinable())
        fLinkThread.join();
    // The library goes last: its files no longer report to what went before it.
    fLibrary->FileEvents() = TFileEvents();
    fMacroDialogs.reset();
    fPopups.reset();
    fMainWindow->Settings().Detach(TSettingsTarget::MainWindow);
    fMainWindow->Settings().Detach(TSettingsTarget::Editors);
    fMainWindow->Settings().Detach(TSettingsTarget::Library);
    fMainWindow->Settings().AttachHotkeys(nullptr);
    fMainWindow->Settings().SetSpecialFiles(nullptr);
    vdkstorage::SetFileServices(fPreviousFileServices);
    fPlatform.WatchActiveWindows(nullptr);
    if (fLauncher && vdk::ShellLauncher() == fLauncher.get())
        vdk::SetShellLauncher(fPreviousLauncher);
    if (fDocumentWork)
        vdk::SetDocumentWork(fPreviousDocumentWork);
    if (fConverter && vdk::DocumentConverter() == fConverter.get())
        vdk::SetDocumentConverter(fPreviousConverter);
    if (fOpener && vdk::DocumentOpener() == fOpener.get())
        vdk::SetDocumentOpener(fPreviousOpener);
    vdk::SetSentenceDelimiters(vdk::DefaultSentenceDelimiters());
}

void TProgramWiring::WireMacros()
{
    // A test's own launcher stays in place.
    if (!vdk::ShellLauncher()) {
        fLauncher = std::make_unique<vdk::TProcessLauncher>();
        fPreviousLauncher = vdk::SetShellLauncher(fLauncher.get());
    }
    // Document phrases: the word processor for conversions and editing, unless a test brought its own.
    if (!vdk::DocumentConverter()) {
        fConverter = std::make_unique<vdk::TSofficeConverter>();
        fPreviousConverter = vdk::SetDocumentConverter(fConverter.get());
    }
    if (!vdk::DocumentOpener()) {
        fOpener = std::make_unique<vdk::TXdgDocumentOpener>();
        fPreviousOpener = vdk::SetDocumentOpener(fOpener.get());
    }
    fDocumentWork = std::make_unique<vdk::TDocumentWork>();
    fPreviousDocumentWork = vdk::SetDocumentWork(fDocumentWork.get());
    fHttp = std::make_unique<vdkmacro::TCurlHttp>();
    fDirectory = std::make_unique<vdkmacro::TLdapDirectory>();
    vdkmacro::TMacroSystem system;
    system.Clipboard = &fPlatform.Clipboard();
    system.Http = fHttp.get();
    system.Directory = fDirectory.get();
    system.PageLoads = fPlatform.PageLoads();
    system.Canceled = [this] { return HookLink().fPasteCanceled; };
    TvdkMWnd4* window = fMainWindow.get();
    system.ReportFailure = [window](const QString& text) {
        window->DoLog(text, TLogger::Exceptions, true);
        window->ShowBalloon(text, 0, 8000);
    };
    system.ProgramTitle = [window] { return window->GetProgramTitle(); };
    system.OpenFileName = [](const QString& title, const QString& defaultExt, const QString& filter) {
        return DialogService().OpenFileName(title, defaultExt, filter).value_or(QString());
    };
    // The windows a running macro asks with: near the target's caret, the keyboard the
    // user's while one waits, and the target active again afterwards.
    fMacroWindows = std::make_unique<vdkmacro::TMacroRuntimeWindows>();
    fMacroWindows->CaretRect = [this] {
        vdk::TRect r;
        fCaret->GetPopupRect(false, fExpansion->Mirror().GetWndBeforePopup(), r);
        return QRect(r.Left, r.Top, qMax(1, r.Right - r.Left), qMax(1, r.Bottom - r.Top));
    };
    fMacroWindows->TargetWindow = [this] { return quintptr(fExpansion->Mirror().GetWndBeforePopup()); };
    vdkmacro::MacroEngine().OnMacroWindowShow = [this] { HookLink().MacroDialogActivated(); };
    vdkmacro::MacroEngine().OnMacroWindowHide = [this] { HookLink().MacroDialogHidden(); };
    fMacroWindows->OnWindowShow = [] {
        if (vdkmacro::MacroEngine().OnMacroWindowShow)
            vdkmacro::MacroEngine().OnMacroWindowShow();
    };
    fMacroWindows->OnWindowHide = [] {
        if (vdkmacro::MacroEngine().OnMacroWindowHide)
            vdkmacro::MacroEngine().OnMacroWindowHide();
    };
    fMacroWindows->OnFormSettings = [window](QPoint position, bool stayOnTop) {
        TVdkSettings& settings = window->Settings();
        settings.StoreValue(TCfgId::FormularLeft, position.x());
        settings.StoreValue(TCfgId::FormularTop, position.y());
        settings.StoreValue(TCfgId::FormOnTop, stayOnTop);
    };
    fMacroWindows->OnInputSettings = [window](QPoint position, bool stayOnTop) {
        TVdkSettings& settings = window->Settings();
        settings.StoreValue(TCfgId::InputDlgLeft, position.x());
        settings.StoreValue(TCfgId::InputDlgTop, position.y());
        settings.StoreValue(TCfgId::InputOnTop, stayOnTop);
    };
    system.Windows = fMacroWindows.get();
    vdkmacro::MacroEngine().SetSystem(system);
    vdkmacro::MacroEngine().SetDialogs(fMacroWindows.get());

    fMacroDialogs = std::make_unique<TMacroDialogWiring>(*fMainWindow, *fLibrary, *fExpansion);
}

void TProgramWiring::ApplyMacroSettings(const TVdkSettings& s)
{
    vdkmacro::TMacroSettings& m = vdkmacro::MacroEngine().System().Settings;
    m.MailMode = s.Value(TCfgId::MailMode).toInt();
    m.MailTransport = s.Value(TCfgId::MailTransport).toString();
    m.ShortenerUrl = s.Value(TCfgId::ShortenerUrl).toString();
    m.ShortenerToken = s.Value(TCfgId::ShortenerToken).toString();
    m.StatusUrl = s.Value(TCfgId::StatusUrl).toString();
    m.StatusConsumerKey = s.Value(TCfgId::StatusConsumerKey).toString();
    m.StatusConsumerSecret = s.Value(TCfgId::StatusConsumerSecret).toString();
    m.StatusAccessToken = s.Value(TCfgId::StatusAccessToken).toString();
    m.StatusAccessSecret = s.Value(TCfgId::StatusAccessSecret).toString();
    m.TranslatorKind = s.Value(TCfgId::TranslatorKind).toInt();
    m.TranslatorUrl = s.Value(TCfgId::TranslatorUrl).toString();
    m.TranslatorKey = s.Value(TCfgId::TranslatorKey).toString();
    m.WebTimeoutMs = s.Value(TCfgId::WebTimeout).toInt() * 1000;
    m.LongestWaitMs = s.Value(TCfgId::LongestMacroWait).toInt() * 1000;
    m.ExpandFileMacros = s.Value(TCfgId::ExpandFileMacros).toBool();
    fDirectory->Uri = s.Value(TCfgId::DirectoryUri).toString();
    fMacroWindows->FormPosition = QPoint(s.Value(TCfgId::FormularLeft).toInt(), s.Value(TCfgId::FormularTop).toInt());
    fMacroWindows->FormStayOnTop = s.Value(TCfgId::FormOnTop).toBool();
    fMacroWindows->SavedPosition = QPoint(s.Value(TCfgId::InputDlgLeft).toInt(), s.Value(TCfgId::InputDlgTop).toInt());
    fMacroWindows->InputStayOnTop = s.Value(TCfgId::InputOnTop).toBool();
}

vdk::TKeyboardHookLink& TProgramWiring::HookLink()
{
    return fExpansion->Link();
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
    vdk::SetSentenceDelimiters(s.SentenceDelimiterChars());
    vdk::TCaretLocator& caret = *fCaret;
    caret.DoACC = s.DoACC();
    caret.CaretPositionMode = s.CaretPositionMode();
    caret.SavedCaretPosition = vdk::TRect::Point(s.CaretPositionX(), s.CaretPositionY());
    caret.Source = fPlatform.AccessibleCaret([this](const vdk::TRect& rect) { fCaret->AccessibleCaret = rect; });
}

bool TProgramWiring::Start(const TStartupInput& input)
{
    // Listening before the configuration and the library load, so that a
    // "-shutdown" reaches a start that waits on a question; other commands
    // wait until the program runs.
    if (!input.CommandSocket.isEmpty()) {
        // The server serves only processes of this user.
        fCommandSocket = std::make_unique<TIpcServer>();
        TvdkMWnd4* wnd = fMainWindow.get();
        fCommandSocket->OnMessage = [this, wnd](const vdkipc::TIpcMessage& message) {
            if (message.Code == vdkipc::cdShutdown)
                RequestStop(TStopSource::User);
            else if (!fStartDone)
                fEarlyCommands << message;
            else
                wnd->HandleIpcMessage(message);
        };
        fCommandSocket->OnRefused = [wnd](qint64 uid) {
            wnd->DoLog(QStringLiteral("Command socket: refused a process of user %1").arg(uid), 0, true);
        };
        if (!fCommandSocket->Listen(input.CommandSocket))
            std::fprintf(stderr, "Vondraskellin: the command socket failed: %s\n",
                         qPrintable(fCommandSocket->ErrorString()));
    }
    if (!fMainWindow->FormCreate(input)) {
        fCommandSocket.reset();
        fMainWindow->FormDestroy();
        return false;
    }
    fStarted = true;
    // The database phrase files' keep-alive, as the configuration sets it.
    fSQLWiring->SetKeepAliveInterval(fMainWindow->Settings().sqlPingInterval());
    WireAutoLearn();
    // "-recursive": what a phrase types may end in an abbreviation of its own.
    fExpansion->Insertion().doRecurseAutotext = fMainWindow->Options().doRecurseAutotext;
    // A configuration without a list of open files loads none, and the files
    // the user opens later must meet its limit as well.
    vdkpf::SetMaxDocumentBytes(qint64(fMainWindow->Settings().MaxPhraseDocumentMB()) << 20);
    const auto apply = [this](const TVdkSettings& s, TCfgId) { ApplyExpansionSettings(s); };
    fMainWindow->Settings().Attach(
        TSettingsTarget::Expansion,
        [this, apply, pasteThreshold = fMainWindow->Settings().TakeClbFrom()](const TVdkSettings& s, TCfgId id) mutable {
            apply(s, id);
            // Each phrase knows whether it is typed or pasted; a new clipboard length decides again.
            if (std::exchange(pasteThreshold, s.TakeClbFrom()) != s.TakeClbFrom())
                TVdkPhrase::UpdatePasteTypes(&Library());
        });
    fMainWindow->Settings().Attach(TSettingsTarget::Hook, apply);
    fMainWindow->Settings().Attach(TSettingsTarget::Macros,
                                   [this](const TVdkSettings& s, TCfgId) { ApplyMacroSettings(s); });

    // "-drawcaret": a marker follows the located caret of the target.
    int caretStyle = 2;
    if (vdk::TCaretMarker::ParseDrawCaretOption(input.Arguments, caretStyle)) {
        fCaretMarker = std::make_unique<vdk::TCaretMarker>(fCaret.get());
        fCaretMarker->WndBeforePopup = [this] { return fExpansion->Mirror().GetWndBeforePopup(); };
        fCaretMarker->Start(caretStyle);
    }
    fShellHost->SetClipboardViewerConnected(true);
    // The files "-open=", "-import=", "-addrun=" and "-embfile=" name, once the phrase files are open.
    // A listed file that has gone away is asked about first.
    QTimer::singleShot(0, fMainWindow.get(), [this] {
        fEditorWiring->FileCommands().AskForMissingFiles();
        fMainWindow->Commands().RunStartupRequests(fMainWindow->Options());
        fImportWiring->FilesLoaded(fMainWindow->Options().doImportWizCmd);
    });
    fFileReports->UpdateCaption();
    fIdleTimer = new QTimer(fMainWindow.get());
    fIdleTimer->setInterval(1000);
    QObject::connect(fIdleTimer, &QTimer::timeout, fMainWindow.get(), [this] { fExpansion->Mirror().PurgeWordRecs(); });
    fIdleTimer->start();
    // "-execphrase=" of the first instance: its text runs once the phrase files are open.
    if (const QString text = fMainWindow->Options().ExecPhraseOnStart; !text.isEmpty())
        QTimer::singleShot(0, fMainWindow.get(), [this, text] { (void)fShellHost->ExecuteText(text); });
    fStartDone = true;
    if (!fEarlyCommands.isEmpty())
        QTimer::singleShot(0, fMainWindow.get(), [this] {
            for (const vdkipc::TIpcMessage& message : std::exchange(fEarlyCommands, {}))
                if (!fStopRequested)
                    fMainWindow->HandleIpcMessage(message);
        });
    // What watching the keyboard does not need waits for the hook's ready
    // report, so that nothing of it holds that report back. The report is
    // handled on this thread, and the keys typed after it are handled after
    // this work: the first of them finds the popups and the tray icon in place.
    const bool later = input.WaitForHookReady && fMainWindow->Options().doHook;
    fForcedBroadcast = input.Environment ? input.Environment("VDK_DISCOVERY_BROADCAST")
                                         : qEnvironmentVariable("VDK_DISCOVERY_BROADCAST");
    vdk::TLinkSchemes* links = input.LinkSchemes;
    const auto rest = [this, later, links] {
        if (fMainWindow->TrayAfterHookReady()) {
            fMainWindow->ShowTray();
            fMainWindow->UpdateStatusBar();
        }
        fPopups->Start();
        StartWatches();
        StartDiscovery();
        RegisterLinkScheme(links);
    };
    if (later)
        AfterHookReady(rest);
    else
        rest();
    return true;
}

void TProgramWiring::RegisterLinkScheme(vdk::TLinkSchemes* links)
{
    // The first start makes "vdk://" links of a browser reach the program; a
    // handler the user chose meanwhile is left alone. The desktop's tools run
    // on a thread of their own: waited for here, they would run whatever came
    // in meanwhile inside that wait, and a file handed over by another start
    // opened its column dialog there, where it got no keys.
    if (!links || fLinkThread.joinable())
        return;
    const QString program = QCoreApplication::applicationFilePath();
    const QPointer<TvdkMWnd4> window = fMainWindow.get();
    fLinkThread = std::thread([links, program, window] {
        const QString scheme = QStringLiteral("vdk");
        if (!links->Handler(scheme).isEmpty() || links->Register(scheme, program))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [window] {
                if (window)
                    window->DoLog(QStringLiteral("Links: the desktop did not take the vdk:// handler"),
                                  TLogger::General, true);
            },
            Qt::QueuedConnection);
    });
}

void TProgramWiring::AfterHookReady(std::function<void()> work)
{
    if (fHookReported)
        work();
    else
        fAfterHookReady.push_back(std::move(work));
}

void TProgramWiring::HookReported()
{
    fHookReported = true;
    for (const std::function<void()>& work : std::exchange(fAfterHookReady, {}))
        work();
}

void TProgramWiring::StartWatches()
{
    // A locked screen takes the keyboard hook with it; a removed drive its files.
    if (!fPlatform.IsOpen() || fWatching)
        return;
    fWatching = true;
    fPlatform.Session().Watch(
        [this](vdk::TSessionChange change) { fMainWindow->SessionChanged(change == vdk::TSessionChange::Locked); });
    fMountPoints = fPlatform.Mounts().MountPoints();
    fPlatform.Mounts().Watch([this] { MountsChanged(); });
}

int TProgramWiring::SQLKeepAliveInterval() const
{
    return fSQLWiring ? fSQLWiring->KeepAliveInterval() : 0;
}

int TProgramWiring::NetworkCount() const
{
    int count = 0;
    for (TCustomVdkData* d : fLibrary->FileList())
        if (auto* f = vdk::FileAt(d); f && f->VdkFileType() == vdkft::Network)
            ++count;
    return count;
}

bool TProgramWiring::HasSQL() const
{
    return fLibrary->HasRowFiles();
}

TFolderToolbars* TProgramWiring::FolderToolbars()
{
    return fPopups ? fPopups->Toolbars() : nullptr;
}

void TProgramWiring::RestartServerDiscovery()
{
    if (fStarted)
        StartDiscovery();
}

void TProgramWiring::StopDiscovery()
{
    fLibrary->OnUDPSearch = nullptr;
    fLibrary->OnUDPServerFound = nullptr;
    fDiscovery.reset();
}

void TProgramWiring::StartDiscovery()
{
    StopDiscovery();
    const TVdkSettings& s = fMainWindow->Settings();
    if (!s.doNetwork())
        return;
    vdknet::TDiscoverySettings settings;
    settings.ListenPort = quint16(s.lUDPPort());
    settings.ServerPort = quint16(s.sUDPPort());
    settings.SearchInterval = std::max(100, s.UdpTimeout());
    const QHostAddress broadcast(fForcedBroadcast.isEmpty() ? s.UdpBroadcast().trimmed() : fForcedBroadcast.trimmed());
    if (broadcast.isNull() || broadcast.protocol() != QAbstractSocket::IPv4Protocol) {
        fMainWindow->DoLog(QStringLiteral("UDP: no search for phrase servers: the broadcast address is not an IPv4 address"), 1, true);
        return;
    }
    settings.Broadcast = broadcast;
    fDiscovery = std::make_unique<TNetworkDiscovery>();
    fDiscovery->Closing = [this] { return fMainWindow->AppClosing(); };
    fDiscovery->NetworkCount = [this] { return NetworkCount(); };
    fDiscovery->NewNetworkFile = [this](const QString& server) {
        if (fEditorWiring)
            fEditorWiring->FileCommands().AddNewFile(server, vdkft::Network, 2977);
    };
    fDiscovery->Log = [this](const QString& line) { fMainWindow->DoLog(line, 0, true); };
    // Network files without their server wait for the search (File > New >
    // Phrase server "auto", or a file that lost its server).
    fDiscovery->WaitingFiles = [this] { return int(fLibrary->WaitList().size()); };
    fDiscovery->OfferToWaitingFile = [this](const QString& server, const QString& identity) {
        return fLibrary->DoUDPServerFound(server, identity);
    };
    fLibrary->OnUDPServerFound = [this](TCustomVdkFile* file, const QString& server, const QString& identity) {
        return fDiscovery
               && fDiscovery->MayWaitingFileTake(file->RootFolder()->Description(), file->ServerHWID(), server,
                                                 ServerIdentityName(identity));
    };
    fLibrary->OnUDPSearch = [this](bool) {
        if (fDiscovery)
            fDiscovery->UpdateDiscoveryEvent();
    };
    fDiscovery->StartUDPDiscovery(settings);
}

void TProgramWiring::RequestStop(TStopSource source)
{
    fStopRequested = true;
    DismissDialogs();
    // A later start's "-shutdown" is the user closing the program, who is
    // asked what a close asks once the loop has ended; a signal or the
    // session's end asks nothing, and neither does a start that is cut short.
    fAskOnClose = source == TStopSource::User && fStartDone && !fMainWindow->ClosingFromOutside();
    if (!fAskOnClose)
        fMainWindow->MarkClosingFromOutside();
    // Before the loop runs, ending it would end nothing: main sees the request.
    if (fStartDone)
        fMainWindow->CloseProgram();
}

void TProgramWiring::Stop()
{
    if (!fStarted)
        return;
    fStarted = false;
    // A word processor that hangs must not hold the end up until its time-out.
    if (vdk::TDocumentConverter* converter = vdk::DocumentConverter())
        converter->StopAll();
    fAfterHookReady.clear();
    StopDiscovery();
    if (fLinkThread.joinable())
        fLinkThread.join();
    fCommandSocket.reset();
    delete fIdleTimer;
    fIdleTimer = nullptr;
    if (std::exchange(fWatching, false)) {
        fPlatform.Session().Watch(nullptr);
        fPlatform.Mounts().Watch(nullptr);
    }
    fCaretMarker.reset();
    fMainWindow->StatsOpener = nullptr;
    if (fSettingsCommands)
        fSettingsCommands->Dictionary = nullptr;
    fAutoLearn.reset();
    fPopups->Stop();
    fExpansion->HotkeyHandler().SetSystemHotkeys(nullptr);
    // A running update check ends before the window it reports to.
    fUpdates->Check().Stop();
    if (fAskOnClose)
        AllowDialogsAgain();
    fMainWindow->FormDestroy();
}

void TProgramWiring::WireAutoLearn()
{
    TvdkMWnd4* wnd = fMainWindow.get();
    if (!fAutoLearnHost)
        fAutoLearnHost = std::make_unique<TProgramAutoLearnHost>(*fCaret, *wnd, *fLibrary, *fExpansion, *fHookHost,
                                                                 *fSettingsCommands);
    TAutoLearnStart start;
    start.Parent = wnd;
    start.Library = fLibrary.get();
    start.ShowToolbar = wnd->Options().doToolbar;
    start.ShowMonitor = wnd->Settings().doMonitor();
    if (wnd->Options().doDebug)
        start.DebugFolder = wnd->Paths().ReportFolder;
    const TCommandLineOptions& options = wnd->Options();
    start.ShowMeasureLog = options.doHidden;
    fAutoLearn = std::make_unique<TAutoLearnWiring>(wnd->Settings(), *fExpansion, *fAutoLearnHost, std::move(start),
                                                    options.ALPath, options.doCanResetStats || options.doHidden);
    wnd->StatsOpener = [this] {
        if (fAutoLearn)
            fAutoLearn->OpenStats();
    };
    fSettingsCommands->Dictionary = fAutoLearn.get();
    if (fImportWiring) {
        fImportWiring->MailAvailable = [this] { return fAutoLearn && fAutoLearn->SentMailAvailable(); };
        fImportWiring->AutoLearnActive = [this] { return fAutoLearn && fAutoLearn->Engine().Active; };
        fImportWiring->LearnFromMail = [this] {
            if (fAutoLearn)
                fAutoLearn->WizAutoOLLearn();
        };
    }
    vdk::TCursorPopup& popup = fPopups->CursorPopup();
    // A read-only dictionary is not changed from the popup.
    popup.SuggestionMenuAllowed = [this] { return fAutoLearn && !fAutoLearn->Engine().IsReadOnly; };
    popup.OnSuggestionCommand = [this](vdk::TCursorPopup::TSuggestionCommand command, const QString& text) {
        if (!fAutoLearn)
            return;
        switch (command) {
        case vdk::TCursorPopup::TSuggestionCommand::Remove:
            fAutoLearn->RemoveSuggestion(text);
            break;
        case vdk::TCursorPopup::TSuggestionCommand::NoMoreInApp:
            fAutoLearn->DeclineInApp(fExpansion->TargetExe());
            break;
        case vdk::TCursorPopup::TSuggestionCommand::TurnOff:
            fAutoLearn->TurnOff();
            break;
        }
    };
    // Phrases of a password-protected file stay out of the dictionary.
    fExpansion->IsProtectedPhrase = [](TVdkData* phrase) {
        for (auto* node = static_cast<TCustomVdkData*>(phrase); node;) {
            if (auto* file = vdk::FileAt(node); file && !file->Password().Stored().isEmpty())
                return true;
            TCustomVdkData* up = node->ParentFile();
            node = up == node ? nullptr : up;
        }
        return false;
    };
}

void TProgramWiring::AttachTray(std::unique_ptr<TTrayBackend> backend)
{
    fTrayHost = std::make_unique<TProgramTrayHost>(*fLibrary, *fMainWindow, *fExpansion, *fHookHost, *fCaret, *fFileReports,
                                                   *fSettingsCommands, static_cast<ITrayProgram&>(*this));
    if (!backend)
        backend = std::make_unique<TQtTrayBackend>();
    fMainWindow->AttachTray(std::move(backend), *fTrayHost);
    TVdkMainFile& library = *fLibrary;
    vdk::TExpansionEngine& expansion = *fExpansion;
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

TVdkData* TProgramWiring::RememberedPhrase()
{
    return fExpansion->Matcher().state().LastInsertedPhrase;
}

TPhraseAppRules& TProgramWiring::PhraseAppRules()
{
    if (!fPhraseAppRules)
        fPhraseAppRules = std::make_unique<TPhraseAppRules>();
    return *fPhraseAppRules;
}

void TProgramWiring::WriteErrorReport(const QString& failure)
{
    fMainWindow->DoLog(failure, TLogger::Data, true);
    const auto* mainFile = vdk::FileAt(fLibrary->MainFile());
    const QString report = vdkevents::GenerateErrorLog(failure, fMainWindow->GetProgramTitle(),
                                                       vdk::GetWindowsVersionText(),
                                                       mainFile ? mainFile->GetCurrentFile(false) : QString());
    if (!vdkevents::WriteErrorReport(fMainWindow->Paths().ReportFolder, report))
        fMainWindow->DoLog(QStringLiteral("error.txt could not be written"), TLogger::General, true);
}

void TProgramWiring::MountsChanged()
{
    const QStringList now = fPlatform.Mounts().MountPoints();
    const QStringList removed = vdkevents::RemovedMounts(fMountPoints, now);
    fMountPoints = now;
    fMainWindow->DrivesRemoved(removed);
    if (fMainWindow->DriveRemoved())
        return;
    // A local file whose drive is gone cannot be saved: writing would put it
    // into the empty mount folder. Its changes wait in memory for the drive.
    for (int i = 0; i < fLibrary->Count(); ++i) {
        auto* file = vdk::FileAt(fLibrary->Child(i));
        if (!file || file->VdkFileType() != vdkft::Local || file->BlockWrite() || fFilesOnRemovedDrives.contains(file))
            continue;
        for (const QString& mount : removed) {
            if (!vdkevents::OnMounts(file->GetCurrentFile(false), {mount}))
                continue;
            file->SetBlockWrite(vdkbr::Unreadable);
            fFilesOnRemovedDrives.insert(file, mount);
            fMainWindow->DoLog(QStringLiteral("The drive of a phrase file was removed"), TLogger::Data, true);
            fMainWindow->ShowBalloon(
                Translator().TranslateStr(3907).replace(QStringLiteral("%s"), file->GetCurrentFile(false)), 0, 4000);
            break;
        }
    }
    for (auto it = fFilesOnRemovedDrives.begin(); it != fFilesOnRemovedDrives.end();) {
        bool held = false;
        for (int j = 0; j < fLibrary->Count(); ++j)
            held = held || vdk::FileAt(fLibrary->Child(j)) == it.key();
        if (held && !now.contains(it.value())) {
            ++it;
            continue;
        }
        if (held && it.key()->BlockReason() == vdkbr::Unreadable)
            it.key()->SetBlockWrite(vdkbr::NotBlocked);
        it = fFilesOnRemovedDrives.erase(it);
    }
}

// The clipboard's text becomes a new phrase at the end of the main phrase
// file, and the editor opens on it for its abbreviation.
void TProgramWiring::NewPhraseFromClipboard()
{
    auto* file = vdk::FileAt(fLibrary->MainFile());
    vdk::TClipboardServices* services = vdk::ClipboardServices();
    if (!file || fLibrary->MainFileReadOnly() || !services)
        return;
    // The phrase takes the copied text, and a word processor's selection as
    // the document it is; other formats stay out, as they always have.
    TCapturedContent content;
    services->GetDataFromClipboard(content.Plain, content.RTF, content.HTML, content.PictureExt, true, false, nullptr,
                                   &content.Document);
    const QString& text = content.Plain;
    if (text.trimmed().isEmpty() && content.Document.isEmpty()) {
        fMainWindow->ShowBalloon(Translator().TranslateStr(3908), 0, 2000);
        return;
    }
    const QString description =
        text.trimmed().isEmpty()
            ? Translator().TranslateStr(1001)
            : vdk::ShortenText(text.simplified(), 60, 20, 10, QStringLiteral(" .;!?"));
    auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase, description, fLibrary->UserName(), true));
    if (!phrase)
        return;
    // A document phrase holds its document alone. Copied text is kept
    // literally: a "{#" in it never runs as a macro.
    if (!content.Document.isEmpty())
        phrase->SetDataStream(QString(), QString(), QString(), nullptr, &content.Document, QString(), QString());
    else
        phrase->SetDataStream(vdk::EscapeMacroSyntax(text), QString(), QString(), nullptr, nullptr, QString(),
                              QString());
    if (TPhraseEditor* editor = PhraseEditor())
        editor->EditorStartItem = phrase;
    fMainWindow->OpenMain();
    if (TPhraseEditor* editor = PhraseEditor())
        editor->SelectItem(phrase);
}

void TProgramWiring::DoAddClipboardItem()
{
    fMainWindow->DoLog(QStringLiteral("Clipboard changed"), TLogger::Clipboard, true);
    auto* cache = vdk::FileAt(fLibrary->SpecialFile(vdkdata::ExClipboard));
    if (!cache || !cache->RootFolder()->Active() || fMainWindow->AppClosing() || HookLink().fisPasting)
        return;
    if (cache->Loading() || cache->IsSaving()) {
        fMainWindow->DoLog(QStringLiteral("Can't add item to clipboard cache. Phrase file is currently loading."),
                           TLogger::Clipboard, true);
        return;
    }
    vdk::TClipboardServices* services = vdk::ClipboardServices();
    if (!services)
        return;
    vdk::TClipboard& clipboard = services->Clipboard();
    // What a password manager marks secret is never written to the history.
    const QString hint = QLatin1String(vdkcapture::PasswordManagerHintFormat);
    const QStringList formats = clipboard.Formats();
    if (vdkcapture::IsSecretClipboard(formats, formats.contains(hint) ? clipboard.Data(hint) : QByteArray()))
        return;
    const bool plainOnly = fMainWindow->Settings().ClipPlain();
    TCapturedContent content;
    services->GetDataFromClipboard(content.Plain, content.RTF, content.HTML, content.PictureExt, !plainOnly,
                                   !plainOnly, plainOnly ? nullptr : &content.Picture);
    try {
        vdkcapture::AddClipboardItem(*cache->RootFolder(), content, fMainWindow->Settings().ClipTrim(),
                                     fMainWindow->Settings().maxDescLength(), fLibrary->UserName());
    } catch (const EVdkException& e) {
        fMainWindow->DoLog(QStringLiteral("DoAddClipboardItem: ") + e.Message(), 8, true);
    }
}
