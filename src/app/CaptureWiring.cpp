#include "app/CaptureWiring.h"

#include "controls/VdkDialogs.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/TypedTextMirror.h"
#include "platform/Clipboard.h"
#include "platform/KeyboardHook.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseCapture.h"
#include "tree/PhraseEditor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// Set-1 scan codes of the copy shortcut.
constexpr quint16 kScanCtrl = 29, kScanC = 46;
// How long the target may take to answer the copy before we call the selection empty.
constexpr int kCopyAnswerMs = 1500;

} // namespace

class TCaptureWiring::THost : public INewPhraseHost {
public:
    THost(TvdkMWnd4& window, vdk::TExpansionEngine& expansion, vdk::TKeyboardHookLink& hookLink,
          std::function<TPhraseEditor*()> editor, std::function<bool(QString&, QString&)> editApps)
        : fWindow(window)
        , fExpansion(expansion)
        , fHookLink(hookLink)
        , fEditor(std::move(editor))
        , fEditApps(std::move(editApps))
    {
    }
    bool CaptureAllowed() override { return !fHookLink.IsDisabled() && !fHookLink.fisPasting; }
    TCapturedContent CopyTargetSelection() override
    {
        TCapturedContent content;
        vdk::TClipboardServices* clipboard = vdk::ClipboardServices();
        if (!clipboard)
            return content;
        const quint64 before = [&] {
            // The user's keys are held back from the moment the target is
            // brought forward until it has answered the copy: a key typed
            // meanwhile would replace the selection or mix with our Ctrl+C.
            // Released in every case, also when something on the way throws.
            struct TBlock {
                vdk::TKeyboardHookLink& link;
                explicit TBlock(vdk::TKeyboardHookLink& l) : link(l) { link.PostToHook(vdk::WM_BLOCKKEYBORD, 1); }
                ~TBlock() { link.PostToHook(vdk::WM_BLOCKKEYBORD, 0); }
            } block(fHookLink);
            const vdk::TWindowId target = fExpansion.Mirror().GetWndBeforePopup();
            if (target)
                vdk::ActivateTargetWindow(target, 70, false, true, false);
            fHookLink.WaitHookBlockState(true);
            // The hotkey's own modifiers, still held, would turn Ctrl+C into another combination.
            vdk::ReleaseModifierKeys();
            if (clipboard->ClipboardBackup)
                clipboard->SaveClipboard(false);
            const quint64 start = clipboard->Clipboard().ChangeCount();
            {
                vdk::TOutputRun run;
                vdk::SendScanKey(0, kScanCtrl, true, vdk::SyntheticInputMarker);
                vdk::SendScanKey(0, kScanC, true, vdk::SyntheticInputMarker);
                vdk::SendScanKey(0, kScanCtrl, false, vdk::SyntheticInputMarker);
                vdk::SendScanKey(0, kScanC, false, vdk::SyntheticInputMarker);
            }
            // The target answers the copy from its own event loop; an unchanged
            // clipboard after the deadline means nothing was selected.
            const QDeadlineTimer deadline(kCopyAnswerMs);
            while (clipboard->Clipboard().ChangeCount() == start && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return start;
        }();
        if (clipboard->Clipboard().ChangeCount() != before && clipboard->WaitForClipboard()) {
            clipboard->GetDataFromClipboard(content.Plain, content.RTF, content.HTML, content.PictureExt, true, true,
                                            &content.Picture, &content.Document);
            // The selection was copied for the new phrase only: the user's
            // clipboard comes back over it, as after a paste.
            clipboard->AdoptCopy();
        }
        if (clipboard->ClipboardBackup)
            clipboard->RestoreClipboardLater(false);
        return content;
    }
    void RestoreTargetFocus() override
    {
        if (const vdk::TWindowId target = fExpansion.Mirror().GetWndBeforePopup())
            vdk::ActivateTargetWindow(target, 0, false, true, false);
    }
    void ShowBalloon(const QString& text, int kind, int timeout) override { fWindow.ShowBalloon(text, kind, timeout); }
    void SelectItem(TCustomVdkData* item) override
    {
        if (TPhraseEditor* editor = fEditor(); editor && fWindow.isVisible())
            editor->SelectItem(item);
    }
    void OpenEditor() override { fWindow.OpenMain(); }
    int MaxDescLength() override { return fWindow.Settings().maxDescLength(); }
    bool ShowInsertDialog() override { return ::IsHintEnabled(0); }
    bool SimpleMode() override { return fWindow.Settings().SimpleMode(); }
    int LastFormat() override { return fWindow.Settings().LastFormat(); }
    void SetLastFormat(int format) override { fWindow.Settings().SetLastFormat(format); }
    bool DoLastUsedFormat() override { return fWindow.Settings().DoLastUsedFormat(); }
    int LastFocusedControl() override { return fWindow.Settings().LastNewPhraseFocusedControl(); }
    void SetLastFocusedControl(int control) override { fWindow.Settings().SetLastNewPhraseFocusedControl(control); }
    bool RegExAllowed() override { return fWindow.Settings().ShowHidden() || fWindow.Settings().DoRegEx(); }
    bool EditAppLists(QString& allowed, QString& declined) override
    {
        return fEditApps && fEditApps(allowed, declined);
    }
    bool SwitchMode(bool& simple) override
    {
        simple = !fWindow.Settings().SimpleMode();
        fWindow.Settings().SetSimpleMode(simple);
        return true;
    }

private:
    TvdkMWnd4& fWindow;
    vdk::TExpansionEngine& fExpansion;
    vdk::TKeyboardHookLink& fHookLink;
    std::function<TPhraseEditor*()> fEditor;
    std::function<bool(QString&, QString&)> fEditApps;
};

TCaptureWiring::TCaptureWiring(TVdkMainFile& library, TvdkMWnd4& window, vdk::TExpansionEngine& expansion,
                               vdk::TKeyboardHookLink& hookLink, std::function<TPhraseEditor*()> editor,
                               std::function<bool(QString& allowed, QString& declined)> editApps)
    : fLibrary(library)
    , fHost(std::make_unique<THost>(window, expansion, hookLink, std::move(editor), std::move(editApps)))
    , fCapture(std::make_unique<TNewPhraseCapture>(library, *fHost))
{
}

TCaptureWiring::~TCaptureWiring() = default;

void TCaptureWiring::NewPhraseFromTargetSelection()
{
    // The main phrase file takes the phrase, unless it may not be changed.
    if (fLibrary.MainFileReadOnly())
        return;
    fCapture->NewPhraseFromTargetSelection(nullptr);
}
