// Macro ranges in a text, font text, window placement and the pumped wait.
#include "macros/MacroFunctions.h"

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

// What the expansion cannot run and leaves as written: unclosed "{#" (the
// rest of the text with it) and names no command has; comments and escaped
// braces are no macros.
TEST(MacroFunctions, FindMacroMistakes)
{
    struct Row {
        const char* text;
        QList<TMacroMistake> mistakes;
    };
    const Row rows[] = {
        {"K1 {#frobnicate x} K2 {#date} {#ENTER}", {{3, 12, kUnknownMacroText}}},
        {"a {#upper b", {{2, 7, kUnclosedMacroText}}},
        {"{#uppercase {#nothing}} and {#}", {{12, 9, kUnknownMacroText}}}, // "{#}" presses no key
        {"{#date} {#trim x {#date}", {{8, 6, kUnclosedMacroText}}},
        {"(* {#old} *) \\\\\\{#literal} {#calc 1+1}", {}},
        {"{#input -head Name} {#formradiogroup -items a|b}", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FindMacroMistakes(QString::fromUtf8(r.text)), r.mistakes) << r.text;
}

TEST(MacroFunctions, FindMacroRange)
{
    const QString text = u"x {#date -f {#input -head y} z} w"_qs;
    struct Row {
        int pos;
        const char* found;
        int newPos;
    };
    const Row rows[] = {
        {5, "date -f {#input -head y} z", 5},   // left of the inner macro: the outer range
        {18, "input -head y", 15},               // inside the inner macro
        {1, "", 1},                              // before any macro
        {40, "", 40},                            // beyond the text
    };
    for (const Row& r : rows) {
        int pos = r.pos;
        QString found = u"stale"_qs;
        FindMacroRange(text, pos, u"{#"_qs, found, u"}"_qs);
        EXPECT_EQ(found, QString::fromLatin1(r.found)) << r.pos;
        EXPECT_EQ(pos, r.newPos) << r.pos;
    }
    int pos = 4;
    QString found;
    FindMacroRange(u"a (* note *) b"_qs, pos, u"(*"_qs, found, u"*)"_qs);
    EXPECT_EQ(found, u" note "_qs);
}

TEST(MacroFunctions, IsInsideMacro)
{
    const QString text = u"{#calc 1}x{#a {#b} c}"_qs;
    EXPECT_TRUE(IsInsideMacro(text, 5, u"{#"_qs, u"}"_qs));
    EXPECT_FALSE(IsInsideMacro(text, 10, u"{#"_qs, u"}"_qs)); // right behind a complete macro
    EXPECT_TRUE(IsInsideMacro(text, 20, u"{#"_qs, u"}"_qs));
    EXPECT_FALSE(IsInsideMacro(text, 1, u"{#"_qs, u"}"_qs));
}

TEST(MacroFunctions, FontText)
{
    QFont font(u"Sans"_qs, 9);
    font.setBold(true);
    EXPECT_EQ(FontToText(font), u"Sans|9|100"_qs);
    QFont other(u"Serif"_qs, 12);
    TextToFont(other, u"Arial|10|10"_qs); // style part too short: unchanged
    EXPECT_EQ(other.family(), u"Serif"_qs);
    TextToFont(other, u"Arial|x|011"_qs);
    EXPECT_EQ(other.family(), u"Arial"_qs);
    EXPECT_EQ(other.pointSize(), 12);
    EXPECT_FALSE(other.bold());
    EXPECT_TRUE(other.italic());
    EXPECT_TRUE(other.underline());
    TextToFont(other, FontToText(font));
    EXPECT_EQ(FontToText(other), FontToText(font));
}

TEST(MacroFunctions, PlaceNearCaret)
{
    TPlacementScreens screens;
    screens.Desktop = QRect(0, 0, 3840, 1080);
    screens.Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    screens.WorkAreas = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1920, 1040)};
    screens.PrimaryWorkArea = screens.WorkAreas[0];
    screens.CaptionHeight = 20;
    screens.FrameHeight = 4;
    struct Row {
        int x, y;
        QRect caret;
        QPoint expected;
        bool usedGiven;
    };
    const Row rows[] = {
        {100, 200, QRect(500, 500, 2, 16), QPoint(100, 200), true},
        {5000, 200, QRect(500, 500, 2, 16), QPoint(502, 472), false},        // remembered point off the desktop
        {kNoPosition, kNoPosition, QRect(500, 500, 2, 16), QPoint(502, 472), false},
        {kNoPosition, kNoPosition, QRect(1800, 500, 2, 16), QPoint(1520, 472), false}, // ends at the right edge
        {kNoPosition, kNoPosition, QRect(2000, 1030, 2, 16), QPoint(2002, 840), false}, // second monitor, bottom
        {kNoPosition, kNoPosition, QRect(10, 5, 2, 16), QPoint(12, 0), false},
    };
    for (const Row& r : rows) {
        bool used = !r.usedGiven;
        EXPECT_EQ(PlaceNearCaret(400, 200, r.x, r.y, r.caret, screens, used), r.expected) << r.caret.x();
        EXPECT_EQ(used, r.usedGiven) << r.caret.x();
    }
    TPlacementScreens none;
    none.PrimaryWorkArea = QRect(0, 0, 1001, 801);
    bool used = true;
    EXPECT_EQ(PlaceNearCaret(400, 200, kNoPosition, 0, QRect(5, 5, 1, 1), none, used), QPoint(300, 300));
}

TEST(MacroFunctions, WaitPumpingSurvivesATickWrap)
{
    std::uint32_t tick = 0xFFFFFFF0u;
    int calls = 0;
    WaitPumping(40, [&] {
        ++calls;
        return tick += 5;
    });
    EXPECT_GE(calls, 9);
    EXPECT_LE(calls, 10);
}
