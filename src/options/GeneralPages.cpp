#include "options/GeneralPages.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/FileHelpers.h"
#include "core/InternetHelpers.h"
#include "core/Translator.h"
#include "options/OptionsHost.h"
#include "options/OptionsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUdpSocket>
#include <QVBoxLayout>

using vdkctl::TranslateStr;
using namespace vdkopt;
using namespace vdkdlg;

// Features ------------------------------------------------------------------

TFeaturesTab::TFeaturesTab(IOptionsHost& host, TOptionsState& state, TAutostart& autostart)
    : TSettingsPage(pgFeatures, host, state), fAutostart(autostart)
{
    auto* g = Group("FeaturesGroup", 370);
    auto* l = Column(g);
    const auto add = [&](QCheckBox* box) {
        l->addWidget(box);
        return box;
    };
    DoCCCheck = add(BindSwitch(Check(g, "DoCCCheck", 437), "doClipCache", true));
    DoLUPCheck = add(BindSwitch(Check(g, "DoLUPCheck", 438), "DoLastUsed", true));
    DoAutoLearnCheck = add(Bind(Check(g, "DoAutoLearnCheck", 429), TCfgId::AutoLearnActive));
    NoCapsCheck = add(Bind(Check(g, "NoCapsCheck", 382), TCfgId::doIgnoreCaps));
    CorrectCheck = add(BindSwitch(Check(g, "CorrectCheck", 422), "DoCorrectFolder", true));
    DoStatsCheck = add(BindKept(Check(g, "DoStatsCheck", 373), TCfgId::DoStatistics));
    AutoSkipCheck = add(Bind(Check(g, "AutoSkipCheck", 397), TCfgId::doAutoSkip));
    DoLSCheck = add(BindSwitch(Check(g, "DoLSCheck", 649), "DoLastSentence", false));
    StartupGroup = Group("StartupGroup", 403);
    StartCheck = Check(StartupGroup, "StartCheck", 404);
    Column(StartupGroup)->addWidget(StartCheck);
    EndPage();

    connect(DoAutoLearnCheck, &QCheckBox::toggled, this, &TFeaturesTab::DoAutoLearnCheckClick);
    connect(CorrectCheck, &QCheckBox::toggled, this, &TFeaturesTab::CorrectCheckClick);
}

void TFeaturesTab::LoadPage()
{
    DoStatsCheck->setEnabled(Setting("NetworkCount").toInt() == 0);
    DoLSCheck->setVisible(Switch("ShowHidden"));
    StartupGroup->setVisible(!Switch("DoPortable"));
    StartCheck->setChecked(fAutostart.Exists());
    DoAutoLearnCheckClick();
}

void TFeaturesTab::DoAutoLearnCheckClick()
{
    const bool on = DoAutoLearnCheck->isChecked();
    CorrectCheck->setEnabled(on);
    DoLSCheck->setEnabled(on);
    if (!fState.Loading && !on) {
        emit AutoLearnSwitchedOff();
        CorrectCheck->setChecked(false);
        DoLSCheck->setChecked(false);
    }
    if (!fState.Loading)
        emit PagesChanged();
}

void TFeaturesTab::CorrectCheckClick()
{
    if (fState.Loading || fState.SkipCheck || CorrectCheck->isChecked() || !fHost.AutoCorrectHasEntries()
        || !DoAutoLearnCheck->isChecked())
        return;
    if (!Ask(840, 2248, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        SetCheckQuietly(CorrectCheck, true);
}

void TFeaturesTab::SavePage()
{
    // The entry follows the box on OK, like every other option; Cancel leaves it as it was.
    if (StartupGroup->isHidden() || StartCheck->isChecked() == fAutostart.Exists())
        return;
    if (StartCheck->isChecked()) {
        if (!fAutostart.Create())
            Ask(825, 7700, MB_OK | MB_ICONERROR);
        return;
    }
    QString failed;
    const int which = fAutostart.Remove(failed);
    if (which != 0 && Ask(825, which == 1 ? 2236 : 2237, MB_YESNO | MB_ICONQUESTION))
        fHost.ShowInFileManager(failed);
}

// Hotkeys -------------------------------------------------------------------

THotkeysTab::THotkeysTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgHotkeys, host, state)
{
    auto* g = Group("HotkeysGroup", 401);
    auto* l = Column(g);
    const auto add = [&](int label, const char* name, TCfgId id) {
        l->addWidget(Named(new QLabel(TranslateStr(label), g), "", label));
        auto* edit = Bind(Named(new TExHotkeyEdit(g), name), id);
        l->addWidget(edit);
        return edit;
    };
    NewPhraseHotkeyEdit = add(390, "NewPhraseHotkeyEdit", TCfgId::NewPhraseHotkey);
    LastUsedEdit = add(396, "LastUsedEdit", TCfgId::LastPhraseHotkey);
    OpenSetHKEdit = add(427, "OpenSetHKEdit", TCfgId::OpenSetHotkey);
    EnDisAppHKEdit = add(428, "EnDisAppHKEdit", TCfgId::EnDisHotkey);
    TrayPopupHKEdit = add(415, "TrayPopupHKEdit", TCfgId::TrayPopupHotkey);
    EndPage();
}

// Dialogs -------------------------------------------------------------------

TDialogsTab::TDialogsTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgDialogs, host, state)
{
    auto* g = Group("DialogsGroup", 410);
    auto* l = Column(g);
    showDelDlgCheck = Check(g, "showDelDlgCheck", 412);
    l->addWidget(showDelDlgCheck);
    ShowAllBtn = Named(new QPushButton(TranslateStr(414), g), "ShowAllBtn", 414);
    l->addLayout(Row({ShowAllBtn}));
    BubbleCheck = Bind(Check(g, "BubbleCheck", 381), TCfgId::DoBubbles);
    l->addWidget(BubbleCheck);

    // The main window's group is kept for its values but not shown.
    auto* mainGroup = Group("MainWndGroup", 680);
    auto* ml = Column(mainGroup);
    MinWndCheck = Bind(Check(mainGroup, "MinWndCheck", 681), TCfgId::doMinOnClose);
    ESCCancelRadio = Radio(mainGroup, "ESCCancelRadio", 682);
    ESCOkRadio = Radio(mainGroup, "ESCOkRadio", 683);
    ml->addWidget(MinWndCheck);
    ml->addWidget(ESCCancelRadio);
    ml->addWidget(ESCOkRadio);
    mainGroup->hide();

    auto* lang = Group("LangGroup", 425);
    LangCombo = Named(new QComboBox(lang), "LangCombo");
    Column(lang)->addWidget(LangCombo);
    fSkipLang = true;
    LangCombo->addItem(TranslateStr(426));
    for (int i = 0; i < Translator().LanguageCount(); ++i)
        LangCombo->addItem(Translator().LanguageById(i));
    fSkipLang = false;
    EndPage();

    connect(ShowAllBtn, &QPushButton::clicked, this, &TDialogsTab::ShowAllBtnClick);
    connect(LangCombo, &QComboBox::activated, this, &TDialogsTab::LangComboChange);
    connect(ESCOkRadio, &QRadioButton::toggled, ESCCancelRadio, [this](bool on) { ESCCancelRadio->setChecked(!on); });
}

void TDialogsTab::LoadPage()
{
    showDelDlgCheck->setChecked(DialogState().HintFlags[1]);
    (Setting("doCancelOnEsc").toBool() ? ESCCancelRadio : ESCOkRadio)->setChecked(true);
    fSkipLang = true;
    LangCombo->setCurrentIndex(Switch("DefaultLanguage") ? 0 : Translator().CurrentLanguage() + 1);
    fSkipLang = false;
}

void TDialogsTab::SavePage()
{
    auto& flags = DialogState().HintFlags;
    flags[1] = showDelDlgCheck->isChecked();
    if (Setting("NoWarnings").toBool() && flags[1])
        for (int i = 2; i <= 8; ++i)
            flags[size_t(i)] = false;
    const bool cancel = ESCCancelRadio->isChecked();
    if (Setting("doCancelOnEsc") != QVariant(cancel))
        fHost.SetValue(QStringLiteral("doCancelOnEsc"), cancel);
}

void TDialogsTab::DefaultPage()
{
    ShowAllBtnClick();
    ESCCancelRadio->setChecked(true);
    if (LangCombo->currentIndex() != 0) {
        LangCombo->setCurrentIndex(0);
        LangComboChange();
    }
}

void TDialogsTab::Translate()
{
    fSkipLang = true;
    const int entry = LangCombo->currentIndex();
    LangCombo->setItemText(0, TranslateStr(426));
    LangCombo->setCurrentIndex(entry);
    fSkipLang = false;
}

void TDialogsTab::ShowAllBtnClick()
{
    for (int i = 1; i < HintCount; ++i)
        DialogState().HintFlags[size_t(i)] = true;
    showDelDlgCheck->setChecked(true);
}

void TDialogsTab::LangComboChange()
{
    if (fSkipLang)
        return;
    const int entry = LangCombo->currentIndex();
    fHost.TranslateUI(entry - 1, entry <= 0);
    emit LanguageChanged();
}

// Sounds --------------------------------------------------------------------

namespace {

bool SoundExists(const QString& file)
{
    return file.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0
        || (!file.isEmpty() && QFileInfo(file).isFile());
}

} // namespace

TSoundsTab::TSoundsTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgSounds, host, state)
{
    auto* g = Group("SoundsGroup", 2780);
    auto* grid = new QGridLayout(g);
    static constexpr TCfgId kSoundSwitches[] = {TCfgId::DoSound0, TCfgId::DoSound1, TCfgId::DoSound2,
                                                TCfgId::DoSound3, TCfgId::DoSound4};
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        auto* check = Check(g, QByteArray("SoundCheck" + n).constData(), 2781 + i);
        auto* browse = Named(new QPushButton(QStringLiteral("..."), g), QByteArray("BrowseSoundBtn" + n).constData());
        browse->setToolTip(TranslateStr(383));
        // Enter that accepts the file dialog must not press the button that opened it again.
        browse->setAutoDefault(false);
        auto* play = Named(new QToolButton(g), QByteArray("PlayBtn" + n).constData());
        play->setText(QStringLiteral("\u25B6"));
        auto* name = Named(new QLabel(g), QByteArray("SoundFileLbl" + n).constData());
        name->setTextFormat(Qt::PlainText);
        grid->addWidget(check, i, 0);
        grid->addWidget(name, i, 1);
        grid->addWidget(browse, i, 2);
        grid->addWidget(play, i, 3);
        Bind(check, kSoundSwitches[size_t(i)]);
        SoundCheck[size_t(i)] = check;
        BrowseSoundBtn[size_t(i)] = browse;
        PlayBtn[size_t(i)] = play;
        SoundFileLbl[size_t(i)] = name;
        connect(check, &QCheckBox::toggled, this, [this, i] { SoundCheckClick(i); });
        connect(browse, &QPushButton::clicked, this, [this, i] { BrowseSoundBtnClick(i); });
        connect(play, &QToolButton::clicked, this, [this, i] {
            const bool heard = fHost.PlaySound(fNewSoundFiles[size_t(i)]);
            SoundStatusLbl->setText(heard ? QString() : TranslateStr(4450));
            SoundStatusLbl->setVisible(!heard);
        });
    }
    SoundStatusLbl = Named(new QLabel(g), "SoundStatusLbl");
    SoundStatusLbl->setVisible(false);
    grid->addWidget(SoundStatusLbl, 5, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    EndPage();
}

void TSoundsTab::LoadPage()
{
    for (int i = 0; i < 5; ++i)
        fNewSoundFiles[size_t(i)] = Setting(QByteArray("SoundFile" + QByteArray::number(i)).constData()).toString();
    UpdatePlayButtons();
}

void TSoundsTab::SavePage()
{
    for (int i = 0; i < 5; ++i) {
        const QString property = QStringLiteral("SoundFile%1").arg(i);
        if (fHost.Value(property) != QVariant(fNewSoundFiles[size_t(i)]))
            fHost.SetValue(property, fNewSoundFiles[size_t(i)]);
    }
}

void TSoundsTab::DefaultPage()
{
    for (QString& file : fNewSoundFiles)
        file.clear();
    UpdatePlayButtons();
}

void TSoundsTab::SoundCheckClick(int index)
{
    QCheckBox* check = SoundCheck[size_t(index)];
    if (!fState.Loading && check->isChecked() && !SoundExists(fNewSoundFiles[size_t(index)])) {
        BrowseSoundBtnClick(index);
        if (!SoundExists(fNewSoundFiles[size_t(index)]))
            check->setChecked(false);
    }
    UpdatePlayButtons();
}

void TSoundsTab::BrowseSoundBtnClick(int index)
{
    const std::optional<QString> file =
        DialogService().OpenFileName(TranslateStr(383), QStringLiteral("wav"), QStringLiteral("Audio Files|*.wav"));
    if (file && QFileInfo(*file).isFile()) {
        fNewSoundFiles[size_t(index)] = *file;
        const bool loading = std::exchange(fState.Loading, true);
        SoundCheck[size_t(index)]->setChecked(true);
        fState.Loading = loading;
    }
    UpdatePlayButtons();
}

void TSoundsTab::UpdatePlayButtons()
{
    for (size_t i = 0; i < 5; ++i) {
        const QString& file = fNewSoundFiles[i];
        PlayBtn[i]->setEnabled(SoundExists(file));
        SoundFileLbl[i]->setText(QFileInfo(file).fileName());
        SoundFileLbl[i]->setToolTip(QDir::toNativeSeparators(file));
    }
}

// Synchronisation and backups -----------------------------------------------

TSyncTab::TSyncTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgSync, host, state)
{
    SyncGroup = Group("SyncGroup", 2954);
    auto* l = Column(SyncGroup);
    AutoSyncCheck = Check(SyncGroup, "AutoSyncCheck", 2969);
    SyncBtn = Radio(SyncGroup, "SyncBtn", 2987);
    RightBtn = Radio(SyncGroup, "RightBtn", 2988);
    sqlCacheCheck = Bind(Check(SyncGroup, "sqlCacheCheck", 2934), TCfgId::CacheSQLData);
    for (QWidget* w : std::initializer_list<QWidget*>{AutoSyncCheck, SyncBtn, RightBtn, sqlCacheCheck})
        l->addWidget(w);

    BackupGroup = Group("BackupGroup", 2913);
    auto* bl = Column(BackupGroup);
    BackupCheck = Check(BackupGroup, "BackupCheck", 2914);
    BackupCountEdit = Bind(Spin(BackupGroup, "BackupCountEdit", 0, 999), TCfgId::BackupCount);
    bl->addLayout(Row({BackupCheck, Label(BackupGroup, "BackupLbl2", 2843), BackupCountEdit}));
    BackupPathLbl = Label(BackupGroup, "BackupPathLbl", 2842);
    BackupEdit = Named(new QLineEdit(BackupGroup), "BackupEdit");
    BrowseBackupBtn = Named(new QPushButton(TranslateStr(1332), BackupGroup), "BrowseBackupBtn", 1332);
    bl->addWidget(BackupPathLbl);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(BackupEdit, 1);
    pathRow->addWidget(BrowseBackupBtn);
    bl->addLayout(pathRow);

    DropBoxScanBtn = Named(new QPushButton(TranslateStr(664), this), "DropBoxScanBtn", 664);
    layout()->addWidget(DropBoxScanBtn);
    EndPage();

    connect(AutoSyncCheck, &QCheckBox::toggled, this, &TSyncTab::AutoSyncCheckClick);
    connect(RightBtn, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RightBtnClick();
    });
    connect(BackupCheck, &QCheckBox::toggled, this, &TSyncTab::BackupCheckClick);
    connect(BackupCountEdit, &TStdSpinEdit::Changed, this,
            [this] { SetCheckQuietly(BackupCheck, BackupCountEdit->Position() != 0); });
    connect(BrowseBackupBtn, &QPushButton::clicked, this, &TSyncTab::BrowseBackupBtnClick);
    connect(DropBoxScanBtn, &QPushButton::clicked, this, [this] {
        DropBoxScanBtn->setEnabled(false);
        if (!fHost.StartDropBoxScan())
            DropBoxScanBtn->setEnabled(true);
    });
}

void TSyncTab::LoadPage()
{
    const int sync = Setting("DoSyncFiles").toInt();
    AutoSyncCheck->setChecked(sync >= 0 && sync != 255);
    SyncBtn->setChecked(sync != 1);
    RightBtn->setChecked(sync == 1);
    AutoSyncCheckClick();
    BackupEdit->setText(Setting("BackupPath").toString());
    SetCheckQuietly(BackupCheck, Setting("BackupCount").toInt() > 0);
    BackupCheckClick();
    DropBoxScanBtn->setVisible(Switch("ShowHidden"));
    SyncGroup->setTitle(TranslateStr(2954));
    fLoadedSync = Snapshot({AutoSyncCheck, SyncBtn, RightBtn});
}

void TSyncTab::SavePage()
{
    // The mode only when the user touched one of its controls; off is "ask each time".
    if (Snapshot({AutoSyncCheck, SyncBtn, RightBtn}) != fLoadedSync) {
        const int mode = !AutoSyncCheck->isChecked() ? -1 : RightBtn->isChecked() ? 1 : 0;
        if (Setting("DoSyncFiles") != QVariant(mode))
            fHost.SetValue(QStringLiteral("DoSyncFiles"), mode);
    }
    const QString typed = BackupEdit->text();
    if (typed != Setting("BackupPath").toString()) {
        const QString stored = BackupPathToStore(typed);
        if (Setting("BackupPath") != QVariant(stored))
            fHost.SetValue(QStringLiteral("BackupPath"), stored);
    }
}

void TSyncTab::DefaultPage()
{
    AutoSyncCheck->setChecked(false);
    SyncBtn->setChecked(true);
    SetCheckQuietly(BackupCheck, true);
    BackupEdit->setText(Setting("PhraseDataFolder").toString());
}

void TSyncTab::AutoSyncCheckClick()
{
    const bool on = AutoSyncCheck->isChecked();
    SyncBtn->setEnabled(on);
    RightBtn->setEnabled(on);
    if (!on)
        SyncBtn->setChecked(true);
}

void TSyncTab::RightBtnClick()
{
    if (fState.Loading || !AutoSyncCheck->isChecked())
        return;
    if (!Ask(823, 2948, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2))
        SyncBtn->setChecked(true);
}

void TSyncTab::BackupCheckClick()
{
    const bool on = BackupCheck->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{BackupPathLbl, BackupEdit, BrowseBackupBtn})
        w->setEnabled(on);
    if (fState.SkipCheck)
        return;
    const bool skip = std::exchange(fState.SkipCheck, true);
    if (!on) {
        BackupCountEdit->SetPosition(0);
        const QString path = Setting("BackupPath").toString();
        const QString folder = QDir(path).filePath(kBackupFolderName);
        if (!fState.Loading && !path.isEmpty() && QFileInfo(folder).isDir()
            && Ask(840, 2958, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
            vdk::DeleteFolderTree(folder);
    } else if (BackupCountEdit->Position() <= 0) {
        BackupCountEdit->SetPosition(99);
    }
    fState.SkipCheck = skip;
}

void TSyncTab::BrowseBackupBtnClick()
{
    const QString start = BackupEdit->text().isEmpty() ? Setting("PhraseDataFolder").toString() : BackupEdit->text();
    const std::optional<QString> chosen = fHost.ChooseFolder(TranslateStr(2922), start);
    if (chosen && !chosen->isEmpty())
        BackupEdit->setText(BackupPathFromChooser(*chosen));
}

// Network -------------------------------------------------------------------

TNetworkTab::TNetworkTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgNetwork, host, state)
{
    auto* net = Group("NetworkGroup", 385);
    auto* nl = Column(net);
    DoNetworkCheck = Bind(Check(net, "DoNetworkCheck", 374), TCfgId::doNetwork);
    nl->addWidget(DoNetworkCheck);
    UDPLbl = Label(net, "UDPLbl", 386);
    UDPEdit = Bind(Spin(net, "UDPEdit", 1025, 65535), TCfgId::lUDPPort);
    FindUDPBtn = Named(new QPushButton(TranslateStr(388), net), "FindUDPBtn", 388);
    sUDPLbl = Label(net, "sUDPLbl", 387);
    sUDPEdit = Bind(Spin(net, "sUDPEdit", 1025, 65535), TCfgId::sUDPPort);
    nl->addLayout(Row({UDPLbl, UDPEdit, FindUDPBtn}));
    nl->addLayout(Row({sUDPLbl, sUDPEdit}));
    SamePortLbl = Label(net, "SamePortLbl", 890);
    SamePortLbl->setStyleSheet(QStringLiteral("color: red"));
    nl->addWidget(SamePortLbl);

    auto* proxy = Group("ProxyGroup", 479);
    auto* pl = new QGridLayout(proxy);
    // "No proxy" is a choice of its own, so opening the dialog never turns it into another.
    NoProxyRadio = Radio(proxy, "NoProxyRadio", 3240);
    ManualProxyRadio = Radio(proxy, "ManualProxyRadio", 480);
    IEProxyRadio = Radio(proxy, "IEProxyRadio", 495);
    pl->addWidget(NoProxyRadio, 0, 0, 1, 2);
    pl->addWidget(ManualProxyRadio, 1, 0, 1, 2);
    pl->addWidget(IEProxyRadio, 2, 0, 1, 2);
    ProxyServLbl = Label(proxy, "ProxyServLbl", 481);
    ProxyServEdit = BindKept(Named(new QLineEdit(proxy), "ProxyServEdit"), TCfgId::ProxyServer);
    ProxyPortLbl = Label(proxy, "ProxyPortLbl", 482);
    // -1: no port given.
    ProxyPortEdit = BindKept(Spin(proxy, "ProxyPortEdit", -1, 65535), TCfgId::ProxyPort);
    ProxyPortEdit->SetDefaultValue(-1);
    UsrLbl = Label(proxy, "UsrLbl", 483);
    UsrEdit = BindKept(Named(new QLineEdit(proxy), "UsrEdit"), TCfgId::ProxyUsername);
    PassLbl = Label(proxy, "PassLbl", 484);
    PassEdit = BindKept(Named(new QLineEdit(proxy), "PassEdit"), TCfgId::ProxyPassword);
    PassEdit->setEchoMode(QLineEdit::Password);
    int r = 3;
    for (auto [label, edit] : {std::pair<QWidget*, QWidget*>{ProxyServLbl, ProxyServEdit}, {ProxyPortLbl, ProxyPortEdit},
                               {UsrLbl, UsrEdit}, {PassLbl, PassEdit}}) {
        pl->addWidget(label, r, 0);
        pl->addWidget(edit, r++, 1);
    }

    auto* updates = Group("UpdatesGroup", 400);
    UpdatesCombo = Combo(updates, "UpdatesCombo", 340, 5);
    CheckBtn = Named(new QPushButton(TranslateStr(402), updates), "CheckBtn", 402);
    QVBoxLayout* updatesColumn = Column(updates);
    updatesColumn->addLayout(Row({UpdatesCombo, CheckBtn}));
    NoUpdateServiceLbl = Label(updates, "NoUpdateServiceLbl", 5950);
    NoUpdateServiceLbl->setWordWrap(true);
    updatesColumn->addWidget(NoUpdateServiceLbl);
    EndPage();

    connect(DoNetworkCheck, &QCheckBox::toggled, this, &TNetworkTab::DoNetworkCheckClick);
    connect(UDPEdit, &TStdSpinEdit::Changed, this, &TNetworkTab::LayoutNetworkGroup);
    connect(sUDPEdit, &TStdSpinEdit::Changed, this, &TNetworkTab::LayoutNetworkGroup);
    connect(FindUDPBtn, &QPushButton::clicked, this, &TNetworkTab::FindUDPBtnClick);
    for (QRadioButton* radio : {NoProxyRadio, ManualProxyRadio, IEProxyRadio})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ProxyRadioClick();
        });
    connect(UpdatesCombo, &QComboBox::activated, this,
            [this](int index) { fHost.SetValue(QStringLiteral("doUpdates"), index); });
    connect(CheckBtn, &QPushButton::clicked, this, &TNetworkTab::CheckBtnClick);
}

void TNetworkTab::LoadPage()
{
    fShowsSystemProxy = false;
    const int proxy = Setting("ProxyMode").toInt();
    (proxy == 1 ? ManualProxyRadio : proxy == 2 ? IEProxyRadio : NoProxyRadio)->setChecked(true);
    ProxyRadioClick();
    DoNetworkCheckClick();
    LayoutNetworkGroup();
    fOldUpdates = Setting("doUpdates").toInt();
    // Without a service nothing ever checks: the box says so and keeps the
    // user's mode for the day an administrator names one.
    fHasUpdateService = !Setting("UpdateServer").toString().trimmed().isEmpty();
    UpdatesCombo->setCurrentIndex(fHasUpdateService ? fOldUpdates : 0);
    const bool canCheck = fHasUpdateService && Setting("NetworkCount").toInt() == 0 && !Switch("HasSQL");
    CheckBtn->setEnabled(canCheck);
    UpdatesCombo->setEnabled(canCheck && !Switch("IsBetaBuild"));
    NoUpdateServiceLbl->setVisible(!fHasUpdateService);
    fLoadedProxy = Snapshot({NoProxyRadio, ManualProxyRadio, IEProxyRadio, ProxyServEdit, ProxyPortEdit});
}

void TNetworkTab::SavePage()
{
    const int mode = ProxyModeToStore(ManualProxyRadio->isChecked(), IEProxyRadio->isChecked(), ProxyServEdit->text(),
                                      ProxyPortEdit->Position());
    const bool touched =
        Snapshot({NoProxyRadio, ManualProxyRadio, IEProxyRadio, ProxyServEdit, ProxyPortEdit}) != fLoadedProxy;
    if (touched && Setting("ProxyMode") != QVariant(mode))
        fHost.SetValue(QStringLiteral("ProxyMode"), mode);
    const int updates = UpdatesCombo->currentIndex();
    if (fHasUpdateService && Setting("doUpdates") != QVariant(updates))
        fHost.SetValue(QStringLiteral("doUpdates"), updates);
}

void TNetworkTab::DefaultPage()
{
    IEProxyRadio->setChecked(true);
    if (fHasUpdateService)
        UpdatesCombo->setCurrentIndex(1);
}

void TNetworkTab::DoNetworkCheckClick()
{
    const bool on = DoNetworkCheck->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{UDPLbl, sUDPLbl, UDPEdit, sUDPEdit, FindUDPBtn})
        w->setEnabled(on);
}

void TNetworkTab::LayoutNetworkGroup()
{
    SamePortLbl->setVisible(UDPEdit->Position() == sUDPEdit->Position());
}

void TNetworkTab::FindUDPBtnClick()
{
    const int serverPort = sUDPEdit->Position();
    for (int port = 1025; port <= 32767; ++port) {
        if (port == serverPort)
            continue;
        UDPEdit->SetPosition(port);
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, quint16(port)))
            return;
    }
}

void TNetworkTab::ProxyRadioClick()
{
    const bool manual = ManualProxyRadio->isChecked();
    const bool system = IEProxyRadio->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ProxyServLbl, ProxyPortLbl, UsrLbl, PassLbl, ProxyServEdit,
                                                      ProxyPortEdit, UsrEdit, PassEdit})
        w->setEnabled(manual);
    // The user's choice of the system's proxy applies at once; loading shows the mode only.
    if (!fState.Loading && system)
        fHost.SetValue(QStringLiteral("ProxyMode"), 2);
    ShowSystemProxy(system);
}

void TNetworkTab::ShowSystemProxy(bool show)
{
    if (show == fShowsSystemProxy)
        return;
    fShowsSystemProxy = show;
    QWidget* const fields[] = {ProxyServEdit, ProxyPortEdit, UsrEdit, PassEdit};
    if (!show) {
        for (size_t i = 0; i < fOwnProxyValues.size(); ++i)
            SetControlValue(fields[i], fOwnProxyValues[i]);
        return;
    }
    for (size_t i = 0; i < fOwnProxyValues.size(); ++i)
        fOwnProxyValues[i] = ControlValue(fields[i]);
    QString host, user, password;
    int port = 0;
    vdk::ReadSystemProxy(host, port, user, password);
    ProxyServEdit->setText(host);
    ProxyPortEdit->SetPosition(port > 0 ? port : -1);
    UsrEdit->setText(user);
    PassEdit->setText(password);
}

void TNetworkTab::CheckBtnClick()
{
    CheckBtn->setEnabled(false);
    CheckBtn->setText(TranslateStr(406));
    if (!fHost.CheckForUpdates())
        UpdateCheckFinished();
}

void TNetworkTab::UpdateCheckFinished()
{
    CheckBtn->setText(TranslateStr(402));
    CheckBtn->setEnabled(true);
}
