// The log viewer: category filters and clearing.
#include "shell/LogViewForm.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads every row without asking whether it is hidden, so the tests expect filtered lines to be
// absent from the widget and not merely invisible.
QStringList ListedLines(const TLogForm* form)
{
    QStringList lines;
    for (int i = 0; i < form->List()->count(); ++i)
        lines << form->List()->item(i)->text();
    return lines;
}

// A click on the box's indicator: the middle of a stretched check box is not part of it.
void ClickBox(QCheckBox* box, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, modifiers, indicator.center());
}

} // namespace

TEST(LogForm, CtrlClickShowsOneCategoryAndClicksBringOthersBack)
{
    TLogForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Log viewer"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.AddMsg(QStringLiteral("general"), TLogger::NoMark);
    form.AddMsg(QStringLiteral("[3] key"), TLogger::Keys);
    form.AddMsg(QStringLiteral("[5] clip"), TLogger::Clipboard);
    form.AddMsg(QStringLiteral("[3] key 2"), TLogger::Keys);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Rows count from zero, so the last of four messages is row 3.
    EXPECT_EQ(form.List()->currentRow(), 3) << "the view follows the newest line";

    QCheckBox* keys = form.findChild<QCheckBox*>(QStringLiteral("Dbg4"));
    // The box must be reachable under its object name and by category index, and both ways must
    // lead to the same widget.
    ASSERT_EQ(keys, form.CategoryBox(TLogger::Keys));
    ClickBox(keys, Qt::ControlModifier);
    for (int c = 0; c < TLogForm::CategoryCount; ++c)
        EXPECT_EQ(form.CategoryBox(c)->isChecked(), c == TLogger::Keys) << c;
    EXPECT_EQ(ListedLines(&form), QStringList({"[3] key", "[3] key 2"}));

    ClickBox(form.CategoryBox(TLogger::General));
    // The general line returns to the front: the list follows the order of arrival, not the order
    // in which categories were switched on.
    EXPECT_EQ(ListedLines(&form), QStringList({"general", "[3] key", "[3] key 2"}));
    ClickBox(form.CategoryBox(TLogger::Keys));
    EXPECT_EQ(ListedLines(&form), QStringList({"general"}));
    // Arrives while its category is off. It must be kept all the same, since it appears once the
    // box is checked again.
    form.AddMsg(QStringLiteral("[3] hidden"), TLogger::Keys);
    ClickBox(form.CategoryBox(TLogger::Clipboard));
    ClickBox(form.CategoryBox(TLogger::Keys));
    EXPECT_EQ(ListedLines(&form), QStringList({"general", "[3] key", "[5] clip", "[3] key 2", "[3] hidden"}));
}

TEST(LogForm, ClearEmptiesTheViewAndNewLinesStillArrive)
{
    TLogForm form;
    form.AddMsg(QStringLiteral("one"), 0);
    form.AddMsg(QStringLiteral("[12] beyond the table"), 12);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ClearBtn")), Qt::LeftButton);
    EXPECT_TRUE(form.Messages().isEmpty());
    EXPECT_EQ(form.List()->count(), 0);
    form.AddMsg(QStringLiteral("two"), 2);
    EXPECT_EQ(ListedLines(&form), QStringList({"two"}));
}

TEST(LogForm, IsTheViewTheProgramsLoggerCreates)
{
    TLogger log;
    log.SetViewFactory(&TLogForm::Create);
    log.ShowViewer();
    auto* form = dynamic_cast<TLogForm*>(log.LogViewer());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The form is read after this call, so hiding must keep the object and not destroy it.
    log.HideViewer();
    EXPECT_FALSE(form->isVisible());
}

// In a long debug session the viewer keeps the newest lines, listed as filtered.
TEST(LogForm, KeepsTheNewestLines)
{
    TLogForm form;
    // Boxes start checked, so one click switches the category off, here without the form having
    // been shown.
    ClickBox(form.CategoryBox(TLogger::Keys));
    ASSERT_FALSE(form.IsShown(TLogger::Keys));
    const int total = TLogForm::MaxLines + 5;
    for (int i = 0; i < total; ++i)
        form.AddMsg(QStringLiteral("line %1").arg(i), i % 2 ? TLogger::Keys : TLogger::General);
    ASSERT_EQ(form.Messages().size(), TLogForm::MaxLines);
    EXPECT_EQ(form.Messages().first().first, QStringLiteral("line 5"));
    const QStringList listed = ListedLines(&form);
    ASSERT_EQ(listed.size(), TLogForm::MaxLines / 2);
    EXPECT_EQ(listed.first(), QStringLiteral("line 6"));
    EXPECT_EQ(listed.last(), QStringLiteral("line %1").arg(total - 1));
}
