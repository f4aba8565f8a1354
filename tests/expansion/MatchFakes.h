// A small phrase node and a recording action sink for the mirror and matcher tests.
#pragma once

#include "expansion/AutotextMatcher.h"
#include "expansion/fake/FakeMatcherHost.h"
#include "expansion/fake/FakeMirrorHost.h"

#include <QString>
#include <deque>
#include <vector>

namespace matchtest {

// Boundary modes as the trigger options use them: 0 none, 1 any, 2 standard,
// 3 letters, 11 refine (nothing after), 12 regular expression.
struct FakeNode {
    // The description doubles as the registered text: Engine::add and addRegEx overwrite it with
    // the abbreviation or pattern, so a value set by the caller beforehand does not survive.
    QString desc{};
    int left = 2, right = 2;
    bool caseSensitive = false, autoPaste = true, folder = false;
    bool timingEnabled = false;
    int timingType = 0;
    QString allowedApp{};  // one program, or empty for every program
    QString allowedTitle{};  // a window title pattern, or empty for every title
    QString LastExecAutotext{}, LastExecPostfix{}, LastExecPrefix{};
    bool skip = false, imune = false;

    int BadAutotextCount() const { return 0; }
    void SetLastExec(const QString& autotext, const QString& postfix, const QString& prefix)
    {
        LastExecAutotext = autotext;
        LastExecPostfix = postfix;
        LastExecPrefix = prefix;
    }

    bool CaseSensitive() const { return caseSensitive; }
    bool Refine() const { return right == 11; }
    bool AutoPaste() const { return autoPaste; }
    bool IsFolder() const { return folder; }
    bool TimingEnabled() const { return timingEnabled; }
    int TimingType() const { return timingType; }
    bool SkipAutotext() const { return skip; }
    void SetSkipAutotext(bool v) { skip = v; }
    bool Imune() const { return imune; }
    // Becoming immune also cancels a pending skip, so the two flags are not set together by this
    // call. Taking immunity away again leaves skip as it is and does not bring the old value back.
    void SetImune(bool v)
    {
        imune = v;
        if (v)
            skip = false;
    }
    const QString& Description() const { return desc; }
    int RightAutoCharsMode() const { return right; }
    QString RightChars() const { return {}; }
    bool AppsEnabled() const { return !allowedApp.isEmpty() || !allowedTitle.isEmpty(); }
    // Both filters must pass. An unknown program (empty app) passes the program filter, but an
    // empty title is still compared with the pattern.
    bool CanPasteToApp(const QString& app, const QString& title) const
    {
        return (allowedApp.isEmpty() || app.isEmpty() || vdk::SameAppName(app, allowedApp))
               && (allowedTitle.isEmpty() || vdk::MatchesWildcard(allowedTitle, title));
    }
    // A null character stands for the edge of the text. Modes 0 and 11 accept nothing else, modes
    // 1 to 3 need a real character, and a mode without a case, such as 12, accepts everything.
    static bool InMode(int mode, QChar c)
    {
        static const QString standard = QStringLiteral(" \t\r\n.,;:!?()\"'");
        switch (mode) {
        case 0: case 11: return c.isNull();
        case 1: return !c.isNull();
        case 2: return standard.contains(c);
        case 3: return c.isLetter();
        default: return true;
        }
    }
    // The left side is tested first and ends the check without reporting a bad postfix. Left mode
    // 1 is accepted here before InMode is asked, because InMode(1) would refuse an abbreviation at
    // the very start of the text.
    bool CheckAutotextPosition(const QString&, QChar prev, QChar next, bool& badPostfix) const
    {
        badPostfix = false;
        const bool leftOk = left == 1 || (left == 2 ? prev.isNull() || InMode(2, prev) : InMode(left, prev));
        if (!leftOk)
            return false;
        const bool ok = InMode(right, next);
        // Set when the left side matched in standard mode and only the character behind is wrong.
        // With the defaults, no character in front and 'x' behind give false with badPostfix true;
        // a blank behind gives true.
        badPostfix = !ok && left == 2 && right != 0 && right != 11;
        return ok;
    }
};

struct Post {
    quint32 msg;
    FakeNode* item;
};

class RecordingActions : public vdk::TMatchActions<FakeNode> {
public:
    std::vector<Post> posts;
    QList<FakeNode*> shown;
    std::vector<QString> balloons;
    std::vector<quint8> replayed;
    FakeNode* ignored = nullptr;
    int sounds = 0;
    bool popupItems = false, popupVisible = false;
    int hides = 0;

    // Messages are only recorded, without their number argument, and nothing is dispatched. A test
    // must look at posts or count() to see what the matcher decided.
    void PostMessage(quint32 msg, quintptr, FakeNode* item) override { posts.push_back({msg, item}); }
    void ReplayKey(quint8 vk, bool) override { replayed.push_back(vk); }
    void SetIgnoredPhrase(FakeNode* n) override { ignored = n; }
    // Filling the popup and showing it are separate here: this sets popupItems, while popupVisible
    // changes in PopupAtCaret and HideCursorPopup.
    void ShowCandidates(const QList<FakeNode*>& items, const QString&, const QString&) override
    {
        shown = items;
        popupItems = true;
    }
    bool PopupVisible() const override { return popupVisible; }
    bool PopupHasItems() const override { return popupItems; }
    void PopupAtCaret() override { popupVisible = true; }
    // Counts each call, even when no popup is visible, and keeps the items; those go with
    // ClearPopupPhraseItems.
    void HideCursorPopup() override
    {
        ++hides;
        popupVisible = false;
    }
    void ClearPopupPhraseItems() override { popupItems = false; }
    void PlayEventSound(int) override { ++sounds; }
    void ShowBalloon(const QString& text, int, int) override { balloons.push_back(text); }
    int count(quint32 msg) const
    {
        int n = 0;
        for (const Post& p : posts)
            n += p.msg == msg;
        return n;
    }
};

// Mirror, registries and matcher wired as the program wires them, with one target window.
struct Engine {
    static constexpr vdk::TWindowId kTarget = 0x4200001;
    // Members are built in the order they are declared. The mirror takes the host and the matcher
    // takes the six objects above it, so these must stay in front of it.
    vdk::TFakeMirrorHost host;
    vdk::TTypedTextMirror mirror{host};
    TAbbrevRegistry<FakeNode> autoList;
    TRegExRegistry<FakeNode> regExList;
    RecordingActions actions;
    vdk::TNullAutoLearn autoLearn;
    vdk::TFakeMatcherHost matcherHost;
    vdk::TAutotextMatcher<FakeNode> matcher{mirror, autoList, regExList, actions, autoLearn, matcherHost};
    // A deque, because the registries receive the address of each node and push_back on a deque
    // does not move the elements already there. A vector would leave those addresses dangling when
    // it grows.
    std::deque<FakeNode> nodes;

    Engine()
    {
        host.Target = kTarget;
        host.Exe = QStringLiteral("gedit");
        matcherHost.Caption = QStringLiteral("Untitled - Editor");
    }
    FakeNode* add(const QString& autotext, FakeNode node = {})
    {
        nodes.push_back(node);
        nodes.back().desc = autotext;
        autoList.RegisterAutotext(autotext, &nodes.back());
        return &nodes.back();
    }
    // The left mode is forced to 12 whatever the given node says; the right mode stays the
    // caller's.
    FakeNode* addRegEx(const QString& pattern, FakeNode node = {})
    {
        node.left = 12;
        nodes.push_back(node);
        nodes.back().desc = pattern;
        regExList.RegisterRegExp(pattern, &nodes.back());
        return &nodes.back();
    }
    // The key alone loses information: 'a' and 'A' both give 65, and "\b" and "\x7f" both give 8.
    // The matcher therefore gets the character next to the key in type().
    static quint8 VirtualKeyOf(QChar c)
    {
        if (c == u'\x7f')
            return 8;
        if (c.unicode() < 32 || c == u' ')
            return quint8(c.unicode());
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return quint8(c.toUpper().unicode());
        return 186; // a punctuation key
    }
    // Types text as the hook reports it: "\b" is Backspace, "\x7f" Ctrl+Backspace.
    void type(const QString& text)
    {
        // The mirror sees each key first, and the matcher gets the character only if the mirror
        // accepts the key. Swapping them would let the matcher work on text that lacks the newest
        // key.
        for (QChar c : text) {
            const quint8 vk = VirtualKeyOf(c);
            if (mirror.ProcKey(vk, true, true, false, 0))
                matcher.ProcChar(c, vk, 0);
        }
    }
    // Feeds the mirror alone, for keys that produce no character; the matcher is not called.
    void key(quint16 vk, vdk::TVdkShiftKeys shift = 0) { mirror.ProcKey(vk, false, true, false, shift); }
    vdk::AutoWordRec& rec() { return *mirror.GetCurrentWordRec(); }
};

inline vdk::TVdkShiftKeys mods(bool shift, bool ctrl, bool alt = false)
{
    return vdk::TVdkShiftKeys((shift ? vdk::ShiftKeyBit(vdk::skShift) : 0) | (ctrl ? vdk::ShiftKeyBit(vdk::skCtrl) : 0)
                              | (alt ? vdk::ShiftKeyBit(vdk::skAlt) : 0));
}

} // namespace matchtest
