// The options dialog: a tree of pages on the left, one page of controls at a
// time on the right. It keeps no settings of its own: LoadSettings copies the
// program's values into the pages and SaveSettings writes back only what the
// user changed, so opening and confirming it leaves config.xml as it was.
#pragma once

#include "options/Autostart.h"
#include "options/OptionsRules.h"
#include "options/SettingsPage.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class IOptionsHost;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class TAppListRows;
class TAutolearnExpertTab;
class TAutolearnTab;
class TDialogsTab;
class TExpertMiscTab;
class TExpertOutputTab;
class TExpertTab;
class TFeaturesTab;
class THiddenTab;
class THotkeysTab;
class TNetworkTab;
class TPopupColorsTab;
class TPopupHotkeysTab;
class TPopupTab;
class TQuickSearchTab;
class TSoundsTab;
class TSyncTab;

class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(IOptionsHost& host, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // Fills the controls, shows the dialog modally through the dialog service
    // and, on OK, writes back what changed. False after Cancel or the close
    // box, and when the dialog is open already.
    bool Execute();
    bool Executing() const { return fExecuting; }

    void LoadSettings();
    void SaveSettings();
    void Translate();
    void BuildOptionsTree();
    // Shows the page when the tree has a node for it.
    void SelectPageNode(int page);
    int ActivePage() const;
    // The page shown at the next opening; tab numbers 0, 9, 10, 11, 14, 15.
    void SetSwitchToTabIndex(int tabIndex);
    int SwitchToTab() const { return fSwitchToTab; }
    void PrepareBubbleHelp(int bubbleHelp, int tab);
    void ShowHelpHint();
    // The prepared balloon's control and text (none: empty and -1).
    QString BubbleControl() const;
    int BubbleTextInd() const { return fBubbleTextInd; }

    // The Defaults button: asks whether for this page or all, then resets.
    void DefBtnClick();
    void DefaultPage(int page);

    // Add or delete the start-up entry shared by all users; only an
    // administrator's process can, anyone else is told it is not available.
    void AddShortcutBtnClick();
    void DelShortcutBtnClick();

    // The update check reports back: 1 download failed, 2 bad signature.
    void UpdateCheckFailed(int kind);
    void UpdateCheckFinished();

    // Run once, 500 ms after the dialog was shown (the word-list editor).
    std::function<void()> DoAct;
    // Popup colours, style or font changed during this opening.
    bool ColorsChanged = false;
    // Where the start-with-the-desktop entry lives.
    TAutostart Autostart;

    // The pages, in page-index order.
    TSettingsPage* Page(int page) const { return fPageWidgets[size_t(page)]; }
    TFeaturesTab& Features() const { return *fFeatures; }
    THotkeysTab& Hotkeys() const { return *fHotkeys; }
    TDialogsTab& Dialogs() const { return *fDialogs; }
    TSoundsTab& Sounds() const { return *fSounds; }
    TSyncTab& Sync() const { return *fSync; }
    TNetworkTab& Network() const { return *fNetwork; }
    TPopupTab& Popup() const { return *fPopup; }
    TPopupColorsTab& PopupColors() const { return *fPopupColors; }
    TPopupHotkeysTab& PopupHotkeys() const { return *fPopupHotkeys; }
    TQuickSearchTab& QuickSearch() const { return *fQuickSearch; }
    TAutolearnTab& Autolearn() const { return *fAutolearn; }
    TAutolearnExpertTab& AutolearnExpert() const { return *fAutolearnExpert; }
    TExpertTab& Expert() const { return *fExpert; }
    TExpertOutputTab& ExpertOutput() const { return *fExpertOutput; }
    TExpertMiscTab& ExpertMisc() const { return *fExpertMisc; }
    THiddenTab& Hidden() const { return *fHidden; }

    QTreeWidget* OptionsTree = nullptr;
    QPushButton* DefBtn = nullptr;

private:
    void ShowPreparedBubble();

    IOptionsHost& fHost;
    TOptionsState fState;
    QStackedWidget* fPages = nullptr;
    TFeaturesTab* fFeatures;
    THotkeysTab* fHotkeys;
    TDialogsTab* fDialogs;
    TSoundsTab* fSounds;
    TSyncTab* fSync;
    TNetworkTab* fNetwork;
    TQuickSearchTab* fQuickSearch;
    TPopupTab* fPopup;
    TPopupColorsTab* fPopupColors;
    TPopupHotkeysTab* fPopupHotkeys;
    TAutolearnExpertTab* fAutolearnExpert;
    TAutolearnTab* fAutolearn;
    TExpertTab* fExpert;
    TExpertOutputTab* fExpertOutput;
    TExpertMiscTab* fExpertMisc;
    THiddenTab* fHidden;
    std::array<TSettingsPage*, vdkopt::pgCount> fPageWidgets{};
    TAppListRows* fAppRows = nullptr;
    QTimer* fBubbleTimer = nullptr;

    int fSwitchToTab = vdkopt::pgFeatures;
    bool fExecuting = false;
    QPointer<QWidget> fBubbleCtrl;
    int fBubbleTextInd = -1;
};
