// While the dictionary is read on a worker, the link keeps what typing hands
// over and learns it once the dictionary is in: the result is the same as if
// the typing had come after the load, and nothing is suggested meanwhile.
#include "AutoLearnTestSupport.h"

#include "autolearn/AutoLearnLink.h"
#include "expansion/TypedTextMirror.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// These sentences share words such as "Meet ", "See " and "noon." with the scripts below, so
// learning after the load meets entries and links that already exist, and a wrong order of load
// and replay can show up in the comparison.
const QStringList kBase = {QStringLiteral("Meet me at noon."), QStringLiteral("See you later."),
                           QStringLiteral("Meet me at the station.")};

// Each call builds a separate engine owned by the caller. A row needs two: one that is typed into
// directly and one that TakeDictionary empties.
std::unique_ptr<vdk::TAutoLearnEngine> LoadedEngine()
{
    auto engine = altest::MakeEngine();
    for (const QString& sentence : kBase)
        altest::TypeSentence(*engine, sentence, true);
    return engine;
}

// What the typing of a user hands the link, step by step.
using TScript = std::function<void(vdk::TAutoLearnLink& link, vdk::AutoWordRec& rec)>;

// The blank after a word belongs to its text, so only the word that ends a sentence comes without
// one. The suggestions and the return value are dropped because the scripts only look at what gets
// learned.
void TypeWords(vdk::TAutoLearnLink& link, std::initializer_list<const char*> words)
{
    QStringList none;
    for (const char* w : words)
        link.GetLearnedTextWord(QString::fromLatin1(w), none, true);
}

} // namespace

// Each script runs twice, once on a link over a filled engine and once on a held link whose
// dictionary arrives afterwards. The straight run supplies the expected values, so no dictionary
// contents are spelled out here.
TEST(AutoLearnHeldLink, TypingDuringTheLoadIsLearnedAsIfItCameAfterIt)
{
    const struct {
        const char* name;
        TScript script;
    } rows[] = {
        {"a sentence finished by hand",
         [](vdk::TAutoLearnLink& link, vdk::AutoWordRec& rec) {
             rec.HasManualInput = true;
             TypeWords(link, {"Meet ", "me ", "at ", "noon."});
             link.FinishAutoLearnSentence(&rec, true);
         }},
        {"a word taken back and the sentence corrected",
         [](vdk::TAutoLearnLink& link, vdk::AutoWordRec& rec) {
             // The order matters for the replay: RemoveLastWord refers to "latr ", the last word
             // handed over before it, and "later." takes its place before UpdateWords passes the
             // whole corrected sentence.
             rec.HasManualInput = true;
             TypeWords(link, {"See ", "you ", "latr "});
             link.RemoveLastWord(false);
             link.LearnWord(QStringLiteral("later."), true);
             link.UpdateWords({QStringLiteral("See "), QStringLiteral("you "), QStringLiteral("later.")});
             TypeWords(link, {"Meet "});
             link.FinishAutoLearnSentence(&rec, true);
         }},
        {"inserted text and a dropped sentence",
         [](vdk::TAutoLearnLink& link, vdk::AutoWordRec& rec) {
             link.LearnInsertedText(QStringLiteral("Thanks a lot. See you at noon. "));
             TypeWords(link, {"half ", "a "});
             link.ClearSentence();
             rec.HasManualInput = true;
             TypeWords(link, {"Meet ", "me ", "at ", "the ", "station."});
             link.FinishAutoLearnSentence(&rec, true);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Typed after the load.
        auto straight = LoadedEngine();
        vdk::TAutoLearnLink straightLink(*straight);
        QStringList straightOffered;
        straightLink.OnSentenceFinished = [&](const QString& s, const vdk::AutoWordRec&) { straightOffered << s; };
        vdk::AutoWordRec straightRec;
        row.script(straightLink, straightRec);

        // Typed while a worker reads the dictionary.
        auto engine = altest::MakeEngine();
        vdk::TAutoLearnLink link(*engine);
        QStringList offered;
        link.OnSentenceFinished = [&](const QString& s, const vdk::AutoWordRec&) { offered << s; };
        link.Hold();
        vdk::AutoWordRec rec;
        // Only the held run sets a position. The records are not compared, so the results must
        // agree whatever Pos holds.
        rec.Pos = 7;
        row.script(link, rec);
        EXPECT_EQ(engine->Count(), 0) << "the engine is not touched while held";
        EXPECT_TRUE(offered.isEmpty());
        auto loaded = LoadedEngine();
        // The dictionary has to be in place before Release, which learns the kept typing into it.
        // The words are moved, not copied, which is why the source engine counts 0 afterwards.
        engine->TakeDictionary(*loaded);
        EXPECT_EQ(loaded->Count(), 0);
        link.Release();

        // Three things have to match: the dictionary contents, the length of the sentence still in
        // progress, and the finished sentences reported, in their order.
        EXPECT_EQ(engine->WordWideStrings(true), straight->WordWideStrings(true));
        EXPECT_EQ(engine->SentenceLength(), straight->SentenceLength());
        EXPECT_EQ(offered, straightOffered);
        EXPECT_FALSE(link.Held());
    }
}

TEST(AutoLearnHeldLink, NothingIsSuggestedWhileHeldAndTheTypedRecordMovesOnAtOnce)
{
    // The engine is filled and active, so the empty results below come from Hold and not from a
    // lack of words.
    auto engine = LoadedEngine();
    engine->Active = true;
    vdk::TAutoLearnLink link(*engine);
    link.Hold();
    QStringList list;
    link.GetLearnedTextPart(QStringLiteral("Mee"), list);
    EXPECT_FALSE(link.GetLearnedTextWord(QStringLiteral("Meet "), list, true));
    EXPECT_EQ(link.FetchSuggestions(QStringLiteral("Meet "), list), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(link.SuggestionMissCount(), 0) << "a miss while loading is no miss";
    // Only GetLearnedTextWord adds to the sentence. The part "Mee" and the FetchSuggestions call
    // leave the length at 1.
    EXPECT_EQ(link.GetSentenceLength(), 1);
    vdk::AutoWordRec rec;
    rec.Pos = 12;
    rec.HasManualInput = true;
    rec.Corrected = true;
    link.FinishAutoLearnSentence(&rec, true);
    // The next sentence starts one past the position: 12 + 1 = 13. The record is reset right away
    // although the learning itself waits for Release.
    EXPECT_EQ(rec.SentenceStart, 13);
    EXPECT_FALSE(rec.HasManualInput);
    EXPECT_FALSE(rec.Corrected);
    EXPECT_EQ(link.GetSentenceLength(), 0);
    link.Release();
    EXPECT_FALSE(link.Held());
}
