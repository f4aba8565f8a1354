// The choice of what happens with a file dropped on the program.
#pragma once

#include "controls/VdkDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <array>

class TDDActDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TDDActDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QRadioButton* EmbedRadio;
    QLabel* EmbedLbl;
    QRadioButton* InsertRadio;
    QLabel* InsertLbl;
    QRadioButton* OpenRadio;
    QLabel* OpenLbl;
    QRadioButton* ImportRadio;
    QLabel* ImportLbl;
    QCheckBox* SameActCheck;
    QCheckBox* NotAgainCheck;
    // 0 embed, 1 insert, 2 open, 3 import.
    int DDActIndex = 1;
    // Fills the texts and shows the choices that apply.
    void Setup(const QString& fileName, int fileCount, bool showEmbed, bool showImport);
    void Arrange() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QRadioButton*, 4> fRadios{};
    std::array<QLabel*, 4> fLabels{};
    // Each choice's radio button and explanation, shown or hidden together.
    std::array<QWidget*, 4> fRows{};
    QString fTipFormat;
    QString fSameFormat;
};
