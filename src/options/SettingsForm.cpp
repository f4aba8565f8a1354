#include "options/SettingsForm.h"

#include "controls/Balloons.h"
#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/ExPopupPaint.h"
#include "controls/FormTranslator.h"
#include "controls/HelpButton.h"
#include "controls/VdkDialogs.h"
#include "core/FileHelpers.h"
#include "core/InternetHelpers.h"
#include "core/ProcessFunc.h"
#include "core/Translator.h"
#include "options/Elevation.h"
#include "options/OptionsHost.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <climits>

using vdkctl::TranslateStr;
using vdkpopup::ToQColor;
using namespace vdkopt;
using namespace vdkdlg;

namespace {
const char* const kCombinedControls[] = {"AutoSyncCheck", "SyncBtn",      "RightBtn",     "NoProxyRadio",
                                         "ManualProxyRadio", "IEProxyRadio", "ProxyServEdit", "ProxyPortEdit",
                                         "SortCheck",     "SortTypeCombo", "FormatCombo",  "MailToRadio",
                                         "MAPIRadio",     "OLRadio"};
} // namespace

// The three rows of the colour preview, painted with the colours as they are
// stored now; a click tells the dialog which slot it hit.
class TPopupPreview : public QWidget {
public:
    TPopupPreview(IOptionsHost& host, QWidget* parent) : QWidget(parent), fHost(host)
    {
        setObjectName(QStringLiteral("MenuBox"));
        setMinimumSize(320, 3 * (fontMetrics().height() + 8) + 2);
    }
    QFont MenuFont;
    std::function<void(int slot, bool rightButton)> OnSlot;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint32 Colour(const QString& property) const { return fHost.Value(property).toUInt(); }
    QString Caption(int row, int column) const;
    int ColumnWidth(const QFontMetrics& fm, int row, int column) const;

    IOptionsHost& fHost;
};

QString TPopupPreview::Caption(int row, int column) const
{
    if (row == 2)
        return column == 0 ? TranslateStr(2599) : QString();
    return TranslateStr(2574 + column).replace(QStringLiteral("%d"), QString::number(row + 1));
}

int TPopupPreview::ColumnWidth(const QFontMetrics& fm, int row, int column) const
{
    return fm.horizontalAdvance(Caption(row, column)) + 16 + (column == 3 ? 15 : 0);
}

void TPopupPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(MenuFont);
    const QFontMetrics fm(MenuFont);
    const bool vista = fHost.Value(QStringLiteral("VistaStyle")).toBool();
    const int h = (height() - 2) / 3;
    for (int row = 0; row < 3; ++row) {
        const bool selected = row == 0;
        const QRect rect(1, 1 + row * h, width() - 2, row == 2 ? height() - 2 - 2 * h : h);
        int left = rect.left();
        for (int column = 0; column < 4; ++column) {
            const int w = column == 3 ? rect.right() - left + 1 : ColumnWidth(fm, row, column);
            const QRect cell(left, rect.top(), w, rect.height());
            QString bg;
            if (vista)
                bg = QStringLiteral("VistaSelBackColor");
            else if (row == 2)
                bg = QStringLiteral("AutoLearnColor");
            else
                bg = SlotProperty(4 * column + (selected ? 1 : 0), false);
            p.fillRect(cell, ToQColor(Colour(bg)));
            left += w;
        }
        if (vista && selected) {
            p.setPen(ToQColor(Colour(QStringLiteral("VistaSelRectColor"))));
            p.setBrush(ToQColor(Colour(QStringLiteral("VistaSelRectBackColor"))));
            p.drawRoundedRect(rect.adjusted(1, 1, -2, -2), 3, 2);
        }
        left = rect.left();
        for (int column = 0; column < 4; ++column) {
            const QString text = Caption(row, column);
            const int slot = row == 2 ? 17 : 4 * column + (selected ? 3 : 2);
            p.setPen(ToQColor(Colour(SlotProperty(slot, false))));
            p.drawText(QRect(left + 8, rect.top(), ColumnWidth(fm, row, column), rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
            left += ColumnWidth(fm, row, column);
        }
        if (row == 1) {
            // The sub-menu arrow.
            const int x = rect.right() - 8, y = rect.center().y();
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(Colour(QStringLiteral("PopupTextColor"))));
            p.drawPolygon(QPolygon({QPoint(x, y - 4), QPoint(x + 4, y), QPoint(x, y + 4)}));
        }
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPopupPreview::mouseReleaseEvent(QMouseEvent* event)
{
    const QFontMetrics fm(MenuFont);
    const int h = std::max(1, (height() - 2) / 3);
    const QPoint at = event->position().toPoint();
    const int row = std::clamp((at.y() - 1) / h, 0, 2);
    int left = 1;
    for (int column = 0; column < 4; ++column) {
        const int w = column == 3 ? width() - 1 - left : ColumnWidth(fm, row, column);
        if (at.x() > left && at.x() <= left + w) {
            const int textTop = (h - fm.height()) / 2 + h * row + 1;
            const int textBottom = h * (row + 1) + 1 - (h - fm.height()) / 2;
            const bool background = at.x() - left < 9 || left + w - at.x() < (column == 3 ? 24 : 9)
                                    || at.y() < textTop || at.y() > textBottom;
            if (OnSlot)
                OnSlot(PreviewSlot(row, column, !background), event->button() == Qt::RightButton);
            return;
        }
        left += w;
    }
}

namespace {

template <typename W> W* Named(W* widget, const char* name, int tag = -1)
{
    widget->setObjectName(QLatin1String(name));
    if (tag >= 0)
        widget->setProperty("vdkTag", tag);
    return widget;
}

QCheckBox* Check(QWidget* parent, const char* name, int text)
{
    return Named(new QCheckBox(TranslateStr(text), parent), name, text);
}

QRadioButton* Radio(QWidget* parent, const char* name, int text)
{
    return Named(new QRadioButton(TranslateStr(text), parent), name, text);
}

QLabel* Label(QWidget* parent, const char* name, int text)
{
    return Named(new QLabel(TranslateStr(text), parent), name, text);
}

QGroupBox* Group(QWidget* page, const char* name, int text)
{
    auto* g = Named(new QGroupBox(TranslateStr(text), page), name, text);
    page->layout()->addWidget(g);
    return g;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max)
{
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(min, max);
    return s;
}

QSlider* Bar(QWidget* parent, const char* name, int min, int max, int page = 1)
{
    auto* s = Named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setPageStep(page);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

QComboBox* Combo(QWidget* parent, const char* name, int firstText, int count)
{
    auto* c = Named(new QComboBox(parent), name, firstText);
    for (int i = 0; i < count; ++i)
        c->addItem(TranslateStr(firstText + i));
    return c;
}

// A row of widgets, left to right, with the rest of the width empty.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

QVBoxLayout* Column(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    return layout;
}

QLabel* Link(QWidget* parent, const char* name)
{
    auto* l = Named(new QLabel(QStringLiteral("<a href=\"more\">%1</a>").arg(TranslateStr(80)), parent), name);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

QString AppRowName(int row, const char* stem)
{
    return QLatin1String(stem) + (row == 0 ? QString() : QString::number(row + 1));
}

} // namespace

TSettingsForm::TSettingsForm(IOptionsHost& host, QWidget* parent) : QDialog(parent), fHost(host)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setProperty("vdkTag", 348);
    setWindowTitle(TranslateStr(348));
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    fTree = Named(new QTreeWidget(this), "OptionsTree");
    fTree->setHeaderHidden(true);
    fTree->setFixedWidth(175);
    fTree->setIndentation(25);
    fTree->setRootIsDecorated(false);
    fTree->setItemsExpandable(false);
    fPages = Named(new QStackedWidget(this), "OptPageControl");
    top->addWidget(fTree);
    top->addWidget(fPages, 1);
    main->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    auto* defBtn = Named(new QPushButton(TranslateStr(703), this), "DefBtn", 703);
    auto* okBtn = Named(new QPushButton(TranslateStr(700), this), "OkBtn", 700);
    auto* cancelBtn = Named(new QPushButton(TranslateStr(701), this), "CancelBtn", 701);
    auto* helpBtn = Named(new THelpButton(this), "HelpBtn", 816);
    helpBtn->setText(TranslateStr(816));
    helpBtn->HelpKeyword = QStringLiteral("settings");
    okBtn->setDefault(true);
    buttons->addWidget(defBtn);
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    buttons->addWidget(helpBtn);
    main->addLayout(buttons);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &TSettingsForm::reject);
    connect(defBtn, &QPushButton::clicked, this, &TSettingsForm::DefBtnClick);

    using Builder = void (TSettingsForm::*)(QWidget*);
    const Builder builders[pgCount] = {
        &TSettingsForm::BuildFeatures,    &TSettingsForm::BuildHotkeys,         &TSettingsForm::BuildDialogs,
        &TSettingsForm::BuildSounds,      &TSettingsForm::BuildSync,            &TSettingsForm::BuildNetwork,
        &TSettingsForm::BuildPopup,       &TSettingsForm::BuildColors,          &TSettingsForm::BuildPopupHotkeys,
        &TSettingsForm::BuildQuickSearch, &TSettingsForm::BuildAutolearn,       &TSettingsForm::BuildAutolearnExpert,
        &TSettingsForm::BuildExpert,      &TSettingsForm::BuildDelays,          &TSettingsForm::BuildMisc,
        &TSettingsForm::BuildHidden,
    };
    for (int page = 0; page < pgCount; ++page)
        (this->*builders[page])(NewPage(page));

    connect(fTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const int page = item ? item->data(0, Qt::UserRole).toInt() : pgFeatures;
        fPages->setCurrentWidget(fPageWidgets[size_t(page)]);
    });
    fBubbleTimer = new QTimer(this);
    fBubbleTimer->setSingleShot(true);
    fBubbleTimer->setInterval(500);
    connect(fBubbleTimer, &QTimer::timeout, this, [this] {
        ShowPreparedBubble();
        if (auto act = std::exchange(DoAct, nullptr))
            act();
    });
    resize(694 + 40, 414 + 60);
}

TSettingsForm::~TSettingsForm() = default;

QWidget* TSettingsForm::NewPage(int page)
{
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(PageName(page)));
    w->setProperty("vdkTag", PageText(page));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(6, 0, 6, 0);
    fPages->addWidget(w);
    fPageWidgets[size_t(page)] = w;
    return w;
}

QWidget* TSettingsForm::Control(const QString& objectName) const
{
    return findChild<QWidget*>(objectName);
}

void TSettingsForm::Bind(QWidget* widget, const char* property, const QVariant& def, int page)
{
    fBindings.append({widget, QLatin1String(property), def, page, {}});
}

QVariant TSettingsForm::WidgetValue(QWidget* w)
{
    if (auto* hk = qobject_cast<TExHotkeyEdit*>(w))
        return int(hk->Hotkey());
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked();
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->value();
    if (auto* s = qobject_cast<QSlider*>(w))
        return s->value();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

void TSettingsForm::SetWidgetValue(QWidget* w, const QVariant& v)
{
    if (auto* hk = qobject_cast<TExHotkeyEdit*>(w))
        hk->SetHotkey(TExShortcut(v.toInt()));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(v.toBool());
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(v.toInt());
    else if (auto* s = qobject_cast<QSlider*>(w))
        s->setValue(v.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(v.toInt() < c->count() ? v.toInt() : -1);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v.toString());
}

QVariant TSettingsForm::Setting(const char* property) const
{
    return fHost.Value(QLatin1String(property));
}

bool TSettingsForm::Switch(const char* name) const
{
    return fHost.Value(QLatin1String(name)).toBool();
}

bool TSettingsForm::Ask(int caption, int text, quint32 flags)
{
    return DialogService().MessageBox(this, TranslateStr(text), TranslateStr(caption), flags) == IDYES;
}

void TSettingsForm::SetCheckQuietly(const char* name, bool checked)
{
    const bool skip = std::exchange(fSkipCheck, true);
    if (auto* b = Ctl<QAbstractButton>(name))
        b->setChecked(checked);
    fSkipCheck = skip;
}

void TSettingsForm::BuildFeatures(QWidget* page)
{
    auto* g = Group(page, "FeaturesGroup", 370);
    auto* l = Column(g);
    const struct {
        const char* Name;
        int Text;
        const char* Property;
        QVariant Default;
    } checks[] = {
        {"DoCCCheck", 437, "doClipCache", true},      {"DoLUPCheck", 438, "DoLastUsed", true},
        {"DoAutoLearnCheck", 429, "AutoLearnActive", true}, {"NoCapsCheck", 382, "doIgnoreCaps", false},
        {"CorrectCheck", 422, "DoCorrectFolder", true}, {"DoStatsCheck", 373, "DoStatistics", QVariant()},
        {"AutoSkipCheck", 397, "doAutoSkip", true},   {"DoLSCheck", 649, "DoLastSentence", false},
    };
    for (const auto& c : checks) {
        QCheckBox* box = Check(g, c.Name, c.Text);
        l->addWidget(box);
        Bind(box, c.Property, c.Default, pgFeatures);
    }
    auto* startup = Group(page, "StartupGroup", 403);
    auto* sl = Column(startup);
    sl->addWidget(Check(startup, "StartCheck", 404));
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(Ctl<QCheckBox>("DoAutoLearnCheck"), &QCheckBox::toggled, this, [this] { DoAutoLearnCheckClick(); });
    connect(Ctl<QCheckBox>("CorrectCheck"), &QCheckBox::toggled, this, [this] { CorrectCheckClick(); });
    connect(Ctl<QCheckBox>("StartCheck"), &QCheckBox::toggled, this, [this] { StartCheckClick(); });
}

void TSettingsForm::DoAutoLearnCheckClick()
{
    const bool on = Ctl<QCheckBox>("DoAutoLearnCheck")->isChecked();
    Ctl<QCheckBox>("CorrectCheck")->setEnabled(on);
    Ctl<QCheckBox>("DoLSCheck")->setEnabled(on);
    if (!fOptsLoading && !on) {
        ClearBtnClick();
        Ctl<QCheckBox>("CorrectCheck")->setChecked(false);
        Ctl<QCheckBox>("DoLSCheck")->setChecked(false);
    }
    if (!fOptsLoading)
        BuildOptionsTree();
}

void TSettingsForm::CorrectCheckClick()
{
    auto* box = Ctl<QCheckBox>("CorrectCheck");
    if (fOptsLoading || fSkipCheck || box->isChecked() || !fHost.AutoCorrectHasEntries()
        || !Ctl<QCheckBox>("DoAutoLearnCheck")->isChecked())
        return;
    if (!Ask(840, 2248, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        SetCheckQuietly("CorrectCheck", true);
}

void TSettingsForm::StartCheckClick()
{
    if (fOptsLoading || fSkipCheck)
        return;
    if (Ctl<QCheckBox>("StartCheck")->isChecked()) {
        Autostart.Create();
        return;
    }
    QString failed;
    const int which = Autostart.Remove(failed);
    if (which != 0 && Ask(825, which == 1 ? 2236 : 2237, MB_YESNO | MB_ICONQUESTION))
        fHost.ShowInFileManager(failed);
}

void TSettingsForm::BuildHotkeys(QWidget* page)
{
    auto* g = Group(page, "HotkeysGroup", 401);
    auto* l = Column(g);
    const struct {
        int Label;
        const char* Name;
        const char* Property;
        int Default;
    } rows[] = {
        {390, "NewPhraseHotkeyEdit", "NewPhraseHotkey", 3139}, {396, "LastUsedEdit", "LastPhraseHotkey", 0},
        {427, "OpenSetHKEdit", "OpenSetHotkey", 0},            {428, "EnDisAppHKEdit", "EnDisHotkey", 0},
        {415, "TrayPopupHKEdit", "TrayPopupHotkey", 0},
    };
    for (const auto& r : rows) {
        l->addWidget(Named(new QLabel(TranslateStr(r.Label), g), "", r.Label));
        auto* edit = Named(new TExHotkeyEdit(g), r.Name);
        l->addWidget(edit);
        Bind(edit, r.Property, r.Default, pgHotkeys);
    }
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void TSettingsForm::BuildDialogs(QWidget* page)
{
    auto* g = Group(page, "DialogsGroup", 410);
    auto* l = Column(g);
    l->addWidget(Check(g, "showDelDlgCheck", 412));
    auto* showAll = Named(new QPushButton(TranslateStr(414), g), "ShowAllBtn", 414);
    l->addLayout(Row({showAll}));
    auto* bubble = Check(g, "BubbleCheck", 381);
    l->addWidget(bubble);
    Bind(bubble, "DoBubbles", true, pgDialogs);

    // The main window's group is kept for its values but not shown.
    auto* mainGroup = Group(page, "MainWndGroup", 680);
    auto* ml = Column(mainGroup);
    auto* minWnd = Check(mainGroup, "MinWndCheck", 681);
    auto* escCancel = Radio(mainGroup, "ESCCancelRadio", 682);
    auto* escOk = Radio(mainGroup, "ESCOkRadio", 683);
    ml->addWidget(minWnd);
    ml->addWidget(escCancel);
    ml->addWidget(escOk);
    mainGroup->hide();
    Bind(minWnd, "doMinOnClose", true, pgDialogs);

    auto* lang = Group(page, "LangGroup", 425);
    auto* ll = Column(lang);
    auto* combo = Named(new QComboBox(lang), "LangCombo");
    ll->addWidget(combo);
    fSkipLang = true;
    combo->addItem(TranslateStr(426));
    for (int i = 0; i < Translator().LanguageCount(); ++i)
        combo->addItem(Translator().LanguageById(i));
    fSkipLang = false;
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(showAll, &QPushButton::clicked, this, [this] { ShowAllBtnClick(); });
    connect(combo, &QComboBox::activated, this, [this] { LangComboChange(); });
    connect(escOk, &QRadioButton::toggled, escCancel, [escCancel](bool on) { escCancel->setChecked(!on); });
}

void TSettingsForm::ShowAllBtnClick()
{
    for (int i = 1; i < HintCount; ++i)
        DialogState().HintFlags[size_t(i)] = true;
    Ctl<QCheckBox>("showDelDlgCheck")->setChecked(true);
}

void TSettingsForm::LangComboChange()
{
    if (fSkipLang)
        return;
    auto* combo = Ctl<QComboBox>("LangCombo");
    const int entry = combo->currentIndex();
    fHost.TranslateUI(entry - 1, entry <= 0);
    Translate();
    fSkipLang = true;
    combo->setItemText(0, TranslateStr(426));
    combo->setCurrentIndex(entry);
    fSkipLang = false;
    BuildOptionsTree();
}

void TSettingsForm::BuildSounds(QWidget* page)
{
    auto* g = Group(page, "SoundsGroup", 2780);
    auto* grid = new QGridLayout(g);
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        auto* check = Check(g, QByteArray("SoundCheck" + n).constData(), 2781 + i);
        auto* browse = Named(new QPushButton(QStringLiteral("..."), g), QByteArray("BrowseSoundBtn" + n).constData());
        browse->setToolTip(TranslateStr(383));
        auto* play = Named(new QToolButton(g), QByteArray("PlayBtn" + n).constData());
        play->setText(QStringLiteral("\u25B6"));
        grid->addWidget(check, i, 0);
        grid->addWidget(browse, i, 1);
        grid->addWidget(play, i, 2);
        Bind(check, QByteArray("DoSound" + n).constData(), false, pgSounds);
        connect(check, &QCheckBox::toggled, this, [this, i] { SoundCheckClick(i); });
        connect(browse, &QPushButton::clicked, this, [this, i] { BrowseSoundBtnClick(i); });
        connect(play, &QToolButton::clicked, this, [this, i] { fHost.PlaySound(fNewSoundFiles[size_t(i)]); });
    }
    grid->setColumnStretch(0, 1);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

static bool SoundExists(const QString& file)
{
    return file.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0
        || (!file.isEmpty() && QFileInfo(file).isFile());
}

void TSettingsForm::SoundCheckClick(int index)
{
    auto* check = Ctl<QCheckBox>(QByteArray("SoundCheck" + QByteArray::number(index)).constData());
    if (!fOptsLoading && check->isChecked() && !SoundExists(fNewSoundFiles[size_t(index)])) {
        BrowseSoundBtnClick(index);
        if (!SoundExists(fNewSoundFiles[size_t(index)]))
            check->setChecked(false);
    }
    UpdatePlayButtons();
}

void TSettingsForm::BrowseSoundBtnClick(int index)
{
    const std::optional<QString> file =
        DialogService().OpenFileName(TranslateStr(383), QStringLiteral("wav"), QStringLiteral("Audio Files|*.wav"));
    if (file && QFileInfo(*file).isFile()) {
        fNewSoundFiles[size_t(index)] = *file;
        const bool loading = std::exchange(fOptsLoading, true);
        Ctl<QCheckBox>(QByteArray("SoundCheck" + QByteArray::number(index)).constData())->setChecked(true);
        fOptsLoading = loading;
        fSoundFolder = QFileInfo(*file).absolutePath();
    }
    UpdatePlayButtons();
}

void TSettingsForm::UpdatePlayButtons()
{
    for (int i = 0; i < 5; ++i)
        if (auto* play = Ctl<QToolButton>(QByteArray("PlayBtn" + QByteArray::number(i)).constData()))
            play->setEnabled(SoundExists(fNewSoundFiles[size_t(i)]));
}

void TSettingsForm::BuildSync(QWidget* page)
{
    auto* sync = Group(page, "SyncGroup", 2954);
    auto* l = Column(sync);
    auto* autoSync = Check(sync, "AutoSyncCheck", 2969);
    auto* merge = Radio(sync, "SyncBtn", 2987);
    auto* right = Radio(sync, "RightBtn", 2988);
    auto* cache = Check(sync, "sqlCacheCheck", 2934);
    l->addWidget(autoSync);
    l->addWidget(merge);
    l->addWidget(right);
    l->addWidget(cache);
    Bind(cache, "CacheSQLData", false, pgSync);

    auto* backup = Group(page, "BackupGroup", 2913);
    auto* bl = Column(backup);
    auto* backupCheck = Check(backup, "BackupCheck", 2914);
    auto* count = Spin(backup, "BackupCountEdit", 0, 999);
    bl->addLayout(Row({backupCheck, Label(backup, "BackupLbl2", 2843), count}));
    auto* path = Named(new QLineEdit(backup), "BackupEdit");
    auto* browse = Named(new QPushButton(TranslateStr(1332), backup), "BrowseBackupBtn", 1332);
    bl->addWidget(Label(backup, "BackupPathLbl", 2842));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);
    bl->addLayout(pathRow);
    Bind(count, "BackupCount", 99, pgSync);

    auto* scan = Named(new QPushButton(TranslateStr(664), page), "DropBoxScanBtn", 664);
    page->layout()->addWidget(scan);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(autoSync, &QCheckBox::toggled, this, [this] { AutoSyncCheckClick(); });
    connect(right, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RightBtnClick();
    });
    connect(backupCheck, &QCheckBox::toggled, this, [this] { BackupCheckClick(); });
    connect(count, &QSpinBox::valueChanged, this, [this](int value) { SetCheckQuietly("BackupCheck", value != 0); });
    connect(browse, &QPushButton::clicked, this, [this] { BrowseBackupBtnClick(); });
    connect(scan, &QPushButton::clicked, this, [this, scan] {
        scan->setEnabled(false);
        if (!fHost.StartDropBoxScan())
            scan->setEnabled(true);
    });
}

void TSettingsForm::AutoSyncCheckClick()
{
    const bool on = Ctl<QCheckBox>("AutoSyncCheck")->isChecked();
    Ctl<QRadioButton>("SyncBtn")->setEnabled(on);
    Ctl<QRadioButton>("RightBtn")->setEnabled(on);
    if (!on)
        Ctl<QRadioButton>("SyncBtn")->setChecked(true);
}

void TSettingsForm::RightBtnClick()
{
    if (fOptsLoading || !Ctl<QCheckBox>("AutoSyncCheck")->isChecked())
        return;
    if (!Ask(823, 2948, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2))
        Ctl<QRadioButton>("SyncBtn")->setChecked(true);
}

void TSettingsForm::BackupCheckClick()
{
    const bool on = Ctl<QCheckBox>("BackupCheck")->isChecked();
    for (const char* name : {"BackupPathLbl", "BackupEdit", "BrowseBackupBtn"})
        Control(QLatin1String(name))->setEnabled(on);
    if (fSkipCheck)
        return;
    auto* count = Ctl<QSpinBox>("BackupCountEdit");
    const bool skip = std::exchange(fSkipCheck, true);
    if (!on) {
        count->setValue(0);
        const QString folder = QDir(Setting("BackupPath").toString()).filePath(kBackupFolderName);
        if (!fOptsLoading && !Setting("BackupPath").toString().isEmpty() && QFileInfo(folder).isDir()
            && Ask(840, 2958, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
            vdk::DeleteFolderTree(folder);
    } else if (count->value() <= 0) {
        count->setValue(99);
    }
    fSkipCheck = skip;
}

void TSettingsForm::BrowseBackupBtnClick()
{
    auto* edit = Ctl<QLineEdit>("BackupEdit");
    const QString start = edit->text().isEmpty() ? Setting("PhraseDataFolder").toString() : edit->text();
    const std::optional<QString> chosen = fHost.ChooseFolder(TranslateStr(2922), start);
    if (chosen && !chosen->isEmpty())
        edit->setText(BackupPathFromChooser(*chosen));
}

void TSettingsForm::BuildNetwork(QWidget* page)
{
    auto* net = Group(page, "NetworkGroup", 385);
    auto* nl = Column(net);
    auto* doNet = Check(net, "DoNetworkCheck", 374);
    nl->addWidget(doNet);
    auto* udp = Spin(net, "UDPEdit", 1025, 65535);
    auto* sudp = Spin(net, "sUDPEdit", 1025, 65535);
    auto* find = Named(new QPushButton(TranslateStr(388), net), "FindUDPBtn", 388);
    nl->addLayout(Row({Label(net, "UDPLbl", 386), udp, find}));
    nl->addLayout(Row({Label(net, "sUDPLbl", 387), sudp}));
    auto* same = Label(net, "SamePortLbl", 890);
    same->setStyleSheet(QStringLiteral("color: red"));
    nl->addWidget(same);
    Bind(doNet, "doNetwork", true, pgNetwork);
    Bind(udp, "lUDPPort", 1036, pgNetwork);
    Bind(sudp, "sUDPPort", 1037, pgNetwork);

    auto* proxy = Group(page, "ProxyGroup", 479);
    auto* pl = new QGridLayout(proxy);
    // "No proxy" is a choice of its own, so opening the dialog never turns it into another.
    auto* none = Named(new QRadioButton(TranslateStr(3240), proxy), "NoProxyRadio", 3240);
    auto* manual = Radio(proxy, "ManualProxyRadio", 480);
    auto* system = Radio(proxy, "IEProxyRadio", 495);
    pl->addWidget(none, 0, 0, 1, 2);
    pl->addWidget(manual, 1, 0, 1, 2);
    pl->addWidget(system, 2, 0, 1, 2);
    const struct {
        const char* Label;
        int Text;
        const char* Edit;
        const char* Property;
    } rows[] = {{"ProxyServLbl", 481, "ProxyServEdit", "ProxyServer"},
                {"ProxyPortLbl", 482, "ProxyPortEdit", "ProxyPort"},
                {"UsrLbl", 483, "UsrEdit", "ProxyUsername"},
                {"PassLbl", 484, "PassEdit", "ProxyPassword"}};
    int r = 3;
    for (const auto& row : rows) {
        pl->addWidget(Label(proxy, row.Label, row.Text), r, 0);
        QWidget* edit = nullptr;
        if (QByteArray(row.Edit) == "ProxyPortEdit") {
            auto* spin = Spin(proxy, row.Edit, -1, 65535);
            spin->setSpecialValueText(QStringLiteral(" "));
            edit = spin;
        } else {
            auto* line = Named(new QLineEdit(proxy), row.Edit);
            if (QByteArray(row.Edit) == "PassEdit")
                line->setEchoMode(QLineEdit::Password);
            edit = line;
        }
        pl->addWidget(edit, r++, 1);
        Bind(edit, row.Property, QVariant(), pgNetwork);
    }

    auto* updates = Group(page, "UpdatesGroup", 400);
    auto* ul = Column(updates);
    auto* combo = Combo(updates, "UpdatesCombo", 340, 5);
    auto* check = Named(new QPushButton(TranslateStr(402), updates), "CheckBtn", 402);
    ul->addLayout(Row({combo, check}));
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(doNet, &QCheckBox::toggled, this, [this] { DoNetworkCheckClick(); });
    connect(udp, &QSpinBox::valueChanged, this, [this] { LayoutNetworkGroup(); });
    connect(sudp, &QSpinBox::valueChanged, this, [this] { LayoutNetworkGroup(); });
    connect(find, &QPushButton::clicked, this, [this] { FindUDPBtnClick(); });
    for (QRadioButton* radio : {none, manual, system})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ProxyRadioClick();
        });
    connect(combo, &QComboBox::activated, this, [this](int index) { fHost.SetValue(QStringLiteral("doUpdates"), index); });
    connect(check, &QPushButton::clicked, this, [this] { CheckBtnClick(); });
}

void TSettingsForm::DoNetworkCheckClick()
{
    const bool on = Ctl<QCheckBox>("DoNetworkCheck")->isChecked();
    for (const char* name : {"UDPLbl", "sUDPLbl", "UDPEdit", "sUDPEdit", "FindUDPBtn"})
        Control(QLatin1String(name))->setEnabled(on);
}

void TSettingsForm::LayoutNetworkGroup()
{
    Ctl<QLabel>("SamePortLbl")->setVisible(Ctl<QSpinBox>("UDPEdit")->value() == Ctl<QSpinBox>("sUDPEdit")->value());
}

void TSettingsForm::FindUDPBtnClick()
{
    auto* edit = Ctl<QSpinBox>("UDPEdit");
    const int serverPort = Ctl<QSpinBox>("sUDPEdit")->value();
    for (int port = 1025; port <= 32767; ++port) {
        if (port == serverPort)
            continue;
        edit->setValue(port);
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, quint16(port)))
            return;
    }
}

namespace {
const char* const kProxyEdits[] = {"ProxyServEdit", "ProxyPortEdit", "UsrEdit", "PassEdit"};
} // namespace

void TSettingsForm::ProxyRadioClick()
{
    const bool manual = Ctl<QRadioButton>("ManualProxyRadio")->isChecked();
    const bool system = Ctl<QRadioButton>("IEProxyRadio")->isChecked();
    for (const char* name : {"ProxyServLbl", "ProxyPortLbl", "UsrLbl", "PassLbl", "ProxyServEdit", "ProxyPortEdit",
                             "UsrEdit", "PassEdit"})
        Control(QLatin1String(name))->setEnabled(manual);
    // The user's choice of the system's proxy applies at once; loading shows the mode only.
    if (!fOptsLoading && system)
        fHost.SetValue(QStringLiteral("ProxyMode"), 2);
    ShowSystemProxy(system);
}

void TSettingsForm::ShowSystemProxy(bool show)
{
    if (show == fShowsSystemProxy)
        return;
    fShowsSystemProxy = show;
    if (!show) {
        for (size_t i = 0; i < fOwnProxyValues.size(); ++i)
            SetWidgetValue(Control(QLatin1String(kProxyEdits[i])), fOwnProxyValues[i]);
        return;
    }
    for (size_t i = 0; i < fOwnProxyValues.size(); ++i)
        fOwnProxyValues[i] = WidgetValue(Control(QLatin1String(kProxyEdits[i])));
    QString host, user, password;
    int port = 0;
    vdk::ReadSystemProxy(host, port, user, password);
    Ctl<QLineEdit>("ProxyServEdit")->setText(host);
    Ctl<QSpinBox>("ProxyPortEdit")->setValue(port > 0 ? port : -1);
    Ctl<QLineEdit>("UsrEdit")->setText(user);
    Ctl<QLineEdit>("PassEdit")->setText(password);
}

void TSettingsForm::CheckBtnClick()
{
    auto* button = Ctl<QPushButton>("CheckBtn");
    button->setEnabled(false);
    button->setText(TranslateStr(406));
    if (!fHost.CheckForUpdates())
        UpdateCheckFinished();
}

void TSettingsForm::AddShortcutBtnClick()
{
    vdkelev::AddShortcutElevated(this, true, false);
}

void TSettingsForm::DelShortcutBtnClick()
{
    vdkelev::DeleteShortcutElevated(this, true, false);
}

void TSettingsForm::UpdateCheckFailed(int kind)
{
    if (kind == 1) {
        if (SystemModalMessageBox(this, TranslateStr(980), TranslateStr(825), MB_YESNO | MB_ICONQUESTION) == IDYES)
            fHost.ShowInFileManager(Setting("DownloadPageURL").toString());
    } else if (kind == 2) {
        SystemModalMessageBox(this, TranslateStr(981), TranslateStr(825), MB_OK | MB_ICONERROR);
    }
}

void TSettingsForm::UpdateCheckFinished()
{
    auto* button = Ctl<QPushButton>("CheckBtn");
    button->setText(TranslateStr(402));
    button->setEnabled(true);
}

void TSettingsForm::BuildPopup(QWidget* page)
{
    auto* design = Group(page, "PopupDesignGroup", 470);
    auto* dl = Column(design);
    auto* mode = Combo(design, "PopupModeCombo", 2560, 12);
    dl->addLayout(Row({Label(design, "PopupModeLbl", 372), mode}));
    auto* sort = Check(design, "SortCheck", 2600);
    auto* sortType = Combo(design, "SortTypeCombo", 2601, 2);
    auto* sortCol = Combo(design, "SortColCombo", 2605, 2);
    auto* sortDir = Combo(design, "SortDirCombo", 2610, 2);
    dl->addLayout(Row({sort, sortType, sortCol, sortDir}));
    auto* refine = Spin(design, "RefineEdit", 2, 64);
    dl->addLayout(Row({Label(design, "RefineLbl", 486), refine, Label(design, "RefineLbl2", 538)}));
    auto* maxChars = Spin(design, "MaxCharsEdit", 0, 32);
    dl->addLayout(Row({Label(design, "MaxCharsLbl", 434), maxChars, Label(design, "MaxCharsLbl2", 452)}));
    auto* hintCheck = Named(new QCheckBox(TranslateStr(454), design), "PopupHintCheck", 454);
    auto* hintEdit = Spin(design, "PopupHintEdit", 0, 2048);
    dl->addLayout(Row({hintCheck, hintEdit, Label(design, "PopupHintLbl2", 455)}));
    Bind(mode, "PopupDisplayMode", 0, pgPopup);
    Bind(sortCol, "SortPopupCol", 0, pgPopup);
    Bind(sortDir, "SortPopupDir", 0, pgPopup);
    Bind(refine, "MinRefineLength", 3, pgPopup);
    Bind(maxChars, "maxCharsAfterPopup", 3, pgPopup);
    Bind(hintEdit, "PopupHintLength", 256, pgPopup);

    auto* pos = Group(page, "PopupPosGroup", 405);
    auto* pl = Column(pos);
    auto* popupPos = Combo(pos, "PopupPosCombo", 2755, 5);
    pl->addLayout(Row({Label(pos, "PopupPosLbl", 371), popupPos}));
    auto* caretPos = Combo(pos, "PosCombo", 532, 6);
    pl->addLayout(Row({Label(pos, "PosLbl", 531), caretPos}));
    auto* acc = Check(pos, "AccCheck", 488);
    pl->addWidget(acc);
    Bind(popupPos, "PopupPositionMode", 0, pgPopup);
    Bind(caretPos, "CaretPositionMode", 4, pgPopup);
    Bind(acc, "DoACC", false, pgPopup);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(sort, &QCheckBox::toggled, this, [this] { SortCheckClick(); });
    connect(hintCheck, &QCheckBox::toggled, this, [this, hintEdit](bool on) {
        if (!fSkipCheck && !fOptsLoading)
            hintEdit->setValue(on ? 256 : 0);
    });
    connect(hintEdit, &QSpinBox::valueChanged, this, [this](int value) { SetCheckQuietly("PopupHintCheck", value > 0); });
    connect(maxChars, &QSpinBox::valueChanged, this, [this] { MaxCharsEditChange(); });
    connect(popupPos, &QComboBox::currentIndexChanged, this, [this] { PopupPosComboChange(); });
    connect(acc, &QCheckBox::toggled, this, [this] { AccCheckClick(); });
}

void TSettingsForm::SortCheckClick()
{
    const bool on = Ctl<QCheckBox>("SortCheck")->isChecked();
    for (const char* name : {"SortTypeCombo", "SortColCombo", "SortDirCombo"})
        Control(QLatin1String(name))->setEnabled(on);
}

void TSettingsForm::MaxCharsEditChange()
{
    auto* edit = Ctl<QSpinBox>("MaxCharsEdit");
    if (!fOptsLoading && !fSkipCheck && edit->value() == 0 && !fZeroCharsMsgShown
        && (Ctl<QCheckBox>("qsDescCheck")->isChecked() || Ctl<QCheckBox>("qsExtCheck")->isChecked())
        && Setting("maxCharsAfterPopup").toInt() > 0) {
        fZeroCharsMsgShown = true;
        if (!Ask(823, 2235, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)) {
            edit->setValue(Setting("maxCharsAfterPopup").toInt());
            return;
        }
    }
    Ctl<QGroupBox>("qsGroup")->setEnabled(edit->value() > 0);
    qsCheckClick();
}

void TSettingsForm::PopupPosComboChange()
{
    const int item = Ctl<QComboBox>("PopupPosCombo")->currentIndex();
    const bool followsCaret = item >= 0 && item <= 2;
    for (const char* name : {"PosLbl", "PosCombo", "AccCheck"})
        Control(QLatin1String(name))->setEnabled(followsCaret);
}

void TSettingsForm::AccCheckClick()
{
    auto* acc = Ctl<QCheckBox>("AccCheck");
    if (fOptsLoading || fSkipCheck || !acc->isChecked())
        return;
    if (!Ask(823, 968, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        SetCheckQuietly("AccCheck", false);
}

void TSettingsForm::BuildColors(QWidget* page)
{
    auto* g = Group(page, "PopupAppearanceGroup", 2572);
    auto* l = Column(g);
    auto* tip = Label(g, "TipLbl", 2578);
    tip->setWordWrap(true);
    l->addWidget(tip);
    auto* vista = Radio(g, "VistaBackCheck", 2579);
    auto* custom = Radio(g, "CustomStyleCheck", 2573);
    l->addLayout(Row({vista, custom}));
    l->addWidget(Label(g, "PreviewLbl", 2598));
    fPreview = new TPopupPreview(fHost, g);
    l->addWidget(fPreview);
    auto* slotCombo = Combo(g, "MenuColorCombo", 2580, kColourSlots);
    auto* selector = Named(new QToolButton(g), "ColorSelector");
    selector->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(selector);
    menu->addAction(TranslateStr(3241), this, [this] { ChooseColour(0); });
    static const quint32 kFixed[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF, 0x008080,
                                     0x00FFFF, 0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000,
                                     0x800080, 0xFF00FF, 0x004080, 0x0080FF, 0x408000, 0xE0C0A0};
    for (quint32 c : kFixed) {
        QPixmap swatch(16, 16);
        swatch.fill(ToQColor(c));
        menu->addAction(QIcon(swatch), QString(), this, [this, c] { ChooseColour(c); });
    }
    menu->addAction(TranslateStr(3242), this, [this] { MoreColors(); });
    selector->setMenu(menu);
    l->addLayout(Row({slotCombo, selector}));
    auto* font = Named(new QPushButton(TranslateStr(2514), g), "FontBtn", 2514);
    l->addLayout(Row({font}));
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(vista, &QRadioButton::toggled, this, [this] { VistaBackCheckClick(); });
    connect(slotCombo, &QComboBox::currentIndexChanged, this, [this] { MenuColorComboChange(); });
    connect(font, &QPushButton::clicked, this, [this] { FontBtnClick(); });
    fPreview->OnSlot = [this](int slot, bool right) { PreviewClicked(slot, right); };
}

void TSettingsForm::VistaBackCheckClick()
{
    const bool vista = Ctl<QRadioButton>("VistaBackCheck")->isChecked();
    if (Setting("VistaStyle").toBool() != vista)
        fHost.SetValue(QStringLiteral("VistaStyle"), vista);
    MenuColorComboChange();
    ColorsChanged = true;
}

void TSettingsForm::MenuColorComboChange()
{
    const bool vista = Ctl<QRadioButton>("VistaBackCheck")->isChecked();
    const int slot = std::max(0, Ctl<QComboBox>("MenuColorCombo")->currentIndex());
    auto* selector = Ctl<QToolButton>("ColorSelector");
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(fHost.Value(SlotProperty(slot, vista)).toUInt()));
    selector->setIcon(QIcon(swatch));
    selector->setEnabled(SlotEditable(slot, vista));
    fPreview->update();
}

void TSettingsForm::ApplySlotColour(int slot, quint32 colour)
{
    const bool vista = Ctl<QRadioButton>("VistaBackCheck")->isChecked();
    fHost.SetValue(SlotProperty(slot, vista), colour);
    if (vista && slot < 16 && slot % 4 == 1)
        fHost.SetValue(QStringLiteral("VistaSelRectColor"), VistaFrameColour(colour));
}

void TSettingsForm::ChooseColour(quint32 colour)
{
    ApplySlotColour(std::max(0, Ctl<QComboBox>("MenuColorCombo")->currentIndex()), colour);
    MenuColorComboChange();
    ColorsChanged = true;
}

void TSettingsForm::MoreColors()
{
    const int slot = std::max(0, Ctl<QComboBox>("MenuColorCombo")->currentIndex());
    QColorDialog dialog(ToQColor(fHost.Value(SlotProperty(slot, Setting("VistaStyle").toBool())).toUInt()), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    ChooseColour(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16);
}

void TSettingsForm::FontBtnClick()
{
    QFontDialog dialog(fHost.Value(QStringLiteral("PopupFont")).value<QFont>(), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    fHost.SetPopupFont(dialog.selectedFont());
    fPreview->MenuFont = dialog.selectedFont();
    ColorsChanged = true;
    fPreview->update();
}

void TSettingsForm::PreviewClicked(int slot, bool applyToAll)
{
    Ctl<QComboBox>("MenuColorCombo")->setCurrentIndex(slot);
    VistaBackCheckClick();
    if (!applyToAll || slot >= 16)
        return;
    const bool vista = Ctl<QRadioButton>("VistaBackCheck")->isChecked();
    const quint32 colour = fHost.Value(SlotProperty(slot, vista)).toUInt();
    for (int column = 0; column < 4; ++column)
        ApplySlotColour(4 * column + slot % 4, colour);
    fPreview->update();
}

void TSettingsForm::BuildPopupHotkeys(QWidget* page)
{
    auto* g = Group(page, "PopupHotkeysGroup", 394);
    auto* l = Column(g);
    auto* exec = Named(new TExHotkeyEdit(g), "ExecEdit");
    exec->WantTab = true;
    l->addLayout(Row({Label(g, "ExecLbl", 395), exec}));
    auto* mod = Combo(g, "PopModCombo", 2380, 5);
    auto* range = Combo(g, "PopRangeCombo", 2390, 5);
    l->addLayout(Row({Label(g, "PopModLbl", 391), mod, range}));
    auto* part = Named(new TExHotkeyEdit(g), "PartExecEdit");
    auto* bigPart = Named(new TExHotkeyEdit(g), "BigPartExecEdit");
    l->addWidget(Label(g, "PartExecLbl", 417));
    l->addWidget(part);
    l->addWidget(Label(g, "BigPartExecLbl", 418));
    l->addWidget(bigPart);
    Bind(exec, "ExecKey", 9, pgPopupHotkeys);
    Bind(mod, "PopupModifier", 0, pgPopupHotkeys);
    Bind(range, "PopupShortcutType", 2, pgPopupHotkeys);
    Bind(part, "PartExecKey", 0, pgPopupHotkeys);
    Bind(bigPart, "BigPartExecKey", 0, pgPopupHotkeys);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(range, &QComboBox::activated, this, [this] { PopRangeComboChange(); });
}

void TSettingsForm::PopRangeComboChange()
{
    if (fOptsLoading || Ctl<QComboBox>("PopRangeCombo")->currentIndex() != 2 || fHost.NumLockOn())
        return;
    if (Ask(840, 976, MB_YESNO | MB_ICONQUESTION))
        fHost.PressNumLock();
}

void TSettingsForm::BuildQuickSearch(QWidget* page)
{
    auto* g = Group(page, "qsGroup", 496);
    auto* l = Column(g);
    const struct {
        const char* Name;
        int Text;
        const char* Property;
        bool Default;
    } checks[] = {{"qsInlineCheck", 498, "PopupSearchInline", true}, {"qsCaseCheck", 499, "PopupSearchCase", false},
                  {"qsRecurseCheck", 500, "PopupSearchRecurse", true}, {"qsExtCheck", 647, "PopupSearchExtended", false},
                  {"qsDescCheck", 497, "PopupSearchText", true}, {"qsInlineExtCheck", 648, "PopupSearchInlineExt", true}};
    for (const auto& c : checks) {
        auto* box = Check(g, c.Name, c.Text);
        l->addWidget(box);
        Bind(box, c.Property, c.Default, pgQuickSearch);
    }
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    for (const char* name : {"qsExtCheck", "qsDescCheck"})
        connect(Ctl<QCheckBox>(name), &QCheckBox::toggled, this, [this] { qsCheckClick(); });
}

void TSettingsForm::qsCheckClick()
{
    const bool g = Ctl<QGroupBox>("qsGroup")->isEnabled();
    const bool desc = Ctl<QCheckBox>("qsDescCheck")->isChecked();
    const bool ext = Ctl<QCheckBox>("qsExtCheck")->isChecked();
    Ctl<QCheckBox>("qsCaseCheck")->setEnabled(g && (desc || ext));
    Ctl<QCheckBox>("qsRecurseCheck")->setEnabled(g && (desc || ext));
    Ctl<QCheckBox>("qsExtCheck")->setEnabled(g);
    Ctl<QCheckBox>("qsDescCheck")->setEnabled(g);
    Ctl<QCheckBox>("qsInlineExtCheck")->setEnabled(g && ext);
    Ctl<QCheckBox>("qsInlineCheck")->setEnabled(g && desc);
}

void TSettingsForm::BuildAutolearn(QWidget* page)
{
    auto* prec = Group(page, "PrecisionGroup", 615);
    auto* pl = Column(prec);
    auto* bar = Bar(prec, "PrecisionBar", 1, 10);
    pl->addLayout(Row({Named(new QLabel(QStringLiteral("10%"), prec), "PrecLbl1"), bar,
                       Named(new QLabel(QStringLiteral("100%"), prec), "PrecLbl2")}));
    pl->addWidget(Label(prec, "PrecDescLbl", 617));
    auto* autoPrec = Check(prec, "AutoPrecCheck", 616);
    pl->addWidget(autoPrec);
    Bind(bar, "AutoLearnPrecisionSetting", 1, pgAutolearn);
    Bind(autoPrec, "DoAutoPrecison", true, pgAutolearn);

    auto* wvs = Group(page, "WvSGroup", 620);
    auto* wl = Column(wvs);
    auto* svs = Bar(wvs, "SvSBar", 1, 3);
    wl->addLayout(Row({Label(wvs, "SvSLbl1", 621), svs, Label(wvs, "SvSLbl2", 622)}));
    wl->addWidget(Label(wvs, "SvSDescLbl", 623));
    auto* context = Check(wvs, "ContextCheck", 639);
    wl->addWidget(context);
    auto* minLen = Spin(wvs, "MinALResLenEdit", 2, 64);
    wl->addLayout(Row({Label(wvs, "MinALResLbl", 489), minLen, Label(wvs, "MinALResLbl2", 584)}));
    auto* swDif = Spin(wvs, "swDifEdit", 0, 64);
    wl->addLayout(Row({Label(wvs, "swDifLbl", 377), swDif, Label(wvs, "swDifLbl2", 487)}));
    Bind(svs, "WordVsSentecesProportion", 2, pgAutolearn);
    Bind(context, "DoSingleContext", true, pgAutolearn);
    Bind(minLen, "MinimumAutolearnLength", 15, pgAutolearn);
    Bind(swDif, "WordResLength", 5, pgAutolearn);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(autoPrec, &QCheckBox::toggled, this, [this] { AutoPrecCheckClick(); });
    connect(svs, &QSlider::valueChanged, this, [this] { SvSBarChange(); });
}

void TSettingsForm::AutoPrecCheckClick()
{
    const bool manual = !Ctl<QCheckBox>("AutoPrecCheck")->isChecked();
    for (const char* name : {"PrecisionBar", "PrecLbl1", "PrecLbl2"})
        Control(QLatin1String(name))->setEnabled(manual);
}

void TSettingsForm::SvSBarChange()
{
    const int pos = Ctl<QSlider>("SvSBar")->value();
    for (const char* name : {"ContextCheck", "swDifEdit", "swDifLbl", "swDifLbl2"})
        Control(QLatin1String(name))->setEnabled(pos <= 2);
    for (const char* name : {"MinALResLenEdit", "MinALResLbl", "MinALResLbl2"})
        Control(QLatin1String(name))->setEnabled(pos >= 2);
    UpdateSentenceChecks();
}

void TSettingsForm::UpdateSentenceChecks()
{
    const bool on = Ctl<QSlider>("SvSBar")->value() >= 2;
    for (const char* name : {"SentenceBigCheck", "SentenceLetterCheck", "SentenceNumCheck", "SentenceSpecCheck"})
        if (QWidget* w = Control(QLatin1String(name)))
            w->setEnabled(on);
}

void TSettingsForm::BuildAutolearnExpert(QWidget* page)
{
    auto* adv = Group(page, "ALAdvGroup", 628);
    auto* al = Column(adv);
    auto* life = Spin(adv, "MaxLifeEdit", 2, 365);
    al->addLayout(Row({Label(adv, "MaxLifeLbl", 635), life, Label(adv, "MaxLifeLbl2", 466)}));
    auto* learn = Named(new QPushButton(TranslateStr(644), adv), "LearnBtn", 644);
    auto* rem = Named(new QPushButton(TranslateStr(631), adv), "RemwordsBtn", 631);
    auto* clear = Named(new QPushButton(TranslateStr(673), adv), "ClearBtn", 673);
    al->addLayout(Row({learn, rem, clear}));
    Bind(life, "MaximumWordLife", 14, pgAutolearnExpert);

    auto* sent = Group(page, "SentenceGroup", 2640);
    auto* sl = Column(sent);
    const struct {
        const char* Name;
        int Text;
        const char* Property;
        bool Default;
    } checks[] = {{"SentenceBigCheck", 2642, "DoBigSentence", true},
                  {"SentenceLetterCheck", 2641, "DoLetterSentence", true},
                  {"SentenceNumCheck", 2643, "DoNumSentence", true},
                  {"SentenceSpecCheck", 2644, "DoSpecSentence", false}};
    for (const auto& c : checks) {
        auto* box = Check(sent, c.Name, c.Text);
        sl->addWidget(box);
        Bind(box, c.Property, c.Default, pgAutolearnExpert);
    }

    // The auto-learn application row: kept for its state, not shown.
    auto* apps = Group(page, "AppsGroup", 640);
    auto* appl = Column(apps);
    appl->addLayout(Row({Check(apps, "AllowAppsCheck", -1), Named(new QLabel(apps), "AllowAppsLbl"),
                         Link(apps, "AllowAppsMoreLbl")}));
    apps->hide();
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(learn, &QPushButton::clicked, this, [this] { LearnBtnClick(); });
    connect(rem, &QPushButton::clicked, this, [this] { RemwordsBtnClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(Ctl<QCheckBox>("AllowAppsCheck"), &QCheckBox::toggled, this, [this] { AppsCheckClick(0); });
    connect(Ctl<QLabel>("AllowAppsMoreLbl"), &QLabel::linkActivated, this, [this] { AppsMoreClick(0); });
}

void TSettingsForm::UpdateDictionaryButtons()
{
    const bool readOnly = fHost.AutolearnReadonly();
    auto* rem = Ctl<QPushButton>("RemwordsBtn");
    Ctl<QPushButton>("LearnBtn")->setEnabled(!readOnly);
    rem->setEnabled(!readOnly);
    const int words = fHost.AutoLearnWordsCount();
    Ctl<QPushButton>("ClearBtn")->setEnabled(rem->isEnabled() && words > 0);
    rem->setToolTip(fHost.AutolearnPath() + QLatin1Char('\n') + TranslateStr(654).replace(QStringLiteral("%d"), QString::number(words)));
}

void TSettingsForm::ClearBtnClick()
{
    if (!fHost.DictExists())
        return;
    if (Ask(840, 884, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)) {
        fHost.ClearDictionary();
        UpdateDictionaryButtons();
    }
}

void TSettingsForm::LearnBtnClick()
{
    const std::optional<int> source = DialogService().LearnSource();
    if (!source || *source < 0)
        return;
    fHost.LearnSource(*source);
    UpdateDictionaryButtons();
}

void TSettingsForm::RemwordsBtnClick()
{
    QList<QPair<QString, int>> list = fHost.AutoLearnBlockLists();
    if (fHost.EditWordList(list))
        fHost.SetAutoLearnBlockLists(list);
}

void TSettingsForm::BuildExpert(QWidget* page)
{
    auto* input = Group(page, "TextInputGroup", 430);
    auto* il = new QGridLayout(input);
    auto* before = Named(new QLineEdit(input), "BeforeCharsEdit");
    auto* after = Named(new QLineEdit(input), "AfterCharsEdit");
    il->addWidget(Label(input, "BeforeCharsLbl", 431), 0, 0);
    il->addWidget(before, 0, 1);
    il->addWidget(Label(input, "AfterCharsLbl", 432), 1, 0);
    il->addWidget(after, 1, 1);
    auto* enter = Check(input, "EnterCheck", 424);
    il->addWidget(enter, 2, 0, 1, 2);
    Bind(before, "CharsBefore", QStringLiteral("#0#10#9#13 \"'<{([/\\-_"), pgExpert);
    Bind(after, "CharsAfter", QStringLiteral("#9#10#13 \"'>}]).,?!/\\:;-_ "), pgExpert);
    Bind(enter, "BlockEnter", true, pgExpert);

    auto* apps = Group(page, "AppsGroup2", 690);
    auto* al = Column(apps);
    al->addLayout(Row({Check(apps, "AllowAppsCheck2", -1), Named(new QLabel(apps), "AllowAppsLbl2"),
                       Link(apps, "AllowAppsMoreLbl2")}));
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(before, &QLineEdit::editingFinished, this, [this] { CharsEditExit("BeforeCharsEdit", "CharsBefore"); });
    connect(after, &QLineEdit::editingFinished, this, [this] { CharsEditExit("AfterCharsEdit", "CharsAfter"); });
    connect(Ctl<QCheckBox>("AllowAppsCheck2"), &QCheckBox::toggled, this, [this] { AppsCheckClick(1); });
    connect(Ctl<QLabel>("AllowAppsMoreLbl2"), &QLabel::linkActivated, this, [this] { AppsMoreClick(1); });
}

void TSettingsForm::CharsEditExit(const char* editName, const char* property)
{
    auto* edit = Ctl<QLineEdit>(editName);
    if (!edit->text().isEmpty() || !IsHintEnabled(6))
        return;
    if (ShowHintMessage(6) == mrYes)
        edit->setText(Setting(property).toString());
}

void TSettingsForm::AppsCheckClick(int row)
{
    if (fSkipCheck)
        return;
    auto* box = Ctl<QCheckBox>(AppRowName(row, "AllowAppsCheck").toLatin1().constData());
    if (box->isChecked()) {
        AppsMoreClick(row);
        return;
    }
    const QString empty;
    if (row == 2) {
        fHost.SetValue(QStringLiteral("AppMethods"), empty);
    } else {
        if (row == 1) {
            fHost.SetValue(QStringLiteral("AllowedGlobalApps"), empty);
            fHost.SetValue(QStringLiteral("DeclinedGlobalApps"), empty);
        }
        fHost.SetValue(QStringLiteral("AutoLearnAllowedApps"), empty);
        fHost.SetValue(QStringLiteral("AutolearnDeclinedApps"), empty);
    }
    UpdateAppListLabels();
}

void TSettingsForm::AppsMoreClick(int row)
{
    bool ok = false;
    if (row == 2) {
        QString methods = Setting("AppMethods").toString();
        ok = fHost.EditAppMethods(methods);
        if (ok)
            fHost.SetValue(QStringLiteral("AppMethods"), methods);
    } else {
        const char* allowedKey = row == 0 ? "AutoLearnAllowedApps" : "AllowedGlobalApps";
        const char* declinedKey = row == 0 ? "AutolearnDeclinedApps" : "DeclinedGlobalApps";
        QString allowed = Setting(allowedKey).toString();
        QString declined = Setting(declinedKey).toString();
        ok = fHost.EditAppLists(allowed, declined);
        if (ok) {
            fHost.SetValue(QLatin1String(allowedKey), allowed);
            fHost.SetValue(QLatin1String(declinedKey), declined);
            if (row == 1) {
                fHost.SetValue(QStringLiteral("AutoLearnAllowedApps"), allowed);
                fHost.SetValue(QStringLiteral("AutolearnDeclinedApps"), declined);
            }
        }
    }
    UpdateAppListLabels();
}

void TSettingsForm::UpdateAppListLabels()
{
    const bool skip = std::exchange(fSkipCheck, true);
    const auto programs = [](const QString& list) {
        QStringList names;
        for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString name = entry.section(QLatin1Char('|'), 0, 0).section(QLatin1Char(' '), 0, 0).trimmed();
            if (!name.isEmpty())
                names << name;
        }
        return vdk::JoinWithAnd(names);
    };
    for (int row = 0; row < 3; ++row) {
        auto* label = Ctl<QLabel>(AppRowName(row, "AllowAppsLbl").toLatin1().constData());
        auto* more = Ctl<QLabel>(AppRowName(row, "AllowAppsMoreLbl").toLatin1().constData());
        QString text;
        bool inUse = false;
        if (row == 2) {
            const QString methods = Setting("AppMethods").toString();
            inUse = !methods.isEmpty();
            text = inUse ? TranslateStr(2911).replace(QStringLiteral("%s"), programs(methods)) : TranslateStr(2910);
        } else {
            const QString allowed = Setting(row == 0 ? "AutoLearnAllowedApps" : "AllowedGlobalApps").toString();
            const QString declined = Setting(row == 0 ? "AutolearnDeclinedApps" : "DeclinedGlobalApps").toString();
            inUse = !allowed.isEmpty() || !declined.isEmpty();
            if (!inUse)
                text = TranslateStr(719);
            else if (!allowed.isEmpty() && !declined.isEmpty())
                text = TranslateStr(723);
            else if (!allowed.isEmpty())
                text = TranslateStr(720).replace(QStringLiteral("%s"), programs(allowed));
            else
                text = TranslateStr(721).replace(QStringLiteral("%s"), programs(declined));
        }
        label->setText(text);
        more->setVisible(inUse);
        Ctl<QCheckBox>(AppRowName(row, "AllowAppsCheck").toLatin1().constData())->setChecked(inUse);
    }
    fSkipCheck = skip;
}

void TSettingsForm::BuildDelays(QWidget* page)
{
    auto* method = Group(page, "MethodGroup", 475);
    auto* ml = Column(method);
    auto* clb = Radio(method, "ClbRadio", 477);
    auto* kbk = Radio(method, "KbkRadio", 476);
    ml->addWidget(clb);
    ml->addWidget(kbk);
    auto* autoCheck = Check(method, "AutoCheck", 448);
    auto* len = Spin(method, "clbLenEdit", 0, kAlwaysKeyByKey);
    ml->addLayout(Row({autoCheck, len, Label(method, "useLbl2", 449)}));
    auto* keyMode = Named(new QComboBox(method), "MethodCombo");
    keyMode->addItems({QStringLiteral("VK_Packet (recommended)"), QStringLiteral("SendKey"), QStringLiteral("WM_Char")});
    ml->addWidget(keyMode);
    auto* backup = Check(method, "ClbBackupCheck", 458);
    ml->addWidget(backup);
    ml->addLayout(Row({Check(method, "AllowAppsCheck3", -1), Named(new QLabel(method), "AllowAppsLbl3"),
                       Link(method, "AllowAppsMoreLbl3")}));
    Bind(keyMode, "KeyOutputMode", 0, pgExpertOutput);
    Bind(backup, "ClipboardBackup", true, pgExpertOutput);

    auto* delays = Group(page, "DelaysGroup", 440);
    auto* dl = new QGridLayout(delays);
    auto* pd = Bar(delays, "pdEdit", 0, 750, 5);
    pd->setTickInterval(10);
    auto* rich = Bar(delays, "RichClbDelayEdit", 0, 750, 5);
    rich->setTickInterval(10);
    dl->addWidget(Label(delays, "pdLbl", 485), 0, 0);
    dl->addWidget(pd, 0, 1);
    dl->addWidget(Named(new QLabel(delays), "DelayLbl2"), 0, 2);
    dl->addWidget(Label(delays, "rcLbl", 474), 1, 0);
    dl->addWidget(rich, 1, 1);
    dl->addWidget(Named(new QLabel(delays), "rcdLbl"), 1, 2);
    auto* force = Check(delays, "FFCheck", 419);
    dl->addWidget(force, 2, 0, 1, 3);
    Bind(pd, "PopupPasteDelay", 70, pgExpertOutput);
    Bind(rich, "RichClbDelay", 100, pgExpertOutput);
    Bind(force, "ForceFocus", QVariant(), pgExpertOutput);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(kbk, &QRadioButton::clicked, this, [this] { PasteMethodClicked(TPasteSender::Kbk); });
    connect(clb, &QRadioButton::clicked, this, [this] { PasteMethodClicked(TPasteSender::Clb); });
    connect(autoCheck, &QCheckBox::clicked, this, [this] { PasteMethodClicked(TPasteSender::Auto); });
    connect(len, &QSpinBox::valueChanged, this, [this](int value) {
        if (fSkipCheck)
            return;
        ClbLenEditChange(fPaste, value);
        ShowPasteMethod();
    });
    connect(pd, &QSlider::valueChanged, this, [this] { UpdateDelayLabels(); });
    connect(rich, &QSlider::valueChanged, this, [this] { UpdateDelayLabels(); });
    connect(Ctl<QCheckBox>("AllowAppsCheck3"), &QCheckBox::toggled, this, [this] { AppsCheckClick(2); });
    connect(Ctl<QLabel>("AllowAppsMoreLbl3"), &QLabel::linkActivated, this, [this] { AppsMoreClick(2); });
}

void TSettingsForm::PasteMethodClicked(TPasteSender sender)
{
    fPaste.KbkChecked = Ctl<QRadioButton>("KbkRadio")->isChecked();
    fPaste.AutoChecked = Ctl<QCheckBox>("AutoCheck")->isChecked();
    KbkRadioClick(fPaste, sender);
    ShowPasteMethod();
}

void TSettingsForm::ShowPasteMethod()
{
    const bool skip = std::exchange(fSkipCheck, true);
    Ctl<QRadioButton>("KbkRadio")->setChecked(fPaste.KbkChecked);
    Ctl<QRadioButton>("ClbRadio")->setChecked(!fPaste.KbkChecked);
    Ctl<QCheckBox>("AutoCheck")->setChecked(fPaste.AutoChecked);
    Ctl<QCheckBox>("AutoCheck")->setEnabled(fPaste.AutoEnabled);
    Ctl<QSpinBox>("clbLenEdit")->setValue(fPaste.EditValue);
    Ctl<QSpinBox>("clbLenEdit")->setEnabled(fPaste.EditEnabled);
    Ctl<QLabel>("useLbl2")->setEnabled(fPaste.EditEnabled);
    Ctl<QComboBox>("MethodCombo")->setEnabled(fPaste.MethodEnabled);
    fSkipCheck = skip;
}

void TSettingsForm::UpdateDelayLabels()
{
    const QString unit = TranslateStr(469);
    Ctl<QLabel>("DelayLbl2")->setText(QStringLiteral("%1 %2").arg(Ctl<QSlider>("pdEdit")->value()).arg(unit));
    Ctl<QLabel>("rcdLbl")->setText(QStringLiteral("%1 %2").arg(Ctl<QSlider>("RichClbDelayEdit")->value()).arg(unit));
}

void TSettingsForm::BuildMisc(QWidget* page)
{
    auto* misc = Group(page, "MiscGroup", 450);
    auto* ml = Column(misc);
    auto* format = Combo(misc, "FormatCombo", 2626, 6);
    ml->addLayout(Row({Label(misc, "FormatLbl", 2625), format}));

    auto* mail = Group(page, "MailGroup", 491);
    auto* al = Column(mail);
    auto* mailTo = Radio(mail, "MailToRadio", 492);
    auto* mapi = Radio(mail, "MAPIRadio", 493);
    auto* ol = Radio(mail, "OLRadio", 494);
    auto* utf = Check(mail, "UTFCheck", 459);
    al->addWidget(mailTo);
    al->addWidget(mapi);
    al->addWidget(ol);
    al->addWidget(utf);
    Bind(utf, "UTFMail", false, pgExpertMisc);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(format, &QComboBox::activated, this, [this] { FormatComboChange(); });
    for (QRadioButton* r : {mailTo, mapi, ol})
        connect(r, &QRadioButton::toggled, this, [this] { MailRadioClick(); });
}

void TSettingsForm::FormatComboChange()
{
    auto* combo = Ctl<QComboBox>("FormatCombo");
    const int item = combo->currentIndex();
    if (fOptsLoading || item <= 0 || item == combo->count() - 1)
        return;
    if (!Ask(840, 979, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        combo->setCurrentIndex(0);
}

void TSettingsForm::MailRadioClick()
{
    Ctl<QCheckBox>("UTFCheck")->setEnabled(Ctl<QRadioButton>("MailToRadio")->isChecked());
}

void TSettingsForm::BuildHidden(QWidget* page)
{
    auto* expert = Group(page, "HiddenExpertGroup", -1);
    expert->setTitle(QStringLiteral("Expert"));
    auto* el = Column(expert);
    auto* delay = Bar(expert, "AlPopupDelayBar", 100, 500, 50);
    delay->setTickInterval(50);
    el->addLayout(Row({Named(new QLabel(QStringLiteral("Autolearn Popup Show Delay:"), expert), "AlPopupDelayLbl"),
                       Named(new QLabel(QStringLiteral("100"), expert), "AlPopupDelayLbl1"), delay,
                       Named(new QLabel(QStringLiteral("500"), expert), "AlPopupDelayLbl2")}));
    Bind(delay, "AlPopupShowDelay", QVariant(), pgHidden);

    auto* uvl = Group(page, "UvLGroup", 624);
    auto* ul = Column(uvl);
    auto* mvs = Bar(uvl, "MvSBar", 1, 5);
    ul->addLayout(Row({Label(uvl, "MvSLbl1", 625), mvs, Label(uvl, "MvSLbl2", 626)}));
    ul->addWidget(Label(uvl, "MvSDescLbl", 627));
    Bind(mvs, "UsageVsLengthProportion", 4, pgHidden);

    auto* autotext = Group(page, "HiddenAutotextGroup", -1);
    autotext->setTitle(QStringLiteral("Autotext"));
    auto* al = Column(autotext);
    auto* prefix = Named(new QLineEdit(autotext), "PrefixEdit");
    al->addLayout(Row({Label(autotext, "glPrefixLbl", 433), prefix}));
    auto* watch = Check(autotext, "WatchCheck", 423);
    al->addWidget(watch);
    Bind(prefix, "glbAutotextPrefix", QString(), pgHidden);
    Bind(watch, "WatchClipboard", false, pgHidden);
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The prefix is a single character.
    connect(prefix, &QLineEdit::textChanged, this, [prefix](const QString& text) {
        if (text.size() > 1)
            prefix->setText(text.left(1));
    });
}

void TSettingsForm::LoadSettings()
{
    ColorsChanged = false;
    fZeroCharsMsgShown = false;
    fOptsLoading = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{fOptsLoading};
    fShowsSystemProxy = false;

    for (TBinding& b : fBindings) {
        SetWidgetValue(b.Widget, fHost.Value(b.Property));
        b.Loaded = WidgetValue(b.Widget);
    }
    // Features.
    Ctl<QCheckBox>("DoStatsCheck")->setEnabled(Setting("NetworkCount").toInt() == 0);
    Ctl<QCheckBox>("DoLSCheck")->setVisible(Switch("ShowHidden"));
    Ctl<QGroupBox>("StartupGroup")->setVisible(!Switch("DoPortable"));
    Ctl<QCheckBox>("StartCheck")->setChecked(Autostart.Exists());
    DoAutoLearnCheckClick();
    // Dialogs.
    Ctl<QCheckBox>("showDelDlgCheck")->setChecked(DialogState().HintFlags[1]);
    Ctl<QRadioButton>(Setting("doCancelOnEsc").toBool() ? "ESCCancelRadio" : "ESCOkRadio")->setChecked(true);
    {
        auto* lang = Ctl<QComboBox>("LangCombo");
        fSkipLang = true;
        lang->setCurrentIndex(Switch("DefaultLanguage") ? 0 : Translator().CurrentLanguage() + 1);
        fSkipLang = false;
    }
    // Sounds.
    for (int i = 0; i < 5; ++i)
        fNewSoundFiles[size_t(i)] = Setting(QByteArray("SoundFile" + QByteArray::number(i)).constData()).toString();
    UpdatePlayButtons();
    // Synchronisation.
    const int sync = Setting("DoSyncFiles").toInt();
    Ctl<QCheckBox>("AutoSyncCheck")->setChecked(sync >= 0 && sync != 255);
    Ctl<QRadioButton>("SyncBtn")->setChecked(sync != 1);
    Ctl<QRadioButton>("RightBtn")->setChecked(sync == 1);
    AutoSyncCheckClick();
    Ctl<QLineEdit>("BackupEdit")->setText(Setting("BackupPath").toString());
    SetCheckQuietly("BackupCheck", Setting("BackupCount").toInt() > 0);
    BackupCheckClick();
    Ctl<QPushButton>("DropBoxScanBtn")->setVisible(Switch("ShowHidden"));
    // Network.
    const int proxy = Setting("ProxyMode").toInt();
    Ctl<QRadioButton>(proxy == 1 ? "ManualProxyRadio" : proxy == 2 ? "IEProxyRadio" : "NoProxyRadio")->setChecked(true);
    ProxyRadioClick();
    DoNetworkCheckClick();
    LayoutNetworkGroup();
    fOldUpdates = Setting("doUpdates").toInt();
    Ctl<QComboBox>("UpdatesCombo")->setCurrentIndex(fOldUpdates);
    const bool canCheck = Setting("NetworkCount").toInt() == 0 && !Switch("HasSQL");
    Ctl<QPushButton>("CheckBtn")->setEnabled(canCheck);
    Ctl<QComboBox>("UpdatesCombo")->setEnabled(canCheck && !Switch("IsBetaBuild"));
    // Popups.
    const int sortMode = Setting("SortPopupMode").toInt();
    Ctl<QCheckBox>("SortCheck")->setChecked(sortMode != 0);
    Ctl<QComboBox>("SortTypeCombo")->setCurrentIndex(sortMode > 0 ? std::min(sortMode - 1, 1) : 0);
    SortCheckClick();
    SetCheckQuietly("PopupHintCheck", Setting("PopupHintLength").toInt() > 0);
    MaxCharsEditChange();
    PopupPosComboChange();
    qsCheckClick();
    // Colours.
    Ctl<QRadioButton>(Setting("VistaStyle").toBool() ? "VistaBackCheck" : "CustomStyleCheck")->setChecked(true);
    fPreview->MenuFont = fHost.Value(QStringLiteral("PopupFont")).value<QFont>();
    {
        const QFontMetrics fm(fPreview->MenuFont);
        if (fm.horizontalAdvance(QStringLiteral("Description 1 Autotext 1 Hotkey 1 QuickKey 1")) + 100 > 450
            || 3 * (fm.height() + 8) + 2 > 200)
            fPreview->MenuFont = fHost.SystemMenuFont();
    }
    VistaBackCheckClick();
    // Auto-learn.
    Ctl<QCheckBox>("ContextCheck")->setEnabled(Setting("WordVsSentecesProportion").toInt() < 3);
    Ctl<QPushButton>("RemwordsBtn")->setVisible(Switch("CanEditDictionary"));
    const bool readOnly = fHost.AutolearnReadonly();
    auto* adv = Ctl<QGroupBox>("ALAdvGroup");
    adv->setTitle(TranslateStr(628) + (readOnly ? QStringLiteral(" (") + TranslateStr(27) + QLatin1Char(')') : QString()));
    for (const char* name : {"MaxLifeEdit", "MinALResLenEdit", "MaxLifeLbl", "MinALResLbl"})
        Control(QLatin1String(name))->setEnabled(!readOnly);
    UpdateDictionaryButtons();
    AutoPrecCheckClick();
    SvSBarChange();
    UpdateAppListLabels();
    // Delays.
    fPaste = LoadPasteMethod(Setting("TakeClbFrom").toInt());
    ShowPasteMethod();
    UpdateDelayLabels();
    // Miscellaneous.
    auto* format = Ctl<QComboBox>("FormatCombo");
    format->setCurrentIndex(Setting("DoLastUsedFormat").toBool() ? format->count() - 1
                                                                 : std::clamp(Setting("LastFormat").toInt(), 0, 4));
    const int mail = Setting("MailMode").toInt();
    const bool outlook = Switch("IsOutlookInstalled");
    Ctl<QRadioButton>("OLRadio")->setEnabled(outlook);
    Ctl<QRadioButton>(mail == 0 ? "MailToRadio" : mail == 2 && outlook ? "OLRadio" : "MAPIRadio")->setChecked(true);
    MailRadioClick();
    Ctl<QGroupBox>("SyncGroup")->setTitle(TranslateStr(2954));

    // The controls whose values combine into one setting: saved only when the user changed them.
    fLoadedUi.clear();
    for (const char* name : kCombinedControls)
        fLoadedUi.insert(QLatin1String(name), WidgetValue(Control(QLatin1String(name))));
}

bool TSettingsForm::UiChanged(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (WidgetValue(Control(QLatin1String(name))) != fLoadedUi.value(QLatin1String(name)))
            return true;
    return false;
}

void TSettingsForm::SaveSettings()
{
    // What the proxy fields show of the system's proxy is not the user's to keep.
    ShowSystemProxy(false);
    for (const TBinding& b : std::as_const(fBindings)) {
        const QVariant now = WidgetValue(b.Widget);
        if (now == b.Loaded)
            continue;
        if (b.Property == QLatin1String("AutoLearnPrecisionSetting"))
            fHost.ChangePrecision(now.toInt());
        else
            fHost.SetValue(b.Property, now);
    }
    const auto store = [this](const char* property, const QVariant& value) {
        if (fHost.Value(QLatin1String(property)) != value)
            fHost.SetValue(QLatin1String(property), value);
    };
    // Dialog flags.
    auto& flags = DialogState().HintFlags;
    flags[1] = Ctl<QCheckBox>("showDelDlgCheck")->isChecked();
    if (Setting("NoWarnings").toBool() && flags[1])
        for (int i = 2; i <= 8; ++i)
            flags[size_t(i)] = false;
    // Sounds.
    for (int i = 0; i < 5; ++i)
        store(QByteArray("SoundFile" + QByteArray::number(i)).constData(), fNewSoundFiles[size_t(i)]);
    // Synchronisation: the mode only when the user touched one of its controls.
    // Off is "ask each time".
    if (UiChanged({"AutoSyncCheck", "SyncBtn", "RightBtn"}))
        store("DoSyncFiles", !Ctl<QCheckBox>("AutoSyncCheck")->isChecked() ? -1
                             : Ctl<QRadioButton>("RightBtn")->isChecked()  ? 1
                                                                            : 0);
    store("doCancelOnEsc", Ctl<QRadioButton>("ESCCancelRadio")->isChecked());
    {
        const QString typed = Ctl<QLineEdit>("BackupEdit")->text();
        if (typed != Setting("BackupPath").toString())
            store("BackupPath", BackupPathToStore(typed));
    }
    // Network.
    const int mode = ProxyModeToStore(Ctl<QRadioButton>("ManualProxyRadio")->isChecked(),
                                      Ctl<QRadioButton>("IEProxyRadio")->isChecked(),
                                      Ctl<QLineEdit>("ProxyServEdit")->text(), Ctl<QSpinBox>("ProxyPortEdit")->value());
    if (UiChanged({"NoProxyRadio", "ManualProxyRadio", "IEProxyRadio", "ProxyServEdit", "ProxyPortEdit"}))
        store("ProxyMode", mode);
    store("doUpdates", Ctl<QComboBox>("UpdatesCombo")->currentIndex());
    // Popups.
    const int sortMode = Ctl<QCheckBox>("SortCheck")->isChecked() ? Ctl<QComboBox>("SortTypeCombo")->currentIndex() + 1 : 0;
    if (UiChanged({"SortCheck", "SortTypeCombo"}))
        store("SortPopupMode", sortMode);
    const bool searchText = Ctl<QCheckBox>("qsDescCheck")->isChecked() || Ctl<QCheckBox>("qsExtCheck")->isChecked();
    if ((Setting("PopupSearchCount").toInt() >= 0) != searchText)
        store("PopupSearchCount", searchText ? 0 : -1);
    // Delays.
    store("TakeClbFrom", fPaste.NewUseClbLength);
    // Miscellaneous.
    auto* format = Ctl<QComboBox>("FormatCombo");
    const int item = format->currentIndex();
    if (!UiChanged({"FormatCombo"})) {
    } else if (item == format->count() - 1) {
        store("DoLastUsedFormat", true);
    } else if (item >= 0) {
        store("LastFormat", item);
        store("DoLastUsedFormat", false);
    }
    const int mail = Ctl<QRadioButton>("MailToRadio")->isChecked() ? 0
                     : Ctl<QRadioButton>("MAPIRadio")->isChecked() ? 1
                     : Ctl<QRadioButton>("OLRadio")->isChecked()   ? 2
                                                                   : -1;
    if (mail >= 0 && UiChanged({"MailToRadio", "MAPIRadio", "OLRadio"}))
        store("MailMode", mail);
}

void TSettingsForm::DefBtnClick()
{
    const TCheckBoxResult answer = ShowCheckBoxMessage(this, TranslateStr(840), TranslateStr(817), TranslateStr(2240),
                                                       YesNo, dbNo, false);
    if (answer.ModalResult != mrYes)
        return;
    if (answer.Checked) {
        for (int page = 0; page < pgCount; ++page)
            DefaultPage(page);
    } else {
        DefaultPage(ActivePage());
    }
}

void TSettingsForm::DefaultPage(int page)
{
    for (const TBinding& b : std::as_const(fBindings))
        if (b.Page == page && b.Default.isValid())
            SetWidgetValue(b.Widget, b.Default);
    switch (page) {
    case pgHotkeys:
        // The program hotkeys are registered again at once.
        for (const TBinding& b : std::as_const(fBindings))
            if (b.Page == pgHotkeys && fHost.Value(b.Property) != b.Default)
                fHost.SetValue(b.Property, b.Default);
        break;
    case pgDialogs:
        ShowAllBtnClick();
        Ctl<QRadioButton>("ESCCancelRadio")->setChecked(true);
        if (Ctl<QComboBox>("LangCombo")->currentIndex() != 0) {
            Ctl<QComboBox>("LangCombo")->setCurrentIndex(0);
            LangComboChange();
        }
        break;
    case pgSounds:
        for (int i = 0; i < 5; ++i)
            fNewSoundFiles[size_t(i)].clear();
        UpdatePlayButtons();
        break;
    case pgSync:
        Ctl<QCheckBox>("AutoSyncCheck")->setChecked(false);
        Ctl<QRadioButton>("SyncBtn")->setChecked(true);
        SetCheckQuietly("BackupCheck", true);
        Ctl<QLineEdit>("BackupEdit")->setText(Setting("PhraseDataFolder").toString());
        break;
    case pgNetwork:
        Ctl<QRadioButton>("IEProxyRadio")->setChecked(true);
        Ctl<QComboBox>("UpdatesCombo")->setCurrentIndex(1);
        break;
    case pgPopup:
        Ctl<QCheckBox>("SortCheck")->setChecked(false);
        Ctl<QComboBox>("SortTypeCombo")->setCurrentIndex(0);
        break;
    case pgPopupColors: {
        static const struct {
            const char* Property;
            quint32 Colour;
        } kColours[] = {
            {"VistaSelRectColor", 0xEBD8A8}, {"VistaSelRectBackColor", 0xF3EDE0}, {"VistaSelBackColor", 0xF0F0F0},
            {"AutoLearnTextColor", 0xFF000007u}, {"AutoLearnColor", 0xFF000004u},
        };
        Ctl<QRadioButton>("VistaBackCheck")->setChecked(true);
        for (int column = 0; column < 4; ++column) {
            fHost.SetValue(SlotProperty(4 * column, false), 0xFF000004u);
            fHost.SetValue(SlotProperty(4 * column + 1, false), 0xFF00001Du);
            fHost.SetValue(SlotProperty(4 * column + 2, false), 0xFF000007u);
            fHost.SetValue(SlotProperty(4 * column + 3, false), 0xFF000007u);
        }
        for (const auto& c : kColours)
            fHost.SetValue(QLatin1String(c.Property), c.Colour);
        fHost.SetPopupFont(fHost.SystemMenuFont());
        fPreview->MenuFont = fHost.SystemMenuFont();
        VistaBackCheckClick();
        break;
    }
    case pgExpertOutput:
        Ctl<QSpinBox>("clbLenEdit")->setValue(750);
        ClbLenEditChange(fPaste, 750);
        ShowPasteMethod();
        break;
    case pgExpertMisc:
        Ctl<QComboBox>("FormatCombo")->setCurrentIndex(0);
        Ctl<QRadioButton>("MAPIRadio")->setChecked(true);
        break;
    default:
        break;
    }
}

void TSettingsForm::BuildOptionsTree()
{
    int selected = 0;
    {
        int index = 0;
        QTreeWidgetItemIterator it(fTree);
        for (; *it; ++it, ++index)
            if (*it == fTree->currentItem())
                selected = index;
    }
    const QSignalBlocker block(fTree);
    fTree->clear();
    const QList<TPageNode> nodes = BuildPageTree(Switch("ShowPopupQuickSearch"),
                                                 Ctl<QCheckBox>("DoAutoLearnCheck")->isChecked(), Switch("ShowHidden"));
    QList<QTreeWidgetItem*> items;
    for (const TPageNode& n : nodes) {
        auto* item = n.Parent < 0 ? new QTreeWidgetItem(fTree) : new QTreeWidgetItem(items.at(n.Parent));
        item->setText(0, TranslateStr(n.Text));
        item->setData(0, Qt::UserRole, n.Page);
        items.append(item);
    }
    fTree->expandAll();
    // The page shown stays when it keeps its node (pages before it may have come or gone).
    QTreeWidgetItem* target = selected < items.size() ? items.at(selected) : items.first();
    for (qsizetype i = 1; i < items.size(); ++i)
        if (fPages->currentWidget() == fPageWidgets[size_t(nodes.at(i).Page)])
            target = items.at(i);
    fTree->setCurrentItem(target);
    fPages->setCurrentWidget(fPageWidgets[size_t(target->data(0, Qt::UserRole).toInt())]);
}

void TSettingsForm::SelectPageNode(int page)
{
    if (page < 0 || page >= pgCount)
        return;
    QTreeWidgetItemIterator it(fTree);
    for (; *it; ++it) {
        // The root shows Features as well; its own node comes first.
        if ((*it)->data(0, Qt::UserRole).toInt() == page && ((*it)->parent() || page != pgFeatures)) {
            fTree->setCurrentItem(*it);
            return;
        }
    }
    if (page == pgFeatures && fTree->topLevelItemCount() > 0)
        fTree->setCurrentItem(fTree->topLevelItem(0));
}

int TSettingsForm::ActivePage() const
{
    for (int page = 0; page < pgCount; ++page)
        if (fPages->currentWidget() == fPageWidgets[size_t(page)])
            return page;
    return pgFeatures;
}

void TSettingsForm::SetSwitchToTabIndex(int tabIndex)
{
    if (const int page = PageOfTabIndex(tabIndex); page >= 0)
        fSwitchToTab = page;
}

void TSettingsForm::PrepareBubbleHelp(int bubbleHelp, int tab)
{
    if (bubbleHelp < 0 && tab < 0) {
        fBubbleCtrl = nullptr;
        fBubbleTextInd = -1;
        return;
    }
    const TBubbleTarget t = BubbleTarget(bubbleHelp, Setting("AutoLearnActive").toBool());
    fBubbleCtrl = t.Control.isEmpty() ? nullptr : Control(t.Control);
    fBubbleTextInd = fBubbleCtrl ? t.Text : -1;
    SetSwitchToTabIndex(tab);
    if (!fBubbleCtrl)
        return;
    for (int page = 0; page < pgCount; ++page)
        if (fPageWidgets[size_t(page)]->isAncestorOf(fBubbleCtrl)) {
            fSwitchToTab = page;
            break;
        }
}

QString TSettingsForm::BubbleControl() const
{
    return fBubbleCtrl ? fBubbleCtrl->objectName() : QString();
}

void TSettingsForm::ShowHelpHint()
{
    SelectPageNode(fSwitchToTab);
    ShowPreparedBubble();
}

void TSettingsForm::ShowPreparedBubble()
{
    QWidget* ctrl = fBubbleCtrl;
    const int text = fBubbleTextInd;
    fBubbleCtrl = nullptr;
    fBubbleTextInd = -1;
    if (!ctrl || text < 0 || !ctrl->isVisible())
        return;
    if (qobject_cast<QGroupBox*>(ctrl)) {
        const QPoint at = ctrl->mapToGlobal(QPoint(24, 0));
        ShowHelpBubbleAtRect(QRect(at, QSize(0, 0)), TranslateStr(text), false, -1);
    } else {
        ShowHelpBubbleAtControl(ctrl, TranslateStr(text), false, -1);
    }
}

void TSettingsForm::Translate()
{
    static const char* const kCombos[] = {"PosCombo",  "PopModCombo",   "PopRangeCombo", "PopupModeCombo",
                                          "PopupPosCombo", "FormatCombo", "SortTypeCombo", "SortColCombo",
                                          "SortDirCombo", "MethodCombo", "UpdatesCombo", "MenuColorCombo"};
    QList<int> indexes;
    for (const char* name : kCombos)
        indexes << Ctl<QComboBox>(name)->currentIndex();
    const QSignalBlocker block(fTree);
    TranslateForm(this);
    int i = 0;
    for (const char* name : kCombos)
        Ctl<QComboBox>(name)->setCurrentIndex(indexes.at(i++));
    UpdateDelayLabels();
    UpdateAppListLabels();
    MenuColorComboChange();
}

bool TSettingsForm::Execute()
{
    if (fExecuting)
        return false;
    fExecuting = true;
    LoadSettings();
    BuildOptionsTree();
    SelectPageNode(fSwitchToTab);
    fBubbleTimer->start();
    const int result = DialogService().ExecDialog(this);
    fBubbleTimer->stop();
    fHost.PlaySound(QString());
    fSwitchToTab = ActivePage();
    fExecuting = false;
    if (result == QDialog::Accepted) {
        SaveSettings();
        return true;
    }
    // Cancel, Esc and the close box alike: the update mode chosen during this
    // opening is taken back; what the pages apply at once stays.
    if (Setting("doUpdates").toInt() != fOldUpdates)
        fHost.SetValue(QStringLiteral("doUpdates"), fOldUpdates);
    return false;
}
