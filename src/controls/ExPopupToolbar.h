// What a popup shown as a floating toolbar decides without a window: its
// title-menu entries, the edge under the pointer, the rows and caption length a
// manual resize gives, and the hint shown while resizing.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

// What a row drag became: none, an internal drag of a folder, or an outgoing
// drag of the row's data that the handler started.
enum class TExPopupDragType { pdtNone, pdtFolder, pdtItem };

namespace vdkpopup {

// Title-menu entries 47..56; the index is also the command.
enum TToolTitleEntry : int {
    ttSepEdit = 47,
    ttSepSearch = 48,
    ttSepApps = 49,
    ttRevert = 50,
    ttCollapse = 51,
    ttShowInApp = 52,
    ttHideInApp = 53,
    ttResetSearch = 54,
    ttEditApps = 55,
    ttEdit = 56,
};
constexpr int ToolTitleFirst = 47, ToolTitleLast = 56;

struct TToolTitleState {
    QString text;
    bool enabled = true;
    bool checked = false;
    bool visible = true;
};

using TToolTitleMenu = std::array<TToolTitleState, ToolTitleLast - ToolTitleFirst + 1>;

// The entries as a new toolbar starts with them.
TToolTitleMenu DefaultToolTitleMenu();

// The commands of the title menu, in the order shown; the separators 47..49
// stand for themselves.
QList<int> ToolTitleMenuOrder(const TToolTitleMenu& menu, bool hasQuickSearchText);

// Sizing commands as the edges are numbered: 0 none, 0xF001 left, 0xF002 right,
// 0xF003 top, 0xF004 top-left, 0xF005 top-right, 0xF006 bottom, 0xF007
// bottom-left, 0xF008 bottom-right.
enum TToolEdge : int {
    teNone = 0,
    teLeft = 0xF001,
    teRight = 0xF002,
    teTop = 0xF003,
    teTopLeft = 0xF004,
    teTopRight = 0xF005,
    teBottom = 0xF006,
    teBottomLeft = 0xF007,
    teBottomRight = 0xF008,
};

// The edge of a window of size under pos (window coordinates), border b wide.
TToolEdge ToolEdgeAt(const QPoint& pos, const QSize& size, int b);
bool EdgeHasTop(TToolEdge edge);
bool EdgeHasBottom(TToolEdge edge);
bool EdgeHasLeft(TToolEdge edge);
bool EdgeHasRight(TToolEdge edge);

// One step of a manual resize of the root level.
struct TResizeInput {
    QSize requested;             // the size the pointer asks for
    int frameHeight = 0;         // window height not given to rows (caption, frame, statics, info)
    QList<int> rowHeights;       // every shown row from the top anchor, in order
    int oldWidth = 0;            // the width the caption column was last measured at
    int captionColumnWidth = 0;  // width of the caption column at oldWidth
    int charWidth = 8;           // width of "w" in the list's font
    int maxCaptionLength = 96;
    int capMax = 0;              // the longest caption in characters
};

struct TResizeResult {
    int maxItems = 0;
    int maxCaptionLength = 0;
    bool allRowsFit = false;
    bool widthExceeded = false;
    int width = 0;               // the granted width (old width when the change was refused)
    int captionColumnWidth = 0;
};

TResizeResult ResizeStep(const TResizeInput& in);

// The hint shown beside the pointer while resizing: row count for the top and
// bottom edges, caption length for the sides, both for a corner.
QString ResizeHintText(TToolEdge edge, const TResizeResult& r, const QString& hintV, const QString& hintVmax,
                       const QString& hintH, const QString& hintHmax);

// The default size of a toolbar ("Revert to defaults").
constexpr int DefaultMaxCaptionLength = 96, DefaultMaxItems = 20;
// Row limits while all rows fit or the longest caption fits.
constexpr int AllRowsMaxItems = 200, WidestMaxCaptionLength = 128;

} // namespace vdkpopup
