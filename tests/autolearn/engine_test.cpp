// The word graph and its learning rules: words with their delimiters, counts
// that stop growing, contexts, corrections, ignore lists, ageing and the
// application filter.
#include "AutoLearnTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace vdk;
using altest::MakeEngine;
using altest::TypeSentence;

TEST(AutoLearnText, SplitIntoWordsGivesTheLastPieceFirstAndDropsAnUnfinishedWord)
{
    // Each delimiter closes a piece, even an empty one: in "a. b" the full stop closes "a.", the
    // space becomes a piece of its own, and b has no delimiter yet and is dropped. A carriage
    // return and a line feed count separately, which splits the line break in "x\r\ny " between
    // two pieces.
    const struct {
        QString text;
        QStringList words;
    } rows[] = {
        {"a. b", {" ", "a."}},
        {"Hello there. ", {" ", "there.", "Hello "}},
        {"Hello there", {"Hello "}},
        {"one", {}},
        {"", {}},
        {"x\r\ny ", {"y ", "\n", "x\r"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SplitIntoWords(row.text), row.words) << qPrintable(row.text);
    // Delimiters inside the text go too, not just those at its ends.
    EXPECT_EQ(StripWordDelimiters("a.b c!?\t"), "abc");
}

TEST(AutoLearnText, NumbersAreDecimalOrHexadecimal32BitIntegers)
{
    // The trailing delimiter is ignored. A dollar sign or 0x announces hexadecimal, so 12a without
    // either is no number. 4294967296 is 2 to the power of 32, one more than 32 bits can hold, and
    // a sign without digits does not count.
    const struct {
        QString text;
        bool number;
    } rows[] = {{"42 ", true},   {"-17.", true},  {"$ff ", true}, {"0x1F", true},
                {"4294967296", false}, {"12a ", false}, {"", false},   {"- ", false}};
    for (const auto& row : rows)
        EXPECT_EQ(IsAlNumber(row.text), row.number) << qPrintable(row.text);
}

TEST(AutoLearnEngine, PrecisionAndModeSetTheDerivedParameters)
{
    // In these rows CheckBackCons is the precision plus 6 and MaxResultCons the precision plus 20.
    // MaxVarScore is 11 minus the precision for 1, 5 and 6; at precision 10 it follows the result
    // count instead, so 5 results give 6 and 12 give 13.
    const struct {
        int precision, results;
        int maxVar, checkBack, maxCons, minPart, minWritten, oneBack;
    } rows[] = {
        {1, 5, 10, 7, 21, 3, 1, 1},
        {5, 5, 6, 11, 25, 3, 2, 3},
        {6, 5, 5, 12, 26, 3, 2, 3},
        {10, 5, 6, 16, 30, 5, 3, 5},
        {10, 12, 13, 16, 30, 5, 3, 5},
    };
    for (const auto& row : rows) {
        auto e = MakeEngine();
        e->SetMaximumResultsCount(row.results);
        e->SetPrecision(row.precision);
        EXPECT_EQ(e->MaxVarScore(), row.maxVar) << row.precision;
        EXPECT_EQ(e->CheckBackCons(), row.checkBack) << row.precision;
        EXPECT_EQ(e->MaxResultCons(), row.maxCons) << row.precision;
        EXPECT_EQ(e->MinPartLength(), row.minPart) << row.precision;
        EXPECT_EQ(e->MinWrittenWords(), row.minWritten) << row.precision;
        EXPECT_EQ(e->OneBackCheck(), row.oneBack) << row.precision;
    }
    // Values out of range are not moved to the nearest limit: precision 11 reads back as 1
    // although 10 is valid, mode 0 as 2, and a word life of 366 as 14.
    auto e = MakeEngine();
    e->SetPrecision(11);
    e->SetWordsVsSentences(0);
    e->SetMaximumWordLife(366);
    EXPECT_EQ(e->Precision(), 1);
    EXPECT_EQ(e->WordsVsSentences(), 2);
    EXPECT_EQ(e->MaximumWordLife(), 14);
    // Single words are offered in modes 1 and 2, sentences in modes 2 and 3. The same engine goes
    // through all three, so each call must also switch off what the mode before it had switched
    // on.
    const struct {
        int mode;
        bool oneWord, singles, sentences;
    } modes[] = {{1, true, true, false}, {2, false, true, true}, {3, false, false, true}};
    for (const auto& m : modes) {
        e->SetWordsVsSentences(m.mode);
        EXPECT_EQ(e->OneWordResults(), m.oneWord);
        EXPECT_EQ(e->DoSingleWords(), m.singles);
        EXPECT_EQ(e->SentenceMode(), m.sentences);
    }
}

TEST(AutoLearnEngine, AWordIsItsTextWithItsDelimiterAndCountsStopGrowingAtThirty)
{
    auto e = MakeEngine();
    TypeSentence(*e, "Hello Hello.", true);
    TypeSentence(*e, "hello world again.");
    ASSERT_NE(e->FindWord("Hello "), nullptr);
    ASSERT_NE(e->FindWord("Hello."), nullptr);
    ASSERT_NE(e->FindWord("hello "), nullptr);
    EXPECT_NE(e->FindWord("Hello "), e->FindWord("hello "));
    // Words stay in strictly rising order, which also proves that no text is stored twice.
    for (int i = 1; i < e->Count(); ++i)
        EXPECT_LT(e->Word(i - 1)->Text(), e->Word(i)->Text());

    TALWord* w = e->FindWord("world ");
    // The limit is tested before the step is added, so 29 still takes the whole 5 and reaches 34,
    // and the next call adds nothing. A count can therefore end above thirty by up to one step.
    w->Count = 29;
    e->LearnWord("world ", 5);
    EXPECT_EQ(w->Count, 34);
    e->LearnWord("world ", 5);
    EXPECT_EQ(w->Count, 34);

    e->IgnoreList = {"hello"};
    e->ClearLastWords();
    e->LearnWord("again.", 1);
    // Makes sure a sentence is open; otherwise the zero after the ignored word would prove
    // nothing.
    ASSERT_EQ(e->SentenceLength(), 1);
    e->LearnWord("Hello ", 1);  // ignored, ignoring case: the sentence ends
    EXPECT_EQ(e->SentenceLength(), 0);
    // A delimiter on its own is no word either.
    for (const char* blank : {" ", "\t", "\r\n"}) {
        e->LearnWord("again.", 1);
        e->LearnWord(QString::fromLatin1(blank), 1);
        EXPECT_EQ(e->SentenceLength(), 0);
    }
}

TEST(AutoLearnEngine, IgnoreEntriesMatchWholeWordsOrPrefixes)
{
    // An entry ending in a star matches the start of a word, and a star alone matches nothing, so
    // it cannot switch off all learning. Whole words are compared ignoring case and the entry's
    // trailing spaces, but "Abc*" does not match "abcd ".
    const struct {
        QString entry, word;
        bool ignored;
    } rows[] = {
        {"abc*", "abcdef.", true}, {"abc*", "xabc ", false}, {"*", "anything ", false},
        {"hello", "Hello ", true}, {"hello  ", "HELLO!", true}, {"Abc*", "abcd ", false},
    };
    for (const auto& row : rows) {
        auto e = MakeEngine();
        e->IgnoreList = {row.entry};
        EXPECT_EQ(e->IsIgnored(row.word), row.ignored) << qPrintable(row.entry + " / " + row.word);
    }
}

TEST(AutoLearnEngine, ContextsRememberTheWordsBeforeAndSentenceEndsTheirColumn)
{
    // A context row stands for a distance back and a column for one remembered history. The third
    // sentence repeats the first, so it reuses column 0 and the row stays two cells wide, although
    // "morning." was counted three times.
    auto e = MakeEngine();
    TypeSentence(*e, "Good morning.", true);
    TypeSentence(*e, "Nice morning.", true);
    TypeSentence(*e, "Good morning.", true);
    const TALWord* good = e->FindWord("Good ");
    const TALWord* nice = e->FindWord("Nice ");
    const TALWord* morning = e->FindWord("morning.");
    // The first word of a sentence has no context; its column is 0.
    EXPECT_TRUE(good->BackWords().empty());
    EXPECT_EQ(good->LastBackWord, 0);
    ASSERT_EQ(morning->BackWords().size(), 1u);
    // The casts are needed because the row holds pointers to non-const words; nothing is changed
    // through them.
    EXPECT_EQ(morning->BackWords()[0], (std::vector<TALWord*>{const_cast<TALWord*>(good), const_cast<TALWord*>(nice)}));
    EXPECT_EQ(morning->SentenceEnds(), (std::vector<bool>{true, true}));
    EXPECT_EQ(morning->Count, 3);
    ASSERT_EQ(good->Connections().size(), 1u);
    EXPECT_EQ(good->Connections()[0].Word(), morning);
    EXPECT_EQ(good->Connections()[0].Count, 2);
}

TEST(AutoLearnEngine, ShortSentencesFullDictionariesAndReadOnlyLearnNothing)
{
    auto e = MakeEngine();
    // One word is too short a sentence to be learned, so not even the word itself is stored.
    TypeSentence(*e, "Hi.");
    EXPECT_EQ(e->Count(), 0);

    // With room for three words, "four " and "five." are refused, while the words stored before
    // them keep their links.
    e->SetMaximumSize(3);
    TypeSentence(*e, "one two three four five.");
    EXPECT_EQ(e->Count(), 3);
    // The sentence went on from the last word that found room.
    EXPECT_EQ(e->FindWord("one ")->Connections().size(), 1u);

    auto r = MakeEngine();
    r->IsReadOnly = true;
    TypeSentence(*r, "a longer sentence that would count.");
    EXPECT_EQ(r->Count(), 0);
}

TEST(AutoLearnEngine, ACorrectionIsRecordedSilentlyAndReportedWhenMadeAgain)
{
    auto e = MakeEngine();
    e->DoCorrections = true;
    QStringList events;
    e->OnSuggestAutoCorrect = [&](const QString& wrong, const QString& right, int count, bool&) {
        events << QStringLiteral("%1>%2 %3").arg(wrong, right).arg(count);
    };
    // Types a wrong word, takes it back while keeping it, and types the right one, which is the
    // moment the pair is recorded. Clearing the sentence afterwards stops one round from running
    // into the next.
    const auto correct = [&](const QString& wrong, const QString& right) {
        e->LearnWord(wrong, 1);
        e->RemoveLastWord(true);
        e->LearnWord(right, 1);
        e->ClearLastWords();
    };
    correct("teh ", "the ");
    EXPECT_TRUE(events.isEmpty());
    ASSERT_NE(e->FindCorrection("teh"), nullptr);
    ASSERT_NE(e->FindCorrection("the"), nullptr);
    EXPECT_EQ(e->FindCorrection("teh")->RightStates.size(), 1u);
    correct("teh ", "the ");
    // The first round stored the pair without a call; the second finds it stored and reports it
    // with the count 2.
    EXPECT_EQ(events, QStringList{"teh>the 2"});
    correct("teh ", "ten ");
    correct("teh ", "tea ");
    const TCorrectedWord* teh = e->FindCorrection("teh");
    ASSERT_EQ(teh->RightStates.size(), 3u);
    // The pair made twice stays in front of the two made once.
    EXPECT_EQ(teh->RightStates[0].Word->Text, "the");

    // A handler that turns the correction into a phrase makes the engine forget it.
    e->OnSuggestAutoCorrect = [](const QString&, const QString&, int, bool& handled) { handled = true; };
    // This pair was recorded once already, so the repeat reaches the new handler. Only the pair it
    // reports as handled is dropped: tea goes, and the other two right words remain.
    correct("teh ", "tea ");
    EXPECT_EQ(e->FindCorrection("teh")->RightStates.size(), 2u);
}

TEST(AutoLearnEngine, TakingBackAWordKeepsItForTheCorrectionOnlyWhenAsked)
{
    auto e = MakeEngine();
    e->DoCorrections = true;
    // Gives "known " its first count. The two later calls raise it to 3, and the last removal
    // lowers it to 2.
    TypeSentence(*e, "known words here.");
    e->LearnWord("known ", 1);
    e->LearnWord("typo ", 1);
    e->RemoveLastWord(true);
    EXPECT_EQ(e->TempLastWord(), "typo ");
    // Clearing the sentence leaves the taken-back word in place, so a correction can still be
    // completed afterwards.
    e->ClearLastWords();
    e->RemoveLastWord(true);  // nothing to take back: the word stays
    EXPECT_EQ(e->TempLastWord(), "typo ");
    // The next word typed is what the taken-back one was corrected to.
    e->LearnWord("known ", 1);
    ASSERT_NE(e->FindCorrection("typo"), nullptr);
    EXPECT_EQ(e->FindCorrection("typo")->RightStates.at(0).Word->Text, "known");
    EXPECT_EQ(e->FindWord("known ")->Count, 3);
    // Called with false, the removal takes the word back out of the counts and the sentence but
    // does not keep it, so the next word typed is not recorded as its correction.
    e->RemoveLastWord(false);
    EXPECT_TRUE(e->TempLastWord().isEmpty());
    EXPECT_EQ(e->FindWord("known ")->Count, 2);
    EXPECT_EQ(e->SentenceLength(), 0);
}

TEST(AutoLearnEngine, AnEditedSentenceIsLearnedAgainWithItsCorrections)
{
    auto e = MakeEngine();
    e->DoCorrections = true;
    e->LearnWord("I ", 1);
    e->LearnWord("sea ", 1);
    e->LearnWord("it ", 1);
    // The list starts with the last word, the same order SplitIntoWords gives. At the middle place
    // "see " meets the "sea " learned before, and that difference becomes the correction.
    e->UpdateWords({"it ", "see ", "I "});
    ASSERT_NE(e->FindCorrection("sea"), nullptr);
    EXPECT_EQ(e->FindCorrection("sea")->RightStates[0].Word->Text, "see");
    EXPECT_EQ(e->CurrentText(), "I see it ");
}

TEST(AutoLearnEngine, AgeingForgetsUnusedWordsAndCutsContextsBehindThem)
{
    auto e = MakeEngine();
    TypeSentence(*e, "alpha beta gamma delta.");
    TypeSentence(*e, "zeta beta gamma delta.");
    // alpha was not used for 15 days; every other word was used yesterday.
    for (int i = 0; i < e->Count(); ++i)
        const_cast<TALWord*>(e->Word(i))->Age = e->Word(i)->Text() == "alpha " ? 14 : 0;
    e->AgeWords();
    EXPECT_EQ(e->FindWord("alpha "), nullptr);
    const TALWord* delta = e->FindWord("delta.");
    // One row for each of the three words before "delta.": gamma, beta, and then alpha or zeta.
    // The two sentences differ in the third word back, so each has a column of its own.
    ASSERT_EQ(delta->BackWords().size(), 3u);
    // Column 0 was typed after alpha: its cell is empty, and nothing behind it survives.
    EXPECT_NE(delta->BackWords()[0][0], nullptr);
    EXPECT_NE(delta->BackWords()[1][0], nullptr);
    EXPECT_EQ(delta->BackWords()[2][0], nullptr);
    EXPECT_EQ(delta->BackWords()[2][1]->Text(), "zeta ");
    EXPECT_EQ(e->FindWord("beta ")->Age, 1);
    EXPECT_TRUE(e->Modified());
}

TEST(AutoLearnEngine, DeletingWordsLeavesNoLinkOrContextAndNoSentenceBehind)
{
    auto e = MakeEngine();
    TypeSentence(*e, "Mountain Mountains Mountainz rise high.");
    TypeSentence(*e, "Mountain Mountains Mountainz rise high.");
    // Leaves an unfinished sentence holding the word about to be rejected, so the check of the
    // sentence length has something to lose.
    e->LearnWord("Mountain ", 1);
    e->LearnWord("Mountains ", 1);
    // The rejected single word goes with its delimiters, and is never learned again.
    e->DeleteSingleWordSuggestion("Mountains ");
    EXPECT_EQ(e->FindWord("Mountains "), nullptr);
    EXPECT_NE(e->FindWord("Mountainz "), nullptr);
    EXPECT_NE(e->FindWord("Mountain "), nullptr);
    // The entry is stored without its delimiter, which blocks the word with any ending. It has no
    // star, so "Mountainz " and longer words are not affected.
    EXPECT_EQ(e->IgnoreList, QStringList{"Mountains"});
    // The typed sentence held the removed word: it is gone too.
    EXPECT_EQ(e->SentenceLength(), 0);
    // Its one link led to the deleted word. A link left behind would name a word that no longer
    // exists.
    EXPECT_TRUE(e->FindWord("Mountain ")->Connections().empty());
    const TALWord* high = e->FindWord("high.");
    ASSERT_EQ(high->BackWords().size(), 4u);
    EXPECT_NE(high->BackWords()[1][0], nullptr);
    // Rows 0 to 3 held rise, Mountainz, Mountains and Mountain. Deleting the third empties its
    // cell and the one behind it, although "Mountain " is still in the dictionary: a context may
    // not continue past a gap.
    EXPECT_EQ(high->BackWords()[2][0], nullptr);
    EXPECT_EQ(high->BackWords()[3][0], nullptr);
    e->DeleteWord(QStringLiteral("rise "));
    EXPECT_EQ(e->FindWord("rise "), nullptr);
    EXPECT_TRUE(e->FindWord("Mountainz ")->Connections().empty());

    TypeSentence(*e, "stay with us now.");
    // Cuts the link from the first word to the second, the direction in which they were typed.
    e->DisconnectWords("with ", "us ");
    EXPECT_TRUE(e->FindWord("with ")->Connections().empty());
}

TEST(AutoLearnEngine, ApplicationListsAllowAndDecline)
{
    // Application names are compared ignoring case. A quoted pattern after a name narrows that
    // entry to matching titles, so kate is declined for "my secret notes" but not for "shopping".
    // A quoted pattern without a name applies to any application, and with two empty lists nothing
    // is restricted.
    const struct {
        QString allowed, declined, app, title;
        bool active;
    } rows[] = {
        {"", "", "gedit", "Notes", true},
        {"", "", "", "", true},
        {"gedit", "", "gedit", "x", true},
        {"gedit", "", "kate", "x", false},
        {"", "kate", "KATE", "x", false},
        {"", "kate \"*secret*\"", "kate", "my secret notes", false},
        {"", "kate \"*secret*\"", "kate", "shopping", true},
        {"\"*mail*\"", "", "thunderbird", "Write: mail", true},
        {"\"*mail*\"", "", "thunderbird", "Inbox", false},
    };
    for (const auto& row : rows) {
        auto e = MakeEngine();
        e->SetAllowedApps(row.allowed);
        e->SetDeclinedApps(row.declined);
        EXPECT_EQ(e->ActiveInApp(row.app, row.title), row.active)
            << qPrintable(row.allowed + " | " + row.declined + " | " + row.app + " | " + row.title);
    }
    auto e = MakeEngine();
    // The entry has a title pattern and no application name, which is the case this query reports.
    e->SetDeclinedApps("\"*bank*\"");
    EXPECT_TRUE(e->HasOnlyTitleAppRestrictions());
}

// A word's text, links, contexts and sentence-end marks share one block that
// is rebuilt as any of them grows; every step is checked against plain lists,
// past the point where the block's counts no longer fit 16 bits.
TEST(AutoLearnWordStore, PackedWordFollowsTheSameEditsAsPlainLists)
{
    TALWordPool pool;
    TALWord* words[6];
    for (TALWord*& w : words)
        w = pool.New();
    // A word number of -1 in the step table stands for no word.
    const auto w = [&words](int i) -> TALWord* { return i < 0 ? nullptr : words[i]; };
    TALWord* subject = pool.New();
    const QString text = QStringLiteral("Grüße ");
    subject->SetText(text);
    // The meaning of a and b depends on the step: rows and width for g, row and column for s, the
    // new size and the mark to set for e, and for l just a, as the link's age. Two rows of 40000
    // cells make 80000, and 70000 marks follow, both beyond 65535. The steps a and c then bring
    // the word back to a small size.
    const struct {
        char op;  // g: grow rows and widen them, s: set a cell, l: add a link, e: grow and set marks, a: assign whole, c: clear
        size_t a, b;
        int word;
    } steps[] = {
        {'g', 1, 1, -1}, {'s', 0, 0, 1}, {'l', 0, 0, 2},
        {'g', 3, 0, -1}, {'g', 3, 2, -1}, {'s', 2, 1, 2}, {'e', 3, 1, -1},
        {'g', 1, 4, -1}, {'s', 0, 3, 3}, {'g', 2, 3, -1}, {'s', 1, 2, 4}, {'l', 0, 0, 0},
        {'g', 2, 0, -1},  // never shrinks
        {'g', 1, 2, -1},  // never narrows
        {'g', 7, 9, -1}, {'s', 6, 8, 5}, {'s', 3, 0, 0}, {'e', 70, 69, -1},
        {'g', 2, 40000, -1}, {'s', 1, 39999, 2}, {'l', 0, 0, 5}, {'e', 70000, 65536, -1},
        {'a', 0, 0, -1}, {'g', 2, 12, -1}, {'s', 1, 11, 2},
        {'c', 0, 0, -1}, {'g', 2, 1, -1}, {'s', 1, 0, 4},
    };
    std::vector<std::vector<TALWord*>> rows;
    std::vector<TALConnection> links;
    std::vector<bool> ends;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        switch (s.op) {
        case 'g':
            subject->GrowBackWords(s.a, s.b);
            // The plain lists follow the same rule as the packed word: the first a rows become at
            // least b wide, and wider rows or further rows keep their size. Rows may therefore
            // differ in width.
            if (rows.size() < s.a)
                rows.resize(s.a);
            for (size_t d = 0; d < s.a; ++d)
                if (rows[d].size() < s.b)
                    rows[d].resize(s.b, nullptr);
            break;
        case 's':
            subject->SetBackWord(s.a, s.b, w(s.word));
            rows[s.a][s.b] = w(s.word);
            break;
        case 'l':
            // The step number serves as the link's count, so links to the same word can still be
            // told apart and their order checked.
            subject->AddConnection({AlWordId(w(s.word)), int(i), int(s.a)});
            links.push_back({AlWordId(w(s.word)), int(i), int(s.a)});
            break;
        case 'e':
            // The list must grow first, because a mark can be set only at a place that exists.
            subject->GrowSentenceEnds(s.a);
            subject->SetSentenceEnd(s.b, true);
            if (ends.size() < s.a)
                ends.resize(s.a, false);
            ends[s.b] = true;
            break;
        case 'a': {
            rows = {{w(1), nullptr}, {}, {w(3)}};
            links = {{AlWordId(w(0)), 7, 1}};
            ends = {true, false, true};
            // These are running end positions, not widths: 2, 2 and 3 give row 0 two cells, row 1
            // none and row 2 one. The 0 among the cells is the number for no word. The arrays end
            // with this block and the comparison comes after it, so the word may not go on
            // pointing to them.
            const quint32 rowEnds[] = {2, 2, 3};
            const quint32 cells[] = {AlWordId(w(1)), 0, AlWordId(w(3))};
            const uchar marks[] = {1, 0, 1};
            subject->Assign({text, links, rowEnds, cells, marks});
            break;
        }
        case 'c':
            // An empty assignment clears the text as well, so it has to be set again before the
            // comparison below.
            subject->Assign({});
            subject->SetText(text);
            rows.clear();
            links.clear();
            ends.clear();
            break;
        }
        // Fetched anew after each step, as a view taken earlier may point into a block that has
        // since been replaced.
        const TALContexts packed = subject->BackWords();
        ASSERT_EQ(packed.size(), rows.size()) << "step " << i;
        size_t cells = 0;
        for (size_t d = 0; d < rows.size(); ++d) {
            EXPECT_EQ(packed[d], rows[d]) << "step " << i << " row " << d;
            // Reads up to two cells past the end of a row, which must give null and not throw. The
            // limit of 20 keeps the rows of 40000 cells from being walked one by one.
            for (size_t c = 0; c < rows[d].size() + 2 && c < 20; ++c)
                EXPECT_EQ(packed.CellOrNull(d, c), c < rows[d].size() ? rows[d][c] : nullptr);
            cells += rows[d].size();
        }
        EXPECT_EQ(packed.CellCount(), cells) << "step " << i;
        ASSERT_EQ(subject->Connections().size(), links.size()) << "step " << i;
        for (size_t k = 0; k < links.size(); ++k) {
            EXPECT_EQ(subject->Connections()[k].Word(), links[k].Word()) << "step " << i;
            EXPECT_EQ(subject->Connections()[k].Count, links[k].Count) << "step " << i;
        }
        EXPECT_EQ(subject->SentenceEnds(), ends) << "step " << i;
        EXPECT_EQ(subject->Text(), text) << "step " << i;
    }
    // After the last steps there are two rows of one cell each. Row 5 and column 1 both lie
    // outside, and the checked accessors throw where CellOrNull gives null.
    EXPECT_THROW(subject->BackWords().at(5), std::out_of_range);
    EXPECT_THROW(subject->SetBackWord(1, 1, nullptr), std::out_of_range);
    for (TALWord* x : words)
        pool.Free(x);
    pool.Free(subject);
}

TEST(AutoLearnWordStore, SentenceEndMarksKeepTheirValuesAsTheyGrow)
{
    // Marks are bits after the cells; growing them past a byte, past 255 (wider
    // counts) and past the cells' growth keeps every value.
    for (const size_t size : {0, 1, 7, 8, 9, 63, 64, 65, 128, 129, 300}) {
        TALWordPool pool;
        TALWord* word = pool.New();
        word->SetText(u"end.");
        std::vector<bool> plain;
        // The sizes run 1, 3, 7, 15 and so on up to 255 for the size 300, so growth stops just
        // before a byte boundary and crosses it in the next round.
        for (size_t n = 1; n <= size; n = n * 2 + 1) {
            word->GrowSentenceEnds(n);
            plain.resize(n, false);
            // Each round flips every third mark, so marks are cleared as well as set, and those
            // between them must stay as they were.
            for (size_t i = 0; i < n; i += 3) {
                word->SetSentenceEnd(i, !plain[i]);
                plain[i] = !plain[i];
            }
            // Widening the cells moves the marks stored after them, and the comparison that
            // follows shows whether they arrived intact.
            word->GrowBackWords(2, n);
            ASSERT_EQ(word->SentenceEnds(), plain) << size << " at " << n;
        }
        word->GrowSentenceEnds(size);
        plain.resize(std::max(size, plain.size()), false);
        EXPECT_EQ(word->SentenceEnds(), plain) << size;
        // One place past the last mark reads as false; asking there is allowed and does not throw.
        EXPECT_FALSE(word->IsSentenceEnd(plain.size()));
        EXPECT_EQ(word->Text(), "end.");
        pool.Free(word);
    }
}

// Words are named by numbers in links and contexts: every word a pool hands
// out, across chunks and after others were freed, is found again by its number.
TEST(AutoLearnWordStore, WordsAreFoundAgainByTheirNumbers)
{
    const QString texts[] = {"a", "plain ", "Größe.", QString(300, u'x') + " ", QString::fromUtf8("\xF0\x9F\x98\x80!"), ""};
    TALWordPool pool;
    TALWordPool other;
    std::vector<TALWord*> words;
    for (int i = 0; i < 9000; ++i) {
        // Every third word comes from the second pool. The numbers must be unique across both
        // pools, since AlWordAt is given no pool to look in.
        words.push_back((i % 3 ? pool : other).New());
        // The index is stored as the count, so a record handed out twice would show the wrong
        // value later.
        words.back()->Count = i;
        words.back()->SetText(texts[i % std::size(texts)]);
    }
    // Freed records are handed out again.
    for (int i = 0; i < 9000; i += 2)
        (i % 3 ? pool : other).Free(std::exchange(words[size_t(i)], nullptr));
    // Half the words were freed, and their places are filled again from the same pool each came
    // from. The new words must read back as cleanly as those that were never freed.
    for (int i = 0; i < 9000; i += 2) {
        words[size_t(i)] = (i % 3 ? pool : other).New();
        words[size_t(i)]->Count = i;
        words[size_t(i)]->SetText(texts[i % std::size(texts)]);
    }
    std::set<quint32> ids;
    for (int i = 0; i < 9000; ++i) {
        const TALWord* w = words[size_t(i)];
        const quint32 id = AlWordId(w);
        // Zero is kept for no word, as links and empty cells use it that way, so no real word may
        // get it.
        ASSERT_NE(id, 0u) << i;
        EXPECT_TRUE(ids.insert(id).second) << i;
        EXPECT_EQ(AlWordAt(id), w) << i;
        EXPECT_EQ(w->Count, i);
        EXPECT_EQ(w->Text(), texts[i % std::size(texts)]) << i;
    }
    EXPECT_EQ(AlWordAt(0), nullptr);
    EXPECT_EQ(AlWordId(nullptr), 0u);
    for (int i = 0; i < 9000; ++i)
        (i % 3 ? pool : other).Free(words[size_t(i)]);
}

TEST(AutoLearnWordStore, LinksGrowAndForgetInTheirOrder)
{
    TALWordPool pool;
    TALWord* owner = pool.New();
    owner->SetText(u"owner ");
    std::vector<TALWord*> words;
    std::vector<TALConnection> plain;
    // Forty links with counts 0 to 39. Dropping the odd counts leaves twenty in their old order,
    // and the link added afterwards has to come last.
    for (int i = 0; i < 40; ++i) {
        words.push_back(pool.New());
        owner->AddConnection({AlWordId(words.back()), i, i % 3});
        plain.push_back({AlWordId(words.back()), i, i % 3});
    }
    const auto odd = [](const TALConnection& l) { return l.Count % 2 == 1; };
    owner->EraseConnections(odd);
    std::erase_if(plain, odd);
    // The earlier link to this word, with count 1, has just been erased. It can be linked again
    // and starts with its new values.
    owner->AddConnection({AlWordId(words[1]), 99, 0});
    plain.push_back({AlWordId(words[1]), 99, 0});
    ASSERT_EQ(owner->Connections().size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(owner->Connections()[i].Word(), plain[i].Word());
        EXPECT_EQ(owner->Connections()[i].Count, plain[i].Count);
        EXPECT_EQ(owner->Connections()[i].Age, plain[i].Age);
    }
    EXPECT_EQ(owner->Text(), "owner ");
    // Removing all the links must leave the text alone, although both share one block.
    owner->EraseConnections([](const TALConnection&) { return true; });
    EXPECT_TRUE(owner->Connections().empty());
    EXPECT_EQ(owner->Text(), "owner ");
    for (TALWord* w : words)
        pool.Free(w);
    pool.Free(owner);
}
