/*
 * Checks how the hotkey engine keeps its registrations and what it tells the keyboard hook, with
 * no real hook present: the messages it would post are caught in a vector and compared.
 * Registrations are counted per key code, each with a phrase pointer or null for a popup key, and
 * the kind of entries decides the value posted for that code: 0, 1 or 2. Fixed cases cover posts,
 * lookups, enabling and destruction, and a long random run compares the engine with a simple model
 * after every step.
 */
#include "expansion/HKEngine.h"
#include "controls/ExHotkeyEdit.h"
#include "platform/KeyboardHook.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <algorithm>
#include <map>

using namespace vdk;

namespace {

struct Posted {
    quint32 msg;
    quint64 wParam;
    qint64 lParam;
    bool operator==(const Posted&) const = default;
};

// The callback captures this, so a Recorder must stay where it was built; a copy would go on
// writing to the first one's posts.
struct Recorder {
    std::vector<Posted> posts; // outlives the engine, which posts when destroyed
    THKEngine engine;
    Recorder()
    {
        engine.OnPostToHook = [this](quint32 m, quint64 w, qint64 l) { posts.push_back({m, w, l}); };
    }
};

// Makes distinct non-null pointers with no object behind them, item(2) being 0x2000. They serve as
// identities only: the tests hold just as long as the engine compares and stores them without
// looking inside.
TVdkData* item(int n) { return reinterpret_cast<TVdkData*>(quintptr(0x1000 * n)); }

} // namespace

TEST(HKEngine, RegisterAndUnregisterPostToTheHook)
{
    Recorder r;
    r.engine.hke_RegisterHotkey(3139, item(1));
    r.engine.hke_RegisterHotkey(3139, item(1)); // the same phrase twice
    r.engine.hke_UnregisterHotkey(3139, item(2)); // not there: nothing
    r.engine.hke_UnregisterHotkey(3139, item(1));
    EXPECT_TRUE(r.engine.curKeyBlockMode(3139));
    // Equal registrations are counted, not merged: two minus one matching removal leaves 1, so the
    // code stays blocked until the second removal. Key posts also go out here although the engine
    // was never enabled.
    EXPECT_EQ(r.engine.curKeyBlockCount(3139), 1);
    r.engine.hke_UnregisterHotkey(3139, item(1));
    r.engine.hke_UnregisterHotkey(3139, item(1)); // not registered any more: nothing
    EXPECT_FALSE(r.engine.curKeyBlockMode(3139));
    // A phrase's hotkey keeps the keyboard at its press (2), while it has one.
    const std::vector<Posted> expected = {
        {WM_BLOCKKEY, 3139, 2}, {WM_BLOCKKEY, 3139, 2}, {WM_BLOCKKEY, 3139, 0}};
    EXPECT_EQ(r.posts, expected);
}

TEST(HKEngine, ActiveStateAndLookups)
{
    Recorder r;
    r.engine.RegisterNavigationKeys();
    r.engine.hke_RegisterHotkey(0x0A70, item(1));
    // A null entry beside two phrases on one code, so that every kind of lookup has something to
    // find there.
    r.engine.hke_RegisterHotkey(0x0A70, nullptr);
    r.engine.hke_RegisterHotkey(0x0A70, item(2));
    EXPECT_FALSE(r.engine.IsActiveHotkey(0x0A70, hdsAny)); // not enabled yet

    // Drops the posts made by registering, so that only those of enabling are compared.
    r.posts.clear();
    r.engine.SetEnabled(true);
    r.engine.SetEnabled(true); // same value: nothing
    // 1030 first, then every registered code in ascending order.
    const std::vector<Posted> expected = {
        {WM_BLOCK, 1, 0}, {WM_BLOCKKEY, 33, 1}, {WM_BLOCKKEY, 34, 1}, {WM_BLOCKKEY, 35, 1},
        {WM_BLOCKKEY, 36, 1}, {WM_BLOCKKEY, 37, 1}, {WM_BLOCKKEY, 38, 1}, {WM_BLOCKKEY, 39, 1},
        {WM_BLOCKKEY, 40, 1}, {WM_BLOCKKEY, 0x0A70, 2}};
    EXPECT_EQ(r.posts, expected);

    // hdsSet asks for a phrase entry, hdsNil for a null one, and hdsAny takes either. Code 37
    // holds only null and so fails hdsSet, while 0x0A70 holds both kinds and passes all three.
    struct Row { TExShortcut code; THotkeyDataState state; bool active; };
    const Row rows[] = {
        {37, hdsAny, true}, {37, hdsSet, false}, {37, hdsNil, true},
        {0x0A70, hdsAny, true}, {0x0A70, hdsSet, true}, {0x0A70, hdsNil, true},
        {0x0A71, hdsAny, false}, {0x0A71, hdsNil, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(r.engine.IsActiveHotkey(row.code, row.state), row.active) << row.code << " " << row.state;

    QList<TVdkData*> found;
    // Null entries are left out and the phrases come in the order they were registered; a code
    // with only null entries, like 37, gives nothing.
    r.engine.FindActiveHotkeys(0x0A70, found);
    EXPECT_EQ(found, (QList<TVdkData*>{item(1), item(2)}));
    found.clear();
    r.engine.FindActiveHotkeys(37, found);
    EXPECT_TRUE(found.isEmpty());

    // Null drops every popup key at once; the phrase code keeps its phrases.
    r.posts.clear();
    r.engine.hke_UnregisterHotkeys(nullptr);
    EXPECT_FALSE(r.engine.curKeyBlockMode(37));
    EXPECT_EQ(r.engine.curKeyBlockCount(0x0A70), 2);
    EXPECT_FALSE(r.engine.IsActiveHotkey(0x0A70, hdsNil));
    // One post for each of the codes 33 to 40. 0x0A70 loses its null entry, going from 3 to 2, but
    // still has phrases, so the hook needs no news of it.
    EXPECT_EQ(r.posts.size(), 8u);

    r.posts.clear();
    // A single WM_BLOCK turns everything off; the codes are not released one by one, yet lookups
    // answer false at once.
    r.engine.SetEnabled(false);
    EXPECT_EQ(r.posts, (std::vector<Posted>{{WM_BLOCK, 0, 0}}));
    EXPECT_FALSE(r.engine.IsActiveHotkey(0x0A70, hdsAny));
}

TEST(HKEngine, CountAndDataStayInStepUnderRandomSequences)
{
    Recorder r;
    r.engine.SetEnabled(true);
    // Includes both ends of the 16-bit range. Only five codes and five data values keep collisions
    // and repeated entries frequent.
    const TExShortcut codes[] = {0, 37, 3139, 0x1C43, 0xFFFF};
    std::map<TExShortcut, std::vector<TVdkData*>> model;
    std::map<TExShortcut, int> caught; // what the hook was last told per code
    // The fixed seed repeats the same sequence on each run, so a failing step number can be
    // reached again.
    QRandomGenerator rng(4711);
    for (int step = 0; step < 5000; ++step) {
        const TExShortcut code = codes[rng.bounded(5)];
        TVdkData* data = rng.bounded(4) == 0 ? nullptr : item(int(rng.bounded(4)) + 1);
        const size_t postsBefore = r.posts.size();
        switch (rng.bounded(5)) {
        case 0:
        case 1:
            r.engine.hke_RegisterHotkey(code, data);
            model[code].push_back(data);
            break;
        case 2:
        case 3: {
            r.engine.hke_UnregisterHotkey(code, data);
            auto& v = model[code];
            // Removes the first match only: A, B, A without A becomes B, A. The order counts,
            // because the engine's data list is compared element by element.
            if (auto it = std::find(v.begin(), v.end(), data); it != v.end())
                v.erase(it);
            break;
        }
        default:
            // Unlike the single removal, this takes every copy of the data from every code.
            r.engine.hke_UnregisterHotkeys(data);
            for (auto& [c, v] : model)
                v.erase(std::remove(v.begin(), v.end(), data), v.end());
        }
        // Applies only this step's posts, in order, so the last value for a code wins, as it would
        // in the hook.
        for (size_t i = postsBefore; i < r.posts.size(); ++i)
            if (r.posts[i].msg == WM_BLOCKKEY)
                caught[TExShortcut(r.posts[i].wParam)] = int(r.posts[i].lParam);
        for (TExShortcut c : codes) {
            const auto& v = model[c];
            ASSERT_EQ(r.engine.curKeyBlockCount(c), int(v.size())) << "step " << step << " code " << c;
            ASSERT_EQ(r.engine.curKeyBlockData(c), v) << "step " << step << " code " << c;
            ASSERT_EQ(r.engine.curKeyBlockMode(c), !v.empty()) << "step " << step << " code " << c;
            const bool phrase = std::any_of(v.begin(), v.end(), [](TVdkData* d) { return d != nullptr; });
            // 0 for no entries, 1 for null entries only, 2 as soon as one phrase is among them. A
            // code never posted about reads as 0 from the map, which fits its empty list.
            ASSERT_EQ(caught[c], v.empty() ? 0 : phrase ? 2 : 1) << "step " << step << " code " << c;
        }
    }
}

TEST(HKEngine, DestroyTurnsCatchingOffAndAccessorCanBeReplaced)
{
    // Declared outside the block because the engine still posts from its destructor, which gives
    // the second WM_BLOCK expected below.
    std::vector<Posted> posts;
    {
        THKEngine engine;
        engine.OnPostToHook = [&](quint32 m, quint64 w, qint64 l) { posts.push_back({m, w, l}); };
        engine.SetEnabled(true);
        THKEngine* previous = SetHKEngine(&engine);
        EXPECT_EQ(&HKEngine(), &engine);
        // Put back before the engine goes out of scope; otherwise the accessor would be left with
        // a destroyed object for later tests.
        SetHKEngine(previous);
        EXPECT_NE(&HKEngine(), &engine);
    }
    EXPECT_EQ(posts, (std::vector<Posted>{{WM_BLOCK, 1, 0}, {WM_BLOCK, 0, 0}}));
}

