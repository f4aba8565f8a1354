// Lets the user tick which of the phrase files found in the cloud-storage
// folders to open. The list shows each path from its cloud folder on; the
// answer is the full paths.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;

class TFoundFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFoundFilesDlg(QWidget* parent = nullptr);
    QLabel* MsgLbl1;
    QListWidget* FilesList;
    QLabel* MsgLbl2;
    QCheckBox* NotAgainCheck;
    QDialogButtonBox* Buttons;

    // Fills the list; the user ticks what to open.
    void SetFiles(const QStringList& files);
    // The full paths of the ticked entries, in list order.
    QStringList GetSelectedFiles() const;
    // The part of a path the list shows.
    static QString ShownName(const QString& path);
    static constexpr int MaxRows = 10;

private:
    QStringList fFullPaths;
};
