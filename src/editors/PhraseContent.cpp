/*
 * Holds the rules of phrase editing as functions on plain values, so that the frame asks here and
 * acts on the answer. ShownPage picks the page from the stored mode and the kinds of content
 * present, and the caption and menu functions work from that page number. The conversions deal
 * with two forms of text: lines ended by CR LF as stored, and single line feeds as an editor gives
 * them. The macro functions scan the text around a caret and keep no state.
 */
#include "editors/PhraseContent.h"

#include "platform/DocumentConverter.h"

#include "controls/ControlTexts.h"
#include "controls/DialogRules.h"
#include "core/Ansi.h"
#include "core/TextHelpers.h"
#include "richtext/RichTextConvert.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>

namespace vdkphrase {

int ShownPage(const TContentFacts& facts, bool showHTMLSource)
{
    int mode = facts.StoredMode;
    // A mode outside 0 to 5, such as 255, is replaced by one chosen from the content; with HTML
    // and RTF both present the result is pgHTML.
    if (mode < 0 || mode > pgHTMLSource) {
        if (facts.HasDocument)
            mode = pgDocument;
        else if (facts.HasHTML)
            mode = pgHTML;
        else if (facts.HasRich)
            mode = pgRich;
        else if (facts.HasPicture)
            mode = pgPicture;
        else
            mode = pgPlain;
    }
    // A stored document mode without a document would open an empty page, so plain text is shown
    // instead.
    if (mode == pgDocument && !facts.HasDocument)
        mode = pgPlain;
    // Folding the source page into HTML first leaves showHTMLSource to decide alone which of the
    // two opens.
    if (mode == pgHTMLSource)
        mode = pgHTML;
    if (mode == pgHTML && showHTMLSource)
        mode = pgHTMLSource;
    return mode;
}

int PageCaptionId(int page, const TContentFacts& facts)
{
    switch (page) {
    case pgPlain: return 151;
    case pgHTML:
    case pgHTMLSource: return 158;
    case pgDocument: return 155;
    default: return facts.HasPicture && !facts.HasRich ? 153 : 152;
    }
}

namespace {

QString LinkedFile(const QString& text, QLatin1String opening)
{
    if (!text.startsWith(opening, Qt::CaseInsensitive) || !text.endsWith(u'}'))
        return QString();
    const QString name = text.mid(opening.size(), text.size() - opening.size() - 1).trimmed();
    // The name has to be an existing file, not a folder, so a half-typed link counts as no link.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return QString();
    return name;
}

} // namespace

QString GetLinkedImageFile(const QString& text)
{
    return LinkedFile(text, QLatin1String("{#imgfile "));
}

QString GetLinkedTextFile(const QString& text)
{
    return LinkedFile(text, QLatin1String("{#textfile "));
}

bool IsWordDocument(const QByteArray& bytes)
{
    return vdk::SniffDocument(bytes) != vdk::TDocKind::None;
}

QString GetLinkedWordFile(const QString& text)
{
    return LinkedFile(text, QLatin1String("{#wordfile "));
}

QString CountLabelText(const QString& caption, int countMode, const QString& text)
{
    if (countMode != 1 && countMode != 2)
        return caption;
    const int chars = countMode == 1 ? int(text.size()) : vdk::CountNonSpaceChars(text);
    if (chars <= 0)
        return caption;
    // Modes 1 and 2 select texts 2995 and 2996.
    return caption
           + vdkctl::FormatText(vdkctl::TranslateStr(2994 + countMode),
                                {QString::number(vdk::CountWords(text)), QString::number(chars)});
}

QString PlainTextToStoredRtf(const QString& plain)
{
    QTextDocument doc;
    QString text = plain;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Without this the closing line break would become an extra empty paragraph.
    if (text.endsWith(u'\n'))
        text.chop(1);
    doc.setPlainText(text);
    return vdk::RemoveRTFLastPar(vdk::rtf::RichViewToRTF(doc));
}

QString PlainTextToStoredHtml(const QString& plain)
{
    QString text = plain;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    // Escaping comes before the breaks are put in, or the break tags would be escaped as well.
    QString body = text.toHtmlEscaped();
    body.replace(QLatin1String("\n"), QLatin1String("<br>\r\n"));
    return vdk::UTF8BytesStr(
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                       "<body>%1</body></html>")
            .arg(body));
}

QString StoredHtmlToText(const QString& stored)
{
    if (std::optional<QByteArray> bytes = vdk::TextToAnsiExact(stored)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(*bytes);
        // Bytes that are not valid UTF-8 show that the text was not in the stored form, so it is
        // returned unchanged.
        if (!decoder.hasError())
            return decoded;
    }
    return stored;
}

QString LinesWithCRLF(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString lines = text;
    // CR LF is reduced to LF first; otherwise the last step would turn it into CR CR LF.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!lines.endsWith(u'\n'))
        lines += u'\n';
    lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return lines;
}

QString CleanPlainText(const QString& text)
{
    // One break at most goes: "a" followed by two line feeds keeps one of them.
    if (text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    if (text.endsWith(u'\n'))
        return text.left(text.size() - 1);
    return text;
}

TPhraseMenuState PhraseMenuState(int mode, bool editable, bool configurable, bool snippet)
{
    TPhraseMenuState s;
    const bool any = mode >= 0;
    s.Format = any && mode != pgPicture && editable;
    s.FormatPlain = mode != pgPlain;
    s.FormatRTF = mode != pgRich;
    s.FormatHTML = mode != pgHTML && mode != pgHTMLSource && !snippet;
    s.FormatWord = mode != pgDocument && !snippet;
    s.Gutter = (mode == pgPlain || mode == pgHTMLSource) && configurable;
    s.Syntax = mode == pgPlain && configurable;
    s.Chars = s.Wrap = (mode == pgPlain || mode == pgRich || mode == pgHTMLSource) && configurable;
    s.ViewFont = mode == pgPlain && configurable;
    s.ViewSource = (mode == pgHTML || mode == pgHTMLSource) && configurable;
    s.ViewWord = mode == pgDocument && configurable;
    switch (mode) {
    case pgPlain:
        s.MacroKinds = 1;
        s.Macro = editable && !snippet;
        break;
    case pgRich:
        s.MacroKinds = 2;
        s.Macro = s.InsImg = editable && !snippet;
        // A snippet in rich text still takes links and lines, but no macros or pictures.
        s.InsLink = s.InsLine = editable;
        break;
    case pgHTML:
        s.MacroKinds = 2;
        s.Macro = s.InsImg = s.InsLink = s.InsLine = editable;
        break;
    default:
        break;
    }
    return s;
}

int CountMacroNesting(const QString& text, bool countUnmatched)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'{' && i + 1 < text.size() && text.at(i + 1) == u'#') {
            ++count;
            ++i;
        } else if (text.at(i) == u'}' && (count > 0 || countUnmatched)) {
            --count;
        }
    }
    return count;
}

bool NeedsClosingBrace(const QString& text, int caret)
{
    if (text.isEmpty() || caret <= 0 || caret > text.size() || text.at(caret - 1) != u'{')
        return false;
    // The text before the caret gives the macros still open, the text after it the braces to
    // spare. "{" alone gives 0 + 0 and wants a brace; "{}" with the caret between gives 0 - 1 and
    // does not.
    return CountMacroNesting(text.left(caret), false) + CountMacroNesting(text.mid(caret), true) >= 0;
}

namespace {

bool OptionAt(const QString& text, int q, std::initializer_list<QLatin1String> keys)
{
    // Walks back from q, looking for a key that ends just before position a. In "{#insert x" the x
    // is position 10 and the 9 characters before it match; a "}" or CR met first ends the search.
    for (int a = qMin(q, int(text.size())); a >= 1; --a) {
        const QChar c = text.at(a - 1);
        if (c == u'}' || c == u'\r')
            return false;
        for (const QLatin1String& k : keys) {
            const int len = int(k.size());
            if (a - len >= 1 && QStringView(text).mid(a - 1 - len, len).compare(k, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

bool IsInsertOptionAt(const QString& text, int q)
{
    return OptionAt(text, q,
                    {QLatin1String("{#insert "), QLatin1String(" -autotext "), QLatin1String(" -folder "),
                     QLatin1String(" -yes "), QLatin1String(" -no ")});
}

bool IsPathOptionAt(const QString& text, int q)
{
    return OptionAt(text, q,
                    {QLatin1String(" -file "), QLatin1String(" -workdir "), QLatin1String("{#insertfile "),
                     QLatin1String("{#url "), QLatin1String("{#open "), QLatin1String("{#openfolder "),
                     QLatin1String("{#run "), QLatin1String("{#dictionary ")});
}

QString PathOfOptionValue(const QString& value)
{
    QString path = value;
    // Quotes go first, because the prefix may stand inside them: a quoted /select,C:\a is freed of
    // its quotes and then loses the 8 characters of "/select,".
    const qsizetype q1 = path.indexOf(u'"');
    if (q1 >= 0)
        path = path.mid(q1 + 1);
    const qsizetype q2 = path.indexOf(u'"');
    if (q2 >= 0)
        path = path.left(q2);
    const qsizetype select = path.indexOf(QLatin1String("/select,"), 0, Qt::CaseInsensitive);
    if (select >= 0)
        path = path.mid(select + 8);
    return path.trimmed();
}

int StepFontSize(int size, TFontStep step)
{
    switch (step) {
    // 70 still grows to 72 and 71 stays; 6 still shrinks to 4 and 5 stays.
    case TFontStep::Bigger: return size > 70 ? size : size + 2;
    case TFontStep::Smaller: return size < 6 ? size : size - 2;
    case TFontStep::Default: break;
    }
    return DefaultPlainFontSize;
}

} // namespace vdkphrase
