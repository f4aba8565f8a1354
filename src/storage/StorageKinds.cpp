#include "storage/StorageKinds.h"

#include "core/PathHelpers.h"
#include "storage/LocalPhraseStore.h"
#include "storage/NetworkPhraseStore.h"
#include "storage/RemoteStores.h"

#include <algorithm>
#include <map>

namespace {

// The database the user named keeps its name: only a folder gets the default
// file in it, and a name without extension the usual one. An alias (no folder
// in it) is the server's name for a database and stays as it is.
QString SQLFileLocation(const QString& typed)
{
    const qsizetype cut = std::max({typed.lastIndexOf(QLatin1Char('/')), typed.lastIndexOf(QLatin1Char('\\')),
                                    typed.lastIndexOf(QLatin1Char(':'))});
    const bool inFolder = typed.contains(QLatin1Char('/')) || typed.contains(QLatin1Char('\\'));
    if (!inFolder || typed.at(cut) == QLatin1Char(':'))
        return typed;
    const QString name = typed.mid(cut + 1);
    if (name.isEmpty())
        return typed + QStringLiteral("phrases.vdksql");
    return name.contains(QLatin1Char('.')) ? typed : typed + QStringLiteral(".vdksql");
}

// The database kind's store lives in the layer above storage, which registers
// its maker; its facts are here so that a library lists its database files
// also in a program (or a test) that runs without that layer.
TStorageKind SQLStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::SQL;
    kind.Name = QStringLiteral("SQL");
    kind.ListTag = QStringLiteral("sql");
    kind.ListOrder = 5;
    kind.CachePrefix = QStringLiteral("SQL_");
    kind.Kept = SQLFileLocation;
    kind.KeepsRows = true;
    return kind;
}

std::map<int, TStorageKind> KnownKinds()
{
    std::map<int, TStorageKind> kinds;
    for (TStorageKind kind : {LocalStorageKind(), NetworkStorageKind(), URLStorageKind(), FTPStorageKind(),
                              SQLStorageKind(), CloudStorageKind()})
        kinds[kind.Id] = std::move(kind);
    return kinds;
}

std::map<int, TStorageKind>& Kinds()
{
    static std::map<int, TStorageKind> kinds = KnownKinds();
    return kinds;
}

} // namespace

void RegisterStorageKind(TStorageKind kind)
{
    const int id = kind.Id;
    Kinds()[id] = std::move(kind);
}

const TStorageKind* FindStorageKind(int id)
{
    const auto found = Kinds().find(id);
    return found == Kinds().end() ? nullptr : &found->second;
}

QList<const TStorageKind*> StorageKinds()
{
    QList<const TStorageKind*> all;
    for (const auto& [id, kind] : Kinds())
        all << &kind;
    std::stable_sort(all.begin(), all.end(),
                     [](const TStorageKind* a, const TStorageKind* b) { return a->ListOrder < b->ListOrder; });
    return all;
}

void RegisterPhraseStore(int kind, TPhraseStoreMaker maker)
{
    if (const auto known = Kinds().find(kind); known != Kinds().end()) {
        known->second.Maker = std::move(maker);
        return;
    }
    TStorageKind bare;
    bare.Id = kind;
    bare.Maker = std::move(maker);
    RegisterStorageKind(std::move(bare));
}

QString ServerIdentityName(const QString& identity)
{
    // A server's text never becomes a path.
    QString name = vdk::MakeValidFileName(identity).left(64);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}
