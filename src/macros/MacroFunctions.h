// Small functions the macro commands, the expansion loop and the phrase editors
// share: macro ranges in a text, font text, window placement near the caret,
// the pumped wait, and the neutralising of text that comes from outside.
#pragma once

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <climits>
#include <cstdint>
#include <functional>

namespace vdkmacro {

// Text from outside the phrase library (clipboard, files, answers, replies) is never read as
// macros: before it joins text that is scanned again, each "{#" becomes "{" and a private-use
// marker, which the output turns back into "#". Lengths and positions stay the same.
constexpr char16_t kNeutralMacroMark = 0xE000;
QString NeutraliseOutsideText(const QString& text);
QString RestoreOutsideText(const QString& text);

// The "Open ... Close" range around the 1-based position Pos, counting nesting. Found gets the
// text between the delimiters and Pos the first character after Open; Found stays empty when
// there is no such range.
void FindMacroRange(const QString& text, int& pos, const QString& open, QString& found,
                    const QString& close);
// Whether more Open than Close delimiters stand in front of Pos - length(Close).
bool IsInsideMacro(const QString& text, int pos, const QString& open, const QString& close);

// What in a phrase text is no macro the expansion can run, and goes out as it is
// written: an "{#" without its "}" (the rest of the text with it) and a name no
// command has. Start and Length (0-based) cover the "{#" and the name; TextId
// says what is wrong.
struct TMacroMistake {
    int Start = 0;
    int Length = 0;
    int TextId = 0;
    bool operator==(const TMacroMistake&) const = default;
};
constexpr int kUnclosedMacroText = 6800;
constexpr int kUnknownMacroText = 6801;
QList<TMacroMistake> FindMacroMistakes(const QString& text);

// "name|size|BIU" with "1" or "0" for bold, italic, underline.
QString FontToText(const QFont& font);
// Applies a font text; nothing happens unless it has three parts and a three-character style.
void TextToFont(QFont& font, const QString& text);

// The screens as the placement sees them.
struct TPlacementScreens {
    QRect Desktop;              // the whole virtual desktop
    QList<QRect> Monitors;      // monitor rectangles
    QList<QRect> WorkAreas;     // their work areas, same order
    QRect PrimaryWorkArea;
    int CaptionHeight = 0;
    int FrameHeight = 0;
};
constexpr int kNoPosition = INT_MIN;
// Where a macro window of that size goes: the remembered point (x, y) when it lies on the
// desktop (usedGiven true), else right of the caret, kept inside the nearest monitor's work area.
QPoint PlaceNearCaret(int width, int height, int x, int y, const QRect& caret,
                      const TPlacementScreens& screens, bool& usedGiven);

// Returns after at least `milliseconds` on the tick counter (which may wrap), processing the
// application's events meanwhile.
void WaitPumping(std::uint32_t milliseconds, const std::function<std::uint32_t()>& ticks = {});

} // namespace vdkmacro
