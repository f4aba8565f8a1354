// Colours the HTML source page of the phrase editor: tags, attribute names,
// values, comments and character references, so that the markup reads at a
// glance next to the text it formats.
#pragma once

#include <QSyntaxHighlighter>

#include <vector>

enum class THtmlToken { Tag, Attribute, Value, Comment, Entity };

struct THtmlSpan {
    int Start = 0;
    int Length = 0;
    THtmlToken Kind = THtmlToken::Tag;
};

// What a line leaves open for the next one.
enum THtmlScanState { hsText = 0, hsTag = 1, hsComment = 2, hsDoubleQuote = 3, hsSingleQuote = 4 };

// The coloured spans of one line; state comes in from the line before and goes
// out to the next, so that comments, tags and quoted values may span lines.
std::vector<THtmlSpan> ScanHtmlLine(const QString& line, int& state);

class THtmlSourceSyn : public QSyntaxHighlighter {
public:
    explicit THtmlSourceSyn(QTextDocument* document = nullptr);

protected:
    void highlightBlock(const QString& text) override;
};
