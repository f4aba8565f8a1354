/*
 * Edits containers: their note and the restriction on who may change them. TContainerFrame does
 * the shared work, and TFolderFrame and TFileFrame decide which items they accept; TFileFrame also
 * puts the settings page into a stack beside an information page. A note goes from the folder into
 * the memo and back through SaveOwn, while LayoutOwn chooses between the memo and a read-only box.
 * Access changes do not wait for a save: they are put to Events first and reach the folder only if
 * the answer allows it.
 */
#include "editors/FolderFrame.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "data/CustomVdkFolder.h"
#include "data/PhraseFileSide.h"
#include "data/DataSettings.h"
#include "data/RootServices.h"
#include "data/VdkPermissions.h"
#include "editors/SecurityDialog.h"
#include "data/TriggerPanelRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using vdkctl::TranslateStr;

namespace {

// A label that toggles its box when clicked.
class TLabelClick : public QObject {
public:
    // The parent owns the filter, which is needed because installEventFilter does not take
    // ownership; it must outlive the label's use of it.
    TLabelClick(QObject* parent, std::function<void()> click) : QObject(parent), fClick(std::move(click)) {}
    // Acts on the release of the left button and consumes it. Other events return false and go on
    // to the label as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease
            || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        fClick();
        return true;
    }

private:
    std::function<void()> fClick;
};

// Notes are compared and stored with plain line feeds, as the memo shows them.
// What the information box shows of a folder: the note of the user, or in
// its place (marked "$$$") why its phrase file is not in its usual state.
QString ShownInfo(TCustomVdkData& data, TCustomVdkFolder& folder)
{
    // Items without a file side go straight to the user's note, and so does a file whose state
    // note is empty.
    if (TPhraseFileSide* side = data.AsFileSide()) {
        const QString state = side->StateNote();
        if (!state.isEmpty())
            return QStringLiteral("$$$") + state;
    }
    return folder.Info();
}

// Turns "a\r\nb" into "a\nb", the form QPlainTextEdit gives back, so that a stored note and the
// memo's text can be compared.
QString NoteText(const QString& info)
{
    QString s = info;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

} // namespace

TContainerFrame::TContainerFrame(QWidget* parent) : TTriggerFrame(parent)
{
    fShowAccess = true;
    InfoLbl = new QLabel(SettingsPage);
    InfoLbl->setObjectName(QStringLiteral("InfoLbl"));
    InfoLbl->setProperty("vdkTag", 85);
    QFont bold = InfoLbl->font();
    bold.setBold(true);
    InfoLbl->setFont(bold);
    InfoMemo = new QPlainTextEdit(SettingsPage);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoLbl->setBuddy(InfoMemo);
    InfoGroup = new QGroupBox(SettingsPage);
    InfoGroup->setObjectName(QStringLiteral("InfoGroup"));
    InfoGroup->setProperty("vdkTag", 85);
    auto* group = new QVBoxLayout(InfoGroup);
    InfoText = new QLabel(InfoGroup);
    InfoText->setObjectName(QStringLiteral("InfoText"));
    InfoText->setWordWrap(true);
    // Plain text keeps a note that happens to contain markup from being rendered as rich text.
    InfoText->setTextFormat(Qt::PlainText);
    InfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    group->addWidget(InfoText);
    InfoGroup->hide();
    BottomArea->addSpacing(12);
    BottomArea->addWidget(InfoLbl);
    BottomArea->addWidget(InfoMemo, 1);
    // The memo and the group both take the stretch, as LayoutOwn never leaves more than one of
    // them showing.
    BottomArea->addWidget(InfoGroup, 1);
    TrackEdits(InfoMemo);
    TrackEdits(AccessCheck);
    // During construction this runs the container's own version even for a TFileFrame, whose
    // labels do not exist yet; that class calls its override at the end of its constructor.
    TranslateOwn();

    connect(AccessCheck, &QCheckBox::clicked, this, [this] { AccessCheckClick(); });
    AccessLbl->installEventFilter(new TLabelClick(this, [this] { AccessLblClick(); }));
    connect(AccessMoreLbl, &QLabel::linkActivated, this, [this] { AccessMoreLblClick(); });
}

void TContainerFrame::TranslateOwn()
{
    InfoLbl->setText(TranslateStr(85));
    InfoGroup->setTitle(TranslateStr(85));
    AllowAppsCheck->setToolTip(TranslateStr(116));
}

// Null when no item is shown or the item is no folder. The handlers for clicks test for this;
// LoadOwn, SaveOwn and LayoutOwn rely on an accepted item.
TCustomVdkFolder* TContainerFrame::Folder() const
{
    return Item() ? curData->AsFolder() : nullptr;
}

void TContainerFrame::LoadOwn()
{
    const QString info = Folder()->Info();
    // The memo gets the user's note and never the state text, so a "$$$" message about the file
    // cannot be saved as its note.
    InfoMemo->setPlainText(NoteText(info));
    InfoText->setText(ShownInfo(*curData, *Folder()));
}

void TContainerFrame::SaveOwn()
{
    TCustomVdkFolder* f = Folder();
    // Only a note the user could edit and did change is written: showing a
    // folder must not mark its file modified.
    if (InfoMemo->isHidden())
        return;
    const QString text = InfoMemo->toPlainText();
    // Both sides use plain line feeds here: a stored "a\r\nb" equals an untouched memo's "a\nb",
    // and nothing is written.
    if (text != NoteText(f->Info()))
        f->SetInfo(text);
}

// A marked state text goes to the read-only box, unless hidden and detailed display are both on.
// Otherwise details show the memo, and without details the note appears in the box, which
// disappears when the note is empty.
void TContainerFrame::LayoutOwn()
{
    TCustomVdkFolder* f = Folder();
    const QString info = ShownInfo(*curData, *f);
    if (!(fHidden && fDetailsVisible) && info.startsWith(QLatin1String("$$$"))) {
        InfoMemo->hide();
        InfoGroup->show();
        // Drops the three marker characters, so "$$$Locked" is shown as "Locked".
        InfoText->setText(info.mid(3));
    } else if (fDetailsVisible) {
        InfoMemo->show();
        InfoGroup->hide();
    } else {
        InfoText->setText(info);
        InfoGroup->setVisible(!info.isEmpty());
        InfoMemo->hide();
    }
    InfoMemo->setReadOnly(!DoEnabled);
    // Must follow the branches above, since the heading goes with the memo; the box has a title of
    // its own. isHidden gives the memo's own flag even while the whole frame is not on screen.
    InfoLbl->setVisible(!InfoMemo->isHidden());
}

void TContainerFrame::UpdateOwnLabels()
{
    TCustomVdkFolder* f = Folder();
    if (!f)
        return;
    const TVdkPermissions* p = f->Permissions();
    const QString user = f->Root() ? f->Root()->UserName() : QString();
    const QFontMetrics fm = AccessLbl->fontMetrics();
    // Room kept for the link in brackets that follows the label, plus two pixels.
    const int more = fm.horizontalAdvance(QStringLiteral("(") + TranslateStr(80) + QStringLiteral(")")) + 2;
    // Tells AccessLabelText whether a candidate text fits beside the link. With a page 400 wide,
    // the label at 120 and 50 kept for the link, 400 - 120 - 50 - 6 leaves 224 pixels. Before the
    // frame is visible or has a usable width, any text counts as fitting.
    const auto fits = [this, fm, more](const QString& text) {
        const int available = SettingsPage->width() - AccessLbl->x() - more - 6;
        return available <= 0 || !isVisible() || fm.horizontalAdvance(text) <= available;
    };
    AccessLbl->setText(vdkpanel::AccessLabelText(p, f->AccessWritesEnabled(), user, fits));
    const bool restricted = fShowAccess && p && !p->Empty() && f->AccessWritesEnabled();
    AccessMoreLbl->setVisible(restricted);
    // A grey box is left alone here; ResetOwnBoxes is what turns it back into the folder's real
    // state.
    if (!IsGrey(AccessCheck))
        SetBox(AccessCheck, restricted);
}

void TContainerFrame::ResetOwnBoxes()
{
    if (TCustomVdkFolder* f = Folder(); f && IsGrey(AccessCheck))
        SetBox(AccessCheck, f->AccessWritesEnabled());
}

// Goes through the box's own click, so the state changes and AccessCheckClick runs just as if the
// box had been hit.
void TContainerFrame::AccessLblClick()
{
    if (AccessCheck->isEnabled())
        AccessCheck->click();
}

void TContainerFrame::AccessMoreLblClick()
{
    if (ShowSecurityDialog(AccessCheck))
        AlignOptionLabels();
}

// Runs after the box has already changed. Checking it opens the dialog, which handles the rest;
// the grey state changes nothing; clearing it asks Events and then lifts the restriction. Without
// Events the change is allowed.
void TContainerFrame::AccessCheckClick()
{
    TCustomVdkFolder* f = Folder();
    if (SkipCheck || !f)
        return;
    if (AccessCheck->checkState() == Qt::Checked) {
        AccessMoreLblClick();
        return;
    }
    if (AccessCheck->checkState() == Qt::PartiallyChecked)
        return;
    bool canReset = true;
    if (Events) {
        // Held during the call so that controls the receiver changes are not taken for the user's
        // edits.
        TSkipCheck skip(this);
        const TVdkPermissions* p = f->Permissions();
        // A folder without permissions reports empty lists and no need for force.
        canReset = Events->PermsChanged(this, AccessCheck, p ? vdkperm::ListsOf(*p) : vdkperm::TPermLists{},
                                        p && f->CheckNeedForcePermissions(p));
    }
    // Switching the restriction off opens the folder to everybody: only for
    // a user who may change it.
    if (canReset)
        f->ChangeAccessWrites(false);
    AlignOptionLabels();
}

// The result tells whether the dialog was closed with OK, not whether the change stood: a refused
// change puts the box back but still returns true.
bool TContainerFrame::ShowSecurityDialog(QCheckBox* sender)
{
    TCustomVdkFolder* f = Folder();
    if (!f)
        return false;
    // Read before the dialog opens: the link shows whether a restriction was in force, which is
    // the state the box returns to on cancel or refusal.
    const bool linkVisible = !AccessMoreLbl->isHidden();
    TSecurityDialog dialog(this);
    const TVdkRootServices* root = f->Root();
    dialog.UserName = root ? root->UserName() : QString();
    dialog.RootUserName = vdkdata::DataSettings().RootUserName();
    dialog.SetData(f);
    const bool ok = DialogService().ExecDialog(&dialog) == QDialog::Accepted;
    if (ok) {
        const vdkperm::TPermLists lists = dialog.Lists();
        bool canReset = true;
        if (Events) {
            TSkipCheck skip(this);
            // Worked out from the lists chosen in the dialog, not from the folder's present
            // permissions; without a root the user, domain and groups are empty.
            const bool needForce = f->CheckNeedForcePermissions(
                root ? root->UserName() : QString(), root ? root->WorkDomain() : QString(),
                root ? root->UserGroups() : QString(), lists.RG, lists.WG, lists.RD, lists.WD, lists.RU, lists.WU);
            canReset = Events->PermsChanged(this, sender, lists, needForce);
        }
        // If Events refuses, the folder is not touched at all; if the folder itself fails to
        // switch, the box is put back in the same way.
        if (!canReset || !f->ChangeAccessWrites(true))
            RestoreBox(AccessCheck, linkVisible);
    } else {
        RestoreBox(AccessCheck, linkVisible);
    }
    f->RepaintNode();
    return ok;
}

TFolderFrame::TFolderFrame(QWidget* parent) : TContainerFrame(parent)
{
    setObjectName(QStringLiteral("FolderFrame"));
    setProperty("vdkHelp", QVariant());
    fHasEnableLine = true;
    fAddAutotextDisabledNotHidden = true;
}

bool TFolderFrame::Accepts(const TCustomVdkData* data) const
{
    return data && data->IsFolder();
}

TFileFrame::TFileFrame(QWidget* parent) : TContainerFrame(parent)
{
    setObjectName(QStringLiteral("FileFrame"));
    FileControl = new QStackedWidget(this);
    FileControl->setObjectName(QStringLiteral("FileControl"));
    InfoTab = new QWidget;
    InfoTab->setObjectName(QStringLiteral("InfoTab"));
    auto* info = new QVBoxLayout(InfoTab);
    InfoLabel1 = new QLabel(InfoTab);
    InfoLabel1->setObjectName(QStringLiteral("InfoLabel1"));
    InfoLabel1->setProperty("vdkTag", 75);
    InfoLabel1->setWordWrap(true);
    QFont bold = InfoLabel1->font();
    bold.setBold(true);
    InfoLabel1->setFont(bold);
    info->addWidget(InfoLabel1);
    info->addStretch(1);
    // The panel's page becomes the settings page.
    layout()->removeWidget(SettingsPage);
    // Another name for the same widget, so everything the base classes do with SettingsPage now
    // happens inside the stack.
    SettingsTab = SettingsPage;
    SettingsTab->setObjectName(QStringLiteral("SettingsTab"));
    FileControl->addWidget(InfoTab);
    FileControl->addWidget(SettingsTab);
    layout()->addWidget(FileControl);
    TranslateOwn();
}

void TFileFrame::TranslateOwn()
{
    TContainerFrame::TranslateOwn();
    InfoLabel1->setText(TranslateStr(75));
}

// A phrase file that is no folder is turned away, because the container code works through
// Folder().
bool TFileFrame::Accepts(const TCustomVdkData* data) const
{
    return data && data->IsPhraseFile() && data->IsFolder();
}

void TFileFrame::LayoutOwn()
{
    TContainerFrame::LayoutOwn();
    // The settings page needs details switched on and an item for which IsTE is false; in the
    // other cases the information page is shown.
    FileControl->setCurrentWidget(!fDetailsVisible || curData->IsTE() ? InfoTab : SettingsTab);
}
