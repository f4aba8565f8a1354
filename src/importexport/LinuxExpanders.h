// Readers of the phrase collections of the expanders users move from on this
// system: espanso's match files (YAML) and AutoKey's phrase folders (a text
// file per phrase with its settings in a hidden JSON file beside it). Their
// texts are made literal first; only their own placeholders, keys and
// settings that have a counterpart here become macros and phrase options.
// What has none stays in the text as written and is listed in Kept, one
// entry each in words ("trigger: what was kept").
#pragma once

#include "importexport/ImportTree.h"

#include <QString>
#include <QStringList>

namespace vdkimport {

// The matches of an espanso match file, in file order: "trigger"/"triggers"
// as abbreviations, "replace", "form", "image_path", "html" or "markdown" as
// the text, the file's and the match's "vars" (dates, the clipboard, echoes,
// other matches) as macros; "word", "left_word", "right_word" and
// "propagate_case" as the phrase's trigger options. ConfigFolder stands for
// "$CONFIG" in image paths. Raises EVdkError for a file that is no YAML.
TImportNodes ReadEspanso(const QString& text, const QString& configFolder, int maxDescLength, QStringList* kept);

// A date format of strftime codes ("%d/%m/%Y %I:%M %p") as a date format of
// the macro language, everything else quoted; Unknown receives codes without
// a counterpart (they stay as written).
QString StrftimeToDateFormat(const QString& format, QStringList* unknown = nullptr);

// An AutoKey folder: its phrases (and subfolders, by their titles) in name
// order. Scripts are no text to type: each is named in Skipped.
TImportNodes ReadAutoKeyFolder(const QString& folder, int maxDescLength, QStringList* skipped, QStringList* kept);
// An AutoKey phrase text with its key names and macros as the program's.
QString ConvertAutoKeyPhrase(const QString& text, QStringList* unknown = nullptr);

} // namespace vdkimport
