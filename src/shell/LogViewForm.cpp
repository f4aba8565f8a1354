/*
 * Shows log messages in a stay-on-top tool window, filtered by category. AddMsg stores each
 * message with its category, dropping the oldest once the store is full, and ShowLine adds it to
 * the visible list if that category is on. A click on a category box goes through Dbg1Click, which
 * rebuilds the visible list from the store, so hidden messages come back when their category is
 * switched on again.
 */
#include "shell/LogViewForm.h"

#include "core/Translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const char* const kCategoryNames[TLogForm::CategoryCount] = {
    "General", "Data", "Popups", "Keys", "AutoLearn", "Clipboard",
    "UI", "Stats", "Exceptions", "Caret", "Windows"};

// The result indexes ShowAr, so a number outside the range, such as -1, is filed under 0,
// "General", instead of reading past the array.
int StoredCategory(int type)
{
    return (type < 0 || type >= TLogForm::CategoryCount) ? 0 : type;
}
} // namespace

TLogForm::TLogForm()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(Translator().TranslateStr(6540));
    resize(560, 420);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* grid = new QGridLayout(top);
    for (int i = 0; i < CategoryCount; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kCategoryNames[i]), top);
        box->setObjectName(QStringLiteral("Dbg%1").arg(i + 1));
        box->setProperty("Tag", i);
        box->setChecked(true);
        box->installEventFilter(this);
        // Three boxes to a row: index 7 lands in row 2, column 1, both counted from zero.
        grid->addWidget(box, i / 3, i % 3);
        CheckAr[i] = box;
        ShowAr[i] = true;
        // The event filter has already noted the modifiers of the press or key that led here; the
        // live keyboard state is asked only when it noted none.
        connect(box, &QCheckBox::clicked, this, [this, i] {
            Qt::KeyboardModifiers mods = fClickModifiers;
            if (mods == Qt::NoModifier)
                mods = QGuiApplication::keyboardModifiers();
            // Forgotten after use, so that a Ctrl from this click cannot count for the next one.
            fClickModifiers = Qt::NoModifier;
            Dbg1Click(i, mods.testFlag(Qt::ControlModifier));
        });
    }

    fList = new QListWidget(this);
    fList->setObjectName(QStringLiteral("List"));
    fList->setUniformItemSizes(true);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    fClearBtn = new QPushButton(Translator().TranslateStr(6522), bottom);
    fClearBtn->setProperty("vdkTag", 6522);
    fClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    bottomLayout->addWidget(fClearBtn);
    bottomLayout->addStretch();
    connect(fClearBtn, &QPushButton::clicked, this, &TLogForm::ClearBtnClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(fList, 1);
    layout->addWidget(bottom);
}

// Widgets need a QApplication; without one the result is null, which the caller must expect. The
// window has no parent to delete it.
ILogView* TLogForm::Create()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return new TLogForm();
}

void TLogForm::ShowView()
{
    show();
    raise();
}

void TLogForm::AddMsg(const QString& S, int AType)
{
    if (fMessages.size() >= MaxLines) {
        // The list shows the stored lines of the shown categories in order.
        if (ShowAr[fMessages.first().second] && fList->count() > 0)
            delete fList->takeItem(0);
        // Comes after the category lookup above, which still needs the entry. A hidden oldest line
        // has no row, so the list then stays untouched.
        fMessages.removeFirst();
    }
    fMessages.append({S, StoredCategory(AType)});
    ShowLine(fMessages.size() - 1);
}

void TLogForm::ShowLine(int Index)
{
    if (Index < 0 || Index >= fMessages.size())
        return;
    const auto& entry = fMessages.at(Index);
    if (!ShowAr[entry.second])
        return;
    fList->addItem(entry.first);
    // Making the newest row current scrolls it into view.
    fList->setCurrentRow(fList->count() - 1);
}

void TLogForm::Dbg1Click(int Tag, bool CtrlHeld)
{
    if (SkipCheck || Tag < 0 || Tag >= CategoryCount)
        return;
    if (CtrlHeld) {
        SkipCheck = true;
        // Qt has toggled the box before this runs. With all boxes ticked, Ctrl+click on 3 has just
        // unticked it; it is ticked again here and the others go off, leaving category 3 alone.
        CheckAr[Tag]->setChecked(true);
        for (int i = 0; i < CategoryCount; ++i) {
            if (i == Tag)
                continue;
            ShowAr[i] = false;
            CheckAr[i]->setChecked(false);
        }
        SkipCheck = false;
    }
    ShowAr[Tag] = CheckAr[Tag]->isChecked();

    fList->setUpdatesEnabled(false);
    fList->clear();
    for (int i = 0; i < fMessages.size(); ++i)
        ShowLine(i);
    fList->setUpdatesEnabled(true);
}

void TLogForm::ClearBtnClick()
{
    // Both go together: lines left in the store would reappear at the next rebuild.
    fMessages.clear();
    fList->clear();
}

// Only notes the modifiers; the event still reaches the box.
bool TLogForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        fClickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        fClickModifiers = static_cast<QKeyEvent*>(event)->modifiers();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TLogForm::showEvent(QShowEvent* event)
{
    // Centred at the first showing only, so a place the user chose later is kept. With no screen
    // the flag stays unset and the next showing tries again.
    if (!fCentred && QGuiApplication::primaryScreen()) {
        fCentred = true;
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(event);
}
