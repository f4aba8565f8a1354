// The word graph and its learning rules: words with their delimiters, counts
// that stop growing, contexts, corrections, ignore lists, ageing and the
// application filter.
#include "AutoLearnTestSupport.h"

#include <gtest/gtest.h>

using namespace vdk;
using altest::MakeEngine;
using altest::TypeSentence;

TEST(AutoLearnText, SplitIntoWordsGivesTheLastPieceFirstAndDropsAnUnfinishedWord)
{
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
    EXPECT_EQ(StripWordDelimiters("a.b c!?\t"), "abc");
}

TEST(AutoLearnText, NumbersAreDecimalOrHexadecimal32BitIntegers)
{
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
    auto e = MakeEngine();
    e->SetPrecision(11);
    e->SetWordsVsSentences(0);
    e->SetMaximumWordLife(366);
    EXPECT_EQ(e->Precision(), 1);
    EXPECT_EQ(e->WordsVsSentences(), 2);
    EXPECT_EQ(e->MaximumWordLife(), 14);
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
    for (int i = 1; i < e->Count(); ++i)
        EXPECT_LT(e->Word(i - 1)->Text, e->Word(i)->Text);

    TALWord* w = e->FindWord("world ");
    w->Count = 29;
    e->LearnWord("world ", 5);
    EXPECT_EQ(w->Count, 34);
    e->LearnWord("world ", 5);
    EXPECT_EQ(w->Count, 34);

    e->IgnoreList = {"hello"};
    e->ClearLastWords();
    e->LearnWord("again.", 1);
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
    auto e = MakeEngine();
    TypeSentence(*e, "Good morning.", true);
    TypeSentence(*e, "Nice morning.", true);
    TypeSentence(*e, "Good morning.", true);
    const TALWord* good = e->FindWord("Good ");
    const TALWord* nice = e->FindWord("Nice ");
    const TALWord* morning = e->FindWord("morning.");
    // The first word of a sentence has no context; its column is 0.
    EXPECT_TRUE(good->BackWords.empty());
    EXPECT_EQ(good->LastBackWord, 0);
    ASSERT_EQ(morning->BackWords.size(), 1u);
    EXPECT_EQ(morning->BackWords[0], (std::vector<TALWord*>{const_cast<TALWord*>(good), const_cast<TALWord*>(nice)}));
    EXPECT_EQ(morning->SentenceEnds.ToVector(), (std::vector<bool>{true, true}));
    EXPECT_EQ(morning->Count, 3);
    ASSERT_EQ(good->Connections.size(), 1u);
    EXPECT_EQ(good->Connections[0].Word, morning);
    EXPECT_EQ(good->Connections[0].Count, 2);
}

TEST(AutoLearnEngine, ShortSentencesFullDictionariesAndReadOnlyLearnNothing)
{
    auto e = MakeEngine();
    TypeSentence(*e, "Hi.");
    EXPECT_EQ(e->Count(), 0);

    e->SetMaximumSize(3);
    TypeSentence(*e, "one two three four five.");
    EXPECT_EQ(e->Count(), 3);
    // The sentence went on from the last word that found room.
    EXPECT_EQ(e->FindWord("one ")->Connections.size(), 1u);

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
    EXPECT_EQ(events, QStringList{"teh>the 2"});
    correct("teh ", "ten ");
    correct("teh ", "tea ");
    const TCorrectedWord* teh = e->FindCorrection("teh");
    ASSERT_EQ(teh->RightStates.size(), 3u);
    EXPECT_EQ(teh->RightStates[0].Word->Text, "the");

    // A handler that turns the correction into a phrase makes the engine forget it.
    e->OnSuggestAutoCorrect = [](const QString&, const QString&, int, bool& handled) { handled = true; };
    correct("teh ", "tea ");
    EXPECT_EQ(e->FindCorrection("teh")->RightStates.size(), 2u);
}

TEST(AutoLearnEngine, TakingBackAWordKeepsItForTheCorrectionOnlyWhenAsked)
{
    auto e = MakeEngine();
    e->DoCorrections = true;
    TypeSentence(*e, "known words here.");
    e->LearnWord("known ", 1);
    e->LearnWord("typo ", 1);
    e->RemoveLastWord(true);
    EXPECT_EQ(e->TempLastWord(), "typo ");
    e->ClearLastWords();
    e->RemoveLastWord(true);  // nothing to take back: the word stays
    EXPECT_EQ(e->TempLastWord(), "typo ");
    // The next word typed is what the taken-back one was corrected to.
    e->LearnWord("known ", 1);
    ASSERT_NE(e->FindCorrection("typo"), nullptr);
    EXPECT_EQ(e->FindCorrection("typo")->RightStates.at(0).Word->Text, "known");
    EXPECT_EQ(e->FindWord("known ")->Count, 3);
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
        const_cast<TALWord*>(e->Word(i))->Age = e->Word(i)->Text == "alpha " ? 14 : 0;
    e->AgeWords();
    EXPECT_EQ(e->FindWord("alpha "), nullptr);
    const TALWord* delta = e->FindWord("delta.");
    ASSERT_EQ(delta->BackWords.size(), 3u);
    // Column 0 was typed after alpha: its cell is empty, and nothing behind it survives.
    EXPECT_NE(delta->BackWords[0][0], nullptr);
    EXPECT_NE(delta->BackWords[1][0], nullptr);
    EXPECT_EQ(delta->BackWords[2][0], nullptr);
    EXPECT_EQ(delta->BackWords[2][1]->Text, "zeta ");
    EXPECT_EQ(e->FindWord("beta ")->Age, 1);
    EXPECT_TRUE(e->Modified());
}

TEST(AutoLearnEngine, DeletingWordsLeavesNoLinkOrContextAndNoSentenceBehind)
{
    auto e = MakeEngine();
    TypeSentence(*e, "Mountain Mountains Mountainz rise high.");
    TypeSentence(*e, "Mountain Mountains Mountainz rise high.");
    e->LearnWord("Mountain ", 1);
    e->LearnWord("Mountains ", 1);
    // The rejected single word goes with its delimiters, and is never learned again.
    e->DeleteSingleWordSuggestion("Mountains ");
    EXPECT_EQ(e->FindWord("Mountains "), nullptr);
    EXPECT_NE(e->FindWord("Mountainz "), nullptr);
    EXPECT_NE(e->FindWord("Mountain "), nullptr);
    EXPECT_EQ(e->IgnoreList, QStringList{"Mountains"});
    // The typed sentence held the removed word: it is gone too.
    EXPECT_EQ(e->SentenceLength(), 0);
    EXPECT_TRUE(e->FindWord("Mountain ")->Connections.empty());
    const TALWord* high = e->FindWord("high.");
    ASSERT_EQ(high->BackWords.size(), 4u);
    EXPECT_NE(high->BackWords[1][0], nullptr);
    EXPECT_EQ(high->BackWords[2][0], nullptr);
    EXPECT_EQ(high->BackWords[3][0], nullptr);
    e->DeleteWord(QStringLiteral("rise "));
    EXPECT_EQ(e->FindWord("rise "), nullptr);
    EXPECT_TRUE(e->FindWord("Mountainz ")->Connections.empty());

    TypeSentence(*e, "stay with us now.");
    e->DisconnectWords("with ", "us ");
    EXPECT_TRUE(e->FindWord("with ")->Connections.empty());
}

TEST(AutoLearnEngine, ApplicationListsAllowAndDecline)
{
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
    e->SetDeclinedApps("\"*bank*\"");
    EXPECT_TRUE(e->HasOnlyTitleAppRestrictions());
}

// The contexts, sentence-end marks and links live in packed blocks that move
// cells between rows as rows widen; every step is checked against plain lists.
TEST(AutoLearnWordStore, PackedContextsFollowTheSameEditsAsPlainRows)
{
    TALWord words[6];
    const auto w = [&words](int i) -> TALWord* { return i < 0 ? nullptr : &words[i]; };
    const struct {
        char op;  // r: grow to rows, g: widen row to columns, s: set a cell, a: assign whole, c: clear
        size_t a, b;
        int word;
    } steps[] = {
        {'r', 1, 0, -1}, {'g', 0, 1, -1}, {'s', 0, 0, 1},
        {'r', 3, 0, -1}, {'g', 2, 2, -1}, {'s', 2, 1, 2},
        {'g', 0, 4, -1}, {'s', 0, 3, 3}, {'g', 1, 3, -1}, {'s', 1, 2, 4},
        {'r', 2, 0, -1},  // never shrinks
        {'g', 1, 2, -1},  // never narrows
        {'r', 7, 0, -1}, {'g', 6, 9, -1}, {'s', 6, 8, 5}, {'g', 3, 1, -1}, {'s', 3, 0, 0},
        {'a', 0, 0, -1}, {'g', 1, 12, -1}, {'s', 1, 11, 2},
        {'c', 0, 0, -1}, {'r', 2, 0, -1}, {'g', 1, 1, -1}, {'s', 1, 0, 4},
    };
    TALContexts packed;
    std::vector<std::vector<TALWord*>> plain;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        switch (s.op) {
        case 'r':
            packed.GrowRows(s.a);
            if (plain.size() < s.a)
                plain.resize(s.a);
            break;
        case 'g':
            packed.GrowRow(s.a, s.b);
            if (plain[s.a].size() < s.b)
                plain[s.a].resize(s.b, nullptr);
            break;
        case 's':
            packed.Cell(s.a, s.b) = w(s.word);
            plain[s.a][s.b] = w(s.word);
            break;
        case 'a': {
            plain = {{w(1), nullptr}, {}, {w(3)}};
            packed.Assign({2, 2, 3}, {w(1), nullptr, w(3)});
            break;
        }
        case 'c':
            packed.Clear();
            plain.clear();
            break;
        }
        ASSERT_EQ(packed.size(), plain.size()) << "step " << i;
        size_t cells = 0;
        for (size_t d = 0; d < plain.size(); ++d) {
            EXPECT_EQ(packed[d], plain[d]) << "step " << i << " row " << d;
            for (size_t c = 0; c < plain[d].size() + 2; ++c)
                EXPECT_EQ(packed.CellOrNull(d, c), c < plain[d].size() ? plain[d][c] : nullptr);
            cells += plain[d].size();
        }
        EXPECT_EQ(packed.CellCount(), cells) << "step " << i;
    }
    EXPECT_THROW(packed.at(5), std::out_of_range);
}

TEST(AutoLearnWordStore, SentenceEndMarksKeepTheirValuesAcrossTheInlineLimit)
{
    // 64 marks fit inline; growing past them (and past the next 64) moves them to the heap.
    for (const size_t size : {0, 1, 63, 64, 65, 128, 129, 300}) {
        TALFlags packed;
        std::vector<bool> plain;
        for (size_t n = 1; n <= size; n = n * 2 + 1) {
            packed.resize(n);
            plain.resize(n, false);
            for (size_t i = 0; i < n; i += 3) {
                packed.Set(i, !plain[i]);
                plain[i] = !plain[i];
            }
            ASSERT_EQ(packed.ToVector(), plain) << size << " at " << n;
        }
        packed.resize(size);
        plain.resize(std::max(size, plain.size()), false);
        EXPECT_EQ(packed.ToVector(), plain) << size;
        packed.assign(size, false);
        EXPECT_EQ(packed.ToVector(), std::vector<bool>(size, false)) << size;
    }
}

TEST(AutoLearnWordStore, LinksGrowAndForgetInTheirOrder)
{
    TALWord words[40];
    TCompactList<TALConnection> links;
    std::vector<TALConnection> plain;
    for (int i = 0; i < 40; ++i) {
        links.push_back({&words[i], i, i % 3});
        plain.push_back({&words[i], i, i % 3});
    }
    const auto odd = [](const TALConnection& l) { return l.Count % 2 == 1; };
    links.EraseIf(odd);
    std::erase_if(plain, odd);
    links.push_back({&words[1], 99, 0});
    plain.push_back({&words[1], 99, 0});
    ASSERT_EQ(links.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(links[i].Word, plain[i].Word);
        EXPECT_EQ(links[i].Count, plain[i].Count);
        EXPECT_EQ(links[i].Age, plain[i].Age);
    }
    EXPECT_THROW(links.at(plain.size()), std::out_of_range);
}
