#include "controls/GenAtextDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/HelpButton.h"
#include "controls/StdSpinEdit.h"

#include <QComboBox>
#include <QGroupBox>

TGenAtextDlg::TGenAtextDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("GenAtextDlg"));
    setWindowTitle(QStringLiteral("Generate autotext"));
    fClientWidth = S(470);
    SourceLbl = vdkctl::MakeLabel(this, "SourceLbl", 2356);
    SourceCombo = vdkctl::MakePart<QComboBox>(this, "SourceCombo");
    FirstLbl = vdkctl::MakeLabel(this, "FirstLbl", 2357);
    FirstEdit = vdkctl::MakePart<TStdSpinEdit>(this, "FirstEdit");
    FirstEdit->SetMax(256);
    FirstEdit->SetDefaultValue(128);
    FirstEdit->SetPosition(128);
    FirstTailLbl = vdkctl::MakeLabel(this, "FirstTailLbl", 2358);
    ModeCombo = vdkctl::MakePart<QComboBox>(this, "ModeCombo");
    ModeCombo->addItems({QStringLiteral("each word"), QStringLiteral("whole text")});
    LastLbl = vdkctl::MakeLabel(this, "LastLbl", 2359);
    LastEdit = vdkctl::MakePart<TStdSpinEdit>(this, "LastEdit");
    LastEdit->SetMax(256);
    LastEdit->SetPosition(0);
    LastTailLbl = vdkctl::MakeLabel(this, "LastTailLbl", 2360);
    PreviewGroup = vdkctl::MakePart<QGroupBox>(this, "PreviewGroup", 2361);
    SampleCapLbl = vdkctl::MakeLabel(PreviewGroup, "SampleCapLbl", 2362);
    SampleLbl = vdkctl::MakeLabel(PreviewGroup, "SampleLbl", 2364);
    GeneratedCapLbl = vdkctl::MakeLabel(PreviewGroup, "GeneratedCapLbl", 2363);
    GeneratedLbl = vdkctl::MakeLabel(PreviewGroup, "GeneratedLbl");
    ActionGroup = vdkctl::MakePart<QGroupBox>(this, "ActionGroup", 2368);
    ActionGroup->setProperty("vdkRadioGroup", true);
    AppendRadio = vdkctl::MakePart<QRadioButton>(ActionGroup, "AppendRadio");
    ReplaceRadio = vdkctl::MakePart<QRadioButton>(ActionGroup, "ReplaceRadio");
    AppendRadio->setChecked(true);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("rnd");
    HelpBtn->resize(OkBtn->size());
    vdkctl::ApplyTags(this);
    connect(FirstEdit, &TStdSpinEdit::Changed, this, [this] { UpdatePreview(); });
    connect(LastEdit, &TStdSpinEdit::Changed, this, [this] { UpdatePreview(); });
    connect(ModeCombo, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    SetMode(2);
    Arrange();
}

void TGenAtextDlg::SetMode(int mode)
{
    const QString target = vdkctl::TranslateStr(2350 + mode);
    if (!CurrentDescription.isEmpty())
        setWindowTitle(vdkctl::FormatText(vdkctl::TranslateStr(2355), {target, CurrentDescription}));
    else
        setWindowTitle(vdkctl::FormatText(vdkctl::TranslateStr(2367), {target}));
    SourceCombo->clear();
    for (int kind = 0; kind < 3; ++kind)
        if (kind != mode)
            SourceCombo->addItem(vdkctl::TranslateStr(2350 + kind), kind);
    SourceCombo->setCurrentIndex(1);
}

int TGenAtextDlg::Source() const
{
    return SourceCombo->currentIndex() < 0 ? -1 : SourceCombo->currentData().toInt();
}

void TGenAtextDlg::UpdatePreview()
{
    GeneratedLbl->setText(vdkctl::GenerateAbbreviation(SampleLbl->text(), FirstEdit->Position(),
                                                       ModeCombo->currentIndex() == 0, LastEdit->Position()));
}

void TGenAtextDlg::showEvent(QShowEvent* event)
{
    SourceCombo->setCurrentIndex(SourceCombo->count() > 1 ? 1 : 0);
    ModeCombo->setCurrentIndex(1);
    UpdatePreview();
    TVdkDialog::showEvent(event);
}

namespace {
// Lays a row out left to right, 6 pixels apart, centred on the row's height.
int Row(const QList<QWidget*>& parts, int left, int top, int gap)
{
    int height = 0;
    for (QWidget* w : parts)
        height = std::max(height, w->sizeHint().height());
    int x = left;
    for (QWidget* w : parts) {
        const QSize hint = w->sizeHint();
        const int width = qobject_cast<TStdSpinEdit*>(w) ? 70 : hint.width();
        w->setGeometry(x, top + (height - hint.height()) / 2, width, hint.height());
        x += width + gap;
    }
    return top + height;
}
} // namespace

void TGenAtextDlg::Arrange()
{
    UpdatePreview();
    const int m = S(12), gap = S(6), w = fClientWidth - 2 * m;
    int y = Row({SourceLbl, SourceCombo}, m, m, gap);
    y = Row({FirstLbl, FirstEdit, FirstTailLbl, ModeCombo}, m, y + S(8), gap);
    y = Row({LastLbl, LastEdit, LastTailLbl}, m, y + S(8), gap);
    // The captions stand right-aligned 6 pixels left of the sample and preview texts.
    const int capWidth = std::max(SampleCapLbl->sizeHint().width(), GeneratedCapLbl->sizeHint().width());
    const int textLeft = m + capWidth + gap;
    const int lineHeight = SampleLbl->sizeHint().height();
    const int groupTop = S(20);
    SampleCapLbl->setGeometry(m, groupTop, capWidth, lineHeight);
    SampleCapLbl->setAlignment(Qt::AlignRight);
    SampleLbl->setGeometry(textLeft, groupTop, w - textLeft - m, lineHeight);
    GeneratedCapLbl->setGeometry(m, groupTop + lineHeight + gap, capWidth, lineHeight);
    GeneratedCapLbl->setAlignment(Qt::AlignRight);
    GeneratedLbl->setGeometry(textLeft, groupTop + lineHeight + gap, w - textLeft - m, lineHeight);
    PreviewGroup->setGeometry(m, y + S(12), w, groupTop + 2 * lineHeight + gap + m);
    y = vdkctl::BottomOf(PreviewGroup);
    const int radioHeight = AppendRadio->sizeHint().height();
    AppendRadio->setGeometry(m, groupTop, w - 2 * m, radioHeight);
    ReplaceRadio->setGeometry(m, groupTop + radioHeight + gap, w - 2 * m, radioHeight);
    ActionGroup->setGeometry(m, y + S(12), w, groupTop + 2 * radioHeight + gap + m);
    const int top = vdkctl::BottomOf(ActionGroup) + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn, HelpBtn}, fClientWidth - m - 3 * OkBtn->width() - 2 * gap, top);
    setFixedSize(fClientWidth, top + OkBtn->height() + S(12));
}
