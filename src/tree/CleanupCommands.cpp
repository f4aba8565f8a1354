/*
 * Runs the tree's mass commands: deleting duplicates, sorting, stripping formats or side data, and
 * setting folder texts. Commands take their items from the editor's selection, except
 * RemoveMetadata, which walks the whole library. Each command of the class saves the visible frame
 * before it touches data, and afterwards shows or selects an item again, so the screen matches the
 * changed library. Folders and phrases that CheckCanChange refuses keep their content. Duplicate
 * removal itself lies in the Duplicates member, which reaches the editor only through the
 * callbacks set in the constructor.
 */
#include "tree/CleanupCommands.h"

#include "controls/AddsDlg.h"
#include "controls/DelDupConfDlg.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/WaitForm.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace vdkclean {

// Tags not tested here fall back to 0, that is description, alphabetical, ascending. Tag 203 is
// tested twice because it means both length and descending: submenu 286 with entry 203 gives Field
// 2, Mode 1, Direction 1.
TSortChoice SortChoice(int submenuTag, int entryTag)
{
    TSortChoice choice;
    choice.Field = submenuTag == 243 ? 1 : submenuTag == 286 ? 2 : 0;
    choice.Mode = entryTag == 202 || entryTag == 203 ? 1 : 0;
    choice.Direction = entryTag == 257 || entryTag == 203 ? 1 : 0;
    return choice;
}

bool RemoveMetadata(TCustomVdkFolder& library, QWidget* owner)
{
    const auto text = [](int id) { return Translator().TranslateStr(id); };
    // The second button, No, is the default, so pressing Enter by mistake changes nothing.
    if (DialogService().MessageBox(owner, text(891), text(840),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_DEFBUTTON2 | vdkdlg::MB_ICONQUESTION)
        != vdkdlg::IDYES)
        return false;
    // Subfolders are entered whatever their own rights; the right to change is asked of each
    // phrase alone.
    std::function<void(TCustomVdkFolder*)> walk = [&](TCustomVdkFolder* folder) {
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* child = folder->Child(i);
            if (TCustomVdkFolder* sub = child->AsFolder()) {
                walk(sub);
            } else if (auto* phrase = dynamic_cast<TVdkPhrase*>(child);
                       phrase && !phrase->RichText().isEmpty() && phrase->CheckCanChange(false, false)) {
                // The three texts are passed back as they were, and the empty remaining arguments
                // drop the picture, document and file references.
                phrase->SetDataStream(phrase->GetPlainText(false), phrase->RichText(), phrase->StoredHTMLText(),
                                      nullptr, nullptr, QString(), QString());
                phrase->NoticeChanged();
            }
        }
    };
    TRootUpdate update(library.Root());
    walk(&library);
    return true;
}

} // namespace vdkclean

namespace {

constexpr TPhraseViewMode vmPicture = 2, vmDocument = 4;

// A picture or a document has no text to fall back on.
bool HoldsPictureOrDocument(TVdkPhrase* phrase)
{
    const TPhraseViewMode mode = phrase->ViewMode();
    return mode == vmPicture || mode == vmDocument || !phrase->GraphicStream().isEmpty() || phrase->HasOLE();
}

} // namespace

// The editor is the QObject parent and so deletes this object; the lambdas below capture this and
// rely on that lifetime.
TCleanupCommands::TCleanupCommands(TPhraseEditor& editor)
    : QObject(&editor)
    , fEditor(editor)
{
    DelDuplicatesAct = new QAction(Text(266), this);
    DelDuplicatesAct->setObjectName(QStringLiteral("DelDuplicatesAct"));
    connect(DelDuplicatesAct, &QAction::triggered, this, [this] { DelDuplicatesActExecute(); });
    RemFormatAct = new QAction(Text(282), this);
    RemFormatAct->setObjectName(QStringLiteral("RemFormatAct"));
    connect(RemFormatAct, &QAction::triggered, this, [this] { RemFormatActExecute(); });
    TextAddAct = new QAction(Text(57), this);
    TextAddAct->setObjectName(QStringLiteral("TextAddAct"));
    connect(TextAddAct, &QAction::triggered, this, [this] { TextAddActExecute(); });
    Duplicates.SetExpansionEnabled = [this](bool on) { fEditor.Host().SetExpansionEnabled(on); };
    Duplicates.OnStep = [this] { fEditor.StepWaitProgress(0); };
    Duplicates.Log = [this](const QString& line) { fEditor.Host().Log(line, TLogger::General, true); };
}

QString TCleanupCommands::Text(int id) const
{
    return Translator().TranslateStr(id);
}

QMenu* TCleanupCommands::BuildSortMenu(QWidget* parent)
{
    auto* menu = new QMenu(Text(6492), parent);
    menu->setObjectName(QStringLiteral("Sort1"));
    menu->setProperty("vdkTag", 6492);
    for (int submenuTag : {242, 243, 286}) {
        QMenu* sub = menu->addMenu(Text(submenuTag));
        sub->setObjectName(QStringLiteral("SortBy%1").arg(submenuTag));
        for (int entryTag : {256, 257, 202, 203}) {
            QAction* action = sub->addAction(Text(entryTag));
            action->setObjectName(QStringLiteral("Sort%1_%2").arg(submenuTag).arg(entryTag));
            // Both tags are captured by value, because the loop variables are gone when an entry
            // is triggered. The three submenus with four entries each lead to the one SortExecute.
            connect(action, &QAction::triggered, this,
                    [this, submenuTag, entryTag] { SortExecute(submenuTag, entryTag); });
        }
    }
    return menu;
}

void TCleanupCommands::DelDuplicatesActExecute()
{
    TCustomVdkData* selected = fEditor.LastSelected;
    if (!selected || !selected->IsFolder())
        return;
    QWidget* owner = fEditor.Host().EditorWindow();
    const QList<TCustomVdkData*> items = fEditor.SelectedItems();
    bool multipleLevels = false;
    // One selected folder with subfolders is enough for the dialog with its two boxes. Without
    // any, a plain question is asked and both flags stay false.
    for (TCustomVdkData* item : items)
        if (TCustomVdkFolder* folder = item->AsFolder(); folder && folder->HasSubFolders())
            multipleLevels = true;
    bool subfolders = false, fullCompare = false;
    if (multipleLevels) {
        TDelDupConfDlg dialog(owner);
        if (DialogService().ExecDialog(&dialog) != vdkdlg::mrYes)
            return;
        subfolders = dialog.SubsCheck->isChecked();
        // A full comparison needs the subfolder box as well; a tick in FullCheck alone is ignored.
        fullCompare = subfolders && dialog.FullCheck->isChecked();
    } else if (DialogService().MessageBox(owner, Text(843), Text(840),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_DEFBUTTON2 | vdkdlg::MB_ICONQUESTION)
               != vdkdlg::IDYES) {
        return;
    }
    fEditor.SaveVisibleFrame(false, true);
    // Reset once, not per folder: the removal only adds to the counters, and the closing message
    // reports the sum over all selected folders.
    Duplicates.DeletedDuplicatesCount = Duplicates.MergedAutotextsCount = 0;
    for (TCustomVdkData* item : items) {
        TCustomVdkFolder* folder = item->AsFolder();
        // A folder deleted with an earlier one, or emptied, has nothing to compare.
        if (!folder || !fEditor.SelectedItems().contains(item) || folder->Count() == 0)
            continue;
        fEditor.ShowWaitForm(Text(873), folder->Count());
        WaitForm().CancelBtn->hide();
        // Hides the wait form at the end of each pass, also when the removal throws, so that the
        // next folder starts a form with its own count.
        struct THide {
            TPhraseEditor& editor;
            ~THide() { editor.HideWaitForm(); }
        } hide{fEditor};
        // The full comparison looks for a copy anywhere under this folder; the other one compares
        // siblings only. Equal phrases in subfolders A and B lose one copy in the first case and
        // both stay in the second, even with subfolders set.
        if (fullCompare)
            Duplicates.RemoveDuplicatePhrases(folder, nullptr, folder, true, false, true);
        else
            Duplicates.DeleteDuplicatesInFolder(folder, subfolders);
    }
    if (fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
    DialogService().MessageBox(owner,
                               vdkctl::FormatText(Text(848), {QString::number(Duplicates.DeletedDuplicatesCount),
                                                              QString::number(Duplicates.MergedAutotextsCount)}),
                               Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

// The first selected item decides. If it is a folder, the selected folders are sorted and other
// items ignored; if not, only the parent of that first item is sorted, whatever else is selected.
void TCleanupCommands::SortExecute(int submenuTag, int entryTag)
{
    const QList<TCustomVdkData*> items = fEditor.SelectedItems();
    if (items.isEmpty())
        return;
    const vdkclean::TSortChoice choice = vdkclean::SortChoice(submenuTag, entryTag);
    fEditor.SaveVisibleFrame(false, true);
    QList<TCustomVdkFolder*> sorted;
    {
        IPhraseEditorHost& host = fEditor.Host();
        host.SetExpansionEnabled(false);
        // Declared before update and therefore destroyed after it: the library leaves update mode
        // first, then expansion comes back on, also when a sort throws.
        struct TOn {
            IPhraseEditorHost& host;
            ~TOn() { host.SetExpansionEnabled(true); }
        } on{host};
        TRootUpdate update(&fEditor.Library());
        if (items.first()->IsFolder()) {
            for (TCustomVdkData* item : items)
                if (TCustomVdkFolder* folder = item->AsFolder(); folder && folder->CheckCanChange(false, false)) {
                    folder->Sort(choice.Direction, false, choice.Field, choice.Mode);
                    sorted.append(folder);
                }
        } else if (TCustomVdkFolder* parent = items.first()->ParentData(); parent && parent->CheckCanChange(false, false)) {
            parent->Sort(choice.Direction, false, choice.Field, choice.Mode);
            sorted.append(parent);
        }
    }
    // Expanding waits until the block above has ended the update; folders that were refused are
    // not in the list.
    for (TCustomVdkFolder* folder : std::as_const(sorted))
        fEditor.PhraseTree->expand(fEditor.Model()->IndexOf(folder));
    fEditor.SelectItem(items.first());
}

// Starts from the last selected item, not the whole selection. A starting folder always has its
// direct phrases treated; the box in the question adds those of its subfolders.
void TCleanupCommands::RemFormatActExecute()
{
    TCustomVdkData* start = fEditor.LastSelected;
    if (!start)
        return;
    const TCheckBoxResult answer = ShowCheckBoxMessage(fEditor.Host().EditorWindow(), Text(840), Text(843),
                                                       Text(2371), vdkdlg::YesNo, vdkdlg::dbNo, false);
    if (answer.ModalResult != vdkdlg::mrYes)
        return;
    const bool recurse = answer.Checked;
    fEditor.SaveVisibleFrame(false, true);
    LastSkipped = 0;
    std::function<void(TCustomVdkData*)> treat = [&](TCustomVdkData* item) {
        if (TCustomVdkFolder* folder = item->AsFolder()) {
            if (item == start || recurse)
                for (int i = 0; i < folder->Count(); ++i)
                    treat(folder->Child(i));
            return;
        }
        auto* phrase = dynamic_cast<TVdkPhrase*>(item);
        // Already plain, so there is nothing to strip, and the phrase is not counted as skipped.
        if (!phrase || (phrase->ViewMode() <= 0 && phrase->RichText().isEmpty() && phrase->StoredHTMLText().isEmpty()))
            return;
        // Making a picture or document plain text would leave it empty.
        if (HoldsPictureOrDocument(phrase) || !phrase->CheckCanChange(false, false)) {
            ++LastSkipped;
            return;
        }
        // The phrase's own plain text becomes its only content. View mode 0 has to follow, or the
        // test above would still take the phrase for a formatted one on the next run.
        phrase->SetDataStream(phrase->GetPlainText(false), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetViewMode(0);
        phrase->NoticeChanged();
    };
    {
        // The block closes the update before the frame is shown again.
        TRootUpdate update(&fEditor.Library());
        treat(start);
    }
    if (fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
    if (LastSkipped > 0)
        DialogService().MessageBox(fEditor.Host().EditorWindow(),
                                   vdkctl::FormatText(Text(3332), {QString::number(LastSkipped)}), Text(837),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void TCleanupCommands::RemoveMetadata()
{
    fEditor.SaveVisibleFrame(false, true);
    // The frame is shown again only after a Yes; when the question is declined, the false result
    // stops the condition and nothing is redrawn.
    if (vdkclean::RemoveMetadata(fEditor.Library(), fEditor.Host().EditorWindow()) && fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
}

// The dialog opens with the texts of the last selected folder, but OK writes both texts to each
// selected folder that may change, replacing differing ones. This also affects duplicate removal:
// EqualPhrases keeps phrases apart whose folders add different texts.
void TCleanupCommands::TextAddActExecute()
{
    TCustomVdkFolder* folder = fEditor.LastSelected ? fEditor.LastSelected->AsFolder() : nullptr;
    if (!folder)
        return;
    TAddsDlg dialog(fEditor.Host().EditorWindow());
    dialog.LeftAddEdit->setText(folder->LeftTextAdd());
    dialog.RightAddEdit->setText(folder->RightTextAdd());
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return;
    fEditor.SaveVisibleFrame(false, true);
    for (TCustomVdkData* item : fEditor.SelectedItems())
        if (TCustomVdkFolder* f = item->AsFolder(); f && f->CheckCanChange(false, false)) {
            f->SetLeftTextAdd(dialog.LeftAddEdit->text());
            f->SetRightTextAdd(dialog.RightAddEdit->text());
            f->NoticeChanged();
        }
    if (fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
}
