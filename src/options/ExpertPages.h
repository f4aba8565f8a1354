// The auto-learn, expert and hidden pages of the options dialog.
#pragma once

#include "options/AppListRows.h"
#include "options/CharListEdit.h"
#include "options/OptionsRules.h"
#include "options/SettingsPage.h"

class QLineEdit;
class QPushButton;
class TAutolearnExpertTab;

class TAutolearnTab : public TSettingsPage {
    Q_OBJECT
public:
    // The sentence choices on the advanced page follow the words-versus-sentences bar.
    TAutolearnTab(IOptionsHost& host, TOptionsState& state, TAutolearnExpertTab& advanced);
    void LoadPage() override;

    QSlider* PrecisionBar;
    QLabel* PrecLbl1;
    QLabel* PrecLbl2;
    QCheckBox* AutoPrecCheck;
    QSlider* SvSBar;
    QCheckBox* ContextCheck;
    QLabel* MinALResLbl;
    TStdSpinEdit* MinALResLenEdit;
    QLabel* MinALResLbl2;
    QLabel* swDifLbl;
    TStdSpinEdit* swDifEdit;
    QLabel* swDifLbl2;

private:
    void AutoPrecCheckClick();
    void SvSBarChange();

    TAutolearnExpertTab& fAdvanced;
};

class TAutolearnExpertTab : public TSettingsPage {
    Q_OBJECT
public:
    TAutolearnExpertTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;

    // Clears the dictionary after asking; nothing when it holds no words.
    void ClearBtnClick();
    void UpdateSentenceChecks(bool enabled);

    QGroupBox* ALAdvGroup;
    QLabel* MaxLifeLbl;
    TStdSpinEdit* MaxLifeEdit;
    QPushButton* LearnBtn;
    QPushButton* RemwordsBtn;
    QPushButton* ClearBtn;
    QLineEdit* MailFolderEdit;
    QPushButton* MailFolderBtn;
    QCheckBox* SentenceBigCheck;
    QCheckBox* SentenceLetterCheck;
    QCheckBox* SentenceNumCheck;
    QCheckBox* SentenceSpecCheck;
    // The auto-learn application row: kept for its state, not shown.
    QGroupBox* AppsGroup;
    TAppListRow AppsRow;

private:
    void UpdateDictionaryButtons();
    void LearnBtnClick();
    void RemwordsBtnClick();
};

class TExpertTab : public TSettingsPage {
    Q_OBJECT
public:
    TExpertTab(IOptionsHost& host, TOptionsState& state);

    TCharListEdit* BeforeCharsEdit;
    TCharListEdit* AfterCharsEdit;
    QCheckBox* EnterCheck;
    TAppListRow AppsRow;

private:
    void CharsEditExit(TCharListEdit* edit, const char* property);
};

class TExpertOutputTab : public TSettingsPage {
    Q_OBJECT
public:
    TExpertOutputTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;
    void Translate() override;

    QRadioButton* ClbRadio;
    QRadioButton* KbkRadio;
    QCheckBox* AutoCheck;
    TStdSpinEdit* clbLenEdit;
    QLabel* useLbl2;
    QComboBox* MethodCombo;
    QCheckBox* ClbBackupCheck;
    TAppListRow AppsRow;
    QSlider* pdEdit;
    QLabel* DelayLbl2;
    QSlider* RichClbDelayEdit;
    QLabel* rcdLbl;
    QCheckBox* FFCheck;

protected:
    void DefaultPage() override;

private:
    void PasteMethodClicked(vdkopt::TPasteSender sender);
    void ShowPasteMethod();
    void UpdateDelayLabels();

    vdkopt::TPasteMethodState fPaste;
};

class TExpertMiscTab : public TSettingsPage {
    Q_OBJECT
public:
    TExpertMiscTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void SavePage() override;

    QComboBox* FormatCombo;
    QRadioButton* MailToRadio;
    QRadioButton* MAPIRadio;
    QRadioButton* OLRadio;
    QComboBox* TranslatorCombo;
    QLineEdit* TranslatorUrlEdit;
    QLineEdit* TranslatorKeyEdit;
    QLineEdit* ShortenerTokenEdit;
    QLineEdit* StatusConsumerKeyEdit;
    QLineEdit* StatusConsumerSecretEdit;
    QLineEdit* StatusAccessTokenEdit;
    QLineEdit* StatusAccessSecretEdit;

protected:
    void DefaultPage() override;

private:
    void FormatComboChange();

    QVariantList fLoadedFormat;
    QVariantList fLoadedMail;
};

class THiddenTab : public TSettingsPage {
    Q_OBJECT
public:
    THiddenTab(IOptionsHost& host, TOptionsState& state);

    QSlider* AlPopupDelayBar;
    QSlider* MvSBar;
    QLineEdit* PrefixEdit;
    QCheckBox* WatchCheck;
};
