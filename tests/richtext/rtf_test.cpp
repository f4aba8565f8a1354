/*
 * Checks the conversions between RTF, HTML, plain text and QTextDocument in both directions. Small
 * helpers flatten a document into comparable values: formatting runs for each block, pictures with
 * their sizes, and raw block text, so that one comparison covers a whole document. The round-trip
 * test builds a document through a cursor, writes it, reads it back and compares the two. The
 * other tests feed literal RTF, well formed or broken, to the reader or the converters and compare
 * the result with tables of expected values. Picture bytes are encoded in memory, so no sample
 * files are needed.
 */
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vdk::rtf;

namespace {

// One run of text with the formatting the tests look at.
struct Run {
    QString text;
    bool bold = false, italic = false, underline = false, strike = false;
    // Holds QTextCharFormat::VerticalAlignment as a number; 0 is normal text.
    int vert = 0;
    // In points, and 0 when the format sets no point size.
    double size = 0;
    QString family;
    // Colours are "#rrggbb" names and stay empty when the format has no such brush, so an unset
    // colour differs from an explicit black.
    QString fg, bg, href, tip;
    // Compares every field, so a field added here also takes part in the merging in Runs() and in
    // the round-trip comparison.
    bool operator==(const Run&) const = default;
};

// Lets GoogleTest print readable runs when a comparison fails. It must stay in the namespace of
// Run, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Run& r)
{
    return os << '"' << r.text.toStdString() << "\" b" << r.bold << " i" << r.italic << " u" << r.underline << " s"
              << r.strike << " v" << r.vert << " size " << r.size << " font " << r.family.toStdString() << " fg "
              << r.fg.toStdString() << " bg " << r.bg.toStdString() << " href " << r.href.toStdString() << " tip "
              << r.tip.toStdString();
}

// Reduces a fragment to the properties under test. Other properties of the format are dropped, so
// a difference in them goes unnoticed by comparisons of runs.
Run RunOf(const QTextFragment& fragment)
{
    const QTextCharFormat f = fragment.charFormat();
    Run r;
    r.text = fragment.text();
    // A threshold rather than equality with Bold, so semi-bold and heavier weights count as bold
    // too.
    r.bold = f.fontWeight() >= QFont::DemiBold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    r.strike = f.fontStrikeOut();
    r.vert = f.verticalAlignment();
    r.size = f.fontPointSize();
    // The families come as a QVariant. An unset property gives an empty list, on which first()
    // must not be called.
    const QStringList families = f.fontFamilies().toStringList();
    r.family = families.isEmpty() ? QString() : families.first();
    // foreground() of a format without the property returns a default brush whose colour is black,
    // so presence has to be tested first or unset text would read as "#000000".
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        r.fg = f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        r.bg = f.background().color().name();
    r.href = f.anchorHref();
    r.tip = f.toolTip();
    return r;
}

// The runs of every block; adjacent runs of equal formatting merged.
std::vector<std::vector<Run>> Runs(const QTextDocument& doc)
{
    // Each block gets an entry, even an empty one, so the outer index equals the block number.
    std::vector<std::vector<Run>> blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        std::vector<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            Run r = RunOf(it.fragment());
            if (!runs.empty()) {
                // Giving a copy of the last run the new text leaves formatting as the one possible
                // difference. Bold "ab" followed by bold "c" compares "c" with "c" and becomes
                // "abc". This keeps the comparison independent of how a document happens to split
                // its fragments.
                Run last = runs.back();
                last.text = r.text;
                if (last == r) {
                    runs.back().text += r.text;
                    continue;
                }
            }
            runs.push_back(r);
        }
        blocks.push_back(runs);
    }
    return blocks;
}

// Reads into the caller's document and returns its address; ownership stays with the caller. A
// failed read marks the test as failed but does not stop it, and the Damaged flag is not looked at
// here.
QTextDocument* Read(const QByteArray& rtf, QTextDocument& doc)
{
    const TRtfReadResult result = ReadRtf(rtf, doc);
    EXPECT_TRUE(result.Ok) << result.Error.toStdString();
    return &doc;
}

// Encodes a one-colour picture of the given pixel size in memory.
QByteArray Png(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same for JPEG. The format is lossy, so the tests compare size and kind of such a picture,
// not its pixels.
QByteArray Jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The document's pictures as (width, height, kind of original bytes).
struct Pic {
    // The size set in the image format, which is the size shown and may differ from the pixel size
    // of the picture.
    double w, h;
    QString kind;
    // True when the document itself holds a non-null QImage under the picture's name.
    bool drawable;
};

std::vector<Pic> Pictures(const QTextDocument& doc)
{
    std::vector<Pic> pics;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat imf = f.toImageFormat();
            // The image format carries just a name; the pixels are a document resource stored
            // under that name as a URL.
            const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(imf.name()));
            pics.push_back({imf.width(), imf.height(), imf.property(PictKindProperty).toString(),
                            res.typeId() == QMetaType::QImage && !res.value<QImage>().isNull()});
        }
    return pics;
}

// The text of every block as the editor holds it (no-break spaces and line
// separators kept), blocks joined by "\n".
QString DocText(const QTextDocument& doc)
{
    // toPlainText() would turn U+00A0 into a space and U+2028 into a newline, hiding characters
    // the tests must tell apart, so the block texts are joined directly.
    QStringList blocks;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n');
}

} // namespace

// Documents made in the editor come back from their RTF with the same text,
// formatting, links, lists and pictures.
TEST(Rtf, RoundTripOfTheFormattingSubset)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    // Each call starts from a fresh Arial 11 format that set() then changes, so bold from one
    // piece cannot leak into the next.
    auto put = [&](const QString& text, auto&& set) {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Arial")});
        f.setFontPointSize(11);
        set(f);
        c.insertText(text, f);
    };
    put(QStringLiteral("plain "), [](QTextCharFormat&) {});
    put(QStringLiteral("bold "), [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    put(QStringLiteral("italic "), [](QTextCharFormat& f) { f.setFontItalic(true); });
    put(QStringLiteral("under "), [](QTextCharFormat& f) { f.setFontUnderline(true); });
    put(QStringLiteral("strike "), [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    put(QStringLiteral("sup"), [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    put(QStringLiteral("sub "), [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    // RTF counts font sizes in half points, so 20.5 is a size it can hold exactly, as 41.
    put(QStringLiteral("big "), [](QTextCharFormat& f) { f.setFontPointSize(20.5); });
    put(QStringLiteral("serif "), [](QTextCharFormat& f) { f.setFontFamilies({QStringLiteral("Times New Roman")}); });
    put(QStringLiteral("red on yellow"), [](QTextCharFormat& f) {
        f.setForeground(QColor(255, 0, 0));
        f.setBackground(QColor(255, 255, 0));
    });
    // Whole pixels convert to twips without a remainder: at 15 twips to the pixel, 20 is 300 and
    // -8 is -120. That allows the exact comparisons further down. The negative indent makes a
    // hanging first line.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLeftMargin(20);
    centred.setRightMargin(10);
    centred.setTextIndent(-8);
    centred.setTopMargin(4);
    centred.setBottomMargin(6);
    c.insertBlock(centred);
    // Mixes the hard cases for a 7-bit format: accents, several scripts, a character that needs a
    // surrogate pair, RTF's own braces and backslash, and a tab.
    put(QStringLiteral("é ß € “q” — Привет 日本語 😀 {braces} back\\slash\ttab"), [](QTextCharFormat&) {});
    put(QString(QChar::LineSeparator) + QStringLiteral("next line"), [](QTextCharFormat&) {});
    // An explicit empty format ends the centring and margins; insertBlock() without an argument
    // would carry them on.
    c.insertBlock(QTextBlockFormat());
    put(QStringLiteral("see "), [](QTextCharFormat&) {});
    put(QStringLiteral("the site"), [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("https://example.com/a?b=c&d=é#top"));
        f.setToolTip(QStringLiteral("Click here!"));
        f.setFontUnderline(true);
    });
    put(QStringLiteral(" after"), [](QTextCharFormat&) {});
    c.insertBlock(QTextBlockFormat());
    put(QStringLiteral("first"), [](QTextCharFormat&) {});
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    // createList() turns the block the cursor stands in into the first item, which is why the text
    // goes in beforehand.
    QTextList* list = c.createList(bullets);
    // Without an argument the new block keeps the current block format and with it the list
    // membership, so "second" becomes item two of the same list.
    c.insertBlock();
    put(QStringLiteral("second"), [](QTextCharFormat&) {});
    c.insertBlock(QTextBlockFormat());
    put(QStringLiteral("one"), [](QTextCharFormat&) {});
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(1);
    c.createList(numbers);
    c.insertBlock(QTextBlockFormat());
    // The picture has 7 by 5 pixels but is shown at 14 by 10, so the sizes checked below tell the
    // shown size from the pixel size.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")),
                    QImage::fromData(Png(7, 5, qRgb(1, 2, 3))));
    QTextImageFormat image;
    image.setName(QStringLiteral("pic.png"));
    image.setWidth(14);
    image.setHeight(10);
    c.insertImage(image);
    // No resource is added under this name. The encoded bytes travel in PictDataProperty and their
    // format in PictKindProperty.
    QTextImageFormat jpeg;
    jpeg.setName(QStringLiteral("p.jpg"));
    jpeg.setProperty(PictDataProperty, Jpeg(4, 3));
    jpeg.setProperty(PictKindProperty, QStringLiteral("jpeg"));
    jpeg.setWidth(4);
    jpeg.setHeight(3);
    c.insertImage(jpeg);
    ASSERT_EQ(list->count(), 2);

    const QByteArray rtf = WriteRtf(doc);
    // Plain char may be signed. Without the cast a byte such as 0xE9 would be negative and pass as
    // less than 0x80.
    for (char ch : rtf)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "the RTF is 7-bit";
    QTextDocument back;
    Read(rtf, back);
    EXPECT_EQ(Runs(back), Runs(doc)) << rtf.toStdString();
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());

    // Blocks by number: 0 the formatted pieces, 1 the centred text, 2 the link, 3 and 4 the
    // bullets, 5 the numbered item, 6 the pictures.
    const QTextBlockFormat bf = back.findBlockByNumber(1).blockFormat();
    EXPECT_EQ(bf.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(bf.leftMargin(), 20);
    EXPECT_DOUBLE_EQ(bf.rightMargin(), 10);
    EXPECT_DOUBLE_EQ(bf.textIndent(), -8);
    EXPECT_DOUBLE_EQ(bf.topMargin(), 4);
    EXPECT_DOUBLE_EQ(bf.bottomMargin(), 6);

    QTextList* bulletsBack = back.findBlockByNumber(3).textList();
    ASSERT_NE(bulletsBack, nullptr);
    EXPECT_EQ(bulletsBack->format().style(), QTextListFormat::ListDisc);
    // Two items in one list; a reader that made a new list for every paragraph would give 1.
    EXPECT_EQ(bulletsBack->count(), 2);
    QTextList* numbersBack = back.findBlockByNumber(5).textList();
    ASSERT_NE(numbersBack, nullptr);
    EXPECT_EQ(numbersBack->format().style(), QTextListFormat::ListDecimal);
    // The paragraph after a list must not be drawn into it.
    EXPECT_EQ(back.findBlockByNumber(6).textList(), nullptr);

    const std::vector<Pic> pics = Pictures(back);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_DOUBLE_EQ(pics[0].w, 14);
    EXPECT_DOUBLE_EQ(pics[0].h, 10);
    EXPECT_TRUE(pics[0].drawable);
    // The kind shows that the picture is still marked as JPEG after the trip, not turned into
    // another format.
    EXPECT_EQ(pics[1].kind, u"jpeg");
    EXPECT_TRUE(pics[1].drawable);

    // Writing what was read gives the same RTF again.
    EXPECT_EQ(WriteRtf(back), rtf);

    // Empty paragraphs, the last one too, survive.
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("abc\n"), QStringLiteral("\n\nx\n\n")}) {
        // "abc\n" is two blocks with the last one empty, and "\n\nx\n\n" is five. Dropping or
        // adding a final paragraph mark would change the block count.
        QTextDocument plain;
        plain.setPlainText(text);
        QTextDocument read;
        Read(WriteRtf(plain), read);
        EXPECT_EQ(read.toPlainText(), text) << text.toStdString();
        EXPECT_EQ(read.blockCount(), plain.blockCount()) << text.toStdString();
    }
}

// What rich-edit controls and word processors write reads as they show it.
TEST(Rtf, HandWrittenRichEditOutput)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        // In the form DocText() gives. A closing \par adds no empty paragraph at the end, \cell
        // becomes a tab and \row ends the paragraph, so the table row reads "a", tab, "b", tab,
        // newline.
        QString text;
    };
    // \pict data is written as hex digits. The goal size of 45 by 30 twips in the row using it
    // equals 3 by 2 pixels.
    const QByteArray png = Png(3, 2, qRgb(9, 9, 9)).toHex();
    const Case cases[] = {
        {"wordpad with a Cyrillic font",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
         "{\\f1\\fnil\\fcharset204{\\*\\panose 020b0604020202020204}Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello "
         "\\b bold\\b0  \\cf1 red\\cf0\\par\r\n\\f1\\lang1049\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0\\lang9\\par\r\n}\r\n\0",
         QStringLiteral("Hello bold red\nПривет")},
        {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8 \\'80}", QStringLiteral("При Ђ")},
        {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", QStringLiteral("あい")},
        {"unicode with fallbacks",
         "{\\rtf1\\ansi \\u8364?\\uc2\\u1046\\'c6\\'c6x{\\uc0\\u1046}\\u-10179??\\u-8704??\\uc1\\u233\\'e9 end}",
         QStringLiteral("€Жx") + QChar(0x0416) + QStringLiteral("😀é end")},
        {"special characters",
         "{\\rtf1 a\\~b\\_c\\-d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\tab e\\line f\\\\\\{\\}}",
         QStringLiteral("a\u00A0b\u2011cd\u2014\u2013\u2022\u2018\u2019\u201C\u201D\te\u2028f\\{}")},
        {"hidden text and skipped destinations",
         "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\*\\unknown x}{\\header H}"
         "a{\\v hidden}b{\\*\\bkmkstart m}c\\par}",
         QStringLiteral("abc")},
        {"rich-edit bullets",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt"
         "\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 one\\par{\\pntext\\f1\\'B7\\tab}two\\par\\pard three\\par}",
         QStringLiteral("one\ntwo\nthree")},
        {"word lists", "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                       "\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
                       "{\\listtext 1.\\tab}\\ls1 first\\par{\\listtext 2.\\tab}\\ls1 second\\par}",
         QStringLiteral("first\nsecond")},
        {"picture kept once", "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw3\\pich2\\picwgoal45\\pichgoal30 " + png +
                                  "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}",
         QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b")},
        {"binary picture data", "{\\rtf1 x{\\pict\\wmetafile8\\bin4 \x01}{\\ }y}",
         QStringLiteral("x") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("y")},
        {"table cells", "{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row after\\par}",
         QStringLiteral("a\tb\t\nafter")},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        // Called directly rather than through Read(), because Damaged matters here: sound input
        // must not be reported as damaged.
        const TRtfReadResult result = ReadRtf(c.rtf, doc);
        EXPECT_TRUE(result.Ok) << c.name;
        EXPECT_FALSE(result.Damaged) << c.name;
        EXPECT_EQ(DocText(doc), c.text) << c.name;
    }
}

TEST(Rtf, FormattingAndLinksOfTypicalOutput)
{
    QTextDocument doc;
    // The four backslashes before the "o" reach the reader as two, an escaped backslash, so the
    // field instruction holds \o, the switch for the screen tip.
    Read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}{\\colortbl ;\\red0\\green0\\blue255;"
         "\\red0\\green128\\blue0;}\\f0\\fs20 A{\\b\\i\\f1\\fs32\\cf2 B}C {\\field{\\*\\fldinst{HYPERLINK "
         "\"http://example.com/\" \\\\o \"Click here!\"}}{\\fldrslt{\\ul\\cf1 link}}}\\ul0  D\\par"
         "\\pard\\qr\\li300 right\\par\\pard\\qj just\\par}",
         doc);
    const auto runs = Runs(doc);
    // Three paragraphs, although the text has three \par: the last one closes its paragraph
    // without opening another.
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(runs[0].size(), 5u);
    EXPECT_EQ(runs[0][0].text, u"A");
    EXPECT_EQ(runs[0][0].family, u"Arial");
    // \fs counts half points, so \fs20 is 10 points and \fs32 below is 16.
    EXPECT_DOUBLE_EQ(runs[0][0].size, 10);
    EXPECT_EQ(runs[0][1].text, u"B");
    EXPECT_TRUE(runs[0][1].bold && runs[0][1].italic);
    EXPECT_EQ(runs[0][1].family, u"Times");
    EXPECT_DOUBLE_EQ(runs[0][1].size, 16);
    // The colour table begins with an empty entry 0, so \cf1 is the blue and \cf2 the green, 128
    // being hex 80.
    EXPECT_EQ(runs[0][1].fg, u"#008000");
    EXPECT_EQ(runs[0][2].text, u"C ");
    // Closing the group restores the state from before it, so bold, the second font and the colour
    // end with "B".
    EXPECT_FALSE(runs[0][2].bold);
    EXPECT_EQ(runs[0][3].text, u"link");
    EXPECT_EQ(runs[0][3].href, u"http://example.com/");
    EXPECT_EQ(runs[0][3].tip, u"Click here!");
    EXPECT_TRUE(runs[0][3].underline);
    EXPECT_EQ(runs[0][3].fg, u"#0000ff");
    EXPECT_EQ(runs[0][4].text, u" D");
    EXPECT_TRUE(runs[0][4].href.isEmpty());
    EXPECT_EQ(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // \li300 at 15 twips to the pixel gives 20.
    EXPECT_DOUBLE_EQ(doc.findBlockByNumber(1).blockFormat().leftMargin(), 20);
    EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
}

// Damaged or hostile input ends with what could be read, or a clear error.
TEST(Rtf, BadInputNeverCrashesOrHangs)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        bool ok;
        // Set when part of the input was usable: the text before or around the damage is still
        // delivered and Ok stays true. Input that is not RTF at all has Ok false and this flag
        // false.
        bool damaged;
        QString text;
    };
    QByteArray deep = "{\\rtf1 a";
    // Twenty million open groups. A reader that recursed or saved a full state for each one would
    // run out of stack or memory, or miss the time limit below.
    deep += QByteArray(20'000'000, '{');
    deep += "b";
    // The thousand groups are closed again, and the "c" after them must still arrive. The reader
    // therefore has to keep count of levels even where it reports the nesting as damage.
    QByteArray deepClosed = "{\\rtf1 a" + QByteArray(1000, '{') + "\\b b" + QByteArray(1000, '}') + "c}";
    // Some expected texts need tracing. \'zz holds no hex, so both letters stay as text, and the
    // cut-off \'4 leaves its digit: "azz4". Of a control word of 100 letters 32 are taken, leaving
    // 68 as text. Under code page 1202, little-endian UTF-16, the bytes FC FF are U+FFFC, Qt's
    // mark for an embedded object, which must not enter as text.
    const Case cases[] = {
        {"not rtf", "hello", false, false, QString()},
        {"empty", "", false, false, QString()},
        {"unbalanced", "{\\rtf1 {\\b abc", true, true, QStringLiteral("abc")},
        {"stray closes", "{\\rtf1 a}}}} trailing", true, false, QStringLiteral("a")},
        {"deep nesting", deep, true, true, QStringLiteral("ab")},
        {"deep but balanced", deepClosed, true, true, QStringLiteral("abc")},
        {"absurd numbers", "{\\rtf1\\fs99999999999999999\\li-99999999999\\u99999999999\\uc999999 x\\ansicpg-5 y}", true,
         false, QStringLiteral("xy")},
        {"bin past the end", "{\\rtf1 a\\bin999999999 xyz", true, true, QStringLiteral("a")},
        {"broken hex", "{\\rtf1 a\\'zz\\'4", true, true, QStringLiteral("azz4")},
        {"long control word", "{\\rtf1 \\" + QByteArray(100, 'a') + " b}", true, false,
         QString(68, u'a') + QStringLiteral(" b")},
        {"picture garbage", "{\\rtf1 {\\pict\\pngblip 0011zz}x}", true, false,
         QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("x")},
        {"field without result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK}}x}", true, false, QStringLiteral("x")},
        {"object mark from a code page", "{\\rtf1\\ansicpg1202 \xfc\xff}", true, false, QString()},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument doc;
        const TRtfReadResult result = ReadRtf(c.rtf, doc);
        EXPECT_EQ(result.Ok, c.ok) << c.name;
        EXPECT_EQ(result.Damaged, c.damaged) << c.name;
        // An error text is expected exactly when something went wrong: for a refusal as well as
        // for a partial read.
        EXPECT_EQ(result.Error.isEmpty(), c.ok && !c.damaged) << c.name;
        EXPECT_EQ(DocText(doc), c.text) << c.name;
        // A generous limit meant to catch hangs, not to measure speed.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
    }
}

// The HTML a rich phrase is offered as to programs that read no RTF: what
// such a program reads back from it keeps the text and the formatting, and
// the characters that mean markup are escaped.
TEST(Rtf, HtmlMadeFromRtf)
{
    struct Row {
        const char* name;
        QByteArray rtf;
        QString text;
        // The texts of the bold and the italic runs in document order, after merging.
        QStringList bold, italic;
        QString inPage;
    };
    // The space after a control word belongs to it, so "\b0 !" puts the mark directly behind
    // "regards", while the two spaces after \i0 leave one in the text.
    const Row rows[] = {
        {"bold word", "{\\rtf1\\ansi Kind \\b regards\\b0 !}", QStringLiteral("Kind regards!"),
         {QStringLiteral("regards")}, {}, QString()},
        {"italic word", "{\\rtf1\\ansi a \\i word\\i0  b}", QStringLiteral("a word b"), {},
         {QStringLiteral("word")}, QString()},
        {"line and paragraph breaks", "{\\rtf1\\ansi one\\line two\\par three}",
         QStringLiteral("one\u2028two\nthree"), {}, {}, QStringLiteral("one<br />two")},
        {"characters outside ASCII", "{\\rtf1\\ansi caf\\'e9 \\u1046? \\u-10179?\\u-8704?}",
         QStringLiteral("café Ж 😀"), {}, {}, QStringLiteral("café Ж 😀")},
        {"markup characters", "{\\rtf1\\ansi a < b & c > d}", QStringLiteral("a < b & c > d"), {}, {},
         QStringLiteral("a &lt; b &amp; c &gt; d")},
    };
    for (const Row& r : rows) {
        // The converters take and return a stored form held in a QString. The RTF bytes are
        // wrapped into it, converted, then unwrapped and decoded as UTF-8.
        const QString page = QString::fromUtf8(StoredFormBytes(RtfToHtml(BytesToStoredForm(r.rtf))));
        EXPECT_TRUE(page.contains(r.inPage)) << r.name << ": " << page.toStdString();
        QTextDocument read;
        read.setHtml(page);
        // Qt reads the br element back as U+2028, which DocText() keeps, so line breaks and
        // paragraph breaks stay distinct.
        EXPECT_EQ(DocText(read), r.text) << r.name;
        QStringList bold, italic;
        // The inner loop writes ::Run because inside a TEST body the plain name finds the member
        // function Run of testing::Test first.
        for (const auto& block : Runs(read))
            for (const ::Run& run : block) {
                if (run.bold)
                    bold << run.text;
                if (run.italic)
                    italic << run.text;
            }
        EXPECT_EQ(bold, r.bold) << r.name;
        EXPECT_EQ(italic, r.italic) << r.name;
    }
}

// The stored forms of a rich phrase: plain text keeps every character, HTML
// carries its pictures inside, and a selection comes back whole.
TEST(Rtf, ConversionsOfStoredForms)
{
    const QString rtf = BytesToStoredForm("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9 \\u1046? \\u-10179?"
                                          "\\u-8704?\\par second line\\par}");
    // A paragraph break becomes CR LF in plain text, and the final \par leaves none behind.
    EXPECT_EQ(RtfToPlainText(rtf), QStringLiteral("café Ж 😀\r\nsecond line"));
    EXPECT_EQ(RtfToPlainText(QStringLiteral("not rtf")), QString());

    const QString html = RtfToHtml(rtf);
    const QByteArray htmlBytes = StoredFormBytes(html);
    EXPECT_TRUE(QString::fromUtf8(htmlBytes).contains(QStringLiteral("café Ж 😀")));
    // Goes through HTML and back to RTF, so both conversions must keep the characters and the
    // paragraph break.
    EXPECT_EQ(RtfToPlainText(HtmlToRtf(html)), QStringLiteral("café Ж 😀\r\nsecond line"));

    // Pictures: inside the HTML with their size, never a file of the temporary folder.
    QTextDocument doc;
    // The goal size of 150 by 90 twips is 10 by 6 pixels, the width and height the page must
    // state.
    Read("{\\rtf1 a{\\pict\\pngblip\\picwgoal150\\pichgoal90 " + Png(10, 6, qRgb(200, 0, 0)).toHex() + "}b}", doc);
    const QString page = QString::fromUtf8(StoredFormBytes(RichViewToHTML(doc)));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("width=\"10\""))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("height=\"6\""))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("rtf_")));
    QTextDocument fromPage;
    fromPage.setHtml(page);
    EXPECT_EQ(fromPage.toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + u'b');

    QTextEdit edit;
    QString big;
    for (int i = 0; i < 2000; ++i)
        big += QStringLiteral("line %1 ünïcødé 😀\n").arg(i);
    edit.setPlainText(big);
    QTextCursor cursor = edit.textCursor();
    // Cursor positions count UTF-16 units, as QString does, so the offsets serve for both. The
    // selection starts after "line " of the first line. It ends five units before the end, ahead
    // of the last "é", and so splits no surrogate pair.
    cursor.setPosition(5);
    cursor.setPosition(big.size() - 5, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    const QString selected = GetRichEditSelRTF(edit);
    // The 2000 lines alone hold about 40,000 characters, so a selection cut short would show up
    // here.
    EXPECT_GT(selected.size(), 40000);
    EXPECT_EQ(RtfToPlainText(selected), big.mid(5, big.size() - 10).replace(u'\n', QLatin1String("\r\n")));
    // Moving without keeping the anchor clears the selection, and an empty selection must give an
    // empty string rather than an RTF shell.
    edit.moveCursor(QTextCursor::Start);
    EXPECT_TRUE(GetRichEditSelRTF(edit).isEmpty());
}
