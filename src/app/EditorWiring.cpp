#include "app/EditorWiring.h"

#include "editors/EditorFrame.h"
#include "platform/ShellLauncher.h"
#include "shell/FileCommands.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

class TEditorWiring::TFrames : public IEditorFrames {
public:
    explicit TFrames(TDataFrames& frames) : fFrames(frames) {}
    int LastVisibleData() const override { return fFrames.LastVisibleData; }
    void ShowItemFrame(TCustomVdkData* item, int loadType) override { fFrames.ShowItemFrame(item, loadType); }
    void SaveVisibleFrame(bool clearItem, bool force, bool libraryUpdating) override
    {
        fFrames.SaveVisibleFrame(clearItem, force, libraryUpdating);
    }
    void ClearFrameItem() override
    {
        if (TEditorFrame* frame = fFrames.ShownFrame()) {
            frame->curData = nullptr;
            frame->hide();
        }
        fFrames.LastVisibleData = 0;
    }
    void ForgetItem(TCustomVdkData* item) override { fFrames.ForgetItem(item); }
    void ReloadShownItem(TCustomVdkData* item) override { fFrames.ReloadShownItem(item); }
    void ResetFrameMultipleEdit() override { fFrames.ResetFrameMultipleEdit(); }
    QWidget* ShownFrameWidget() override { return fFrames.ShownFrame(); }
    void FocusDescriptionEdit() override
    {
        TEditorFrame* frame = fFrames.ShownFrame();
        auto* edit = frame ? frame->findChild<QLineEdit*>(QStringLiteral("DescEdit")) : nullptr;
        if (!edit || !edit->isVisibleTo(frame) || !edit->isEnabled())
            return;
        edit->setFocus();
        edit->selectAll();
    }

private:
    TDataFrames& fFrames;
};

class TEditorWiring::THost : public IPhraseEditorHost {
public:
    THost(TvdkMWnd4& window, vdk::TClipboard& clipboard) : fWindow(window), fClipboard(clipboard) {}
    QWidget* EditorWindow() override { return &fWindow; }
    void SetExpansionEnabled(bool enabled) override
    {
        if (fWindow.Services().SetExpansionEnabled)
            fWindow.Services().SetExpansionEnabled(enabled);
    }
    void SaveConfiguration() override { fWindow.Config().SaveConfiguration(); }
    bool OptionsDialogShown() override { return false; }
    bool SimpleMode() override { return fWindow.Settings().SimpleMode(); }
    bool SettingsDisabled() override { return fWindow.Settings().doNoSettings(); }
    bool HiddenMode() override { return fWindow.Settings().ShowHidden(); }
    vdk::TClipboard& Clipboard() override { return fClipboard; }
    void Log(const QString& text, int category, bool stamp) override { fWindow.DoLog(text, category, stamp); }
    void UpdateStatusBar() override { fWindow.UpdateStatusBar(); }

private:
    TvdkMWnd4& fWindow;
    vdk::TClipboard& fClipboard;
};

// The single-item answers, plus what the editor window does when the user
// enters or leaves a frame's control.
class TEditorWiring::TEvents : public TSingleItemFrameEvents {
public:
    explicit TEvents(TEditorWiring& wiring) : fWiring(wiring) {}
    void CtrlEnter(TEditorFrame*, QWidget* control, TControlId) override
    {
        if (TPhraseEditor* editor = fWiring.Editor(); editor && control)
            editor->FrameCtrlEnter(control->objectName());
    }
    void CtrlExit(TEditorFrame*, QWidget* control, TControlId) override
    {
        TPhraseEditor* editor = fWiring.Editor();
        if (!editor || !control)
            return;
        auto* edit = qobject_cast<QLineEdit*>(control);
        editor->FrameCtrlExit(control->objectName(), edit ? edit->text() : QString());
    }

private:
    TEditorWiring& fWiring;
};

TEditorWiring::TEditorWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TClipboard& clipboard,
                             TVdkSearch* search)
    : fLibrary(library)
    , fWindow(window)
    , fClipboard(clipboard)
    , fSearch(search)
    , fEvents(std::make_unique<TEvents>(*this))
    , fFileCommands(std::make_unique<TFileCommands>())
{
    fFileCommands->HiddenMode = [this] { return fWindow.Settings().ShowHidden(); };
    fFileCommands->UpdateFocusedNodeActions = [this] {
        if (fEditor)
            fEditor->UpdateFocusedNodeActions();
    };
    fFileCommands->ShowInFolder = [](const QString& path) {
        if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
            launcher->ShowInFolder(path);
    };
    fWindow.OnTreePanelBuilt = [this](QWidget* panel1) {
        if (!fEditor)
            return;
        fEditor->Build(panel1);
        AttachSearchSettings();
        TPhraseEditor* editor = fEditor.get();
        editor->AddCommand(TEditorAction::FolderProps, "FolderPropsAct", 0, QStringLiteral("P&roperties"),
                           [this, editor] { fFileCommands->FolderPropsActExecute(editor->LastSelected); });
        editor->AddCommand(TEditorAction::Pass, "PassAct", 0, QStringLiteral("&Password protection"),
                           [this, editor] { fFileCommands->PassActExecute(editor->LastSelected); });
    };
    fWindow.OnEditorOpening = [this] { return !fEditor || fEditor->EditPhrasesMenuClick(); };
    fWindow.OnEditorShown = [this] {
        if (fEditor)
            fEditor->EditorShown();
    };
    fWindow.OnAcceptEditorChanges = [this] { return !fEditor || fEditor->AcceptEditorChanges(); };
    fWindow.OnCancelEditor = [this] {
        if (fEditor)
            fEditor->CancelActExecute();
        else
            fWindow.hide();
    };
}

TEditorWiring::~TEditorWiring() = default;

namespace {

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
    QPointer<TQuickSearchPanel> panel = fEditor->SearchPanel;
    if (!panel)
        return;
    TVdkSettings& settings = fWindow.Settings();
    auto writing = std::make_shared<bool>(false);
    settings.Attach(TSettingsTarget::Search, [panel, writing](const TVdkSettings& s, TCfgId) {
        if (!panel || *writing)
            return;
        const TQuickSearchSettings now = ReadSearchSettings(s);
        if (!(now == panel->Settings()))
            panel->ApplySettings(now);
    });
    panel->OnSettingsChanged = [&settings, writing](const TQuickSearchSettings& now) {
        *writing = true;
        QString where;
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

TSingleItemFrameEvents& TEditorWiring::FrameEvents()
{
    return *fEvents;
}

void TEditorWiring::FramesBuilt(TDataFrames* frames)
{
    if (fEditor || !frames)
        return;
    fFrames = std::make_unique<TFrames>(*frames);
    fHost = std::make_unique<THost>(fWindow, fClipboard);
    fEditor = std::make_unique<TPhraseEditor>(fLibrary, *fFrames, *fHost, fSearch);
}
