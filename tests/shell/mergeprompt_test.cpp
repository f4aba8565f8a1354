/*
 * Checks how the answer to a merge question becomes an action and whether that choice is stored
 * for next time. The first test feeds table rows straight to the decision function. The others go
 * through Prompt, which queues dialog answers that work the real widgets and catches what the
 * prompt stores. Answers are queued before ChooseMergeAction is called, because that call asks and
 * returns the result in one go.
 */
#include "shell/MergePrompt.h"

#include "controls/DialogRules.h"
#include "controls/FakeDialogService.h"
#include "controls/MergeActDlg.h"
#include "core/Translator.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

TEST(MergePrompt, WhatAnAnswerLeadsTo)
{
    struct Row {
        bool answered;
        int selected;
        bool remember;
        int action;
        bool store;
        bool storeAfterWarning;
    };
    const Row rows[] = {
        {true, 0, false, 0, false, false},
        {true, 0, true, 0, true, false},
        {true, 1, false, 1, false, false},
        {true, 1, true, 1, false, true},  // overwriting others every time is confirmed first
        {true, 2, true, 2, false, false}, // dropping this side's changes is never remembered
        // Closed without an answer: both sides' changes are kept.
        {false, 1, true, 0, false, false},
        {false, 2, false, 0, false, false},
    };
    for (const Row& r : rows) {
        const vdkmerge::TMergeAnswer a = vdkmerge::DecideMergeAnswer(r.answered, r.selected, r.remember);
        // The inputs are added to the message because every row fails at the same source line.
        EXPECT_EQ(a.Action, r.action) << r.answered << r.selected << r.remember;
        EXPECT_EQ(a.Store, r.store) << r.answered << r.selected << r.remember;
        EXPECT_EQ(a.StoreAfterWarning, r.storeAfterWarning) << r.answered << r.selected << r.remember;
    }
}

struct Prompt {
    TFakeDialogService Dialogs;
    TMergePrompt Merge;
    // With -1 the prompt asks; with 2 it returns 2 and opens no dialog.
    int Remembered = -1;
    QList<int> Stored;
    QString Tip;
    Prompt()
    {
        // Both callbacks capture this, so a Prompt must stay where it was built: a copy would
        // still read and fill the first one's members.
        Merge.Remembered = [this] { return Remembered; };
        Merge.Remember = [this](int action) { Stored << action; };
    }
    // The user picks a choice, maybe ticks "remember", and presses OK.
    void Answer(int action, bool remember, int modalResult = vdkdlg::mrOk)
    {
        TFakeDialogAnswer a = TFakeDialogAnswer::Button(modalResult);
        a.Fill = [this, action, remember](QDialog* dialog) {
            auto* dlg = static_cast<TMergeActDlg*>(dialog);
            Tip = dlg->TipLbl->text();
            // The index is the action number: 0 merges, 1 keeps this copy, 2 takes the other. A
            // value above 2 would read past the array.
            QRadioButton* buttons[] = {dlg->MergeBtn, dlg->RightBtn, dlg->LeftBtn};
            buttons[action]->click();
            dlg->SaveCheck->setChecked(remember);
        };
        Dialogs.Script(a);
    }
};

TEST(MergePrompt, ARememberedChoiceIsTakenWithoutAsking)
{
    Prompt p;
    p.Remembered = 2;
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("ftp://host/team.vkp"), QStringLiteral("bob")), 2);
    EXPECT_TRUE(p.Dialogs.Calls().isEmpty());
}

TEST(MergePrompt, TheUsersChoiceAndWhatIsRemembered)
{
    Prompt p;
    p.Answer(0, true);
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("ftp://host/team.vkp"), QStringLiteral("bob")), 0);
    EXPECT_EQ(p.Stored, QList<int>{0});
    // Two texts exist: 2986 names the file and the user, 2930 only the file when the user is
    // empty.
    EXPECT_EQ(p.Tip, vdkctl::FormatText(Translator().TranslateStr(2986), {QStringLiteral("ftp://host/team.vkp"), QStringLiteral("bob")}));

    // Keeping this copy for good asks first; a No remembers nothing.
    p.Stored.clear();
    p.Answer(1, true);
    p.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("/shared/team.vkp"), QString()), 1);
    EXPECT_TRUE(p.Stored.isEmpty());
    EXPECT_EQ(p.Tip, vdkctl::FormatText(Translator().TranslateStr(2930), {QStringLiteral("/shared/team.vkp")}));
    // One question from the first choice, one from the second, then the confirmation, hence index
    // 2.
    ASSERT_EQ(p.Dialogs.Calls().size(), 3);
    EXPECT_EQ(p.Dialogs.Calls()[2].Text, Translator().TranslateStr(2948));
    p.Answer(1, true);
    p.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("/shared/team.vkp"), QString()), 1);
    EXPECT_EQ(p.Stored, QList<int>{1});

    // Taking the other copy cannot be remembered, and a closed dialog merges.
    p.Stored.clear();
    p.Answer(2, true);
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("/shared/team.vkp"), QString()), 2);
    // Choice 1 is picked and ticked, yet cancelling must give 0 and store nothing.
    p.Answer(1, true, vdkdlg::mrCancel);
    EXPECT_EQ(p.Merge.ChooseMergeAction(QStringLiteral("/shared/team.vkp"), QString()), 0);
    EXPECT_TRUE(p.Stored.isEmpty());
    EXPECT_FALSE(DialogState().ModalDialogActive);
}

} // namespace
