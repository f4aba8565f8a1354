// The general pages of the options dialog: features, program hotkeys,
// dialogs and language, sounds, synchronisation and backups, network.
#pragma once

#include "options/Autostart.h"
#include "options/SettingsPage.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TExHotkeyEdit;

class TFeaturesTab : public TSettingsPage {
    Q_OBJECT
public:
    TFeaturesTab(IOptionsHost& host, TOptionsState& state, TAutostart& autostart);
    void LoadPage() override;
    void SavePage() override;

    QCheckBox* DoCCCheck;
    QCheckBox* DoLUPCheck;
    QCheckBox* DoAutoLearnCheck;
    QCheckBox* NoCapsCheck;
    QCheckBox* CorrectCheck;
    QCheckBox* DoStatsCheck;
    QCheckBox* AutoSkipCheck;
    QCheckBox* DoLSCheck;
    QGroupBox* StartupGroup;
    QCheckBox* StartCheck;

signals:
    // The user switched auto-learning off: its dictionary may go.
    void AutoLearnSwitchedOff();
    // Auto-learning was switched: its pages come or go.
    void PagesChanged();

private:
    void DoAutoLearnCheckClick();
    void CorrectCheckClick();

    TAutostart& fAutostart;
};

class THotkeysTab : public TSettingsPage {
    Q_OBJECT
public:
    THotkeysTab(IOptionsHost& host, TOptionsState& state);

    TExHotkeyEdit* NewPhraseHotkeyEdit;
    TExHotkeyEdit* LastUsedEdit;
    TExHotkeyEdit* OpenSetHKEdit;
    TExHotkeyEdit* EnDisAppHKEdit;
    TExHotkeyEdit* TrayPopupHKEdit;
};

class TDialogsTab : public TSettingsPage {
    Q_OBJECT
public:
    TDialogsTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;
    void Translate() override;

    QCheckBox* showDelDlgCheck;
    QPushButton* ShowAllBtn;
    QCheckBox* BubbleCheck;
    QCheckBox* MinWndCheck;
    QRadioButton* ESCCancelRadio;
    QRadioButton* ESCOkRadio;
    QComboBox* LangCombo;

signals:
    // The interface language changed: the dialog translates itself.
    void LanguageChanged();

protected:
    void DefaultPage() override;

private:
    void ShowAllBtnClick();
    void LangComboChange();

    bool fSkipLang = false;
};

class TSoundsTab : public TSettingsPage {
    Q_OBJECT
public:
    TSoundsTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;

    std::array<QCheckBox*, 5> SoundCheck;
    std::array<QPushButton*, 5> BrowseSoundBtn;
    std::array<QToolButton*, 5> PlayBtn;
    std::array<QLabel*, 5> SoundFileLbl; // the chosen file's name
    QLabel* SoundStatusLbl;              // says when ▶ cannot be heard

protected:
    void DefaultPage() override;

private:
    void SoundCheckClick(int index);
    void BrowseSoundBtnClick(int index);
    void UpdatePlayButtons();

    std::array<QString, 5> fNewSoundFiles;
};

class TSyncTab : public TSettingsPage {
    Q_OBJECT
public:
    TSyncTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;

    QGroupBox* SyncGroup;
    QCheckBox* AutoSyncCheck;
    QRadioButton* SyncBtn;
    QRadioButton* RightBtn;
    QCheckBox* sqlCacheCheck;
    QGroupBox* BackupGroup;
    QCheckBox* BackupCheck;
    TStdSpinEdit* BackupCountEdit;
    QLabel* BackupPathLbl;
    QLineEdit* BackupEdit;
    QPushButton* BrowseBackupBtn;
    QPushButton* DropBoxScanBtn;

protected:
    void DefaultPage() override;

private:
    void AutoSyncCheckClick();
    void RightBtnClick();
    void BackupCheckClick();
    void BrowseBackupBtnClick();

    QVariantList fLoadedSync;
};

class TNetworkTab : public TSettingsPage {
    Q_OBJECT
public:
    TNetworkTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;

    // The update check reports back.
    void UpdateCheckFinished();
    // The user's own proxy values back in the fields, before they are saved.
    void ShowOwnProxy() { ShowSystemProxy(false); }
    // The update mode when the dialog opened; Cancel puts it back.
    int OldUpdates() const { return fOldUpdates; }

    QCheckBox* DoNetworkCheck;
    QLabel* UDPLbl;
    TStdSpinEdit* UDPEdit;
    QPushButton* FindUDPBtn;
    QLabel* sUDPLbl;
    TStdSpinEdit* sUDPEdit;
    QLabel* SamePortLbl;
    QRadioButton* NoProxyRadio;
    QRadioButton* ManualProxyRadio;
    QRadioButton* IEProxyRadio;
    QLabel* ProxyServLbl;
    QLineEdit* ProxyServEdit;
    QLabel* ProxyPortLbl;
    TStdSpinEdit* ProxyPortEdit;
    QLabel* UsrLbl;
    QLineEdit* UsrEdit;
    QLabel* PassLbl;
    QLineEdit* PassEdit;
    QComboBox* UpdatesCombo;
    QPushButton* CheckBtn;
    // Shown instead of a mode while no update service is set up.
    QLabel* NoUpdateServiceLbl;

protected:
    void DefaultPage() override;

private:
    void DoNetworkCheckClick();
    void LayoutNetworkGroup();
    void FindUDPBtnClick();
    void ProxyRadioClick();
    void ShowSystemProxy(bool show);
    void CheckBtnClick();

    int fOldUpdates = 1;
    bool fHasUpdateService = false;
    // The four proxy fields show the system's proxy while its radio is checked;
    // the user's own values wait here and are what OK keeps.
    bool fShowsSystemProxy = false;
    std::array<QVariant, 4> fOwnProxyValues;
    QVariantList fLoadedProxy;
};
