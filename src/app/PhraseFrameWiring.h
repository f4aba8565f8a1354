// The phrase editor frame's view of the running program: the editor view
// settings (gutter, special characters, memo font size) reach the frame and
// follow every change; the frame's gutter toggle and document fit change the setting.
#pragma once

#include "editors/PhraseFrame.h"

#include <functional>

class TTEPhraseFrame;
class TVdkSettings;

class TPhraseFrameWiring : public TDefaultPhraseFrameHost {
public:
    explicit TPhraseFrameWiring(TVdkSettings& settings) : fSettings(settings) {}

    void Attach(TPhraseFrame* frame);
    // The TextExpander snippet frame shares the macro menus, dialogs, jumps and the memo font size.
    void AttachSnippetFrame(TTEPhraseFrame* frame);
    void ApplySettings();
    void ToggleGutter() override;
    // Stored, and so applied to the frame and the window's View menu.
    void DocumentFitChosen(bool fit) override;
    void UpdatePhrasePopup(int mode, TCustomVdkData* data) override
    {
        if (OnUpdatePhrasePopup)
            OnUpdatePhrasePopup(mode, data);
    }
    // The editor window's menus follow the page shown.
    std::function<void(int mode, TCustomVdkData* data)> OnUpdatePhrasePopup;
    void SelectItemByAutotext(const QString& autotext) override
    {
        if (OnSelectItemByAutotext)
            OnSelectItemByAutotext(autotext);
    }
    // The frame's and the window's macro menus: with "-hidden" every command.
    void BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                        const std::function<void(int)>& onLdap) override;
    // A double click on an insert macro's abbreviation follows it in the editor.
    std::function<void(const QString& autotext)> OnSelectItemByAutotext;
    // What the user wrote here in a phrase is theirs (the macros it may run).
    void PhraseWrittenHere(TVdkPhrase& phrase, const QStringList& before) override
    {
        if (OnPhraseWrittenHere)
            OnPhraseWrittenHere(phrase, before);
    }
    std::function<void(TVdkPhrase& phrase, const QStringList& before)> OnPhraseWrittenHere;

private:
    TVdkSettings& fSettings;
    TPhraseFrame* fFrame = nullptr;
    TTEPhraseFrame* fSnippetFrame = nullptr;
};
