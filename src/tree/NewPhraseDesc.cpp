#include "tree/NewPhraseDesc.h"

#include "controls/DialogLayout.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

TNewPhraseDesc::TNewPhraseDesc(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("NewPhraseDesc"));
    setProperty("vdkTag", 750);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto label = [this](const char* name, int tag, bool bold) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setProperty("vdkTag", tag);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    auto check = [](QWidget* parent, const char* name, int tag) {
        auto* c = new QCheckBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setProperty("vdkTag", tag);
        return c;
    };
    DescLbl = label("DescLbl", 751, true);
    DescEdit = new QLineEdit(this);
    DescEdit->setObjectName(QStringLiteral("DescEdit"));
    DescLbl->setBuddy(DescEdit);
    ShortLbl = label("ShortLbl", 752, true);
    ShortEdit = new TExHotkeyEdit(this);
    ShortEdit->setObjectName(QStringLiteral("ShortEdit"));
    ShortLbl->setBuddy(ShortEdit);
    AbbrevLabel = label("AbbrevLabel", 42, false);
    AbbrevEdit = new QLineEdit(this);
    AbbrevEdit->setObjectName(QStringLiteral("AbbrevEdit"));
    AbbrevLabel->setBuddy(AbbrevEdit);
    OptPanel = new QWidget(this);
    OptPanel->setObjectName(QStringLiteral("OptPanel"));
    CaseCheck = check(OptPanel, "CaseCheck", 156);
    RemCharCheck = check(OptPanel, "RemCharCheck", 96);
    AutoPasteCheck = check(OptPanel, "AutoPasteCheck", 86);
    auto* opts = new QVBoxLayout(OptPanel);
    opts->setContentsMargins(0, 0, 0, 0);
    opts->addWidget(CaseCheck);
    opts->addWidget(RemCharCheck);
    opts->addWidget(AutoPasteCheck);
    SaveRichCheck = label("SaveRichCheck", 754, false);
    SaveCombo = new QComboBox(this);
    SaveCombo->setObjectName(QStringLiteral("SaveCombo"));
    SaveRichCheck->setBuddy(SaveCombo);
    connect(SaveCombo, &QComboBox::currentIndexChanged, this, [this] { SaveComboChange(); });
    fShortRow = vdkctl::RowOf(this, {ShortLbl, ShortEdit});
    fAbbrevRow = vdkctl::RowOf(this, {AbbrevLabel, AbbrevEdit});
    fSaveRow = vdkctl::RowOf(this, {SaveRichCheck, SaveCombo});
    // OK with Shift or Ctrl held answers Yes: the caller then opens the editor.
    disconnect(OkBtn, &QPushButton::clicked, nullptr, nullptr);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        const bool more = QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        done(more ? vdkdlg::mrYes : vdkdlg::mrOk);
    });
    DescEdit->installEventFilter(this);
    AbbrevEdit->installEventFilter(this);
    vdkctl::ApplyTags(this);
    Arrange();
}

void TNewPhraseDesc::FormatsAvailable(bool hasLink, bool hasPlain, bool hasRTF, bool hasHTML, bool hasPicture,
                                      bool hasDocument)
{
    struct TEntry {
        bool available;
        int text, format;
    };
    const TEntry entries[] = {{hasLink, 2250, vdknpf::WebLink}, {hasPlain, 2251, vdknpf::Plain},
                              {hasRTF, 2252, vdknpf::RTF},       {hasPicture, 2254, vdknpf::Picture},
                              {hasHTML, 2253, vdknpf::HTML},     {hasDocument, 2255, vdknpf::Document}};
    const QSignalBlocker block(SaveCombo);
    SaveCombo->clear();
    for (const TEntry& e : entries)
        if (e.available)
            SaveCombo->addItem(Translator().TranslateStr(e.text), e.format);
    Arrange();
}

void TNewPhraseDesc::SetSelectedFormat(int format)
{
    const int index = SaveCombo->findData(format);
    SaveCombo->setCurrentIndex(index >= 0 ? index : SaveCombo->count() - 1);
    SaveComboChange();
}

int TNewPhraseDesc::SelectedFormat() const
{
    return SaveCombo->currentIndex() >= 0 ? SaveCombo->currentData().toInt() : 0;
}

void TNewPhraseDesc::SaveComboChange()
{
    const int format = SelectedFormat();
    // A web link is a phrase of its own: the word-ending character is not wanted after it.
    if (format == vdknpf::WebLink)
        RemCharCheck->setChecked(true);
    SaveCombo->setToolTip(Translator().TranslateStr(2260 + format));
}

void TNewPhraseDesc::Arrange()
{
    fShortRow->setVisible(HotkeysActive);
    fAbbrevRow->setVisible(AutotextActive);
    OptPanel->setVisible(DetailsVisible && AutotextActive);
    fSaveRow->setVisible(SelectionAvailable());
    LayRows({{DescLbl, 0, 0, 0},
             {DescEdit, S(2), 0, 0},
             {fShortRow, S(6), 0, 0},
             {fAbbrevRow, S(6), 0, 0},
             {OptPanel, S(6), 0, 0},
             {fSaveRow, S(8), 0, 0}},
            S(360), S(8), S(6));
}

void TNewPhraseDesc::showEvent(QShowEvent* event)
{
    ShortEdit->SetHotkey(0);
    AbbrevEdit->clear();
    TVdkDialog::showEvent(event);
    QWidget* focus = fDlgFocus == 1 && fAbbrevRow->isVisible() ? static_cast<QWidget*>(AbbrevEdit) : DescEdit;
    focus->setFocus();
    fCanUpdateFocus = true;
}

void TNewPhraseDesc::hideEvent(QHideEvent* event)
{
    fCanUpdateFocus = false;
    TVdkDialog::hideEvent(event);
}

bool TNewPhraseDesc::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && fCanUpdateFocus)
        fDlgFocus = watched == AbbrevEdit ? 1 : 0;
    return TVdkDialog::eventFilter(watched, event);
}
