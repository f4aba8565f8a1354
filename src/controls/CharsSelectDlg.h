// Editor of the characters allowed before an autotext; Tab and Enter are toggles.
#pragma once

#include "controls/VdkDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TCharsSelectDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TCharsSelectDlg(QWidget* parent = nullptr);
    QLabel* PromtLbl;
    QPushButton* TabBtn;
    QPushButton* EnterBtn;
    QLineEdit* CharsEdit;
    bool TabOn = false;
    bool EnterOn = false;
    // A tab when TabOn, a carriage return when EnterOn, then the edit's text.
    QString Chars() const;
    void SetChars(const QString& chars);
    void Arrange() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowToggles();
    QWidget* fCharsRow;
};
