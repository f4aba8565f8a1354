// The content of a TextExpander snippet file (an XML property list) as plain
// records: the top-level keys kept as they stand, the groups and the snippets,
// read and written in the layout that program uses. What the records do not
// name is kept as XML text and written back unchanged.
#pragma once

#include "core/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vdk {
struct TPlistElement;
}

namespace vdkte {

// One snippet; Plain holds the program's macro syntax.
struct TTextExpRec {
    QString Uuid, Desc, Plain, Rich, Autotext;
    QString XML;             // pairs nobody reads, joined by CR
    // The formatting pairs ("extraInfo", "richText") as they stood, joined by
    // CR: written in place of extraInfo while Plain and Rich are as read.
    QString FormattingXML;
    bool CaseSense = false;
    bool AutoCase = false;
    bool RichNoRTF = false;  // rich text the file holds no RTF for
    TDateTime CreateDate = 0, ModDate = 0;
    int ViewMode = 0;        // 0 plain, 1 rich text, others kept
    // Content the program can show and edit.
    bool Supported() const { return !RichNoRTF && ViewMode <= 1; }
};

struct TTEGroupRec {
    QString Name, Uuid;
    int ExpandAfterMode = 1;    // 0 after a blank, 1 standard, 2 after any character
    int SuggestAbbreviations = -1; // -1 not given; 1 suggest only (no automatic expansion), else expand
    int ExceptionsMode = -1;    // -1 none; 3 the group is switched off
    QString ExtraXML;           // keys nobody reads, joined by CR
    QStringList SnippetUUIDs;   // in order; an empty entry takes the first snippet not yet placed
    bool Active() const { return ExceptionsMode != 3; }
};

struct TTEDocument {
    QString Header;              // top-level keys other than the snippets and groups
    QList<TTEGroupRec> Groups;
    QList<TTextExpRec> Snippets; // in file order
};

// How snippet texts are taken: a file the user keeps as a phrase file holds
// macros this program wrote into it; a file imported from elsewhere is
// foreign, and its own "{#" and "}" are made literal before its placeholders
// become macros.
enum class TTESnippetText { Own, Foreign };

// nullopt with the reason when the bytes are no property list with a top dict.
std::optional<TTEDocument> ReadTextExpanderDocument(const QByteArray& bytes, QString* error = nullptr,
                                                    TTESnippetText kind = TTESnippetText::Own);
// One snippet dict; a pair that cannot be read is skipped.
TTextExpRec ReadTextExpanderSnippet(const vdk::TPlistElement& dict, TTESnippetText kind = TTESnippetText::Own);

// Where the snippets go: per group the indexes of its snippets in order, then
// the snippets no group took, in file order. A snippet two groups list goes to
// the first; an unknown UUID places nothing.
struct TTEPlacement {
    QList<QList<int>> Groups;
    QList<int> TopLevel;
};
TTEPlacement PlaceSnippets(const TTEDocument& document);

// The file's bytes: UTF-8 with a byte-order mark, the fixed header, Header, the
// groups with their snippet UUIDs, the snippets, the footer.
QByteArray WriteTextExpanderDocument(const TTEDocument& document);

} // namespace vdkte
