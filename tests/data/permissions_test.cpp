/*
 * Checks who may read and write under an owner and lists of users, groups and domains, and who may
 * change those lists. Each question is answered with ruOK or with a code that tells whether
 * reading or writing was refused and by which kind of list. Further tests cover rights for
 * subfolders, switching the rights off, the written XML and the comparison of two sets of rights.
 * Every test builds its own objects, so they share no state and can run in any order.
 */
#include "data/VdkPermissions.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// An empty string means that the list is not set, or that the user's domain or groups are not
// known. The write columns come before the read columns here, while SetLists() takes the read list
// of each pair first.
struct RightsCase {
    const char* name;
    const char* owner;
    const char* writeUsers;
    const char* readUsers;
    const char* writeGroups;
    const char* readGroups;
    const char* user;
    const char* domain;
    const char* groups;
    TRightsUpdateResult write;
    TRightsUpdateResult read;
};

TEST(Permissions, CanWriteAndCanReadByList)
{
    // A listed writer may read without being in a read list. In "common group writes" the lists
    // "staff,dev" and "x,dev" share dev, which is enough. In the owner-only rows the code depends
    // on the user: without known groups the refusal names users, with the group staff it names
    // groups.
    const RightsCase cases[] = {
        {"owner in other case", "U1", "U2", "", "", "", "u1", "", "", ruOK, ruOK},
        {"listed writer", "U1", "U2", "", "", "", "U2", "", "", ruOK, ruOK},
        {"third user refused", "U1", "U2", "", "", "", "U3", "", "", ruBadWU, ruBadRU},
        {"third user reads when listed", "U1", "U2", "U3", "", "", "U3", "", "", ruBadWU, ruOK},
        {"no owner: open", "", "U2", "", "", "", "U3", "", "", ruOK, ruOK},
        {"star after a name: open", "U1", "U2,*", "", "", "", "U3", "", "", ruOK, ruOK},
        {"blank after comma is no part of the name", "U1", "U2, U3", "", "", "", "U3", "", "", ruOK, ruOK},
        {"common group writes", "U1", "", "", "staff,dev", "", "U3", "", "x,dev", ruOK, ruOK},
        {"other group refused", "U1", "", "", "dev", "", "U3", "", "staff", ruBadWG, ruBadRG},
        {"read group", "U1", "U2", "", "", "staff", "U3", "", "staff", ruBadWG, ruOK},
        // Owner-only rights: a user whose groups are unknown is not let through.
        {"owner only, empty group text", "U1", "", "", "", "", "U3", "", "", ruBadWU, ruBadRU},
        {"owner only, known groups", "U1", "", "", "", "", "U3", "", "staff", ruBadWG, ruBadRG},
        {"super-user account", "U1", "U2", "", "", "", "Vondraskellin Root", "", "", ruOK, ruOK},
    };
    for (const RightsCase& c : cases) {
        TVdkPermissions p(QString::fromUtf8(c.owner));
        // The order is groups, domains, users, with reading before writing in each pair. All six
        // are strings, so the compiler does not notice two that are swapped.
        p.SetLists(QString::fromUtf8(c.readGroups), QString::fromUtf8(c.writeGroups), QString(), QString(),
                   QString::fromUtf8(c.readUsers), QString::fromUtf8(c.writeUsers));
        const QString user = QString::fromUtf8(c.user), domain = QString::fromUtf8(c.domain),
                      groups = QString::fromUtf8(c.groups);
        EXPECT_EQ(int(p.CanWrite(user, domain, groups, false)), int(c.write)) << c.name;
        EXPECT_EQ(int(p.CanRead(user, domain, groups, false)), int(c.read)) << c.name;
    }
}

TEST(Permissions, DomainsGrantAndRefuse)
{
    TVdkPermissions p(QStringLiteral("U1"));
    // Reading is granted to the domain lab and writing to office. So lab may read but not write,
    // home may do neither, and OFFICE matches because case is ignored.
    p.SetLists(QString(), QString(), QStringLiteral("lab"), QStringLiteral("office"), QString(), QString());
    EXPECT_EQ(p.CanWrite(QStringLiteral("U3"), QStringLiteral("OFFICE"), QString(), false), ruOK);
    EXPECT_EQ(p.CanWrite(QStringLiteral("U3"), QStringLiteral("lab"), QString(), false), ruBadWD);
    EXPECT_EQ(p.CanRead(QStringLiteral("U3"), QStringLiteral("lab"), QString(), false), ruOK);
    EXPECT_EQ(p.CanRead(QStringLiteral("U3"), QStringLiteral("home"), QString(), false), ruBadRD);
}

TEST(Permissions, SetPermissionsRefusesOutsidersAndSelfLockout)
{
    TVdkPermissions p(QStringLiteral("owner"));
    p.SetLists(QString(), QString(), QString(), QString(), QString(), QStringLiteral("bob"));
    // An outsider may not change the lists.
    EXPECT_EQ(p.SetPermissions(QStringLiteral("eve"), QString(), QString(), QString(), QString(), QString(), QString(),
                               QString(), QStringLiteral("eve")),
              ruBadWU);
    EXPECT_EQ(p.WriteUsers(), QStringLiteral("bob"));
    // bob may not leave himself out.
    EXPECT_EQ(p.SetPermissions(QStringLiteral("bob"), QString(), QString(), QString(), QString(), QString(), QString(),
                               QString(), QStringLiteral("carol")),
              ruBadWU);
    EXPECT_EQ(p.WriteUsers(), QStringLiteral("bob"));
    EXPECT_EQ(p.SetPermissions(QStringLiteral("bob"), QString(), QString(), QString(), QString(), QString(), QString(),
                               QStringLiteral("dan"), QStringLiteral("bob,carol")),
              ruOK);
    EXPECT_EQ(p.WriteUsers(), QStringLiteral("bob,carol"));
    EXPECT_EQ(p.ReadUsers(), QStringLiteral("dan"));
}

TEST(Permissions, SubfolderRightsMayNotGrantMoreReaders)
{
    TVdkPermissions parent(QStringLiteral("owner"));
    // Here bob may read and carol may write. A subfolder open to readers "bob,carol" is accepted
    // because a writer counts as a reader too, while "bob,eve" adds a new reader and is refused.
    parent.SetLists(QString(), QString(), QString(), QString(), QStringLiteral("bob"), QStringLiteral("carol"));
    const QString none;
    EXPECT_EQ(parent.PermissionsEqualOrBelow(none, none, none, none, QStringLiteral("*"), none), ruBadRU);
    // The star stands in the write list, yet the refusal names the readers: whoever may write may
    // also read.
    EXPECT_EQ(parent.PermissionsEqualOrBelow(none, none, none, none, none, QStringLiteral("dan,*")), ruBadRU);
    EXPECT_EQ(parent.PermissionsEqualOrBelow(none, none, none, none, QStringLiteral("bob,carol"), none), ruOK);
    EXPECT_EQ(parent.PermissionsEqualOrBelow(none, none, none, none, QStringLiteral("bob,eve"), none), ruBadRU);
    EXPECT_EQ(parent.PermissionsEqualOrBelow(nullptr), ruInternalError);
    // Without an owner the parent is open to everyone, so not even a star grants more than it
    // does.
    TVdkPermissions open;
    EXPECT_EQ(open.PermissionsEqualOrBelow(none, none, none, none, QStringLiteral("*"), none), ruOK);
}

TEST(Permissions, SwitchOffResetsAndEmptyRightsWriteNothing)
{
    TVdkPermissions p(QStringLiteral("owner"));
    p.SetLists(QStringLiteral("g"), QStringLiteral("wg"), QStringLiteral("d"), QStringLiteral("wd"),
               QStringLiteral("r"), QStringLiteral("w"));
    EXPECT_TRUE(p.AccessWritesEnabled());
    // Switching off empties five lists and sets the write users to a star. The owner stays in
    // memory, but the XML and the stream come out empty, so an owner alone is not written.
    p.SetAccessWritesEnabled(false);
    EXPECT_EQ(p.WriteUsers(), QStringLiteral("*"));
    EXPECT_TRUE(p.ReadUsers().isEmpty() && p.ReadGroups().isEmpty() && p.WriteGroups().isEmpty()
                && p.ReadDomains().isEmpty() && p.WriteDomains().isEmpty());
    EXPECT_EQ(p.Owner(), QStringLiteral("owner"));
    EXPECT_TRUE(p.GenXMLNode().isEmpty());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    p.SaveToStream(buffer);
    EXPECT_TRUE(buffer.data().isEmpty());
}

TEST(Permissions, ElementNamesOfTheFileFormat)
{
    TVdkPermissions p(QStringLiteral("owner"));
    // Every list gets a different value, so one written under the wrong element would show.
    p.SetLists(QStringLiteral("rg"), QStringLiteral("wg"), QStringLiteral("rd"), QStringLiteral("wd"),
               QStringLiteral("ru"), QStringLiteral("wu"));
    const QString xml = p.GenXMLNode();
    const QStringList order = {"<permissions>\r\n", "<owner>", "<readusers>", "<writeusers>", "<readfroups>",
                               "<writegroups>",     "<readgr>", "<writegr>",  "</permissions>\r\n"};
    // Each search starts where the previous tag was found, so the loop checks the order of the
    // elements and not only that they are there.
    qsizetype at = 0;
    for (const QString& tag : order) {
        const qsizetype found = xml.indexOf(tag, at);
        ASSERT_GE(found, 0) << tag.toStdString() << " in " << xml.toStdString();
        at = found;
    }
    // Domains go under "readfroups"/"writegroups", groups under "readgr"/"writegr".
    EXPECT_TRUE(xml.contains(QStringLiteral("<readfroups>cmQ=")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<readgr>cmc=")));
}

TEST(Permissions, SamePermissionsComparesNameSets)
{
    TVdkPermissions a(QStringLiteral("x")), b(QStringLiteral("y"));
    // Both read lists come down to the names bob and carol: case, order, a repeated name and the
    // blank after a comma make no difference. The owners x and y differ, yet the rights count as
    // the same, so the owner is not compared.
    a.SetLists(QString(), QString(), QString(), QString(), QStringLiteral("Bob,carol,bob"), QStringLiteral("w"));
    b.SetLists(QString(), QString(), QString(), QString(), QStringLiteral("carol, BOB"), QStringLiteral("w"));
    EXPECT_TRUE(a.SamePermissions(&b));
    b.SetReadUsers(QStringLiteral("carol"));
    EXPECT_FALSE(a.SamePermissions(&b));
    EXPECT_FALSE(a.SamePermissions(nullptr));
}

} // namespace
