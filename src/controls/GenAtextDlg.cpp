/*
 * Builds the dialog that makes one text field out of another and keeps a sample result up to date.
 * The constructor creates the parts, applies their texts, connects the inputs to UpdatePreview,
 * then selects a starting mode and lays out the rows. SetMode decides which field is generated and
 * offers the other two as sources; Source reports the choice as a kind number. Each show puts the
 * source and the mode choice back to their starting values, while the two length fields keep what
 * was entered.
 */
#include "controls/GenAtextDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/HelpButton.h"
#include "controls/StdSpinEdit.h"
#include "core/Translator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

TGenAtextDlg::TGenAtextDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("GenAtextDlg"));
    // Only a first title: SetMode at the end of the constructor replaces it.
    setWindowTitle(Translator().TranslateStr(6531));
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
    // The order matters, because UpdatePreview takes index 0 to mean each word.
    ModeCombo->addItems({QStringLiteral("each word"), QStringLiteral("whole text")});
    LastLbl = vdkctl::MakeLabel(this, "LastLbl", 2359);
    LastEdit = vdkctl::MakePart<TStdSpinEdit>(this, "LastEdit");
    LastEdit->SetMax(256);
    LastEdit->SetPosition(0);
    LastTailLbl = vdkctl::MakeLabel(this, "LastTailLbl", 2360);
    PreviewGroup = vdkctl::MakePart<QGroupBox>(this, "PreviewGroup", 2361);
    SampleCapLbl = vdkctl::MakeLabel(PreviewGroup, "SampleCapLbl", 2362);
    // This label is also the preview's input: UpdatePreview reads the sample from its text, so
    // that text must be in place before a preview means anything.
    SampleLbl = vdkctl::MakeLabel(PreviewGroup, "SampleLbl", 2364);
    GeneratedCapLbl = vdkctl::MakeLabel(PreviewGroup, "GeneratedCapLbl", 2363);
    GeneratedLbl = vdkctl::MakeLabel(PreviewGroup, "GeneratedLbl");
    ActionGroup = vdkctl::MakePart<QGroupBox>(this, "ActionGroup", 2368);
    // Marks the group as one whose number also covers its radio buttons, which are created without
    // numbers of their own.
    ActionGroup->setProperty("vdkRadioGroup", true);
    AppendRadio = vdkctl::MakePart<QRadioButton>(ActionGroup, "AppendRadio");
    ReplaceRadio = vdkctl::MakePart<QRadioButton>(ActionGroup, "ReplaceRadio");
    AppendRadio->setChecked(true);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("rnd");
    ButtonBox->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    for (TStdSpinEdit* edit : {FirstEdit, LastEdit})
        edit->setFixedWidth(70);
    fSourceRow = vdkctl::RowOf(this, {SourceLbl, SourceCombo}, S(6));
    fFirstRow = vdkctl::RowOf(this, {FirstLbl, FirstEdit, FirstTailLbl, ModeCombo}, S(6));
    fLastRow = vdkctl::RowOf(this, {LastLbl, LastEdit, LastTailLbl}, S(6));
    // The captions stand right-aligned 6 pixels left of the sample and preview texts.
    auto* preview = new QGridLayout(PreviewGroup);
    preview->setHorizontalSpacing(S(6));
    preview->setVerticalSpacing(S(6));
    preview->addWidget(SampleCapLbl, 0, 0, Qt::AlignRight);
    preview->addWidget(SampleLbl, 0, 1);
    preview->addWidget(GeneratedCapLbl, 1, 0, Qt::AlignRight);
    preview->addWidget(GeneratedLbl, 1, 1);
    preview->setColumnStretch(1, 1);
    auto* action = new QVBoxLayout(ActionGroup);
    action->setSpacing(S(6));
    action->addWidget(AppendRadio);
    action->addWidget(ReplaceRadio);
    // Runs before the signals are connected and before SetMode, so the first preview already works
    // on the final sample text.
    vdkctl::ApplyTags(this);
    connect(FirstEdit, &TStdSpinEdit::Changed, this, [this] { UpdatePreview(); });
    connect(LastEdit, &TStdSpinEdit::Changed, this, [this] { UpdatePreview(); });
    connect(ModeCombo, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    // Gives the dialog a title and a filled source list even if the caller never chooses a mode.
    SetMode(2);
    Arrange();
}

// Mode must be 0 to 2, as it is added to 2350 to find the field's name: mode 2 reads text 2352.
// CurrentDescription has to be set before this call, since it is read only here to choose between
// the two title forms.
void TGenAtextDlg::SetMode(int mode)
{
    const QString target = vdkctl::TranslateStr(2350 + mode);
    if (!CurrentDescription.isEmpty())
        setWindowTitle(vdkctl::FormatText(vdkctl::TranslateStr(2355), {target, CurrentDescription}));
    else
        setWindowTitle(vdkctl::FormatText(vdkctl::TranslateStr(2367), {target}));
    // Emptied first so that repeated calls do not pile up entries.
    SourceCombo->clear();
    for (int kind = 0; kind < 3; ++kind)
        if (kind != mode)
            SourceCombo->addItem(vdkctl::TranslateStr(2350 + kind), kind);
    // Selects the second of the two entries: kind 1 in mode 2, kind 2 in modes 0 and 1.
    SourceCombo->setCurrentIndex(1);
}

int TGenAtextDlg::Source() const
{
    // An empty combo has index -1, and its missing data would otherwise convert to 0, which is a
    // valid kind.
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
    // Needed although ModeCombo is connected to the preview: setting an index it already has sends
    // no signal.
    UpdatePreview();
    TVdkDialog::showEvent(event);
}

void TGenAtextDlg::Arrange()
{
    // The generated text is filled in before the rows are laid out, so the group is arranged with
    // its real content.
    UpdatePreview();
    LayRows({{fSourceRow}, {fFirstRow, S(8)}, {fLastRow, S(8)}, {PreviewGroup, S(12)}, {ActionGroup, S(12)}},
            fClientWidth, S(12), S(12));
}
