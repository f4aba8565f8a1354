// "Delete words": the learned words with their usage, a find field, and the
// list of blocked entries (0 a word never learned, 1 a word never offered on
// its own). Blocking a learned word deletes it from the dictionary at once;
// the blocked list itself is the caller's to keep on OK.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace vdk {

// The row of the first word that begins with the find text (case ignored); -1
// for none or an empty find text.
int FindWordRow(const QStringList& words, const QString& find);

class TRemWordsDlg : public QDialog {
public:
    // words: the dictionary's words with their usage counts, in its order.
    TRemWordsDlg(const QList<QPair<QString, int>>& words, const QList<QPair<QString, int>>& blocked,
                 int minBlockLength, QWidget* parent = nullptr);

    // Deletes the word at the dictionary index (its row here).
    std::function<void(int index)> OnDeleteWord;

    QList<QPair<QString, int>> Blocked() const;

    QLabel* DicLbl;
    QListWidget* WordList;
    QLineEdit* FindEdit;
    QToolButton* BlockBtn;
    QLabel* BlockedLbl;
    QListWidget* IgnoreList;
    QPushButton* DelBlockedBtn;
    QPushButton* ClearIgnBtn;
    QPushButton* CloseBtn;
    QWidget* Panel2;

    void Block(int tag);
    void DeleteBlocked();
    void ClearBlocked();

private:
    void Find();
    void UpdateLayout();

    int fMinBlockLength;
};

} // namespace vdk
