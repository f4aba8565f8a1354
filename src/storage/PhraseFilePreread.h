// Phrase files read and opened ahead on a worker thread while the program
// starts: reading, decrypting and inflating a large library's document, and
// parsing it into a tree of nodes, take about as long as building the
// program's windows, and need none of them.
// The loader takes a file's result only while the file is unchanged and the
// archive password and document limit are still those the worker used;
// otherwise it reads the file itself, as it would without the read-ahead.
#pragma once

#include "core/Archive.h"
#include "core/PhraseXMLReader.h"
#include "data/RootServices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TDetachedTree;

namespace vdkpf {

struct TPrereadFile {
    QByteArray Bytes;    // the file as it was read
    TArchive Archive;    // opened on Bytes with the phrase-file password
    QByteArray Document; // its main entry, or empty once decoded into Text
    // The main entry as text, inflated and checked on the worker too when it
    // carries a byte-order mark (ReadMainEntry): its pages are faulted in
    // there, not while the window waits.
    std::optional<TXMLDocumentBuffer> Text;
    // The password entry, decrypted there as well (each entry has a key of
    // its own to derive); none when the file has no such entry.
    std::optional<QByteArray> PasswordEntry;
    // The document parsed into nodes that no library knows yet (Text is then
    // dropped); none when the document needs the file to read it itself.
    std::shared_ptr<TDetachedTree> Tree;
};

// Starts a worker thread that asks ListPaths which phrase files to read (it
// runs there, so that finding them costs the caller nothing either; it must
// make no Qt object, see ReadWholeFile) and reads
// them with the archive password set now and the document limit set once
// ListPaths has run (it may set the user's). Given the user
// the rights checks ask about, it also builds each document's tree. Does
// nothing while an earlier read-ahead is still held.
void StartPreread(std::function<QStringList()> listPaths,
                  std::optional<vdkdata::TUserIdentity> user = std::nullopt);
// The read-ahead of Path when the file and the settings are unchanged since;
// waits while the worker still reads it. Each file is handed out once.
std::optional<TPrereadFile> TakePreread(const QString& path);
// Drops what no loader took; waits for the worker to end.
void DropPreread();
// How many threads build a document of Characters characters into its tree
// on a machine of Cores cores: one per million characters (about 2,300
// phrases of a few sentences), at most three, and no more than leave a core to
// the main thread's start. Each part reads the whole document, so a small one
// is built by one.
int BuildParts(qsizetype characters, int cores);
// A whole file read by plain system calls, for what runs on the worker: it
// makes no Qt object there, since the first thread to make one becomes Qt's
// main thread. None when it cannot be read.
std::optional<QByteArray> ReadWholeFile(const QString& path);

} // namespace vdkpf
