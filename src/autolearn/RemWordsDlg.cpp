/*
 * Lets the user look up learned words, block them, and edit the list of blocked entries. The find
 * field steers the upper list: each change of its text runs Find, which selects the first word
 * with that beginning and enables the block button by length. Block moves the selected word, or
 * else the typed text, to the blocked list and reports an outright blocked word through
 * OnDeleteWord at once. The blocked list lives in IgnoreList alone, from which Blocked reads it
 * back. Changes to either list end in UpdateLayout, which brings labels, buttons and the lower
 * panel in line.
 */
#include "autolearn/RemWordsDlg.h"

#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "core/Translator.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vdk {

namespace {

// Holds different things in the two lists: the bare word in WordList, the integer tag in
// IgnoreList.
constexpr int kTagRole = Qt::UserRole;

QString Text(int number)
{
    return Translator().TranslateStr(number);
}

void AddBlocked(QListWidget* list, const QString& text, int tag)
{
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(text, list);
    item->setData(kTagRole, tag);
    // Entries never learned stand out from those only kept off single-word suggestions.
    if (tag != 1)
        item->setForeground(QBrush(Qt::red));
}

} // namespace

// Takes the first match in list order, not the closest one: "ho" in "Hand", "house", "Home" gives
// row 1.
int FindWordRow(const QStringList& words, const QString& find)
{
    if (find.isEmpty())
        return -1;
    const QString f = find.toLower();
    for (int i = 0; i < words.size(); ++i)
        if (words.at(i).toLower().startsWith(f))
            return i;
    return -1;
}

TRemWordsDlg::TRemWordsDlg(const QList<QPair<QString, int>>& words, const QList<QPair<QString, int>>& blocked,
                           int minBlockLength, QWidget* parent)
    : QDialog(parent), fMinBlockLength(minBlockLength)
{
    setObjectName(QStringLiteral("RemWordsDlg"));
    setWindowTitle(Text(670));
    setMinimumSize(395, 420);

    auto* panel1 = vdkctl::MakePart<QWidget>(this, "Panel1");
    panel1->setMinimumHeight(200);
    auto* label2 = vdkctl::MakeLabel(panel1, "Label2", 671, true);
    label2->setText(Text(671));
    DicLbl = vdkctl::MakeLabel(panel1, "DicLbl");
    WordList = vdkctl::MakePart<QListWidget>(panel1, "WordList");
    // The rows must stay in the order of words, since Block passes a row to OnDeleteWord as the
    // dictionary index; sorting this list would delete the wrong word. The visible text carries
    // the count behind a tab, so the word itself is kept in the item's data.
    for (const auto& [text, count] : words) {
        auto* item = new QListWidgetItem(QStringLiteral("%1\t%2").arg(text).arg(count), WordList);
        item->setData(kTagRole, text);
    }
    FindEdit = vdkctl::MakePart<QLineEdit>(panel1, "FindEdit");
    BlockBtn = vdkctl::MakePart<QToolButton>(panel1, "BlockBtn", 653);
    BlockBtn->setText(Text(653));
    BlockBtn->setPopupMode(QToolButton::MenuButtonPopup);
    auto* modePopup = new QMenu(BlockBtn);
    modePopup->setObjectName(QStringLiteral("ModePopup"));
    QAction* single = modePopup->addAction(Text(677));
    single->setObjectName(QStringLiteral("Blocksinglewordsuggestion1"));
    BlockBtn->setMenu(modePopup);
    auto* l1 = new QVBoxLayout(panel1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->addWidget(label2);
    l1->addWidget(DicLbl);
    l1->addWidget(WordList, 1);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(FindEdit, 1);
    findRow->addWidget(BlockBtn);
    l1->addLayout(findRow);

    Panel2 = vdkctl::MakePart<QWidget>(this, "Panel2");
    Panel2->setMinimumHeight(140);
    auto* label1 = vdkctl::MakeLabel(Panel2, "Label1", 678, true);
    label1->setText(Text(678));
    BlockedLbl = vdkctl::MakeLabel(Panel2, "BlockedLbl", 650);
    BlockedLbl->setText(Text(650));
    IgnoreList = vdkctl::MakePart<QListWidget>(Panel2, "IgnoreList");
    for (const auto& [text, tag] : blocked)
        AddBlocked(IgnoreList, text, tag);
    DelBlockedBtn = vdkctl::MakePart<QPushButton>(Panel2, "DelBlockedBtn", 676);
    DelBlockedBtn->setText(Text(676));
    ClearIgnBtn = vdkctl::MakePart<QPushButton>(Panel2, "ClearIgnBtn", 652);
    ClearIgnBtn->setText(Text(652));
    auto* l2 = new QVBoxLayout(Panel2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(label1);
    l2->addWidget(BlockedLbl);
    l2->addWidget(IgnoreList, 1);
    auto* blockedRow = new QHBoxLayout;
    blockedRow->addWidget(DelBlockedBtn);
    blockedRow->addWidget(ClearIgnBtn);
    blockedRow->addStretch(1);
    l2->addLayout(blockedRow);

    auto* splitter = vdkctl::MakePart<QSplitter>(this, "Splitter");
    splitter->setOrientation(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(panel1);
    splitter->addWidget(Panel2);

    auto* buttons = new QDialogButtonBox(this);
    CloseBtn = buttons->addButton(Text(675), QDialogButtonBox::AcceptRole);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setProperty("vdkTag", 675);
    CloseBtn->setDefault(true);
    buttons->setCenterButtons(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Clicking a word writes it into the find field, so a click and typing both reach Find through
    // this one connection.
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { Find(); });
    connect(WordList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FindEdit->setText(item->data(kTagRole).toString()); });
    connect(BlockBtn, &QToolButton::clicked, this, [this] { Block(0); });
    connect(single, &QAction::triggered, this, [this] { Block(1); });
    connect(DelBlockedBtn, &QPushButton::clicked, this, [this] { DeleteBlocked(); });
    connect(ClearIgnBtn, &QPushButton::clicked, this, [this] { ClearBlocked(); });
    connect(IgnoreList, &QListWidget::itemSelectionChanged, this, [this] { UpdateLayout(); });
    // The lists were filled before anything was connected, so the first state is set by hand. With
    // the field still empty, Find selects nothing and sets the block button from a length of 0.
    UpdateLayout();
    Find();
}

// Built from the items themselves, in the order shown, with the tag each was added with.
QList<QPair<QString, int>> TRemWordsDlg::Blocked() const
{
    QList<QPair<QString, int>> list;
    for (int i = 0; i < IgnoreList->count(); ++i)
        list.append({IgnoreList->item(i)->text(), IgnoreList->item(i)->data(kTagRole).toInt()});
    return list;
}

void TRemWordsDlg::Find()
{
    QStringList words;
    for (int i = 0; i < WordList->count(); ++i)
        words << WordList->item(i)->data(kTagRole).toString();
    const int row = FindWordRow(words, FindEdit->text());
    // Without a match the row is -1 and the selection is cleared as well, so that Block takes the
    // typed text and not a word listed earlier.
    WordList->setCurrentRow(row);
    if (row < 0)
        WordList->clearSelection();
    // The typed length counts here, not that of the matching word.
    BlockBtn->setEnabled(FindEdit->text().size() >= fMinBlockLength);
}

// A selected word takes precedence over the typed text: if typing "ho" has selected "house", then
// "house" is blocked. With neither a selection nor a text nothing is added.
void TRemWordsDlg::Block(int tag)
{
    QListWidgetItem* selected = WordList->currentRow() >= 0 && WordList->currentItem()->isSelected()
        ? WordList->currentItem()
        : nullptr;
    if (selected) {
        AddBlocked(IgnoreList, selected->data(kTagRole).toString(), tag);
        // A word blocked outright leaves the dictionary now; one only kept off
        // single-word suggestions stays learned.
        if (tag == 0) {
            // The row is read and reported while the item is still in the list. The dictionary and
            // the list must both lose the entry, because the rows below move up by one and have to
            // match the dictionary for the next deletion.
            const int row = WordList->row(selected);
            if (OnDeleteWord)
                OnDeleteWord(row);
            // takeItem gives up the list's ownership, so the item has to be deleted here.
            delete WordList->takeItem(row);
        }
    } else if (!FindEdit->text().isEmpty()) {
        AddBlocked(IgnoreList, FindEdit->text(), tag);
    }
    // If the field held text, this runs Find, which drops the selection and sets the block button
    // again.
    FindEdit->clear();
    UpdateLayout();
}

// Takes the entry off the blocked list only; a word that Block removed from the word list does not
// come back. The current item must also be selected, the same test by which UpdateLayout enables
// the button.
void TRemWordsDlg::DeleteBlocked()
{
    if (QListWidgetItem* item = IgnoreList->currentItem(); item && item->isSelected())
        delete IgnoreList->takeItem(IgnoreList->row(item));
    UpdateLayout();
}

void TRemWordsDlg::ClearBlocked()
{
    // The second button, No, is the default, so pressing Enter by habit keeps the list.
    if (DialogService().MessageBox(this, Text(886), Text(840),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
        == vdkdlg::IDYES)
        IgnoreList->clear();
    UpdateLayout();
}

void TRemWordsDlg::UpdateLayout()
{
    // The lower panel is shown only while there are blocked entries, so it appears with the first
    // one and goes with the last.
    Panel2->setVisible(IgnoreList->count() > 0);
    // The count replaces "%d" in the second text, so 12 words put "12" there; an empty list shows
    // the first text alone.
    DicLbl->setText(WordList->count() == 0
                        ? Text(651)
                        : Text(651) + QLatin1Char(' ')
                              + Text(654).replace(QStringLiteral("%d"), QString::number(WordList->count())));
    QListWidgetItem* current = IgnoreList->currentItem();
    DelBlockedBtn->setEnabled(current && current->isSelected());
}

} // namespace vdk
