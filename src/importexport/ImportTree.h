// What a reader of another program's file makes: folders and phrases in the
// order the file holds them, with the option elements of the phrase document
// they become. One writer turns them into that document, which the library's
// own node readers then parse into the receiving folder, so every format ends
// in the same nodes a phrase file would give.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

struct TImportNode {
    bool IsFolder = false;
    QString Description;
    QString Text;      // plain text of a phrase, macro syntax as it is to run
    QString Rtf;       // rich text of a phrase, when it has one
    QString Autotext;  // alternatives joined by "|"
    // Further elements with their raw values ("amodeleft" "2", "shortcut" "16449").
    QList<QPair<QString, QString>> Options;
    QList<TImportNode> Children;

    static TImportNode Folder(const QString& description) { return {true, description, {}, {}, {}, {}, {}}; }
    static TImportNode Phrase(const QString& description, const QString& text, const QString& autotext = {})
    {
        return {false, description, text, {}, autotext, {}, {}};
    }
    QString Option(const QString& name) const;
};

using TImportNodes = QList<TImportNode>;

// The phrase document of the nodes: the declaration, "phrases", "min_ver" of
// this program's format, the nodes, the end tag.
QString ImportDocument(const TImportNodes& nodes);
// Phrases below the nodes, folders not counted.
int CountImportPhrases(const TImportNodes& nodes);

// A description taken from a text: its first maxLength characters, control
// characters as blanks, the ends trimmed.
QString DescriptionFromText(const QString& text, int maxLength);
