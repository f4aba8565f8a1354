/*
 * Checks the free functions behind the trigger options by fixed inputs and results: escaping and
 * naming of character sets, recognising a mode from a typed text, arithmetic on application lists,
 * the columns of the popup, and the decoding of stored texts by file version. The functions take
 * and return plain values, apart from the popup layout, which is global and is put back to 0 at
 * the end of its test.
 */
#include "core/BuiltInKeys.h"
#include "core/PhraseXMLWriter.h"
#include "core/Scrambler.h"
#include "data/DataSettings.h"
#include "data/PopupLayout.h"
#include "data/TextDecode.h"
#include "data/TriggerRules.h"

#include <gtest/gtest.h>

using namespace vdkdata;

namespace {

// A control character is written as '#' and its decimal code, so tab becomes "#9" and CR "#13",
// while printable characters stay as they are. A '#' itself is not escaped, which is why not every
// set survives the round trip.
TEST(TriggerRules, EscapeCharsRoundTrip)
{
    const QString chars = QStringLiteral("\ta\r");
    EXPECT_EQ(EscapeChars(chars), QStringLiteral("#9a#13"));
    EXPECT_EQ(UnescapeChars(QStringLiteral("#9a#13")), chars);
    // A set typed as the three characters "#", "1", "3" comes back as CR.
    EXPECT_EQ(UnescapeChars(EscapeChars(QStringLiteral("#13"))), QStringLiteral("\r"));
    EXPECT_EQ(EscapeChars(QString(QChar(0)) + u'\n'), QStringLiteral("#0#10"));
    // Names are joined with a comma and a blank. The comma in the set stands for itself, which
    // gives the ",," in the middle.
    EXPECT_EQ(CharsToNameList(QStringLiteral("\r,\t")), QStringLiteral("Enter, ,, Tab"));
    EXPECT_EQ(CharsToDisplayText(QStringLiteral("a\tb")), QStringLiteral("a Tab b"));
}

TEST(TriggerRules, DetectCharsMode)
{
    // The text is passed by reference and may be rewritten: mode is the return value, after is
    // what the text holds then.
    struct Row { QString text; bool isLeft; int mode; QString after; };
    // Key names are recognised in any case and replaced by their character, so "enter" becomes CR.
    // "1234567890" counts as the digits although mode 4 lists them from 0. The standard left set
    // gives 2 on the left side only; on the right it is a custom set, mode 10.
    const Row rows[] = {
        {QStringLiteral("enter"), true, 5, QStringLiteral("\r")},
        {QStringLiteral("1234567890"), false, 4, QStringLiteral("1234567890")},
        {QStringLiteral("abc"), true, 10, QStringLiteral("abc")},
        {QString(), true, 0, QString()},
        {QStringLiteral("Space"), false, 7, QStringLiteral(" ")},
        {QStringLiteral("TAB"), false, 6, QStringLiteral("\t")},
        {AutotextLetters, true, 3, AutotextLetters},
        {QStringLiteral(","), true, 9, QStringLiteral(",")},
        {DataSettings().StandardLeftChars(), true, 2, DataSettings().StandardLeftChars()},
        {DataSettings().StandardLeftChars(), false, 10, DataSettings().StandardLeftChars()},
    };
    for (const Row& r : rows) {
        QString text = r.text;
        EXPECT_EQ(DetectCharsMode(text, r.isLeft), r.mode) << r.text.toStdString();
        EXPECT_EQ(text, r.after) << r.text.toStdString();
    }
}

TEST(TriggerRules, SimpleAutotextMode)
{
    // The last flag alone, or a left mode of 3, turns this 1 into a 3. For the modes 1 and 0 the
    // third argument decides between 2 and 0.
    EXPECT_EQ(GetSimpleAutotextMode(2, 2, true, false, false), 1);
    EXPECT_EQ(GetSimpleAutotextMode(1, 0, false, false, false), 2);
    EXPECT_EQ(GetSimpleAutotextMode(1, 0, true, false, false), 0);
    EXPECT_EQ(GetSimpleAutotextMode(2, 2, true, false, true), 3);
    EXPECT_EQ(GetSimpleAutotextMode(3, 2, true, false, false), 3);
}

// An entry without a title stands for all windows of its program, so titles are subtracted and
// merged one by one within an entry.
TEST(TriggerRules, SubtractAndMergeAppLists)
{
    EXPECT_EQ(SubtractAppList(QStringLiteral("a.exe \"x\" \"y\""), QStringLiteral("a.exe \"x\"")),
              QStringLiteral("a.exe \"y\""));
    // A single title cannot be taken out of an entry that has none, so the entry stays whole.
    EXPECT_EQ(SubtractAppList(QStringLiteral("a.exe"), QStringLiteral("a.exe \"x\"")), QStringLiteral("a.exe"));
    EXPECT_EQ(SubtractAppList(QStringLiteral("a.exe|b.exe"), QStringLiteral("B.EXE")), QStringLiteral("a.exe"));
    // An entry that loses its last title has to go completely. Left as plain "a.exe" it would
    // suddenly match every window.
    EXPECT_EQ(SubtractAppList(QStringLiteral("a.exe \"x\""), QStringLiteral("a.exe \"X\"")), QString());
    EXPECT_EQ(MergeAppLists(QStringLiteral("a.exe"), QStringLiteral("a.exe \"x\"")), QStringLiteral("a.exe \"x\""));
    // Titles that differ only in case are merged, and the spelling of the first list is kept.
    EXPECT_EQ(MergeAppLists(QStringLiteral("a.exe \"x\""), QStringLiteral("a.exe \"X\" \"y\"|c")),
              QStringLiteral("a.exe \"x\" \"y\"|c"));
    // added is what only the second list has, removed what only the first has; "b" is in both and
    // appears in neither.
    QString added, removed;
    DiffAppLists(QStringLiteral("a|b"), QStringLiteral("b|c"), added, removed);
    EXPECT_EQ(added, QStringLiteral("c"));
    EXPECT_EQ(removed, QStringLiteral("a"));
}

TEST(TriggerRules, PopupColumnLayouts)
{
    // Layout 7 places all four columns, so each index can be checked.
    SetPopupColumnLayout(7);
    EXPECT_EQ(PopupColumns().StaticHotkeyColumn, 0);
    EXPECT_EQ(PopupColumns().AutotextColumn, 1);
    EXPECT_EQ(PopupColumns().DescColumn, 2);
    EXPECT_EQ(PopupColumns().HotkeyColumn, 3);
    EXPECT_TRUE(PopupShowsAutotext());
    SetPopupColumnLayout(0);
    EXPECT_FALSE(PopupShowsAutotext());
    EXPECT_FALSE(PopupShowsHotkey());
    // A negative layout falls back to 0.
    SetPopupColumnLayout(-1);
    EXPECT_EQ(PopupColumns().Layout, 0);
    EXPECT_EQ(PopupColumns().HotkeyColumn, 2);
    // The layout is global, so later tests in the same process would otherwise see the one left
    // here.
    SetPopupColumnLayout(0);
}

TEST(TextDecode, ModeByFileVersion)
{
    struct Row { int version; int mode; };
    // Apart from the two ends, the rows stand on both sides of each change: 6000055 gives 2 and
    // 6000056 gives 4, 6000146 still 4 and 6000147 gives 3. Mode 4 returns from 7000000 to
    // 7000005, so the thresholds cannot be reduced to one rising sequence.
    const Row rows[] = {
        {4000020, 0}, {4000021, 1}, {5000999, 1}, {5001000, 2}, {6000055, 2}, {6000056, 4},
        {6000146, 4}, {6000147, 3}, {6999999, 3}, {7000000, 4}, {7000005, 4}, {7000006, 3}, {9000084, 3},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TextDecodeMode(r.version), r.mode) << r.version;
}

TEST(TextDecode, EveryModeDecodes)
{
    // Umlauts test the character encoding, and '&' and '<' the handling of markup.
    const QString text = QStringLiteral("Grüße & <Welt>");
    EXPECT_EQ(DecodeNodeText(0, EscapeXMLText(text)), text);
    EXPECT_EQ(DecodeNodeText(4, EscapeXMLText(text)), text);
    EXPECT_EQ(DecodeNodeText(3, EncodeXMLValue(text)), text);
    EXPECT_EQ(DecodeTriggerText(1, EscapeXMLText(text)), text);
    EXPECT_EQ(DecodeTriggerText(3, EncodeXMLValue(text)), text);

    // Mode 2: the Base64 text xor the phrase-file password, built here from ASCII only.
    const QByteArray key = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toLatin1();
    QByteArray stored = QByteArrayLiteral("Hello, phrase").toBase64();
    // The xor is the outer layer over the Base64 text, so decoding has to undo it first and read
    // the Base64 afterwards.
    vdk::XorWithKey(stored.data(), stored.size(), 0, key);
    EXPECT_EQ(DecodeNodeText(2, QString::fromLatin1(stored)), QStringLiteral("Hello, phrase"));
}

} // namespace
