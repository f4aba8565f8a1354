// The suggestion search over small graphs written by hand in the dictionary's
// own text form: which paths are offered, their scores, the variance budget,
// full lists, word completions and the diagnostic lines.
#include "AutoLearnTestSupport.h"

#include <gtest/gtest.h>

using namespace vdk;
using altest::MakeEngine;
using altest::Texts;

namespace {

// "Good " is followed by "morning " (then the rarely used "sir."), "night.",
// "bye." over a weak link, "day " (then "off.") and "evening ", whose only
// context is after "night.".
const QString kGraph = QStringLiteral(
    "7.0.68\r\n"
    "Good ! !5! !0\r\nbye.! !3! !0\r\nday ! !2! !0\r\nevening ! !2! !0\r\nmorning ! !4! !0\r\n"
    "night.! !2! !0\r\noff.! !2! !0\r\nsir.! !1! !0\r\n"
    " <connections> \r\n4#3@0;5#2@0;1#1@0;2#2@0;3#2@0;\r\n\r\n6#2@0;\r\n\r\n7#2@0;\r\n\r\n\r\n\r\n"
    " <backconnections> \r\n\r\n|,0\r\n|,0\r\n|,5\r\n|,0\r\n|,0\r\n|,2|,0\r\n|,4|,0\r\n"
    " <ends> \r\n0,\r\n-1,\r\n0,\r\n0,\r\n0,\r\n-1,\r\n-1,\r\n-1,\r\n"
    " <correctedwords> \r\n <corrections> \r\n");

std::unique_ptr<TAutoLearnEngine> GraphEngine(const QString& text = kGraph)
{
    auto e = MakeEngine();
    EXPECT_TRUE(e->ReadDictionaryText(text));
    return e;
}

} // namespace

TEST(AutoLearnSearch, TheSentenceGoesOnOnlyWhereAPathEndsAndIsLongEnough)
{
    const struct {
        const char* name;
        int precision, mode;
        bool bigSentence;
        bool searched;
        QStringList offered;
    } rows[] = {
        {"default", 1, 2, true, true, {"night."}},
        // Too few known words for precision 5.
        {"precision 5", 5, 2, true, false, {}},
        // Without sentence mode every word reached is a result of its own.
        {"words only", 1, 1, true, true, {"night.", "morning "}},
        {"no capital starts", 1, 2, false, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto e = GraphEngine();
        e->SetPrecision(row.precision);
        e->SetWordsVsSentences(row.mode);
        e->BigSentence = row.bigSentence;
        e->LearnWord("Good ", 1);
        TSuggestionList list;
        EXPECT_EQ(e->GetLastSuggestions(list, false), row.searched);
        QStringList offered = Texts(list);
        std::sort(offered.begin(), offered.end());
        QStringList expected = row.offered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(offered, expected);
    }
}

TEST(AutoLearnSearch, LengthRulesYieldToAnyLength)
{
    auto e = GraphEngine();
    e->LearnWord("Good ", 1);
    TSuggestionList list;
    e->GetLastSuggestions(list, true);
    EXPECT_EQ(Texts(list), (QStringList{"night.", "day off."}));
    EXPECT_EQ(list[0].Score, 4);
    // Two words (N = 1, usage-versus-length 4): ceil(4 * 50 / 1.5) + ceil(4 * 100 / 1.5).
    EXPECT_EQ(list[1].Score, 134 + 267);
}

TEST(AutoLearnSearch, ScoresWeighUsageAgainstLength)
{
    const struct {
        int usageVsLength, w, c, n, score;
    } rows[] = {
        {4, 6, 4, 2, 934}, {4, 6, 4, 0, 10}, {4, 4, 5, 1, 468}, {1, 5, 3, 1, 345},
        {2, 5, 5, 1, 626}, {3, 2, 1, 2, 400}, {5, 2, 1, 2, 600},
    };
    for (const auto& row : rows) {
        auto e = MakeEngine();
        e->SetUsageVsLength(row.usageVsLength);
        EXPECT_EQ(e->ScoreSuggestion(row.w, row.c, row.n), row.score)
            << row.usageVsLength << " " << row.w << " " << row.c << " " << row.n;
    }
}

TEST(AutoLearnSearch, ASearchThatBranchesBeyondItsBudgetOffersNothing)
{
    // "Hey Go " continues with one of N words; precision 6 allows a variance of 5.
    const auto graph = [](int continuations) {
        QString words = "7.0.68\r\nGo ! !3! !0\r\nHey ! !3! !0\r\n";
        QString links = "", back = "";
        for (int i = 1; i <= continuations; ++i) {
            words += QStringLiteral("opt%1.! !2! !0\r\n").arg(i);
            links += QStringLiteral("%1#2@0;").arg(i + 1);
            back += "|,0|,1\r\n";
        }
        return words + " <connections> \r\n" + links + "\r\n0#2@0;\r\n" + QString("\r\n").repeated(continuations)
            + " <backconnections> \r\n|,1\r\n\r\n" + back + " <ends> \r\n";
    };
    const struct {
        int continuations;
        int offered;
    } rows[] = {{5, 5}, {6, 0}};
    for (const auto& row : rows) {
        auto e = GraphEngine(graph(row.continuations));
        e->SetPrecision(6);
        ASSERT_EQ(e->MaxVarScore(), 5);
        e->LearnWord("Hey ", 1);
        e->LearnWord("Go ", 1);
        TSuggestionList list;
        EXPECT_TRUE(e->GetLastSuggestions(list, false));
        EXPECT_EQ(list.size(), row.offered) << row.continuations;
    }
}

TEST(AutoLearnSearch, AFullListTakesAPathOnlyAboveItsLowestButAWordCompletionOnATie)
{
    const auto full = [] {
        TSuggestionList list;
        for (int s = 40; s <= 44; ++s)
            list << TSuggestion{QStringLiteral("kept %1").arg(s), s};
        return list;
    };
    const struct {
        int linkCount;
        QString first;
    } paths[] = {{20, "kept 40"}, {21, "Winner."}};
    for (const auto& row : paths) {
        auto e = GraphEngine(QStringLiteral("7.0.68\r\nGo ! !2! !0\r\nWinner.! !20! !0\r\n <connections> \r\n1#%1@0;\r\n"
                                            "\r\n <backconnections> \r\n\r\n|,0\r\n <ends> \r\n0,\r\n-1,\r\n")
                                 .arg(row.linkCount));
        e->LearnWord("Go ", 1);
        TSuggestionList list = full();
        e->GetLastSuggestions(list, false);
        ASSERT_EQ(list.size(), 5);
        EXPECT_EQ(list.front().Text, row.first) << row.linkCount;
    }

    auto e = GraphEngine(QStringLiteral(
        "7.0.68\r\nBig ! !2! !0\r\nMountains, ! !20! !0\r\n <connections> \r\n1#2@0;\r\n\r\n"));
    e->SingleContext = false;
    e->LearnWord("Big ", 1);
    TSuggestionList list = full();
    e->GetLearnedTextPart("Mou", list);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.front(), (TSuggestion{"Mountains", 40}));
    EXPECT_EQ(list[1].Text, "kept 41");
}

TEST(AutoLearnSearch, APartlyTypedWordIsCompletedFromTheWordsThatFollowedTheLastOne)
{
    auto e = GraphEngine();
    e->LearnWord("Good ", 1);
    const struct {
        QString part;
        QStringList offered;
    } rows[] = {
        {"mo", {}},           // shorter than the minimum part length
        {"mor", {}},          // the rest of the sentence is too short, the word too
        {"nig", {"night."}},  // a sentence end of its own
        {"xyz", {}},
    };
    for (const auto& row : rows) {
        TSuggestionList list;
        e->GetLearnedTextPart(row.part, list);
        EXPECT_EQ(Texts(list), row.offered) << qPrintable(row.part);
    }
    e->MinimumResultLength = 4;
    TSuggestionList list;
    e->GetLearnedTextPart("da", list);
    EXPECT_TRUE(list.isEmpty());
    e->GetLearnedTextPart("day", list);
    EXPECT_EQ(Texts(list), QStringList{"day off."});
}

// A continuation is offered only from a context column that agrees with the
// sentence typed: row r holds the word r + 1 places back, every compared row
// is wide enough for the column, and the context ends where the sentence
// began, unless it is longer than the rows compared (CheckBackCons + 1).
TEST(AutoLearnSearch, AContinuationIsOfferedFromTheFirstContextColumnThatAgreesWithTheSentence)
{
    // Words "A " to "J " (numbers 0-9), each followed by the next and by "end." (10).
    const auto graph = [](const QString& endContexts) {
        QString text = QStringLiteral("7.0.68\r\n");
        for (char c = 'A'; c <= 'J'; ++c)
            text += QChar(c) + QStringLiteral(" ! !5! !0\r\n");
        text += QStringLiteral("end.! !5! !0\r\n <connections> \r\n");
        for (int i = 0; i < 10; ++i)
            text += (i < 9 ? QStringLiteral("%1#3@0;").arg(i + 1) : QString()) + QStringLiteral("10#3@0;\r\n");
        text += QStringLiteral("\r\n <backconnections> \r\n");
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("\r\n");
        return text + endContexts + QStringLiteral("\r\n <ends> \r\n <correctedwords> \r\n <corrections> \r\n");
    };
    const struct {
        const char* name;
        int precision, typed;  // the sentence: the first TYPED of "A " to "J "
        const char* contexts;  // of "end."
        bool offered;
    } rows[] = {
        {"one column that agrees", 1, 2, "|,1|,0", true},
        {"the second column agrees", 1, 2, "|,2,1|,0,0", true},
        {"the second column agrees past a row-1 mismatch", 1, 2, "|,1,1|,2,0", true},
        {"a word differs", 1, 2, "|,1|,2", false},
        {"a row too narrow for the column", 1, 2, "|,2,1|,0", false},
        {"fewer rows than words typed", 1, 2, "|,1", false},
        {"the context goes on before the sentence", 1, 2, "|,1|,0|,2", false},
        {"an empty cell where the sentence began", 1, 2, "|,1|,0|,-1", true},
        {"rows past CheckBackCons are not compared", 1, 9, "|,8|,7|,6|,5|,4|,3|,2|,1|,9", true},
        {"one more row compared", 2, 9, "|,8|,7|,6|,5|,4|,3|,2|,1|,9", false},
        {"all rows compared and agree", 2, 9, "|,8|,7|,6|,5|,4|,3|,2|,1|,0", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto e = GraphEngine(graph(QString::fromLatin1(row.contexts)));
        e->SetPrecision(row.precision);
        for (int i = 0; i < row.typed; ++i)
            e->LearnWord(QChar(u'A' + i) + QStringLiteral(" "), 1);
        TSuggestionList list;
        e->GetLastSuggestions(list, true);
        EXPECT_EQ(Texts(list), row.offered ? QStringList{"end."} : QStringList{});
    }
}

TEST(AutoLearnSearch, ALearnedWordSearchesAtOnceAndAnUnknownOneIsBufferedOnlyWhenAllowed)
{
    auto e = GraphEngine();
    TSuggestionList list;
    EXPECT_TRUE(e->GetLearnedTextWord("Good ", list, true));
    EXPECT_EQ(Texts(list), QStringList{"night."});
    EXPECT_EQ(e->FindWord("Good ")->Count, 6);

    e->ClearLastWords();
    EXPECT_TRUE(e->GetLearnedTextWord("Hello ", list, false));
    EXPECT_EQ(e->SentenceLength(), 0);
    EXPECT_TRUE(e->GetLearnedTextWord("Hello ", list, true));
    EXPECT_EQ(e->SentenceLength(), 1);
    e->IgnoreList = {"secret"};
    EXPECT_FALSE(e->GetLearnedTextWord("secret ", list, true));
    EXPECT_EQ(e->SentenceLength(), 0);
}

TEST(AutoLearnSearch, TheDiagnosticSearchTellsWhyEachPathWasLeftOut)
{
    auto e = GraphEngine();
    QList<TSuggestionDebugLine> lines;
    e->GetSuggestionsDebug(lines);
    EXPECT_EQ(lines, (QList<TSuggestionDebugLine>{{"Nothing found", 7}}));

    e->LearnWord("Good ", 1);
    lines.clear();
    e->GetSuggestionsDebug(lines);
    EXPECT_EQ(lines, (QList<TSuggestionDebugLine>{
                         {"sir. - Bad word score - 1", 1},
                         {"morning  - Connection count low", 2},
                         {"night. - 4", 0},
                         {"day off. - Too short", 6},
                         {"day ", 4},
                         {"evening ", 5},
                         {"0 words result", 7},
                     }));
}
