// The matcher with the program's own phrase node: its boundary rules and
// application lists see the characters the matcher hands them.
#include "data/VdkData.h"
#include "expansion/AutotextMatcher.h"
#include "expansion/fake/FakeMatcherHost.h"
#include "expansion/fake/FakeMirrorHost.h"

#include <gtest/gtest.h>
#include <deque>
#include <memory>

// Every member compiles with the program's node, not only those the test calls.
template class vdk::TAutotextMatcher<TVdkData>;
template class TAbbrevRegistry<TVdkData>;
template class TRegExRegistry<TVdkData>;

namespace {

// Receives what the matcher posts and keeps the phrase of each message that asks for an expansion,
// at once or after a delimiter; other messages are dropped, so posted stays empty on a refusal.
struct Sink : vdk::TMatchActions<TVdkData> {
    std::vector<TVdkData*> posted;
    void PostMessage(quint32 msg, quintptr, TVdkData* item) override
    {
        if (msg == vdk::WM_EXECPHRASE || msg == vdk::WM_DELIMITERPHRASE)
            posted.push_back(item);
    }
};

struct Row {
    const char* name;
    // Cast to TAutotextCharsMode below: in these rows 0 inserts as soon as mfg is complete, 1
    // still inserts with x typed behind it, and 2 waits until a delimiter such as the space
    // follows.
    int rightMode;
    QString declined;
    QString app;
    QString typed;
    vdk::TMatchDecision decision;
};

} // namespace

TEST(AutotextMatcherWithPhraseNodes, BoundariesAndApplications)
{
    const Row rows[] = {
        {"delimiter typed", 2, {}, "gedit", "mfg ", vdk::TMatchDecision::Insert},
        {"delimiter awaited", 2, {}, "gedit", "mfg", vdk::TMatchDecision::WaitDelimiter},
        {"letter before", 2, {}, "gedit", "xmfg ", vdk::TMatchDecision::NoMatch},
        {"nothing after", 0, {}, "gedit", "mfg", vdk::TMatchDecision::Insert},
        {"anything after", 1, {}, "gedit", "mfgx", vdk::TMatchDecision::Insert},
        {"declined program", 0, "gedit", "gedit", "mfg", vdk::TMatchDecision::NoMatch},
        {"declined Windows-style entry", 0, "winword.exe", "winword", "mfg", vdk::TMatchDecision::NoMatch},
        {"other program", 0, "winword.exe", "gedit", "mfg", vdk::TMatchDecision::Insert},
    };
    // Each row builds its own mirror, registries and matcher, because text typed for one row would
    // otherwise stand before the next row's mfg and could turn it into the xmfg case.
    for (const Row& row : rows) {
        vdk::TFakeMirrorHost host;
        host.Target = 7;
        host.Exe = row.app;
        vdk::TTypedTextMirror mirror(host);
        TAbbrevRegistry<TVdkData> autoList;
        TRegExRegistry<TVdkData> regExList;
        Sink sink;
        vdk::TNullAutoLearn learn;
        vdk::TFakeMatcherHost matcherHost;
        vdk::TAutotextMatcher<TVdkData> matcher(mirror, autoList, regExList, sink, learn, matcherHost);
        TVdkData phrase(vdkdt::Phrase, nullptr, nullptr, nullptr, QStringLiteral("mfg phrase"), QString());
        phrase.SetRightAutoCharsMode(TAutotextCharsMode(row.rightMode));
        phrase.SetDeclinedApps(row.declined);
        autoList.RegisterAutotext(QStringLiteral("mfg"), &phrase);
        // The key code comes from the upper-case character: m gives 77, the code of the M key, and
        // a space stays 32.
        for (QChar c : row.typed)
            matcher.ProcChar(c, quint8(c.toUpper().unicode()), 0);
        EXPECT_EQ(int(matcher.LastDecision()), int(row.decision)) << row.name;
        // WaitDelimiter takes the else branch as well: the phrase must have been posted already
        // while its delimiter is still awaited.
        if (row.decision == vdk::TMatchDecision::NoMatch)
            EXPECT_TRUE(sink.posted.empty()) << row.name;
        else
            EXPECT_EQ(sink.posted.back(), &phrase) << row.name;
    }
}
