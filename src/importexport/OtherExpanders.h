// Readers of the XML phrase files of other expanders: GhostTyper (".gtx":
// folders, items, variables and its own macro commands), Direct Access
// (".da" and the older ".dat": groups, commands and placeholders) and
// TextExpander (".textexpander": groups and snippets in a property list).
#pragma once

#include "importexport/ImportTree.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

class TCustomVdkFolder;

namespace vdkimport {

// GhostTyper file bytes to nodes. Texts are made literal first; its macro
// commands and variables become the program's.
TImportNodes ReadGhostTyper(const QByteArray& bytes);
QString ConvertGhostTyperMacros(const QString& text);

// Direct Access document to nodes; Insertions receives the descriptions that
// its references to other entries name. Raises EVdkError for a document that
// is not well-formed.
TImportNodes ReadDirectAccess(const QByteArray& bytes, bool isDat, QStringList& insertions);
QString ConvertDirectAccessMacros(const QString& text, QStringList& insertions);
QString ConvertDirectAccessKeys(const QString& keys);
// Gives every item described by a referenced name one more abbreviation, new
// in the library ("##" + name start + "_" + number; Taken tells which are in
// use), and points the references at it.
void LinkImportedInsertReferences(TCustomVdkFolder* folder, const QStringList& insertions,
                                  const std::function<bool(const QString&)>& taken);

// TextExpander property list to nodes: a folder per group holding its
// snippets in the group's order, then the snippets no group lists, in file
// order. A snippet's UUID counts once; a later snippet with the same UUID is
// left out. The snippets' own braces are made literal before their
// placeholders become macros; their rich text is not taken. Raises EVdkError
// for bytes that are no property list. Texts 1005 and 1001 name a group and a
// snippet that have no name and no text to name them by. Fill-in fields
// become input macros; script snippets are left out, named in skipped, and
// codes without a macro of ours stay as written, named in kept.
TImportNodes ReadTextExpander(const QByteArray& bytes, int maxDescLength, const QString& unnamedGroup,
                              const QString& unnamedSnippet, QStringList* skipped = nullptr,
                              QStringList* kept = nullptr);

} // namespace vdkimport
