// The English text table: its shape, and a text for every number the code uses.
#include "lang/LangTexts.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// Calls that name an interface text by a literal number; group 1 is the number.
// Add a pattern here when code gains another way of naming a text.
const char* const kUsePatterns[] = {
    R"(\bTranslateStr\s*\(\s*(\d+)\s*\))",
    R"(\bGetCaption\s*\(\s*(\d+)\s*[,)])",
    R"(\bCleanText\s*\(\s*(\d+)\s*\))",
    R"(\bvdklang::Text\s*\(\s*(\d+)\s*\))",
    R"(\bsetProperty\s*\(\s*(?:"vdkTag"|TFTLanguage::TagProperty)\s*,\s*(\d+)\s*\))",
};

// Number -> "file:line" of its first use, for every literal use in the text.
void collectUses(const QString& text, const QString& where, std::map<int, QString>& uses)
{
    for (const char* pattern : kUsePatterns) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const int number = m.captured(1).toInt();
            if (number <= 0) // 0 and below are "do not translate" tags, not texts
                continue;
            const int line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            uses.emplace(number, where + QLatin1Char(':') + QString::number(line));
        }
    }
}

TEST(LangTexts, TableIsSortedAndEveryNumberHasAText)
{
    int count = 0;
    const int* numbers = vdklang::Numbers(&count);
    ASSERT_GT(count, 1000);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(numbers[i - 1], numbers[i]) << "at index " << i;
        }
        EXPECT_FALSE(vdklang::Text(numbers[i]).isNull()) << "text " << numbers[i];
    }
}

TEST(LangTexts, Lookup)
{
    struct Row {
        int number;
        const char* text; // nullptr: no entry
    } const rows[] = {
        {8, "Expert Mode"},
        {813, "&OK"},
        {2999, "Debug mode: logging is on."},
        {50, ""},  // present but empty: the edit keeps its own text
        {0, nullptr},
        {-1, nullptr},
        {6, nullptr},
        {3000, nullptr},
        {1000000, nullptr},
    };
    for (const auto& r : rows) {
        const QString t = vdklang::Text(r.number);
        if (!r.text) {
            EXPECT_TRUE(t.isNull()) << "text " << r.number;
        } else {
            EXPECT_FALSE(t.isNull()) << "text " << r.number;
            EXPECT_EQ(t, QString::fromUtf8(r.text)) << "text " << r.number;
        }
    }
}

// The program runs on a Linux desktop: its texts name the mechanisms it uses
// there, never the ones of another system.
TEST(LangTexts, NoTextNamesAWindowsOnlyMechanism)
{
    const struct {
        const char* Pattern;
        const char* What;
    } rows[] = {
        {R"(\bWindows\b)", "the system's name"},
        {R"((?i)start with windows)", "start at login"},
        {R"(Internet Explorer)", "the desktop's proxy settings"},
        {R"(\bMAPI\b)", "sendmail or SMTP"},
        {R"(Outlook|\bOLE\b)", "the mail program"},
        {R"(Active Accessibility)", "the accessibility layer"},
        {R"(\bVista\b)", "a style of the popups"},
        {R"(VK_Packet|WM_Char|\bSendKey\b)", "XTest typing"},
        {R"((?i)\bregistry\b|\.exe\b)", "files and program names"},
    };
    int count = 0;
    const int* numbers = vdklang::Numbers(&count);
    for (const auto& row : rows) {
        const QRegularExpression re(QString::fromLatin1(row.Pattern));
        for (int i = 0; i < count; ++i)
            EXPECT_FALSE(re.match(vdklang::Text(numbers[i])).hasMatch())
                << "text " << numbers[i] << " \"" << qPrintable(vdklang::Text(numbers[i])) << "\" should name "
                << row.What;
    }
}

TEST(LangTexts, UsePatternsFindLiteralNumbers)
{
    struct Row {
        const char* code;
        std::set<int> numbers;
    } const rows[] = {
        {"Translator().TranslateStr(870);", {870}},
        {"t.TranslateStr( 12 )", {12}},
        {"GetCaption(2529, old)", {2529}},
        {"vdkctl::GetCaption(830)", {830}},
        {"tr.CleanText(814)", {814}},
        {"vdklang::Text(3)", {3}},
        {"w->setProperty(\"vdkTag\", 313);", {313}},
        {"w->setProperty(\"vdkTag\", 0);", {}},
        {"b.setProperty(TFTLanguage::TagProperty, 814);", {814}},
        {"TranslateStr(base + 1)", {}},
        {"MyTranslateStr(5)", {}},
        {"GetCaption(40, x); TranslateStr(41)", {40, 41}},
    };
    for (const auto& r : rows) {
        std::map<int, QString> uses;
        collectUses(QString::fromUtf8(r.code), QStringLiteral("x"), uses);
        std::set<int> found;
        for (const auto& [n, where] : uses)
            found.insert(n);
        EXPECT_EQ(found, r.numbers) << r.code;
    }
}

// A caption, title or label handed an English literal: what a window shows
// comes from the table, or the form translator gives it a number in the same
// statement. Group 1 is the literal.
const char* const kLiteralCaption =
    R"re((?:(\w+)\s*->\s*)?\b(?:setText|setTitle|setWindowTitle|setToolTip|setPlaceholderText|addAction|addMenu|)re"
    R"re(NamedAction|AddAction|new\s+Q(?:Action|Menu|Label|PushButton|CheckBox|RadioButton|GroupBox))\s*\()re"
    R"re(\s*(?:[\w>."-]+\s*,\s*){0,2})re"
    R"re(QStringLiteral\s*\(\s*"([^"]*[A-Za-z]{2}[^"]*)"\s*\)(?=\s*[,)]))re"
    R"re((?![^;]*(?:vdkTag|TagProperty|"\w+"\s*,\s*\d+\s*\))))re";

// The literals of a source text that a window would show untranslated, by
// their offsets. A part that gets its text number elsewhere in the file (made
// with one, or given one later) is the form translator's: its literal is only
// shown until the translator runs.
std::vector<std::pair<qsizetype, QString>> ShownLiterals(const QString& text)
{
    static const QRegularExpression re(QString::fromLatin1(kLiteralCaption));
    std::vector<std::pair<qsizetype, QString>> found;
    for (auto m = re.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        const QString part = hit.captured(1);
        if (!part.isEmpty() && part != QLatin1String("this")) {
            const QString name = QRegularExpression::escape(part);
            const QRegularExpression madeTagged(QStringLiteral(R"(\b%1\s*=\s*[^;]*,\s*\d+\s*\)\s*;)").arg(name));
            const QRegularExpression taggedLater(
                QStringLiteral(R"(\b%1\s*->\s*setProperty\(\s*(?:"vdkTag"|TFTLanguage::TagProperty))").arg(name));
            if (madeTagged.match(text).hasMatch() || taggedLater.match(text).hasMatch())
                continue;
        }
        found.emplace_back(hit.capturedStart(), hit.captured(2));
    }
    return found;
}

TEST(LangTexts, LiteralCaptionPatternFindsWhatAWindowShows)
{
    const struct {
        const char* code;
        const char* literal; // nullptr: not a shown literal
    } rows[] = {
        {R"(menu->addAction(QStringLiteral("Save &as..."));)", "Save &as..."},
        {R"(auto* m = new QMenu(QStringLiteral("&Database"), file);)", "&Database"},
        {R"(ExpireLbl->setText(QStringLiteral("File expires on:"));)", "File expires on:"},
        {R"(x = NamedAction(PhrasePopup, "SourceAct", QStringLiteral("View source code"));)", "View source code"},
        {R"(setWindowTitle(QStringLiteral("Log viewer"));)", "Log viewer"},
        {R"(RegEx1 = Named(Popup->addAction(QStringLiteral("RegEx")), "RegEx1", 133);)", nullptr},
        {R"(Cur = MakePart<QRadioButton>(g, "Cur", 1344); Cur->setText(QStringLiteral("Current date"));)", nullptr},
        {R"(Find->setText(QStringLiteral("Find:")); Find->setProperty("vdkTag", 300);)", nullptr},
        {R"(Path->setText(QStringLiteral("ftp://") + host);)", nullptr},
        {R"(a->setText(QStringLiteral("%1 / %2").arg(x, y));)", nullptr},
        {R"(b->setText(QStringLiteral("\u2715"));)", nullptr},
        {R"(menu->addAction(Translator().TranslateStr(12));)", nullptr},
        {R"(w->setObjectName(QStringLiteral("SaveAct"));)", nullptr},
    };
    for (const auto& r : rows) {
        const auto found = ShownLiterals(QString::fromUtf8(r.code));
        EXPECT_EQ(found.empty() ? QString() : found.front().second,
                  r.literal ? QString::fromUtf8(r.literal) : QString())
            << r.code;
    }
}

TEST(LangTexts, NoWindowShowsAnEnglishLiteral)
{
    const QString src = vdktest::sourceDir() + QStringLiteral("/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) {
        const QString path = it.next();
        // The server has no windows; fakes stand in for the desktop in tests.
        if (path.contains(QLatin1String("/server/")) || path.contains(QLatin1String("/fake/")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (const auto& [at, literal] : ShownLiterals(text))
            found << path.mid(src.size() + 1) + QLatin1Char(':')
                         + QString::number(text.left(at).count(QLatin1Char('\n')) + 1) + QStringLiteral(": \"") + literal
                         + QLatin1Char('"');
    }
    EXPECT_TRUE(found.isEmpty()) << "texts a window shows must come from the text table:\n"
                                 << qPrintable(found.join(QLatin1Char('\n')));
}

TEST(LangTexts, EveryNumberUsedInTheSourcesHasAText)
{
    const QString src = vdktest::sourceDir() + QStringLiteral("/src");
    std::map<int, QString> uses;
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        collectUses(QString::fromUtf8(f.readAll()), path.mid(src.size() + 1), uses);
        ++files;
    }
    ASSERT_GT(files, 0) << "no sources under " << src.toStdString();
    for (const auto& [number, where] : uses)
        EXPECT_FALSE(vdklang::Text(number).isNull())
            << "text " << number << " used at " << where.toStdString() << " has no entry";
}

} // namespace
