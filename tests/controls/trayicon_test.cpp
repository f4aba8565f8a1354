// The tray-icon component against a fake notification area.
#include "controls/FakeTrayBackend.h"
#include "controls/TrayIconEx.h"
#include "core/Exception.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Hues step by 60 degrees, so indexes 0 to 5 give six different colours and 6 would repeat 0. Each
// call builds a new QIcon with its own cacheKey, which copies share; the tests compare keys to
// tell which icon was handed on.
QIcon ColourIcon(int n)
{
    QPixmap pm(16, 16);
    pm.fill(QColor::fromHsv(n * 60 % 360, 200, 200));
    return QIcon(pm);
}

// A tray icon wired to the fake, with its events logged as text in the order they fire. Icon takes
// ownership of the backend, so Fake is a borrowed pointer, usable only while Icon lives. Fake must
// stay declared before Icon, because members are initialised in that order. The handlers capture
// this, so an instance must not be copied or moved.
struct TTray {
    TFakeTrayBackend* Fake = new TFakeTrayBackend;
    TTrayIconEx Icon{std::unique_ptr<TTrayBackend>(Fake)};
    QStringList Events;

    TTray()
    {
        // A fixed cursor position and a held Shift key make the logged events independent of the
        // real mouse and keyboard.
        Icon.CursorPos = [] { return QPoint(100, 200); };
        Icon.KeyModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
        Icon.OnClick = [this] { Events << "click"; };
        Icon.OnDblClick = [this] { Events << "dblclick"; };
        Icon.OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
            // Logs button, Shift and position: a left press reads "down 1 1 100,200". The second
            // number is 1 only when Shift is the sole modifier. Qt numbers the buttons 1 for left,
            // 2 for right and 4 for middle.
            Events << QString("down %1 %2 %3,%4").arg(int(b)).arg(int(s == Qt::ShiftModifier)).arg(x).arg(y);
        };
        Icon.OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            Events << QString("up %1").arg(int(b));
        };
        Icon.OnBalloonClick = [this] { Events << "balloon"; };
    }
};

// The hint reaches the icon whole, in lines that fit on a screen; balloon
// texts past their limit end after a whole word.
TEST(TrayIconEx, HintReachesTheIconWholeAndBalloonsEndAfterAWord)
{
    TTray t;
    t.Icon.SetVisible(true);
    // The text holds a carriage return and is too long for one line, so both a given break and
    // added breaks are exercised.
    const QString reason = QStringLiteral("Vondraskellin\rThe server of phrases.example.org:1026 does not answer. "
                                          "The copy kept on this computer is used meanwhile; the next try is in 30 s.");
    t.Icon.SetHint(reason);
    EXPECT_EQ(t.Icon.Hint(), reason);
    // With both kinds of break turned into spaces the texts must match, so wrapping may put a
    // break in place of a space but may not drop or add a character.
    EXPECT_EQ(QString(t.Fake->ToolTip).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString(reason).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    for (const QString& line : t.Fake->ToolTip.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), TCustomTrayIconEx::TipWidth) << line.toStdString();
    t.Icon.SetHint(QString());
    EXPECT_TRUE(t.Fake->ToolTip.isEmpty());

    // The limit is 255 characters including the ellipsis. The second text has 263, and a cut at
    // 254 would fall inside "words", so it goes back to the 250 letters. The third also loses the
    // comma before the ellipsis. The last has no word end to go back to and is cut hard at 254.
    const struct {
        QString text;
        QString shown;
    } rows[] = {
        {QStringLiteral("Short enough."), QStringLiteral("Short enough.")},
        {QString(250, QLatin1Char('a')) + QStringLiteral(" words follow"), QString(250, QLatin1Char('a')) + QChar(0x2026)},
        {QString(250, QLatin1Char('a')) + QStringLiteral(", more text"), QString(250, QLatin1Char('a')) + QChar(0x2026)},
        {QString(300, QLatin1Char('b')), QString(254, QLatin1Char('b')) + QChar(0x2026)},
    };
    for (const auto& r : rows) {
        t.Icon.SetBalloonHint(r.text);
        t.Icon.ShowBalloonHint();
        // Stops the test here if no balloon arrived, since last() must not be called on an empty
        // list.
        ASSERT_FALSE(t.Fake->Balloons.isEmpty());
        EXPECT_EQ(t.Fake->Balloons.last().Text, r.shown) << r.text.toStdString();
    }
}

TEST(TrayIconEx, AnimationCyclesThroughTheImageList)
{
    // Five images wrap from index 4 to 0. With one image or none the index stays at 0.
    struct Row {
        int images;
        QList<int> indexes; // after each tick
    } rows[] = {
        {5, {1, 2, 3, 4, 0, 1}},
        {1, {0, 0}},
        {0, {0, 0}},
    };
    for (const Row& r : rows) {
        // Makes the animation step callable, so the test advances it directly instead of waiting
        // for a timer.
        struct TTicker : TTrayIconEx {
            using TTrayIconEx::TTrayIconEx;
            void Tick() { AnimationTick(); }
        };
        auto* fake = new TFakeTrayBackend;
        TTicker icon{std::unique_ptr<TTrayBackend>(fake)};
        QList<QIcon> images;
        for (int i = 0; i < r.images; ++i)
            images << ColourIcon(i);
        icon.SetIcons(images);
        icon.SetVisible(true);
        icon.SetAnimate(true);
        int animateEvents = 0;
        // Attached after the animation is switched on, so only the ticks of the loop below are
        // counted.
        icon.OnAnimate = [&] { ++animateEvents; };
        QList<int> seen;
        for (int i = 0; i < r.indexes.size(); ++i) {
            icon.Tick();
            seen << icon.IconIndex();
            // With no images there is no element 0 to compare with, so the lookup is limited to
            // rows where the index can move.
            if (r.images > 1) {
                EXPECT_EQ(fake->Icon.cacheKey(), images[icon.IconIndex()].cacheKey()) << "shown icon follows the index";
            }
        }
        EXPECT_EQ(seen, r.indexes) << r.images << " images";
        // The event comes with each tick, even when there is no other image to move to.
        EXPECT_EQ(animateEvents, r.indexes.size());
    }
}

TEST(TrayIconEx, EmptyIconShowsTheApplicationIconAndAnimationOffKeepsTheLastImage)
{
    TTray t;
    t.Icon.SetVisible(true);
    // No icon has been set yet, so the backend must have received the application's own.
    EXPECT_EQ(t.Fake->Icon.cacheKey(), QApplication::windowIcon().cacheKey());
    const QList<QIcon> images{ColourIcon(1), ColourIcon(2), ColourIcon(3)};
    t.Icon.SetIcons(images);
    // Index 2 differs from the starting image, so a reset to the first one when animation stops
    // would be noticed.
    t.Icon.SetIconIndex(2);
    t.Icon.SetAnimate(true);
    t.Icon.SetAnimate(false);
    EXPECT_EQ(t.Icon.Icon().cacheKey(), images[2].cacheKey());
}

TEST(TrayIconEx, BalloonTextsAreCutAndTheOwnIconNeedsUserFlagAndAnIcon)
{
    // The own icon is used only when bfUser and a set icon come together; either one alone leaves
    // it off.
    struct Row {
        TBalloonFlags flags;
        bool setIcon;
        bool ownIcon;
    } rows[] = {
        {TBalloonFlags::bfUser, true, true},
        {TBalloonFlags::bfUser, false, false},
        {TBalloonFlags::bfInfo, true, false},
        {TBalloonFlags::bfNone, false, false},
    };
    for (const Row& r : rows) {
        // A new fixture per row keeps the balloon count at one and stops an icon set by one row
        // from reaching the next.
        TTray t;
        t.Icon.SetVisible(true);
        // Both texts are over their limits: the title goes from 70 to 63 characters, the text from
        // 300 to 255.
        t.Icon.SetBalloonTitle(QString(70, QLatin1Char('t')));
        t.Icon.SetBalloonHint(QString(300, QLatin1Char('b')));
        t.Icon.BalloonTimeout = 2000;
        t.Icon.BalloonFlags = r.flags;
        if (r.setIcon)
            t.Icon.BalloonIcon = ColourIcon(4);
        t.Icon.ShowBalloonHint();
        ASSERT_EQ(t.Fake->Balloons.size(), 1);
        const auto& b = t.Fake->Balloons.first();
        EXPECT_EQ(b.Title.size(), 63);
        EXPECT_EQ(b.Text.size(), 255);
        EXPECT_EQ(b.Flags, r.flags);
        EXPECT_EQ(b.OwnIcon, r.ownIcon) << int(r.flags) << r.setIcon;
        EXPECT_EQ(b.TimeoutMs, 2000);
        EXPECT_TRUE(t.Icon.BalloonShowing());
        // The showing state has to follow the backend's report that the balloon closed, not just
        // the call that opened it.
        t.Fake->CloseBalloon();
        EXPECT_FALSE(t.Icon.BalloonShowing());
    }
}

TEST(TrayIconEx, MouseMessagesBecomeEvents)
{
    // Each row plays one action and lists the full log, so extra events fail too. A left click
    // reports "click" between press and release, while a release without a press gives only "up".
    // Right and middle buttons give no "click", and a double-click message alone gives just
    // "dblclick".
    struct Row {
        const char* name;
        std::function<void(TFakeTrayBackend&)> act;
        QStringList expected;
    } rows[] = {
        {"left click", [](TFakeTrayBackend& f) { f.Click(Qt::LeftButton); },
         {"down 1 1 100,200", "click", "up 1"}},
        {"left release without press", [](TFakeTrayBackend& f) { f.Mouse(TTrayMouseAction::Release, Qt::LeftButton); },
         {"up 1"}},
        {"right click without menu", [](TFakeTrayBackend& f) { f.Click(Qt::RightButton); },
         {"down 2 1 100,200", "up 2"}},
        {"middle click", [](TFakeTrayBackend& f) { f.Click(Qt::MiddleButton); }, {"down 4 1 100,200", "up 4"}},
        {"double click", [](TFakeTrayBackend& f) { f.Mouse(TTrayMouseAction::DoubleClick, Qt::LeftButton); },
         {"dblclick"}},
        {"balloon click", [](TFakeTrayBackend& f) { f.ClickBalloon(); }, {"balloon"}},
    };
    for (const Row& r : rows) {
        TTray t;
        t.Icon.SetVisible(true);
        r.act(*t.Fake);
        EXPECT_EQ(t.Events, r.expected) << r.name;
    }
}

TEST(TrayIconEx, RightReleaseOpensThePopupMenuAtTheCursor)
{
    TTray t;
    QMenu menu;
    QPoint shownAt;
    t.Icon.PopupMenu = &menu;
    // Takes the place of really opening the menu and records the position, which must be the one
    // CursorPos returns.
    t.Icon.ShowPopupMenu = [&](QMenu* m, const QPoint& at) {
        EXPECT_EQ(m, &menu);
        shownAt = at;
    };
    t.Icon.SetVisible(true);
    t.Fake->Click(Qt::RightButton);
    EXPECT_EQ(shownAt, QPoint(100, 200));
    // Opening the menu does not swallow the mouse events; press and release are still reported.
    EXPECT_EQ(t.Events, QStringList({"down 2 1 100,200", "up 2"}));
}

TEST(TrayIconEx, VisibleAddsAndRemovesTheIconAndAFailedRemovalIsAnError)
{
    TTray t;
    EXPECT_FALSE(t.Fake->Shown);
    t.Icon.SetVisible(true);
    EXPECT_TRUE(t.Fake->Shown);
    t.Icon.SetVisible(false);
    EXPECT_FALSE(t.Fake->Shown);
    t.Icon.SetVisible(true);
    // From here the fake refuses removal, which SetVisible(false) must turn into an exception
    // instead of ignoring it.
    t.Fake->RemoveFails = true;
    try {
        t.Icon.SetVisible(false);
        FAIL() << "no error";
    } catch (const EVdkError& e) {
        EXPECT_EQ(e.Message(), "Cannot remove shell notification icon");
    }
    // Lets a removal during the destruction of t succeed, as an exception leaving a destructor
    // would end the program.
    t.Fake->RemoveFails = false;
}

} // namespace
