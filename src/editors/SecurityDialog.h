// The access-rights dialog: a folder's or phrase file's rights as rows of who
// (everyone, the current user, a user, a workgroup, a domain) and read or
// write. The caller reads the six edited lists after OK and applies them; the
// dialog itself changes only the owner, and that only on OK. OK on rows the
// user did not touch hands back the lists as they were, so merely opening
// the dialog never grants anybody more.
#pragma once

#include "controls/RowList.h"
#include "editors/PermissionRows.h"

#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class TCustomVdkFolder;

// One row: type, name with suggestions, read or write, "-" and "+".
class TPermSection : public TListRow {
public:
    TPermSection(const vdkperm::TPermContext& context, QWidget* parent = nullptr);

    void Clear() override;
    void SetSectionData(int AType, int ARW, const QString& AValue);
    vdkperm::TPermEntry GetSectionData() const;
    vdkperm::TPermRow Row() const;

    bool Empty() const;
    bool AllWrite() const { return fAllWrite; }

    QComboBox* TypeCombo;
    QComboBox* ValsCombo;
    QComboBox* RWCombo;

    // Comma-separated suggestions for the name box, by row type; unset: none.
    std::function<QString(int type)> Names;

protected:
    // Everyone with write needs no further row and no "-" on its own.
    void UpdateButtons() override;

private:
    void TypeChanged();
    void UpdateValueChoices();
    void DoChange();

    vdkperm::TPermContext fContext;
    bool fAllWrite = false;
    bool fLoading = false;
};

class TSecurityDialog : public QDialog {
public:
    explicit TSecurityDialog(QWidget* parent = nullptr);

    // The logged-on user and the super-user account, who alone may hand a folder to another owner.
    QString UserName;
    QString RootUserName;
    // Suggestions for the name boxes (users, groups, servers); unset: the system's.
    std::function<QString(int type)> Names;

    TCustomVdkFolder* Data() const { return fData; }
    void SetData(TCustomVdkFolder* Value);

    // The edited lists; the loaded ones while no row was changed.
    QString RU() const { return Lists().RU; }
    QString WU() const { return Lists().WU; }
    QString RG() const { return Lists().RG; }
    QString WG() const { return Lists().WG; }
    QString RD() const { return Lists().RD; }
    QString WD() const { return Lists().WD; }
    vdkperm::TPermLists Lists() const;
    bool Changed() const { return fChanged; }

    QList<TPermSection*> Sections() const { return fRows->RowsAs<TPermSection>(); }
    TPermSection* AddSection();
    void DeleteSectionClick(TPermSection* section) { fRows->DeleteRowClick(section); }
    void RemoveSection(int index) { fRows->RemoveRow(index); }

    // The owner given through "Define Owner", applied on OK; empty: unchanged.
    QString PendingOwner() const { return fPendingOwner; }
    void ChangeOwnerLblClick();

    QLabel* OwnLabel;
    QLabel* ChangeOwnerLbl;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    vdkperm::TPermContext Context() const;
    void UpdateOwnerLabel();
    void UpdateOneAndOnly();
    void RowsChanged();

    TCustomVdkFolder* fData = nullptr;
    TRowList* fRows;
    vdkperm::TPermLists fLoaded;
    QString fPendingOwner;
    bool fChanged = false;
    bool fLoading = false;
};
