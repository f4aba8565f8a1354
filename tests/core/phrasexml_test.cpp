/*
 * Pins down how phrase documents are written, decoded and read back, including the exact error
 * texts and positions. Values are written as Base64 or escaped text inside simple tags; the reader
 * turns bytes into text by their byte order mark, then calls a tag handler at the start of an
 * element and a data handler at its end. Handlers can redirect, cancel or fail, and the tests fix
 * what the parse does in each case. The plain-output and cancel switches are global, so a test
 * that sets one must leave it as the next test expects it.
 */
#include "core/AnsiXMLReader.h"
#include "core/Exception.h"
#include "core/PhraseXMLReader.h"
#include "core/PhraseXMLWriter.h"

#include <QBuffer>
#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/mman.h>
#include <unistd.h>

// Readable failure output for texts.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toUtf8().replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

namespace {

// Records every event as one line: "+name" for a start tag, "name=text" for a data call.
struct TEventLog {
    // Events in the order they arrived; both handlers append here, so a single list shows how
    // start tags and data calls interleave.
    QStringList events;
    // The handler captures this, so the log must outlive the parse that uses it.
    TXMLTagEvent tagEvent() { return [this](PXMLTag tag) { events << QLatin1Char('+') + tag->Name; }; }
    TXMLDataEvent dataEvent()
    {
        return [this](const QString& name, const QString& text) { events << name + QLatin1Char('=') + text; };
    }
    QString joined() const { return events.join(QLatin1Char(' ')); }
};

QString ParseToLog(const QString& text)
{
    TEventLog log;
    // A throwing data handler would only be counted, not raised, so the count is checked here to
    // keep such a failure from going unnoticed.
    const TXMLParseResult result = ParseXMLText(text, log.tagEvent(), log.dataEvent());
    EXPECT_EQ(result.HandlerErrors, 0);
    return log.joined();
}

// Encodes text as a document with its byte order mark. Any kind other than "utf8" and "utf16le" is
// written as big-endian UTF-16.
QByteArray WithBom(const QString& text, const char* encoding)
{
    const QByteArray kind(encoding);
    if (kind == "utf8")
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray bytes = kind == "utf16le" ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Works on UTF-16 units, not characters: a surrogate pair passes through as two units, and a
    // lone half is kept, which lets tests build invalid documents.
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        if (kind == "utf16le")
            bytes.append(lo).append(hi);
        else
            bytes.append(hi).append(lo);
    }
    return bytes;
}

// The data calls of a byte stream, by element name.
QMap<QString, QString> ParseBytes(const QByteArray& bytes)
{
    QMap<QString, QString> values;
    QBuffer buffer;
    buffer.setData(bytes);
    // The stream must be open before it is parsed; an unopened one raises an error.
    buffer.open(QIODevice::ReadOnly);
    const TXMLParseResult result = ParseXMLStream(buffer, nullptr, [&](const QString& name, const QString& text) {
        // A later element with the same name replaces the earlier value, so documents read this
        // way need distinct names.
        values[name] = text;
    });
    EXPECT_EQ(result.HandlerErrors, 0);
    return values;
}

// Returns the parse error's message, or a null string if the document is accepted. The position is
// written only on an error, so a caller's preset value reveals that none was raised.
QString ErrorOf(const QString& text, qint64* position = nullptr)
{
    try {
        (void)ParseXMLText(text, nullptr, nullptr);
    } catch (const EVdkXMLError& e) {
        if (position)
            *position = e.Position();
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(PhraseXMLWriter, WritesTheElementForms)
{
    // withValue asks for the start tag and value, close for the end tag. An empty value without
    // close still ends the line, so children can follow, whereas "abc" without close leaves the
    // line open; with neither flag nothing is written.
    struct Case { const char16_t* tag; const char16_t* value; bool withValue, close, encode; const char16_t* expected; };
    const Case cases[] = {
        {u"name", u"Grüße", true, true, true, u"<name>R3LDvMOfZQ==</name>\r\n"},
        {u"id", u"42", true, true, false, u"<id>42</id>\r\n"},
        {u"phrase", u"", true, false, false, u"<phrase>\r\n"},
        {u"phrase", u"", false, true, false, u"</phrase>\r\n"},
        {u"pwd", u"", true, true, true, u"<pwd></pwd>\r\n"},
        {u"text", u"abc", true, false, true, u"<text>YWJj"},
        {u"text", u"abc", false, false, true, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteXMLTag(QString::fromUtf16(c.tag), QString::fromUtf16(c.value), c.withValue, c.close, c.encode),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.expected).toStdString();
    }
}

TEST(PhraseXMLWriter, PlainModeEscapesInsteadOfEncoding)
{
    // The switch is global and affects later calls to WriteXMLTag, so it has to be turned off
    // again before the test ends.
    XMLPlain = true;
    EXPECT_EQ(WriteXMLTag("text", "a<b & c", true, true, true), "<text>a&lt;b &amp; c</text>\r\n");
    EXPECT_EQ(WriteXMLTag("id", "a<b", true, true, false), "<id>a<b</id>\r\n"); // raw stays raw
    // XMLPlain and PlainXMLValues reach the same switch: clearing it through one name is seen
    // through the other, and values are Base64 again.
    PlainXMLValues = false;
    EXPECT_FALSE(XMLPlain);
    EXPECT_EQ(WriteXMLTag("text", "a<b & c", true, true, true), "<text>YTxiICYgYw==</text>\r\n");
}

TEST(PhraseXMLWriter, BreaksBase64LinesAfter76Characters)
{
    const QString line76(76, QLatin1Char('Q'));
    const QString text120(120, QLatin1Char('A')); // 120 UTF-8 bytes -> 160 Base64 characters
    const QString encoded = EncodeXMLValue(text120);
    const QStringList lines = encoded.split(QStringLiteral("\r\n"));
    // 160 characters split into 76, 76 and 8, and a short last line gets no line end, otherwise a
    // fourth, empty piece would appear. The assertion stops the test before the indexing below
    // could run past the list.
    ASSERT_EQ(lines.size(), 3) << encoded.toStdString();
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1].size(), 76);
    EXPECT_EQ(lines[2].size(), 8);
    // 57 bytes give exactly 76 characters: the line end is still written.
    EXPECT_TRUE(EncodeXMLValue(QByteArray(57, 'x')).endsWith(QStringLiteral("\r\n")));
    // 57 bytes are 19 groups of three, so 76 characters, plus two for CR LF.
    EXPECT_EQ(EncodeXMLValue(QByteArray(57, 'x')).size(), 78);
    EXPECT_EQ(EncodeXMLValue(QByteArray()), QString());
    // The decoder has to skip the line breaks that the encoder put in.
    EXPECT_EQ(DecodeXMLValue(encoded), text120);
}

TEST(PhraseXMLWriter, DecodeSkipsWhatIsNotBase64)
{
    struct Case { const char* encoded; const char16_t* decoded; };
    const Case cases[] = {
        {"R3LD\r\nvMOf\nZQ==", u"Grüße"},
        {" R3LDvMOfZQ== \t", u"Grüße"},
        {"R3L\r\nDvM\nOfZQ==", u"Grüße"},  // breaks inside groups of four
        {"R3LDv\xFCMOfZQ==", u"Grüße"},     // a character beyond ASCII is skipped as well
        {"R3LDvMOfZQ", u"Grüße"},      // padding missing
        {"YWJj=ZGVm", u"abc"},         // "=" ends the data
        {"Y", u""},                    // a lone character carries no byte
        {"", u""},
        {"@@@", u""},
    };
    // Latin-1 turns the byte FC into the character U+00FC, so the decoder is handed a real
    // non-ASCII character to skip.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeXMLValue(QString::fromLatin1(c.encoded)), QString::fromUtf16(c.decoded)) << c.encoded;
}

TEST(PhraseXMLWriter, EscapesAndUnescapesTheFiveEntities)
{
    struct Case { const char16_t* text; const char16_t* escaped; };
    const Case cases[] = {
        {u"a<b & c", u"a&lt;b &amp; c"},
        {u"\"x\" 'y' >", u"&quot;x&quot; &apos;y&apos; &gt;"},
        {u"&lt;", u"&amp;lt;"},
        {u"plain", u"plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXMLText(QString::fromUtf16(c.text)), QString::fromUtf16(c.escaped));
        // Unescaping must go through the text once: "&amp;lt;" becomes "&lt;", and a second look
        // at the result would wrongly turn it into "<".
        EXPECT_EQ(UnescapeXMLText(QString::fromUtf16(c.escaped)), QString::fromUtf16(c.text));
    }
    // Anything but the five known entities stays as it is: unknown names, bare ampersands, a
    // missing semicolon and numeric references.
    for (const char* kept : {"a &nbsp; b", "AT&T", "trailing &", "&amp", "&#10;"})
        EXPECT_EQ(UnescapeXMLText(QString::fromLatin1(kept)), QString::fromLatin1(kept)) << kept;
}

TEST(PhraseXMLReader, RoundTripsEveryTextThroughEveryEncoding)
{
    // Base64 is what carries these texts through: markup, control characters, a NUL and lone line
    // breaks would not survive as raw element text. The 300 characters also force wrapped lines,
    // which the decoder has to join again.
    const QString texts[] = {
        QString::fromUtf16(u"Grüße"),
        QStringLiteral("]]> <tag> &amp; \"'"),
        QString::fromUtf16(u"emoji \U0001F600 and \U00010348, CJK 漢字"),
        QString::fromUtf16(u"control \u0001\u0002\u001F tab\t nul") + QChar(0) + QStringLiteral("end"),
        QStringLiteral("lines\nLF\r\nCRLF\rCR\n"),
        QString(300, QLatin1Char('x')),
        QString::fromUtf16(u"\uFEFF leading BOM character"),
    };
    // The declaration names UTF-8 in the UTF-16 runs too, yet those must decode correctly: the
    // byte order mark decides, not the declaration.
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n");
    for (int i = 0; i < int(std::size(texts)); ++i)
        doc += WriteXMLTag(QStringLiteral("t%1").arg(i), texts[i], true, true, true);
    doc += WriteXMLTag(QStringLiteral("phrases"), QString(), false, true);

    for (const char* encoding : {"utf8", "utf16le", "utf16be"}) {
        const QMap<QString, QString> values = ParseBytes(WithBom(doc, encoding));
        for (int i = 0; i < int(std::size(texts)); ++i)
            EXPECT_EQ(DecodeXMLValue(values.value(QStringLiteral("t%1").arg(i))), texts[i]) << encoding << " text " << i;
    }
}

TEST(PhraseXMLReader, ReadsBytesWithoutAMarkAsWindows1252)
{
    // Byte 80 is the euro sign in Windows-1252, unlike in Latin-1. Byte 81 has no character
    // assigned there and comes through as U+0081.
    const QMap<QString, QString> values = ParseBytes(QByteArray("<a>\x80 \xE9 \x81</a>"));
    EXPECT_EQ(values.value("a"), QString::fromUtf16(u"€ é \u0081"));
}

TEST(PhraseXMLReader, ReportsEventsInDocumentOrder)
{
    // A start event comes before the element's children and its data call after them. Text ahead
    // of a child is not part of the parent's data: in the second case <a> reports just the line
    // break after </b>.
    struct Case { const char* doc; const char* events; };
    const Case cases[] = {
        {"<a><b></b></a>", "+a +b b= a="},
        {"<a>\r\n<b>x</b>\r\n</a>", "+a +b b=x a=\r\n"},
        {"<a>one\ntwo</a>", "+a a=one\r\ntwo"},                  // lines are joined by CR LF
        {"<a><e/><f x=\"1\"/></a>", "+a +e e= +f f= a="},          // empty elements
        {"<a x=\"1\" y=\"2\">v</a>", "+a a=v"},                      // attributes are ignored
        {"<a><!-- note --></a>", "+a +!- !-= a="},                   // comments are empty elements
        {"<a>1 < 2\n</a>", "+a a=1 < 2\r\n"},                        // a "<" without ">" on its line is text
        {"<a>x<b\n>y</a>", "+a a=x<b\r\n>y"},                        // a tag never spans lines
        {"<?xml version=\"1.0\"?>\r\n<a>v</a>\r\n", "+xml +a a=v"},    // the declaration swallows the rest
        {"<?xml version=\"1.0\"?>\r\n<phrases shortcut=\"x\" y=\"z\">\r\n<a>v</a>\r\n</phrases>",
         "+xml +phrases +a a=v phrases=\r\n"},
        {"<a>\r\n<phrases shortcut=\"x\"></phrases></a>", "+a +phrases phrases= a="}, // line 2 loses its attributes
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseToLog(QString::fromUtf8(c.doc)), QString::fromUtf8(c.events)) << c.doc;
}

TEST(PhraseXMLReader, StartHandlerCanRedirectOrSkipASubtree)
{
    QStringList outer, inner;
    // The handler given to the parse serves elements for which no start handler has set another
    // one.
    auto outerData = [&](const QString& name, const QString& text) { outer << name + '=' + text; };
    auto innerData = [&](const QString& name, const QString& text) { inner << name + '=' + text; };
    auto onTag = [&](PXMLTag tag) {
        // With both handlers cleared, neither <x> nor the end of <skip> itself is reported.
        if (tag->Name == u"skip") {
            tag->TagEvent = nullptr;
            tag->DataEvent = nullptr;
        } else if (tag->Name == u"folder") {
            tag->DataEvent = innerData; // serves the folder's children and its own end
        }
    };
    (void)ParseXMLText("<r><skip><x>1</x></skip><folder><y>2</y></folder><z>3</z></r>", onTag, outerData);
    // The changes end with their element: <z> and <r> are back with the original handler, though
    // <folder> had replaced it in between.
    EXPECT_EQ(outer.join(' '), "z=3 r=");
    EXPECT_EQ(inner.join(' '), "y=2 folder=");
}

TEST(PhraseXMLReader, CancelStopsQuietlyAndIsClearedByTheNextParse)
{
    QStringList seen;
    auto onData = [&](const QString& name, const QString&) {
        seen << name;
        // LoadAborted and XMLCancel name the same flag, which is set here from inside a data call
        // and read below under the other name.
        if (name == u"stop")
            LoadAborted = true;
    };
    // Truncated after the stop: no error, since the parse was cancelled.
    (void)ParseXMLText("<r><a/><stop/><b/>\n<c>", nullptr, onData);
    EXPECT_EQ(seen.join(' '), "a stop");
    // The flag stays set after the parse returns, so the caller can tell a cancelled document from
    // a finished one; the next parse clears it at its start.
    EXPECT_TRUE(XMLCancel);
    seen.clear();
    (void)ParseXMLText("<r><a/></r>", nullptr, onData);
    EXPECT_EQ(seen.join(' '), "a r");
    EXPECT_FALSE(XMLCancel);
}

TEST(PhraseXMLReader, DataHandlerErrorsAreCountedNotFatal)
{
    QStringList seen;
    auto onData = [&](const QString& name, const QString& text) {
        // An exception from a data handler costs only that element's data: the parse goes on with
        // the next element, and <ok> and <r> still arrive.
        if (name == u"bad")
            throw EVdkDataError("cannot decode");
        seen << name + '=' + text;
    };
    const TXMLParseResult result = ParseXMLText("<r>\r\n<bad>x</bad>\r\n<bad/>\r\n<ok>1</ok>\r\n</r>", nullptr, onData);
    EXPECT_EQ(seen.join(' '), "ok=1 r=\r\n");
    // Both <bad> elements are counted, but only the first one's message is kept, with the element
    // name and line put in front.
    EXPECT_EQ(result.HandlerErrors, 2);
    EXPECT_EQ(result.FirstHandlerError, "<bad> on line 2: cannot decode");
}

// Handlers may keep the texts they are given, all or some, as they are: each
// kept text stays what it was while later elements are read, whatever their
// lengths and line breaks.
TEST(PhraseXMLReader, TextsKeptByHandlersStayIntact)
{
    // Long, short, multi-line and empty texts alternate, so a text buffer reused between elements
    // would overwrite what a handler had kept from an earlier one.
    const QString document = QStringLiteral(
        "<r>\r\n<a>a long first text of the document</a>\r\n<b>xy</b>\r\n<c>line one\r\nline two</c>\r\n"
        "<d>lone\nbreak</d>\r\n<e></e>\r\n<f>0123456789012345678901234567890123456789</f>\r\n<g>z</g>\r\n</r>");
    // The lone LF in <d> arrives as CR LF, and the last entry is the text of <r> itself, the line
    // break after </g>.
    const QStringList expected{"a long first text of the document", "xy", "line one\r\nline two", "lone\r\nbreak",
                               "", "0123456789012345678901234567890123456789", "z", "\r\n"};
    struct Case {
        const char* what;
        std::function<bool(int)> keep; // which data calls' texts the handler keeps, by number
    };
    // Keeping all, some or none of the texts changes which strings are still shared when the next
    // element is read.
    const Case cases[] = {
        {"every text", [](int) { return true; }},
        {"every other text", [](int i) { return i % 2 == 0; }},
        {"only the first", [](int i) { return i == 0; }},
        {"none", [](int) { return false; }},
    };
    for (const auto& c : cases) {
        QList<QString> kept;
        QStringList copies;
        int calls = 0;
        auto onData = [&](const QString&, const QString& text) {
            if (c.keep(calls))
                kept << text; // shares the handed string, as a member assignment does
            // Building from pointer and length copies the characters at once, so this list records
            // what was handed over even if the shared string changed later.
            copies << QString(text.constData(), text.size());
            // Counts the data calls whether or not the text is kept, so the number matches the
            // index into the expected list.
            ++calls;
        };
        (void)ParseXMLText(document, nullptr, onData);
        EXPECT_EQ(copies, expected) << c.what;
        QStringList expectedKept;
        for (int i = 0; i < expected.size(); ++i)
            if (c.keep(i))
                expectedKept << expected[i];
        // Compared only after the parse has ended, when later elements have had their chance to
        // disturb the kept strings.
        EXPECT_EQ(QStringList(kept), expectedKept) << c.what;
    }
}

// Unlike an error from a data handler, one from a start handler ends the parse and reaches the
// caller with its own type.
TEST(PhraseXMLReader, StartHandlerErrorsReachTheCaller)
{
    auto onTag = [](PXMLTag tag) {
        if (tag->Name == u"b")
            throw EVdkDataError("refused");
    };
    EXPECT_THROW((void)ParseXMLText("<a><b></b></a>", onTag, nullptr), EVdkDataError);
}

TEST(PhraseXMLReader, RaisesOnMalformedOrTruncatedDocuments)
{
    // The position is a zero-based offset into the text. A mismatch points at the end tag, 6 in
    // "<a><b></a>"; a truncated document gives its length, 5 for "<a><b".
    struct Case { const char* doc; const char* message; qint64 position; };
    const Case cases[] = {
        {"<a><b></a>", "XML Parsing Error: mismatched tag.\rExpected: </b>\rFound: </a>\rLine: 1\rColumn: 1", 6},
        {"<a>\r\n<b>xy</a>", "XML Parsing Error: mismatched tag.\rExpected: </b>\rFound: </a>\rLine: 2\rColumn: 3", 10},
        {"</a>", "XML Parsing Error: mismatched tag.\rExpected: </>\rFound: </a>\rLine: 1\rColumn: 1", 0},
        {"<a>\r\n<b>x</b>", "XML Parsing Error: no element found.\rExpected: </a>\rLine: 2\rColumn: 9", 13},
        {"<?xml?>\r\n<a>\r\n<e/>", "XML Parsing Error: no element found.\rExpected: </a>\rLine: 3\rColumn: 5", 18},
        {"<a><b", "XML Parsing Error: no element found.\rExpected: </a>\rLine: 1\rColumn: 6", 5},
        // The innermost open element is named, at any depth below one no handler reads.
        {"<a><b><c></c>", "XML Parsing Error: no element found.\rExpected: </b>\rLine: 1\rColumn: 14", 13},
        {"<a><b><c></b></a>", "XML Parsing Error: mismatched tag.\rExpected: </c>\rFound: </b>\rLine: 1\rColumn: 1", 9},
        // Positions count in the document as given, before the root's attributes are dropped.
        {"<?xml?>\r\n<phrases shortcut=\"1\">\r\n</x>",
         "XML Parsing Error: mismatched tag.\rExpected: </phrases>\rFound: </x>\rLine: 3\rColumn: 3", 33},
    };
    for (const Case& c : cases) {
        // No case expects -2, so a position that was not written shows up as a mismatch.
        qint64 position = -2;
        EXPECT_EQ(ErrorOf(QString::fromUtf8(c.doc), &position), QString::fromUtf8(c.message)) << c.doc;
        EXPECT_EQ(position, c.position) << c.doc;
    }
    // The declaration and nameless elements may stay open.
    for (const char* fine : {"<?xml version=\"1.0\"?>\r\n<a></a>", "<a></a>< x>", "no tags at all", "<a></a>\r\ntrailing"})
        EXPECT_EQ(ErrorOf(QString::fromUtf8(fine)), QString()) << fine;
}

TEST(PhraseXMLReader, RaisesOnBytesThatAreNotTheirEncoding)
{
    // Positions count decoded characters after the mark, not bytes: in the first case "<a>ok"
    // fills 0 to 4, so the cut sequence is at 5. The UTF-16 literals hold NUL bytes and therefore
    // need explicit lengths.
    struct Case { QByteArray bytes; qint64 position; };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF<a>ok\xC3</a>"), 5},         // cut sequence
        {QByteArray("\xEF\xBB\xBF<a>\xC0\xAF</a>"), 3},       // overlong "/"
        {QByteArray("\xEF\xBB\xBF<a>\xED\xA0\x80</a>"), 3},   // encoded surrogate
        {QByteArray("\xEF\xBB\xBF<a>\xF4\x90\x80\x80</a>"), 3}, // above U+10FFFF
        {QByteArray("\xEF\xBB\xBF\n<a>\xFF"), 4},
        {QByteArray("\xFF\xFE<\0a\0>\0x", 9), 3},               // odd length
        {QByteArray("\xFF\xFE<\0a\0\x00\xD8>\0", 10), 2},       // lone high surrogate
        {QByteArray("\xFE\xFF\0<\xDC\x00", 6), 1},              // lone low surrogate
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            (void)ParseXMLStream(buffer, nullptr, nullptr);
            // Without this a decoder that accepted the bytes would pass the test silently.
            ADD_FAILURE() << "no error for " << c.bytes.toHex().toStdString();
        } catch (const EVdkXMLError& e) {
            EXPECT_TRUE(e.Message().startsWith("XML Parsing Error: invalid character encoding.")) << e.what();
            EXPECT_EQ(e.Position(), c.position) << c.bytes.toHex().toStdString();
        }
    }
}

// Long UTF-16 documents are checked for surrogates a block of units at a time:
// a lone half at every place in a word of the block is found, and pairs, also
// across a block's end, and characters next to the surrogate range pass.
TEST(PhraseXMLReader, LongUtf16DocumentsAreCheckedEveryUnit)
{
    // Replaces single units in a long run of "x". Indexes count from the "<" of the start tag, so
    // they equal the positions an error reports.
    const auto document = [](const QList<QPair<int, char16_t>>& units) {
        QString text = QStringLiteral("<a>") + QString(1200, u'x') + QStringLiteral("</a>");
        for (const auto& [at, unit] : units)
            text[at] = QChar(unit);
        QByteArray bytes("\xFF\xFE", 2);
        for (const QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    const auto errorAt = [](const QByteArray& bytes) -> qint64 {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            (void)ParseXMLStream(buffer, nullptr, nullptr);
            // -1 stands for an accepted document, which no real position can be.
            return -1;
        } catch (const EVdkXMLError& e) {
            return e.Position();
        }
    };
    // Modulo four these indexes give 0, 1, 2, 3, 0 and 3, so a lone half takes each place in a
    // group of four units.
    for (int at : {300, 513, 514, 515, 1000, 1199}) {
        EXPECT_EQ(errorAt(document({{at, 0xD801}})), at) << "lone high at " << at;
        EXPECT_EQ(errorAt(document({{at, 0xDC00}})), at) << "lone low at " << at;
    }
    EXPECT_EQ(errorAt(document({{511, 0xD83D}, {512, 0xDE00}})), -1) << "a pair across a block's end";
    // D7FF and E000 lie directly below and above the surrogate range D800 to DFFF, so a test of
    // the high bits that is too coarse would reject them.
    EXPECT_EQ(errorAt(document({{600, 0xD7FF}, {601, 0xE000}, {602, 0xFFFF}, {603, 0x0800}})), -1);
}

// A document written into the buffer in pieces, as an archive entry is
// inflated, becomes the text DecodeXMLDocument makes of its bytes, or raises
// the same error and keeps the bytes.
TEST(PhraseXMLReader, DocumentBufferDecodesAsTheBytesWould)
{
    QString long16 = QStringLiteral("<a>") + QString(5000, u'y') + QStringLiteral("</a>");
    QString lone16 = long16;
    // The lone low half sits far into the text, so the error comes after thousands of good units.
    lone16[4100] = QChar(0xDC00);
    const QByteArray documents[] = {
        WithBom(long16, "utf16le"),
        WithBom(lone16, "utf16le"),
        QByteArray("\xFF\xFE<\0a\0>\0x", 9),          // odd length
        QByteArray("\xFF\xFE", 2),                       // the mark alone
        WithBom(QString::fromUtf16(u"<a>Grüße</a>"), "utf16be"),
        WithBom(QString::fromUtf16(u"<a>Grüße</a>"), "utf8"),
        QByteArray("<a>\x80 \xE9</a>"),                  // no mark: Windows-1252
        QByteArray(),
    };
    for (const QByteArray& bytes : documents) {
        const std::string what = bytes.left(16).toHex().toStdString();
        TXMLDocumentBuffer buffer;
        qsizetype written = 0;
        // Writing in thirds splits units and even the mark: the two bytes of the mark alone arrive
        // in steps of 0, 1 and 2.
        for (const qsizetype part : {bytes.size() / 3, bytes.size() * 2 / 3, bytes.size()}) {
            // The address is taken anew after every resize because the buffer may move; what was
            // written before has to move with it.
            char* at = buffer.Resize(part + 7); // room beyond what is written
            std::memcpy(at + written, bytes.constData() + written, size_t(part - written));
            written = part;
        }
        // Cuts off the seven spare bytes, which would otherwise be decoded as part of the
        // document.
        buffer.Resize(bytes.size());
        EXPECT_EQ(buffer.HasUnicodeMark(), HasUnicodeMark(bytes)) << what;
        qint64 expectedError = -1;
        QString expected;
        try {
            // The one-step decoder sets the standard: its text or its error position is what the
            // buffer must reproduce.
            expected = DecodeXMLDocument(bytes);
        } catch (const EVdkXMLError& e) {
            expectedError = e.Position();
        }
        try {
            const QString text = buffer.TakeText();
            EXPECT_EQ(expectedError, -1) << what;
            EXPECT_EQ(text, expected) << what;
            // Success uses up the bytes, as the text has taken their place, whereas after an error
            // they must still be there unchanged for the caller.
            EXPECT_TRUE(buffer.TakeBytes().isEmpty()) << what;
        } catch (const EVdkXMLError& e) {
            EXPECT_EQ(e.Position(), expectedError) << what;
            EXPECT_EQ(buffer.TakeBytes(), bytes) << what;
        }
    }
}

// A document announced far larger than it is takes address space, not memory:
// the pages become resident only as they are written, the text is read where
// it was written (growing within the announcement moves nothing), and the
// mapping is given back with the buffer.
TEST(PhraseXMLReader, DocumentBufferReservesWithoutTakingMemory)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Counts the bytes of a range that are in memory. mincore needs a page-aligned start and fails
    // on unmapped addresses; -1 reports that to the caller.
    auto residentBytes = [page](const char* at, qint64 length) {
        const qint64 pages = (length + page - 1) / page;
        std::vector<unsigned char> in(size_t(pages), 0);
        if (mincore(const_cast<char*>(at), size_t(length), in.data()) != 0)
            return qint64(-1);
        qint64 n = 0;
        // Only the lowest bit of each entry says whether the page is resident.
        for (unsigned char v : in)
            n += v & 1;
        return n * page;
    };
    QString text;
    for (int i = 0; text.size() < (1 << 20); ++i)
        text += QStringLiteral("<p>phrase %1 of the library</p>\r\n").arg(i);
    text = QStringLiteral("<r>\r\n") + text + QStringLiteral("</r>");
    const QByteArray bytes = WithBom(text, "utf16le"); // about 2 MB
    struct Case {
        const char* what;
        qint64 announced;
    };
    const Case cases[] = {{"announced as it is", bytes.size()},
                          {"announced as 200 MB", qint64(200) << 20},
                          {"not announced", 0}};
    for (const auto& c : cases) {
        TXMLDocumentBuffer buffer;
        if (c.announced > 0)
            buffer.Reserve(c.announced);
        char* start = nullptr;
        qint64 written = 0;
        // The room doubles from 64 KiB and is capped at the document's size, so the last round
        // lands exactly on it and ends the loop.
        for (qint64 room = 1 << 16;; room = std::min<qint64>(room * 2, bytes.size())) {
            char* at = buffer.Resize(room);
            // Within the announced size the buffer must not move. Without an announcement it may,
            // so the start is noted afresh in each round.
            if (c.announced >= bytes.size() && start) {
                EXPECT_EQ(at, start) << c.what;
            }
            start = at;
            std::memcpy(at + written, bytes.constData() + written, size_t(room - written));
            written = room;
            if (room == bytes.size())
                break;
        }
        // Only the 200 MB announcement can show a difference between reserved and used memory:
        // about 2 MB are written, and the limit leaves 4 MiB of slack.
        if (c.announced > bytes.size()) {
            // Huge pages may round what one write makes resident up to 2 MiB.
            const qint64 resident = residentBytes(start, c.announced);
            ASSERT_GE(resident, 0) << c.what;
            EXPECT_LE(resident, bytes.size() + (4 << 20)) << c.what;
        }
        buffer.Decode();
        EXPECT_EQ(buffer.Text(), text) << c.what;
        // The text starts one UTF-16 unit after the buffer does, past the mark, which shows that
        // decoding copied nothing.
        EXPECT_EQ(buffer.Text().utf16(), reinterpret_cast<const char16_t*>(start) + 1) << c.what; // read in place
        TEventLog log;
        EXPECT_EQ(ParseXMLView(buffer.Text(), log.tagEvent(), log.dataEvent()).HandlerErrors, 0);
        // Each phrase gives a start and a data event, and the root adds one pair more: three
        // phrases would make eight events.
        EXPECT_EQ(log.events.size(), 2 * (text.count(QStringLiteral("<p>")) + 1)) << c.what;
    }
}

TEST(PhraseXMLReader, RaisesOnAStreamThatCannotBeRead)
{
    QBuffer closed;
    // The buffer has data but was never opened, so reading fails; that must raise an error rather
    // than pass for an empty document.
    closed.setData("<a></a>");
    EXPECT_THROW((void)ParseXMLStream(closed, nullptr, nullptr), EVdkXMLError);
}

TEST(PhraseXMLReader, SurvivesDeepNesting)
{
    QString doc;
    // A reader that called itself once per level would risk running out of stack at this depth.
    // The open document tests the error path, and with the end tags added the same text must be
    // accepted.
    for (int i = 0; i < 200000; ++i)
        doc += QStringLiteral("<a>");
    EXPECT_TRUE(ErrorOf(doc).startsWith("XML Parsing Error: no element found."));
    for (int i = 0; i < 200000; ++i)
        doc += QStringLiteral("</a>");
    EXPECT_EQ(ErrorOf(doc), QString());
}

TEST(AnsiXMLReader, ReadsTagsWithoutChecksAndDecodesEightEntities)
{
    QStringList events;
    auto onTag = [&](PXMLTagA tag) { events << '+' + QString::fromLatin1(tag->Name); };
    auto onData = [&](const QByteArray& name, const QByteArray& text) {
        // Logged as hex because the decoded text holds a NUL and line breaks; the tail
        // 266e6273703b is "&nbsp;", left undecoded.
        events << QString::fromLatin1(name) + '=' + QString::fromLatin1(text.toHex());
    };
    QBuffer buffer;
    buffer.setData("<?xml?><list><item a=\"1\">&amp;&lt;&gt;&apos;&quot;&#0;&#10;&#13;&nbsp;</x></wrong></list>");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5); // the reader starts from the beginning regardless
    ParseAnsiXMLStream(buffer, onTag, onData);
    // A tag's whole content is its name here, attributes and question marks included, and an end
    // tag closes the innermost element whatever it says: </x> ends the item, </wrong> the list and
    // </list> the declaration.
    EXPECT_EQ(events.join(' '), "+?xml? +list +item a=\"1\" item a=\"1\"=263c3e2722000a0d266e6273703b list= ?xml?=");
}
