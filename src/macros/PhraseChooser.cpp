/*
 * Finds the one phrase a command works on, without asking where it can and through a popup
 * otherwise. ChoosePhrase first tries a pick by number or at random, then a single entry that
 * needs no question, and only then fills a menu through AddChooserMenuItem and has the host show
 * it. The node is the return value; text and error are left in LastMacroResult and LastMacroError,
 * and delay is rewritten for the caller.
 */
#include "macros/PhraseChooser.h"

#include "controls/ExPopupMenu.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"

#include <memory>

namespace vdk {

QString GetPhraseTextByFormat(TCustomVdkData* data, quint8 format)
{
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(data)) {
        switch (format) {
        case 1:
            return phrase->RichText();
        case 3:
            return phrase->HTMLText();
        default:
            return phrase->PlainText();
        }
    }
    if (auto* variable = dynamic_cast<TVdkVariable*>(data))
        return QString::number(variable->Value());
    return {};
}

// Folders go behind the rows already present, phrases in front of them when atFront is set. A
// folder hidden from popups drops its whole subtree, since the return comes before the recursion.
void AddChooserMenuItem(TCustomVdkData* data, TExMenuItem* parent, bool atFront)
{
    if (!data || !parent)
        return;
    TCustomVdkFolder* folder = data->AsFolder();
    if (folder && !folder->ShowInPopup())
        return;
    // NewExMenuItem doubles "&", so the row shows the description as it is.
    TExMenuItem* row = NewExMenuItem(0, data->Description(), false, false, true, vdkcolor::clMenu, nullptr, data,
                                     nullptr, nullptr);
    if (folder || !atFront)
        parent->Add(row);
    else
        parent->InsertAfter(nullptr, row);
    if (folder)
        for (int i = 0; i < folder->Count(); ++i)
            AddChooserMenuItem(folder->Child(i), row, false);
}

void TPhraseChooser::ApplySettings(TExPopupMenu& menu) const
{
    fLook.PaintOn(menu, TPopupAppearance::NoInfoPanel);
    fLook.PaintHintsOn(menu);
    menu.SetMaxCaptionLength(fLook.MaxCaptionLength);
}

TCustomVdkData* TPhraseChooser::ChoosePhrase(int& delay, const QList<TCustomVdkData*>& list, quint8 format,
                                             const std::function<void(TExPopupMenu&)>& onMenu, bool checkAutoPaste,
                                             int item, quintptr targetWindow)
{
    LastMacroResult.clear();
    if (list.isEmpty()) {
        delay = 0;
        LastMacroError = chNothingMatched;
        return nullptr;
    }
    const bool realChoice = list.size() > 1 || list.front()->IsFolder();
    if ((item == -2 || item > 0) && realChoice) {
        delay = 0;
        // A number past the end means the last entry, and the same number is used again inside a
        // folder: item 2 on a folder with one child gives qMin(2, 1) - 1 = 0, that child.
        const auto pick = [&](int count) {
            return item == -2 ? fHost.RandomIndex(count) : qMin(item, count) - 1;
        };
        TCustomVdkData* node = list.at(pick(int(list.size())));
        if (TCustomVdkFolder* folder = node->AsFolder())
            node = folder->Count() > 0 ? folder->Child(pick(folder->Count())) : nullptr;
        if (node && !node->IsFolder())
            return node;
        // A pick that ends on a folder or in an empty one matched nothing; an
        // error left from an earlier command must not stand for it.
        LastMacroError = chNothingMatched;
        return nullptr;
    }
    auto* single = dynamic_cast<TVdkData*>(list.front());
    const bool ask = realChoice || (checkAutoPaste && single && !single->AutoPaste());
    if (!ask) {
        LastMacroResult = GetPhraseTextByFormat(list.front(), format);
        delay = 0;
        return list.front();
    }

    // The incoming delay is spent before the popup opens; the caller gets the paste delay in its
    // place.
    fHost.Wait(delay);
    delay = fHost.PopupPasteDelay();
    // Paired with MacroWindowHide below, so no path between the two may return early.
    fHost.MacroWindowShow();
    auto menu = std::make_unique<TExPopupMenu>();
    ApplySettings(*menu);
    if (onMenu)
        onMenu(*menu);
    // A lone folder is opened out: its children become the top rows instead of one submenu.
    if (list.size() == 1 && list.front()->IsFolder()) {
        TCustomVdkFolder* folder = list.front()->AsFolder();
        for (int i = 0; i < folder->Count(); ++i)
            AddChooserMenuItem(folder->Child(i), menu->Items(), false);
    } else {
        for (TCustomVdkData* entry : list)
            AddChooserMenuItem(entry, menu->Items(), true);
    }
    TCustomVdkData* chosen = nullptr;
    if (menu->Items()->ChildCount() == 0) {
        LastMacroError = chEmptyMenu;
    } else {
        // The caret is asked for only after the target was brought to the front and 30 ms have
        // passed.
        fHost.BringToFront(targetWindow);
        fHost.Wait(30);
        TExMenuItem* row = fHost.ShowModal(*menu, fHost.CaretPoint(targetWindow));
        chosen = row ? static_cast<TCustomVdkData*>(row->Data) : nullptr;
        if (chosen && !chosen->IsFolder()) {
            LastMacroResult = GetPhraseTextByFormat(chosen, format);
        } else {
            chosen = nullptr;
            LastMacroError = chCanceled;
        }
    }
    // chosen points to the phrase data, not into the menu, so it stays usable after the rows are
    // gone.
    menu.reset();
    fHost.MacroWindowHide();
    return chosen;
}

} // namespace vdk
