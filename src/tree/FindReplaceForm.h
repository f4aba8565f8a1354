// The find-and-replace window: searches one item or a folder for a text in
// descriptions, abbreviations and phrase texts, or for a hotkey, shows each
// hit in the editor and replaces hits one at a time or all at once. It stays
// open beside the editor and drives the program's one search.
#pragma once

#include "tree/VdkSearch.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class ISearchHitDisplay;
class TExHotkeyEdit;

enum class TUIMode { uiSingle = 0, uiMultiple = 1 };

class TFindRepForm : public QDialog {
public:
    TFindRepForm(TVdkSearch& search, ISearchHitDisplay& display, QWidget* parent = nullptr);

    QGroupBox* SearchGroup;
    QCheckBox* DescCheck;
    QCheckBox* AutoCheck;
    QCheckBox* TextCheck;
    QCheckBox* ShortCheck;
    QLabel* FindLbl;
    QPlainTextEdit* FindEdit;
    TExHotkeyEdit* HotkeyFindEdit;
    QLabel* RepLbl;
    QPlainTextEdit* RepEdit;
    TExHotkeyEdit* HotkeyRepEdit;
    QGroupBox* OptGroup;
    QCheckBox* CaseCheck;
    QCheckBox* WordCheck;
    QCheckBox* ExactCheck;
    QCheckBox* RecurseCheck;
    QPushButton* FindBtn;
    QPushButton* FindPrevBtn;
    QPushButton* RepBtn;
    QPushButton* RepAllBtn;
    QPushButton* CloseBtn;
    QPushButton* HelpBtn;
    QTimer* Timer;

    TCustomVdkData* curData = nullptr;
    TSearchResult curRes;
    TUIMode UIMode() const { return fUIMode; }
    int MLWidth = 483, MLHeight = 277;
    // The multi-line size to keep for the next run; called on closing.
    std::function<void(int width, int height)> OnSizeChanged;
    // Text on the clipboard offered as the find text; unset: none.
    std::function<QString()> ClipboardText;

    // Opens for item (unless already shown), non-modal; nothing without an item.
    void Open(TCustomVdkData* item);
    void DoHotkey(TExShortcut hotkey);
    // The item went away: the window forgets it.
    void ForgetItem(TCustomVdkData* item);

    void FindBtnClick();
    void FindPrevBtnClick();
    void RepBtnClick();
    void RepAllBtnClick();
    void UpdateButtons();
    TVdkSearchTypes GetSearchTypes();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KindClicked(QCheckBox* box);
    void FindEditChange();
    void SetUIMode(TUIMode mode);
    bool CanSearch();
    bool CanChangeData() const;
    bool FindDiffersFromReplace() const;
    QString FindText() const;
    QString ReplaceText() const;
    bool StartSearch();
    QString Text(int id) const;

    TVdkSearch& fSearch;
    ISearchHitDisplay& fDisplay;
    TUIMode fUIMode = TUIMode::uiSingle;
    bool fArranging = false;
};
