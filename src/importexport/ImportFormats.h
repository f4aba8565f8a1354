// The readers of the import, by the file's extension. Each reads a whole file
// into import nodes before the library is touched, so that a file that fails
// to read changes nothing. Readers of further formats join with Add.
#pragma once

#include "importexport/ImportTree.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TCustomVdkFolder;

struct TImportContext {
    QString FileName;
    QString Extension;    // lower case, with its dot
    int MaxDescLength = 128;
    bool Silent = false;
    // Long reads step it (done, of total); may be empty.
    std::function<void(int done, int total)> Progress;
};

struct TImportRead {
    TImportNodes Nodes;
    // False when the user stopped the import (a dialog cancelled): nothing is
    // made and no "nothing imported" notice follows.
    bool Completed = true;
    // Runs once the nodes are in the library, with the receiving folder.
    std::function<void(TCustomVdkFolder* folder)> AfterParse;
    // What the reader left out, one entry each in words; the user is told.
    QStringList Skipped;
    // What the reader imported with parts kept as written, one entry each in words; the user is told.
    QStringList Kept;
};

// Raises EVdkError with a message for the user when the file cannot be read.
using TImportReader = std::function<TImportRead(const TImportContext& context)>;

class TImportFormats {
public:
    // The extensions with their dots, in any case.
    void Add(const QStringList& extensions, TImportReader reader);
    const TImportReader* Find(const QString& extension) const;
    bool Knows(const QString& extension) const { return Find(extension) != nullptr; }
    QStringList Extensions() const;

private:
    QHash<QString, TImportReader> fReaders;
};

// The program's own phrase files, imported by the library's reader.
bool IsPhraseFileExt(const QString& extension);
// Formats of other programs this program reads.
bool IsForeignImportExt(const QString& extension, const TImportFormats& formats);
// The extension a folder is read by: a collection kept as a folder of files.
inline const QString kFolderImportExt = QStringLiteral("/");

// The readers this library has: AutoHotkey, Texter, InstantText, ShortHand,
// GhostTyper, Direct Access, TextExpander, espanso, AutoKey (a folder), and text lists (plain text, CSV, word-processor
// documents).
void AddStandardImportFormats(TImportFormats& formats);
