// Reading and writing a phrase file on the local disk: an archive or a bare
// XML document in, always an archive out, and never a half-written file.
#pragma once

#include "core/DateTime.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseStore.h"

#include <functional>
#include <optional>

// What a local phrase file holds before its document is parsed.
struct TLocalFileContent {
    bool Exists = false;         // false for a missing or empty file: an empty phrase file
    bool IsArchive = false;
    std::optional<TOpenedPhraseArchive> Archive;  // set for an archive
    QByteArray Document;         // the document's bytes (with its byte-order mark, if any)
    TDateTime FileDateUTC = 0;   // last write time
    bool ReadOnly = false;       // the user may not write the file
};

// Reads the file at Path. A damaged or foreign archive raises EVdkFileError
// with interface text 2854; an unreadable file EVdkFileError. ProgramVersion 0
// means this program's.
TLocalFileContent ReadLocalPhraseFile(const QString& path, int programVersion = 0);

// The steps of writing a phrase file, for tests that make one of them fail.
enum class TSaveStep { Build, Verify, Write };
// Called before each step; a test's hook raises to fail that step. Nullptr clears it.
void SetSaveFaultHook(std::function<void(TSaveStep)> hook);

// Writes the finished archive over Path: its bytes are first opened again to
// make sure the main entry reads back, then written beside the old file and
// renamed over it (0600). The old file stays as it was when anything fails.
// Raises EVdkFileError.
void WritePhraseArchive(const QString& path, TArchive& zip);

// The user may write the file (or create it, when it is missing).
bool IsLocalFileWritable(const QString& path);

struct TStorageKind;
// The local kind's facts and maker (StorageKinds.h).
TStorageKind LocalStorageKind();

// The local kind of the store interface: a path on this computer (environment
// variables expanded at each use). A file read ahead at start-up is taken
// from the read-ahead instead of being read again.
class TLocalPhraseStore : public TPlainPhraseStore {
public:
    explicit TLocalPhraseStore(QString location) : fLocation(std::move(location)) {}

    int Kind() const override;
    QString Describe() const override { return Path(); }
    TStoreContent Load() override;
    TDateTime Save(TArchive& zip) override;
    bool CanSave() const override { return IsLocalFileWritable(Path()); }
    TStoreCheck Check() override;
    bool OnThisComputer() const override { return true; }
    bool MergesOnSave() const override { return true; }
    // The file as it is now, when its write time differs from Known and the
    // user may write it (a read-only file is never saved over, so it needs no merge).
    std::optional<TStoreContent> MergeSource(TDateTime known) override;

    QString Path() const;

private:
    QString fLocation;
};
