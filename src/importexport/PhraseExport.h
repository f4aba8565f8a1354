// The writers of the export: a folder of the phrase tree as a stand-alone
// phrase archive (which another installation imports as a folder), and as
// CSV, HTML, plain phrase XML and a TextExpander property list. Each writer
// returns the whole file's bytes, so that the caller writes it atomically or
// hands it to a drop target; none of them changes the tree.
#pragma once

#include "data/DataTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TCustomVdkData;
class TCustomVdkFolder;
class TVdkPhrase;

namespace vdkexport {

struct TArchiveExportOptions {
    bool NoStartDate = false; // leave out the phrase file's start date
    bool Clean = false;       // leave out access rights, also without the run-wide switch
};

// The archive of Node (a folder or a phrase file): a six-line comment with the
// node's own import flags, "pwd.xml" and the document "phrases.vkp" with the
// items' side files. The file's own password never goes into an export: the
// archive key is public, so a copied password would be readable by anyone
// holding the file. Cancelled is set when the wait window's Cancel stopped the
// children early (the archive then holds what was written). Raises EVdkFileError.
QByteArray WritePhraseArchive(TCustomVdkFolder& node, const TArchiveExportOptions& options, bool* cancelled = nullptr);

// The archive written atomically to FileName (0600); an existing file stays as
// it was when the write fails or is cancelled. False when cancelled.
bool ExportPhraseArchiveToFile(TCustomVdkFolder& node, const QString& fileName,
                               const TArchiveExportOptions& options);

// One CSV line: description, abbreviations, hotkey, text (a counter's value),
// each quoted with inner quotes doubled and followed by ";", ended by CR LF.
QString FormatCsvLine(TCustomVdkData* item);
// The heading line and one line per direct phrase or counter of Folder, as
// UTF-8 with a byte-order mark, so that no character is lost.
QByteArray ExportCSV(TCustomVdkFolder& folder);
// The phrases in Folder's subfolders, which a CSV file of Folder leaves out.
int PhrasesLeftOutOfCsv(TCustomVdkFolder& folder);

// The exportable folders as HTML (UTF-8), every text HTML-escaped.
QByteArray ExportHTML(TCustomVdkFolder& folder);

// The folder's options and children as a phrase document without archive,
// start date or password: UTF-16LE with byte-order mark, values as escaped
// text, "min_ver" 0 so that any version reads it.
QByteArray ExportXML(TCustomVdkFolder& folder);

// What lies inside the body element of an HTML page; the page when it has none.
QString HtmlBody(const QString& page);
// The folder's phrases, its subfolders' in tree order, one after another as
// one HTML page for the word processor: each phrase's content in its richest
// form, without descriptions or abbreviations. A document phrase gives what
// documentBody makes of it (the body of its HTML); other items are left out.
QString WordExportHtml(TCustomVdkFolder& folder, const std::function<QString(TVdkPhrase&)>& documentBody);

// TextExpander's "expandAfterMode" for a right-side abbreviation mode.
int ExpandAfterModeOf(TAutotextCharsMode mode);
// The folder's phrases as one TextExpander group, one snippet per abbreviation.
QByteArray ExportTextExpander(TCustomVdkFolder& folder);

} // namespace vdkexport
