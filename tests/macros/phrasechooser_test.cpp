// The phrase choice of the insert and parse commands: picks by number and at
// random, the popup's rows and order, and the errors a command reports.
#include "DataFakes.h"

#include "controls/ExPopupMenu.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "macros/PhraseChooser.h"

#include <gtest/gtest.h>

namespace {

// Answers the chooser's questions and records what it showed.
class FakeChooserHost : public vdk::IPhraseChooserHost {
public:
    // Differs from the delays the tests pass in (50, 40 and 0), so a delay that comes back as 70
    // must have been taken from the host.
    int PasteDelay = 70;
    QStringList Shown;        // captions of the root rows, in order
    int Choose = -1;          // row to choose, -1 cancels
    int Random = 0;
    int Shows = 0, Hides = 0;
    QList<int> Waits;

    int PopupPasteDelay() const override { return PasteDelay; }
    void MacroWindowShow() override { ++Shows; }
    void MacroWindowHide() override { ++Hides; }
    void Wait(int ms) override { Waits << ms; }
    void BringToFront(quintptr) override {}
    QPoint CaretPoint(quintptr) override { return {100, 100}; }
    // Walks the root rows only and appends to Shown without clearing it, so a test that asks twice
    // has to empty the list in between. A Choose outside the rows leaves the answer null, which
    // stands for a cancelled popup.
    TExMenuItem* ShowModal(TExPopupMenu& menu, const QPoint&) override
    {
        TExMenuItem* chosen = nullptr;
        int i = 0;
        for (TExMenuItem* row = menu.Items()->FirstChildMenu(); row; row = row->NextMenu(), ++i) {
            Shown << row->GetFullCaption(0);
            if (i == Choose)
                chosen = row;
        }
        return chosen;
    }
    // The cap keeps the index inside a list of one or more entries: with Random at 3, a list of
    // one gives 0 and a list of four gives 3.
    int RandomIndex(int count) override { return qMin(Random, count - 1); }
};

class PhraseChooser : public ::testing::Test {
protected:
    // Registering the phrase classes here puts it ahead of the first Add in each test.
    PhraseChooser()
    {
        vdkdata::RegisterPhraseClasses();
        file = new FakeFile(&root);
        root.InsertAfter(nullptr, file, false);
    }
    // Without a text the phrase gets its name plus " text". The RTF is the same for each phrase,
    // so a result in RTF shows which format was used but not which phrase; tests compare the
    // returned pointer for that.
    TVdkPhrase* Phrase(TCustomVdkFolder* parent, const QString& name, const QString& text = {})
    {
        auto* p = static_cast<TVdkPhrase*>(parent->Add(vdkdt::Phrase, name, QString(), false));
        p->SetDataStream(text.isEmpty() ? name + QStringLiteral(" text") : text, QStringLiteral("{\\rtf1 r}"),
                         QString(), nullptr, nullptr, QString(), QString());
        return p;
    }

    FakeRoot root;
    FakeFile* file = nullptr;
    // Declared before the chooser, which is built on it, so it is constructed first and destroyed
    // last.
    FakeChooserHost host;
    vdk::TPhraseChooser chooser{host};
};

} // namespace

// A positive item picks by number, counted from 1, and -2 picks at random. Neither way may open a
// popup, hence the check that the host never showed the macro window.
TEST_F(PhraseChooser, PicksByNumberAndAtRandomWithoutAsking)
{
    TVdkPhrase* p1 = Phrase(file, QStringLiteral("p1"));
    TVdkPhrase* p2 = Phrase(file, QStringLiteral("p2"));
    TVdkFolder* f = AddFolder(file, QStringLiteral("f"));
    TVdkPhrase* c1 = Phrase(f, QStringLiteral("c1"));
    TVdkPhrase* c2 = Phrase(f, QStringLiteral("c2"));
    TVdkPhrase* c3 = Phrase(f, QStringLiteral("c3"));
    // Added after the three phrases, which makes it child number 4, or index 3 for a random pick.
    TVdkFolder* sub = AddFolder(f, QStringLiteral("sub"));
    ASSERT_NE(sub, nullptr);

    struct Row {
        const char* name;
        QList<TCustomVdkData*> list;
        int item;
        int random;
        TCustomVdkData* expected;
    };
    // The number is applied twice when it lands on a folder: first to the list, then to the
    // folder's children, each time capped at the last entry. Item 3 of {f} is capped to f and then
    // takes c3; item 5 ends on the fourth child, the sub-folder, and the search goes no deeper.
    // Random picks take the same two steps.
    const Row rows[] = {
        {"item 3 of two phrases takes the last", {p1, p2}, 3, 0, p2},
        {"item 1 of one folder takes its first child", {f}, 1, 0, c1},
        {"item 5 of a folder ends on its last child, a sub-folder: none", {f}, 5, 0, nullptr},
        {"item 3 of a folder takes its third child", {f}, 3, 0, c3},
        {"item 2 whose entry is a folder takes that folder's second child", {p1, f}, 2, 0, c2},
        {"random on a phrase", {p1, p2}, -2, 1, p2},
        {"random into a folder takes a random child", {p1, f}, -2, 1, c2},
        {"random landing on a sub-folder yields none", {f}, -2, 3, nullptr},
    };
    for (const Row& row : rows) {
        host.Random = row.random;
        // Starts away from zero so that the zero checked below must have been written by the call.
        int delay = 50;
        chooser.LastMacroError = 0;
        TCustomVdkData* got = chooser.ChoosePhrase(delay, row.list, 0, nullptr, false, row.item, 0);
        EXPECT_EQ(got, row.expected) << row.name;
        EXPECT_EQ(delay, 0) << row.name;
        // A direct pick hands back the entry alone; the text is filled in on the popup path.
        EXPECT_TRUE(chooser.LastMacroResult.isEmpty()) << row.name;
        EXPECT_EQ(chooser.LastMacroError, row.expected ? 0 : int(vdk::chNothingMatched)) << row.name;
        EXPECT_EQ(host.Shows, 0) << row.name;
    }
}

TEST_F(PhraseChooser, PopupListsPhrasesReversedThenFoldersAndReturnsTheChoiceInItsFormat)
{
    TVdkPhrase* p1 = Phrase(file, QStringLiteral("P1"));
    TVdkPhrase* p2 = Phrase(file, QStringLiteral("Salt & pepper"));
    TVdkFolder* f = AddFolder(file, QStringLiteral("F"));
    Phrase(f, QStringLiteral("inside"));
    // Row 1 is P1, because the two phrases are listed in reverse and the folder follows them.
    host.Choose = 1;
    int delay = 40;
    TCustomVdkData* got = chooser.ChoosePhrase(delay, {p1, p2, f}, 1, nullptr, false, -1, 0);
    EXPECT_EQ(host.Shown, (QStringList{QStringLiteral("Salt & pepper"), QStringLiteral("P1"), QStringLiteral("F")}));
    EXPECT_EQ(got, p1);
    EXPECT_EQ(chooser.LastMacroResult, QStringLiteral("{\\rtf1 r}"));
    // The caller's delay is waited out first, and then replaced by the host's delay for the paste
    // that follows the popup.
    EXPECT_EQ(host.Waits.value(0), 40);
    EXPECT_EQ(delay, host.PasteDelay);
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);
}

TEST_F(PhraseChooser, ErrorsAndTheSinglePhrase)
{
    TVdkPhrase* manual = Phrase(file, QStringLiteral("manual"), QStringLiteral("plain words"));
    manual->SetAutoPaste(false);
    TVdkPhrase* automatic = Phrase(file, QStringLiteral("auto"), QStringLiteral("auto words"));
    TVdkFolder* empty = AddFolder(file, QStringLiteral("empty"));
    // The chooser and host are shared by all steps below, so counts and errors build on the calls
    // before.
    int delay = 0;

    EXPECT_EQ(chooser.ChoosePhrase(delay, {}, 0, nullptr, true, -1, 0), nullptr);
    EXPECT_EQ(chooser.LastMacroError, int(vdk::chNothingMatched));

    EXPECT_EQ(chooser.ChoosePhrase(delay, {empty}, 0, nullptr, true, -1, 0), nullptr);
    EXPECT_EQ(chooser.LastMacroError, int(vdk::chEmptyMenu));
    // The count covers both calls so far, so exactly one of them hid the window.
    EXPECT_EQ(host.Hides, 1) << "the macro window hand-over ends also without a popup";

    host.Choose = -1;
    EXPECT_EQ(chooser.ChoosePhrase(delay, {manual, automatic}, 0, nullptr, true, -1, 0), nullptr);
    EXPECT_EQ(chooser.LastMacroError, int(vdk::chCanceled));
    EXPECT_TRUE(chooser.LastMacroResult.isEmpty());

    // Removes the rows of the cancelled popup, which would otherwise hide whether the next call
    // asked.
    host.Shown.clear();
    EXPECT_EQ(chooser.ChoosePhrase(delay, {automatic}, 0, nullptr, true, -1, 0), automatic);
    EXPECT_EQ(chooser.LastMacroResult, QStringLiteral("auto words"));
    EXPECT_TRUE(host.Shown.isEmpty()) << "a phrase that pastes by itself is not asked about";

    host.Choose = 0;
    EXPECT_EQ(chooser.ChoosePhrase(delay, {manual}, 0, nullptr, true, -1, 0), manual);
    EXPECT_EQ(host.Shown, QStringList{QStringLiteral("manual")}) << "a phrase set to confirm is offered alone";
    host.Shown.clear();
    // With the fifth argument false the same phrase is returned unasked, although its automatic
    // paste is off: the question needs both the argument and the phrase's setting.
    EXPECT_EQ(chooser.ChoosePhrase(delay, {manual}, 0, nullptr, false, -1, 0), manual);
    EXPECT_TRUE(host.Shown.isEmpty());
}

TEST_F(PhraseChooser, TextByFormat)
{
    TVdkPhrase* p = Phrase(file, QStringLiteral("p"), QStringLiteral("plain"));
    auto* v = static_cast<TVdkVariable*>(file->Add(vdkdt::Variable, QStringLiteral("v"), QString(), false));
    v->SetValue(41);
    TVdkFolder* f = AddFolder(file, QStringLiteral("f"));
    EXPECT_EQ(vdk::GetPhraseTextByFormat(p, 0), QStringLiteral("plain"));
    EXPECT_EQ(vdk::GetPhraseTextByFormat(p, 1), QStringLiteral("{\\rtf1 r}"));
    // A format without a case of its own falls back to plain text.
    EXPECT_EQ(vdk::GetPhraseTextByFormat(p, 7), QStringLiteral("plain"));
    // A variable has no RTF form, so its value comes back as plain digits even for format 1.
    EXPECT_EQ(vdk::GetPhraseTextByFormat(v, 1), QStringLiteral("41"));
    EXPECT_EQ(v->Value(), 41) << "reading the value does not advance the counter";
    EXPECT_TRUE(vdk::GetPhraseTextByFormat(f, 0).isEmpty());
    EXPECT_TRUE(vdk::GetPhraseTextByFormat(nullptr, 0).isEmpty());
}
