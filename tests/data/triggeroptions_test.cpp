/*
 * Checks the options that decide whether a typed abbreviation may expand: the characters next to
 * it, the application and window title, and the time interval. Most tests run a table of rows
 * against leaf nodes that stand outside any tree; the last one builds a folder with a child to see
 * what is handed down. Standard character sets come from the data settings, so tests that replace
 * those do it before they create a node. Character modes also have to be set before custom sets,
 * since a set is taken only in mode 10.
 */
#include "DataFakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

// The node has no owner. Callers put it into a unique_ptr whose deleter is TCustomVdkData::Free.
LeafNode* NewLeaf()
{
    return new LeafNode(nullptr, nullptr, nullptr, QStringLiteral("leaf"), QString());
}

// Each row puts an abbreviation between two characters and asks whether it may expand there with
// the given left and right mode.
TEST(TriggerOptions, CharactersAroundTheAbbreviation)
{
    ScopedSettings settings;
    // Stands for no neighbour at all, which is the start of the text on the left and its end on
    // the right.
    const QChar none(0);
    // badPostfix is the second answer of the check. In this table it is true only with left mode 2
    // and right mode 1 or 2, when the left side fits and the character after it does not. A
    // failure on the left, or with right mode 0 or 11, leaves it false.
    struct Row { int left; int right; QChar prev; QChar next; bool ok; bool badPostfix; };
    // The later rows go through the single-purpose modes: 4 takes digits, 5 a line break, 6 a tab,
    // 7 a space, 8 a full stop, 9 a comma and 12 any character. In the row with 9 on both sides
    // the comma on the left fits, but the semicolon on the right does not, so the result is false.
    const Row rows[] = {
        {2, 2, none, u' ', true, false},       // at the very start of the text
        {3, 2, none, u' ', false, false},      // letters only: no start of text
        {3, 2, u'x', u' ', true, false},
        {0, 2, u'%', u' ', true, false},       // stored 0 reads as "anything"
        {2, 1, u' ', none, false, true},       // an ending character must follow
        {2, 1, u' ', u'x', true, false},
        {2, 0, u' ', u'x', false, false},      // must be the last thing typed
        {2, 0, u' ', none, true, false},
        {2, 11, u' ', none, true, false},
        {2, 11, u' ', u'.', false, false},
        {2, 2, u' ', u'q', false, true},       // standard place, not an ending character
        {3, 2, u'a', u'q', false, false},
        {4, 4, u'7', u'0', true, false},
        {5, 6, u'\n', u'\t', true, false},
        {7, 8, u' ', u'.', true, false},
        {9, 9, u',', u';', false, false},
        {12, 12, u'%', u'%', true, false},
    };
    for (const Row& r : rows) {
        std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> node(NewLeaf(), TCustomVdkData::Free);
        node->SetLeftAutoCharsMode(static_cast<TAutotextCharsMode>(r.left == 0 ? 1 : r.left));
        node->SetRightAutoCharsMode(static_cast<TAutotextCharsMode>(r.right));
        // Starts as true so that a row expecting false also proves that the call writes the
        // result.
        bool bad = true;
        EXPECT_EQ(node->CheckAutotextPosition(QString(), r.prev, r.next, bad), r.ok)
            << r.left << "/" << r.right << " prev " << int(r.prev.unicode()) << " next " << int(r.next.unicode());
        EXPECT_EQ(bad, r.badPostfix) << r.left << "/" << r.right;
    }
    // Custom sets are used in mode 10 only.
    std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> node(NewLeaf(), TCustomVdkData::Free);
    // The same call is made twice. The first is ignored because the node is not in mode 10 yet;
    // the one after the mode change is kept.
    node->SetLeftChars(QStringLiteral("#"));
    EXPECT_NE(node->StoredLeftChars(), QStringLiteral("#"));
    node->SetLeftAutoCharsMode(10);
    node->SetLeftChars(QStringLiteral("#"));
    bool bad = false;
    EXPECT_TRUE(node->CheckAutotextPosition(QString(), u'#', u' ', bad));
    EXPECT_FALSE(node->CheckAutotextPosition(QString(), u'x', u' ', bad));
}

// Rows pair the allowed and declined texts with an application and a window title. A text is a
// list separated by '|', and each entry is a program name, a quoted title pattern, or both.
TEST(TriggerOptions, ApplicationRestrictions)
{
    struct Row { const char* allowed; const char* declined; bool enabled; const char* app; const char* title; bool ok; };
    // Names match without regard to case and with or without ".exe". An entry with a name and a
    // title needs both: gedit is declined for "my secret" but not for "notes". For kate with
    // "Mail.doc" the first entry fails on its title, but the second has only a title pattern and
    // lets it through. An unknown, empty application name is allowed.
    const Row rows[] = {
        {"notepad.exe", "", true, "NOTEPAD.EXE", "any", true},
        {"notepad.exe", "", true, "notepad", "any", true},
        {"notepad.exe", "", true, "winword.exe", "any", false},
        {"notepad.exe", "", false, "winword.exe", "any", true},
        {"\"*Mail*\"", "", true, "thunderbird", "Inbox - mail", true},
        {"\"*Mail*\"", "", true, "thunderbird", "Calendar", false},
        {"", "gedit", true, "gedit", "x", false},
        {"", "gedit \"*secret*\"", true, "gedit", "notes", true},
        {"", "gedit \"*secret*\"", true, "gedit", "my secret", false},
        {"kate \"*.txt\"|\"*Mail*\"", "", true, "kate", "Mail.doc", true},
        {"notepad.exe", "", true, "", "any", true},
    };
    for (const Row& r : rows) {
        std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> node(NewLeaf(), TCustomVdkData::Free);
        node->SetAllowedApps(QString::fromUtf8(r.allowed));
        node->SetDeclinedApps(QString::fromUtf8(r.declined));
        node->SetAppsEnabled(r.enabled);
        EXPECT_EQ(node->CanPasteToApp(QString::fromUtf8(r.app), QString::fromUtf8(r.title)), r.ok)
            << r.allowed << " / " << r.declined << " : " << r.app << " " << r.title;
    }
}

// The application texts, their parsed lists, the pattern and what the last
// expansion met are held apart while set; each step leaves the others exactly
// as they were.
TEST(TriggerOptions, RareOptionsSetAndClearedInTurn)
{
    enum Field { Allowed, Declined, Pattern, Expanded };
    // The first two fields are the step to take; the others are the complete state expected after
    // it, including the fields the step must not touch.
    struct Row {
        Field field; const char* value;
        const char* allowed; const char* declined; const char* regex; const char* expanded; int allowedEntries;
        int declinedEntries; bool pastesToGedit;
    };
    // The order of the rows matters, because one node goes through them all and each row builds on
    // the state left by the one before. "Gedit" comes back in lower case. With "kate" as the only
    // allowed program gedit is refused although nothing is declined, and clearing that text lets
    // it in again. The text "|" is kept as it is but holds no entry, so it restricts nothing.
    const Row rows[] = {
        {Expanded, "mfg", "", "", "", "mfg", 0, 0, true},
        {Declined, "Gedit", "", "gedit", "", "mfg", 0, 1, false},
        {Expanded, "", "", "gedit", "", "", 0, 1, false},
        {Allowed, "kate|gedit", "kate|gedit", "gedit", "", "", 2, 1, false},
        {Pattern, "a+b", "kate|gedit", "gedit", "a+b", "", 2, 1, false},
        {Declined, "", "kate|gedit", "", "a+b", "", 2, 0, true},
        {Allowed, "kate", "kate", "", "a+b", "", 1, 0, false},
        {Allowed, "", "", "", "a+b", "", 0, 0, true},
        {Expanded, "ab", "", "", "a+b", "ab", 0, 0, true},
        {Pattern, "", "", "", "", "ab", 0, 0, true},
        {Expanded, "", "", "", "", "", 0, 0, true},
        {Allowed, "|", "|", "", "", "", 0, 0, true},  // a text without entries
        {Declined, "gedit", "|", "gedit", "", "", 0, 1, false},
    };
    std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> node(NewLeaf(), TCustomVdkData::Free);
    node->SetLeftAutoCharsMode(12);
    // Taken after the mode is set; otherwise the first step, which must leave the XML alone, would
    // be compared with text from before that change.
    QString saved = node->GenXMLNode(false);
    int step = 0;
    for (const Row& r : rows) {
        const QString value = QString::fromUtf8(r.value);
        // What is left after the three setters is Expanded: an empty value clears all parts of the
        // last expansion, any other sets them together.
        if (r.field == Allowed)
            node->SetAllowedApps(value);
        else if (r.field == Declined)
            node->SetDeclinedApps(value);
        else if (r.field == Pattern)
            node->SetRegEx(value);
        else if (value.isEmpty())
            node->SetLastExec(QString(), QString(), QString());
        else
            node->SetLastExec(value, QStringLiteral("."), QStringLiteral("("));
        EXPECT_EQ(node->AllowedApps(), QString::fromUtf8(r.allowed)) << "step " << step;
        EXPECT_EQ(node->DeclinedApps(), QString::fromUtf8(r.declined)) << "step " << step;
        EXPECT_EQ(node->RegEx(), QString::fromUtf8(r.regex)) << "step " << step;
        EXPECT_EQ(node->LastExecAutotext(), QString::fromUtf8(r.expanded)) << "step " << step;
        // The prefix is the third argument given to SetLastExec and has to come and go together
        // with the autotext.
        EXPECT_EQ(node->LastExecPrefix(), *r.expanded ? QStringLiteral("(") : QString()) << "step " << step;
        EXPECT_EQ(node->AllowedList().size(), r.allowedEntries) << "step " << step;
        EXPECT_EQ(node->DeclineList().size(), r.declinedEntries) << "step " << step;
        EXPECT_EQ(node->CanPasteToApp(QStringLiteral("gedit"), QStringLiteral("x")), r.pastesToGedit) << "step " << step;
        // Run-time state only: never part of what the node saves.
        if (r.field == Expanded)
            EXPECT_EQ(node->GenXMLNode(false), saved) << "step " << step;
        else
            saved = node->GenXMLNode(false);
        ++step;
    }
}

// Nodes made in a row share the standard sets rather than holding a copy
// each, also where the settings build the set anew on every call.
TEST(TriggerOptions, StandardSetsAreShared)
{
    // Builds a new string on every call. Equal pointers below can then only come from sharing
    // among the nodes, not from the settings returning one and the same string.
    struct FreshSettings : ScopedSettings {
        QString StandardLeftChars() const override { return QString(QChar(0)) + QStringLiteral(" ("); }
    };
    for (const bool fresh : {false, true}) {
        // Holds the replaced settings in the second pass only. It is declared before the nodes, so
        // it is there when they are created and is destroyed after them.
        std::optional<FreshSettings> settings;
        if (fresh)
            settings.emplace();
        std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> a(NewLeaf(), TCustomVdkData::Free);
        std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> b(NewLeaf(), TCustomVdkData::Free);
        EXPECT_EQ(a->StoredLeftChars(), vdkdata::DataSettings().StandardLeftChars()) << fresh;
        EXPECT_EQ(b->StoredRightChars(), vdkdata::DataSettings().StandardRightChars()) << fresh;
        // Compares addresses, not contents: copies of a QString share one buffer until one of them
        // is changed, and constData() does not detach.
        EXPECT_EQ(a->StoredLeftChars().constData(), b->StoredLeftChars().constData()) << fresh;
        EXPECT_EQ(a->StoredRightChars().constData(), b->StoredRightChars().constData()) << fresh;
    }
}

TEST(TriggerOptions, GettersFollowTheModeAndTheGlobalInterval)
{
    ScopedSettings settings;
    std::unique_ptr<LeafNode, void (*)(TCustomVdkData*)> node(NewLeaf(), TCustomVdkData::Free);
    EXPECT_TRUE(node->StandardSettings());
    EXPECT_EQ(node->LeftChars(), settings.StandardLeftChars());
    node->SetRightAutoCharsMode(4);
    // The digits belong to mode 4 itself; no set was given to the node.
    EXPECT_EQ(node->RightChars(), QStringLiteral("0123456789"));
    node->SetRightAutoCharsMode(11);
    EXPECT_TRUE(node->Refine());
    EXPECT_FALSE(IsNotRefine(node.get()));
    // The node keeps its own 100, but the getter that is used at run time answers 750.
    node->SetTimingInterval(100);
    EXPECT_EQ(node->TimingInterval(), 750);
    EXPECT_EQ(node->StoredTimingInterval(), 100);
    node->SetTimingEnabled(true);
    EXPECT_TRUE(node->TimingEnabled());
    // Nothing on the node changes here. The getter looks at the settings on each call, so an
    // interval of 0 switches the timing off at once while the node's own flag stays set.
    settings.Interval = 0;
    EXPECT_FALSE(node->TimingEnabled());
    // Turning the option off and on again must not bring back the skip flag set in between.
    node->SetImune(true);
    node->SetSkipAutotext(true);
    node->SetImune(false);
    node->SetImune(true);
    EXPECT_FALSE(node->SkipAutotext());
}

} // namespace

// A folder hands down its stored sets and interval: its own where it has them,
// else the standard sets, replacing what the child held.
TEST(TriggerOptions, FoldersHandDownStoredSetsAndInterval)
{
    // An empty set means that the node gets no set of its own.
    struct Row { QString folderSet; int folderInterval; QString childSet; int childInterval; };
    // The second row shows that the folder wins over values the child already has: "@" and 25
    // become "#" and 0. In the third the folder has no set, so the child's "@" gives way to the
    // standard sets.
    const Row rows[] = {
        {QStringLiteral("#"), 40, QString(), 0},
        {QStringLiteral("#"), 0, QStringLiteral("@"), 25},
        {QString(), 0, QStringLiteral("@"), 25},
        {QString(), 30, QString(), 0},
    };
    for (const Row& r : rows) {
        ScopedSettings settings;
        ScopedLeafClass leafClass;
        FakeRoot root;
        auto* file = new FakeFile(&root);
        ASSERT_TRUE(root.InsertBefore(nullptr, file, false));
        TVdkFolder* folder = AddFolder(file, QStringLiteral("f"));
        auto* child = static_cast<LeafNode*>(folder->Add(vdkdt::Phrase, QStringLiteral("c"), QString(), false));
        // The first tuple names its type so that the second can be written as a plain pair of
        // braces. Folder and child then get their values through the same steps.
        for (auto [node, set, interval] : {std::tuple<TVdkData*, QString, int>{folder, r.folderSet, r.folderInterval},
                                           {child, r.childSet, r.childInterval}}) {
            // Without mode 10 the sets below would not be taken.
            node->SetLeftAutoCharsMode(10);
            node->SetRightAutoCharsMode(10);
            if (!set.isEmpty()) {
                node->SetLeftChars(set);
                // The right set is the left one doubled ("#" and "##"), so mixing up the two sides
                // would fail.
                node->SetRightChars(set + set);
            }
            node->SetTimingInterval(interval);
        }
        folder->InheritAutotextOptions(false);
        const QString left = r.folderSet.isEmpty() ? settings.StandardLeftChars() : r.folderSet;
        const QString right = r.folderSet.isEmpty() ? settings.StandardRightChars() : r.folderSet + r.folderSet;
        EXPECT_EQ(child->StoredLeftChars(), left) << r.folderSet.toStdString() << r.childSet.toStdString();
        EXPECT_EQ(child->StoredRightChars(), right) << r.folderSet.toStdString() << r.childSet.toStdString();
        // The interval is copied even when it is 0; it does not count as missing.
        EXPECT_EQ(child->StoredTimingInterval(), r.folderInterval) << r.folderSet.toStdString();
    }
}
