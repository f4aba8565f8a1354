#include "app/PhraseFrameWiring.h"

#include "macros/dialogs/MacroMenu.h"

#include "shell/Settings.h"

void TPhraseFrameWiring::Attach(TPhraseFrame* frame)
{
    fFrame = frame;
    if (!frame)
        return;
    frame->Host = this;
    frame->SetEditHTML(true);
    ApplySettings();
}

void TPhraseFrameWiring::ApplySettings()
{
    if (!fFrame)
        return;
    fFrame->ApplyMemoFontSize(fSettings.EditorFontSize());
    fFrame->Memo->SetGutterVisible(fSettings.doGutter());
    fFrame->SetShowSpecialChars(fSettings.doShowChars());
}

void TPhraseFrameWiring::ToggleGutter()
{
    fSettings.SetdoGutter(!fSettings.doGutter());
}

void TPhraseFrameWiring::BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                                        const std::function<void(int)>& onLdap)
{
    vdkmacro::BuildMacroMenu(menu, kinds ? kinds : vdkmacro::kAllMacroKinds, {onCommand, onLdap},
                             fSettings.ShowHidden());
}
