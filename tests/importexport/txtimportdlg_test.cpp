// The "Import from text file" dialog offscreen: what it proposes for a file's
// lines, and the preview it shows for each layout.
#include "importexport/TXTImportDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

TEST(TXTImportDlg, ProposesDelimiterAndLayoutAndPreviewsTheRecords)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("ab%1;a longer phrase text %1").arg(i);
    TTXTImportDlg dialog;
    dialog.PrepareDialog(lines);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TXTImportDlg"));
    EXPECT_EQ(dialog.Delimiter(), QStringLiteral(";"));
    EXPECT_EQ(dialog.Layout(), 1); // the shorter part first: abbreviation first
    EXPECT_EQ(dialog.PreviewGrid->rowCount(), 10);
    EXPECT_EQ(dialog.PreviewGrid->columnCount(), 2);
    EXPECT_EQ(dialog.PreviewGrid->item(0, 0)->text(), QStringLiteral("ab0"));
    EXPECT_EQ(dialog.PreviewGrid->item(0, 1)->text(), QStringLiteral("a longer phrase text 0"));

    struct TRow {
        int layout;
        int columns;
        bool delimiterEnabled;
    };
    const TRow rows[] = {{0, 1, false}, {2, 2, true}, {3, 3, true}, {4, 3, true}};
    for (const TRow& row : rows) {
        dialog.FormatCombo->setCurrentIndex(row.layout);
        EXPECT_EQ(dialog.PreviewGrid->columnCount(), row.columns) << row.layout;
        EXPECT_EQ(dialog.DelimEdit->isEnabled(), row.delimiterEnabled) << row.layout;
    }
    // Another delimiter: lines without it give no row.
    dialog.FormatCombo->setCurrentIndex(1);
    dialog.DelimEdit->setText(QStringLiteral("|"));
    EXPECT_EQ(dialog.PreviewGrid->rowCount(), 0);
}
