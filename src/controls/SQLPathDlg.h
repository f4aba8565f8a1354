// Where a phrase database lives: a computer (this one, one found on the
// network or a typed name) and a path or alias there. The rules that decide
// what may be accepted and how the location text is built and split are plain
// functions, so that they are tested without the window.
#pragma once

#include "controls/VdkDialog.h"

#include <QComboBox>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class THelpButton;

namespace vdk {
class TComputerSearch;
}

namespace vdksqlpath {

// The fixed items of the computer list: placeholder, this computer, the
// line above the found ones; found computers follow.
constexpr int ciPlaceholder = 0, ciLocal = 1, ciSeparator = 2, ciFirstFound = 3;
constexpr int pkPath = 0, pkAlias = 1;

// CompIndex: the chosen item, -1 for a typed name. PathKind: pkPath or pkAlias.
// DefaultTexts: the two prefilled texts of the path edit, which do not count as an answer.
bool ComputerValid(int compIndex, const QString& compText);
bool PathValid(int pathKind, const QString& pathText, const QStringList& defaultTexts);

// "computer:path", or the path alone for this computer.
QString ComposeLocation(int compIndex, const QString& compText, const QString& pathText);

struct TSplitLocation {
    bool Local = true;
    QString Computer;
    QString Path;
    int PathKind = pkPath;
};
// A stored location back into the dialog's parts.
TSplitLocation SplitLocation(const QString& location);

} // namespace vdksqlpath

class TSQLPathDlg : public TVdkDialog {
    Q_OBJECT
public:
    // The computer list that holds back found names while it is open.
    class TCompCombo : public QComboBox {
    public:
        using QComboBox::QComboBox;
        std::function<void()> OnCloseUp;
        bool DroppedDown() const { return fDropped; }
        void showPopup() override;
        void hidePopup() override;

    private:
        bool fDropped = false;
    };

    // The computer search starts with the dialog and ends with it at the latest.
    explicit TSQLPathDlg(QWidget* parent = nullptr);
    ~TSQLPathDlg() override;

    QProgressBar* AnimImg;
    QLabel* PromtLbl;
    TCompCombo* CompCombo;
    QComboBox* PathCombo;
    QLineEdit* PathEdit;
    THelpButton* HelpBtn;

    QString SelectedPath() const;
    void SetSelectedPath(const QString& path);
    // The chosen computer item; -1 when the shown name was typed.
    int ComputerIndex() const;
    // Names found while the list was open, shown once it closes.
    QStringList TempList;
    void ComputerFound(const QString& name);
    void Arrange() override;

private:
    void PathKindChanged();
    void UpdateOk();
    QStringList DefaultPathTexts() const;
    QWidget* fFields;
    bool fTyped = false;
    std::unique_ptr<vdk::TComputerSearch> fSearch;
};
