// The choice after a phrase file could not be saved: try again or pick another place.
#pragma once

#include "controls/VdkDialog.h"

#include <QLabel>
#include <QRadioButton>

class TFailedSaveDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TFailedSaveDlg(QWidget* parent = nullptr);
    QLabel* MsgLbl;
    QLabel* QuestionLbl;
    QRadioButton* RetryRadio;
    QRadioButton* OtherPlaceRadio;
    QLabel* OpenFolderLbl;
    // The full file name; the message shows shownName in its place.
    QString FileName;
    void SetFile(const QString& fileName, const QString& shownName);
    // 0 try to save again, 1 select another location.
    int ActionIndex() const { return RetryRadio->isChecked() ? 0 : 1; }
    void Arrange() override;
    // The folder the link opens: the file's own folder.
    QString ContainingFolder() const;

private:
    QString fFormat;
};
