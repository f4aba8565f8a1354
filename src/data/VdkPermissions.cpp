/*
 * Decides who may read or change a node from an owner name and six comma-separated lists: users,
 * domains and groups, each for reading and for writing. CanWrite and CanRead first look for a
 * reason to grant without the lists, then hand one side's three lists to CheckLists. A star in a
 * write list lifts the restriction altogether, which is also the state after construction and
 * Clear. Changes made through SetPermissions and AllowAll need the caller to have write access,
 * while SetLists and Assign store without asking.
 */
#include "data/VdkPermissions.h"

#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "data/DataSettings.h"

#include <QIODevice>

namespace {

const QString Star = QStringLiteral("*");

bool SameName(const QString& a, const QString& b)
{
    return vdk::CompareTextInvariant(a, b) == 0;
}

// Both sides are compared trimmed, and a blank name finds nothing because Names drops blank
// entries.
bool InList(const QString& name, const QString& list)
{
    const QString key = name.trimmed();
    for (const QString& n : TVdkPermissions::Names(list))
        if (SameName(n, key))
            return true;
    return false;
}

// True for a star anywhere in the text: "anna,*" passes here but fails IsStar, which wants the
// star alone.
bool HasStar(const QString& list)
{
    return list.contains(Star);
}

bool IsStar(const QString& list)
{
    return list.trimmed() == Star;
}

bool IsRoot(const QString& user)
{
    // Without the check for an empty root name, an empty user would count as root when none is
    // configured.
    const QString root = vdkdata::DataSettings().RootUserName();
    return !root.isEmpty() && SameName(user, root);
}

bool AnyCommon(const QString& groups, const QString& list)
{
    // The user's groups are a comma-separated list too; one shared name is enough.
    for (const QString& g : TVdkPermissions::Names(groups))
        if (InList(g, list))
            return true;
    return false;
}

// The three steps over one side's lists; `refusal` is the answer when no list grants.
TRightsUpdateResult CheckLists(const QString& user, const QString& domain, const QString& group,
                               bool allowClearGroup, const QString& users, const QString& domains,
                               const QString& groups, bool write)
{
    // The result holds the refusal of the last step that failed. For user "anna" without a group,
    // users "bob", domain "HQ" and domains "LAB", it goes from ruBadWU to ruBadWD, and that is
    // returned.
    TRightsUpdateResult result = write ? ruBadWU : ruBadRU;
    if (IsStar(users))
        return ruOK;
    if (!user.isEmpty() && !users.isEmpty()) {
        if (InList(user, users))
            return ruOK;
        result = write ? ruBadWU : ruBadRU;
    }
    if (IsStar(domains))
        return ruOK;
    if (!domain.isEmpty() && !domains.isEmpty()) {
        if (InList(domain, domains))
            return ruOK;
        result = write ? ruBadWD : ruBadRD;
    }
    if (IsStar(groups))
        return ruOK;
    // A star as the caller's group stands for no particular group and is not looked up.
    // PermissionsEqualOrBelow uses this to ask about one name at a time.
    if (!group.isEmpty() && group != Star && !groups.isEmpty()) {
        if (AnyCommon(group, groups))
            return ruOK;
        result = write ? ruBadWG : ruBadRG;
    } else if (!group.isEmpty() && !allowClearGroup) {
        // Changes only the reason, since access is already refused here: a caller with a group
        // meeting an empty group list gets the group code instead of the earlier one.
        result = write ? ruBadWG : ruBadRG;
    }
    return result;
}

bool SameNameSet(const QString& a, const QString& b)
{
    // Checked in both directions, so order and repeats do not matter: "a,b" equals "b, a, a", but
    // "a" differs from "a,b".
    const QStringList na = TVdkPermissions::Names(a), nb = TVdkPermissions::Names(b);
    for (const QString& n : na)
        if (!InList(n, b))
            return false;
    for (const QString& n : nb)
        if (!InList(n, a))
            return false;
    return true;
}

} // namespace

TVdkPermissions::TVdkPermissions(const QString& nOwner) : fOwner(nOwner), fWriteUsers(Star) {}

QStringList TVdkPermissions::Names(const QString& list)
{
    QStringList names;
    // "anna, ,bob" gives "anna" and "bob"; order and duplicates are kept.
    for (const QString& part : list.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

TRightsUpdateResult TVdkPermissions::CanWrite(const QString& User, const QString& Domain, const QString& Group,
                                              bool AllowClearGroup) const
{
    // Empty() covers a star in a write list, so the star tests in CheckLists matter only for the
    // read lists.
    if (!fAccessWritesEnabled || fOwner.isEmpty() || Empty() || IsRoot(User) || SameName(User, fOwner))
        return ruOK;
    return CheckLists(User, Domain, Group, AllowClearGroup, fWriteUsers, fWriteDomains, fWriteGroups, true);
}

TRightsUpdateResult TVdkPermissions::CanRead(const QString& User, const QString& Domain, const QString& Group,
                                             bool AllowClearGroup) const
{
    // The cheap tests first: every node of a loading library asks.
    if (!fAccessWritesEnabled || fOwner.isEmpty() || Empty() || IsRoot(User) || SameName(User, fOwner)
        || CanWrite(User, Domain, Group, AllowClearGroup) == ruOK)
        return ruOK;
    // Reached only when writing was refused, so writers need no entry in the read lists. If those
    // are blank, everyone else is refused.
    return CheckLists(User, Domain, Group, AllowClearGroup, fReadUsers, fReadDomains, fReadGroups, false);
}

TRightsUpdateResult TVdkPermissions::AllowAll(const QString& User, const QString& Domain, const QString& Group)
{
    // Only someone who may write can open the node to everybody; on refusal the lists stay as they
    // were.
    const TRightsUpdateResult result = CanWrite(User, Domain, Group, false);
    if (result == ruOK) {
        fReadDomains.clear();
        fWriteDomains.clear();
        fReadGroups.clear();
        fWriteGroups.clear();
        fReadUsers.clear();
        fWriteUsers = Star;
    }
    return result;
}

TRightsUpdateResult TVdkPermissions::SetPermissions(const QString& User, const QString& Domain,
                                                    const QString& Group, const QString& RG,
                                                    const QString& WG, const QString& RD, const QString& WD,
                                                    const QString& RU, const QString& WU)
{
    // Must come before CanWrite, which grants everything while the flag is off.
    fAccessWritesEnabled = true;
    // Compared as plain text, so a reordered list counts as a change; unchanged lists succeed even
    // for a user without write access.
    if (fReadGroups == RG && fWriteGroups == WG && fReadDomains == RD && fWriteDomains == WD
        && fReadUsers == RU && fWriteUsers == WU)
        return ruOK;
    TRightsUpdateResult result = CanWrite(User, Domain, Group, false);
    if (result != ruOK)
        return result;
    // The new lists are tried on a scratch object with the same owner. The caller must have write
    // access under them as well, and a refusal returns before any list is stored.
    TVdkPermissions next(fOwner);
    next.SetLists(RG, WG, RD, WD, RU, WU);
    result = next.CanWrite(User, Domain, Group, false);
    if (result != ruOK)
        return result;
    SetLists(RG, WG, RD, WD, RU, WU);
    return ruOK;
}

void TVdkPermissions::SetLists(const QString& RG, const QString& WG, const QString& RD, const QString& WD,
                               const QString& RU, const QString& WU)
{
    // The order is groups, domains, users, with read before write; all six are strings, so swapped
    // arguments would still compile.
    fReadGroups = RG;
    fWriteGroups = WG;
    fReadDomains = RD;
    fWriteDomains = WD;
    fReadUsers = RU;
    fWriteUsers = WU;
}

TRightsUpdateResult TVdkPermissions::PermissionsEqualOrBelow(const QString& RG, const QString& WG,
                                                             const QString& RD, const QString& WD,
                                                             const QString& RU, const QString& WU) const
{
    // This object is the upper limit and the arguments are what must fit within it. An
    // unrestricted limit, or one readable through stars in all three lists, accepts anything.
    if (Empty() || (IsStar(fReadUsers) && IsStar(fReadDomains) && IsStar(fReadGroups)))
        return ruOK;
    // A star can only fit under a star: RU "*" against read users "anna" gives ruBadRU. A star in
    // the write list is reported with the read code too.
    if ((HasStar(RU) || HasStar(WU)) && !IsStar(fReadUsers))
        return ruBadRU;
    if ((HasStar(RD) || HasStar(WD)) && !IsStar(fReadDomains))
        return ruBadRD;
    if ((HasStar(RG) || HasStar(WG)) && !IsStar(fReadGroups))
        return ruBadRG;
    // Each name is asked alone, with stars in the other places. AllowClearGroup is true so that
    // the star passed as group does not turn a user refusal into ruBadRG.
    for (const QString& name : Names(RU))
        if (const auto r = CanRead(name, Star, Star, true); r != ruOK)
            return r;
    for (const QString& name : Names(RD))
        if (const auto r = CanRead(Star, name, Star, true); r != ruOK)
            return r;
    // False here, so a group missing from the limit is reported as ruBadRG even when the limit's
    // group list is blank.
    for (const QString& name : Names(RG))
        if (const auto r = CanRead(Star, Star, name, false); r != ruOK)
            return r;
    return ruOK;
}

TRightsUpdateResult TVdkPermissions::PermissionsEqualOrBelow(const TVdkPermissions* other) const
{
    if (!other)
        return ruInternalError;
    return PermissionsEqualOrBelow(other->fReadGroups, other->fWriteGroups, other->fReadDomains,
                                   other->fWriteDomains, other->fReadUsers, other->fWriteUsers);
}

bool TVdkPermissions::SamePermissions(const TVdkPermissions* other) const
{
    // Owner and enabled flag are not compared; a null argument counts as different.
    return other && SameNameSet(fReadGroups, other->fReadGroups) && SameNameSet(fWriteGroups, other->fWriteGroups)
           && SameNameSet(fReadDomains, other->fReadDomains) && SameNameSet(fWriteDomains, other->fWriteDomains)
           && SameNameSet(fReadUsers, other->fReadUsers) && SameNameSet(fWriteUsers, other->fWriteUsers);
}

void TVdkPermissions::Assign(const TVdkPermissions& other)
{
    fOwner = other.fOwner;
    SetLists(other.fReadGroups, other.fWriteGroups, other.fReadDomains, other.fWriteDomains, other.fReadUsers,
             other.fWriteUsers);
    fAccessWritesEnabled = other.AccessWritesEnabled();
}

void TVdkPermissions::Clear()
{
    // Owner and enabled flag survive; the star in the write users is what makes the node
    // unrestricted.
    fReadUsers.clear();
    fWriteUsers = Star;
    fReadDomains.clear();
    fWriteDomains.clear();
    fReadGroups.clear();
    fWriteGroups.clear();
}

bool TVdkPermissions::Empty() const
{
    // Means unrestricted, not blank: three blank write lists give false and leave writing to the
    // owner and root.
    return HasStar(fWriteUsers) || HasStar(fWriteGroups) || HasStar(fWriteDomains);
}

void TVdkPermissions::SetAccessWritesEnabled(bool value)
{
    fAccessWritesEnabled = value;
    // The lists go as well, so switching the rights on again starts unrestricted.
    if (!value)
        Clear();
}

bool TVdkPermissions::IsOwnerOnly() const
{
    // Looks at the write side only; the read lists may still admit others.
    return fWriteUsers.isEmpty() && fWriteDomains.isEmpty() && fWriteGroups.isEmpty();
}

bool TVdkPermissions::IsSingleUser() const
{
    // True when users are the only write list filled, so "anna,bob" qualifies as well.
    return !fWriteUsers.isEmpty() && !IsStar(fWriteUsers) && fWriteDomains.isEmpty() && fWriteGroups.isEmpty();
}

bool TVdkPermissions::IsSingleGroup() const
{
    return !fWriteGroups.isEmpty() && !IsStar(fWriteGroups) && fWriteDomains.isEmpty() && fWriteUsers.isEmpty();
}

bool TVdkPermissions::IsSingleDomain() const
{
    return !fWriteDomains.isEmpty() && !IsStar(fWriteDomains) && fWriteGroups.isEmpty() && fWriteUsers.isEmpty();
}

QString TVdkPermissions::GenXMLNode(bool) const
{
    // Read lists are left out too in this case, as everyone who may write may also read.
    if (Empty())
        return QString();
    QString s = WriteXMLTag(QStringLiteral("permissions"), QString(), true, false);
    s += WriteXMLTag(QStringLiteral("owner"), fOwner, true, true, true);
    // The element names are the file format's: domains under "readfroups" and
    // "writegroups", groups under "readgr" and "writegr".
    const struct { const char* tag; const QString& value; } rows[] = {
        {"readusers", fReadUsers},     {"writeusers", fWriteUsers}, {"readfroups", fReadDomains},
        {"writegroups", fWriteDomains}, {"readgr", fReadGroups},    {"writegr", fWriteGroups},
    };
    // Blank lists get no element.
    for (const auto& row : rows)
        if (!row.value.isEmpty())
            s += WriteXMLTag(QString::fromLatin1(row.tag), row.value, true, true, true);
    s += WriteXMLTag(QStringLiteral("permissions"), QString(), false, true);
    return s;
}

void TVdkPermissions::SaveToStream(QIODevice& stream) const
{
    const QString text = GenXMLNode();
    if (text.isEmpty())
        return;
    stream.write(vdk::TextToUtf16LE(text));
}
