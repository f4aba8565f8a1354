// The phrase a file becomes when it is dropped on the tree, captured or
// imported as a link: its description is the file's name (the last folder's
// for a path ending in a separator, empty for the root); its text is a macro
// that opens the path (folder, dictionary, program, web shortcut, document)
// or inserts the file's content (a folder opens); GetFileMacro opens what
// cannot be inserted and inserts the rest.
#pragma once

#include <QString>

namespace vdk {

QString FileNameForDescription(const QString& path);
QString GetFileOpenMacro(const QString& path);
QString GetFileInsertMacro(const QString& path);
QString GetFileMacro(const QString& path);
// The URL of an internet-shortcut file ([InternetShortcut] URL=...); empty when missing.
QString ReadShortcutURL(const QString& fileName);

} // namespace vdk
