// The interface translator: language list and text resolution.
#include "core/Translator.h"

#include "FakeLanguageLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using vdktest::Library;
using vdktest::Recorder;

// An entry reads name|base:number; and counts only once its closing semicolon is there, so
// Deutsch|5000:7 without one is dropped. An unreadable number becomes 9 silently, while an
// unreadable base becomes 0 and reports one error.
TEST(Translator, LanguageList)
{
    struct Lang {
        const char* name;
        int number;
        int base; // checked through text 1 = string base + 1
    };
    struct Row {
        const char* list;
        std::vector<Lang> langs;
        int errors;
    } const rows[] = {
        {"English|0:9;Deutsch|5000:7;", {{"English", 9, 0}, {"Deutsch", 7, 5000}}, 0},
        {"English|0:nine;", {{"English", 9, 0}}, 0},
        {"English|0:9;Deutsch|5000:7", {{"English", 9, 0}}, 0},
        {"Broken|x1:7;English|100:9;", {{"Broken", 7, 0}, {"English", 9, 100}}, 1},
        {"English|0:9;trailing text", {{"English", 9, 0}}, 0},
        {"", {}, 0},
        {"no entries here", {}, 0},
    };
    for (const auto& r : rows) {
        std::map<qint64, QString> strings{{0, QString::fromUtf8(r.list)}};
        // The text goes where the expected base puts it, for example 5000 + 1 = 5001 for Deutsch,
        // so TranslateStr(1) finds it only if the base was parsed as listed.
        for (const auto& l : r.langs)
            strings[l.base + 1] = QStringLiteral("one of ") + QString::fromUtf8(l.name);
        TFTLanguage t;
        Recorder rec;
        // Attached before SetSource, because the list is read there and its errors would otherwise
        // be missed.
        rec.attach(t);
        t.SetSource(Library(strings));
        SCOPED_TRACE(r.list);
        ASSERT_EQ(t.LanguageCount(), int(r.langs.size()));
        // Loading a list selects its first language; -1 stands for no language at all.
        EXPECT_EQ(t.CurrentLanguage(), r.langs.empty() ? -1 : 0);
        EXPECT_EQ(int(rec.errors.size()), r.errors);
        for (const auto& m : rec.errors)
            EXPECT_EQ(m, QStringLiteral("Error reading languages."));
        for (int i = 0; i < int(r.langs.size()); ++i) {
            EXPECT_EQ(t.LanguageById(i), QString::fromUtf8(r.langs[size_t(i)].name));
            t.SetCurrentLanguage(i);
            EXPECT_EQ(t.CurLanguageID(), r.langs[size_t(i)].number);
            EXPECT_EQ(t.TranslateStr(1), QStringLiteral("one of ") + QString::fromUtf8(r.langs[size_t(i)].name));
        }
        // Without a language there is no base to look under: TranslateStr gives an empty string
        // and GetCaption hands back the caller's own text.
        if (r.langs.empty()) {
            EXPECT_EQ(t.TranslateStr(1), QString());
            EXPECT_EQ(t.GetCaption(1, QStringLiteral("old")), QStringLiteral("old"));
        }
    }
}

TEST(Translator, CurrentLanguageAndIds)
{
    // A text id is added to the base of the current language, so id 12 is read from 0 + 12 for
    // English and from 5000 + 12 = 5012 for Deutsch.
    TFTLanguage t(Library({{0, QStringLiteral("English|0:9;Deutsch|5000:7;")},
                           {12, QStringLiteral("twelve")},
                           {5012, QStringLiteral("zwölf")}}));
    // The lookup goes by language number and returns the position in the list. 12 is a text id
    // here but no language's number, hence -1.
    EXPECT_EQ(t.IndexOfLangID(9), 0);
    EXPECT_EQ(t.IndexOfLangID(7), 1);
    EXPECT_EQ(t.IndexOfLangID(12), -1);
    EXPECT_EQ(t.TranslateStr(12), QStringLiteral("twelve"));
    EXPECT_EQ(t.CurLanguageIDStr(), QStringLiteral("09"));

    t.SetCurrentLanguage(1);
    EXPECT_EQ(t.TranslateStr(12), QStringLiteral("zwölf"));
    EXPECT_EQ(t.CurLanguageName(), QStringLiteral("Deutsch"));
    EXPECT_EQ(t.CurLanguageIDStr(), QStringLiteral("07"));

    // Positions 0 and 1 exist, so 2 is the first one past the end. A bad position is ignored and
    // the earlier choice stays in force.
    for (int bad : {-1, 2, 100}) {
        t.SetCurrentLanguage(bad);
        EXPECT_EQ(t.CurrentLanguage(), 1) << bad;
    }
    EXPECT_EQ(t.LanguageById(2), QString());
    EXPECT_EQ(t.LanguageById(-1), QString());

    // With no source the language number still reads 9, the same as for a loaded English, so only
    // the position -1 tells the two apart.
    TFTLanguage none;
    EXPECT_EQ(none.CurrentLanguage(), -1);
    EXPECT_EQ(none.CurLanguageID(), 9);
    EXPECT_EQ(none.CurLanguageIDStr(), QStringLiteral("09"));
    EXPECT_EQ(none.CurLanguageName(), QString());
}

TEST(Translator, LanguageNumbersAsHex)
{
    // The number is shown as upper-case hex with at least two digits: 26 = 1*16 + 10 gives 1A, and
    // 1034 = 4*256 + 0*16 + 10 gives 40A.
    TFTLanguage t(Library({{0, QStringLiteral("A|0:26;B|0:1034;")}}));
    EXPECT_EQ(t.CurLanguageIDStr(), QStringLiteral("1A"));
    t.SetCurrentLanguage(1);
    EXPECT_EQ(t.CurLanguageIDStr(), QStringLiteral("40A"));
}

TEST(Translator, TextResolution)
{
    // Longer than the 1024 characters that a resolved text may have; the row for id 8 expects the
    // rest to be cut off.
    const QString longText(1100, QLatin1Char('x'));
    TFTLanguage t(Library({{0, QStringLiteral("English|0:9;")},
                           {1, QStringLiteral("Save#13all")},
                           {2, QStringLiteral("a##13b")},
                           {3, QStringLiteral("#13x#13")},
                           {4, QStringLiteral("&Open{HINT}17")},
                           {5, QStringLiteral("Fish && &Chips")},
                           {6, QStringLiteral("About %appname%#13%appname%")},
                           {7, QString()},
                           {8, longText},
                           {9, QStringLiteral("&&&A")}}));
    // Set after the translator got its source, so the placeholder has to be filled in when a text
    // is read.
    SetAppTitle(QStringLiteral("TestApp"));
    // The three results build on each other. TranslateStr turns #13 into a carriage return and ##
    // into a plain #, so a##13b becomes a#13b and not a line break. GetCaption also cuts the text
    // at {HINT}. CleanText then drops single ampersands and halves double ones: &&&A is &&
    // followed by &A, which leaves &A.
    struct Row {
        int id;
        QString translated, caption, clean;
    } const rows[] = {
        {1, QStringLiteral("Save\rall"), QStringLiteral("Save\rall"), QStringLiteral("Save\rall")},
        {2, QStringLiteral("a#13b"), QStringLiteral("a#13b"), QStringLiteral("a#13b")},
        {3, QStringLiteral("\rx\r"), QStringLiteral("\rx\r"), QStringLiteral("\rx\r")},
        {4, QStringLiteral("&Open{HINT}17"), QStringLiteral("&Open"), QStringLiteral("Open")},
        {5, QStringLiteral("Fish && &Chips"), QStringLiteral("Fish && &Chips"), QStringLiteral("Fish & Chips")},
        {6, QStringLiteral("About TestApp\rTestApp"), QStringLiteral("About TestApp\rTestApp"),
         QStringLiteral("About TestApp\rTestApp")},
        {7, QString(), QStringLiteral("old"), QString()},
        {8, longText.left(1024), longText.left(1024), longText.left(1024)},
        {9, QStringLiteral("&&&A"), QStringLiteral("&&&A"), QStringLiteral("&A")},
        {99, QString(), QStringLiteral("old"), QString()},
        {-1, QString(), QStringLiteral("old"), QString()},
    };
    // Id 7 exists with an empty text while 99 and -1 do not exist; all three must look the same to
    // the caller.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(t.TranslateStr(r.id), r.translated);
        EXPECT_EQ(t.GetCaption(r.id, QStringLiteral("old")), r.caption.isEmpty() ? QStringLiteral("old") : r.caption);
        EXPECT_EQ(t.CleanText(r.id), r.clean);
    }
    // The title is shared by the whole process, so the test's own value must not stay behind for
    // later tests.
    SetAppTitle(QStringLiteral("Vondraskellin"));
}

TEST(Translator, DisplayTextBreaksLinesAtLF)
{
    // A CR LF pair has to be taken as one break; replacing each CR by itself would turn the second
    // row into a blank line between a and b.
    struct Row {
        QString in, out;
    } const rows[] = {
        {QStringLiteral("a\rb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb\r"), QStringLiteral("a\nb\n")},
        {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {QString(), QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TFTLanguage::DisplayText(r.in), r.out) << r.in.toStdString();
}

TEST(Translator, MissingOrBrokenSource)
{
    TFTLanguage t;
    Recorder rec;
    rec.attach(t);
    // A null source is reported through the error handler and leaves an empty but usable
    // translator.
    t.SetSource(nullptr);
    EXPECT_EQ(rec.errors, std::vector<QString>{QStringLiteral("Source Dll not Found!")});
    EXPECT_EQ(t.LanguageCount(), 0);
    EXPECT_EQ(t.GetCaption(8, QStringLiteral("Design")), QStringLiteral("Design"));

    rec.errors.clear();
    // Id 0 holds the language list, so a failed read there leaves no languages.
    t.SetSource(Library({}, {0}));
    EXPECT_EQ(rec.errors, std::vector<QString>{QStringLiteral("Error reading from language DLL.")});
    EXPECT_EQ(t.LanguageCount(), 0);

    rec.errors.clear();
    t.SetSource(Library({{0, QStringLiteral("English|0:9;")}, {1, QStringLiteral("fine")}}, {2}));
    EXPECT_EQ(t.TranslateStr(1), QStringLiteral("fine"));
    EXPECT_EQ(t.TranslateStr(2), QString());
    EXPECT_EQ(t.GetCaption(2, QStringLiteral("old")), QStringLiteral("old"));
    // Text 2 was asked for twice, by TranslateStr and by GetCaption, and each failed read reports
    // its own error; text 1 adds none.
    EXPECT_EQ(rec.errors.size(), 2u);
}

TEST(Translator, GlobalInstanceReadsTheBuiltinTable)
{
    TFTLanguage& builtin = Translator();
    EXPECT_EQ(builtin.LanguageCount(), 1);
    EXPECT_EQ(builtin.CurLanguageName(), QStringLiteral("English"));
    EXPECT_EQ(builtin.CurLanguageID(), 9);
    EXPECT_EQ(builtin.GetCaption(813), QStringLiteral("&OK"));
    EXPECT_EQ(builtin.CleanText(813), QStringLiteral("OK"));

    TFTLanguage mine(Library({{0, QStringLiteral("Test|0:7;")}, {813, QStringLiteral("Fine")}}));
    // The return value is the translator that was set before, with null meaning the built-in one.
    // The pointer is not owned, so it has to be taken out again before the local object goes away.
    EXPECT_EQ(SetTranslator(&mine), nullptr);
    EXPECT_EQ(Translator().TranslateStr(813), QStringLiteral("Fine"));
    EXPECT_EQ(SetTranslator(nullptr), &mine);
    EXPECT_EQ(&Translator(), &builtin);
}

TEST(Translator, ReadersOnOtherThreadsWhileTheSourceChanges)
{
    // Both sources keep text 1 under base 0, so whichever is active a reader must get one of the
    // two texts. An empty string would mean it saw the switch half done.
    const auto a = Library({{0, QStringLiteral("A|0:9;")}, {1, QStringLiteral("from a")}});
    const auto b = Library({{0, QStringLiteral("B|0:9;")}, {1, QStringLiteral("from b")}});
    TFTLanguage t(a);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const QString s = t.TranslateStr(1);
                if (s != QStringLiteral("from a") && s != QStringLiteral("from b"))
                    ++wrong;
            }
        });
    // The loop starts with b because the translator was built on a, so every call really changes
    // the source.
    for (int i = 0; i < 2000; ++i)
        t.SetSource(i % 2 ? a : b);
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
