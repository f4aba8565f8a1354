/*
 * Turns the comma lists of a folder's permissions into editable rows and back. RowsFromPermissions
 * splits the lists into rows through SectionFromData and thins them out with
 * RemoveRedundantSections; ListsFromRows goes the other way, with JoinEntries picking the names of
 * one type and right per list. Comparing and joining both work on SectionData's entry form, in
 * which everyone and the current user are plain user names. Nothing is kept between calls: the
 * context passed in supplies the user's name and the placeholder text.
 */
#include "editors/PermissionRows.h"

#include "data/VdkPermissions.h"

namespace vdkperm {

bool RowEmpty(const TPermRow& row, const TPermContext& context)
{
    if (row.Type == rtEveryone || row.Type == rtMe)
        return false;
    const QString value = row.Value.trimmed();
    return value.isEmpty() || row.Value == context.Placeholder;
}

TPermEntry SectionData(const TPermRow& row, const TPermContext& context)
{
    TPermEntry e;
    e.ARW = row.RW;
    if (row.Type == rtEveryone) {
        e.AType = rtUser;
        e.AValue = QStringLiteral("*");
    } else if (row.Type == rtMe) {
        e.AType = rtUser;
        e.AValue = context.UserName;
    } else {
        e.AType = row.Type;
        e.AValue = row.Value == context.Placeholder ? QString() : row.Value.trimmed();
    }
    // A blank or placeholder name gives type -1, which matches none of the types ListsFromRows
    // asks for, so unfinished rows stay out of the lists.
    if (e.AValue.isEmpty())
        e.AType = -1;
    return e;
}

TPermRow SectionFromData(int AType, int ARW, const QString& AValue, const TPermContext& context)
{
    TPermRow row;
    row.RW = ARW;
    if (AValue == u"*") {
        row.Type = rtEveryone;
    } else if (AType == rtUser && AValue == context.UserName) {
        row.Type = rtMe;
    } else {
        row.Type = AType;
        row.Value = AValue;
    }
    return row;
}

void RemoveRedundantSections(QList<TPermRow>& rows, const TPermContext& context)
{
    for (qsizetype i = 0; i < rows.size();) {
        const TPermEntry a = SectionData(rows[i], context);
        bool dropThis = false;
        // Going down from the end lets rows be removed at j without shifting the ones still to be
        // compared.
        for (qsizetype j = rows.size() - 1; j > i; --j) {
            const TPermEntry b = SectionData(rows[j], context);
            if (a.AValue == u"*" && (a.ARW == rwWrite || a.ARW == b.ARW || dropThis)) {
                rows.removeAt(j);
            } else if (b.AValue == u"*" && (b.ARW == rwWrite || a.ARW == rwRead)) {
                dropThis = true;
            } else if (a.AType == b.AType && a.AValue == b.AValue) {
                // For Ann with read in row 0 and Ann with write in row 1, the read row is the one
                // dropped; the other way round, row 1 goes.
                if (a.ARW == rwWrite || a.ARW == b.ARW || dropThis)
                    rows.removeAt(j);
                else if (b.ARW == rwWrite)
                    dropThis = true;
            }
        }
        // After a removal the next row has moved into place i, so i advances just when the row
        // stays.
        if (dropThis)
            rows.removeAt(i);
        else
            ++i;
    }
}

QList<TPermRow> RowsFromPermissions(const TVdkPermissions& permissions, const TPermContext& context)
{
    QList<TPermRow> rows;
    if (permissions.Empty())
        return {TPermRow()};
    struct List {
        const QString& names;
        int type, rw;
    };
    const List lists[] = {{permissions.ReadUsers(), rtUser, rwRead},   {permissions.WriteUsers(), rtUser, rwWrite},
                          {permissions.ReadGroups(), rtGroup, rwRead}, {permissions.WriteGroups(), rtGroup, rwWrite},
                          {permissions.ReadDomains(), rtDomain, rwRead},
                          {permissions.WriteDomains(), rtDomain, rwWrite}};
    for (const List& list : lists) {
        if (list.names.isEmpty())
            continue;
        for (const QString& part : list.names.split(u','))
            rows.append(SectionFromData(list.type, list.rw, part, context));
    }
    RemoveRedundantSections(rows, context);
    return rows;
}

QString CompactCommaList(const QString& text)
{
    QString s = text;
    // The first and last characters are never looked at, so both neighbours exist. "Ann , Bob"
    // loses the blank at 5, then the one at 3, and becomes "Ann,Bob".
    for (qsizetype i = s.size() - 2; i >= 1; --i) {
        if (s[i] != u' ')
            continue;
        if (s[i - 1] == u' ' || s[i - 1] == u',' || s[i + 1] == u',')
            s.remove(i, 1);
    }
    return s;
}

QString JoinEntries(const QList<TPermRow>& rows, int AType, int ARW, const TPermContext& context)
{
    QStringList values;
    for (const TPermRow& row : rows) {
        const TPermEntry e = SectionData(row, context);
        if (e.AType == AType && e.ARW == ARW)
            values << e.AValue;
    }
    return CompactCommaList(values.join(u','));
}

TPermLists ListsFromRows(const QList<TPermRow>& rows, const TPermContext& context)
{
    return {JoinEntries(rows, rtUser, rwRead, context),   JoinEntries(rows, rtUser, rwWrite, context),
            JoinEntries(rows, rtGroup, rwRead, context),  JoinEntries(rows, rtGroup, rwWrite, context),
            JoinEntries(rows, rtDomain, rwRead, context), JoinEntries(rows, rtDomain, rwWrite, context)};
}

TPermLists ListsOf(const TVdkPermissions& p)
{
    return {p.ReadUsers(), p.WriteUsers(), p.ReadGroups(), p.WriteGroups(), p.ReadDomains(), p.WriteDomains()};
}

} // namespace vdkperm
