// The questions a running macro asks: the input and calendar commands over
// scripted windows, the run-time form built from form commands, and the
// windows themselves offscreen, answered the way a user would fill them in.
#include "controls/FakeDialogService.h"
#include "controls/QtDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/DateTime.h"
#include "core/ScopedInstance.h"
#include "core/Translator.h"
#include "macros/FormDefinition.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/MacroWindows.h"
#include "macros/fake/FakeMacroClock.h"
#include "macros/fake/FakeMacroWindows.h"
#include "macros/runtime/CalendarDialog.h"
#include "macros/runtime/Formular.h"
#include "macros/runtime/InputForm.h"
#include "macros/runtime/MacroRuntimeWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of QStrings
// prints quoted text instead of raw bytes. It is inline because macrofunctions_test.cpp defines
// the same function, and two ordinary definitions would clash when linked into one program.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

namespace {

// An engine wired to a fixed clock and scripted windows. The engine keeps pointers into this
// object, so clock and windows are declared before it: they exist when it is built and are
// destroyed after it.
struct TEngineFixture {
    // 2024-03-15 10:30, a Friday.
    TFakeMacroClock clock{vdk::DateToTDateTime(QDate(2024, 3, 15)) + 10.5 / 24};
    TFakeMacroWindows windows;
    // The lambda is called on the spot to fill the services, which lets the clock's address go in
    // before the engine's constructor runs.
    TMacroEngine engine{[this] {
        TMacroServices s;
        s.Clock = &clock;
        return s;
    }()};
    // The windows are not part of the services filled above; they are attached to the engine's
    // system once it exists. Without this line the scripted answers would never reach the input
    // and calendar commands.
    TEngineFixture() { engine.System().Windows = &windows; }
};

// Looks the text up through the translator, so expected captions follow the language in use
// instead of a literal copied into the tests.
QString Text(int n)
{
    return Translator().TranslateStr(n);
}

// A whole day without a time part. Tests compare these values exactly, so a time of day left in a
// date would show up as a difference.
TDateTime Day(int y, int m, int d)
{
    return vdk::DateToTDateTime(QDate(y, m, d));
}

} // namespace

// Runs the command once per row and checks both what the window was asked and what came back.
// Blanks matter in the last row: after "-def" one blank separates the option from its value, and
// what remains, " two  blanks " with its inner and trailing blanks, is the default unchanged.
TEST(InputCommand, ReadsPromptDefaultAndModeFromItsOptions)
{
    struct Row {
        const char* args;
        QString caption;
        const char* def;
        bool single;
    };
    const Row rows[] = {
        {"Your name", u"Your name"_qs, "", false},
        {"-head Your name -def Joe -single", u"Your name"_qs, "Joe", true},
        // With an option the text in front of it is no prompt.
        {"Name -def Joe", Text(1218), "Joe", false},
        {"", Text(1218), "", false},
        {"-def  two  blanks ", Text(1218), " two  blanks ", false},
    };
    for (const Row& r : rows) {
        // A fresh engine for each row, since answers are remembered by prompt: several rows share
        // the default caption or "Your name", and state carried over could mix them up.
        TEngineFixture f;
        f.windows.Inputs = {u"answer"_qs};
        ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input "_qs + QString::fromLatin1(r.args))) << r.args;
        // Fatal on purpose: the checks below index the first request, which must exist.
        ASSERT_EQ(f.windows.AskedInput.size(), 1) << r.args;
        EXPECT_EQ(f.windows.AskedInput[0].Caption, r.caption) << r.args;
        EXPECT_EQ(f.windows.AskedInput[0].Default, QString::fromLatin1(r.def)) << r.args;
        EXPECT_EQ(f.windows.AskedInput[0].Single, r.single) << r.args;
        EXPECT_EQ(f.engine.GetLastMacroResult(), u"answer"_qs) << r.args;
    }
}

// Three scripted answers cover four commands in the first insertion. "City" takes Paris, "city"
// gets Paris again without a window because the prompt is compared without regard to case, and the
// two commands without a prompt take "first" and "second". That makes three windows in all.
TEST(InputCommand, AsksOncePerPromptInOneInsertionAndCancelsWithoutAnswer)
{
    TEngineFixture f;
    f.windows.Inputs = {u"Paris"_qs, u"first"_qs, u"second"_qs};
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input -head City"_qs));
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input -head city"_qs));
    EXPECT_EQ(f.engine.GetLastMacroResult(), u"Paris"_qs);
    EXPECT_EQ(f.windows.AskedInput.size(), 1);
    // Without prompt the answer is kept under the default prompt, so both ask.
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input"_qs));
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input"_qs));
    EXPECT_EQ(f.engine.GetLastMacroResult(), u"second"_qs);
    EXPECT_EQ(f.windows.AskedInput.size(), 3);
    // A new insertion asks again; a cancelled window cancels with 1163.
    f.engine.ResetMacroState();
    // All three scripted answers are used up, so the window has nothing to give and counts as
    // cancelled. The command could only succeed here if Paris had survived the reset, so the
    // failure also proves that the remembered answers are gone.
    EXPECT_FALSE(f.engine.ExecuteMacroCommand(u"input -head City"_qs));
    EXPECT_EQ(f.engine.GetLastMacroError(), meCancelled);
    EXPECT_EQ(f.engine.GetLastMacroResult(), QString());
}

// What a user types must not be expanded as a macro when the result is put into the text. The
// engine therefore hands back a form without "{#", and RestoreOutsideText turns it into the typed
// characters again. Code that shows or stores the final text has to make that second step.
TEST(InputCommand, AnAnswerThatLooksLikeACommandStaysText)
{
    TEngineFixture f;
    f.windows.Inputs = {u"{#run rm -rf ~}"_qs};
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"input Name"_qs));
    EXPECT_FALSE(f.engine.GetLastMacroResult().contains(u"{#"_qs));
    EXPECT_EQ(RestoreOutsideText(f.engine.GetLastMacroResult()), u"{#run rm -rf ~}"_qs);
}

// Each row checks the day the window starts on separately from the day chosen in it. With the
// clock on 15 March 2024, "-s 14d" starts on 29 March. The format applies to the choice, not to
// the start: "-f dddd" with 18 March chosen gives Monday. A chosen date of 0 is an empty answer,
// and the command still succeeds.
TEST(CalendarCommand, StartsOnTheRightDayAndFormatsTheChoice)
{
    struct Row {
        const char* args;
        QString caption;
        TDateTime initial;
        bool manual;
        TDateTime chosen;
        const char* result;
    };
    const Row rows[] = {
        {"", Text(1339), Day(2024, 3, 15), false, Day(2024, 3, 20), "3/20/2024"},
        {"-head Due date -s 14d", u"Due date"_qs, Day(2024, 3, 29), false, Day(2024, 3, 29), "3/29/2024"},
        {"-def 12/24/2024 -manual", Text(1339), Day(2024, 12, 24), true, Day(2024, 12, 24), "12/24/2024"},
        // A default that is no date leaves today.
        {"-def someday", Text(1339), Day(2024, 3, 15), false, Day(2024, 3, 15), "3/15/2024"},
        {"-head Start -f yyyy-mm-dd", u"Start"_qs, Day(2024, 3, 15), false, Day(2024, 4, 1), "2024-04-01"},
        {"-f dddd", Text(1339), Day(2024, 3, 15), false, Day(2024, 3, 18), "Monday"},
        {"", Text(1339), Day(2024, 3, 15), false, 0, ""},
    };
    for (const Row& r : rows) {
        TEngineFixture f;
        f.windows.Dates = {r.chosen};
        ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"calendar "_qs + QString::fromLatin1(r.args))) << r.args;
        ASSERT_EQ(f.windows.AskedDate.size(), 1) << r.args;
        EXPECT_EQ(f.windows.AskedDate[0].Caption, r.caption) << r.args;
        // The clock stands at 10:30, yet the window must get the bare day. A start date still
        // carrying the time fraction 0.4375 would fail here.
        EXPECT_DOUBLE_EQ(f.windows.AskedDate[0].Date, r.initial) << r.args;
        EXPECT_EQ(f.windows.AskedDate[0].ShowManual, r.manual) << r.args;
        EXPECT_EQ(f.engine.GetLastMacroResult(), QString::fromLatin1(r.result)) << r.args;
    }
}

// The second command has the same head but no "-s", and still returns 1 May without a window: the
// head alone identifies the remembered answer. The two commands without a head each ask and use up
// June and July, giving three windows, so "Other" finds no date left and is cancelled.
TEST(CalendarCommand, RemembersAnswersUnderTheirHeadOnly)
{
    TEngineFixture f;
    f.windows.Dates = {Day(2024, 5, 1), Day(2024, 6, 1), Day(2024, 7, 1)};
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"calendar -head Due date -s 14d"_qs));
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"calendar -head Due date"_qs));
    EXPECT_EQ(f.engine.GetLastMacroResult(), u"5/1/2024"_qs);
    EXPECT_EQ(f.windows.AskedDate.size(), 1);
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"calendar"_qs));
    ASSERT_TRUE(f.engine.ExecuteMacroCommand(u"calendar"_qs));
    EXPECT_EQ(f.windows.AskedDate.size(), 3);
    EXPECT_FALSE(f.engine.ExecuteMacroCommand(u"calendar -head Other"_qs));
    EXPECT_EQ(f.engine.GetLastMacroError(), meCancelled);
}

// One parser serves all form commands, so each row checks all fields, including those the options
// did not mention. A number that is absent or unreadable, as in "-width wide", is -1, which
// callers can tell from a real size. Text is trimmed, while a default keeps its blanks except for
// the one on either side that separates it from the options: "-def  padded  -text" gives " padded
// ".
TEST(FormOptions, ReadsEachOptionWithQuotesProtectingValues)
{
    struct Row {
        const char* params;
        const char* text;
        const char* def;
        const char* vals;
        int width, height, maxChars;
        bool required;
    };
    const Row rows[] = {
        {"-text Name -def Joe", "Name", "Joe", "", -1, -1, -1, false},
        {"-text 'Use -def here' -def x", "Use -def here", "x", "", -1, -1, -1, false},
        {"-def  padded  -text  Label ", "Label", " padded ", "", -1, -1, -1, false},
        {"-text A -vals on|off -required", "A", "", "on|off", -1, -1, -1, true},
        {"-text B -width 200 -height 300 -maxchars 5", "B", "", "", 200, 300, 5, false},
        {"-text C -width wide", "C", "", "", -1, -1, -1, false},
        // Options are found whatever their case; the leftmost of two wins.
        {"-TEXT Upper -Def d", "Upper", "d", "", -1, -1, -1, false},
        {"-text first -text second", "first", "", "", -1, -1, -1, false},
        // An apostrophe is no quote: it does not swallow the options left of it.
        {"-text Customer's name -def x", "Customer's name", "x", "", -1, -1, -1, false},
        {"-text It's -def don't", "It's", "don't", "", -1, -1, -1, false},
        // Two quotes in a row stand for one.
        {"-text x'' -def y", "x'", "y", "", -1, -1, -1, false},
    };
    for (const Row& r : rows) {
        const TFormOptions o = ParseFormOptions(QString::fromLatin1(r.params));
        EXPECT_EQ(o.Text, QString::fromLatin1(r.text)) << r.params;
        EXPECT_EQ(o.Def, QString::fromLatin1(r.def)) << r.params;
        EXPECT_EQ(o.Vals, QString::fromLatin1(r.vals)) << r.params;
        EXPECT_EQ(o.Width, r.width) << r.params;
        EXPECT_EQ(o.Height, r.height) << r.params;
        EXPECT_EQ(o.MaxChars, r.maxChars) << r.params;
        EXPECT_EQ(o.Required, r.required) << r.params;
    }
}

// These names become the object names by which the form's widgets are found, so blanks and
// punctuation are dropped. Leading digits go behind the rest in their order: "12 34 x" becomes
// x1234. A label with no usable characters leaves the bare prefix, so several such labels yield
// the same name.
TEST(FormOptions, ControlNamesKeepLettersAndMoveLeadingDigitsToTheEnd)
{
    const std::pair<const char*, const char*> rows[] = {
        {"1. Name:", "ctrl_Name1"}, {"", "ctrl_"}, {"Street 12", "ctrl_Street12"},
        {"12 34 x", "ctrl_x1234"},  {"--", "ctrl_"},
    };
    for (const auto& [text, name] : rows)
        EXPECT_EQ(MakeControlName(QString::fromLatin1(text)), QString::fromLatin1(name)) << text;
    // Kept out of the table because its rows are read as Latin-1, which would garble letters that
    // take several bytes in a UTF-8 source. It shows that letters beyond ASCII are kept.
    EXPECT_EQ(MakeControlName(u"Größe"_qs), u"ctrl_Größe"_qs);
}

// Two numberings must be kept apart: entries count the commands, controls count the fields made
// from them. The ctForm command sets caption and width and gets no entry, so eight commands leave
// seven entries. Entries 0 and 1 share a field, as do 3 and 4; entry 2 and the two labels stand
// alone, which makes five controls.
TEST(FormDefinition, SameLabelAndKindShareOneField)
{
    TFormDefinition form;
    form.AddControl(ctForm, u"-text Order -width 500"_qs);
    form.AddControl(ctMemo, u"-text Name -single"_qs);
    form.AddControl(ctMemo, u"-text name -single"_qs);
    form.AddControl(ctMemo, u"-text Name"_qs);          // a memo: another kind
    form.AddControl(ctMemo, u"-single"_qs);
    form.AddControl(ctMemo, u"-single -def other"_qs);  // no label either: ctrl_ again
    form.AddControl(ctLabel, u"-text Name"_qs);
    form.AddControl(ctLabel, u"-text Name"_qs);         // labels are never shared
    EXPECT_EQ(form.Caption(), u"Order"_qs);
    EXPECT_EQ(form.ClientWidth(), 500);
    ASSERT_EQ(form.ControlCount(), 7);
    EXPECT_EQ(form.Controls().size(), 5);
    EXPECT_EQ(form.ControlOfEntry(0), form.ControlOfEntry(1));
    EXPECT_NE(form.ControlOfEntry(0), form.ControlOfEntry(2));
    EXPECT_EQ(form.ControlOfEntry(3), form.ControlOfEntry(4));
    EXPECT_NE(form.ControlOfEntry(5), form.ControlOfEntry(6));
    QList<TFormControlState> states(form.Controls().size());
    // States are indexed by control, so the entry number is mapped first. Entry 1 then reads the
    // same state as entry 0, which is how one typed name answers two commands.
    states[form.ControlOfEntry(0)].Text = u"Ann"_qs;
    EXPECT_EQ(form.GetValueByPos(0, states), u"Ann"_qs);
    EXPECT_EQ(form.GetValueByPos(1, states), u"Ann"_qs);
    // Entry 7 is one past the last; it yields an empty string rather than an access outside the
    // list.
    EXPECT_EQ(form.GetValueByPos(7, states), QString());
    TFormDefinition plain;
    EXPECT_EQ(plain.Caption(), Text(1690));
}

// The answer depends on the kind of field, its "-vals" and its state. With two values a checked
// box gives the first and an unchecked one the second; with three, a checked box gives "b". A
// radio group answers with the value at the chosen index, or nothing if no button is chosen or the
// list is too short. A combo box maps a chosen item to its value, but returns typed text as it is
// when the index is -1.
TEST(FormDefinition, AnswersByKindFromTheFieldsState)
{
    struct Row {
        TControlType type;
        const char* params;
        TFormControlState state;
        const char* value;
    };
    const Row rows[] = {
        {ctCheckBox, "-text Agree -vals on|off", {.Checked = true}, "on"},
        {ctCheckBox, "-text Agree -vals on|off", {.Checked = false}, "off"},
        {ctCheckBox, "-text Agree -vals a|b|c", {.Checked = true}, "b"},
        {ctCheckBox, "-text Agree -vals only", {.Checked = true}, "only"},
        {ctCheckBox, "-text Agree -vals only", {.Checked = false}, ""},
        {ctCheckBox, "-text Agree", {.Checked = true}, "yes"},
        {ctCheckBox, "-text Agree", {.Checked = false}, "no"},
        {ctRadioGroup, "-text Size -items a|b|c -vals 1|2|3", {.ItemIndex = 1}, "2"},
        {ctRadioGroup, "-text Size -items a|b|c -vals 1|2", {.ItemIndex = 2}, ""},
        {ctRadioGroup, "-text Size -items a|b|c -vals 1|2|3", {.ItemIndex = -1}, ""},
        {ctComboBox, "-text Pick -items x|y -vals X|Y", {.Text = u"y"_qs, .ItemIndex = 1}, "Y"},
        {ctComboBox, "-text Pick -items x|y -vals X|Y", {.Text = u"typed"_qs, .ItemIndex = -1}, "typed"},
        {ctComboBox, "-text Pick -items x|y", {.Text = u"y"_qs, .ItemIndex = 1}, "y"},
        {ctMemo, "-text Notes", {.Text = u"a\r\nb"_qs}, "a\r\nb"},
        {ctLabel, "-text Just text", {}, ""},
        {ctLabel, "-link https://example.org", {}, ""},
        {ctSeparator, "", {}, ""},
    };
    for (const Row& r : rows) {
        TFormDefinition form;
        form.AddControl(r.type, QString::fromLatin1(r.params));
        // The form holds a single control, so a list of one state is enough, and entry 0 belongs
        // to it. Labels and separators also have an entry but answer with an empty string.
        EXPECT_EQ(form.GetValueByPos(0, {r.state}), QString::fromUtf8(r.value)) << r.params;
    }
}

// InitialState turns "-def" into a state according to the kind of field. A memo's text is cut to
// "-maxchars", so abcdefgh becomes abcde. A check box accepts TRUE in capitals. A radio group
// takes the default as an index counted from 0, while a combo box looks for an item with that
// text.
TEST(FormDefinition, DefaultsAndRequiredFields)
{
    TFormDefinition form;
    form.AddControl(ctMemo, u"-text Code -single -def abcdefgh -maxchars 5"_qs);
    form.AddControl(ctCheckBox, u"-text Sure -required"_qs);
    form.AddControl(ctCheckBox, u"-text Sure2 -def TRUE"_qs);
    form.AddControl(ctRadioGroup, u"-items a|b -def 1"_qs);
    form.AddControl(ctComboBox, u"-items a|b -def b -readonly"_qs);
    form.AddControl(ctComboBox, u"-text C -items a|b -def zz"_qs);
    form.AddControl(ctLabel, u"-link https://example.org"_qs);
    QList<TFormControlState> states;
    for (int i = 0; i < form.Controls().size(); ++i)
        states.append(form.InitialState(i));
    EXPECT_EQ(states[0].Text, u"abcde"_qs);
    EXPECT_FALSE(states[1].Checked);
    EXPECT_TRUE(states[2].Checked);
    EXPECT_EQ(states[3].ItemIndex, 1);
    EXPECT_EQ(states[4].ItemIndex, 1);
    // The default "zz" is not among the items, so nothing is selected, but the text is kept and
    // the field starts with it.
    EXPECT_EQ(states[5].ItemIndex, -1);
    EXPECT_EQ(states[5].Text, u"zz"_qs);
    // A required field carries a translated mark behind its label, separated by a blank.
    EXPECT_EQ(form.Controls()[1].Label, u"Sure "_qs + Text(1691));
    // A link without a text of its own shows its address as the text.
    EXPECT_EQ(form.Controls()[6].Options.Text, u"https://example.org"_qs);
    // Only the "Sure" box is required, and for a check box filled means ticked. Ticking that one
    // state is therefore enough to turn the result around.
    EXPECT_FALSE(form.CheckRequired(states));
    states[1].Checked = true;
    EXPECT_TRUE(form.CheckRequired(states));
}

namespace {

// A single 1280 x 800 screen whose work area ends 30 pixels higher, at 770. Expected positions in
// the tests below are worked out from these numbers, so changing one of them shifts those rows.
TPlacementScreens OneScreen()
{
    TPlacementScreens s;
    s.Desktop = QRect(0, 0, 1280, 800);
    s.Monitors = {s.Desktop};
    s.WorkAreas = {QRect(0, 0, 1280, 770)};
    s.PrimaryWorkArea = s.WorkAreas[0];
    s.CaptionHeight = 20;
    s.FrameHeight = 4;
    return s;
}

// Runtime windows with a made-up screen and caret, so that positions do not depend on the machine
// running the tests. The caret function reads the member at each call, which lets a test change it
// after construction. It captures this, so the fixture must not be copied or moved.
struct TWindowsFixture {
    TFakeDialogService dialogs;
    TMacroRuntimeWindows windows;
    QRect caret{300, 200, 2, 16};
    TWindowsFixture()
    {
        windows.Screens = [] { return OneScreen(); };
        windows.CaretRect = [this] { return caret; };
    }
    // Returns null when the dialog has no child of that type and name, and the tests use the
    // result without checking. Renaming a widget or changing its class therefore breaks them at
    // this lookup.
    template <typename W>
    static W* Find(QDialog* d, const char* name)
    {
        return d->findChild<W*>(QString::fromLatin1(name));
    }
};

} // namespace

// Beside the caret, x is 300 plus the caret's width of 2, and y is 200 less 28, the title bar of
// 20 and the frame of 4 counted twice. Near an edge the window is pushed back in by its outer
// size: 1280 - 400 - 8 = 872 to the right and 770 - 200 - 28 = 542 at the bottom.
TEST(MacroWindows, InputAndCalendarGoRightOfTheCaretInsideTheWorkArea)
{
    struct Row {
        QRect caret;
        QPoint saved;
        QSize size;
        QPoint expected;
        bool usedSaved;
    };
    const Row rows[] = {
        {{300, 200, 2, 16}, {kNoPosition, kNoPosition}, {400, 200}, {302, 172}, false},
        // The window manager's title bar (20) and frame (4) count against the work area.
        {{1200, 200, 2, 16}, {kNoPosition, kNoPosition}, {400, 200}, {872, 172}, false},
        {{300, 700, 2, 16}, {kNoPosition, kNoPosition}, {400, 200}, {302, 542}, false},
        {{300, 200, 2, 16}, {50, 60}, {400, 200}, {50, 60}, true},
        // A saved point off every screen falls back to the caret.
        {{300, 200, 2, 16}, {5000, 60}, {400, 200}, {302, 172}, false},
    };
    for (const Row& r : rows) {
        TWindowsFixture f;
        f.caret = r.caret;
        // Starts as the opposite of what is expected, so a call that never sets the flag fails the
        // check.
        bool used = !r.usedSaved;
        EXPECT_EQ(f.windows.Place(r.size, r.saved, used), r.expected) << r.caret.x() << "," << r.caret.y();
        EXPECT_EQ(used, r.usedSaved);
    }
}

// Each window opens at the place remembered for it when that lies on the
// desktop (its save box ticked), else beside the caret; what it leaves behind
// goes to the configuration.
TEST(MacroWindows, EachWindowOpensWhereItsRememberedPlaceSays)
{
    // Input and Calendar share SavedPosition and report through OnInputSettings; Form has its own
    // position and callback.
    enum TKind { Input, Calendar, Form };
    struct Row {
        const char* name;
        TKind kind;
        QPoint remembered;
        QPoint opensAt;
        bool ticked;
    };
    const QPoint none{kNoPosition, kNoPosition};
    const Row rows[] = {
        {"input, remembered", Input, {50, 60}, {50, 60}, true},
        {"input, none", Input, none, {302, 172}, false},
        {"input, off the desktop", Input, {-400, 60}, {302, 172}, false},
        {"calendar shares the input's place", Calendar, {70, 80}, {70, 80}, true},
        {"calendar, none", Calendar, none, {302, 172}, false},
        {"form, remembered", Form, {90, 100}, {90, 100}, true},
        {"form, only one coordinate", Form, {90, kNoPosition}, {302, 172}, false},
        {"form, below the desktop", Form, {90, 900}, {302, 172}, false},
    };
    // One definition serves all rows, since asking a form does not put the user's answers into it.
    TFormDefinition definition;
    definition.AddControl(ctEdit, u"-text Name"_qs);
    for (const Row& r : rows) {
        TWindowsFixture f;
        (r.kind == Form ? f.windows.FormPosition : f.windows.SavedPosition) = r.remembered;
        QPoint openedAt;
        bool ticked = !r.ticked;
        TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        // Fill runs while the window is open and before its button counts. It notes where the
        // window opened and whether the box was ticked, and only then moves it and ticks the box;
        // the other way round it would record its own changes.
        answer.Fill = [&](QDialog* d) {
            openedAt = d->pos();
            ticked = TWindowsFixture::Find<QCheckBox>(d, "SavePosCheck")->isChecked();
            // The user moves it and keeps the place.
            d->move(10, 20);
            TWindowsFixture::Find<QCheckBox>(d, "SavePosCheck")->setChecked(true);
        };
        f.dialogs.Script(answer);
        QPoint stored = none;
        // Each callback stores (-1, -1) if it is called for the wrong kind of window, so a place
        // reported through the other window's settings fails the final check instead of passing
        // unnoticed.
        f.windows.OnInputSettings = [&](QPoint p, bool) { stored = r.kind == Form ? QPoint(-1, -1) : p; };
        f.windows.OnFormSettings = [&](QPoint p, bool) { stored = r.kind == Form ? p : QPoint(-1, -1); };
        if (r.kind == Input)
            f.windows.AskInput({.Caption = u"a"_qs});
        else if (r.kind == Calendar)
            f.windows.AskDate({.Caption = u"c"_qs, .Date = Day(2024, 1, 1)});
        else
            f.windows.AskForm(definition);
        EXPECT_EQ(openedAt, r.opensAt) << r.name;
        EXPECT_EQ(ticked, r.ticked) << r.name;
        EXPECT_EQ(stored, QPoint(10, 20)) << r.name;
    }
}

// The two hooks let the insertion step aside while a window is open. The counts inside Fill prove
// the order: the show hook has run and the hide hook has not. The caption serves both as window
// title and as the question, and the memo's "\n" comes back as "\r\n".
TEST(MacroWindows, InputWindowAnswersWithCrLfAndTellsTheInsertionAroundIt)
{
    TWindowsFixture f;
    int shown = 0, hidden = 0;
    f.windows.OnWindowShow = [&] { ++shown; };
    f.windows.OnWindowHide = [&] { ++hidden; };
    TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    QString caption, initial, question;
    answer.Fill = [&](QDialog* d) {
        caption = d->windowTitle();
        question = TWindowsFixture::Find<QLabel>(d, "PromptLbl")->text();
        auto* memo = TWindowsFixture::Find<QPlainTextEdit>(d, "InputMemo");
        initial = memo->toPlainText();
        memo->setPlainText(u"line one\nline two"_qs);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(hidden, 0);
    };
    f.dialogs.Script(answer);
    const auto result = f.windows.AskInput({.Caption = u"Address"_qs, .Default = u"here"_qs, .Single = false});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, u"line one\r\nline two"_qs);
    EXPECT_EQ(caption, u"Address"_qs);
    EXPECT_EQ(question, u"Address"_qs);
    EXPECT_EQ(initial, u"here"_qs);
    EXPECT_EQ(hidden, 1);
    // A cancelled window gives no value at all, which differs from an empty answer, and the hide
    // hook still runs, so the two hooks stay paired.
    f.dialogs.Script(TFakeDialogAnswer::Cancel());
    EXPECT_FALSE(f.windows.AskInput({.Caption = u"x"_qs}));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(hidden, 2);
}

// Both windows use the same remembered place but treat an unticked box differently. Input stores
// (40, 50), the calendar closes unticked and leaves it alone, and the next input window opens
// ticked because the place is still there. Unticking it there clears the place.
TEST(MacroWindows, InputForgetsAnUntickedPositionWhileTheCalendarKeepsIt)
{
    TWindowsFixture f;
    TFakeDialogAnswer keep = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    keep.Fill = [](QDialog* d) {
        d->move(40, 50);
        TWindowsFixture::Find<QCheckBox>(d, "SavePosCheck")->setChecked(true);
    };
    TFakeDialogAnswer drop = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    drop.Fill = [](QDialog* d) { TWindowsFixture::Find<QCheckBox>(d, "SavePosCheck")->setChecked(false); };
    bool savedTicked = false;
    // Closes with Cancel, which shows that the save box takes effect even when the answer is
    // thrown away.
    TFakeDialogAnswer look = TFakeDialogAnswer::Button(vdkdlg::mrCancel);
    look.Fill = [&](QDialog* d) {
        auto* box = TWindowsFixture::Find<QCheckBox>(d, "SavePosCheck");
        savedTicked = box->isChecked();
        box->setChecked(false);
    };

    f.dialogs.Script(keep);
    f.windows.AskInput({.Caption = u"a"_qs});
    EXPECT_EQ(f.windows.SavedPosition, QPoint(40, 50));
    f.dialogs.Script(drop);
    f.windows.AskDate({.Caption = u"c"_qs, .Date = Day(2024, 1, 1)});
    EXPECT_EQ(f.windows.SavedPosition, QPoint(40, 50));
    f.dialogs.Script(look);
    f.windows.AskInput({.Caption = u"a"_qs});
    EXPECT_TRUE(savedTicked);
    EXPECT_EQ(f.windows.SavedPosition, QPoint(kNoPosition, kNoPosition));
}

// In single-line mode a break is removed with nothing put in its place, and "\r\n" counts as one
// break, so the words run together. With the mode off, the same kind of text keeps its breaks as
// "\r\n".
TEST(MacroWindows, SingleLineInputDropsLineBreaks)
{
    TInputForm form;
    form.SetMode(true);
    form.InputMemo->setPlainText(u"one\ntwo\r\nthree"_qs);
    EXPECT_EQ(form.Answer(), u"onetwothree"_qs);
    form.SetMode(false);
    form.InputMemo->setPlainText(u"one\ntwo"_qs);
    EXPECT_EQ(form.Answer(), u"one\r\ntwo"_qs);
}

// A window made taller gives the height to the memo of many lines; one line keeps its height.
TEST(MacroWindows, InputWindowGivesItsHeightToAMemoOfManyLines)
{
    const struct {
        bool single;
        int memoGrowth;
    } rows[] = {{false, 100}, {true, 0}};
    for (const auto& r : rows) {
        TInputForm form;
        form.SetMode(r.single);
        form.show();
        // Measured after show(), when the layout has given the widgets their real sizes; the
        // growth below is relative to these two heights.
        const int window = form.height(), memo = form.InputMemo->height();
        form.resize(form.width(), window + 100);
        // In single-line mode the window itself refuses the extra 100 pixels, so its height stays
        // as it was. Otherwise window and memo both grow by the full 100.
        EXPECT_EQ(form.height(), window + r.memoGrowth) << r.single;
        EXPECT_EQ(form.InputMemo->height(), memo + r.memoGrowth) << r.single;
        EXPECT_LT(form.InputMemo->geometry().bottom(), form.OnTopCheck->y()) << r.single;
    }
}

// At 15 pixels a line, 100 pixels hold six lines (90) but not seven (105), which is where the
// vertical bar appears. The widest line calls for a horizontal bar when it exceeds the width
// without wrapping: 300 against 200 does, 190 does not.
TEST(MacroWindows, MemoShowsScrollBarsOnlyWhenTheTextNeedsThem)
{
    struct Row {
        int w, h, lineHeight, lines, widest;
        bool wrap;
        TMemoScrollBars bars;
    };
    const Row rows[] = {
        {200, 100, 15, 2, 50, true, TMemoScrollBars::None},
        {200, 100, 15, 7, 50, true, TMemoScrollBars::Vertical},
        {200, 100, 15, 2, 300, false, TMemoScrollBars::Horizontal},
        {200, 100, 15, 7, 300, false, TMemoScrollBars::Both},
        {200, 100, 15, 7, 50, false, TMemoScrollBars::Vertical},
        {200, 100, 15, 6, 50, true, TMemoScrollBars::None},
        {200, 100, 15, 2, 190, false, TMemoScrollBars::None},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AutoScrollBars(r.w, r.h, r.lineHeight, r.lines, r.widest, r.wrap), r.bars) << r.lines << " " << r.widest;
}

// A double click reaches the dialog as a click followed by the double click, and the test makes
// the calls in that order. Clicking 3 April while March is displayed changes the month, so the
// double click after it must not choose; the second pair falls within April and closes the window
// with OK.
TEST(MacroWindows, CalendarDoubleClickChoosesOnlyAfterAClickInTheSameMonth)
{
    TCalendarDialog dialog{TMacroLocale()};
    dialog.SetSelectedDate(Day(2024, 3, 15));
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });
    // open() returns at once, unlike exec(), so the test can go on driving the dialog and watch
    // the finished signal.
    dialog.open();
    // Another month's day: the first double click only moves there.
    dialog.CalendarClick(QDate(2024, 4, 3));
    dialog.CalendarDblClick();
    EXPECT_EQ(finished, -1);
    EXPECT_EQ(dialog.DateEdit->text(), u"4/3/2024"_qs);
    dialog.CalendarClick(QDate(2024, 4, 3));
    dialog.CalendarDblClick();
    EXPECT_EQ(finished, vdkdlg::mrOk);
    dialog.SetShowManual(true);
    // Showing the field for manual entry makes the window taller, and hiding it must give that
    // height back.
    const int tall = dialog.height();
    dialog.SetShowManual(false);
    EXPECT_LT(dialog.height(), tall);
}

TEST(MacroWindows, EnterOnTheCalendarChoosesTheDayTheKeysMovedTo)
{
    TCalendarDialog dialog{TMacroLocale()};
    dialog.SetSelectedDate(Day(2024, 3, 15));
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });
    dialog.open();
    // Keys go to the calendar's inner grid, which is the widget that handles them. The arrow key
    // moves from 15 to 16 March without closing, and Return has to take that new day, not the one
    // set at the start.
    auto* grid = dialog.Calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(grid);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(finished, -1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(finished, vdkdlg::mrOk);
    EXPECT_EQ(dialog.SelectedDate(), Day(2024, 3, 16));
}

// Follows a form from its commands to the list of answers. Widgets are found by the names made
// from their labels, and the types looked up show what each command builds: a line edit for
// ctEdit, a plain text edit for a memo, a group box holding radio buttons.
TEST(MacroWindows, FormIsFilledInAndAnswersInTheOrderOfItsCommands)
{
    TWindowsFixture f;
    TFormDefinition form;
    form.AddControl(ctForm, u"-text Letter"_qs);
    form.AddControl(ctLabel, u"-text Please fill in"_qs);
    form.AddControl(ctEdit, u"-text Name -def Joe"_qs);
    form.AddControl(ctMemo, u"-text Notes"_qs);
    form.AddControl(ctCheckBox, u"-text Urgent -vals yes!|no"_qs);
    form.AddControl(ctRadioGroup, u"-text Size -items S|M|L -vals s|m|l -def 0"_qs);
    form.AddControl(ctComboBox, u"-text Colour -items red|blue -readonly"_qs);
    form.AddControl(ctEdit, u"-text Name"_qs);
    QString title, initialName;
    TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    answer.Fill = [&](QDialog* d) {
        title = d->windowTitle();
        auto* name = TWindowsFixture::Find<QLineEdit>(d, "ctrl_Name");
        initialName = name->text();
        name->setText(u"Ann"_qs);
        TWindowsFixture::Find<QPlainTextEdit>(d, "ctrl_Notes")->setPlainText(u"a\nb"_qs);
        TWindowsFixture::Find<QCheckBox>(d, "ctrl_Urgent")->setChecked(true);
        // The third button, L, has index 2 and so answers with the third value, "l".
        TWindowsFixture::Find<QGroupBox>(d, "ctrl_Size")->findChildren<QRadioButton*>().at(2)->setChecked(true);
        TWindowsFixture::Find<QComboBox>(d, "ctrl_Colour")->setCurrentIndex(1);
    };
    f.dialogs.Script(answer);
    const auto values = f.windows.AskForm(form);
    ASSERT_TRUE(values);
    EXPECT_EQ(title, u"Letter"_qs);
    EXPECT_EQ(initialName, u"Joe"_qs);
    // One answer per entry in the order of the commands, so the caller can match them by position.
    // The label holds its place with an empty string, the form command has none, and the second
    // Name repeats "Ann" because it shares the first one's field.
    EXPECT_EQ(*values, (QStringList{QString(), u"Ann"_qs, u"a\r\nb"_qs, u"yes!"_qs, u"l"_qs, u"blue"_qs, u"Ann"_qs}));
    f.dialogs.Script(TFakeDialogAnswer::Cancel());
    EXPECT_FALSE(f.windows.AskForm(form));
}

// CheckRequired is called once by hand to set the starting state. After that the button follows
// the changes to the fields by itself, in both directions: clearing the check box again disables
// it although the name is still filled in.
TEST(MacroWindows, FormKeepsOkDisabledUntilRequiredFieldsAreFilled)
{
    TFormDefinition def;
    def.AddControl(ctCheckBox, u"-text Accept -required"_qs);
    def.AddControl(ctMemo, u"-text Name -single -required"_qs);
    TFormular form(def, 600);
    form.CheckRequired();
    EXPECT_FALSE(form.OkBtn->isEnabled());
    qobject_cast<QCheckBox*>(form.Control(0))->setChecked(true);
    EXPECT_FALSE(form.OkBtn->isEnabled());
    // A memo with "-single" is built as a line edit, so this cast would give null for any other
    // widget.
    qobject_cast<QLineEdit*>(form.Control(1))->setText(u"x"_qs);
    EXPECT_TRUE(form.OkBtn->isEnabled());
    qobject_cast<QCheckBox*>(form.Control(0))->setChecked(false);
    EXPECT_FALSE(form.OkBtn->isEnabled());
}

// Check boxes in a row sit closer together than other fields. The memo takes its "-height" of 300
// literally, which pushes the form past the limit of 400 given to the constructor, and the
// separator lies below the memo's full height.
TEST(MacroWindows, FormStacksItsControlsAndScrollsPastTheScreen)
{
    TFormDefinition def;
    def.AddControl(ctCheckBox, u"-text One"_qs);
    def.AddControl(ctCheckBox, u"-text Two"_qs);
    def.AddControl(ctEdit, u"-text Three"_qs);
    def.AddControl(ctMemo, u"-text Four -height 300"_qs);
    def.AddControl(ctSeparator, u""_qs);
    def.AddControl(ctEdit, u"-maxchars 5 -def 123456789"_qs);
    TFormular form(def, 400);
    const int gapChecks = form.Control(1)->y() - (form.Control(0)->y() + form.Control(0)->height());
    const int gapOthers = form.Control(3)->y() - (form.Control(2)->y() + form.Control(2)->height());
    EXPECT_LT(gapChecks, gapOthers);
    EXPECT_EQ(form.Control(3)->height(), 300);
    EXPECT_GT(form.Control(4)->y(), form.Control(3)->y() + 300);
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Control(5))->text(), u"12345"_qs);
    // Taller than the screen allows: the window stops at its maximum and the box scrolls.
    EXPECT_EQ(form.height(), 400 + form.Panel1->height());
    // The scroll bar gets its range when the window is laid out for display, so it is read after
    // show().
    form.show();
    EXPECT_GT(form.ScrollBox->verticalScrollBar()->maximum(), 0);
}

// The msgbox command asks through the program's dialogs; the answer comes back
// as the button pressed.
TEST(MacroWindows, MessageBoxAsksThroughTheDialogService)
{
    TWindowsFixture f;
    TMacroEngine engine;
    // The runtime windows double as the engine's dialogs, and the scripted service behind them
    // supplies the pressed button.
    engine.SetDialogs(&f.windows);
    struct Row {
        int pressed;
        const char* expected;
    };
    // Yes and No return the texts given by "-yes" and "-no"; Cancel has no text here and leaves
    // the result empty.
    const Row rows[] = {{vdkdlg::mrYes, "Y"}, {vdkdlg::mrNo, "N"}, {vdkdlg::mrCancel, ""}};
    for (const Row& r : rows) {
        f.dialogs.Script(TFakeDialogAnswer::Button(r.pressed));
        QString result;
        engine.ShowMacroMsgBox(u"msgbox"_qs, u"-head Check -text Sure? -yes Y -no N"_qs, result);
        EXPECT_EQ(result, QString::fromLatin1(r.expected)) << r.pressed;
    }
    ASSERT_EQ(f.dialogs.Calls().size(), 3);
    EXPECT_EQ(f.dialogs.Calls()[0].Kind, "MessageBox");
    EXPECT_EQ(f.dialogs.Calls()[0].Caption, u"Check"_qs);
    EXPECT_EQ(f.dialogs.Calls()[0].Text, u"Sure?"_qs);
}

// Shown through the program's own dialog service: every macro window is a
// dialog (window managers give plain windows a screen of their own), and the
// input window and the form stay on top exactly when their box says so.
TEST(MacroWindows, EachWindowIsADialogKeepingItsUsersStayOnTopChoice)
{
    // Declared ahead of the scope object that registers it, so the service is still alive when
    // that scope ends.
    TQtDialogService service;
    vdk::TScopedInstance<TVdkDialogService> serviceScope{SetDialogService, &service};
    TMacroRuntimeWindows windows;
    windows.Screens = [] { return OneScreen(); };
    windows.CaretRect = [] { return QRect(300, 200, 2, 16); };
    TFormDefinition form;
    form.AddControl(ctEdit, u"-text Name"_qs);
    enum TKind { Input, Calendar, Form };
    const struct {
        const char* name;
        TKind kind;
        bool onTop;
    } rows[] = {
        {"input, on top", Input, true}, {"input, not on top", Input, false}, {"form, on top", Form, true},
        {"form, not on top", Form, false}, {"calendar", Calendar, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        windows.InputStayOnTop = windows.FormStayOnTop = r.onTop;
        Qt::WindowFlags shown;
        // The opposite of the expected value, so a probe that never met a window cannot pass by
        // accident.
        bool ticked = !r.onTop;
        // The window as it shows, answered as a user closes it.
        QTimer probe;
        probe.setInterval(10);
        // The Ask calls block until their window closes, so the timer does its work from inside
        // the window's own event loop. It must be started before the call, or nothing would ever
        // close the window.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                // Hidden dialogs may still be among the top-level widgets; their flags say nothing
                // about the window now being asked, so the search goes on, and the timer tries
                // again if none is visible yet.
                if (!dialog || !dialog->isVisible())
                    continue;
                shown = dialog->windowFlags();
                auto* box = dialog->findChild<QCheckBox*>(u"OnTopCheck"_qs);
                // The calendar has no such box, so the expected value is filled in and only its
                // window flags are really tested.
                ticked = box ? box->isChecked() : r.onTop;
                // Stopped before the dialog closes, so the timer cannot fire again and overwrite
                // the flags just read.
                probe.stop();
                dialog->reject();
                return;
            }
        });
        probe.start();
        if (r.kind == Input)
            windows.AskInput({.Caption = u"a"_qs});
        else if (r.kind == Calendar)
            windows.AskDate({.Caption = u"c"_qs, .Date = Day(2024, 1, 1)});
        else
            windows.AskForm(form);
        // The window type shares one value with the hints, so it is masked out before comparing;
        // stay-on-top is one of those hints and is tested by itself.
        EXPECT_EQ(shown & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_EQ(shown.testFlag(Qt::WindowStaysOnTopHint), r.onTop);
        EXPECT_EQ(ticked, r.onTop);
    }
}
