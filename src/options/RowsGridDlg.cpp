/*
 * Lays out a dialog with a wrapped tip, a stretching list of rows and the OK, Cancel and Help
 * buttons; the caller supplies the texts, the help keyword and the function that makes a row.
 */
#include "options/RowsGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/HelpButton.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using vdkctl::Named;
using vdkctl::TranslateStr;

TRowsGridDlg::TRowsGridDlg(QWidget* parent, const char* objectName, int titleText, int tipText,
                           const QString& helpKeyword, TRowList::TMakeRow makeRow)
    : QDialog(parent)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(TranslateStr(titleText));
    auto* main = new QVBoxLayout(this);
    TipLbl = Named(new QLabel(TranslateStr(tipText), this), "TipLbl");
    TipLbl->setWordWrap(true);
    main->addWidget(TipLbl);
    // The row factory is moved into the list, so makeRow must not be used after this line.
    // ScrollBox names the same object as RowList, and AppPanel is the panel inside it; neither is
    // a separate widget to create or delete.
    RowList = new TRowList(std::move(makeRow), "AppPanel", this);
    ScrollBox = RowList;
    AppPanel = RowList->Panel();
    main->addWidget(RowList, 1);
    HelpBtn = Named(new THelpButton(this), "HelpBtn");
    HelpBtn->setText(TranslateStr(816));
    HelpBtn->HelpKeyword = helpKeyword;
    OkBtn = Named(new QPushButton(TranslateStr(813), this), "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(TranslateStr(814), this), "CancelBtn");
    main->addWidget(vdkctl::ButtonBox(this, {{OkBtn, QDialogButtonBox::AcceptRole},
                                             {CancelBtn, QDialogButtonBox::RejectRole},
                                             {HelpBtn, QDialogButtonBox::HelpRole}}));
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
