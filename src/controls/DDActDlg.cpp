/*
 * Asks what to do with a dropped file, offering up to four choices, each a radio button with an
 * explanation label in its own row. The constructor builds the rows and keeps the translated texts
 * as formats; Setup then fills in the file name and count, hides choices that do not apply and
 * lays the dialog out again. The answer is held in DDActIndex, which is written by a radio click,
 * by a click on a label and by Arrange.
 */
#include "controls/DDActDlg.h"

#include "controls/DialogLayout.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

TDDActDlg::TDDActDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("DDActDlg"));
    setProperty("vdkTag", 2051);
    TipLbl = new QLabel(this);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setProperty("vdkTag", 2052);
    TipLbl->setWordWrap(true);
    TipLbl->setTextFormat(Qt::PlainText);
    // The position in these arrays is the value DDActIndex takes, so the three lists must keep the
    // same order: 0 embed, 1 insert, 2 open, 3 import.
    const char* const radioNames[4] = {"EmbedRadio", "InsertRadio", "OpenRadio", "ImportRadio"};
    const char* const labelNames[4] = {"EmbedLbl", "InsertLbl", "OpenLbl", "ImportLbl"};
    const char* const rowNames[4] = {"EmbedRow", "InsertRow", "OpenRow", "ImportRow"};
    for (int i = 0; i < 4; ++i) {
        // A choice is its radio button with the wrapped explanation beside it, a little lower.
        fRows[i] = new QWidget(this);
        fRows[i]->setObjectName(QString::fromLatin1(rowNames[i]));
        fRadios[i] = new QRadioButton(fRows[i]);
        fRadios[i]->setObjectName(QString::fromLatin1(radioNames[i]));
        fRadios[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        fLabels[i] = new QLabel(fRows[i]);
        fLabels[i]->setObjectName(QString::fromLatin1(labelNames[i]));
        fLabels[i]->setWordWrap(true);
        fLabels[i]->installEventFilter(this);
        // The clicked signal comes from the user's action and not from setChecked, so code that
        // checks a button must set DDActIndex itself.
        connect(fRadios[i], &QRadioButton::clicked, this, [this, i] { DDActIndex = i; });
        auto* row = new QHBoxLayout(fRows[i]);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(S(4));
        row->addWidget(fRadios[i], 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setContentsMargins(0, S(2), 0, 0);
        text->addWidget(fLabels[i]);
        row->addLayout(text, 1);
    }
    EmbedRadio = fRadios[0];
    InsertRadio = fRadios[1];
    OpenRadio = fRadios[2];
    ImportRadio = fRadios[3];
    EmbedLbl = fLabels[0];
    EmbedLbl->setProperty("vdkTag", 2053);
    InsertLbl = fLabels[1];
    InsertLbl->setProperty("vdkTag", 2054);
    OpenLbl = fLabels[2];
    OpenLbl->setProperty("vdkTag", 2055);
    ImportLbl = fLabels[3];
    ImportLbl->setProperty("vdkTag", 2059);
    SameActCheck = new QCheckBox(this);
    SameActCheck->setObjectName(QStringLiteral("SameActCheck"));
    SameActCheck->setProperty("vdkTag", 2056);
    NotAgainCheck = new QCheckBox(this);
    NotAgainCheck->setObjectName(QStringLiteral("NotAgainCheck"));
    NotAgainCheck->setProperty("vdkTag", 2057);
    NotAgainCheck->setChecked(false);
    NotAgainCheck->hide();
    vdkctl::ApplyTags(this);
    // Setup overwrites both visible texts, so the formats with their placeholders are saved here,
    // after translation. A second Setup would otherwise find no placeholder to replace.
    fTipFormat = TipLbl->text();
    fSameFormat = SameActCheck->text();
    Arrange();
}

void TDDActDlg::Setup(const QString& fileName, int fileCount, bool showEmbed, bool showImport)
{
    QString tip = fTipFormat;
    // Only the last part of the path is shown: /tmp/notes.txt appears as notes.txt. The
    // replacement works on a copy, so fTipFormat stays intact.
    TipLbl->setText(tip.replace(QLatin1String("%s"), QFileInfo(fileName).fileName()));
    fRows[0]->setVisible(showEmbed);
    fRows[3]->setVisible(showImport);
    // With a single file there is nothing to repeat the action for, so the box appears from two
    // files on.
    SameActCheck->setVisible(fileCount > 1);
    QString same = fSameFormat;
    SameActCheck->setText(same.replace(QLatin1String("%d"), QString::number(fileCount)));
    Arrange();
}

// Makes an explanation label act like its radio button. The event still goes on to the base class
// afterwards.
bool TDDActDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 4; ++i) {
            if (watched == fLabels[i] && fRadios[i]->isEnabled()) {
                fRadios[i]->setChecked(true);
                DDActIndex = i;
            }
        }
    }
    return TVdkDialog::eventFilter(watched, event);
}

// Besides the layout this resets the choice, so a selection made earlier does not survive another
// call.
void TDDActDlg::Arrange()
{
    LayRows({{TipLbl, 0, S(18)},
             {fRows[0], S(10)},
             {fRows[1], S(10)},
             {fRows[2], S(10)},
             {fRows[3], S(10)},
             {SameActCheck, S(24)},
             {NotAgainCheck, SameActCheck->isHidden() ? S(24) : S(6)}},
            fClientWidth, S(12), S(8));
    // Embed is the preset when its row is offered, else insert. Setup's setVisible decides this
    // through isHidden, which works before the dialog is on screen, where isVisible would be
    // false.
    const int choice = fRows[0]->isHidden() ? 1 : 0;
    fRadios[choice]->setChecked(true);
    DDActIndex = choice;
}
