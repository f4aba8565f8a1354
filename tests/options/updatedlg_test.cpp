/*
 * Drives the two update dialogs directly, with no real waiting: the countdown is advanced by
 * calling its tick, and the results are read from the widgets and the dialog's result code. The
 * first test covers the delayed Yes button, the second how an offer and a mode become a list of
 * choices.
 */
#include "options/UpdateDlg.h"

#include "core/Versions.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vdkupdate;

TEST(UpdateDlg, NewMajorVersionCountsDownAndOnlyNoLaterClosesMeanwhile)
{
    // The flag has to be set before show(), which starts the countdown and disables Yes.
    TUpdateDlg dlg;
    dlg.DelayYes = true;
    dlg.show();
    EXPECT_FALSE(dlg.YesBtn->isEnabled());
    EXPECT_EQ(dlg.YesBtn->text(), "(10) &Yes");
    EXPECT_TRUE(dlg.DelayTimer->isActive());

    dlg.reject();
    dlg.close();
    EXPECT_TRUE(dlg.isVisible()) << "Escape and the close box wait for the countdown";

    // Nine ticks take the label from 10 to 1 with Yes still disabled; the tenth enables it, drops
    // the number and stops the timer.
    for (int i = 0; i < 9; ++i)
        dlg.DelayTick();
    EXPECT_EQ(dlg.YesBtn->text(), "(1) &Yes");
    EXPECT_FALSE(dlg.YesBtn->isEnabled());
    dlg.DelayTick();
    EXPECT_TRUE(dlg.YesBtn->isEnabled());
    EXPECT_EQ(dlg.YesBtn->text(), "&Yes");
    EXPECT_FALSE(dlg.DelayTimer->isActive());
    dlg.YesBtn->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), UpdateYes);

    TUpdateDlg early;
    early.DelayYes = true;
    early.show();
    early.NoBtn->click();
    EXPECT_FALSE(early.isVisible());
    EXPECT_EQ(early.result(), UpdateNo);
    EXPECT_FALSE(early.DelayTimer->isActive());

    // Without the flag, Yes is usable at once and reject() closes the dialog.
    TUpdateDlg plain;
    plain.show();
    EXPECT_TRUE(plain.YesBtn->isEnabled());
    plain.reject();
    EXPECT_FALSE(plain.isVisible());
}

TEST(UpdateDlg, SelectionListsOfferedChannelsLowestFirst)
{
    // The array index is the channel and 0 means no version, so channels 1 and 4 are on offer
    // here.
    TUpdateOffer offer;
    offer.Versions = {0, vdk::StrToVersion(3, "9.0.124"), 0, 0, vdk::StrToVersion(3, "9.1.1")};
    offer.Offered = {false, true, false, false, true};
    offer.ShowSelection = true;
    offer.Lowest = 1;
    TUpdateSelDlg dlg;
    dlg.Fill(offer, 4);
    ASSERT_EQ(dlg.SelUpdCombo->count(), 2);
    EXPECT_EQ(dlg.SelUpdCombo->itemText(0), "Major update v9.0.124");
    EXPECT_EQ(dlg.SelUpdCombo->itemText(1), "Beta version v9.1.1");
    EXPECT_EQ(dlg.ChosenChannel(), 1);
    EXPECT_EQ(dlg.HintLbl->text(), "An important update is available.");
    // List row 1 stands for channel 4: the choice is a channel number, not the row's index.
    dlg.SelUpdCombo->setCurrentIndex(1);
    EXPECT_EQ(dlg.ChosenChannel(), 4);
    EXPECT_EQ(dlg.HintLbl->text(), "A beta version is available.");
    // A second Fill replaces the list: one entry remains, not three.
    dlg.Fill(offer, 2);
    EXPECT_EQ(dlg.SelUpdCombo->count(), 1) << "channels above the mode are not listed";
}
