/*
 * Splits a text or a set of mails into sentences and lets the user narrow them by length, number
 * of uses and first character before accepting. Both ways in end in Split, which runs Collector,
 * adjusts the usage limit and fills the list. Later changes of the filter controls go through
 * ApplyFilter and header clicks through SortBy, and both end in FillList. Collector holds the
 * sentences, their order and which of them pass; the list widget is only a picture of it, rebuilt
 * each time.
 */
#include "autolearn/LearnDlg.h"

#include "controls/DialogParts.h"
#include "core/Translator.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vdk {

namespace {

QString Text(int number)
{
    return Translator().TranslateStr(number);
}

// TAG serves twice, as the part's tag and as the number of its caption.
QCheckBox* Check(QWidget* parent, const char* name, int tag, bool checked)
{
    auto* check = vdkctl::MakePart<QCheckBox>(parent, name, tag);
    check->setText(Text(tag));
    check->setChecked(checked);
    return check;
}

} // namespace

TLearnDlg::TLearnDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LearnDlg"));
    setWindowTitle(Text(760));
    setMinimumSize(478, 394);
    auto* tip = vdkctl::MakeLabel(this, "TipLbl", 734, true);
    tip->setText(Text(734));

    auto* filterGroup = vdkctl::MakePart<QGroupBox>(this, "FilterGroup", 731);
    filterGroup->setTitle(Text(731));
    auto* minLenLbl = vdkctl::MakeLabel(filterGroup, "MinLenLbl", 764);
    minLenLbl->setText(Text(764));
    MinLenEdit = vdkctl::MakePart<QSpinBox>(filterGroup, "MinLenEdit");
    MinLenEdit->setRange(5, 99);
    MinLenEdit->setValue(15);
    MinCountLbl = vdkctl::MakeLabel(filterGroup, "MinCountLbl", 765);
    MinCountLbl->setText(Text(765));
    MinCountEdit = vdkctl::MakePart<QSpinBox>(filterGroup, "MinCountEdit");
    // Only 1 is possible until Split knows how often the most frequent sentence occurs.
    MinCountEdit->setRange(1, 1);
    SentenceLetterCheck = Check(filterGroup, "SentenceLetterCheck", 2641, true);
    SentenceBigCheck = Check(filterGroup, "SentenceBigCheck", 2642, true);
    SentenceNumCheck = Check(filterGroup, "SentenceNumCheck", 2643, false);
    SentenceSpecCheck = Check(filterGroup, "SentenceSpecCheck", 2644, false);
    auto* fl = new QGridLayout(filterGroup);
    fl->addWidget(minLenLbl, 0, 0);
    fl->addWidget(MinLenEdit, 0, 1);
    fl->addWidget(MinCountLbl, 0, 2);
    fl->addWidget(MinCountEdit, 0, 3);
    fl->addWidget(SentenceLetterCheck, 1, 0, 1, 2);
    fl->addWidget(SentenceBigCheck, 1, 2, 1, 2);
    fl->addWidget(SentenceNumCheck, 2, 0, 1, 2);
    fl->addWidget(SentenceSpecCheck, 2, 2, 1, 2);

    auto* listGroup = vdkctl::MakePart<QGroupBox>(this, "ListGroup", 732);
    listGroup->setTitle(Text(732));
    FilterList = vdkctl::MakePart<QTreeWidget>(listGroup, "FilterList");
    FilterList->setColumnCount(2);
    FilterList->setHeaderLabels({QStringLiteral("Sentence"), QStringLiteral("Usage")});
    FilterList->setRootIsDecorated(false);
    // Sections must be clickable for sectionClicked to arrive. The tree's own sorting is not
    // switched on, because the order comes from Collector.
    FilterList->header()->setSectionsClickable(true);
    // Otherwise the usage column would take the spare width that the sentence column is meant to
    // get.
    FilterList->header()->setStretchLastSection(false);
    FilterList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    CountLbl = vdkctl::MakeLabel(listGroup, "CountLbl");
    auto* ll = new QVBoxLayout(listGroup);
    ll->addWidget(FilterList, 1);
    ll->addWidget(CountLbl);

    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(Text(700), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    QPushButton* cancel = buttons->addButton(Text(701), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tip);
    layout->addWidget(filterGroup);
    layout->addWidget(listGroup, 1);
    layout->addWidget(buttons);

    // Each change in a number box starts the second anew, so typing 25 digit by digit filters
    // once, a second after the last key.
    FilterTimer.setInterval(1000);
    FilterTimer.setSingleShot(true);
    connect(&FilterTimer, &QTimer::timeout, this, [this] { ApplyFilter(true); });
    for (QSpinBox* edit : {MinLenEdit, MinCountEdit})
        connect(edit, &QSpinBox::valueChanged, this, [this] {
            if (!fSettingFilter)
                FilterTimer.start();
        });
    // A click filters at once. The clicked signal comes from the user's action and not from
    // setChecked, so no guard is needed here.
    for (QCheckBox* check : {SentenceLetterCheck, SentenceBigCheck, SentenceNumCheck, SentenceSpecCheck})
        connect(check, &QCheckBox::clicked, this, [this] { ApplyFilter(true); });
    connect(FilterList->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TLearnDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing has been collected yet, so the filter controls start out disabled.
    UpdateControls();
}

// Empties the collected sentences and the list but leaves the filter settings as the user set
// them.
void TLearnDlg::ClearFilter()
{
    Collector.Clear();
    FilterList->clear();
    UpdateControls();
}

bool TLearnDlg::Collect(const QString& text, bool fromMail, const std::function<bool(int)>& progress)
{
    return Split(fromMail ? StripMailHeaders(text) : text, fromMail, progress);
}

// A mail's forwarded part ends its own text, not the text of the mails after it.
bool TLearnDlg::CollectMail(const QStringList& bodies, const std::function<bool(int)>& progress)
{
    QString text;
    for (const QString& body : bodies)
        text += StripMailHeaders(body);
    return Split(text, true, progress);
}

// Returns what Collector.Split returned; the list and the controls are brought up to date whatever
// that is.
bool TLearnDlg::Split(const QString& text, bool fromMail, const std::function<bool(int)>& progress)
{
    // Both values must be in place before Collector.Split runs, so that it works with the length
    // now on screen.
    Collector.FromMail = fromMail;
    Collector.Filter.MinLength = MinLenEdit->value();
    const bool done = Collector.Split(text, progress);
    // Changing range or value in code also emits valueChanged. Without the flag, that would start
    // the timer and filter again a second later for a value that came from the filter itself.
    fSettingFilter = true;
    // The range goes first: with the old range of 1 to 1, a value of 3 would be cut to 1. The
    // inner maximum keeps the range valid when there are no sentences.
    MinCountEdit->setRange(1, std::max(1, Collector.MaxUsage()));
    MinCountEdit->setValue(Collector.Filter.MinUsage);
    fSettingFilter = false;
    FillList();
    UpdateControls();
    return done;
}

void TLearnDlg::ApplyFilter(bool recheck)
{
    // A click on a check box can come while a number change is still waiting. All controls are
    // read here, so the waiting run would only repeat this one.
    FilterTimer.stop();
    TSentenceFilter& f = Collector.Filter;
    f.MinLength = MinLenEdit->value();
    f.MinUsage = MinCountEdit->value();
    f.StartLetter = SentenceLetterCheck->isChecked();
    f.StartBig = SentenceBigCheck->isChecked();
    f.StartNumber = SentenceNumCheck->isChecked();
    f.StartSpecial = SentenceSpecCheck->isChecked();
    Collector.ApplyFilter(recheck);
    FillList();
}

void TLearnDlg::FillList()
{
    // Clearing deletes the old items; the new ones belong to the tree once added. Sentences that
    // fail the filter stay in Collector and can come back.
    FilterList->clear();
    QList<QTreeWidgetItem*> rows;
    for (const TCollectedSentence& s : Collector.Sentences())
        if (s.Enabled)
            rows << new QTreeWidgetItem({s.Text, QString::number(s.Usage)});
    FilterList->addTopLevelItems(rows);
    CountLbl->setText(Text(757)
                          .replace(QStringLiteral("%d"), QString::number(rows.size()))
                          .replace(QStringLiteral("%d"), QString::number(Collector.Sentences().size())));
}

void TLearnDlg::UpdateControls()
{
    // Counts all collected sentences, not the shown ones, so a filter that hides everything can
    // still be loosened.
    const bool any = !Collector.Sentences().isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{MinLenEdit, MinCountEdit, SentenceLetterCheck, SentenceBigCheck,
                                                      SentenceNumCheck, SentenceSpecCheck, FilterList})
        w->setEnabled(any);
    // Must follow the loop, which has just enabled this box along with the others.
    MinCountEdit->setEnabled(any && Collector.MinUsageEditable());
    MinCountLbl->setVisible(!Collector.AllUnique());
    MinCountEdit->setVisible(!Collector.AllUnique());
}

void TLearnDlg::SortBy(int column)
{
    // A second click on the same column turns the order round; a new column keeps the current
    // direction.
    if (column == fSortColumn)
        fAscending = !fAscending;
    else
        fSortColumn = column;
    // Sorting the collection instead of the widget makes the order survive later refills of the
    // list.
    Collector.Sort(fSortColumn, fAscending);
    FilterList->header()->setSortIndicatorShown(true);
    FilterList->header()->setSortIndicator(fSortColumn, fAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    FillList();
}

// An empty list learns nothing: the dialog ends as cancelled.
void TLearnDlg::accept()
{
    // The rows shown are what counts, so the dialog also ends as cancelled when sentences were
    // collected but the filter hides them all.
    if (FilterList->topLevelItemCount() == 0)
        reject();
    else
        QDialog::accept();
}

} // namespace vdk
