// Readers of the line-based and binary phrase lists of other expanders:
// AutoHotkey hotstrings, Texter and InstantText lists, ShortHand files. Each
// turns the file's content into import nodes; texts are made literal first
// and only the format's own commands become macros.
#pragma once

#include "importexport/ImportTree.h"

#include <QByteArray>
#include <QStringList>

namespace vdkimport {

// The texts of the folders an AutoHotkey import makes.
struct TAutoHotkeyNames {
    QString Main, Immediate, InsideWord;
};
// One folder named Main holding a phrase per hotstring or continuation
// section; the immediate ("*") and inside-word ("?") hotstrings in subfolders.
// Immediate hotstrings expand as their abbreviation's last character is typed,
// as they do in the script. Escapes and braced keys become characters and key
// macros; a braced name without a key of ours stays as written, named in kept.
// Hotstrings that run commands instead of typing a text are left out, each
// named in skipped ("abbreviation: first command").
TImportNode ReadAutoHotkey(const QStringList& lines, const TAutoHotkeyNames& names, int maxDescLength,
                           QStringList* skipped = nullptr, QStringList* kept = nullptr);

// Even lines contents, odd lines abbreviations, up to the triggers section.
TImportNodes ReadTexter(const QStringList& lines);
QString ConvertTexterMacros(const QString& text);

// Lines "{...}x abbreviation<tab>text"; "[" lines and lines without "}" skipped.
TImportNodes ReadInstantText(const QStringList& lines);

// Records after a 212-byte header. Every length is checked against the bytes
// left: a record that does not fit ends the reading with `error` set (the
// records before it stay).
TImportNodes ReadShortHand(const QByteArray& bytes, QString& error);
QString ConvertShortHandMacros(const QString& text);

} // namespace vdkimport
