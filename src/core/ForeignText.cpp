/*
 * Decodes bytes of unknown encoding, splits the text into lines and escapes macro syntax in it.
 * The steps are separate, and a caller chains those it needs, decoding first.
 */
#include "core/ForeignText.h"

#include "core/Ansi.h"

#include <QStringDecoder>

namespace vdk {

QString DecodeForeignText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(bytes.at(0) == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decode(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    }
    // Strict validity decides: one malformed sequence sends the whole input to the Windows-1252
    // fallback, so the two encodings are not mixed in one text.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return AnsiToText(bytes);
}

QStringList SplitForeignLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a\r\nb" gives
        // two lines, "a\n\nb" three.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

QString Escape(const QString& text, bool closers)
{
    static const QString escape = QStringLiteral("\\\\\\");
    // Most texts hold nothing to escape: they are shared, not copied.
    if (!text.contains(QStringLiteral("{#")) && !(closers && text.contains(QLatin1Char('}'))))
        return text;
    QString out;
    out.reserve(text.size());
    // With closers set, "{#x}" gets the escape before "{" and before "}"; a "{" without a "#"
    // after it is copied unchanged.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((closers && c == QLatin1Char('}'))
            || (c == QLatin1Char('{') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('#')))
            out += escape;
        out += c;
    }
    return out;
}

} // namespace

QString EscapeMacroSyntax(const QString& text)
{
    return Escape(text, true);
}

QString EscapeMacroStarts(const QString& text)
{
    return Escape(text, false);
}

} // namespace vdk
