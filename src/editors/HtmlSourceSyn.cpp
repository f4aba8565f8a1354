/*
 * Cuts a line of HTML into typed spans with a small state machine and colours them in a text
 * document. highlightBlock starts from the state stored with the previous block, lets ScanHtmlLine
 * carry it through the line and stores the result on the current block. When that stored state
 * changes, Qt highlights the next block again, so opening a comment recolours the lines below it.
 * Plain text gets no span and keeps the default look.
 */
#include "editors/HtmlSourceSyn.h"

#include <QTextCharFormat>

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_' || c == u'.';
}

} // namespace

std::vector<THtmlSpan> ScanHtmlLine(const QString& line, int& state)
{
    std::vector<THtmlSpan> spans;
    const int n = int(line.size());
    const auto add = [&](int start, int end, THtmlToken kind) {
        if (end > start)
            spans.push_back({start, end - start, kind});
    };
    // The end of a quoted value from `from` on, its closing quote included; the
    // line's end when it goes on past it.
    const auto quoted = [&](int from, QChar quote) {
        const int close = int(line.indexOf(quote, from));
        // Sets the scan state as well as finding the end: an unclosed value is remembered by its
        // quote kind, a closed one leads back into the tag.
        state = close < 0 ? (quote == u'"' ? hsDoubleQuote : hsSingleQuote) : hsTag;
        return close < 0 ? n : close + 1;
    };
    int i = 0;
    // Each pass moves i forward by at least one character, which is what ends the loop. An empty
    // line skips it and hands the state on unchanged.
    while (i < n) {
        switch (state) {
        case hsComment: {
            const int close = int(line.indexOf(QLatin1String("-->"), i));
            const int end = close < 0 ? n : close + 3;
            add(i, end, THtmlToken::Comment);
            state = close < 0 ? hsComment : hsText;
            i = end;
            break;
        }
        case hsDoubleQuote:
        case hsSingleQuote: {
            const int end = quoted(i, state == hsDoubleQuote ? u'"' : u'\'');
            add(i, end, THtmlToken::Value);
            i = end;
            break;
        }
        case hsTag: {
            const QChar c = line.at(i);
            if (c.isSpace() || c == u'=') {
                ++i;
            } else if (c == u'>' || QStringView(line).mid(i, 2) == u"/>") {
                const int end = i + (c == u'>' ? 1 : 2);
                add(i, end, THtmlToken::Tag);
                state = hsText;
                i = end;
            } else if (c == u'"' || c == u'\'') {
                const int end = quoted(i + 1, c);
                add(i, end, THtmlToken::Value);
                i = end;
            } else {
                // A name, or an unquoted value right after its "=".
                const bool value = i > 0 && line.at(i - 1) == u'=';
                int end = i;
                // A slash ends a name but belongs to an unquoted value: href=/a/b stays in one
                // piece, while in disabled/> the name stops so that "/>" can close the tag.
                while (end < n && !line.at(end).isSpace() && line.at(end) != u'>' && line.at(end) != u'='
                       && (value || line.at(end) != u'/'))
                    ++end;
                // A slash not followed by ">" matches nothing above and leaves end at i; taking
                // one character keeps the scan moving.
                end = qMax(end, i + 1);
                add(i, end, value ? THtmlToken::Value : THtmlToken::Attribute);
                i = end;
            }
            break;
        }
        default: {
            const QChar c = line.at(i);
            if (QStringView(line).mid(i, 4) == u"<!--") {
                // The search starts behind the opening mark so that its own dashes cannot close
                // it: in "<!-->" a search from i would find "-->" at offset 2.
                const int close = int(line.indexOf(QLatin1String("-->"), i + 4));
                const int end = close < 0 ? n : close + 3;
                add(i, end, THtmlToken::Comment);
                state = close < 0 ? hsComment : hsText;
                i = end;
            } else if (c == u'<' && i + 1 < n
                       && (line.at(i + 1).isLetter() || QStringView(u"/!?").contains(line.at(i + 1)))) {
                int end = i + 1;
                if (!line.at(end).isLetter())
                    ++end;
                while (end < n && isNameChar(line.at(end)))
                    ++end;
                add(i, end, THtmlToken::Tag);
                state = hsTag;
                i = end;
            } else if (c == u'&') {
                int end = i + 1;
                // Takes up to 10 characters after the "&" and then needs a semicolon: "&nbsp;"
                // stops at end = 5 and gives a span of 6. Otherwise just the "&" is passed over as
                // text.
                while (end < n && end - i <= 10 && (line.at(end).isLetterOrNumber() || line.at(end) == u'#'))
                    ++end;
                if (end < n && end > i + 1 && line.at(end) == u';') {
                    add(i, end + 1, THtmlToken::Entity);
                    i = end + 1;
                } else {
                    ++i;
                }
            } else {
                ++i;
            }
        }
        }
    }
    return spans;
}

THtmlSourceSyn::THtmlSourceSyn(QTextDocument* document) : QSyntaxHighlighter(document) {}

void THtmlSourceSyn::highlightBlock(const QString& text)
{
    // Indexed by the token kind, so the order here must follow THtmlToken.
    static const QTextCharFormat formats[] = {
        [] {
            QTextCharFormat f;
            f.setForeground(QColor(0, 0, 128));
            f.setFontWeight(QFont::Bold);
            return f;
        }(),
        [] {
            QTextCharFormat f;
            f.setForeground(QColor(128, 0, 0));
            return f;
        }(),
        [] {
            QTextCharFormat f;
            f.setForeground(QColor(0, 0, 255));
            return f;
        }(),
        [] {
            QTextCharFormat f;
            f.setForeground(QColor(0, 128, 0));
            f.setFontItalic(true);
            return f;
        }(),
        [] {
            QTextCharFormat f;
            f.setForeground(QColor(128, 0, 128));
            return f;
        }(),
    };
    // Qt reports -1 before the first block, which becomes hsText.
    int state = qMax(previousBlockState(), 0);
    for (const THtmlSpan& span : ScanHtmlLine(text, state))
        setFormat(span.Start, span.Length, formats[int(span.Kind)]);
    setCurrentBlockState(state);
}
