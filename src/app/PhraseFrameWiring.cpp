/*
 * Joins up to two editor frames to the view settings. Attaching a frame makes this object its host
 * and applies the settings at once. The gutter toggle and the fit choice only write the setting,
 * so ApplySettings has to run afterwards for the frames to show it.
 */
#include "app/PhraseFrameWiring.h"

#include "editors/TEFrames.h"
#include "macros/dialogs/MacroMenu.h"

#include "shell/Settings.h"

void TPhraseFrameWiring::Attach(TPhraseFrame* frame)
{
    // Stored before the null check: attaching null makes ApplySettings pass the frame over.
    fFrame = frame;
    if (!frame)
        return;
    frame->Host = this;
    frame->SetEditHTML(true);
    ApplySettings();
}

void TPhraseFrameWiring::AttachSnippetFrame(TTEPhraseFrame* frame)
{
    fSnippetFrame = frame;
    if (!frame)
        return;
    frame->Host = this;
    ApplySettings();
}

void TPhraseFrameWiring::ApplySettings()
{
    // Either frame may be absent, so the snippet frame is served before the return for a missing
    // phrase frame.
    if (fSnippetFrame) {
        QFont font = fSnippetFrame->Memo->font();
        font.setPointSize(fSettings.EditorFontSize());
        fSnippetFrame->Memo->setFont(font);
        fSnippetFrame->SetWordWrap(fSettings.doWrap());
        fSnippetFrame->SetSyntaxHighlighting(fSettings.doSyn());
    }
    if (!fFrame)
        return;
    fFrame->ApplyMemoFontSize(fSettings.EditorFontSize());
    fFrame->Memo->SetGutterVisible(fSettings.doGutter());
    fFrame->SetShowSpecialChars(fSettings.doShowChars());
    fFrame->SetWordWrap(fSettings.doWrap());
    fFrame->SetSyntaxHighlighting(fSettings.doSyn());
    // Any other stored mode shows the document at its own size, as the default does.
    if (const bool fit = fSettings.FitMode() == smScale; fit != fFrame->DocumentFit())
        fFrame->SetDocumentFit(fit);
}

void TPhraseFrameWiring::ToggleGutter()
{
    fSettings.SetdoGutter(!fSettings.doGutter());
}

void TPhraseFrameWiring::DocumentFitChosen(bool fit)
{
    fSettings.SetFitMode(fit ? smScale : smClip);
}

void TPhraseFrameWiring::BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                                        const std::function<void(int)>& onLdap)
{
    // A kinds value of 0 asks for all macro kinds, not for an empty menu.
    vdkmacro::BuildMacroMenu(menu, kinds ? kinds : vdkmacro::kAllMacroKinds, {onCommand, onLdap},
                             fSettings.ShowHidden());
}
