#include "options/PasteGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/HelpButton.h"
#include "core/Versions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using vdkctl::TranslateStr;
using namespace vdkapps;

namespace {

template <typename W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* RowButton(const char* text, const char* name, QWidget* parent)
{
    auto* b = Named(new QPushButton(QLatin1String(text), parent), name);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("+")) * 4 + 8);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPasteSection::TPasteSection(const TAppListSource& source, QWidget* parent) : QFrame(parent), fSource(source)
{
    setObjectName(QStringLiteral("AppSection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    AppCombo = Named(new TDropDownCombo(this), "AppCombo");
    AppCombo->setInsertPolicy(QComboBox::NoInsert);
    AppCombo->setMaxVisibleItems(10);
    AppCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MethodCombo = Named(new QComboBox(this), "MethodCombo");
    for (int method = 0; method <= 4; ++method)
        MethodCombo->addItem(TranslateStr(2902 + method), method);
    DelBtn = RowButton("-", "DelBtn", this);
    AddBtn = RowButton("+", "AddBtn", this);
    layout->addWidget(AppCombo, 1);
    layout->addWidget(MethodCombo, 1);
    layout->addWidget(DelBtn);
    layout->addWidget(AddBtn);

    AppCombo->OnDropDown = [this] {
        fSkip = true;
        FillAppList();
        fSkip = false;
    };
    connect(AppCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fSkip)
            AppChange();
    });
    connect(AppCombo, &QComboBox::editTextChanged, this, [this] {
        if (!fSkip && AppCombo->isEditable() && AppCombo->currentIndex() < 0)
            UpdateState();
    });
    connect(MethodCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fSkip)
            UpdateState();
    });
    connect(DelBtn, &QPushButton::clicked, this, [this] {
        if (OnDelBtnClick)
            OnDelBtnClick(this);
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        if (OnAddBtnClick)
            OnAddBtnClick(this);
    });
    FillAppList();
    Clear();
}

int TPasteSection::AppNumber() const
{
    const int i = AppCombo->currentIndex();
    return i < 0 ? -1 : AppCombo->itemData(i).toInt();
}

int TPasteSection::Method() const
{
    const int i = MethodCombo->currentIndex();
    return i < 0 ? 0 : MethodCombo->itemData(i).toInt();
}

void TPasteSection::FillAppList()
{
    const int before = AppNumber();
    const QString chosenPath = before >= apRunning && before - apRunning < Apps.size()
                                   ? Apps.at(before - apRunning).first : QString();
    const QString typed = AppCombo->isEditable() && before < 0 ? AppCombo->currentText() : QString();
    AppCombo->clear();
    Apps.clear();
    if (fSource.ListApps)
        fSource.ListApps(Apps);
    if (!chosenPath.isEmpty() && std::none_of(Apps.cbegin(), Apps.cend(), [&](const auto& a) {
            return a.first == chosenPath;
        }))
        Apps.append({chosenPath, QString()});
    AppCombo->addItem(TranslateStr(2884), apNone);
    AppCombo->insertSeparator(AppCombo->count());
    for (qsizetype i = 0; i < Apps.size(); ++i)
        AppCombo->addItem(vdk::GetProgramDisplayName(Apps.at(i).first), apRunning + int(i));
    AppCombo->insertSeparator(AppCombo->count());
    AppCombo->addItem(TranslateStr(2883), apTyped);
    int index = before >= 0 && chosenPath.isEmpty() ? AppCombo->findData(before) : -1;
    for (qsizetype i = 0; i < Apps.size() && !chosenPath.isEmpty(); ++i)
        if (Apps.at(i).first == chosenPath)
            index = AppCombo->findData(apRunning + int(i));
    if (index < 0 && AppCombo->isEditable()) {
        AppCombo->setCurrentIndex(-1);
        AppCombo->setEditText(typed);
    } else {
        AppCombo->setCurrentIndex(qMax(index, 0));
    }
}

void TPasteSection::AppChange()
{
    const bool was = fSkip;
    fSkip = true;
    const int n = AppNumber();
    if (n == apTyped) {
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->clearEditText();
    } else if (n >= 0) {
        AppCombo->setEditable(false);
    } else {
        AppCombo->setEditable(true);
    }
    if (AppCombo->isEditable() && AppCombo->lineEdit())
        AppCombo->lineEdit()->setPlaceholderText(TranslateStr(2883));
    fSkip = was;
    UpdateState();
}

void TPasteSection::ChooseProgram(int number, const QString& name)
{
    if (number == apTyped) {
        fSkip = true;
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->setEditText(name);
        fSkip = false;
        UpdateState();
        return;
    }
    const int index = AppCombo->findData(number);
    if (index >= 0)
        AppCombo->setCurrentIndex(index);
}

void TPasteSection::SetMethod(int method)
{
    for (int i = MethodCombo->count() - 1; i >= 0; --i)
        if (MethodCombo->itemData(i).toInt() == method) {
            MethodCombo->setCurrentIndex(i);
            return;
        }
}

void TPasteSection::UpdateState()
{
    const int n = AppNumber();
    const bool program = n >= apRunning || (n < 0 && vdkapps::IsValidProgramName(AppCombo->currentText()));
    fHasValidRestriction = program && Method() > 0;
    AddBtn->setVisible(fHasValidRestriction && fIsLast);
    DelBtn->setVisible(!fOneAndOnly);
    if (!fSkip && OnChange)
        OnChange();
}

void TPasteSection::SetIsLast(bool value)
{
    fIsLast = value;
    UpdateState();
}

void TPasteSection::SetOneAndOnly(bool value)
{
    fOneAndOnly = value;
    UpdateState();
}

bool TPasteSection::Empty() const
{
    const int n = AppNumber();
    return n == apNone || (n < 0 && AppCombo->currentText().trimmed().isEmpty()) || Method() == 0;
}

void TPasteSection::Clear()
{
    fSkip = true;
    AppCombo->setEditable(false);
    AppCombo->setCurrentIndex(0);
    MethodCombo->setCurrentIndex(0);
    fSkip = false;
    AppChange();
}

QString TPasteSection::AppMethod() const
{
    if (!fHasValidRestriction)
        return {};
    const int n = AppNumber();
    const QString program = n >= apRunning && n - apRunning < Apps.size()
                                ? vdkapps::ProgramOfPath(Apps.at(n - apRunning).first)
                                : vdkapps::StripProgramName(AppCombo->currentText());
    return program + QLatin1Char('|') + QString::number(Method());
}

void TPasteSection::SetAppMethod(const QString& entry)
{
    // Program names on Linux are short ("vi"): any name before the "|" counts.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    if (bar <= 0)
        return;
    const QString name = entry.left(bar).trimmed().toLower();
    fSkip = true;
    if (name.isEmpty()) {
        AppCombo->setEditable(false);
        AppCombo->setCurrentIndex(0);
    } else if (const int i = vdkapps::FindRunningProgram(Apps, name); i >= 0) {
        AppCombo->setEditable(false);
        AppCombo->setCurrentIndex(AppCombo->findData(apRunning + i));
    } else {
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->setEditText(name);
    }
    fSkip = false;
    AppChange();
    bool ok = false;
    const int method = entry.mid(bar + 1).trimmed().toInt(&ok);
    SetMethod(ok ? method : 0);
}

TPasteGridDlg::TPasteGridDlg(QWidget* parent, TAppListSource source)
    : TRowsGridDlg(parent, "PasteGridDlg", 2900, 2901, QStringLiteral("pastemethod")), fSource(std::move(source))
{
    setMinimumHeight(300);
    resize(480, 320);
    Clear();
    AddRow();
}

QString TPasteGridDlg::AppMethods() const
{
    // An invalid row still takes its place between the colons.
    QString text;
    for (const TPasteSection* row : fSections) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += row->AppMethod();
    }
    return text;
}

void TPasteGridDlg::SetAppMethods(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    for (const QString& part : parts)
        AddRow()->SetAppMethod(part);
    UpdateSingleRow();
}

void TPasteGridDlg::Clear()
{
    for (qsizetype i = fSections.size() - 1; i >= 0; --i)
        delete fSections.at(i);
    fSections.clear();
}

TPasteSection* TPasteGridDlg::AddRow()
{
    auto* row = new TPasteSection(fSource, AppPanel);
    fRowsLayout->insertWidget(fRowsLayout->count() - 1, row);
    if (!fSections.isEmpty()) {
        fSections.last()->SetIsLast(false);
        fSections.last()->SetOneAndOnly(false);
    }
    row->SetOneAndOnly(fSections.isEmpty());
    row->OnAddBtnClick = [this](TPasteSection*) { AddRow(); };
    row->OnDelBtnClick = [this](TPasteSection* r) { DeleteRowClick(r); };
    row->OnChange = [this] { UpdateSingleRow(); };
    fSections.append(row);
    UpdateSingleRow();
    return row;
}

void TPasteGridDlg::DeleteRowClick(TPasteSection* row)
{
    if (fSections.size() == 1) {
        row->Clear();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            const qsizetype i = fSections.indexOf(row);
            if (i >= 0)
                RemoveRow(int(i));
        },
        Qt::QueuedConnection);
}

void TPasteGridDlg::RemoveRow(int index)
{
    if (index < 0 || index >= fSections.size())
        return;
    const bool wasLast = index == fSections.size() - 1;
    delete fSections.takeAt(index);
    if (wasLast && !fSections.isEmpty())
        fSections.last()->SetIsLast(true);
    UpdateSingleRow();
}

void TPasteGridDlg::UpdateSingleRow()
{
    if (fSections.size() != 1)
        return;
    TPasteSection* only = fSections.first();
    const bool oneAndOnly = !only->HasValidRestriction();
    if (only->OneAndOnly() != oneAndOnly)
        only->SetOneAndOnly(oneAndOnly);
}

void TPasteGridDlg::showEvent(QShowEvent* event)
{
    if (fSections.isEmpty())
        AddRow();
    QDialog::showEvent(event);
}

bool TPasteGridDlg::Edit(QString& appMethods)
{
    Clear();
    if (!appMethods.isEmpty())
        SetAppMethods(appMethods);
    if (fSections.isEmpty())
        AddRow();
    if (DialogService().ExecDialog(this) != QDialog::Accepted)
        return false;
    appMethods = AppMethods();
    return true;
}
