/*
 * Provides two tool windows for watching the learning engine, and the placement, height and
 * visibility rules around them as plain functions. TAutoLearnTool shows words, sentence, history
 * and counts, and passes what the user changes to its callbacks; its setters raise fSetting so
 * that a value set by the program is not reported back as a user's change. TAutoMon sorts
 * diagnostic lines into four lists through MonitorListOf, and recomputes its minimum height
 * whenever a splitter moves.
 */
#include "autolearn/AutoLearnTool.h"

#include "controls/DialogParts.h"
#include "core/Translator.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace vdk {

// Only the top left corner decides: a window that merely sticks out to the right or below stays
// where it is. Otherwise it goes to the top right corner.
QRect PlaceOnDesktop(const QRect& bounds, const QRect& desktop)
{
    if (desktop.contains(bounds.topLeft()))
        return bounds;
    QRect placed = bounds;
    // right() of a QRect is the last column inside it, hence the + 1: on a desktop 1920 wide
    // starting at 0, a window 300 wide is placed at 1919 + 1 - 300 = 1620.
    placed.moveTopLeft(QPoint(desktop.right() + 1 - bounds.width(), desktop.top()));
    return placed;
}

// Turns a reason code of the diagnostic search into an index into the lists of TAutoMon: 5, a
// wrong context, goes to the first, the score codes 1 to 3 to the second, 4 to the third and other
// positive codes to the last. Code 0, an actual result, gives -1 and is not shown.
int MonitorListOf(int code)
{
    switch (code) {
    case 5: return 0;
    case 1: case 2: case 3: return 1;
    case 4: return 2;
    default: return code > 0 ? 3 : -1;
    }
}

namespace {
// Shared by the panels' own minimum height and the height rules below, which have to agree.
constexpr int kMonitorPanelMinimum = 53;
} // namespace

// Splitters are numbered 2 to 4, like the object names given in TAutoMon; any other number is
// refused.
bool MonitorPanelHeightAccepted(int splitter, int newHeight, int areaHeight, int panel1, int panel2,
                                int splitterHeight)
{
    if (splitter == 2 || splitter == 3)
        return newHeight >= kMonitorPanelMinimum;
    // The last splitter also takes room from the bottom panel. With an area of 400, two panels of
    // 100 and splitters of 5, a height of 120 leaves 65 and is accepted, while 133 leaves 52 and
    // is refused.
    if (splitter == 4)
        return newHeight >= kMonitorPanelMinimum
            && areaHeight - panel1 - panel2 - newHeight - 3 * splitterHeight >= kMonitorPanelMinimum;
    return false;
}

int MonitorMinimumHeight(int panel1, int panel2, int panel3, int splitterHeight, int frame)
{
    // Leaves the bottom panel its minimum. With a frame of 18, splitters of 5 and three panels of
    // 100 this is 18 + 300 + 15 + 53 = 386; with three panels of 53 the sum is 245, and the floor
    // of 301 holds.
    return std::max(301, frame + panel1 + panel2 + panel3 + 3 * splitterHeight + kMonitorPanelMinimum);
}

// While the main window is hidden, the windows that exist are to be shown. Once it is shown, a
// monitor that exists but is not visible counts as switched off.
TExpertWindowsStep FollowMainWindow(bool mainShown, bool hasToolbar, bool hasMonitor, bool monitorVisible)
{
    TExpertWindowsStep step;
    step.ShowToolbar = hasToolbar && !mainShown;
    step.ShowMonitor = hasMonitor && !mainShown;
    step.MonitorOff = hasMonitor && mainShown && !monitorVisible;
    return step;
}

namespace {

// The lists offer "Clear" in their context menu.
QListWidget* ClearableList(QWidget* parent, const char* name)
{
    auto* list = vdkctl::MakePart<QListWidget>(parent, name);
    // With this policy Qt builds the context menu from the widget's actions, so adding the action
    // below is enough.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clear = new QAction(Translator().TranslateStr(6522), list);
    clear->setProperty("vdkTag", 6522);
    clear->setObjectName(QStringLiteral("Clear1"));
    QObject::connect(clear, &QAction::triggered, list, &QListWidget::clear);
    list->addAction(clear);
    return list;
}

} // namespace

// Fixed English captions: the window is a developer's tool and is not translated.
TAutoLearnTool::TAutoLearnTool(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AutoLearnTool"));
    PrecisionBar = vdkctl::MakePart<QSlider>(this, "PrecisionBar");
    PrecisionBar->setOrientation(Qt::Vertical);
    PrecisionBar->setRange(1, 10);
    PrecisionBar->setPageStep(5);
    // Position 10 stands for precision 1, as in SetPrecision, which is why the label starts at
    // "1". Nothing is connected yet, so no callback runs for these starting values.
    PrecisionBar->setValue(10);
    PrecLbl = vdkctl::MakeLabel(this, "PrecLbl");
    PrecLbl->setText(QStringLiteral("1"));
    QFont bold = PrecLbl->font();
    bold.setBold(true);
    PrecLbl->setFont(bold);
    DoALInsideCheck = vdkctl::MakePart<QCheckBox>(this, "DoALInsideCheck");
    DoALInsideCheck->setText(vdkctl::TaggedText(DoALInsideCheck, 6523));
    DoALInsideCheck->setChecked(true);
    auto* label4 = vdkctl::MakeLabel(this, "Label4");
    label4->setText(vdkctl::TaggedText(label4, 6524));
    MaxresCountEdit = vdkctl::MakePart<QSpinBox>(this, "MaxresCountEdit");
    MaxresCountEdit->setRange(1, 99);
    IgnoreBtn = vdkctl::MakePart<QPushButton>(this, "IgnoreBtn");
    IgnoreBtn->setText(vdkctl::TaggedText(IgnoreBtn, 6525));
    LearnBtn = vdkctl::MakePart<QPushButton>(this, "LearnBtn");
    LearnBtn->setText(vdkctl::TaggedText(LearnBtn, 644));
    ClearBtn = vdkctl::MakePart<QPushButton>(this, "ClearBtn");
    ClearBtn->setText(vdkctl::TaggedText(ClearBtn, 673));
    auto* label1 = vdkctl::MakeLabel(this, "Label1");
    label1->setText(vdkctl::TaggedText(label1, 6526));
    DecLbl = vdkctl::MakeLabel(this, "DecLbl");
    DecLbl->setText(QStringLiteral("0"));
    auto* label2 = vdkctl::MakeLabel(this, "Label2");
    label2->setText(vdkctl::TaggedText(label2, 6527));
    NoLbl = vdkctl::MakeLabel(this, "NoLbl");
    NoLbl->setText(QStringLiteral("0"));
    WordsList = vdkctl::MakePart<QListWidget>(this, "WordsList");
    WordsList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SentenceMemo = vdkctl::MakePart<QPlainTextEdit>(this, "SentenceMemo");
    SentenceMemo->setReadOnly(true);
    SentenceMemo->setMaximumHeight(60);
    HistoryList = ClearableList(this, "HistoryList");
    SugList = ClearableList(this, "SugList");

    auto* controls = new QGridLayout;
    controls->addWidget(DoALInsideCheck, 0, 0, 1, 2);
    controls->addWidget(label4, 1, 0);
    controls->addWidget(MaxresCountEdit, 1, 1);
    controls->addWidget(label1, 2, 0);
    controls->addWidget(DecLbl, 2, 1);
    controls->addWidget(label2, 3, 0);
    controls->addWidget(NoLbl, 3, 1);
    controls->addWidget(IgnoreBtn, 4, 0, 1, 2);
    controls->addWidget(LearnBtn, 5, 0, 1, 2);
    controls->addWidget(ClearBtn, 6, 0, 1, 2);
    // An empty row takes the spare height and keeps the controls together at the top.
    controls->setRowStretch(7, 1);
    auto* bar = new QVBoxLayout;
    bar->addWidget(PrecLbl, 0, Qt::AlignHCenter);
    bar->addWidget(PrecisionBar, 1, Qt::AlignHCenter);
    auto* right = new QVBoxLayout;
    const auto caption = [this](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        return label;
    };
    right->addWidget(caption("Current sentence:"));
    right->addWidget(SentenceMemo);
    right->addWidget(caption("History:"));
    right->addWidget(HistoryList, 1);
    right->addWidget(caption("Debug:"));
    right->addWidget(SugList, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(controls);
    // The word list and the right column have the same stretch, so they share the spare width
    // equally.
    layout->addWidget(WordsList, 2);
    layout->addLayout(right, 2);

    // The label follows every change, also one made by SetPrecision; only a change by the user is
    // passed on.
    connect(PrecisionBar, &QSlider::valueChanged, this, [this](int position) {
        PrecLbl->setText(QString::number(PrecisionOfPosition(position)));
        if (!fSetting && OnPrecision)
            OnPrecision(PrecisionOfPosition(position));
    });
    connect(DoALInsideCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!fSetting && OnInsideWords)
            OnInsideWords(on);
    });
    connect(MaxresCountEdit, &QSpinBox::valueChanged, this, [this](int value) {
        if (!fSetting && OnMaxResults)
            OnMaxResults(value);
    });
    connect(IgnoreBtn, &QPushButton::clicked, this, [this] {
        if (OnOpenSettings)
            OnOpenSettings();
    });
    connect(LearnBtn, &QPushButton::clicked, this, [this] {
        if (OnLearn)
            OnLearn();
    });
    connect(ClearBtn, &QPushButton::clicked, this, [this] {
        if (OnClear)
            OnClear();
    });
    // Reads the count of WordsList, so it has to come after the list is created.
    UpdateCaption();
}

void TAutoLearnTool::UpdateCaption()
{
    setWindowTitle(Translator().TranslateStr(6528).arg(WordsList->count()));
}

void TAutoLearnTool::SetWords(const QStringList& words)
{
    WordsList->clear();
    WordsList->addItems(words);
    UpdateCaption();
}

void TAutoLearnTool::InsertWord(int index, const QString& word)
{
    // The index is the row in the list, so rows must stay in the same order as the caller's words
    // for RemoveWord to hit the right one.
    WordsList->insertItem(index, word);
    UpdateCaption();
    AddDebug(QStringLiteral("Learned word: ") + word);
}

void TAutoLearnTool::RemoveWord(int index)
{
    // takeItem hands the item over to the caller, so it must be deleted here. For a row that does
    // not exist it gives null, and the delete does nothing.
    delete WordsList->takeItem(index);
    UpdateCaption();
}

void TAutoLearnTool::SetPrecision(int precision)
{
    // The signal is sent from within setValue, so the flag needs to be up only around that call.
    fSetting = true;
    // The slider runs against the precision: 1 becomes position 10, and 10 becomes position 1.
    PrecisionBar->setValue(11 - precision);
    fSetting = false;
}

void TAutoLearnTool::SetInsideWords(bool inside)
{
    fSetting = true;
    DoALInsideCheck->setChecked(inside);
    fSetting = false;
}

void TAutoLearnTool::SetMaxResults(int count)
{
    fSetting = true;
    // The spin box limits the value to its range, so 0 shows as 1 and 150 as 99; the flag keeps
    // that altered number from being reported.
    MaxresCountEdit->setValue(count);
    fSetting = false;
}

void TAutoLearnTool::SetSentence(const QString& text)
{
    SentenceMemo->setPlainText(text);
}

void TAutoLearnTool::AddHistory(const QString& sentence)
{
    // The newest sentence goes on top, whereas debug lines are added at the bottom.
    HistoryList->insertItem(0, sentence);
}

void TAutoLearnTool::AddDebug(const QString& line)
{
    SugList->addItem(line);
}

void TAutoLearnTool::SetCounts(int declined, int nothingFound)
{
    DecLbl->setText(QString::number(declined));
    NoLbl->setText(QString::number(nothingFound));
}

TAutoMon::TAutoMon(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AutoMon"));
    setWindowTitle(Translator().TranslateStr(2100));
    Splitter = new QSplitter(Qt::Vertical, this);
    QSplitter* splitter = Splitter;
    // Addresses of the member pointers, so that the loop can both create the lists and store them.
    // The order must fit the indexes given by MonitorListOf.
    QListWidget** lists[] = {&ContextMemo, &ScoreMemo, &SubMemo, &OtherMemo};
    const char* names[] = {"ContextMemo", "ScoreMemo", "SubMemo", "OtherMemo"};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QWidget(splitter);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setMinimumHeight(kMonitorPanelMinimum);
        // The four captions have consecutive text numbers, 2101 to 2104, in the order of the
        // panels.
        auto* label = vdkctl::MakeLabel(panel, "Label", 2101 + i);
        label->setText(Translator().TranslateStr(2101 + i));
        *lists[i] = vdkctl::MakePart<QListWidget>(panel, names[i]);
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(label);
        l->addWidget(*lists[i], 1);
        splitter->addWidget(panel);
    }
    // Keeps a panel from being dragged shut, so its minimum height holds.
    splitter->setChildrenCollapsible(false);
    // Sizing the window sizes the last panel only.
    for (int i = 0; i < 4; ++i)
        splitter->setStretchFactor(i, i == 3 ? 1 : 0);
    // Handle 0 of a QSplitter lies before the first panel and is always hidden, so the usable ones
    // are 1 to 3, named Splitter2 to Splitter4.
    for (int i = 1; i < 4; ++i)
        splitter->handle(i)->setObjectName(QStringLiteral("Splitter%1").arg(i + 1));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    setMinimumWidth(251);
    // Dragging changes the heights of the upper panels, on which the minimum of the window
    // depends.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { UpdateMinimumHeight(); });
    UpdateMinimumHeight();
}

void TAutoMon::UpdateMinimumHeight()
{
    const QList<int> sizes = Splitter->sizes();
    const QMargins margins = layout()->contentsMargins();
    // Only the upper three panels are passed: the last one takes up the window's changes in height
    // and is counted at its minimum. A size missing from the list is replaced by that minimum too.
    setMinimumHeight(MonitorMinimumHeight(sizes.value(0, kMonitorPanelMinimum), sizes.value(1, kMonitorPanelMinimum),
                                          sizes.value(2, kMonitorPanelMinimum), Splitter->handleWidth(),
                                          margins.top() + margins.bottom()));
}

void TAutoMon::SetMessages(const QList<TSuggestionDebugLine>& lines)
{
    // Each call replaces what the lists showed before, also when there are no new lines.
    QListWidget* lists[] = {ContextMemo, ScoreMemo, SubMemo, OtherMemo};
    for (QListWidget* list : lists)
        list->clear();
    for (const TSuggestionDebugLine& line : lines)
        if (const int which = MonitorListOf(line.Code); which >= 0)
            lists[which]->addItem(line.Text);
}

} // namespace vdk
