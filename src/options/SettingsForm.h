// The options dialog: a tree of pages on the left, one page of controls at a
// time on the right. It keeps no settings of its own: LoadSettings copies the
// program's values into the controls and SaveSettings writes back only what
// the user changed, so opening and confirming it leaves config.xml as it was.
#pragma once

#include "options/Autostart.h"
#include "options/OptionsRules.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <array>
#include <functional>
#include <initializer_list>

class IOptionsHost;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TPopupPreview;

class TSettingsForm : public QDialog {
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

    QWidget* Control(const QString& objectName) const;
    template <typename W> W* Ctl(const char* objectName) const
    {
        return qobject_cast<W*>(Control(QLatin1String(objectName)));
    }

private:
    struct TBinding {
        QWidget* Widget;
        QString Property;
        QVariant Default; // invalid: Defaults leaves the control alone
        int Page;
        QVariant Loaded;
    };

    QWidget* NewPage(int page);
    void BuildFeatures(QWidget* page);
    void BuildHotkeys(QWidget* page);
    void BuildDialogs(QWidget* page);
    void BuildSounds(QWidget* page);
    void BuildSync(QWidget* page);
    void BuildNetwork(QWidget* page);
    void BuildPopup(QWidget* page);
    void BuildColors(QWidget* page);
    void BuildPopupHotkeys(QWidget* page);
    void BuildQuickSearch(QWidget* page);
    void BuildAutolearn(QWidget* page);
    void BuildAutolearnExpert(QWidget* page);
    void BuildExpert(QWidget* page);
    void BuildDelays(QWidget* page);
    void BuildMisc(QWidget* page);
    void BuildHidden(QWidget* page);
    void Bind(QWidget* widget, const char* property, const QVariant& def, int page);
    static QVariant WidgetValue(QWidget* widget);
    static void SetWidgetValue(QWidget* widget, const QVariant& value);
    QVariant Setting(const char* property) const;
    bool Switch(const char* name) const;
    bool Ask(int caption, int text, quint32 flags);

    void DoAutoLearnCheckClick();
    void CorrectCheckClick();
    void StartCheckClick();
    void ShowAllBtnClick();
    void LangComboChange();
    void SoundCheckClick(int index);
    void BrowseSoundBtnClick(int index);
    void UpdatePlayButtons();
    void AutoSyncCheckClick();
    void RightBtnClick();
    void BackupCheckClick();
    void BrowseBackupBtnClick();
    void DoNetworkCheckClick();
    void LayoutNetworkGroup();
    void FindUDPBtnClick();
    void ProxyRadioClick();
    void ShowSystemProxy(bool show);
    void CheckBtnClick();
    void SortCheckClick();
    void MaxCharsEditChange();
    void PopupPosComboChange();
    void AccCheckClick();
    void PopRangeComboChange();
    void qsCheckClick();
    void VistaBackCheckClick();
    void MenuColorComboChange();
    void ChooseColour(quint32 colour);
    void MoreColors();
    void FontBtnClick();
    void ApplySlotColour(int slot, quint32 colour);
    void PreviewClicked(int slot, bool applyToAll);
    void AutoPrecCheckClick();
    void SvSBarChange();
    void UpdateSentenceChecks();
    void UpdateDictionaryButtons();
    void ClearBtnClick();
    void LearnBtnClick();
    void RemwordsBtnClick();
    void CharsEditExit(const char* editName, const char* property);
    void AppsCheckClick(int row);
    void AppsMoreClick(int row);
    void UpdateAppListLabels();
    void ShowPasteMethod();
    void PasteMethodClicked(vdkopt::TPasteSender sender);
    void FormatComboChange();
    void MailRadioClick();
    void UpdateDelayLabels();
    void ShowPreparedBubble();
    void SetCheckQuietly(const char* name, bool checked);
    bool UiChanged(std::initializer_list<const char*> names) const;

    IOptionsHost& fHost;
    QTreeWidget* fTree = nullptr;
    QStackedWidget* fPages = nullptr;
    std::array<QWidget*, vdkopt::pgCount> fPageWidgets{};
    QList<TBinding> fBindings;
    QHash<QString, QVariant> fLoadedUi;
    TPopupPreview* fPreview = nullptr;
    QTimer* fBubbleTimer = nullptr;

    int fSwitchToTab = vdkopt::pgFeatures;
    bool fExecuting = false;
    bool fOptsLoading = false;
    bool fSkipCheck = false;
    bool fSkipLang = false;
    bool fZeroCharsMsgShown = false;
    int fOldUpdates = 1;
    // The four proxy fields show the system's proxy while its radio is checked;
    // the user's own values wait here and are what OK keeps.
    bool fShowsSystemProxy = false;
    std::array<QVariant, 4> fOwnProxyValues;
    vdkopt::TPasteMethodState fPaste;
    std::array<QString, 5> fNewSoundFiles;
    QString fSoundFolder;
    QPointer<QWidget> fBubbleCtrl;
    int fBubbleTextInd = -1;
};
