/*
 * Checks the translation between the placeholders of snippet files and the macros of phrases in
 * both directions, and then the date and id helpers. The first table runs each row both ways; the
 * second one goes only from macros to placeholders, for macros that a user may type and that a
 * reading would not produce in that form.
 */
#include "storage/TextExpanderText.h"

#include <gtest/gtest.h>

using namespace vdkte;

TEST(TextExpanderText, PlaceholdersBecomeMacrosAndBack)
{
    // Three columns, because a round trip may settle on another spelling: "%key:return%" is held
    // as "{#ENTER}" and saved as "%key:enter%".
    struct Row {
        const char* snippet;  // as the file holds it
        const char* macros;   // as the phrase holds it
        const char* written;  // as it is saved again
    };
    // Whole patterns win over single parts: "%m/%d/%Y" becomes one "{#date}", while "%d.%m.%Y"
    // becomes three macros. Minutes are "m" in the file but "n" in a macro, and line ends change
    // between "\n" and "\r\n".
    const Row rows[] = {
        {"a%key:tab%b", "a{#TAB}b", "a%key:tab%b"},
        {"%key:return%", "{#ENTER}", "%key:enter%"},
        {"%KEY:Esc%", "{#ESC}", "%key:esc%"},
        {"x%key:space%y", "xspacey", "xspacey"},
        {"in %@+1D days", "in {#datetime -f c -s +1D} days", "in %@+1D days"},
        {"%@+5m\n", "{#datetime -f c -s +5n}\r\n", "%@+5m\n"},
        {"%@+1D", "%@+1D", "%@+1D"}, // no terminator: left alone
        {"%snippet:sig%", "{#insert sig}", "%snippet:sig%"},
        {"Dear %fill:name%,", "Dear {#input -def name},", "Dear %fill:name%,"},
        {"%|%clipboard", "{#cursor}{#insertclipboard}", "%|%clipboard"},
        {"%H:%M %m/%d/%Y", "{#time} {#date}", "%H:%M %m/%d/%Y"},
        {"%d.%m.%Y", "{#datetime -f dd}.{#datetime -f mm}.{#datetime -f yyyy}", "%d.%m.%Y"},
        {"%A, %B %e", "{#datetime -f dddd}, {#datetime -f mmmm} {#datetime -f d}", "%A, %B %e"},
        {"line 1\nline 2", "line 1\r\nline 2", "line 1\nline 2"},
        {"100%", "100%", "100%"},
        {"%key:tab", "%key:tab", "%key:tab"}, // no closing "%"
        // A 12-hour time is one format: its hours count to twelve, "%p" is the AM/PM.
        {"%I:%M %p", "{#datetime -f hh:nn AM/PM}", "%I:%M %p"},
        {"at %1I:%M:%S %p!", "at {#datetime -f h:nn:ss AM/PM}!", "at %1I:%M:%S %p!"},
        {"%A %p", "{#datetime -f dddd} {#datetime -f AM/PM}", "%A %p"},
        {"%I o'clock", "{#datetime -f hh am/pm} o'clock", "%I o'clock"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TextExpanderToMacros(QString::fromUtf8(row.snippet)).toStdString(), row.macros) << row.snippet;
        // Starts from the expected macros, not from the result above, so a fault in one direction
        // does not show up as a fault in the other.
        EXPECT_EQ(MacrosToTextExpander(QString::fromUtf8(row.macros)).toStdString(), row.written) << row.macros;
    }

    // Macros written by hand in the program.
    const std::pair<const char*, const char*> written[] = {
        {"{#datetime -f dd.mm.yyyy}", "%d.%m.%Y"},
        {"{#datetime -f c -s 5n}", "%@+5m"},
        {"{#datetime -f c -s -2D}", "%@-2D"},
        {"{#Tab}{#enter}", "%key:tab%%key:enter%"},
        {"{#input -def city -l 3}", "%fill:city%"},
        // Macros without a placeholder stay macros, so they still run after a save.
        {"{#sleep 100}", "{#sleep 100}"},
        {"{#run gedit}{#insert x}", "{#run gedit}%snippet:x%"},
        {"{#input -l 3}", "{#input -l 3}"},
    };
    // Some of these lose detail on the way, such as the "-l 3" of an input that has a name, so the
    // reverse is not checked.
    for (auto [macros, snippet] : written)
        EXPECT_EQ(MacrosToTextExpander(QString::fromUtf8(macros)).toStdString(), snippet) << macros;
}

TEST(TextExpanderText, DatesAndIds)
{
    const TDateTime when = vdk::DateTimeToTDateTime(QDateTime(QDate(2013, 1, 16), QTime(15, 5, 9)));
    // The clock digits pass through unchanged: 15:05:09 local time is written with a "Z" and
    // without a shift.
    EXPECT_EQ(DateTimeToISODate(when), "2013-01-16T15:05:09Z");
    EXPECT_NEAR(ISODateToDateTime("2013-01-16T15:05:09Z"), when, 1e-9);
    // Taken before the call, so a fallback to the current time cannot lie earlier; the small
    // allowance covers rounding.
    const TDateTime before = vdk::NowLocal();
    EXPECT_GE(ISODateToDateTime("yesterday"), before - 1e-6) << "unreadable dates are now";

    const QString id = NewUUIDString();
    // 32 hexadecimal digits and four hyphens, without the braces that Qt puts around an id by
    // default.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(id.contains('{'));
    EXPECT_NE(id, NewUUIDString());
}
