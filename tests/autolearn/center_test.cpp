// What the program does with the engine around typing: corrections that
// become auto-correct phrases, sentences kept in the last-sentence file, the
// last suggestion taken back, bulk sentences, dictionary switching, and the
// part of a suggestion the part keys accept.
#include "AutoLearnTestSupport.h"

#include "autolearn/AutoLearnCenter.h"
#include "autolearn/AutoLearnLink.h"
#include "expansion/AutoLearnHooks.h"
#include "expansion/TypedTextMirror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vdk::TAutoLearnCenter;
using vdk::TLearnedFile;

namespace {

// The order matters for the braced lists in the tests: text first, autotext second. The defaulted
// comparison looks at both, and contains() as well as the list comparisons rely on it.
struct TStored {
    QString Text, Autotext;
    bool operator==(const TStored&) const = default;
};

// Keeps the phrases in memory and lets a test choose why a phrase cannot be created.
// TAutoLearnCenter sees it only through the interface, so the tests can inspect what it stored.
class TFakePhrases final : public vdk::IAutoLearnPhrases {
public:
    // Holds for both learned files at once, as FileUsable ignores which one is asked about.
    bool Usable = true;
    bool RefuseAdd = false;
    // Compared with the whole program name, including its case; the third argument of
    // FileAllowedIn plays no part.
    QStringList DeniedApps;
    QList<TStored> Stored[2];
    QList<TStored> Existing;  // phrases elsewhere in the library

    // Slot 0 is for auto-correct; any other value ends up in slot 1.
    QList<TStored>& Of(TLearnedFile f) { return Stored[f == TLearnedFile::AutoCorrect ? 0 : 1]; }
    bool FileUsable(TLearnedFile) override { return Usable; }
    bool HasPhraseWithText(TLearnedFile f, const QString& plain) override
    {
        // Looks at the text alone. A stored "the" with the autotext "hte" therefore also counts
        // when the correction is from "teh" to "the".
        return std::any_of(Of(f).begin(), Of(f).end(), [&](const TStored& s) { return s.Text == plain; });
    }
    bool AutotextHasText(const QString& autotext, const QString& text) override
    {
        // Searches only the phrases placed in Existing, not those added through AddPhrase. The
        // parameters come as autotext and text, the reverse of the order in TStored.
        return Existing.contains(TStored{text, autotext});
    }
    bool FileAllowedIn(TLearnedFile, const QString& app, const QString&) override { return !DeniedApps.contains(app); }
    bool AddPhrase(TLearnedFile f, const QString& text, const QString& autotext) override
    {
        // Refuses before anything is stored, so a false result leaves the lists as they were.
        if (RefuseAdd)
            return false;
        Of(f).append({text, autotext});
        return true;
    }
};

// Engine and Phrases stand before Center because it is built from them; members are destroyed in
// reverse order, so both also outlive it.
struct TCenterFixture {
    std::unique_ptr<vdk::TAutoLearnEngine> Engine = altest::MakeEngine();
    TFakePhrases Phrases;
    TAutoLearnCenter Center{*Engine, Phrases};
    QStringList Notices;
    TCenterFixture()
    {
        // Captures this, so a fixture must not be copied or moved once it is built. Each
        // announcement is kept as one string, such as "teh>the".
        Center.OnAutoCorrectAdded = [this](const QString& w, const QString& r) { Notices << w + u'>' + r; };
    }
};

} // namespace

TEST(AutoLearnCenter, RepeatedCorrectionBecomesAnAutoCorrectPhraseOnlyWhenItFits)
{
    // The autotext is compared only in rows that expect a phrase; in the others it stays empty.
    struct Row {
        const char* wrong;
        const char* right;
        int count;
        int minLength;
        bool created;
        const char* autotext;
    };
    const Row rows[] = {
        {"teh", "the", 3, 3, true, "teh"},
        {"teh", "the", 2, 3, false, ""},         // below MinCount
        {"teh", "the", 3, 4, false, ""},         // 'the' is shorter than the default minimum 4
        {"I teh", "the", 3, 3, true, "teh"},     // the autotext is what follows the last blank
        {"helo", "Hello2", 3, 4, false, ""},     // a digit
        {"helo", "HeLLo", 3, 4, false, ""},      // more than one capital
        {"hel", "hello", 3, 4, false, ""},       // one begins with the other
        {"Hlelo", "Hello", 3, 4, true, "Hlelo"}, // one capital is fine
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.wrong << " -> " << row.right << " x" << row.count);
        // A new fixture for each row, since several rows use the same words and a phrase stored by
        // one would stand in the way of the next.
        TCenterFixture f;
        // The limit applies to the corrected word: "the" has 3 characters, so it passes with 3 and
        // fails with 4.
        f.Center.AcMinLength = row.minLength;
        bool handled = false;
        f.Center.SuggestAutoCorrect(QString::fromUtf8(row.wrong), QString::fromUtf8(row.right), row.count, handled);
        // The flag starts as false and has to turn true exactly when a phrase was stored. The
        // number of notices must agree with it.
        EXPECT_EQ(handled, row.created);
        EXPECT_EQ(f.Notices.size(), row.created ? 1 : 0);
        if (row.created)
            EXPECT_EQ(f.Phrases.Of(TLearnedFile::AutoCorrect),
                      (QList<TStored>{{QString::fromUtf8(row.right), QString::fromUtf8(row.autotext)}}));
        else
            EXPECT_TRUE(f.Phrases.Of(TLearnedFile::AutoCorrect).isEmpty());
    }
}

// The engine forgets a handled correction: a phrase that was not created must
// not take it away, nor be announced.
TEST(AutoLearnCenter, ACorrectionStaysWithTheEngineWhenNoPhraseWasCreated)
{
    // Word, correction, count and minimum length are those of the first row above, which does
    // create a phrase. Each pass adds one obstacle, so only that obstacle can explain the refusal.
    for (const char* why : {"refused", "inactive", "exists", "registered"}) {
        SCOPED_TRACE(why);
        TCenterFixture f;
        f.Center.AcMinLength = 3;
        const QString w = QString::fromLatin1(why);
        // Every pass sets both switches, but only the matching name moves one from its default.
        // The other two names leave them alone and add a phrase below.
        f.Phrases.RefuseAdd = w == u"refused";
        f.Phrases.Usable = w != u"inactive";
        if (w == u"exists")
            f.Phrases.Of(TLearnedFile::AutoCorrect).append({QStringLiteral("the"), QStringLiteral("hte")});
        if (w == u"registered")
            f.Phrases.Existing.append({QStringLiteral("the"), QStringLiteral("teh")});
        bool handled = false;
        f.Center.SuggestAutoCorrect(QStringLiteral("teh"), QStringLiteral("the"), 3, handled);
        EXPECT_FALSE(handled);
        EXPECT_TRUE(f.Notices.isEmpty());
    }
}

TEST(AutoLearnCenter, EngineCorrectionsReachThePhraseAtTheThirdRepetition)
{
    TCenterFixture f;
    f.Center.AcMinLength = 3;
    vdk::TAutoLearnEngine& e = *f.Engine;
    e.DoCorrections = true;
    // Passes handled on by reference, so the answer of the center gets back to the engine that
    // raised the correction.
    e.OnSuggestAutoCorrect = [&](const QString& w, const QString& r, int count, bool& handled) {
        f.Center.SuggestAutoCorrect(w, r, count, handled);
    };
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // One round of a user's correction: the wrong word is finished, taken back, and the right
        // one typed. Clearing the last words closes the round, so the next one does not continue
        // from it.
        e.LearnWord(QStringLiteral("teh "), 1);
        e.RemoveLastWord(true);
        e.LearnWord(QStringLiteral("the "), 1);
        e.ClearLastWords();
        // Rounds 1 and 2 leave the list empty and round 3 creates the phrase. Round 4 is there to
        // show that a further repetition adds no second phrase and no second notice.
        EXPECT_EQ(f.Phrases.Of(TLearnedFile::AutoCorrect).size(), i >= 3 ? 1 : 0);
    }
    EXPECT_EQ(f.Notices, QStringList{QStringLiteral("teh>the")});
}

TEST(AutoLearnCenter, LastSentenceFileKeepsWhatTheEngineWouldLearn)
{
    struct Row {
        const char* sentence;
        const char* app;
        bool stored;
    };
    const Row rows[] = {
        {"Meet me at noon.", "", true},
        {"Call me now.", "gedit", true},
        {"Call me.", "", false},              // 8 characters: below the minimum 10
        {"Meet me at noon ", "", false},      // no sentence end
        {"meet me at noon.", "", false},      // small first letter refused by the engine's setting
        {"Password is 1234.", "", false},     // an ignored word
        {"Meet me at noon.", "mutt", false},  // the file is not used in that program
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TCenterFixture f;
        // All rows run under the same restrictions, so the accepted ones pass with them in force
        // and each refused one breaks a single rule.
        f.Engine->SmallSentence = false;
        f.Engine->IgnoreList << QStringLiteral("Password");
        f.Phrases.DeniedApps << QStringLiteral("mutt");
        EXPECT_EQ(f.Center.AddLastSentence(QString::fromUtf8(row.sentence), QString::fromUtf8(row.app), QString()),
                  row.stored);
    }
    // Uses one fixture for both calls, unlike the rows above, because the second refusal depends
    // on the sentence the first call stored.
    TCenterFixture twice;
    EXPECT_TRUE(twice.Center.AddLastSentence(QStringLiteral("Meet me at noon."), {}, {}));
    EXPECT_FALSE(twice.Center.AddLastSentence(QStringLiteral("Meet me at noon."), {}, {}));
}

// The link offers a finished, typed sentence once the engine learned it.
TEST(AutoLearnCenter, TheLinkOffersOnlySentencesTypedByHand)
{
    auto engine = altest::MakeEngine();
    vdk::TAutoLearnLink link(*engine);
    QStringList offered;
    link.OnSentenceFinished = [&](const QString& s, const vdk::AutoWordRec&) { offered << s; };
    // The pass without manual input comes first. Were its sentence offered as well, the list would
    // hold two entries and the comparison at the end would fail.
    for (bool manual : {false, true}) {
        vdk::AutoWordRec rec;
        rec.HasManualInput = manual;
        for (const QString& w : {QStringLiteral("Meet "), QStringLiteral("me "), QStringLiteral("at "),
                                 QStringLiteral("noon.")})
            engine->LearnWord(w, 1);
        link.FinishAutoLearnSentence(&rec, true);
        // The flag has to be cleared in both passes, whether or not the sentence was offered, so
        // it cannot carry over to the next sentence.
        EXPECT_FALSE(rec.HasManualInput);
    }
    EXPECT_EQ(offered, QStringList{QStringLiteral("Meet me at noon.")});
}

// After a part of a suggestion any continuation is offered, after a whole one
// only one as long as a suggestion must be.
TEST(AutoLearnCenter, ContinuationsFollowTheLengthRulesUnlessAPartWasTaken)
{
    auto engine = altest::MakeEngine();
    engine->Active = true;
    // The continuation "you later." has 10 characters, so it falls short of this limit and can
    // appear only where the length rule is lifted.
    engine->MinimumResultLength = 15;
    for (int i = 0; i < 3; ++i)
        altest::TypeSentence(*engine, QStringLiteral("see you later."), true);
    // Leaves "see " as the last word typed, which is the point the continuations start from.
    engine->LearnWord(QStringLiteral("see "), 1);
    vdk::TAutoLearnLink link(*engine);
    QStringList afterPart, afterWhole;
    link.FetchContinuations(afterPart, true);
    link.FetchContinuations(afterWhole, false);
    EXPECT_TRUE(afterPart.contains(QStringLiteral("you later."))) << qPrintable(afterPart.join(u'|'));
    EXPECT_FALSE(afterWhole.contains(QStringLiteral("you later."))) << "shorter than a suggestion must be";
}

// The popups of suggestions the user let pass: one up per offer, one down per
// accepted suggestion; with automatic precision a run above 10 starts again.
TEST(AutoLearnCenter, DeclinedPopupsAreCounted)
{
    const struct {
        // Three offers less one accepted leave 2. With automatic precision the eleventh offer
        // starts again at 0. In the last row the twelfth brings it to 1, and two accepted
        // suggestions must leave it at 0 and not at -1.
        bool autoPrecision;
        int offers, accepted, count;
    } rows[] = {
        {true, 3, 1, 2},
        {true, 11, 0, 0},
        {false, 11, 0, 11},
        {true, 12, 2, 0},
    };
    for (const auto& r : rows) {
        auto engine = altest::MakeEngine();
        vdk::TAutoLearnLink link(*engine);
        link.AutoPrecision = r.autoPrecision;
        int changes = 0;
        link.OnCountsChanged = [&] { ++changes; };
        for (int i = 0; i < r.offers; ++i)
            link.SuggestionsOffered();
        for (int i = 0; i < r.accepted; ++i)
            link.SuggestionAccepted(QStringLiteral("x "));
        EXPECT_EQ(link.PopupDeclined(), r.count) << r.offers << " " << r.accepted << " " << r.autoPrecision;
        // Each call has to report a change, including the offer that restarts the run and an
        // acceptance that finds the count at 0 already.
        EXPECT_EQ(changes, r.offers + r.accepted);
    }
}

TEST(AutoLearnCenter, RemovingTheLastSuggestionDisconnectsItsWords)
{
    TCenterFixture f;
    for (int i = 0; i < 3; ++i)
        altest::TypeSentence(*f.Engine, QStringLiteral("see you later."), true);
    // This word is typed, not suggested, yet the last suggestion is expected to begin with it.
    // That is why the link from "see " to "you " has to go as well.
    f.Engine->LearnWord(QStringLiteral("see "), 1);
    f.Center.SuggestionAccepted(QStringLiteral("you later."));
    EXPECT_EQ(f.Center.LastSuggestion(), QStringLiteral("see you later."));
    // Words are looked up with the blank or full stop they were learned with. A connection whose
    // count has dropped to 0 is treated as gone. The first word must be known, since its
    // connections are read without a check.
    const auto linked = [&](const char* a, const char* b) {
        const vdk::TALWord* from = f.Engine->FindWord(QString::fromLatin1(a));
        const vdk::TALWord* to = f.Engine->FindWord(QString::fromLatin1(b));
        return std::any_of(from->Connections().begin(), from->Connections().end(),
                           [&](const vdk::TALConnection& c) { return c.Word() == to && c.Count > 0; });
    };
    // Makes sure the link was there before the removal; otherwise the checks after it would prove
    // nothing.
    ASSERT_TRUE(linked("see ", "you "));
    f.Center.RemoveLastSuggestion();
    EXPECT_FALSE(linked("see ", "you "));
    EXPECT_FALSE(linked("you ", "later."));
    EXPECT_TRUE(f.Center.LastSuggestion().isEmpty());
}

// "Remove this suggestion" in the popup: several words lose the links the
// suggestion followed; a single word is deleted or, when the user says no, blocked.
TEST(AutoLearnCenter, RemovingAnOfferedSuggestion)
{
    using TRemoval = TAutoLearnCenter::TRemoval;
    // The last three columns describe the engine afterwards: whether "you " still leads to
    // "later.", whether "later." is still known, and whether it is blocked.
    const struct {
        const char* name;
        const char* text;
        bool deleteIt;
        TRemoval removal;
        bool youLinkedToLater, laterKnown, laterBlocked;
    } rows[] = {
        {"several words", "you later.", false, TRemoval::Disconnected, false, true, false},
        {"one word, deleted", "later.", true, TRemoval::Deleted, false, false, false},
        {"one word, kept but blocked", "later.", false, TRemoval::Blocked, true, true, true},
        {"nothing", "", true, TRemoval::Nothing, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TCenterFixture f;
        for (int i = 0; i < 3; ++i)
            altest::TypeSentence(*f.Engine, QStringLiteral("see you later."), true);
        // Gives the center a last suggestion to hold, so the final check of each pass shows that
        // it is dropped, even in the row where nothing is removed.
        f.Center.SuggestionAccepted(QStringLiteral("later."));
        QStringList asked;
        // Records each question and answers as the row says. Only a single word may lead to a
        // question, so the answer in the row with several words is not used.
        const TRemoval removal = f.Center.RemoveSuggestion(QString::fromLatin1(row.text), [&](const QString& word) {
            asked << word;
            return row.deleteIt;
        });
        EXPECT_EQ(removal, row.removal);
        EXPECT_EQ(asked.size(), row.removal == TRemoval::Deleted || row.removal == TRemoval::Blocked ? 1 : 0);
        const vdk::TALWord* you = f.Engine->FindWord(QStringLiteral("you "));
        // Null in the row that deletes the word, which is why the link test below checks the
        // pointer first. Otherwise a missing word could be compared with a connection's word.
        const vdk::TALWord* later = f.Engine->FindWord(QStringLiteral("later."));
        ASSERT_NE(you, nullptr);
        const auto links = you->Connections();
        const bool linked = later && std::any_of(links.begin(), links.end(),
                                                 [&](const vdk::TALConnection& c) { return c.Word() == later; });
        EXPECT_EQ(linked, row.youLinkedToLater);
        EXPECT_EQ(later != nullptr, row.laterKnown);
        // Blocking is asked for the bare word, without the full stop that belongs to the learned
        // form.
        EXPECT_EQ(f.Engine->IsSingleBlocked(QStringLiteral("later")), row.laterBlocked);
        EXPECT_TRUE(f.Center.LastSuggestion().isEmpty());
    }
}

TEST(AutoLearnCenter, PartKeysTakeTheFirstOrTheSharedWords)
{
    // Without big the first word is taken together with its blank. With big the words shared with
    // the following suggestions are taken: "see you " against "see you later. ". Against "say
    // hello. " only a letter is shared and no whole word, so the full text is expected.
    struct Row {
        const char* text;
        QStringList following;
        bool big;
        const char* taken;
    };
    const Row rows[] = {
        {"see you tomorrow. ", {}, false, "see "},
        {"see you tomorrow. ", {QStringLiteral("see you later. ")}, true, "see you "},
        {"see you tomorrow. ", {QStringLiteral("say hello. ")}, true, "see you tomorrow. "},
        {"tomorrow", {}, false, "tomorrow"},
        {"Yes. Fine.", {}, false, "Yes."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(text.left(vdk::SuggestionPartLength(text, row.following, row.big)), QString::fromUtf8(row.taken));
    }
}

TEST(AutoLearnCenter, BulkSentencesAreLearnedWithTheirUsage)
{
    QTemporaryDir dir;
    TCenterFixture f;
    // Gives the engine a path in the empty folder; the last check expects LearnSentences to have
    // written the file there.
    f.Engine->LoadFromFile(dir.filePath(QStringLiteral("words.wdq")), false);
    // Keeps the value of the latest progress call, so 2 at the end shows that the progress reached
    // the total.
    int last = 0;
    f.Center.LearnSentences({{QStringLiteral("Kind regards from Ann."), 1}, {QStringLiteral("See you at the meeting."), 7}},
                            [&](int done, int total) {
                                EXPECT_EQ(total, 2);
                                last = done;
                            });
    EXPECT_EQ(last, 2);
    // Checked first because the next line reads the count through the pointer. Each of the two
    // words occurs in one sentence only, so its count comes from that sentence's usage alone.
    ASSERT_NE(f.Engine->FindWord(QStringLiteral("regards ")), nullptr);
    EXPECT_EQ(f.Engine->FindWord(QStringLiteral("regards "))->Count, 3);  // a single use weighs 3
    EXPECT_EQ(f.Engine->FindWord(QStringLiteral("meeting."))->Count, 7);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("words.wdq"))));
}

TEST(AutoLearnCenter, SwitchingKeepsOtherFilesUntouched)
{
    QTemporaryDir dir;
    TCenterFixture f;
    const QString first = dir.filePath(QStringLiteral("first.wdq"));
    f.Engine->LoadFromFile(first, false);
    altest::TypeSentence(*f.Engine, QStringLiteral("Kind regards from Ann."), true);

    // A document is never taken over as a dictionary.
    const QString letter = dir.filePath(QStringLiteral("letter.docx"));
    QFile file(letter);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 not a dictionary at all");
    file.close();
    // An existing file of another kind and an empty path both have to be refused, with the engine
    // still on its first dictionary.
    for (const QString& refused : {letter, QString()}) {
        EXPECT_FALSE(f.Center.SwitchDictionary(refused, false, false));
        EXPECT_EQ(f.Engine->Dictionary(), first);
    }
    // Reads the file again through a new object, so the comparison is with what is on disk after
    // the refused switch.
    QFile check(letter);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("PK\x03\x04 not a dictionary at all"));

    // A new path starts an empty dictionary; the old one was saved first.
    const QString second = dir.filePath(QStringLiteral("legal.wdq"));
    EXPECT_TRUE(f.Center.SwitchDictionary(second, true, false));
    EXPECT_EQ(f.Engine->Dictionary(), second);
    EXPECT_EQ(f.Engine->Count(), 0);
    EXPECT_TRUE(f.Engine->IsReadOnly);
    EXPECT_TRUE(QFile::exists(first));
    // The engine was empty just before, so the word can only come back from the first file. This
    // shows that the switch saved its words and not merely an empty file.
    EXPECT_TRUE(f.Center.SwitchDictionary(first, false, false));
    EXPECT_NE(f.Engine->FindWord(QStringLiteral("regards ")), nullptr);
}

TEST(AutoLearnCenter, AsianLanguagesAreOfferedToSwitchLearningOff)
{
    for (const auto language : {QLocale::Chinese, QLocale::Japanese, QLocale::Korean, QLocale::Thai, QLocale::Vietnamese})
        EXPECT_TRUE(TAutoLearnCenter::IsAsianLanguage(language)) << QLocale::languageToString(language).toStdString();
    // Hindi is among the languages that must give false, so the check does not go by the continent
    // where a language is spoken.
    for (const auto language : {QLocale::English, QLocale::German, QLocale::Hindi, QLocale::Czech})
        EXPECT_FALSE(TAutoLearnCenter::IsAsianLanguage(language)) << QLocale::languageToString(language).toStdString();
}
