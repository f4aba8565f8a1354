// The rows of the access-rights dialog as plain data: which rows a folder's
// six lists of readers and writers become, which rows say nothing the others
// do not, and the six lists the rows give back.
#pragma once

#include <QList>
#include <QString>

class TVdkPermissions;

namespace vdkperm {

// Row types: everyone, the current user, a user, a workgroup, a domain.
constexpr int rtEveryone = 0, rtMe = 1, rtUser = 2, rtGroup = 3, rtDomain = 4;
// Rights: 0 read, 1 write.
constexpr int rwRead = 0, rwWrite = 1;

struct TPermRow {
    int Type = rtEveryone;
    int RW = rwWrite;
    QString Value; // the typed name (types 2 to 4), possibly the placeholder
    bool operator==(const TPermRow&) const = default;
};

// The entry a row stands for: type 2 for everyone ("*") and the current
// user (his name); AType -1 when the row names nobody.
struct TPermEntry {
    int AType = -1;
    int ARW = rwWrite;
    QString AValue;
};

// What the rows compare and show against.
struct TPermContext {
    QString UserName;    // the logged-on user
    QString Placeholder; // the value box's text when no name is typed
};

TPermEntry SectionData(const TPermRow& row, const TPermContext& context);
// "*" becomes everyone, the user's own name the current user.
TPermRow SectionFromData(int AType, int ARW, const QString& AValue, const TPermContext& context);
// A row with no usable name (placeholder or blank).
bool RowEmpty(const TPermRow& row, const TPermContext& context);

// The rows of a folder's lists: one row for everyone with write when everybody
// may write, else one per name, read users first; redundant rows removed.
QList<TPermRow> RowsFromPermissions(const TVdkPermissions& permissions, const TPermContext& context);
// Drops rows that grant nothing another row does not.
void RemoveRedundantSections(QList<TPermRow>& rows, const TPermContext& context);

// The names of all rows of one type and right, joined with "," and compacted.
QString JoinEntries(const QList<TPermRow>& rows, int AType, int ARW, const TPermContext& context);
// Removes blanks next to commas and doubled blanks; blanks inside names stay.
QString CompactCommaList(const QString& text);

struct TPermLists {
    QString RU{}, WU{}, RG{}, WG{}, RD{}, WD{};
    bool operator==(const TPermLists&) const = default;
};
TPermLists ListsFromRows(const QList<TPermRow>& rows, const TPermContext& context);
TPermLists ListsOf(const TVdkPermissions& permissions);

} // namespace vdkperm
