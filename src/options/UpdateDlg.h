// The update offer: one offered version with its message (TUpdateDlg), or a
// choice among several (TUpdateSelDlg). For a new major version the Yes button
// waits ten seconds and only "No, later" closes the dialog meanwhile.
#pragma once

#include "options/UpdateRules.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace vdkupdate {

class TUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateDlg(QWidget* parent = nullptr);

    QLabel* LogoImg;
    QLabel* MsgLbl;
    QLabel* ChangeLbl;
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    QTimer* DelayTimer;

    // Set before showing: the Yes button counts down first.
    bool DelayYes = false;
    bool DoClose() const { return fDoClose; }
    // One second of the countdown (the timer's tick).
    void DelayTick();
    // Where "View changelogs" leads; the dialog asks the opener to show it.
    QString ChangeLogUrl;
    std::function<void(const QString&)> OpenPage;

    static constexpr int DelaySeconds = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    // The rows between the message and the buttons (the selection adds its own).
    QVBoxLayout* fBody;

private:
    void StartDelay();
    bool fDoClose = true;
    int fCurDelay = 0;
    bool fNoClicked = false;
};

class TUpdateSelDlg : public TUpdateDlg {
    Q_OBJECT
public:
    explicit TUpdateSelDlg(QWidget* parent = nullptr);

    QLabel* SelUpdLbl;
    QComboBox* SelUpdCombo;
    QLabel* HintLbl;

    // One row per offered channel 0..mode: "name vversion", carrying the channel.
    void Fill(const TUpdateOffer& offer, int mode);
    // The chosen channel; -1 when none is selected.
    int ChosenChannel() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowHint();
};

} // namespace vdkupdate
