// Balloon shapes, placement, the help/wizard balloon services and the tray notice.
#include "controls/BalloonPlacement.h"
#include "controls/Balloons.h"
#include "controls/VdkDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using P = TBalloonPosition;

TEST(FormShape, RegionOfEachPointerPosition)
{
    // W 200, H 100, ellipse 5, indent 15, border 1.
    struct Row {
        // The pointer array holds the tip first, then the two corners of its base. For bpTopLeft
        // the indent of 15 moves the body down to y 15 and leaves a height of 85; the tip sits 5
        // from the left at y 0 and the base runs from x 5 to 20. With the pointer below, the body
        // is 86 high, 100 - 15 plus the border of 1, and the base lies at y 84, inside the body.
        P position;
        QRect body;
        std::array<QPoint, 3> pointer;
    } rows[] = {
        {P::bpTopLeft, QRect(0, 15, 200, 85), {QPoint(5, 0), QPoint(5, 15), QPoint(20, 15)}},
        {P::bpLeftTop, QRect(15, 0, 185, 100), {QPoint(0, 5), QPoint(15, 5), QPoint(15, 20)}},
        {P::bpTopRight, QRect(0, 15, 200, 85), {QPoint(195, 0), QPoint(195, 15), QPoint(180, 15)}},
        {P::bpRightTop, QRect(0, 0, 185, 100), {QPoint(200, 5), QPoint(184, 5), QPoint(184, 20)}},
        {P::bpBottomLeft, QRect(0, 0, 200, 86), {QPoint(5, 100), QPoint(5, 84), QPoint(20, 84)}},
        {P::bpLeftBottom, QRect(15, 0, 185, 100), {QPoint(0, 95), QPoint(15, 95), QPoint(15, 80)}},
        {P::bpBottomRight, QRect(0, 0, 200, 86), {QPoint(195, 100), QPoint(195, 84), QPoint(180, 84)}},
        {P::bpRightBottom, QRect(0, 0, 185, 100), {QPoint(200, 95), QPoint(184, 95), QPoint(184, 80)}},
    };
    for (const Row& r : rows) {
        const TBalloonShape s = BalloonShapeGeometry(r.position, 200, 100, 5, 15, 1);
        EXPECT_EQ(s.Body, r.body) << int(r.position);
        EXPECT_TRUE(s.HasPointer);
        EXPECT_EQ(s.Pointer, r.pointer) << int(r.position);
    }
    const TBalloonShape none = BalloonShapeGeometry(P::bpNone, 200, 100, 5, 15, 1);
    EXPECT_FALSE(none.HasPointer);
    // With no pointer the body is the whole shape, and rounding by 5 takes the extreme corner
    // pixel out of the region.
    const QRegion region = BalloonRegion(none, 5);
    EXPECT_TRUE(region.contains(QPoint(100, 50)));
    EXPECT_FALSE(region.contains(QPoint(0, 0))) << "rounded corner";
    // The triangle here is (5,100), (5,84), (20,84). At y 95 it has narrowed to about x 5 to 9, so
    // x 6 is inside while x 100 lies below the body, whose last row is 85.
    const QRegion pointed = BalloonRegion(BalloonShapeGeometry(P::bpBottomLeft, 200, 100, 5, 15, 1), 5);
    EXPECT_TRUE(pointed.contains(QPoint(6, 95))) << "inside the pointer";
    EXPECT_FALSE(pointed.contains(QPoint(100, 95))) << "below the body, away from the pointer";
}

TEST(FormShape, NeedsAForm)
{
    QWidget form;
    QWidget child(&form);
    // A widget with a parent is refused by an exception from the constructor; the parentless one
    // below is accepted without being shown.
    EXPECT_THROW(TFormshape{&child}, EFormShapeError);
    TFormshape shape(&form);
    // Neither 0 nor a negative value is taken over: the getters report 15 and 20 afterwards.
    shape.SetBalloonIndent(0);
    shape.SetBalloonEllips(-3);
    EXPECT_EQ(shape.BalloonIndent(), 15);
    EXPECT_EQ(shape.BalloonEllips(), 20);
    EXPECT_EQ(TFormshape::Version(), "1.3.0.0");
}

TEST(BalloonPlacement, PointerSideAndOrigin)
{
    const QRect work(0, 0, 1280, 1000);
    const QSize balloon(290, 80);
    using K = TBalloonAnchorKind;
    // First row: x is the control's right end 600 less the indent 15 and 3 more, and y is 500 less
    // the height 80 and a gap of 2. At y 30 there is no room for 80 above, so the balloon opens
    // below, at 30 + 20 + 2 = 52. Check boxes measure from their left edge instead. For the help
    // rectangle 900 + 290 = 1190 fits into 1280, while counting its width would give 1290 and turn
    // the pointer to the right.
    struct Row {
        const char* name;
        K kind;
        QRect anchor;
        bool force;
        // Used only when force is set. Rows without it pass bpBottomLeft too, even where another
        // side is expected, so the result there must come from the free space. The forced row ends
        // at y 10 - 80 - 2 = -72, outside the work area, and is not moved back.
        P forced;
        P position;
        QPoint origin;
    } rows[] = {
        {"control in the middle", K::HelpControl, QRect(500, 500, 100, 20), false, P::bpBottomLeft, P::bpBottomLeft,
         QPoint(500 + 100 - 15 - 3, 500 - 80 - 2)},
        {"control near the right edge", K::HelpControl, QRect(1100, 500, 100, 20), false, P::bpBottomLeft,
         P::bpBottomRight, QPoint(1100 - 290 + 15 - 2, 418)},
        {"control near the top", K::HelpControl, QRect(500, 30, 100, 20), false, P::bpBottomLeft, P::bpTopLeft,
         QPoint(582, 52)},
        {"near the top right", K::HelpControl, QRect(1100, 30, 100, 20), false, P::bpBottomLeft, P::bpTopRight,
         QPoint(823, 52)},
        {"help at a check box", K::HelpCheckBox, QRect(500, 500, 100, 20), false, P::bpBottomLeft, P::bpBottomLeft,
         QPoint(500 - 15 + 17, 418)},
        {"wizard at a check box", K::WizardCheckBox, QRect(500, 500, 100, 20), false, P::bpBottomLeft,
         P::bpBottomLeft, QPoint(500 - 15 + 7, 418)},
        {"help at a rectangle compares without its width", K::HelpRect, QRect(900, 500, 100, 20), false,
         P::bpBottomLeft, P::bpBottomLeft, QPoint(1000 - 15 + 2, 418)},
        {"wizard at a rectangle", K::WizardRect, QRect(500, 500, 100, 20), false, P::bpBottomLeft, P::bpBottomLeft,
         QPoint(600 - 15 - 3, 418)},
        {"forced above at the top of the screen", K::WizardRect, QRect(500, 10, 100, 20), true, P::bpBottomLeft,
         P::bpBottomLeft, QPoint(582, 10 - 80 - 2)},
    };
    for (const Row& r : rows) {
        TBalloonRequest request;
        request.Kind = r.kind;
        request.Anchor = r.anchor;
        request.WorkArea = work;
        request.ForcePosition = r.force;
        request.Position = r.forced;
        const P position = ChooseBalloonPosition(request, balloon);
        EXPECT_EQ(position, r.position) << r.name;
        // The origin is worked out from the side just chosen, so a wrong side usually fails this
        // check as well. The 15 is the indent that appears in the expected x values.
        EXPECT_EQ(BalloonOrigin(request, position, balloon, 15), r.origin) << r.name;
    }
}

TEST(BalloonPlacement, NoticeNearTheTrayElseTheCaretElseTheCorner)
{
    // The second screen lies to the left of the first and has negative x values, so a placement
    // that takes 0 as the left edge fails.
    const QList<QRect> screens{QRect(0, 0, 1280, 1000), QRect(-1024, 0, 1024, 768)};
    const QSize notice(290, 80);
    // An empty QRect means that the tray or the caret is not known. The bounds leave the exact
    // spot open but keep the notice off its anchor: 850 + 125 = 975 is the top of the first tray
    // icon, and 24 is the bottom of the second, 2 + 22. For the caret at 980, opening below would
    // need 980 + 16 + 80 = 1076 of 1000 pixels, so the notice goes above it.
    struct Row {
        const char* name;
        QRect tray, caret;
        P position;
        QRect inside; // the notice lies within
    } rows[] = {
        {"tray bottom right", QRect(1250, 975, 22, 22), {}, P::bpBottomRight, QRect(900, 850, 380, 125)},
        {"tray top left of the left screen", QRect(-1020, 2, 22, 22), {}, P::bpTopLeft, QRect(-1024, 24, 400, 120)},
        {"caret, no tray", {}, QRect(300, 400, 2, 16), P::bpTopLeft, QRect(270, 416, 330, 120)},
        {"caret at the bottom opens above", {}, QRect(300, 980, 2, 16), P::bpBottomLeft, QRect(270, 880, 330, 100)},
        {"neither", {}, {}, P::bpNone, QRect(900, 850, 380, 150)},
    };
    for (const Row& r : rows) {
        const TNoticePlacement p = PlaceNotice(screens, r.tray, r.caret, notice, 15);
        EXPECT_EQ(p.Position, r.position) << r.name;
        EXPECT_TRUE(r.inside.contains(QRect(p.Origin, notice))) << r.name << " at " << p.Origin.x() << "," << p.Origin.y();
    }
}

// Puts the shared hint flags back after a test. Saved is filled by its member initializer, before
// the constructor body switches every hint on.
struct THintFlags {
    std::array<bool, vdkdlg::HintCount> Saved = DialogState().HintFlags;
    THintFlags() { DialogState().HintFlags.fill(true); }
    ~THintFlags()
    {
        // Must come before the flags are restored: closing a balloon can write its check box into
        // the flags and would overwrite a restored value.
        CloseBalloon();
        DialogState().HintFlags = Saved;
    }
};

TEST(Balloons, HelpBalloonFollowsItsHintFlagAndStoresItsCheckBox)
{
    THintFlags flags;
    QWidget form;
    QLineEdit edit(&form);
    form.show();

    DialogState().HintFlags[25] = false;
    ShowHelpBubbleAtControl(&edit, QStringLiteral("<b>not bold</b>"), true, 25);
    EXPECT_EQ(CurrentBalloon(), nullptr) << "its hint is switched off";
    // Index -1 stands for no flag, so this balloon appears whatever the flags hold. It is still
    // open when the loop below shows its first one, which has to take its place as the current
    // balloon.
    ShowHelpBubbleAtControl(&edit, QStringLiteral("always"), false, -1);
    ASSERT_NE(CurrentBalloon(), nullptr);
    // The balloon may not take the focus away from the field the user is typing in, neither when
    // it opens nor later.
    EXPECT_TRUE(CurrentBalloon()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(CurrentBalloon()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Closing turns the hint off only when the box was ticked; an unticked or hidden box leaves
    // the flag on.
    struct Row {
        bool showCheck;
        bool tick;
        bool flagAfter;
    } rows[] = {{false, false, true}, {true, false, true}, {true, true, false}};
    for (const Row& r : rows) {
        // Set anew for each row, because a flag that is off would keep the balloon from opening.
        DialogState().HintFlags[25] = true;
        ShowHelpBubbleAtControl(&edit, QStringLiteral("<a href='x'>link</a>"), r.showCheck, 25);
        auto* help = dynamic_cast<TBubbleHelpDlg*>(CurrentBalloon());
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->MsgLbl->textFormat(), Qt::PlainText);
        // isHidden tells whether the box itself was hidden, while isVisible would also depend on
        // its parents being shown.
        EXPECT_EQ(help->CheckBox->isHidden(), !r.showCheck);
        help->CheckBox->setChecked(r.tick);
        EXPECT_TRUE(CloseBalloon());
        EXPECT_EQ(DialogState().HintFlags[25], r.flagAfter) << r.showCheck << r.tick;
        EXPECT_EQ(CurrentBalloon(), nullptr);
    }
}

TEST(Balloons, WizardStepsAndItsFlag)
{
    THintFlags flags;
    QList<int> steps;
    // Counting starts at 0 and step 2 is the last, so two clicks on Next report 1 and 2 and the
    // button then reads Finish. The handler keeps a reference to steps, which must live as long as
    // the balloon can raise events.
    ShowWizardBubbleAtRect(QRect(400, 400, 50, 20), nullptr, QStringLiteral("step"),
                           [&](TBubbleWizForm*, int step) { steps << step; }, 2, 0, false, P::bpBottomLeft);
    auto* wizard = dynamic_cast<TBubbleWizForm*>(CurrentBalloon());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(steps.isEmpty()) << "the first step raises no event";
    EXPECT_TRUE(wizard->BackBtn->isHidden());
    wizard->NextBtn->click();
    wizard->NextBtn->click();
    EXPECT_EQ(steps, QList<int>({1, 2}));
    EXPECT_FALSE(wizard->BackBtn->isHidden());
    EXPECT_EQ(wizard->NextBtn->text(), "&Finish");
    EXPECT_TRUE(wizard->isVisible());
    // Finishing only hides the wizard. It remains the current balloon, so its check box can still
    // be set below and CloseBalloon still has something to close and store.
    wizard->NextBtn->click();
    EXPECT_EQ(steps, QList<int>({1, 2})) << "beyond the last step: no event";
    EXPECT_FALSE(wizard->isVisible());
    wizard->CheckBox->setChecked(true);
    EXPECT_TRUE(CloseBalloon());
    EXPECT_FALSE(DialogState().HintFlags[vdkdlg::WizardHintIndex]);
    ShowWizardBubbleAtRect(QRect(400, 400, 50, 20), nullptr, QStringLiteral("step"), nullptr, 2, 0, false,
                           P::bpBottomLeft);
    EXPECT_EQ(CurrentBalloon(), nullptr) << "wizard balloons are switched off";
}

TEST(Balloons, PermanentBalloonStaysUntilItsCloseButton)
{
    int closed = 0;
    // The caller owns the returned bubble. The close button just hides it, and the unique_ptr
    // deletes it at the end; closed is declared earlier so that it outlives the handler that
    // refers to it.
    std::unique_ptr<TPermanentBubbleDlg> bubble(
        ShowPermanentBubble(QRect(300, 300, 10, 10), QStringLiteral("message"), [&] { ++closed; }));
    ASSERT_TRUE(bubble);
    QTest::mouseClick(bubble.get(), Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_TRUE(bubble->isVisible()) << "a click elsewhere does not close it";
    bubble->CloseBtn->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(CurrentBalloon(), nullptr) << "not tracked as the current balloon";
}

TEST(Balloons, NoticeClickAndTimeout)
{
    // A click and a timeout end the notice in different ways: the click raises OnClicked without
    // OnClosed, the timeout raises OnClosed. Both hide it, and the same object can be filled and
    // shown again.
    TNoticeBalloon notice;
    int clicked = 0, closed = 0;
    notice.OnClicked = [&] { ++clicked; };
    notice.OnClosed = [&] { ++closed; };
    notice.SetContent(QStringLiteral("Title"), QStringLiteral("<img src=x>text"), QIcon());
    notice.UpdateUI();
    // Both labels must show their text literally, so the img tag in the message is not treated as
    // markup.
    EXPECT_EQ(notice.MsgLbl->textFormat(), Qt::PlainText);
    EXPECT_EQ(notice.TitleLbl->textFormat(), Qt::PlainText);
    notice.show();
    QTest::mouseClick(&notice, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(notice.isVisible());
    notice.SetContent(QStringLiteral("Title"), QStringLiteral("gone soon"), QIcon());
    notice.show();
    notice.StartTimeout(20);
    // qWaitFor keeps the event loop running so that the 20 ms timer can fire. It returns as soon
    // as the notice is gone; the 5 seconds are only an upper limit for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 5000));
    EXPECT_EQ(closed, 1);
}

} // namespace
