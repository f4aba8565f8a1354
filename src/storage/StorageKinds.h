// The storage kinds a phrase file may have, each described by its facts and
// registered with the maker of its store. The phrase file, the library and
// the watcher look a kind's facts up here and never switch over kinds: a new
// kind is its store's own files and one registration.
#pragma once

#include "storage/PhraseStore.h"

#include <QList>
#include <QString>

#include <functional>

// The kinds' ids as the library's list of files stores them (its "type"
// element); they never change.
namespace vdkft {
constexpr int Local = 0, Network = 1, URL = 2, FTP = 3, SQL = 4, Dropbox = 5;
}

// Where a kind's stored copy lives, as far as the program around the file cares.
enum class TKindReach : quint8 {
    Local,  // a file on this computer (or a mounted share), watched for changes
    Remote, // reached through a transport and kept on a cache copy
    Server, // a phrase server, found by the server search while the file waits for it
};

struct TStorageKind {
    int Id = -1;
    // The kind as a message names it ("phrase server").
    QString Name;
    // The element holding the kind's location in the library's list of files,
    // and where it stands among the kinds' elements there (the list has
    // always written them in this order).
    QString ListTag;
    int ListOrder = 0;
    // The cache copy's name starts with it.
    QString CachePrefix;
    // The last part of the cache copy's name, from the location as the file
    // keeps it and the identity of the server that sent it; empty: the kind
    // keeps no cache copy of this location. Unset: none at all.
    std::function<QString(const QString& location, const QString& serverId)> CacheName;
    // The location as the log and the user may see it (no login data). Unset: as it is.
    std::function<QString(const QString& location)> Loggable;
    // The location the file opens (environment variables expanded, login data
    // left out). Unset: as it is.
    std::function<QString(const QString& location)> Opened;
    // What the file keeps of a location the user gave (a password goes to the
    // keyring, a name gets its extension). Unset: as given.
    std::function<QString(const QString& given)> Kept;
    // What the file keeps of a location read from the library's list (older
    // lists held an FTP password in it). Unset: as read.
    std::function<QString(const QString& listed)> FromList;
    // A new location is refused unless it passes. Unset: any location.
    std::function<bool(const QString& location)> Check;
    // The stored copy is checked for changes on the remote check's timer.
    bool Polled = false;
    TKindReach Reach = TKindReach::Remote;
    // The program writes the stored copy itself, so the file's backups and
    // its password are the program's to keep.
    bool WrittenHere = false;
    // The kind keeps the file's nodes as rows of a database.
    bool KeepsRows = false;
    // Makes the kind's store; unset while the program has no transport for
    // the kind (its files then say so instead of loading).
    TPhraseStoreMaker Maker;
};

// Adds a kind, or replaces the one with its id (the last one wins).
void RegisterStorageKind(TStorageKind kind);
// The facts of a kind; nullptr for an id nobody registered.
const TStorageKind* FindStorageKind(int id);
// Every kind, in the order of their elements in the library's list of files.
QList<const TStorageKind*> StorageKinds();

// The transports the program plugs in for the kinds storage carries: the
// phrase server, and the web address, FTP and cloud kinds.
void RegisterNetworkStore();
void RegisterRemoteStores();

// A server's identity as a file of a server-like kind keeps it: it names the
// cache copy, so it is made a plain file name.
QString ServerIdentityName(const QString& identity);
