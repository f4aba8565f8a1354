// The "+"/"-" row editor of the list dialogs (applications, paste methods,
// access rights): a scrolling column of rows, each with its own "-" (remove
// the row, or clear the only one) and "+" (add a row below the last). The list
// adds, removes and orders the rows and keeps their buttons right; what a row
// holds and when it is valid is the row class's own.
#pragma once

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <functional>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

class TListRow : public QFrame {
    Q_OBJECT
public:
    explicit TListRow(QWidget* parent = nullptr);

    QPushButton* DelBtn;
    QPushButton* AddBtn;

    // Back to the state of a new row.
    virtual void Clear() = 0;

    bool HasValidRestriction() const { return fHasValidRestriction; }
    bool IsLast() const { return fIsLast; }
    void SetIsLast(bool value);
    bool OneAndOnly() const { return fOneAndOnly; }
    void SetOneAndOnly(bool value);

    // After the user changed the row.
    std::function<void()> OnChange;

protected:
    // Puts "-" and "+" at the end of the row's own layout.
    void AddRowButtons(QBoxLayout* layout);
    // "+" on a valid last row, "-" unless the row is the only one; a row with
    // further rules (or whose validity follows its state) overrides it.
    virtual void UpdateButtons();
    void ShowRowButtons(bool add, bool del);

    bool fHasValidRestriction = false;
    bool fIsLast = true;
    bool fOneAndOnly = false;
};

class TRowList : public QScrollArea {
    Q_OBJECT
public:
    using TMakeRow = std::function<TListRow*(QWidget* parent)>;
    // panelName: the object name of the widget that holds the rows.
    TRowList(TMakeRow makeRow, const char* panelName, QWidget* parent = nullptr);

    QWidget* Panel() const { return fPanel; }
    const QList<TListRow*>& Rows() const { return fRows; }
    template <class R> QList<R*> RowsAs() const
    {
        QList<R*> rows;
        rows.reserve(fRows.size());
        for (TListRow* row : fRows)
            rows.append(static_cast<R*>(row));
        return rows;
    }

    // Adds a row below the last; the first row is the only one.
    TListRow* AddRow();
    // "-": the only row is cleared; another row is removed.
    void DeleteRowClick(TListRow* row);
    // Takes the row out at once; the new last row gets "+".
    void RemoveRow(int index);
    // Every row goes, silently.
    void Clear();

    // A row whose "-" was clicked goes once the click has finished, not at once.
    bool RemoveAfterClick = false;

signals:
    void RowAdded(TListRow* row);
    // Before "-" acts on the row.
    void DeleteClicked(TListRow* row);
    // The row is out of the list and about to go.
    void RowRemoving(TListRow* row);
    // After a row was removed: the rows left are in place.
    void RowRemoved();

private:
    TMakeRow fMakeRow;
    QWidget* fPanel;
    QVBoxLayout* fRowsLayout;
    QList<TListRow*> fRows;
};
