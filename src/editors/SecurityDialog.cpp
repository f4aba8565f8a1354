/*
 * Edits who may read or write one item: a row holds a kind of account, a name and the right, and
 * the dialog keeps the rows in a list above its buttons. SetData turns the item's stored
 * permissions into rows, and Lists turns the rows back into permission lists for the caller. A
 * user's edit in a row passes through DoChange and OnChange to RowsChanged, which marks the dialog
 * as changed. Both classes have their own fLoading flag that mutes this path while code fills the
 * controls. A new owner is held apart from the rows and reaches the item in done.
 */
#include "editors/SecurityDialog.h"

#include "controls/HelpButton.h"
#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/VdkPermissions.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vdkperm;
using vdkctl::Named;
using vdkctl::TranslateStr;

namespace {

// Default source of names for a row, used when the dialog has no Names function of its own. The
// result is one string that UpdateValueChoices splits at commas; other types give an empty string
// and so no choices.
QString SystemNames(int type)
{
    switch (type) {
    case rtUser: return vdk::GetUserNames();
    case rtGroup: return vdk::GetGroupNames();
    case rtDomain: return vdk::GetServerNames();
    default: return QString();
    }
}

} // namespace

TPermSection::TPermSection(const TPermContext& context, QWidget* parent) : TListRow(parent), fContext(context)
{
    setObjectName(QStringLiteral("PermSection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    TypeCombo = Named(new QComboBox(this), "TypeCombo");
    // The position in the list is the row's type, so these five texts must stay in the order of
    // the type constants: index 0 shows text 101, index 4 shows text 105.
    for (int text = 101; text <= 105; ++text)
        TypeCombo->addItem(TranslateStr(text));
    ValsCombo = Named(new QComboBox(this), "ValsCombo");
    // Must come before completer() below, because a combo box that is not editable has no
    // completer.
    ValsCombo->setEditable(true);
    ValsCombo->setMaxVisibleItems(20);
    ValsCombo->setInsertPolicy(QComboBox::NoInsert);
    ValsCombo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ValsCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    RWCombo = Named(new QComboBox(this), "RWCombo");
    RWCombo->addItems({TranslateStr(106), TranslateStr(107)});
    layout->addWidget(TypeCombo);
    layout->addWidget(ValsCombo, 1);
    layout->addWidget(RWCombo);
    AddRowButtons(layout);

    connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(RWCombo, &QComboBox::currentIndexChanged, this, [this] { DoChange(); });
    connect(ValsCombo, &QComboBox::currentTextChanged, this, [this] { DoChange(); });
    // Set before Clear, which ends in UpdateButtons and reads this flag.
    fOneAndOnly = true;
    Clear();
}

void TPermSection::Clear()
{
    fLoading = true;
    TypeCombo->setCurrentIndex(rtEveryone);
    // Called directly as well, since Qt sends no signal when the index was already this one; the
    // name box would then keep its old visibility.
    TypeChanged();
    RWCombo->setCurrentIndex(rwWrite);
    ValsCombo->setCurrentIndex(-1);
    ValsCombo->setEditText(fContext.Placeholder);
    fLoading = false;
    DoChange();
}

void TPermSection::TypeChanged()
{
    ValsCombo->setVisible(TypeCombo->currentIndex() >= rtUser);
    UpdateValueChoices();
    DoChange();
}

void TPermSection::UpdateValueChoices()
{
    const int type = TypeCombo->currentIndex();
    // Clear and SetSectionData call this while they are loading themselves. Putting the earlier
    // value back, not false, keeps them muted until they finish.
    const bool wasLoading = fLoading;
    fLoading = true;
    const int rw = RWCombo->currentIndex();
    RWCombo->setItemText(0, TranslateStr(type == rtEveryone ? 108 : 106));
    RWCombo->setItemText(1, TranslateStr(type == rtEveryone ? 109 : 107));
    RWCombo->setCurrentIndex(rw);
    // Clearing the combo box also empties its edit field, so the typed name is saved first. A name
    // typed for a user thus survives a switch to a group.
    const QString text = ValsCombo->currentText();
    ValsCombo->clear();
    if (type >= rtUser) {
        // The enumeration may fail or know nobody: typing a name stays possible.
        const QString names = Names ? Names(type) : QString();
        if (!names.isEmpty())
            ValsCombo->addItems(names.split(u',', Qt::SkipEmptyParts));
        // Filling an empty combo box selects its first entry; without this the row would name the
        // first account of the list.
        ValsCombo->setCurrentIndex(-1);
        ValsCombo->setEditText(text.isEmpty() ? fContext.Placeholder : text);
    }
    fLoading = wasLoading;
}

void TPermSection::DoChange()
{
    if (fLoading)
        return;
    // Runs before UpdateButtons because the dialog's handler may call SetOneAndOnly on this row,
    // and the buttons depend on that flag.
    if (OnChange)
        OnChange();
    UpdateButtons();
}

bool TPermSection::Empty() const
{
    return RowEmpty(Row(), fContext);
}

void TPermSection::UpdateButtons()
{
    fHasValidRestriction = !Empty();
    fAllWrite = TypeCombo->currentIndex() == rtEveryone && RWCombo->currentIndex() == rwWrite;
    // The first flag needs a filled-in last row that is not everyone with write. The second is off
    // just for a sole row of everyone with write, so a fresh single row gets false for both.
    ShowRowButtons(fHasValidRestriction && fIsLast && !fAllWrite, !(fOneAndOnly && fAllWrite));
}

TPermRow TPermSection::Row() const
{
    TPermRow row;
    row.Type = TypeCombo->currentIndex();
    row.RW = RWCombo->currentIndex();
    // The hidden name box may still hold text, such as the placeholder; types below rtUser drop
    // it.
    row.Value = row.Type >= rtUser ? ValsCombo->currentText() : QString();
    return row;
}

TPermEntry TPermSection::GetSectionData() const
{
    return SectionData(Row(), fContext);
}

// Fills the row from a stored entry. It ends in UpdateButtons and not in DoChange, so OnChange is
// not called and loading a row does not count as an edit.
void TPermSection::SetSectionData(int AType, int ARW, const QString& AValue)
{
    const TPermRow row = SectionFromData(AType, ARW, AValue, fContext);
    fLoading = true;
    TypeCombo->setCurrentIndex(std::clamp(row.Type, 0, 4));
    // Comes before the name is set, since it rebuilds the choices and carries the old text over.
    TypeChanged();
    RWCombo->setCurrentIndex(row.RW == rwRead ? rwRead : rwWrite);
    ValsCombo->setCurrentIndex(-1);
    ValsCombo->setEditText(row.Type < rtUser ? QString() : row.Value.isEmpty() ? fContext.Placeholder : row.Value);
    fLoading = false;
    UpdateButtons();
}

TSecurityDialog::TSecurityDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SecurityDialog"));
    setProperty("vdkTag", 100);
    setWindowTitle(TranslateStr(100));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Needed before the first AddSection below: each new row gets a Context that contains
    // UserName.
    UserName = vdk::GetCurrentUserName();
    RootUserName = vdkdata::DataSettings().RootUserName();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    OwnLabel = Named(new QLabel(TranslateStr(119), this), "OwnLabel");
    OwnLabel->setWordWrap(true);
    ChangeOwnerLbl = Named(new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(TranslateStr(121)), this),
                            "ChangeOwnerLbl", 121);
    ChangeOwnerLbl->setCursor(Qt::PointingHandCursor);
    ChangeOwnerLbl->hide();
    connect(ChangeOwnerLbl, &QLabel::linkActivated, this, [this] { ChangeOwnerLblClick(); });
    top->addWidget(OwnLabel, 1);
    top->addWidget(ChangeOwnerLbl);
    layout->addLayout(top);

    fRows = new TRowList(
        [this](QWidget* panel) {
            auto* section = new TPermSection(Context(), panel);
            // Set after the row's constructor has run, so the names are first asked for at a later
            // type change.
            section->Names = Names ? Names : std::function<QString(int)>(SystemNames);
            return section;
        },
        "PermPanel", this);
    connect(fRows, &TRowList::RowAdded, this, [this](TListRow* row) {
        auto* section = static_cast<TPermSection*>(row);
        // A further row starts as a user with write and the placeholder name.
        if (fRows->Rows().size() > 1)
            section->SetSectionData(rtUser, rwWrite, QString());
        section->OnChange = [this] {
            UpdateOneAndOnly();
            RowsChanged();
        };
        RowsChanged();
    });
    connect(fRows, &TRowList::RowRemoved, this, [this] {
        UpdateOneAndOnly();
        RowsChanged();
    });
    layout->addWidget(fRows, 1);

    HelpBtn = Named(new QPushButton(TranslateStr(816), this), "HelpBtn", 816);
    HelpBtn->setProperty("helpKeyword", QStringLiteral("private"));
    connect(HelpBtn, &QPushButton::clicked, this, [] { THelpButton::RequestHelp(QStringLiteral("private")); });
    OkBtn = Named(new QPushButton(TranslateStr(813), this), "OkBtn", 813);
    OkBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(TranslateStr(814), this), "CancelBtn", 814);
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrCancel); });
    layout->addWidget(vdkctl::ButtonBox(this, {{OkBtn, QDialogButtonBox::AcceptRole},
                                               {CancelBtn, QDialogButtonBox::RejectRole},
                                               {HelpBtn, QDialogButtonBox::HelpRole}}));
    resize(420, 260);
    AddSection();
}

TPermContext TSecurityDialog::Context() const
{
    return {UserName, TranslateStr(112)};
}

TPermSection* TSecurityDialog::AddSection()
{
    return static_cast<TPermSection*>(fRows->AddRow());
}

// Once removals leave a single row, that row must know it, because its buttons then follow the
// rule for a sole row.
void TSecurityDialog::UpdateOneAndOnly()
{
    if (fRows->Rows().size() == 1)
        fRows->Rows().first()->SetOneAndOnly(true);
}

void TSecurityDialog::RowsChanged()
{
    if (!fLoading)
        fChanged = true;
}

// Shows the item's permissions, or one default row for null. The pointer is kept and done writes
// through it, so the item must live until the dialog has closed.
void TSecurityDialog::SetData(TCustomVdkFolder* Value)
{
    fLoading = true;
    while (!fRows->Rows().isEmpty())
        RemoveSection(int(fRows->Rows().size()) - 1);
    fData = Value;
    // Cleared before the label is updated, as a pending owner takes precedence there.
    fPendingOwner.clear();
    UpdateOwnerLabel();
    ChangeOwnerLbl->setVisible(UserName == RootUserName);
    fLoaded = TPermLists();
    if (const TVdkPermissions* p = fData ? fData->Permissions() : nullptr) {
        fLoaded = ListsOf(*p);
        const QList<TPermRow> rows = RowsFromPermissions(*p, Context());
        for (const TPermRow& row : rows) {
            TPermSection* section = AddSection();
            const TPermEntry e = SectionData(row, Context());
            // Everyone and me are passed as rtUser with the value of their stored entry;
            // SectionFromData, called inside, works out the row type from it again.
            section->SetSectionData(row.Type == rtEveryone || row.Type == rtMe ? rtUser : row.Type, row.RW,
                                    e.AValue.isEmpty() ? row.Value : e.AValue);
        }
    }
    // An item whose rows say nothing (the owner alone) still shows one row.
    if (fRows->Rows().isEmpty())
        AddSection();
    fLoading = false;
    fChanged = false;
}

TPermLists TSecurityDialog::Lists() const
{
    // Untouched rows return the lists exactly as loaded, which spares them the trip through rows
    // and back. Without an item the rows are read in either case.
    if (!fChanged && fData)
        return fLoaded;
    QList<TPermRow> rows;
    for (const TPermSection* s : Sections())
        rows << s->Row();
    return ListsFromRows(rows, Context());
}

void TSecurityDialog::UpdateOwnerLabel()
{
    const QString owner = !fPendingOwner.isEmpty()              ? fPendingOwner
                          : fData && fData->Permissions() ? fData->Permissions()->Owner()
                                                          : QString();
    // Case is ignored: with the user "anna", an owner "ANNA" gets text 119, while "bert" is put in
    // place of %s in text 118.
    if (owner.compare(UserName, Qt::CaseInsensitive) != 0)
        OwnLabel->setText(TranslateStr(118).replace(QLatin1String("%s"), owner));
    else
        OwnLabel->setText(TranslateStr(119));
}

void TSecurityDialog::ChangeOwnerLblClick()
{
    const QString current = fData && fData->Permissions() ? fData->Permissions()->Owner() : QString();
    const std::optional<QString> answer =
        DialogService().InputText(TranslateStr(122), TranslateStr(122), fPendingOwner.isEmpty() ? current : fPendingOwner);
    // A cancelled or blank answer leaves the earlier pending owner in force.
    if (!answer || answer->trimmed().isEmpty())
        return;
    // Kept here without setting fChanged, so changing the owner alone still lets Lists return the
    // loaded lists.
    fPendingOwner = answer->trimmed();
    UpdateOwnerLabel();
}

void TSecurityDialog::done(int result)
{
    // The owner goes to the item only when the user confirms the dialog.
    if (result == vdkdlg::mrOk && fData && !fPendingOwner.isEmpty())
        fData->SetOwner(fPendingOwner);
    QDialog::done(result);
}

void TSecurityDialog::showEvent(QShowEvent* event)
{
    if (fRows->Rows().isEmpty())
        AddSection();
    QDialog::showEvent(event);
}
