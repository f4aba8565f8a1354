// The frame the application and paste-method dialogs share: a tip, the
// "+"/"-" rows and OK, Cancel and Help.
#pragma once

#include "controls/RowList.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class THelpButton;

class TRowsGridDlg : public QDialog {
public:
    QLabel* TipLbl;
    TRowList* RowList;
    QScrollArea* ScrollBox;
    QWidget* AppPanel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    THelpButton* HelpBtn;

protected:
    TRowsGridDlg(QWidget* parent, const char* objectName, int titleText, int tipText, const QString& helpKeyword,
                 TRowList::TMakeRow makeRow);
};
