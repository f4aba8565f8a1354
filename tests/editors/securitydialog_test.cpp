/*
 * Checks how a folder's permission lists become editable rows and turn back into lists, first
 * through the plain conversion functions and then through the dialog. The conversion test loads
 * rows, prints them in a short notation and rebuilds the lists from them. The dialog tests give a
 * folder its lists, pass it to SetData, work the row controls and read the resulting lists back.
 * The lists must be set before SetData, because the rows are built from what the folder holds at
 * that call. A new owner reaches the folder when the dialog is closed with OK.
 */
#include "editors/PermissionRows.h"
#include "editors/SecurityDialog.h"

#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/RootServices.h"
#include "data/VdkPermissions.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vdkperm;

namespace {

// The current user is ann, so that name in a list loads as a row without a value; "<name>" is the
// prompt text, which counts as no name.
const TPermContext kContext{QStringLiteral("ann"), QStringLiteral("<name>")};

// Joins the rows with blanks, writing type number, w or r, and value: a user row that gives bob
// write access becomes 2wbob.
QString Describe(const QList<TPermRow>& rows)
{
    QStringList list;
    for (const TPermRow& r : rows)
        list << QStringLiteral("%1%2%3").arg(r.Type).arg(QChar(r.RW ? u'w' : u'r')).arg(r.Value);
    return list.join(u' ');
}

// Group lists come last here so that a case can leave them out. SetLists wants groups first and
// users last, and as they are strings throughout, a swapped pair would still compile.
TVdkPermissions Permissions(const QString& owner, const QString& ru, const QString& wu, const QString& rg = {},
                            const QString& wg = {})
{
    TVdkPermissions p(owner);
    p.SetLists(rg, wg, QString(), QString(), ru, wu);
    return p;
}

// A library root that is its own folder, with the permissions the test gives.
class Root : public TCustomVdkFolder, public TVdkRootServices {
public:
    Root() : TCustomVdkFolder(vdkdt::MainFile, nullptr, nullptr, nullptr, QStringLiteral("root"), QString())
    {
        // Set in the body because the base is constructed with null pointers; the object that
        // implements the root services is the folder itself.
        fRoot = this;
    }
    // Public so that a test can change who is logged in halfway through, as the owner test does.
    QString User = QStringLiteral("ann");
    QString UserName() const override { return User; }
    QString WorkDomain() const override { return {}; }
    QString UserGroups() const override { return {}; }
    // Registrations succeed without being recorded, so a duplicate is accepted as well.
    bool RegisterAutotext(const QString&, TVdkData*) override { return true; }
    void UnRegisterAutotext(const QString&, TVdkData*) override {}
    bool RegisterRegExp(const QString&, TVdkData*) override { return true; }
    void UnRegisterRegExp(const QString&, TVdkData*) override {}
    bool RegisterHotkey(TExShortcut, TVdkData*) override { return true; }
    void UnRegisterHotkey(TExShortcut, TVdkData*) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool Updating() const override { return false; }
    bool ToolbarsVisible() const override { return false; }
};

} // namespace

TEST(PermissionRows, LoadingCleanUpAndResults)
{
    // The expected lists stand in the order read users, write users, read groups, write groups, as
    // the groups case shows.
    struct Row {
        const char* name;
        TVdkPermissions permissions;
        QString rows;
        TPermLists lists;
    };
    const Row rows[] = {
        {"everybody writes", Permissions("ann", "", "*"), "0w", {"", "*"}},
        {"write beats read of the same user", Permissions("ann", "bob", "bob"), "2wbob", {"", "bob"}},
        {"everyone reads, one writes", Permissions("ann", "*", "bob"), "0r 2wbob", {"*", "bob"}},
        {"everyone reads: no read row for a user", Permissions("ann", "bob,*", "carl"), "0r 2wcarl",
         {"*", "carl"}},
        {"everyone reads, user first", Permissions("ann", "*,bob", "carl"), "0r 2wcarl", {"*", "carl"}},
        {"the own name is the current user", Permissions("bob", "", "ann,bob"), "1w 2wbob", {"", "ann,bob"}},
        {"groups", Permissions("ann", "", "ann", "staff", "admins"), "1w 3rstaff 3wadmins",
         {"", "ann", "staff", "admins"}},
    };
    for (const Row& row : rows) {
        // The lists are rebuilt from the loaded rows, so a case may expect fewer names than it put
        // in: reading by "bob,*" comes back as "*", since bob's own read right adds nothing to
        // everyone's.
        const QList<TPermRow> loaded = RowsFromPermissions(row.permissions, kContext);
        EXPECT_EQ(Describe(loaded), row.rows) << row.name;
        EXPECT_EQ(ListsFromRows(loaded, kContext), row.lists) << row.name;
    }

    // Rows without a usable name give no entry; names lose blanks around commas.
    const QList<TPermRow> typed{{rtUser, rwWrite, QStringLiteral(" bob smith ")},
                                {rtUser, rwWrite, QStringLiteral("<name>")},
                                {rtUser, rwWrite, QStringLiteral("   ")},
                                {rtUser, rwWrite, QStringLiteral("carl")}};
    // Blanks at the ends go and the one inside stays, so the first row gives "bob smith"; the
    // prompt and the blank row leave no empty entry between the commas.
    EXPECT_EQ(ListsFromRows(typed, kContext).WU, QStringLiteral("bob smith,carl"));
    struct Compact {
        const char* in;
        const char* out;
    };
    for (const Compact& c : {Compact{"a , b", "a,b"}, Compact{"a  b", "a b"}, Compact{"bob smith", "bob smith"},
                             Compact{"a ,  b ,c", "a,b,c"}})
        EXPECT_EQ(CompactCommaList(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(SecurityDialog, RowsButtonsAndResults)
{
    Root root;
    TCustomVdkFolder* folder = root.InsertNew(nullptr, vdkdt::Folder, QStringLiteral("f"), QStringLiteral("ann"), true)
                                   ->AsFolder();
    TSecurityDialog dialog;
    dialog.UserName = QStringLiteral("ann");
    // Supplies the names offered for a row type as a comma list; the two users here are the two
    // entries counted in the added row below.
    dialog.Names = [](int type) { return type == rtUser ? QStringLiteral("bob,carl") : QString(); };

    // Everybody may write: one row for everyone with write, neither "-" nor "+".
    folder->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("*"));
    dialog.SetData(folder);
    ASSERT_EQ(dialog.Sections().size(), 1);
    TPermSection* only = dialog.Sections().first();
    // The combo indexes are compared with the row constants directly, so the order of the choices
    // must match the order of those constants.
    EXPECT_EQ(only->TypeCombo->currentIndex(), rtEveryone);
    EXPECT_EQ(only->RWCombo->currentIndex(), rwWrite);
    // The dialog is not shown here, so isVisible() would be false for its children whatever their
    // state; isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(only->DelBtn->isHidden());
    EXPECT_TRUE(only->AddBtn->isHidden());
    EXPECT_EQ(dialog.WU(), QStringLiteral("*"));

    // Read for everyone: "+" appears; a new row is a user with write and the placeholder.
    only->RWCombo->setCurrentIndex(rwRead);
    EXPECT_FALSE(only->AddBtn->isHidden());
    only->AddBtn->click();
    ASSERT_EQ(dialog.Sections().size(), 2);
    TPermSection* added = dialog.Sections().last();
    EXPECT_EQ(added->TypeCombo->currentIndex(), rtUser);
    EXPECT_EQ(added->ValsCombo->currentText(), QStringLiteral("<name>"));
    EXPECT_EQ(added->ValsCombo->count(), 2);
    // A row that still holds the prompt offers no further row; typing a name brings the button
    // back.
    EXPECT_TRUE(added->AddBtn->isHidden());
    added->ValsCombo->setEditText(QStringLiteral("bob"));
    EXPECT_FALSE(added->AddBtn->isHidden());
    // The read row for everyone fills the read users and bob's row the write users, which gives
    // "*" and "bob".
    EXPECT_EQ(dialog.Lists(), (TPermLists{"*", "bob"}));

    // Deleting rows: the last one left resets to everyone with write.
    added->DelBtn->click();
    ASSERT_EQ(dialog.Sections().size(), 1);
    dialog.Sections().first()->DelBtn->click();
    ASSERT_EQ(dialog.Sections().size(), 1);
    EXPECT_EQ(dialog.Sections().first()->RWCombo->currentIndex(), rwWrite);
    EXPECT_EQ(dialog.WU(), QStringLiteral("*"));
}

// Opening the dialog and pressing OK never grants anybody more.
TEST(SecurityDialog, UntouchedRowsReturnTheListsAsTheyWere)
{
    Root root;
    TCustomVdkFolder* folder = root.InsertNew(nullptr, vdkdt::Folder, QStringLiteral("f"), QStringLiteral("ann"), true)
                                   ->AsFolder();
    folder->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("ann"));
    // Empties the one list that held a name, so the folder now grants nothing through its lists.
    folder->Permissions()->SetWriteUsers(QString());
    TSecurityDialog dialog;
    dialog.UserName = QStringLiteral("ann");
    dialog.SetData(folder);
    ASSERT_EQ(dialog.Sections().size(), 1); // shown with the default row
    EXPECT_FALSE(dialog.Changed());
    // Read as it stands, the default row would give everyone write access. While nothing was
    // changed, the lists come back as loaded, here empty.
    EXPECT_EQ(dialog.Lists(), TPermLists());
    EXPECT_EQ(dialog.WU(), QString());
    // A change by the user counts.
    dialog.Sections().first()->RWCombo->setCurrentIndex(rwRead);
    EXPECT_TRUE(dialog.Changed());
    // Once changed, the row counts as shown: everyone with read, though the folder's lists were
    // empty.
    EXPECT_EQ(dialog.RU(), QStringLiteral("*"));
}

// Only the super-user may name another owner, and the new owner counts only after OK.
TEST(SecurityDialog, OwnerChangesOnlyOnOk)
{
    // The test's own account plays the super-user.
    class Settings : public TDefaultDataSettings {
    public:
        QString RootUserName() const override { return vdk::GetCurrentUserName(); }
    } settings;
    // The settings object is local, so the previous one has to be put back before the test
    // returns. The checks below are EXPECTs for that reason: a failing ASSERT would return early
    // and skip the restoring call.
    const TDataSettings* previous = vdkdata::SetDataSettings(&settings);
    Root root;
    TCustomVdkFolder* folder = root.InsertNew(nullptr, vdkdt::Folder, QStringLiteral("f"), QStringLiteral("ann"), true)
                                   ->AsFolder();
    TFakeDialogService dialogs;
    TSecurityDialog dialog;
    dialog.UserName = QStringLiteral("ann");
    dialog.SetData(folder);
    EXPECT_TRUE(dialog.ChangeOwnerLbl->isHidden());
    EXPECT_EQ(dialog.OwnLabel->text(), Translator().TranslateStr(119));

    // Both the root and the dialog must name the super-user, and SetData runs again so that the
    // link to change the owner is shown.
    root.User = dialog.RootUserName;
    dialog.UserName = dialog.RootUserName;
    dialog.SetData(folder);
    EXPECT_FALSE(dialog.ChangeOwnerLbl->isHidden());
    // The answer has to be queued before the click, which asks for the name while it runs.
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("bob")));
    dialog.ChangeOwnerLblClick();
    // The label already shows bob while the folder still belongs to ann; the choice is held in the
    // dialog until it closes.
    EXPECT_EQ(folder->Permissions()->Owner(), QStringLiteral("ann"));
    EXPECT_TRUE(dialog.OwnLabel->text().contains(QStringLiteral("bob")));
    dialog.done(vdkdlg::mrCancel);
    EXPECT_EQ(folder->Permissions()->Owner(), QStringLiteral("ann"));

    // Loads the folder again after the cancelled round, so that the same choice can be followed
    // through to OK.
    dialog.SetData(folder);
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("bob")));
    dialog.ChangeOwnerLblClick();
    dialog.done(vdkdlg::mrOk);
    EXPECT_EQ(folder->Permissions()->Owner(), QStringLiteral("bob"));
    vdkdata::SetDataSettings(previous);
}
