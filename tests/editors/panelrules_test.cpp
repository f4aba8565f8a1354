/*
 * Table-driven checks of the rules that turn stored trigger settings into list entries, hints and
 * label texts, and of the way back where there is one. Each test builds its own rows and calls
 * plain functions, so no state passes from one test to another. Expected labels are looked up
 * through TranslateStr by number, which ties the checks to the choice of text and not to its
 * wording. The label tests also pass in the width check as a callable, so a row decides by itself
 * whether a text fits.
 */
#include "data/TriggerPanelRules.h"

#include "controls/ControlTexts.h"
#include "data/TriggerRules.h"
#include "data/VdkPermissions.h"

#include <gtest/gtest.h>

using namespace vdkpanel;
using vdkctl::TranslateStr;

TEST(PanelRules, BoundaryModesAndListEntriesAreInverse)
{
    struct Row {
        int mode;
        int prefixIndex;  // -1: not in the prefix list
        int postfixIndex; // -1: not in the postfix list
    };
    // Modes 1 to 10 sit one lower in the prefix list, so mode 4 is entry 3, while in the postfix
    // list modes 0 to 11 are their own index. Mode 12 shares prefix entry 1 with mode 2, and mode
    // 13 is in neither list.
    const Row rows[] = {
        {0, -1, 0}, {1, 0, 1},  {2, 1, 2},  {3, 2, 3},   {4, 3, 4},    {5, 4, 5},  {6, 5, 6},
        {7, 6, 7},  {8, 7, 8},  {9, 8, 9},  {10, 9, 10}, {11, -1, 11}, {12, 1, -1}, {13, -1, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PrefixIndexOfMode(row.mode), row.prefixIndex) << row.mode;
        EXPECT_EQ(PostfixIndexOfMode(row.mode), row.postfixIndex) << row.mode;
        // Mode 12 cannot make the round trip: it shows as entry 1, and entry 1 leads back to mode
        // 2.
        if (row.prefixIndex >= 0 && row.mode != 12) {
            EXPECT_EQ(PrefixModeOfIndex(row.prefixIndex), row.mode) << row.mode;
        }
        if (row.postfixIndex >= 0) {
            EXPECT_EQ(PostfixModeOfIndex(row.postfixIndex), row.mode) << row.mode;
        }
    }
    EXPECT_EQ(PrefixModeOfIndex(1), 2) << "a regular expression saves as Standard once switched back";
    // An index outside the list gives -1 in both directions; 12 is one past the last postfix
    // entry, 11.
    EXPECT_EQ(PrefixModeOfIndex(-1), -1);
    EXPECT_EQ(PostfixModeOfIndex(12), -1);
}

TEST(PanelRules, ConfirmationEntriesAndTheirInverse)
{
    struct Row {
        int index;
        TSimpleChoice choice;
    };
    // Entries 0 and 2 differ only in the paste flag, so the way back has to take it into account.
    const Row rows[] = {{0, {1, 0, true}}, {1, {2, 2, true}}, {2, {1, 0, false}}};
    for (const Row& row : rows) {
        TSimpleChoice c;
        // The comparisons below read what this call fills in, so a refusal ends the test here.
        ASSERT_TRUE(SimpleChoice(row.index, c)) << row.index;
        EXPECT_EQ(c, row.choice) << row.index;
        EXPECT_EQ(vdkdata::GetSimpleAutotextMode(c.Left, c.Right, c.AutoPaste, false, false), row.index);
        // Case or remove-character make any entry the fourth.
        EXPECT_EQ(vdkdata::GetSimpleAutotextMode(c.Left, c.Right, c.AutoPaste, true, false), 3);
        EXPECT_EQ(vdkdata::GetSimpleAutotextMode(c.Left, c.Right, c.AutoPaste, false, true), 3);
    }
    // Index 3 stands for every other combination and so has no single choice to expand to. For
    // example, 2 and 2 give entry 1 with pasting on, but 3 with it off.
    TSimpleChoice c;
    EXPECT_FALSE(SimpleChoice(3, c));
    EXPECT_FALSE(SimpleChoice(-1, c));
    EXPECT_EQ(vdkdata::GetSimpleAutotextMode(2, 2, false, false, false), 3);
    EXPECT_EQ(vdkdata::GetSimpleAutotextMode(3, 0, true, false, false), 3);
}

TEST(PanelRules, HintsByMode)
{
    struct Row {
        bool prefix;
        int mode;
        TDelimiterHint hint;
    };
    // The plain prefix rows follow 2690 + mode and the postfix ones 940 + mode, so postfix mode 9
    // gives 949. Mode 10 leaves both series and asks for the characters to be filled in; an empty
    // hint is expected where a mode has none.
    const Row rows[] = {
        {true, 1, {2691, THintFill::None}},   {true, 9, {2699, THintFill::None}},
        {true, 10, {187, THintFill::Chars}},  {true, 0, {}},
        {true, 12, {}},                       {false, 0, {940, THintFill::None}},
        {false, 9, {949, THintFill::None}},   {false, 10, {189, THintFill::Chars}},
        {false, 11, {951, THintFill::RefineLength}}, {false, 12, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DelimiterHint(row.prefix, row.mode), row.hint) << row.prefix << " " << row.mode;
    for (int mode = 0; mode <= 11; ++mode)
        EXPECT_EQ(RemCharPossible(mode), mode != 0 && mode != 11) << mode;
}

TEST(PanelRules, ApplicationRowText)
{
    const auto wide = [](const QString&) { return true; };
    const auto narrow = [](const QString&) { return false; };
    struct Row {
        bool enabled, onlyTitles;
        const char* allowed;
        const char* declined;
        bool fits;
        QString text;
    };
    // Being disabled wins over the lists, and two empty lists read the same as disabled. A single
    // program is named with a capital first letter if that fits; otherwise 720 gives way to 723
    // and 721 to 722. With both lists filled the result is 723 even when there is room.
    const Row rows[] = {
        {false, false, "gedit", "", true, TranslateStr(719)},
        {true, true, "gedit \"*x*\"", "", true, TranslateStr(740)},
        {true, false, "gedit", "", true, vdkctl::TranslateStr(720).replace(QStringLiteral("%s"), QStringLiteral("Gedit"))},
        {true, false, "gedit", "", false, TranslateStr(723)},
        {true, false, "", "vim", true, vdkctl::TranslateStr(721).replace(QStringLiteral("%s"), QStringLiteral("Vim"))},
        {true, false, "", "vim", false, TranslateStr(722)},
        {true, false, "gedit", "vim", true, TranslateStr(723)},
        {true, false, "", "", true, TranslateStr(719)},
    };
    // The two lambdas have different types, so both arms of the conditional are converted to
    // TFits.
    for (const Row& row : rows)
        EXPECT_EQ(AppsLabelText(row.enabled, row.onlyTitles, QString::fromUtf8(row.allowed),
                                QString::fromUtf8(row.declined), row.fits ? TFits(wide) : TFits(narrow)),
                  row.text)
            << row.allowed << "/" << row.declined;
}

TEST(PanelRules, AccessRowText)
{
    const auto fmt = [](int n, const QString& v) { return TranslateStr(n).replace(QStringLiteral("%s"), v); };
    struct Row {
        const char* owner;
        const char* wu;
        const char* wg;
        const char* wd;
        bool enabled;
        bool fits;
        QString text;
    };
    // The current user is "ann" throughout. With empty lists the owner decides: her own entry
    // gives 725, bob's gives 726 with his name. "Ann" in the user list also gives 725, so case
    // does not matter there. Users and a domain together join their two kind names with a comma
    // inside text 1020.
    const Row rows[] = {
        {"ann", "*", "", "", true, true, TranslateStr(724)},
        {"ann", "bob", "", "", false, true, TranslateStr(724)},
        {"ann", "", "", "", true, true, TranslateStr(725)},
        {"bob", "", "", "", true, true, fmt(726, QStringLiteral("bob"))},
        {"bob", "Ann", "", "", true, true, TranslateStr(725)},
        {"ann", "bob", "", "", true, true, fmt(726, QStringLiteral("bob"))},
        {"ann", "", "staff", "", true, true, fmt(727, QStringLiteral("staff"))},
        {"ann", "", "", "corp", true, true, fmt(728, QStringLiteral("corp"))},
        {"ann", "bob", "", "corp", true, true,
         fmt(1020, TranslateStr(1021) + QStringLiteral(", ") + TranslateStr(1023))},
        {"ann", "bob", "", "", true, false, TranslateStr(729)},
    };
    for (const Row& row : rows) {
        TVdkPermissions p(QString::fromUtf8(row.owner));
        // The arguments run in another order than the row's columns: groups second, domains
        // fourth, users last. The other three lists stay empty.
        p.SetLists(QString(), QString::fromUtf8(row.wg), QString(), QString::fromUtf8(row.wd), QString(),
                   QString::fromUtf8(row.wu));
        EXPECT_EQ(AccessLabelText(&p, row.enabled, QStringLiteral("ann"),
                                  [&](const QString&) { return row.fits; }),
                  row.text)
            << row.owner << " " << row.wu << " " << row.wg << " " << row.wd;
    }
    // Without a permissions object the text is the same as for a disabled row, and no width check
    // is supplied for it.
    EXPECT_EQ(AccessLabelText(nullptr, true, QStringLiteral("ann"), {}), TranslateStr(724));
}
