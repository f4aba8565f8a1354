// The about box: logo, product name, home page and the update check.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

class TAbout : public QDialog {
public:
    explicit TAbout(QWidget* parent = nullptr);
    QLabel* LogoImage;
    QLabel* ProductLbl; // its text set by the main window
    QLabel* InfoLbl;
    QLabel* HomepageLbl;
    QLabel* UrlLbl;
    QPushButton* OkBtn;
    QPushButton* UpdateBtn; // wired by the main window
    // Opens the address shown; only web addresses are opened. Unset: the desktop's browser.
    std::function<void(const QUrl&)> OpenUrl;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
