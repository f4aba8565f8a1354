// The backward option scan and the parsers of the commands the expansion loop carries out.
#include "macros/OptionScan.h"

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

namespace {
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}
} // namespace

TEST(OptionScan, Parsers)
{
    struct Row {
        const char* parser;
        const char* args;
        QStringList words;
    };
    const Row rows[] = {
        {"setvar", "-var counter -value 5", L({"counter", "5", ""})},
        {"setvar", "-value 5 -var counter", L({"counter", "5", ""})},
        {"setvar", "-VAR counter -Inc 2 ", L({"counter", "", "2"})},
        // Leftmost wins: the left option is read last and keeps its value.
        {"setvar", "-var a -var b", L({"a", "", ""})},
        {"setvar", "", L({"", "", ""})},
        {"insert", "abc", L({"abc", "", "", "", ""})},
        {"insert", "abc -random xyz", L({"abc", "1", "", "", ""})},
        {"insert", "abc -inherit -html -item 3 ", L({"abc", "", "1", "1", "3"})},
        {"insert", "-random", L({"-random", "", "", "", ""})}, // the keyword needs its blank
        {"insert", "a -Item 2 -RANDOM", L({"a", "1", "", "", "2"})},
        {"setphrase", "-folder f -description d -content c -autotext a", L({"f", "d", "c", "a"})},
        {"setphrase", "-description ab  -content x", L({"", "ab ", "x", ""})},
        {"setphrase", "-content  line1", L({"", "", " line1", ""})},
    };
    for (const Row& r : rows) {
        const QString args = QString::fromUtf8(r.args);
        const QString parser = QString::fromLatin1(r.parser);
        TWordsAr words;
        if (parser == u"setvar")
            words = ParseSetVarOptions(args);
        else if (parser == u"insert")
            words = ParseInsertOptions(args);
        else
            words = ParseSetPhraseOptions(args);
        EXPECT_EQ(words, r.words) << r.parser << ": " << r.args;
    }
}

TEST(OptionScan, Explode)
{
    struct Row {
        const char* args;
        QStringList words; // last word first
        const char* folder;
    };
    const Row rows[] = {
        // The blank in front of the first option stays with the text that is split.
        {"a,b,c -delim , -folder F", L({"c ", "b", "a"}), "F"},
        {"a b  c -delim  ", L({"c", "b", "a"}), ""},
        {"x;y -folder Target  -delim ;", L({"y ", "x"}), "Target"},
        // Rightmost wins: the left "-delim " and its value stay in the split text.
        {"a-b -delim - -delim ,", L({"a-b -delim - "}), ""},
        {"a,b -folder F", L({}), "F"},
        {"", L({}), ""},
    };
    for (const Row& r : rows) {
        QString folder = u"stale"_qs;
        EXPECT_EQ(ParseExplodeOptions(QString::fromUtf8(r.args), folder), r.words) << r.args;
        EXPECT_EQ(folder, QString::fromUtf8(r.folder)) << r.args;
    }
}

TEST(OptionScan, Variants)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-a"), QStringLiteral("-b")};
    // Keywords are found inside words and values; the cut drops everything to the right.
    TOptionScanResult r = ScanOptions(u"main -a one-btwo -b three"_qs, rules);
    EXPECT_EQ(r.MainText, u"main "_qs);
    EXPECT_EQ(r.Values, L({"one", "wo"}));
    EXPECT_EQ(r.Position[0], 6);

    rules.RightmostWins = true;
    r = ScanOptions(u"x -a 1 -a 2"_qs, rules);
    EXPECT_EQ(r.Values[0], u"2"_qs);
    EXPECT_EQ(r.MainText, u"x -a 1 "_qs);

    rules.RightmostWins = false;
    rules.Trim = TOptionTrim::None;
    rules.CutBeforeKeyword = true;
    r = ScanOptions(u"-a  v  -b w"_qs, rules);
    EXPECT_EQ(r.Values, L({" v ", "w"}));
    EXPECT_EQ(r.MainText, QString());

    QStringList order;
    rules.OnMatch = [&](qsizetype k, const QString& v) { order << QString::number(k) + v; };
    ScanOptions(u"t -b 1 -a 2 -b 3"_qs, rules);
    EXPECT_EQ(order, L({"13", "02", "11"}));
}

TEST(OptionScan, MessageBoxFlags)
{
    struct Row {
        const char* args;
        unsigned flags;
    };
    const Row rows[] = {
        {"-text t", 0},
        {"-text t -cancel", 1},
        {"-text t -cancel -defaultcancel", 0x101},
        {"-text t -yes a", 4},
        {"-text t -no b -defaultno", 0x104},
        {"-text t -yes a -cancel c", 3},
        {"-text t -yes a -cancel c -defaultno -defaultcancel", 0x103},
        {"-text t -yes a -cancel c -defaultcancel", 0x203},
        {"-text t -yes -no", 0}, // yes and no without values offer no choice
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseMsgBoxOptions(QString::fromLatin1(r.args)).Flags, r.flags) << r.args;
}
