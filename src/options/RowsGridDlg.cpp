#include "options/RowsGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/HelpButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using vdkctl::TranslateStr;

namespace {

template <typename W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TRowsGridDlg::TRowsGridDlg(QWidget* parent, const char* objectName, int titleText, int tipText,
                           const QString& helpKeyword)
    : QDialog(parent)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(TranslateStr(titleText));
    auto* main = new QVBoxLayout(this);
    TipLbl = Named(new QLabel(TranslateStr(tipText), this), "TipLbl");
    TipLbl->setWordWrap(true);
    main->addWidget(TipLbl);
    ScrollBox = Named(new QScrollArea(this), "ScrollBox");
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppPanel = Named(new QWidget, "AppPanel");
    fRowsLayout = new QVBoxLayout(AppPanel);
    fRowsLayout->setContentsMargins(4, 4, 4, 4);
    fRowsLayout->setSpacing(0);
    fRowsLayout->addStretch(1);
    ScrollBox->setWidget(AppPanel);
    main->addWidget(ScrollBox, 1);
    auto* buttons = new QHBoxLayout;
    HelpBtn = Named(new THelpButton(this), "HelpBtn");
    HelpBtn->setText(TranslateStr(816));
    HelpBtn->HelpKeyword = helpKeyword;
    OkBtn = Named(new QPushButton(TranslateStr(813), this), "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(TranslateStr(814), this), "CancelBtn");
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    main->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
