// The three application-list rows of the options dialog (auto-learn, global,
// paste methods): a check box, a label stating the restriction and a "more"
// link. Their lists apply at once, and a change in one row shows in the others.
#pragma once

#include <QObject>

#include <array>

class IOptionsHost;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QWidget;
struct TOptionsState;

// One row's controls, made by the page that shows it.
struct TAppListRow {
    QCheckBox* Check = nullptr;
    QLabel* Label = nullptr;
    QLabel* More = nullptr;

    // Builds the row's controls, named after the row (0 "AllowAppsCheck", 1 "AllowAppsCheck2", ...).
    static TAppListRow Make(QWidget* parent, int row);
    QHBoxLayout* Layout() const;
};

class TAppListRows : public QObject {
    Q_OBJECT
public:
    enum TRow { AutoLearn, Global, PasteMethods };

    TAppListRows(IOptionsHost& host, TOptionsState& state, QObject* parent = nullptr);
    void SetRow(TRow row, const TAppListRow& controls);

    // Each row's label, link and check box from the lists as they are now.
    void UpdateLabels();

private:
    void CheckClicked(TRow row);
    void MoreClicked(TRow row);

    IOptionsHost& fHost;
    TOptionsState& fState;
    std::array<TAppListRow, 3> fRows;
};
