#include "editors/SecurityDialog.h"

#include "controls/HelpButton.h"
#include "controls/ControlTexts.h"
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
#include <QScrollArea>
#include <QVBoxLayout>

using namespace vdkperm;
using vdkctl::TranslateStr;

namespace {

QString SystemNames(int type)
{
    switch (type) {
    case rtUser: return vdk::GetUserNames();
    case rtGroup: return vdk::GetGroupNames();
    case rtDomain: return vdk::GetServerNames();
    default: return QString();
    }
}

template <typename W> W* Tagged(W* widget, const char* name, int tag)
{
    widget->setObjectName(QLatin1String(name));
    if (tag)
        widget->setProperty("vdkTag", tag);
    return widget;
}

} // namespace

TPermSection::TPermSection(const TPermContext& context, QWidget* parent) : QWidget(parent), fContext(context)
{
    setObjectName(QStringLiteral("PermSection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    TypeCombo = Tagged(new QComboBox(this), "TypeCombo", 0);
    for (int text = 101; text <= 105; ++text)
        TypeCombo->addItem(TranslateStr(text));
    ValsCombo = Tagged(new QComboBox(this), "ValsCombo", 0);
    ValsCombo->setEditable(true);
    ValsCombo->setMaxVisibleItems(20);
    ValsCombo->setInsertPolicy(QComboBox::NoInsert);
    ValsCombo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ValsCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    RWCombo = Tagged(new QComboBox(this), "RWCombo", 0);
    RWCombo->addItems({TranslateStr(106), TranslateStr(107)});
    DelBtn = Tagged(new QPushButton(QStringLiteral("-"), this), "DelBtn", 0);
    AddBtn = Tagged(new QPushButton(QStringLiteral("+"), this), "AddBtn", 0);
    for (QPushButton* b : {DelBtn, AddBtn})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("+")) * 4);
    layout->addWidget(TypeCombo);
    layout->addWidget(ValsCombo, 1);
    layout->addWidget(RWCombo);
    layout->addWidget(DelBtn);
    layout->addWidget(AddBtn);

    connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(RWCombo, &QComboBox::currentIndexChanged, this, [this] { DoChange(); });
    connect(ValsCombo, &QComboBox::currentTextChanged, this, [this] { DoChange(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] {
        if (OnDelBtnClick)
            OnDelBtnClick(this);
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        if (OnAddBtnClick)
            OnAddBtnClick(this);
    });
    Clear();
}

void TPermSection::Clear()
{
    fLoading = true;
    TypeCombo->setCurrentIndex(rtEveryone);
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
    const bool wasLoading = fLoading;
    fLoading = true;
    const int rw = RWCombo->currentIndex();
    RWCombo->setItemText(0, TranslateStr(type == rtEveryone ? 108 : 106));
    RWCombo->setItemText(1, TranslateStr(type == rtEveryone ? 109 : 107));
    RWCombo->setCurrentIndex(rw);
    const QString text = ValsCombo->currentText();
    ValsCombo->clear();
    if (type >= rtUser) {
        // The enumeration may fail or know nobody: typing a name stays possible.
        const QString names = Names ? Names(type) : QString();
        if (!names.isEmpty())
            ValsCombo->addItems(names.split(u',', Qt::SkipEmptyParts));
        ValsCombo->setCurrentIndex(-1);
        ValsCombo->setEditText(text.isEmpty() ? fContext.Placeholder : text);
    }
    fLoading = wasLoading;
}

void TPermSection::DoChange()
{
    if (fLoading)
        return;
    if (OnChange)
        OnChange();
    UpdateRowButtons();
}

bool TPermSection::Empty() const
{
    return RowEmpty(Row(), fContext);
}

void TPermSection::UpdateRowButtons()
{
    fHasValidRestriction = !Empty();
    fAllWrite = TypeCombo->currentIndex() == rtEveryone && RWCombo->currentIndex() == rwWrite;
    AddBtn->setVisible(fHasValidRestriction && fIsLast && !fAllWrite);
    DelBtn->setVisible(!(fOneAndOnly && fAllWrite));
}

void TPermSection::SetIsLast(bool value)
{
    fIsLast = value;
    UpdateRowButtons();
}

void TPermSection::SetOneAndOnly(bool value)
{
    fOneAndOnly = value;
    UpdateRowButtons();
}

TPermRow TPermSection::Row() const
{
    TPermRow row;
    row.Type = TypeCombo->currentIndex();
    row.RW = RWCombo->currentIndex();
    row.Value = row.Type >= rtUser ? ValsCombo->currentText() : QString();
    return row;
}

TPermEntry TPermSection::GetSectionData() const
{
    return SectionData(Row(), fContext);
}

void TPermSection::SetSectionData(int AType, int ARW, const QString& AValue)
{
    const TPermRow row = SectionFromData(AType, ARW, AValue, fContext);
    fLoading = true;
    TypeCombo->setCurrentIndex(std::clamp(row.Type, 0, 4));
    TypeChanged();
    RWCombo->setCurrentIndex(row.RW == rwRead ? rwRead : rwWrite);
    ValsCombo->setCurrentIndex(-1);
    ValsCombo->setEditText(row.Type < rtUser ? QString() : row.Value.isEmpty() ? fContext.Placeholder : row.Value);
    fLoading = false;
    UpdateRowButtons();
}

TSecurityDialog::TSecurityDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SecurityDialog"));
    setProperty("vdkTag", 100);
    setWindowTitle(TranslateStr(100));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    UserName = vdk::GetCurrentUserName();
    RootUserName = vdkdata::DataSettings().RootUserName();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    OwnLabel = Tagged(new QLabel(TranslateStr(119), this), "OwnLabel", 0);
    OwnLabel->setWordWrap(true);
    ChangeOwnerLbl = Tagged(new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(TranslateStr(121)), this),
                            "ChangeOwnerLbl", 121);
    ChangeOwnerLbl->setCursor(Qt::PointingHandCursor);
    ChangeOwnerLbl->hide();
    connect(ChangeOwnerLbl, &QLabel::linkActivated, this, [this] { ChangeOwnerLblClick(); });
    top->addWidget(OwnLabel, 1);
    top->addWidget(ChangeOwnerLbl);
    layout->addLayout(top);

    fScrollBox = Tagged(new QScrollArea(this), "ScrollBox", 0);
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrollBox->setWidgetResizable(true);
    fPermPanel = Tagged(new QWidget, "PermPanel", 0);
    fRowsLayout = new QVBoxLayout(fPermPanel);
    fRowsLayout->setContentsMargins(4, 0, 4, 0);
    fRowsLayout->addStretch(1);
    fScrollBox->setWidget(fPermPanel);
    layout->addWidget(fScrollBox, 1);

    auto* bottom = new QHBoxLayout;
    HelpBtn = Tagged(new QPushButton(TranslateStr(816), this), "HelpBtn", 816);
    HelpBtn->setProperty("helpKeyword", QStringLiteral("private"));
    connect(HelpBtn, &QPushButton::clicked, this, [] { THelpButton::RequestHelp(QStringLiteral("private")); });
    OkBtn = Tagged(new QPushButton(TranslateStr(813), this), "OkBtn", 813);
    OkBtn->setDefault(true);
    CancelBtn = Tagged(new QPushButton(TranslateStr(814), this), "CancelBtn", 814);
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrCancel); });
    bottom->addWidget(HelpBtn);
    bottom->addStretch(1);
    bottom->addWidget(OkBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);
    resize(420, 260);
    AddSection();
}

TPermContext TSecurityDialog::Context() const
{
    return {UserName, TranslateStr(112)};
}

TPermSection* TSecurityDialog::AddSection()
{
    auto* section = new TPermSection(Context(), fPermPanel);
    section->Names = Names ? Names : std::function<QString(int)>(SystemNames);
    section->OnAddBtnClick = [this](TPermSection*) { AddSection(); };
    section->OnDelBtnClick = [this](TPermSection* s) { DeleteSectionClick(s); };
    fRowsLayout->insertWidget(fRowsLayout->count() - 1, section);
    if (fSections.isEmpty()) {
        section->SetOneAndOnly(true);
    } else {
        fSections.last()->SetIsLast(false);
        fSections.last()->SetOneAndOnly(false);
        section->SetOneAndOnly(false);
        section->SetSectionData(rtUser, rwWrite, QString());
    }
    fSections.append(section);
    section->OnChange = [this] {
        UpdateOneAndOnly();
        RowsChanged();
    };
    RowsChanged();
    return section;
}

void TSecurityDialog::DeleteSectionClick(TPermSection* section)
{
    if (fSections.size() == 1) {
        section->Clear();
        return;
    }
    RemoveSection(int(fSections.indexOf(section)));
}

void TSecurityDialog::RemoveSection(int index)
{
    if (index < 0 || index >= fSections.size())
        return;
    TPermSection* section = fSections.takeAt(index);
    section->OnChange = nullptr;
    section->hide();
    section->deleteLater();
    if (index == fSections.size() && !fSections.isEmpty())
        fSections.last()->SetIsLast(true);
    UpdateOneAndOnly();
    RowsChanged();
}

void TSecurityDialog::UpdateOneAndOnly()
{
    if (fSections.size() == 1)
        fSections.first()->SetOneAndOnly(true);
}

void TSecurityDialog::RowsChanged()
{
    if (!fLoading)
        fChanged = true;
}

void TSecurityDialog::SetData(TCustomVdkFolder* Value)
{
    fLoading = true;
    while (!fSections.isEmpty())
        RemoveSection(int(fSections.size()) - 1);
    fData = Value;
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
            section->SetSectionData(row.Type == rtEveryone || row.Type == rtMe ? rtUser : row.Type, row.RW,
                                    e.AValue.isEmpty() ? row.Value : e.AValue);
        }
    }
    // An item whose rows say nothing (the owner alone) still shows one row.
    if (fSections.isEmpty())
        AddSection();
    fLoading = false;
    fChanged = false;
}

TPermLists TSecurityDialog::Lists() const
{
    if (!fChanged && fData)
        return fLoaded;
    QList<TPermRow> rows;
    for (const TPermSection* s : fSections)
        rows << s->Row();
    return ListsFromRows(rows, Context());
}

void TSecurityDialog::UpdateOwnerLabel()
{
    const QString owner = !fPendingOwner.isEmpty()              ? fPendingOwner
                          : fData && fData->Permissions() ? fData->Permissions()->Owner()
                                                          : QString();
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
    if (!answer || answer->trimmed().isEmpty())
        return;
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
    if (fSections.isEmpty())
        AddSection();
    QDialog::showEvent(event);
}
