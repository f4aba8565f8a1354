/*
 * Walks a QTextDocument block by block and builds its RTF as bytes. The body is written first,
 * because the font and colour tables fill up as formats are met; Run then puts the header with the
 * finished tables in front of it. Character formatting goes out as differences from fCur, the
 * state a reader would have at the end of fBody, so whatever opens or closes a group around text
 * has to keep fCur in step. Lists, links and pictures become groups inside their paragraph.
 */
#include "richtext/RtfWriter.h"

#include "core/Ansi.h"
#include "richtext/RtfReader.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <cmath>
#include <vector>

namespace vdk::rtf {

namespace {

// Qt lays out at 96 pixels to the inch and RTF measures in twips, 1440 to the inch: 1440 / 96 =
// 15.
constexpr double kTwipsPerPixel = 15.0;

// Character formatting in RTF terms: font is a font table index, size counts half-points, fg and
// bg are colour table indexes with 0 for automatic, vert is 0 normal, 1 superscript, 2 subscript.
// The -1 defaults match no real font or size, so the first run of text writes both.
struct Props {
    int font = -1;
    int size = -1;
    int fg = 0;
    int bg = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    int vert = 0;
};

// Good for one Run: the body and the tables are only appended to and are not cleared between
// calls. The document is held by reference and must outlive the writer.
class Writer {
public:
    explicit Writer(const QTextDocument& doc) : fDoc(doc)
    {
        const QFont def = doc.defaultFont();
        fDefaultFamily = def.family();
        // Half-points, so 10.5 pt becomes 21. A font sized in pixels reports a point size of -1
        // and gets 24, which is 12 pt.
        fDefaultSize = def.pointSizeF() > 0 ? int(std::lround(def.pointSizeF() * 2)) : 24;
        // Entered before any text is seen, so that the default family takes index 0, the one the
        // header names with \deff0.
        FontIndex(fDefaultFamily);
    }

    QByteArray Run()
    {
        // Every paragraph ends with \par, the last one too, as rich-edit
        // controls write it; so a final empty paragraph survives.
        for (QTextBlock block = fDoc.begin(); block.isValid(); block = block.next()) {
            Paragraph(block);
            fBody += "\\par\r\n";
        }
        // Put together only now: fFonts and fColors are complete once the last paragraph has been
        // written.
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl";
        for (size_t i = 0; i < fFonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(qsizetype(i)) + "\\fnil\\fcharset0 ";
            Text(out, fFonts[i]);
            out += ";}";
        }
        out += "}\r\n";
        if (!fColors.empty()) {
            // The lone semicolon is entry 0, the automatic colour. The document's own colours
            // therefore start at 1, as ColorIndex numbers them.
            out += "{\\colortbl ;";
            for (const QColor& c : fColors)
                out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                       QByteArray::number(c.blue()) + ';';
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1\r\n";
        out += fBody;
        out += "}\r\n";
        return out;
    }

private:
    // Returns the position in fFonts, adding the family when it is new. Entries are not moved or
    // removed, so a \fN already in the body stays right.
    int FontIndex(const QString& family)
    {
        for (size_t i = 0; i < fFonts.size(); ++i)
            if (fFonts[i] == family)
                return int(i);
        fFonts.push_back(family);
        return int(fFonts.size() - 1);
    }

    // Colours are compared without their alpha, since the table holds just red, green and blue.
    // The result is one more than the position in fColors: the first colour gets 1.
    int ColorIndex(const QColor& color)
    {
        const QRgb rgb = color.rgb();
        for (size_t i = 0; i < fColors.size(); ++i)
            if (fColors[i].rgb() == rgb)
                return int(i + 1);
        fColors.push_back(color);
        return int(fColors.size());
    }

    // Not a pure conversion: it enters the format's font and colours into the tables, so calling
    // it for text that is not written would leave unused entries there.
    Props PropsOf(const QTextCharFormat& f)
    {
        Props p;
        const QStringList families = f.fontFamilies().toStringList();
        p.font = FontIndex(families.isEmpty() ? fDefaultFamily : families.first());
        p.size = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0
                     ? int(std::lround(f.fontPointSize() * 2))
                     : fDefaultSize;
        p.bold = f.fontWeight() >= QFont::DemiBold;
        p.italic = f.fontItalic();
        p.underline = f.fontUnderline();
        p.strike = f.fontStrikeOut();
        p.vert = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                 : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                            : 0;
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            p.fg = ColorIndex(f.foreground().color());
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            p.bg = ColorIndex(f.background().color());
        return p;
    }

    // Writes control words just for what differs from fCur, then makes p the current state. Going
    // from bold to bold italic gives "\i " and nothing else.
    void SetProps(const Props& p)
    {
        QByteArray words;
        auto flag = [&](bool now, bool was, const char* on, const char* off) {
            if (now != was)
                words += now ? on : off;
        };
        if (p.font != fCur.font)
            words += "\\f" + QByteArray::number(p.font);
        if (p.size != fCur.size)
            words += "\\fs" + QByteArray::number(p.size);
        flag(p.bold, fCur.bold, "\\b", "\\b0");
        flag(p.italic, fCur.italic, "\\i", "\\i0");
        flag(p.underline, fCur.underline, "\\ul", "\\ulnone");
        flag(p.strike, fCur.strike, "\\strike", "\\strike0");
        if (p.vert != fCur.vert)
            words += p.vert == 1 ? "\\super" : p.vert == 2 ? "\\sub" : "\\nosupersub";
        if (p.fg != fCur.fg)
            words += "\\cf" + QByteArray::number(p.fg);
        if (p.bg != fCur.bg)
            words += "\\highlight" + QByteArray::number(p.bg);
        if (!words.isEmpty()) {
            fBody += words;
            // The space ends the last control word and is swallowed by the reader. Without it the
            // text "5" after \b would be read as \b5.
            fBody += ' ';
        }
        fCur = p;
    }

    // Appends text as 7-bit RTF, one UTF-16 unit at a time. It is static and takes its target, so
    // font names in the header get the same escaping as the body.
    static void Text(QByteArray& out, QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const char16_t u = c.unicode();
            if (u >= 0x20 && u < 0x7F) {
                if (u == '\\' || u == '{' || u == '}')
                    out += '\\';
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == 0x2028) {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u < 0x20 || u == 0xFFFC || u == 0x2029) {
                // control characters and object marks carry no text
            } else if (const std::optional<char> b = AnsiCharToByte(c); b && u > 0x7F) {
                // The two hex digits are the high and the low half of the byte: 0xE9 gives 14 and
                // 9, so \'e9.
                static const char hex[] = "0123456789abcdef";
                const unsigned char v = static_cast<unsigned char>(*b);
                out += "\\'";
                out += hex[v >> 4];
                out += hex[v & 15];
            } else {
                out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
            }
        }
    }

    void Paragraph(const QTextBlock& block)
    {
        const QTextBlockFormat bf = block.blockFormat();
        // \pard puts the paragraph settings back to their defaults, so just the deviations need
        // writing, and left alignment writes nothing. It leaves character formatting alone, which
        // is why fCur carries over from one paragraph to the next.
        QByteArray words = "\\pard";
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            words += "\\qc";
        else if (align & Qt::AlignRight)
            words += "\\qr";
        else if (align & Qt::AlignJustify)
            words += "\\qj";
        // A value that rounds to zero is left out, as \pard has already set it. Negative values
        // are kept: a text indent of -20 pixels gives \fi-300.
        auto twips = [&](const char* word, double px) {
            const long v = std::lround(px * kTwipsPerPixel);
            if (v != 0)
                words += word + QByteArray::number(qint64(v));
        };
        twips("\\li", bf.leftMargin());
        twips("\\ri", bf.rightMargin());
        twips("\\fi", bf.textIndent());
        twips("\\sb", bf.topMargin());
        twips("\\sa", bf.bottomMargin());
        fBody += words;
        fBody += ' ';
        if (QTextList* list = block.textList())
            ListMark(list, block);

        QString href;
        QString tip;
        Props saved;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const QString fragmentHref = f.isAnchor() ? f.anchorHref() : QString();
            // Neighbouring fragments with the same target share one field, even when their
            // formatting differs. A change of target closes the open field before the next one
            // starts.
            if (fragmentHref != href) {
                if (!href.isEmpty()) {
                    fBody += "}}}";
                    // The closing braces make the reader forget formatting set inside the field,
                    // so fCur returns to what it was before. Otherwise bold begun in a link would
                    // be taken as still on after it.
                    fCur = saved;
                }
                href = fragmentHref;
                if (!href.isEmpty()) {
                    saved = fCur;
                    fBody += "{\\field{\\*\\fldinst{HYPERLINK \"";
                    QString target = href;
                    // A quote would end the field's quoted argument early, so it is
                    // percent-encoded here, and in the tip below it becomes an apostrophe.
                    target.replace(u'"', QLatin1String("%22"));
                    Text(fBody, target);
                    fBody += '"';
                    tip = f.toolTip();
                    if (!tip.isEmpty()) {
                        tip.replace(u'"', u'\'');
                        fBody += " \\\\o \"";
                        Text(fBody, tip);
                        fBody += '"';
                    }
                    fBody += "}}{\\fldrslt{";
                }
            }
            SetProps(PropsOf(f));
            if (f.isImageFormat()) {
                // Equal images standing side by side form one fragment, with one object character
                // for each of them.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    Picture(f.toImageFormat());
            } else {
                Text(fBody, fragment.text());
            }
        }
        if (!href.isEmpty()) {
            fBody += "}}}";
            fCur = saved;
        }
    }

    // Writes the mark of one list paragraph, first as plain text and then as \pn properties.
    // Levels start at 1, so an indent of 0 counts as 1. Styles without a case of their own become
    // bullets.
    void ListMark(QTextList* list, const QTextBlock& block)
    {
        const QTextListFormat lf = list->format();
        const int level = std::max(lf.indent(), 1);
        QByteArray pn;
        switch (lf.style()) {
        case QTextListFormat::ListDecimal: pn = "\\pnlvlbody\\pndec"; break;
        case QTextListFormat::ListLowerAlpha: pn = "\\pnlvlbody\\pnlcltr"; break;
        case QTextListFormat::ListUpperAlpha: pn = "\\pnlvlbody\\pnucltr"; break;
        case QTextListFormat::ListLowerRoman: pn = "\\pnlvlbody\\pnlcrm"; break;
        case QTextListFormat::ListUpperRoman: pn = "\\pnlvlbody\\pnucrm"; break;
        default: pn = "\\pnlvlblt"; break;
        }
        // The mark as text first, for readers that know no lists.
        fBody += "{\\pntext ";
        const bool bullet = pn.startsWith("\\pnlvlblt");
        const QString mark = bullet ? QString(QChar(0x2022)) : list->itemText(block);
        Text(fBody, mark);
        fBody += "\\tab}{\\*\\pn" + pn + "\\pnlvl" + QByteArray::number(level) + "\\pnindent0";
        if (bullet)
            fBody += "{\\pntxtb\\u8226?}";
        else
            fBody += "\\pnstart1{\\pntxta.}";
        fBody += "}";
    }

    void Picture(const QTextImageFormat& f)
    {
        // Original bytes kept in the format go out unchanged. Without them the image is taken from
        // the document's resources and encoded as PNG; if that yields no image, nothing is
        // written.
        QByteArray data = f.property(PictDataProperty).toByteArray();
        QString kind = f.property(PictKindProperty).toString();
        QSize pixels;
        if (data.isEmpty()) {
            QImage image;
            const QVariant resource = fDoc.resource(QTextDocument::ImageResource, QUrl(f.name()));
            if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage)
                image = resource.value<QImage>();
            else if (resource.typeId() == QMetaType::QPixmap)
                image = resource.value<QPixmap>().toImage();
            else if (resource.typeId() == QMetaType::QByteArray)
                image.loadFromData(resource.toByteArray());
            if (image.isNull())
                return;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            kind = QStringLiteral("png");
            pixels = image.size();
        } else if (kind == u"png" || kind == u"jpeg") {
            QImage image;
            if (image.loadFromData(data))
                pixels = image.size();
        }
        // The size set in the format wins over the picture's own pixels. If neither is known, the
        // unset QSize gives -1 and the goal words are left out. A width of 200 pixels gives
        // \picwgoal3000.
        const double w = f.width() > 0 ? f.width() : pixels.width();
        const double h = f.height() > 0 ? f.height() : pixels.height();
        QByteArray blip;
        if (kind == u"png")
            blip = "\\pngblip";
        else if (kind == u"jpeg")
            blip = "\\jpegblip";
        else if (kind == u"emf")
            blip = "\\emfblip";
        else if (kind == u"wmf")
            blip = "\\wmetafile8";
        else if (kind == u"dib")
            blip = "\\dibitmap0";
        else if (kind == u"bmp")
            blip = "\\wbitmap0";
        else
            return;
        fBody += "{\\pict" + blip;
        if (pixels.isValid())
            fBody += "\\picw" + QByteArray::number(pixels.width()) + "\\pich" + QByteArray::number(pixels.height());
        if (w > 0)
            fBody += "\\picwgoal" + QByteArray::number(qint64(std::lround(w * kTwipsPerPixel)));
        if (h > 0)
            fBody += "\\pichgoal" + QByteArray::number(qint64(std::lround(h * kTwipsPerPixel)));
        fBody += "\r\n";
        // Each byte takes two hex digits, so a line of 128 digits holds 64 bytes. Readers ignore
        // the line breaks between them.
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            fBody += QByteArrayView(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
            fBody += "\r\n";
        }
        fBody += '}';
    }

    const QTextDocument& fDoc;
    QString fDefaultFamily;
    int fDefaultSize = 24;
    std::vector<QString> fFonts;
    std::vector<QColor> fColors;
    QByteArray fBody;
    // What a reader would have in force at the end of fBody. SetProps compares against it.
    Props fCur;
};

} // namespace

QByteArray WriteRtf(const QTextDocument& doc)
{
    return Writer(doc).Run();
}

} // namespace vdk::rtf
