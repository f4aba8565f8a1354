// Measuring and painting the rows of a popup level: row heights, the five column
// widths, and every row drawn into any QPainter (a level window or an image).
#pragma once

#include "controls/ExMenuItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <array>

class QPainter;
class TExPopupMenu;

namespace vdkpopup {

// A stored colour as drawn: system colours come from the application's palette.
QColor ToQColor(TColor color);

// The contrast ratio of two colours as the web accessibility guidelines count it
// (1 to 21); text needs 4.5 to be read comfortably.
double ContrastRatio(const QColor& a, const QColor& b);
constexpr double kReadableContrast = 4.5;
// The text colour drawn on background: the wanted one when it reads well enough
// there, else black or white, whichever reads better.
QColor ReadableOn(const QColor& background, const QColor& wanted);
// The colours of an item's hint panel: the palette's tooltip pair, made readable.
QColor HintBackground();
QColor HintText();
// Width of the hint panel's text: its lines unwrapped when they fit within maxWidth,
// so that a short hint stays on one line; wrapped at maxWidth otherwise.
int HintTextWidth(const QFont& font, const QString& text, int maxWidth);

// Height of a line of text in the font, plus one pixel of leading.
int TextHeight(const QFont& font);
// Width of a caption as drawn: "&&" shows as "&", a lone "&" marks a mnemonic.
int TextWidth(const QFont& font, const QString& caption);
// The caption as shown, without mnemonic marks.
QString DisplayText(const QString& caption);

// The item's font with the popup's face and size; its own style stays.
QFont RowFont(const TExPopupMenu* popup, const TExMenuItem* item, bool selected);

// Separators 8, image rows image height + 4, text rows text height + 9.
int RowHeight(const TExPopupMenu* popup, const TExMenuItem* item);

// Glyph sizes of the drawn marks.
constexpr int ArrowWidth = 4, ArrowHeight = 7, MarkSize = 11;

struct TRowMetrics {
    // Left offset of the first column's text; image rows widen it.
    int textOffset = 8;
    std::array<int, TExMenuItem::ColumnCount> tabWidths{};
    std::array<int, TExMenuItem::ColumnCount> tabLengths{};
    // Longest uncut menu text measured on the level; never reset.
    int capMax = 0;
    int Total() const;
    // Left edge of a column's band, from the row's left.
    int ColumnLeft(int column) const;
};

// The execute-key hint " (Key text)" of the popup at the caret; empty when not shown.
QString RowSuffix(const TExPopupMenu* popup);
int ColumnWidth(const TExPopupMenu* popup, const TExMenuItem* item, int column, TRowMetrics& metrics);
void MeasureColumns(const TExPopupMenu* popup, const TExMenuItem* item, TRowMetrics& metrics);
// All children and static rows of a level; the total is at least 100 on a root that
// shows its information panel.
void MeasureLevel(const TExPopupMenu* popup, const TExMenuItem* level, TRowMetrics& metrics);

// 1-based positions in the caption where the quick-search text is marked: only the
// start with mustStart, every occurrence otherwise.
QList<int> QuickSearchMarks(const QString& caption, const QString& text, bool mustStart, bool extended,
                            bool caseSensitive);

struct TRowState {
    QRect rect;
    bool selected = false;
    // Quick-search marks are drawn in the main list only.
    bool mainList = true;
    QString quickSearchText;
};

void PaintRow(QPainter& painter, const TExPopupMenu* popup, const TRowMetrics& metrics, const TExMenuItem* item,
              const TRowState& state);

// The small arrow of the scroll buttons, pointing up or down, centred in the rectangle.
void PaintScrollArrow(QPainter& painter, const QRect& rect, bool up, bool enabled);

} // namespace vdkpopup
