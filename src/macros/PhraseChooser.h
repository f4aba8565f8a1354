// The choice of one phrase among several for the insert and parse commands:
// picked by number or at random without asking, or by the user in a popup at
// the target's text cursor. Also the text of a phrase in the format a command asks for.
#pragma once

#include "controls/ExMenuItem.h"
#include "controls/PopupAppearance.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <functional>

class TCustomVdkData;
class TExPopupMenu;

namespace vdk {

// What the chooser needs of the program around it.
class IPhraseChooserHost {
public:
    virtual ~IPhraseChooserHost() = default;
    // How long the insertion waits after the chooser closed, in milliseconds.
    virtual int PopupPasteDelay() const = 0;
    // A macro window opens or closes: the keyboard block is lifted meanwhile.
    virtual void MacroWindowShow() = 0;
    virtual void MacroWindowHide() = 0;
    virtual void Wait(int ms) = 0;
    virtual void BringToFront(quintptr target) = 0;
    // The bottom-right corner of the target's text cursor, on the screen.
    virtual QPoint CaretPoint(quintptr target) = 0;
    // Shows the menu until the user chooses (the chosen row) or cancels (nil).
    virtual TExMenuItem* ShowModal(TExPopupMenu& menu, const QPoint& at) = 0;
    // A uniform index below count.
    virtual int RandomIndex(int count) = 0;
};

// Errors of a choice, as the macro commands report them.
enum : int { chNothingMatched = 1164, chEmptyMenu = 1161, chCanceled = 1163 };

// Format 1 the rich text, 3 the HTML, any other the plain text of a phrase; a
// counter's value in decimal; empty for other nodes.
QString GetPhraseTextByFormat(TCustomVdkData* data, quint8 format);

// Adds a node's row under parent ("&" shown as itself); a folder left out of
// popups gets none, a folder's children follow below its row.
void AddChooserMenuItem(TCustomVdkData* data, TExMenuItem* parent, bool atFront);

class TPhraseChooser {
public:
    explicit TPhraseChooser(IPhraseChooserHost& host) : fHost(host) {}

    // Item -2 picks at random, n > 0 picks entry n (one level into a folder);
    // otherwise the user chooses when there is a real choice or, with
    // checkAutoPaste, a single phrase that does not paste by itself. Nil for
    // none, with LastMacroError saying why.
    TCustomVdkData* ChoosePhrase(int& delay, const QList<TCustomVdkData*>& list, quint8 format,
                                 const std::function<void(TExPopupMenu&)>& onMenu, bool checkAutoPaste, int item,
                                 quintptr targetWindow);

    QString LastMacroResult;
    int LastMacroError = 0;

    // The look every popup shares, handed over when the settings change.
    void SetLook(const TPopupAppearance& look) { fLook = look; }
    const TPopupAppearance& Look() const { return fLook; }

private:
    void ApplySettings(TExPopupMenu& menu) const;
    IPhraseChooserHost& fHost;
    TPopupAppearance fLook;
};

} // namespace vdk
