#include "app/EditorWiring.h"

#include "editors/EditorFrame.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"

#include <QLineEdit>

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
{
    fWindow.OnTreePanelBuilt = [this](QWidget* panel1) {
        if (!fEditor)
            return;
        fEditor->Build(panel1);
        AttachSearchSettings();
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

// The quick search starts as the configuration left it and keeps it up to date.
void TEditorWiring::AttachSearchSettings()
{
    TQuickSearchPanel* panel = fEditor->SearchPanel;
    if (!panel)
        return;
    TVdkSettings& settings = fWindow.Settings();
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
    panel->ApplySettings(s);
    panel->OnSettingsChanged = [&settings](const TQuickSearchSettings& now) {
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
