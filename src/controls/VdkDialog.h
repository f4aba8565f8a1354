// Base of the program's small modal dialogs: OK (default, modal result 1) and
// Cancel (Escape, modal result 2), laid out in code when shown.
#pragma once

#include <QDialog>
#include <QPushButton>

class TVdkDialog : public QDialog {
    Q_OBJECT
public:
    explicit TVdkDialog(QWidget* parent = nullptr);
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    // Places the controls; runs on every show, and may be called directly.
    virtual void Arrange() {}

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    int S(int px) const;
    int fClientWidth;
};
