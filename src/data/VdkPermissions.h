// The access rights of one folder or phrase file: an owner and, for reading
// and writing, lists of users, workgroups and domains ("*" = everybody).
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

enum TRightsUpdateResult : quint8 { ruOK, ruBadRD, ruBadWD, ruBadRG, ruBadWG, ruBadRU, ruBadWU, ruInternalError };

class TVdkPermissions {
public:
    explicit TVdkPermissions(const QString& nOwner = QString());

    const QString& Owner() const { return fOwner; }
    const QString& ReadDomains() const { return fReadDomains; }
    const QString& WriteDomains() const { return fWriteDomains; }
    const QString& ReadGroups() const { return fReadGroups; }
    const QString& WriteGroups() const { return fWriteGroups; }
    const QString& ReadUsers() const { return fReadUsers; }
    const QString& WriteUsers() const { return fWriteUsers; }

    // Once rights are restricted (an owner, no "*" among the writers, the
    // switch on) only a positive match grants: an unknown group or domain of
    // the asking user refuses instead of letting him through.
    TRightsUpdateResult CanRead(const QString& User, const QString& Domain, const QString& Group,
                                bool AllowClearGroup) const;
    TRightsUpdateResult CanWrite(const QString& User, const QString& Domain, const QString& Group,
                                 bool AllowClearGroup) const;

    TRightsUpdateResult AllowAll(const QString& User, const QString& Domain, const QString& Group);
    // Nobody may change the lists without the write right, nor lock himself out.
    TRightsUpdateResult SetPermissions(const QString& User, const QString& Domain, const QString& Group,
                                       const QString& RG, const QString& WG, const QString& RD,
                                       const QString& WD, const QString& RU, const QString& WU);
    // These are the parent's rights: the subfolder's given ones may grant no
    // reader these do not.
    TRightsUpdateResult PermissionsEqualOrBelow(const QString& RG, const QString& WG, const QString& RD,
                                                const QString& WD, const QString& RU,
                                                const QString& WU) const;
    TRightsUpdateResult PermissionsEqualOrBelow(const TVdkPermissions* other) const;
    bool SamePermissions(const TVdkPermissions* other) const;

    void Assign(const TVdkPermissions& other);
    void Clear();
    // "*" among the writers: everybody may do everything.
    bool Empty() const;
    bool AccessWritesEnabled() const { return !Empty(); }
    bool AccessWritesSwitch() const { return fAccessWritesEnabled; }
    void SetAccessWritesEnabled(bool value);

    bool IsOwnerOnly() const;
    bool IsSingleUser() const;
    bool IsSingleGroup() const;
    bool IsSingleDomain() const;

    // The "permissions" element, empty for rights open to everybody.
    QString GenXMLNode(bool doClearTags = false) const;
    // The same as UTF-16 LE code units without byte-order mark.
    void SaveToStream(QIODevice& stream) const;

    // Direct stores for the readers of files and databases (no checks).
    void SetOwner(const QString& value) { fOwner = value; }
    void SetLists(const QString& RG, const QString& WG, const QString& RD, const QString& WD,
                  const QString& RU, const QString& WU);
    void SetReadDomains(const QString& v) { fReadDomains = v; }
    void SetWriteDomains(const QString& v) { fWriteDomains = v; }
    void SetReadGroups(const QString& v) { fReadGroups = v; }
    void SetWriteGroups(const QString& v) { fWriteGroups = v; }
    void SetReadUsers(const QString& v) { fReadUsers = v; }
    void SetWriteUsers(const QString& v) { fWriteUsers = v; }

    // The values last read from or written to a database.
    QString OldOwner, OldReadUsers, OldWriteUsers = QStringLiteral("*"), OldReadGroups, OldWriteGroups,
                      OldReadDomains, OldWriteDomains;

    // The names of a list: split at ",", blanks around a name ignored, empty names dropped.
    static QStringList Names(const QString& list);

private:
    QString fOwner;
    QString fReadDomains, fWriteDomains;
    QString fReadGroups, fWriteGroups;
    QString fReadUsers, fWriteUsers;
    bool fAccessWritesEnabled = true;
};
