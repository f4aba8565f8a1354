/*
 * Builds the expert pages of the options dialog: auto-learning, input characters, paste method,
 * formats and web services, and hidden settings. Each constructor creates its controls, ties
 * settings to them with Bind or BindKept, calls EndPage and then connects the signals. Choices
 * that do not match one setting directly, such as the paste method, the format and the mail
 * program, are filled in LoadPage and written in SavePage through the host. The pages share the
 * host and the options state, whose SkipCheck and Loading flags keep handlers from taking the
 * dialog's own updates for the user's.
 */
#include "options/ExpertPages.h"

#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "options/CharListEdit.h"
#include "options/OptionsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

using vdkctl::TranslateStr;
using namespace vdkopt;
using namespace vdkdlg;

// Auto-learn ----------------------------------------------------------------

TAutolearnTab::TAutolearnTab(IOptionsHost& host, TOptionsState& state, TAutolearnExpertTab& advanced)
    : TSettingsPage(pgAutolearn, host, state), fAdvanced(advanced)
{
    auto* prec = Group("PrecisionGroup", 615);
    auto* pl = Column(prec);
    // By its end labels the bar counts in tenths: 1 stands for 10%, 3 for 30%.
    PrecisionBar = Bind(Bar(prec, "PrecisionBar", 1, 10), TCfgId::AutoLearnPrecisionSetting);
    PrecLbl1 = Named(new QLabel(QStringLiteral("10%"), prec), "PrecLbl1");
    PrecLbl2 = Named(new QLabel(QStringLiteral("100%"), prec), "PrecLbl2");
    pl->addLayout(Row({PrecLbl1, PrecisionBar, PrecLbl2}));
    pl->addWidget(Label(prec, "PrecDescLbl", 617));
    AutoPrecCheck = Bind(Check(prec, "AutoPrecCheck", 616), TCfgId::DoAutoPrecison);
    pl->addWidget(AutoPrecCheck);

    auto* wvs = Group("WvSGroup", 620);
    auto* wl = Column(wvs);
    SvSBar = Bind(Bar(wvs, "SvSBar", 1, 3), TCfgId::WordVsSentecesProportion);
    wl->addLayout(Row({Label(wvs, "SvSLbl1", 621), SvSBar, Label(wvs, "SvSLbl2", 622)}));
    wl->addWidget(Label(wvs, "SvSDescLbl", 623));
    ContextCheck = Bind(Check(wvs, "ContextCheck", 639), TCfgId::DoSingleContext);
    wl->addWidget(ContextCheck);
    MinALResLbl = Label(wvs, "MinALResLbl", 489);
    MinALResLenEdit = Bind(Spin(wvs, "MinALResLenEdit", 2, 64), TCfgId::MinimumAutolearnLength);
    MinALResLbl2 = Label(wvs, "MinALResLbl2", 584);
    wl->addLayout(Row({MinALResLbl, MinALResLenEdit, MinALResLbl2}));
    swDifLbl = Label(wvs, "swDifLbl", 377);
    swDifEdit = Bind(Spin(wvs, "swDifEdit", 0, 64), TCfgId::WordResLength);
    swDifLbl2 = Label(wvs, "swDifLbl2", 487);
    wl->addLayout(Row({swDifLbl, swDifEdit, swDifLbl2}));
    EndPage();

    connect(AutoPrecCheck, &QCheckBox::toggled, this, &TAutolearnTab::AutoPrecCheckClick);
    connect(SvSBar, &QSlider::valueChanged, this, &TAutolearnTab::SvSBarChange);
}

void TAutolearnTab::LoadPage()
{
    ContextCheck->setEnabled(Setting("WordVsSentecesProportion").toInt() < 3);
    const bool readOnly = fHost.AutolearnReadonly();
    MinALResLenEdit->setEnabled(!readOnly);
    MinALResLbl->setEnabled(!readOnly);
    // Both handlers are called directly because Qt sends toggled and valueChanged only on a
    // change. A loaded value equal to the one already shown would otherwise leave the dependent
    // controls as they were.
    AutoPrecCheckClick();
    SvSBarChange();
}

void TAutolearnTab::AutoPrecCheckClick()
{
    const bool manual = !AutoPrecCheck->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{PrecisionBar, PrecLbl1, PrecLbl2})
        w->setEnabled(manual);
}

// The two conditions overlap at the middle position. At 1 only the context check and the swDif
// controls are enabled, at 3 only the minimum length and the sentence checks, and at 2 all of
// them.
void TAutolearnTab::SvSBarChange()
{
    const int pos = SvSBar->value();
    for (QWidget* w : std::initializer_list<QWidget*>{ContextCheck, swDifEdit, swDifLbl, swDifLbl2})
        w->setEnabled(pos <= 2);
    for (QWidget* w : std::initializer_list<QWidget*>{MinALResLenEdit, MinALResLbl, MinALResLbl2})
        w->setEnabled(pos >= 2);
    // These boxes stand on the advanced page, so that page has to exist before this one and stay
    // alive as long as the slider can move.
    fAdvanced.UpdateSentenceChecks(pos >= 2);
}

// Auto-learn, advanced ------------------------------------------------------

TAutolearnExpertTab::TAutolearnExpertTab(IOptionsHost& host, TOptionsState& state)
    : TSettingsPage(pgAutolearnExpert, host, state)
{
    ALAdvGroup = Group("ALAdvGroup", 628);
    auto* al = Column(ALAdvGroup);
    MaxLifeLbl = Label(ALAdvGroup, "MaxLifeLbl", 635);
    MaxLifeEdit = Bind(Spin(ALAdvGroup, "MaxLifeEdit", 2, 365), TCfgId::MaximumWordLife);
    al->addLayout(Row({MaxLifeLbl, MaxLifeEdit, Label(ALAdvGroup, "MaxLifeLbl2", 466)}));
    LearnBtn = Named(new QPushButton(TranslateStr(644), ALAdvGroup), "LearnBtn", 644);
    RemwordsBtn = Named(new QPushButton(TranslateStr(631), ALAdvGroup), "RemwordsBtn", 631);
    ClearBtn = Named(new QPushButton(TranslateStr(673), ALAdvGroup), "ClearBtn", 673);
    al->addLayout(Row({LearnBtn, RemwordsBtn, ClearBtn}));
    // The mail program's Sent folder on disk, for learning from sent mail.
    MailFolderEdit = Bind(Named(new QLineEdit(ALAdvGroup), "MailFolderEdit"), TCfgId::SentMailFolder);
    MailFolderBtn = Named(new QPushButton(TranslateStr(5447), ALAdvGroup), "MailFolderBtn", 5447);
    al->addLayout(Row({Label(ALAdvGroup, "MailFolderLbl", 5445), MailFolderEdit, MailFolderBtn}));

    auto* sent = Group("SentenceGroup", 2640);
    auto* sl = Column(sent);
    const auto add = [&](const char* name, int text, TCfgId id) {
        QCheckBox* box = Bind(Check(sent, name, text), id);
        sl->addWidget(box);
        return box;
    };
    SentenceBigCheck = add("SentenceBigCheck", 2642, TCfgId::DoBigSentence);
    SentenceLetterCheck = add("SentenceLetterCheck", 2641, TCfgId::DoLetterSentence);
    SentenceNumCheck = add("SentenceNumCheck", 2643, TCfgId::DoNumSentence);
    SentenceSpecCheck = add("SentenceSpecCheck", 2644, TCfgId::DoSpecSentence);

    AppsGroup = Group("AppsGroup", 640);
    AppsRow = TAppListRow::Make(AppsGroup, TAppListRows::AutoLearn);
    Column(AppsGroup)->addLayout(AppsRow.Layout());
    AppsGroup->hide();
    EndPage();

    connect(LearnBtn, &QPushButton::clicked, this, &TAutolearnExpertTab::LearnBtnClick);
    connect(MailFolderBtn, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> folder = fHost.ChooseFolder(TranslateStr(5446), MailFolderEdit->text()))
            MailFolderEdit->setText(*folder);
    });
    connect(RemwordsBtn, &QPushButton::clicked, this, &TAutolearnExpertTab::RemwordsBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TAutolearnExpertTab::ClearBtnClick);
}

void TAutolearnExpertTab::LoadPage()
{
    RemwordsBtn->setVisible(Switch("CanEditDictionary"));
    const bool readOnly = fHost.AutolearnReadonly();
    // The title is put together from its text on each load instead of being extended, so the
    // addition in brackets appears once and goes away when the dictionary is writable again.
    ALAdvGroup->setTitle(TranslateStr(628)
                         + (readOnly ? QStringLiteral(" (") + TranslateStr(27) + QLatin1Char(')') : QString()));
    MaxLifeEdit->setEnabled(!readOnly);
    MaxLifeLbl->setEnabled(!readOnly);
    UpdateDictionaryButtons();
}

void TAutolearnExpertTab::UpdateSentenceChecks(bool enabled)
{
    for (QCheckBox* box : {SentenceBigCheck, SentenceLetterCheck, SentenceNumCheck, SentenceSpecCheck})
        box->setEnabled(enabled);
}

// Reads the read-only state and the word count from the host each time it runs, so it must be
// called again after an action that changes the dictionary, as learning and clearing do.
void TAutolearnExpertTab::UpdateDictionaryButtons()
{
    const bool readOnly = fHost.AutolearnReadonly();
    LearnBtn->setEnabled(!readOnly);
    RemwordsBtn->setEnabled(!readOnly);
    const int words = fHost.AutoLearnWordsCount();
    // Needs RemwordsBtn set first. Besides a writable dictionary, clearing asks for at least one
    // word; and since isEnabled in Qt also takes the parents into account, a disabled group
    // disables this button too.
    ClearBtn->setEnabled(RemwordsBtn->isEnabled() && words > 0);
    RemwordsBtn->setToolTip(fHost.AutolearnPath() + QLatin1Char('\n')
                            + TranslateStr(654).replace(QStringLiteral("%d"), QString::number(words)));
}

void TAutolearnExpertTab::ClearBtnClick()
{
    // The host is asked again whether a dictionary exists, since the button's state dates from the
    // last UpdateDictionaryButtons.
    if (!fHost.DictExists())
        return;
    if (Ask(840, 884, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)) {
        fHost.ClearDictionary();
        UpdateDictionaryButtons();
    }
}

void TAutolearnExpertTab::LearnBtnClick()
{
    // Learning acts at once, so the folder as typed counts at once too.
    const QString folder = MailFolderEdit->text().trimmed();
    // Written only when it differs from the current setting. This happens before the source is
    // chosen, so the folder stays stored when the dialog is then cancelled.
    if (folder != Setting("SentMailFolder").toString())
        fHost.SetValue(QStringLiteral("SentMailFolder"), folder);
    // The argument is false for an empty text as well as for a path that does not exist. Both a
    // missing result and a negative one end the method before anything is learned.
    const std::optional<int> source = DialogService().LearnSource(!folder.isEmpty() && QFileInfo::exists(folder));
    if (!source || *source < 0)
        return;
    fHost.LearnSource(*source);
    UpdateDictionaryButtons();
}

void TAutolearnExpertTab::RemwordsBtnClick()
{
    QList<QPair<QString, int>> list = fHost.AutoLearnBlockLists();
    if (fHost.EditWordList(list))
        fHost.SetAutoLearnBlockLists(list);
}

// Expert --------------------------------------------------------------------

TExpertTab::TExpertTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgExpert, host, state)
{
    auto* input = Group("TextInputGroup", 430);
    auto* il = new QGridLayout(input);
    BeforeCharsEdit = Bind(Named(new TCharListEdit(input), "BeforeCharsEdit"), TCfgId::CharsBefore);
    AfterCharsEdit = Bind(Named(new TCharListEdit(input), "AfterCharsEdit"), TCfgId::CharsAfter);
    auto* beforeLbl = Label(input, "BeforeCharsLbl", 431);
    auto* afterLbl = Label(input, "AfterCharsLbl", 432);
    beforeLbl->setBuddy(BeforeCharsEdit);
    afterLbl->setBuddy(AfterCharsEdit);
    il->addWidget(beforeLbl, 0, 0);
    il->addWidget(BeforeCharsEdit, 0, 1);
    il->addWidget(afterLbl, 1, 0);
    il->addWidget(AfterCharsEdit, 1, 1);
    EnterCheck = Bind(Check(input, "EnterCheck", 424), TCfgId::BlockEnter);
    il->addWidget(EnterCheck, 2, 0, 1, 2);

    auto* apps = Group("AppsGroup2", 690);
    AppsRow = TAppListRow::Make(apps, TAppListRows::Global);
    Column(apps)->addLayout(AppsRow.Layout());
    EndPage();

    // editingFinished comes when the field is left or Enter is pressed, so a list that is empty
    // for a moment while it is being retyped raises no question.
    connect(BeforeCharsEdit, &QLineEdit::editingFinished, this,
            [this] { CharsEditExit(BeforeCharsEdit, "CharsBefore"); });
    connect(AfterCharsEdit, &QLineEdit::editingFinished, this, [this] { CharsEditExit(AfterCharsEdit, "CharsAfter"); });
}

// Asks about a list left empty, unless hint 6 is switched off. On yes the setting's current value
// is put back, converted from codes such as "#9" to names by SetStoredForm; any other answer keeps
// the field empty.
void TExpertTab::CharsEditExit(TCharListEdit* edit, const char* property)
{
    if (!edit->text().isEmpty() || !IsHintEnabled(6))
        return;
    if (ShowHintMessage(6) == mrYes)
        edit->SetStoredForm(Setting(property).toString());
}

// Delays and paste method ---------------------------------------------------

TExpertOutputTab::TExpertOutputTab(IOptionsHost& host, TOptionsState& state)
    : TSettingsPage(pgExpertOutput, host, state)
{
    auto* method = Group("MethodGroup", 475);
    auto* ml = Column(method);
    // The radios, AutoCheck and clbLenEdit are not bound to settings, because together they
    // express one number, TakeClbFrom. fPaste holds their common state: handlers change it,
    // ShowPasteMethod displays it and SavePage takes the number from it.
    ClbRadio = Radio(method, "ClbRadio", 477);
    KbkRadio = Radio(method, "KbkRadio", 476);
    ml->addWidget(ClbRadio);
    ml->addWidget(KbkRadio);
    AutoCheck = Check(method, "AutoCheck", 448);
    clbLenEdit = Spin(method, "clbLenEdit", 0, kAlwaysKeyByKey);
    useLbl2 = Label(method, "useLbl2", 449);
    ml->addLayout(Row({AutoCheck, clbLenEdit, useLbl2}));
    MethodCombo = Bind(Combo(method, "MethodCombo", 3400, 3), TCfgId::KeyOutputMode);
    ml->addWidget(MethodCombo);
    ClbBackupCheck = Bind(Check(method, "ClbBackupCheck", 458), TCfgId::ClipboardBackup);
    ml->addWidget(ClbBackupCheck);
    AppsRow = TAppListRow::Make(method, TAppListRows::PasteMethods);
    ml->addLayout(AppsRow.Layout());

    auto* delays = Group("DelaysGroup", 440);
    auto* dl = new QGridLayout(delays);
    pdEdit = Bind(Bar(delays, "pdEdit", 0, 750, 5), TCfgId::PopupPasteDelay);
    pdEdit->setTickInterval(10);
    RichClbDelayEdit = Bind(Bar(delays, "RichClbDelayEdit", 0, 750, 5), TCfgId::RichClbDelay);
    RichClbDelayEdit->setTickInterval(10);
    DelayLbl2 = Named(new QLabel(delays), "DelayLbl2");
    rcdLbl = Named(new QLabel(delays), "rcdLbl");
    dl->addWidget(Label(delays, "pdLbl", 485), 0, 0);
    dl->addWidget(pdEdit, 0, 1);
    dl->addWidget(DelayLbl2, 0, 2);
    dl->addWidget(Label(delays, "rcLbl", 474), 1, 0);
    dl->addWidget(RichClbDelayEdit, 1, 1);
    dl->addWidget(rcdLbl, 1, 2);
    FFCheck = BindKept(Check(delays, "FFCheck", 419), TCfgId::ForceFocus);
    dl->addWidget(FFCheck, 2, 0, 1, 3);
    EndPage();

    // clicked, unlike toggled, is not sent when code calls setChecked, so ShowPasteMethod can set
    // these buttons without starting PasteMethodClicked again.
    connect(KbkRadio, &QRadioButton::clicked, this, [this] { PasteMethodClicked(TPasteSender::Kbk); });
    connect(ClbRadio, &QRadioButton::clicked, this, [this] { PasteMethodClicked(TPasteSender::Clb); });
    connect(AutoCheck, &QCheckBox::clicked, this, [this] { PasteMethodClicked(TPasteSender::Auto); });
    connect(clbLenEdit, &TStdSpinEdit::Changed, this, [this] {
        // ShowPasteMethod holds SkipCheck while it fills the edit; without this test its own
        // writing could come back as input and change fPaste halfway through the display.
        if (fState.SkipCheck)
            return;
        ClbLenEditChange(fPaste, clbLenEdit->Position());
        ShowPasteMethod();
    });
    connect(pdEdit, &QSlider::valueChanged, this, &TExpertOutputTab::UpdateDelayLabels);
    connect(RichClbDelayEdit, &QSlider::valueChanged, this, &TExpertOutputTab::UpdateDelayLabels);
}

void TExpertOutputTab::LoadPage()
{
    fPaste = LoadPasteMethod(Setting("TakeClbFrom").toInt(), vdkcfg::Key(TCfgId::TakeClbFrom).Default.toInt());
    ShowPasteMethod();
    UpdateDelayLabels();
}

void TExpertOutputTab::SavePage()
{
    if (Setting("TakeClbFrom") != QVariant(fPaste.NewUseClbLength))
        fHost.SetValue(QStringLiteral("TakeClbFrom"), fPaste.NewUseClbLength);
}

// The two labels join a number to a translated unit and carry no text id, so a change of language
// has to rebuild them here.
void TExpertOutputTab::Translate()
{
    UpdateDelayLabels();
}

void TExpertOutputTab::DefaultPage()
{
    clbLenEdit->SetPosition(750);
    // Called directly so that fPaste takes 750 without relying on the edit's Changed signal, whose
    // handler does nothing while SkipCheck is set. ShowPasteMethod then brings the other controls
    // into line.
    ClbLenEditChange(fPaste, 750);
    ShowPasteMethod();
}

void TExpertOutputTab::PasteMethodClicked(TPasteSender sender)
{
    // The states the click has just produced go into fPaste before KbkRadioClick gets it. ClbRadio
    // needs no copy: ShowPasteMethod shows it as the opposite of KbkChecked.
    fPaste.KbkChecked = KbkRadio->isChecked();
    fPaste.AutoChecked = AutoCheck->isChecked();
    KbkRadioClick(fPaste, sender);
    ShowPasteMethod();
}

void TExpertOutputTab::ShowPasteMethod()
{
    // The previous flag is kept and restored at the end instead of being cleared: if a caller
    // already had SkipCheck set, it is still set when this method returns.
    const bool skip = std::exchange(fState.SkipCheck, true);
    KbkRadio->setChecked(fPaste.KbkChecked);
    ClbRadio->setChecked(!fPaste.KbkChecked);
    AutoCheck->setChecked(fPaste.AutoChecked);
    AutoCheck->setEnabled(fPaste.AutoEnabled);
    clbLenEdit->SetPosition(fPaste.EditValue);
    clbLenEdit->setEnabled(fPaste.EditEnabled);
    useLbl2->setEnabled(fPaste.EditEnabled);
    MethodCombo->setEnabled(fPaste.MethodEnabled);
    fState.SkipCheck = skip;
}

void TExpertOutputTab::UpdateDelayLabels()
{
    const QString unit = TranslateStr(469);
    DelayLbl2->setText(QStringLiteral("%1 %2").arg(pdEdit->value()).arg(unit));
    rcdLbl->setText(QStringLiteral("%1 %2").arg(RichClbDelayEdit->value()).arg(unit));
}

// Miscellaneous -------------------------------------------------------------

TExpertMiscTab::TExpertMiscTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgExpertMisc, host, state)
{
    auto* misc = Group("MiscGroup", 450);
    // Not bound, because one list serves two settings: its last entry stands for DoLastUsedFormat
    // and the five before it for LastFormat 0 to 4.
    FormatCombo = Combo(misc, "FormatCombo", 2626, 6);
    Column(misc)->addLayout(Row({Label(misc, "FormatLbl", 2625), FormatCombo}));

    auto* mail = Group("MailGroup", 491);
    auto* al = Column(mail);
    MailToRadio = Radio(mail, "MailToRadio", 492);
    MAPIRadio = Radio(mail, "MAPIRadio", 493);
    OLRadio = Radio(mail, "OLRadio", 494);
    // A mail link is always written in UTF-8, as mail programs here read it:
    // there is no encoding to choose.
    for (QWidget* w : std::initializer_list<QWidget*>{MailToRadio, MAPIRadio, OLRadio})
        al->addWidget(w);

    // The web services of the macros and the user's own keys for them.
    auto* web = Group("WebGroup", 5851);
    auto* wl = Column(web);
    TranslatorCombo = Bind(Combo(web, "TranslatorCombo", 5853, 2), TCfgId::TranslatorKind);
    const auto edit = [this, web](const char* name, TCfgId id, bool secret) {
        auto* e = Bind(Named(new QLineEdit(web), name), id);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    TranslatorUrlEdit = edit("TranslatorUrlEdit", TCfgId::TranslatorUrl, false);
    TranslatorKeyEdit = edit("TranslatorKeyEdit", TCfgId::TranslatorKey, true);
    ShortenerTokenEdit = edit("ShortenerTokenEdit", TCfgId::ShortenerToken, true);
    StatusConsumerKeyEdit = edit("StatusConsumerKeyEdit", TCfgId::StatusConsumerKey, true);
    StatusConsumerSecretEdit = edit("StatusConsumerSecretEdit", TCfgId::StatusConsumerSecret, true);
    StatusAccessTokenEdit = edit("StatusAccessTokenEdit", TCfgId::StatusAccessToken, true);
    StatusAccessSecretEdit = edit("StatusAccessSecretEdit", TCfgId::StatusAccessSecret, true);
    // The order of this table is the order on the page, as the index becomes the grid row. Each
    // entry pairs a field with the name and text id of its label.
    const std::pair<QWidget*, std::pair<const char*, int>> rows[] = {
        {TranslatorCombo, {"TranslatorLbl", 5852}},
        {TranslatorUrlEdit, {"TranslatorUrlLbl", 5855}},
        {TranslatorKeyEdit, {"TranslatorKeyLbl", 5856}},
        {ShortenerTokenEdit, {"ShortenerTokenLbl", 5857}},
        {StatusConsumerKeyEdit, {"StatusConsumerKeyLbl", 5858}},
        {StatusConsumerSecretEdit, {"StatusConsumerSecretLbl", 5859}},
        {StatusAccessTokenEdit, {"StatusAccessTokenLbl", 5860}},
        {StatusAccessSecretEdit, {"StatusAccessSecretLbl", 5861}},
    };
    auto* grid = new QGridLayout;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        QLabel* label = Label(web, rows[i].second.first, rows[i].second.second);
        label->setBuddy(rows[i].first);
        grid->addWidget(label, i, 0);
        grid->addWidget(rows[i].first, i, 1);
    }
    wl->addLayout(grid);
    EndPage();

    // An empty address means the chosen service's usual one.
    const auto showDefaultAddress = [this] {
        // Any index but 1, including the -1 of no selection, shows the local address. Being a
        // placeholder, it is visible only while the field is empty and is never part of its text.
        TranslatorUrlEdit->setPlaceholderText(TranslatorCombo->currentIndex() == 1
                                                  ? QStringLiteral("https://translation.googleapis.com")
                                                  : QStringLiteral("http://localhost:5000"));
    };
    connect(TranslatorCombo, &QComboBox::currentIndexChanged, this, showDefaultAddress);
    // Called once here, because currentIndexChanged is sent only when the index changes, and an
    // untouched list would otherwise have no placeholder.
    showDefaultAddress();

    // activated comes only from a choice by the user. LoadPage, DefaultPage and the handler's own
    // return to entry 0 use setCurrentIndex, which does not send it, so none of them raises the
    // question.
    connect(FormatCombo, &QComboBox::activated, this, &TExpertMiscTab::FormatComboChange);
}

void TExpertMiscTab::LoadPage()
{
    // A LastFormat out of range is brought to the nearest entry: 7 selects 4 and -2 selects 0. The
    // last-used switch takes precedence over the number.
    FormatCombo->setCurrentIndex(Setting("DoLastUsedFormat").toBool() ? FormatCombo->count() - 1
                                                                      : std::clamp(Setting("LastFormat").toInt(), 0, 4));
    const int mail = Setting("MailMode").toInt();
    // MailMode 0 selects MailToRadio and 2 selects OLRadio, the latter only where Outlook is
    // installed. Other values, and 2 without Outlook, select MAPIRadio.
    const bool outlook = Switch("IsOutlookInstalled");
    OLRadio->setEnabled(outlook);
    (mail == 0 ? MailToRadio : mail == 2 && outlook ? OLRadio : MAPIRadio)->setChecked(true);
    // Taken after the controls are filled, these record what was shown, which can differ from what
    // is stored. A MailMode of 2 without Outlook appears as MAPIRadio; with the snapshot
    // unchanged, SavePage writes nothing and the 2 survives.
    fLoadedFormat = Snapshot({FormatCombo});
    fLoadedMail = Snapshot({MailToRadio, MAPIRadio, OLRadio});
}

void TExpertMiscTab::SavePage()
{
    const auto store = [this](const char* property, const QVariant& value) {
        if (Setting(property) != value)
            fHost.SetValue(QLatin1String(property), value);
    };
    const int item = FormatCombo->currentIndex();
    // An untouched list writes neither setting, so a LastFormat that was shown clamped keeps its
    // stored value.
    if (Snapshot({FormatCombo}) == fLoadedFormat) {
    } else if (item == FormatCombo->count() - 1) {
        store("DoLastUsedFormat", true);
    } else if (item >= 0) {
        store("LastFormat", item);
        store("DoLastUsedFormat", false);
    }
    // With no button checked the result is -1, which the next test rejects.
    const int mail = MailToRadio->isChecked() ? 0 : MAPIRadio->isChecked() ? 1 : OLRadio->isChecked() ? 2 : -1;
    if (mail >= 0 && Snapshot({MailToRadio, MAPIRadio, OLRadio}) != fLoadedMail)
        store("MailMode", mail);
}

void TExpertMiscTab::DefaultPage()
{
    FormatCombo->setCurrentIndex(0);
    MAPIRadio->setChecked(true);
}

// Entries 1 to 4 of the six need a yes; the first and the last are accepted as they are. A refusal
// selects entry 0, not the entry that was selected before, and nothing is asked while the page is
// loading.
void TExpertMiscTab::FormatComboChange()
{
    const int item = FormatCombo->currentIndex();
    if (fState.Loading || item <= 0 || item == FormatCombo->count() - 1)
        return;
    if (!Ask(840, 979, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        FormatCombo->setCurrentIndex(0);
}

// Hidden --------------------------------------------------------------------

THiddenTab::THiddenTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgHidden, host, state)
{
    auto* expert = Group("HiddenExpertGroup", -1);
    expert->setTitle(vdkctl::TaggedText(expert, 6517));
    // The limits 100 and 500 are repeated as fixed label texts below, so a new range has to be
    // entered in both places.
    AlPopupDelayBar = BindKept(Bar(expert, "AlPopupDelayBar", 100, 500, 50), TCfgId::AlPopupShowDelay);
    AlPopupDelayBar->setTickInterval(50);
    Column(expert)->addLayout(
        Row({Named(new QLabel(Translator().TranslateStr(6518), expert), "AlPopupDelayLbl", 6518),
             Named(new QLabel(QStringLiteral("100"), expert), "AlPopupDelayLbl1"), AlPopupDelayBar,
             Named(new QLabel(QStringLiteral("500"), expert), "AlPopupDelayLbl2")}));

    auto* uvl = Group("UvLGroup", 624);
    auto* ul = Column(uvl);
    MvSBar = Bind(Bar(uvl, "MvSBar", 1, 5), TCfgId::UsageVsLengthProportion);
    ul->addLayout(Row({Label(uvl, "MvSLbl1", 625), MvSBar, Label(uvl, "MvSLbl2", 626)}));
    ul->addWidget(Label(uvl, "MvSDescLbl", 627));

    auto* autotext = Group("HiddenAutotextGroup", -1);
    autotext->setTitle(vdkctl::TaggedText(autotext, 30));
    auto* al = Column(autotext);
    PrefixEdit = Bind(Named(new QLineEdit(autotext), "PrefixEdit"), TCfgId::glbAutotextPrefix);
    auto* prefixLbl = Label(autotext, "glPrefixLbl", 433);
    prefixLbl->setBuddy(PrefixEdit);
    al->addLayout(Row({prefixLbl, PrefixEdit}));
    WatchCheck = Bind(Check(autotext, "WatchCheck", 423), TCfgId::WatchClipboard);
    al->addWidget(WatchCheck);
    EndPage();

    // The prefix is a single character.
    connect(PrefixEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Pasting "ab" leaves "a". setText sends textChanged again, but the second call finds one
        // character and ends. As the signal also follows setText from code, a longer text put in
        // that way is cut too.
        if (text.size() > 1)
            PrefixEdit->setText(text.left(1));
    });
}
