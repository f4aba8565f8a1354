// The quick search below the phrase tree: a text or hotkey edit and the
// boxes of the searched fields and options. Half a second after the last
// change the whole library is searched; one hit is shown in the tree with its
// characters selected in the item's frame, several replace the tree by the
// list of hit items. It also shows and replaces hits for find and replace.
#pragma once

#include "controls/BubbleForms.h"
#include "tree/FindReplaceForm.h"
#include "tree/VdkSearch.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TExHotkeyEdit;
class TFindRepForm;
class TPhraseEditor;
class TVdkMainFile;

// The stored choices of the panel (section "Search").
struct TQuickSearchSettings {
    int MinCharSearch = 1;
    int SearchThresold = 100;
    // Description, autotext, phrase text, shortcuts.
    std::array<bool, 4> Kinds{true, false, false, false};
    int Visible = 0; // 0 hidden, 1 expanded, 2 compact
    bool Case = false, Whole = false, Exact = false;
    // The find-and-replace window's multi-line size.
    int FindDlgWidth = 483, FindDlgHeight = 277;
    bool operator==(const TQuickSearchSettings&) const = default;
};

// What the find-and-replace window asks of the editor.
class ISearchHitDisplay {
public:
    virtual ~ISearchHitDisplay() = default;
    // Selects the hit's item and the hit's characters in its frame; an empty hit ends the search.
    virtual void ProcSearchResult(const TSearchResult& R) = 0;
    // Shows the hit and replaces it in its item; true when the item took it.
    virtual bool ProcSearchResultReplace(const TSearchResult& R, const QString& rText, TExShortcut rKey) = 0;
    // Every hit of the running search at once, as one change of the library.
    virtual void ReplaceAll(const QString& rText, TExShortcut rKey, int& replaced, int& skipped) = 0;
    virtual TCustomVdkData* SelectedData() const = 0;
};

enum class TSearchVisibleMode { Hidden = 0, Expanded = 1, Compact = 2 };

class TQuickSearchPanel : public QWidget, public ISearchHitDisplay {
public:
    TQuickSearchPanel(TPhraseEditor& editor, TVdkSearch& search, TVdkMainFile& library, QWidget* parent);
    ~TQuickSearchPanel() override;

    QGroupBox* SearchGroup = nullptr;
    QLineEdit* FindEdit = nullptr;
    TExHotkeyEdit* HotkeyFindEdit = nullptr;
    QPushButton* FindClearBtn = nullptr;
    // Says so when the last search found nothing; hidden otherwise.
    QLabel* NoHitLbl = nullptr;
    QCheckBox* DescCheck = nullptr;
    QCheckBox* AutoCheck = nullptr;
    QCheckBox* TextCheck = nullptr;
    QCheckBox* ShortCheck = nullptr;
    QCheckBox* CaseCheck = nullptr;
    QCheckBox* WordCheck = nullptr;
    QCheckBox* ExactCheck = nullptr;
    QPushButton* FindDetBtn = nullptr; // on the button row under the tree
    QAction* FindDetAct = nullptr;     // Ctrl+F
    QAction* FindRepAct = nullptr;     // Ctrl+H
    QTimer* SearchDelayTimer = nullptr;
    QPointer<TPermanentBubbleDlg> SearchBubble;

    TVdkSearchTypes CurrentSearchType = 0;
    bool CurrentSearchCase = false, CurrentWholeWords = false, CurrentExact = false;
    bool CurrentFindAll() const { return fCurrentFindAll; }
    TSearchVisibleMode SearchVisible() const { return fSearchVisible; }

    // The stored choices in, and out after every change (the wiring keeps them).
    void ApplySettings(const TQuickSearchSettings& settings);
    TQuickSearchSettings Settings() const;
    std::function<void(const TQuickSearchSettings&)> OnSettingsChanged;

    void SetSearchVisible(TSearchVisibleMode mode);
    void UpdateSearchView();
    void UpdateSearchEdit();
    void SetFindAll(bool value);
    void UpdateSearchBubble();
    void SearchDelayTimerTimer();
    // Both search edits emptied and the search run at once.
    void ClearSearch();
    void FindDetBtnClick();
    void FindDetActExecute();
    // Ctrl+F held on the button: the whole library; else the selected item.
    void OpenFindReplace(TCustomVdkData* item);
    TFindRepForm* FindRepForm() const { return fFindRep; }
    // A key combination caught while the editor is active: false when no
    // search edit took it.
    bool DispatchEditorHotkey(TExShortcut hotkey);

    void ProcSearchResult(const TSearchResult& R) override;
    bool ProcSearchResultReplace(const TSearchResult& R, const QString& rText, TExShortcut rKey) override;
    void ReplaceAll(const QString& rText, TExShortcut rKey, int& replaced, int& skipped) override;
    TCustomVdkData* SelectedData() const override;
    void ClearSearchSel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KindClicked(QCheckBox* box);
    void OptionsChanged();
    void ClearFrameSelections();
    void SelectHitInFrame(const TSearchResult& R);
    void Changed();

    TPhraseEditor& fEditor;
    TVdkSearch& fSearch;
    TVdkMainFile& fLibrary;
    QPointer<TFindRepForm> fFindRep;
    TQuickSearchSettings fSettings;
    TSearchVisibleMode fSearchVisible = TSearchVisibleMode::Hidden;
    bool fCurrentFindAll = false;
    bool fApplying = false;
};
