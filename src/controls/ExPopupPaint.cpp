/*
 * Measures and draws popup menu rows, and turns stored colours into colours that stay readable on
 * the current desktop palette. MeasureLevel feeds a level's rows through MeasureColumns into one
 * TRowMetrics, which keeps the widest value per column and the text offset; PaintRow then lays out
 * bands, images and captions from those same metrics. A level therefore has to be measured before
 * its rows are painted. Font, image and suffix rules live in helpers that both passes call, so a
 * change to one of them moves the measured sizes and the drawing together.
 */
#include "controls/ExPopupPaint.h"

#include "controls/ExPopupMenu.h"
#include "controls/ExPopupSettings.h"
#include "core/HotkeyCode.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace vdkpopup {

// A top byte of 0xFF marks a system colour whose low byte is looked up in the palette at each
// call, so a theme change shows at the next paint. Unlisted indexes fall back to the window
// colour. Other values hold red in the lowest byte: 0xF3EDE0 gives red 0xE0, green 0xED, blue
// 0xF3.
QColor ToQColor(TColor color)
{
    if ((color & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (color & 0xFF) {
        case 4: return palette.color(QPalette::Window);           // menu
        case 5: return palette.color(QPalette::Base);             // window
        case 7: return palette.color(QPalette::WindowText);       // menu text
        case 8: return palette.color(QPalette::Text);             // window text
        case 13: case 29: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Dark);            // button shadow
        case 17: return palette.color(QPalette::Disabled, QPalette::WindowText);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);           // button highlight
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

// Each channel is made linear before weighting, since stored values are not proportional to light.
// The weights add up to 1, so black gives 0 and white 1.
double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Colours given as HSV or another model are converted first, so the three channels are read
    // from an RGB colour.
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

// The lighter colour goes on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, equal colours give 1.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& wanted)
{
    if (ContrastRatio(background, wanted) >= kReadableContrast)
        return wanted;
    // On mid grey 0x808080 black reaches about 5.3 and white about 3.9, so black is taken. A tie
    // goes to black as well.
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

QColor HintBackground()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor HintText()
{
    return ReadableOn(HintBackground(), QApplication::palette().color(QPalette::ToolTipText));
}

int HintTextWidth(const QFont& font, const QString& text, int maxWidth)
{
    const QFontMetrics fm(font);
    // The tall rectangle leaves the wrapped lines as much height as they need, and the width is
    // kept at 1 or more so the layout gets a usable rectangle. A single word too long to wrap can
    // come out wider than maxWidth, which the final min cuts back.
    const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000), Qt::TextWordWrap, text);
    return std::min(maxWidth, wrapped.width() + 1);
}

int TextHeight(const QFont& font)
{
    return QFontMetrics(font).height() + 1;
}

// A doubled "&" moves on to its second character, which is then copied; a lone one is dropped,
// even at the end. "Save && E&xit" becomes "Save & Exit". Quick-search positions count in this
// text, not in the raw caption.
QString DisplayText(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        out.append(caption.at(i));
    }
    return out;
}

int TextWidth(const QFont& font, const QString& caption)
{
    return QFontMetrics(font).horizontalAdvance(DisplayText(caption));
}

// The item must not be null. A null popup leaves the item's own font untouched.
QFont RowFont(const TExPopupMenu* popup, const TExMenuItem* item, bool selected)
{
    QFont font = selected ? item->SelectionFont().Font : item->Font().Font;
    if (popup) {
        const QFont& text = popup->TextFont();
        font.setFamily(text.family());
        // Qt reports a pixel size of -1 for a font set in points, so the size is copied in
        // whichever unit the popup's font uses.
        if (text.pixelSize() > 0)
            font.setPixelSize(text.pixelSize());
        else
            font.setPointSizeF(text.pointSizeF());
        // The user's style adds to a row's own (a bold folder stays bold).
        if (text.bold())
            font.setBold(true);
        // Styles are only switched on here: a popup font that is not italic does not clear an
        // italic row.
        if (text.italic())
            font.setItalic(true);
        if (text.underline())
            font.setUnderline(true);
    }
    return font;
}

namespace {

bool ValidImage(const TExPopupMenu* popup, int index)
{
    return popup && index >= 0 && index < popup->ImageList().size();
}

// The first image's size stands for the whole list in measuring, so row heights and offsets fit
// only lists of equally sized images. An empty list gives an invalid size, which is why callers
// check the list or the index first.
QSize ImageSize(const TExPopupMenu* popup)
{
    return popup && !popup->ImageList().isEmpty() ? popup->ImageList().first().size() : QSize();
}

} // namespace

// Measured with the unselected font, so a row keeps its height as the selection moves over it.
// With 16 pixel images an image row is 20 high.
int RowHeight(const TExPopupMenu* popup, const TExMenuItem* item)
{
    if (IsSeparatorItem(item))
        return 8;
    if (ValidImage(popup, item->ImageIndexNormal()))
        return ImageSize(popup).height() + 4;
    return TextHeight(RowFont(popup, item, false)) + 8;
}

int TRowMetrics::Total() const
{
    int sum = 0;
    for (int w : tabWidths)
        sum += w;
    return sum;
}

// Adds up the widths before the column, so column 0 starts at 0 and an index past the last column
// gives the same value as Total().
int TRowMetrics::ColumnLeft(int column) const
{
    int x = 0;
    for (int i = 0; i < column && i < TExMenuItem::ColumnCount; ++i)
        x += tabWidths[i];
    return x;
}

QString RowSuffix(const TExPopupMenu* popup)
{
    // All conditions must hold for a hint: show mode 1, an ExecuteKey other than 0 and 13, no
    // information panel, and ShowAddStr on.
    if (!popup || popup->PopupShowMode() != 1 || popup->ExecuteKey == 13 || popup->ExecuteKey == 0
        || popup->ShowInfo() || !popup->ShowAddStr())
        return {};
    // Without a text after the key, the key alone: no blank before the bracket.
    const QString key = vdk::HotkeyToText(popup->ExecuteKey);
    if (popup->ExecuteKeyText.isEmpty())
        return QStringLiteral(" (%1)").arg(key);
    // Both places are filled in one call, so a percent sign followed by a digit in the key's text
    // is not taken for a placeholder.
    return QStringLiteral(" (%1 %2)").arg(key, popup->ExecuteKeyText);
}

namespace {

int ColumnWidthIn(const TExPopupMenu* popup, const TExMenuItem* item, int column, TRowMetrics& metrics,
                  const QFontMetrics& fm);

} // namespace

// Builds the font metrics for a single column; MeasureColumns builds them once per row and calls
// ColumnWidthIn directly.
int ColumnWidth(const TExPopupMenu* popup, const TExMenuItem* item, int column, TRowMetrics& metrics)
{
    return ColumnWidthIn(popup, item, column, metrics, QFontMetrics(RowFont(popup, item, false)));
}

namespace {

// The metrics are also written to: an image row changes textOffset, which applies to the rows and
// columns measured after it.
int ColumnWidthIn(const TExPopupMenu* popup, const TExMenuItem* item, int column, TRowMetrics& metrics,
                  const QFontMetrics& fm)
{
    if (!item || !item->ItemVisible())
        return 0;
    if (IsSeparatorItem(item))
        return 1;
    if (item->ImageType() == 2 && popup && !popup->ImageList().isEmpty())
        return ImageSize(popup).width();
    if (item->ImageType() == 1 && ValidImage(popup, item->ImageIndexNormal())) {
        // Done before the width is worked out, so an image row's own text is measured with the new
        // offset. With the default offset 8 and a 16 pixel image, 31 is not below 8 and the offset
        // becomes 18.
        const int imageWidth = ImageSize(popup).width();
        if (imageWidth + 15 < metrics.textOffset)
            metrics.textOffset = 8;
        else
            metrics.textOffset = imageWidth + 2;
    }
    QString text;
    // The static hotkey column is sized by a run of wide letters instead of the row's caption, so
    // its width depends on the set text length alone.
    if (popup && popup->StaticHotkeyCount() > 0 && column == popup->StaticHotkeyPosition)
        text = QString(popup->StaticHotkeyTextLength(), QLatin1Char('W'));
    else
        text = item->Caption(column);
    // The suffix is counted for each text row here, though PaintRow draws it just on a selected
    // row without children. The room is thus there already when the selection moves.
    if (column == TExMenuItem::ColumnCount - 1)
        text += RowSuffix(popup);
    // A text 40 pixels wide at offset 8 needs 40 + 16 = 56, or 71 in the last column. An empty
    // last column still takes 15, and the submenu arrow is drawn within the last 9 pixels of the
    // row.
    int width = text.isEmpty() ? 0 : fm.horizontalAdvance(DisplayText(text)) + 2 * metrics.textOffset;
    if (column == TExMenuItem::ColumnCount - 1)
        width += 15;
    return width;
}

} // namespace

void MeasureColumns(const TExPopupMenu* popup, const TExMenuItem* item, TRowMetrics& metrics)
{
    if (!item || IsSeparatorItem(item))
        return;
    if (item->ImageType() == 2 && popup && !popup->ImageList().isEmpty()) {
        // An image-only row replaces what the rows before it gathered: the first column gets the
        // image width, the others nothing. Rows measured later can widen the columns again.
        metrics.tabWidths.fill(0);
        metrics.tabLengths.fill(0);
        metrics.tabWidths[0] = ImageSize(popup).width();
        return;
    }
    const int capIndex = popup ? popup->CapIndex() : 0;
    const QFontMetrics fm(RowFont(popup, item, false));
    for (int i = 0; i < TExMenuItem::ColumnCount; ++i) {
        const int width = ColumnWidthIn(popup, item, i, metrics, fm);
        // tabLengths holds the caption length of the widest row, which need not be the longest
        // caption, because the letters differ in width.
        if (width > metrics.tabWidths[i]) {
            metrics.tabWidths[i] = width;
            metrics.tabLengths[i] = item->CaptionLength(i);
        }
        if (i == capIndex)
            metrics.capMax = std::max(metrics.capMax, static_cast<int>(item->GetFullCaption(i).length()));
    }
}

// Widths and lengths start afresh, while textOffset and capMax carry over from an earlier
// measurement with the same metrics. The level must not be null.
void MeasureLevel(const TExPopupMenu* popup, const TExMenuItem* level, TRowMetrics& metrics)
{
    metrics.tabWidths.fill(0);
    metrics.tabLengths.fill(0);
    for (const TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu())
        MeasureColumns(popup, c, metrics);
    for (int i = 0; i < level->StaticCount(); ++i)
        MeasureColumns(popup, level->StaticItem(i), metrics);
}

QList<int> QuickSearchMarks(const QString& caption, const QString& text, bool mustStart, bool extended,
                            bool caseSensitive)
{
    QList<int> marks;
    // An empty text would otherwise match at every position.
    if (text.isEmpty())
        return marks;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (mustStart) {
        // Without extended the first position is marked unseen, with no comparison against the
        // caption.
        if (!extended || caption.startsWith(text, cs))
            marks.append(1);
        return marks;
    }
    // The search goes on one character after each hit, so overlapping hits count too: "aa" in
    // "aaa" gives 1 and 2.
    for (qsizetype at = caption.indexOf(text, 0, cs); at >= 0; at = caption.indexOf(text, at + 1, cs))
        marks.append(static_cast<int>(at) + 1);
    return marks;
}

namespace {

void DrawArrow(QPainter& p, int x, int y, const QColor& color)
{
    QPolygon triangle;
    triangle << QPoint(x, y) << QPoint(x + ArrowWidth, y + ArrowHeight / 2) << QPoint(x, y + ArrowHeight - 1);
    p.setPen(color);
    p.setBrush(color);
    p.drawPolygon(triangle);
}

void DrawMark(QPainter& p, int x, int y, bool checked, bool radio, const QColor& color)
{
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel outline reaches one pixel past the rectangle's size, so a 10 pixel box covers
    // the full MarkSize of 11.
    const QRect box(x, y, MarkSize - 1, MarkSize - 1);
    if (radio) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(box);
        if (checked) {
            p.setBrush(color);
            p.drawEllipse(box.adjusted(3, 3, -3, -3));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    p.drawRect(box);
    if (checked) {
        p.setPen(QPen(color, 2));
        // The tick's points are fixed offsets that suit a MarkSize of 11; changing that size means
        // moving them.
        p.drawPolyline(QPolygon({QPoint(x + 2, y + 5), QPoint(x + 4, y + 7), QPoint(x + 8, y + 2)}));
    }
}

int TextFlags()
{
    // With TextShowMnemonic Qt handles the "&" marks itself, so captions are drawn raw while their
    // widths come from DisplayText.
    return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
}

} // namespace

namespace {

// The desktop's colour pairs (system colours) may not read well together, say white
// on a pale highlight: then black or white is drawn. Colours the user chose stay.
QColor RowTextColor(const TExPopupMenu* popup, const TExMenuItem* item, int column, bool selected, TColor text)
{
    const QColor wanted = ToQColor(text);
    if (!vdkcolor::IsSystemColor(text))
        return wanted;
    const int cols = TExMenuItem::ColumnCount;
    const int band = std::min(column, cols - 1);
    // For the columns before the last this follows the choice PaintRow makes when filling the
    // band; change both together, or the contrast is judged against the wrong background.
    TColor background;
    if (PopupSettings().VistaStyle)
        background = selected ? PopupSettings().VistaSelRectBackColor : PopupSettings().VistaSelBackColor;
    else if (selected)
        background = popup->HighlightColor(band);
    else
        background = popup->BackgroundColor(band) != vdkcolor::clMenu ? popup->BackgroundColor(band)
                                                                        : item->MenuColor();
    return ReadableOn(ToQColor(background), wanted);
}

} // namespace

void PaintRow(QPainter& p, const TExPopupMenu* popup, const TRowMetrics& metrics, const TExMenuItem* item,
              const TRowState& state)
{
    if (!item || !popup)
        return;
    const TExPopupSettings& settings = PopupSettings();
    const QRect& r = state.rect;
    const bool separator = IsSeparatorItem(item);
    // Separators are never shown as selected, and HideSelectionRect makes a selected row look like
    // a normal one throughout, including its font, image and suffix.
    const bool selected = state.selected && !separator && !popup->HideSelectionRect;
    const int cols = TExMenuItem::ColumnCount;
    p.save();

    if (settings.VistaStyle) {
        p.fillRect(r, ToQColor(settings.VistaSelBackColor));
        if (selected) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(ToQColor(settings.VistaSelRectColor), 1));
            p.setBrush(ToQColor(settings.VistaSelRectBackColor));
            // The half pixel inset puts the one pixel line on pixel centres, which keeps it sharp
            // under antialiasing.
            p.drawRoundedRect(QRectF(r.adjusted(1, 1, -1, -1)).adjusted(0.5, 0.5, -0.5, -0.5), 2, 3);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    } else {
        // The trailing column takes the colour of the last column in use before it.
        int lastUsed = cols - 1;
        // Widths of 60, 40, 0, 0 and 15 give lastUsed 1, so the trailing band continues the second
        // column's colour. If the first four are all empty, it uses its own.
        for (int i = 3; i >= 0; --i)
            if (metrics.tabWidths[i] > 0) {
                lastUsed = i;
                break;
            }
        for (int i = 0; i < cols; ++i) {
            // The bands end at metrics.Total(); a wider rectangle is not filled beyond that point,
            // unlike in the rounded style above.
            const QRect band(r.left() + metrics.ColumnLeft(i), r.top(), metrics.tabWidths[i], r.height());
            TColor color;
            if (selected) {
                color = popup->HighlightColor(i == cols - 1 ? lastUsed : i);
            } else {
                // The popup's column colour wins over the item's MenuColor unless it is left at
                // clMenu.
                const TColor background = popup->BackgroundColor(i == cols - 1 ? lastUsed : i);
                color = (item->MenuColor() == vdkcolor::clMenu || background != vdkcolor::clMenu)
                            ? background
                            : item->MenuColor();
            }
            p.fillRect(band, ToQColor(color));
        }
    }

    const QColor markColor = ToQColor(selected && !settings.VistaStyle ? vdkcolor::clHighlightText
                                                                       : vdkcolor::clMenuText);
    // r.right() is the last pixel inside the row, hence the + 1 before the arrow's width and its 5
    // pixel margin are taken off. In a row 20 high starting at 0 the arrow begins at 7.
    if (!separator && item->MenuEnabled() && item->ChildCount() > 0)
        DrawArrow(p, r.right() + 1 - ArrowWidth - 5, (r.top() + r.bottom() + 1 - ArrowHeight) / 2 + 1, markColor);
    if (!separator && item->Checkable())
        DrawMark(p, r.left() + (metrics.textOffset - MarkSize) / 2, (r.top() + r.bottom() + 1 - MarkSize) / 2 + 1,
                 item->Checked(), item->GroupIndex() >= 0, markColor);

    if (!separator && !item->Checkable() && !popup->ImageList().isEmpty()) {
        // A selected row without a valid selected index shows no image; the normal one is not used
        // in its place.
        const int index = selected ? item->ImageIndexSelected() : item->ImageIndexNormal();
        if (index >= 0 && index < popup->ImageList().size()) {
            const QPixmap& image = popup->ImageList().at(index);
            const int y = (r.top() + r.bottom() + 1 - image.height()) / 2;
            if (item->ImageType() == 2)
                p.drawPixmap(r.left() + (r.width() - image.width()) / 2, y, image);
            else
                p.drawPixmap(r.left() + (metrics.textOffset - image.width()) / 2, y + 1, image);
        }
    }

    if (separator) {
        // A grey line with a white one right below it looks engraved. In a separator 8 high they
        // fall on the fourth and fifth pixel rows.
        const int y = r.top() + (r.height() - 1) / 2;
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(r.left() + 2, y, r.right() - 1, y);
        p.setPen(Qt::white);
        p.drawLine(r.left() + 2, y + 1, r.right() - 1, y + 1);
    } else if (item->ImageType() != 2) {
        const bool embossed = !item->MenuEnabled() && !selected;
        const QFont font = RowFont(popup, item, selected);
        p.setFont(font);
        const QFontMetrics fm(font);
        const int textHeight = TextHeight(font);
        // Centred by the height of fixed letters rather than of the caption, so the columns of a
        // row line up whatever letters they hold.
        const int y = r.top() + (r.height() - fm.boundingRect(QStringLiteral("WQADS")).height()) / 2;
        const QString suffix = selected && item->ChildCount() == 0 ? RowSuffix(popup) : QString();
        for (int i = 0; i < cols; ++i) {
            QString text = item->Caption(i);
            if (i == cols - 1)
                text += suffix;
            if (text.isEmpty())
                continue;
            // The first column begins after the image or mark area, the others 8 pixels into their
            // band.
            const int x = r.left() + (i == 0 ? metrics.textOffset : metrics.ColumnLeft(i) + 8);
            const QRect textRect(x, y, TextWidth(font, text) + 1, textHeight);
            if (embossed) {
                // A light copy goes down first and a dark one over it, one pixel up and left,
                // giving disabled text its embossed look. Such rows skip the quick-search marks.
                p.setPen(ToQColor(vdkcolor::SystemColor(20)));
                p.drawText(textRect, TextFlags(), text);
                p.setPen(ToQColor(vdkcolor::SystemColor(16)));
                p.drawText(textRect.translated(-1, -1), TextFlags(), text);
                continue;
            }
            const TColor color = selected ? item->GetHighlightTextColor(i) : item->GetTextColor(i);
            p.setPen(RowTextColor(popup, item, i, selected, color));
            p.drawText(textRect, TextFlags(), text);

            if (!state.mainList || state.quickSearchText.isEmpty() || i != popup->CapIndex())
                continue;
            // The marks have to be counted in the text as shown, since a mnemonic "&" takes no
            // space on screen and would shift each mark after it.
            const QString shown = DisplayText(text);
            const QList<int> marks = QuickSearchMarks(shown, state.quickSearchText, popup->QuickSearchMustStart,
                                                      popup->QuickSeachExtended, popup->QuickSearchCase);
            QFont markFont = font;
            if (!settings.VistaStyle)
                markFont.setUnderline(true);
            p.setFont(markFont);
            if (settings.VistaStyle)
                p.setPen(ToQColor(popup->HighlightColor(i)));
            for (int c : marks) {
                const QString part = shown.mid(c - 1, state.quickSearchText.size());
                // The part is drawn again exactly over the text already there, placed by the width
                // of what precedes it. For "as" in "Save as" the mark is 6, so "Save " is
                // measured.
                const int mx = x + fm.horizontalAdvance(shown.left(c - 1));
                // No mnemonic flag this time: the marks are already stripped, and an "&" left in
                // the part is a real character.
                p.drawText(QRect(mx, y, fm.horizontalAdvance(part) + 1, textHeight),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
            }
            // The next column draws with the painter's font, so the underlined one must not stay
            // set.
            p.setFont(font);
        }
    }
    p.restore();
}

// Either arrow is 7 pixels wide and 4 high around the centre, and the two differ in which side
// holds the base. Painter state is restored for the caller.
void PaintScrollArrow(QPainter& p, const QRect& rect, bool up, bool enabled)
{
    const QColor color = ToQColor(enabled ? vdkcolor::clMenuText : vdkcolor::SystemColor(17));
    const int cx = rect.center().x();
    const int cy = rect.center().y();
    QPolygon triangle;
    if (up)
        triangle << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 1);
    else
        triangle << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
    p.save();
    p.setPen(color);
    p.setBrush(color);
    p.drawPolygon(triangle);
    p.restore();
}

} // namespace vdkpopup
