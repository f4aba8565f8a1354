// Generates autotexts, descriptions or phrase texts of the selected items from
// another of their fields, with a live preview on a sample text.
#pragma once

#include "controls/VdkDialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TStdSpinEdit;
class THelpButton;

class TGenAtextDlg : public TVdkDialog {
public:
    explicit TGenAtextDlg(QWidget* parent = nullptr);
    QLabel* SourceLbl;
    QComboBox* SourceCombo;
    QLabel* FirstLbl;
    TStdSpinEdit* FirstEdit;
    QLabel* FirstTailLbl;
    QComboBox* ModeCombo; // 0 each word, 1 whole text
    QLabel* LastLbl;
    TStdSpinEdit* LastEdit;
    QLabel* LastTailLbl;
    QGroupBox* PreviewGroup;
    QLabel* SampleCapLbl;
    QLabel* SampleLbl;
    QLabel* GeneratedCapLbl;
    QLabel* GeneratedLbl;
    QGroupBox* ActionGroup;
    QRadioButton* AppendRadio;
    QRadioButton* ReplaceRadio;
    THelpButton* HelpBtn;
    QString CurrentDescription;

    // 0 description, 1 phrase text, 2 autotext: the field to generate.
    void SetMode(int mode);
    // The kind number of the chosen source field; -1 when none.
    int Source() const;
    void UpdatePreview();
    void Arrange() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* fSourceRow;
    QWidget* fFirstRow;
    QWidget* fLastRow;
};
