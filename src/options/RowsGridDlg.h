// The frame the application and paste-method dialogs share: a tip, a scrolling
// column of rows and OK, Cancel and Help.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class THelpButton;

class TRowsGridDlg : public QDialog {
public:
    QLabel* TipLbl;
    QScrollArea* ScrollBox;
    QWidget* AppPanel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    THelpButton* HelpBtn;

protected:
    TRowsGridDlg(QWidget* parent, const char* objectName, int titleText, int tipText, const QString& helpKeyword);

    // The rows go in above its closing stretch.
    QVBoxLayout* fRowsLayout;
};
