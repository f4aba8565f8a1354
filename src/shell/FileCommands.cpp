#include "shell/FileCommands.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/HiddenDlg.h"
#include "controls/PassEditDlg.h"
#include "core/DateTime.h"
#include "core/FileHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

void Inform(int text)
{
    DialogService().MessageBox(nullptr, Text(text), Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void Fail(int text)
{
    DialogService().MessageBox(nullptr, Text(text), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

QString FileTimeText(const QString& path, int which)
{
    return QLocale().toString(vdk::TDateTimeToDateTime(vdk::GetFileTimeLocal(path, which)), QLocale::ShortFormat);
}

// The hidden options in the order of the dialog's check boxes.
struct THiddenOption {
    bool (TCustomVdkFolder::*Get)() const;
    void (TCustomVdkFolder::*Set)(bool);
};
const THiddenOption HiddenOptions[8] = {
    {&TCustomVdkFolder::ImportOnly, &TCustomVdkFolder::SetImportOnly},
    {&TCustomVdkFolder::Silent, &TCustomVdkFolder::SetSilent},
    {&TCustomVdkFolder::Optimize, &TCustomVdkFolder::SetOptimize},
    {&TCustomVdkFolder::CanExport, &TCustomVdkFolder::SetCanExport},
    {&TCustomVdkFolder::DoMerge, &TCustomVdkFolder::SetDoMerge},
    {&TCustomVdkFolder::ForceReadOnly, &TCustomVdkFolder::SetForceReadOnly},
    {&TCustomVdkFolder::HideSubitems, &TCustomVdkFolder::SetHideSubitems},
    {&TCustomVdkFolder::HideInsertMenu, &TCustomVdkFolder::SetHideInsertMenu},
};

} // namespace

TCustomVdkFile* PhraseFileOf(TCustomVdkData* item)
{
    if (!item)
        return nullptr;
    if (auto* file = dynamic_cast<TCustomVdkFile*>(item))
        return file;
    return dynamic_cast<TCustomVdkFile*>(item->ParentFile());
}

void TFileCommands::PassActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = PhraseFileOf(selected);
    if (!file)
        return;
    if (file->PassEnabled()) {
        if (!file->ProcPWDRead(Text(1932), false))
            Inform(1920);
        else if (file->ProcWPDWrite(QString(), false, false))
            Inform(1918);
        else
            Fail(1915);
    } else {
        TPassEditDlg dlg;
        dlg.TipLbl->setText(vdkctl::FormatText(dlg.TipLbl->text(), {file->Description()}));
        dlg.TipLbl->setToolTip(vdkctl::ShortFileName(file->GetCurrentFile(false), 60));
        dlg.StartCheck->setChecked(true);
        dlg.OpenCheck->setChecked(false);
        if (DialogService().ExecDialog(&dlg) == vdkdlg::mrOk) {
            if (file->ProcWPDWrite(dlg.PassEdit->text(), dlg.StartCheck->isChecked(), dlg.OpenCheck->isChecked()))
                Inform(1917);
            else
                Fail(1915);
        } else {
            Inform(1919);
        }
    }
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}

void TFileCommands::FillProperties(THiddenDlg& dlg, TCustomVdkData* item, bool hidden) const
{
    TCustomVdkFolder* folder = item->AsFolder();
    auto* file = dynamic_cast<TCustomVdkFile*>(item);
    dlg.HiddenGroup->setVisible(hidden);
    dlg.CancelBtn->setVisible(hidden);
    for (QPushButton* b : {dlg.BackupBtn, dlg.RestoreBtn, dlg.OptimizeBtn})
        b->hide();

    dlg.SetFileName(file ? file->GetCurrentFile(true) : item->GetDataPath(QStringLiteral(" \u00bb ")));
    const bool local = file && file->VdkFileType() == 0 && !file->GetCurrentFile(true).isEmpty();
    for (int row : {THiddenDlg::rSize, THiddenDlg::rCreated, THiddenDlg::rModified})
        dlg.ValueLbls[size_t(row)]->setVisible(local);
    if (local) {
        const QString path = file->GetCurrentFile(true);
        dlg.ValueLbls[THiddenDlg::rSize]->setText(QString::number(vdk::FileSizeByName(path)) + QLatin1Char(' ')
                                                  + Text(2209));
        dlg.ValueLbls[THiddenDlg::rCreated]->setText(FileTimeText(path, 0));
        dlg.ValueLbls[THiddenDlg::rModified]->setText(FileTimeText(path, 1));
    }
    dlg.ValueLbls[THiddenDlg::rItems]->setText(
        vdkctl::FormatText(Text(1014), {QString::number(folder->TotalCount() - folder->FolderCount())}));
    dlg.ValueLbls[THiddenDlg::rFolders]->setText(
        vdkctl::FormatText(Text(1015), {QString::number(folder->FolderCount())}));
    const bool readOnly = file ? file->IsReadOnly() : !item->CheckCanChange(false, false);
    dlg.ValueLbls[THiddenDlg::rReadOnly]->setText(Text(readOnly ? 2207 : 2208));

    if (hidden) {
        for (size_t i = 0; i < std::size(HiddenOptions); ++i)
            dlg.HiddenChecks[i]->setChecked((folder->*HiddenOptions[i].Get)());
        dlg.ParamsLbl->setVisible(file != nullptr);
        dlg.ParamsMemo->setVisible(file != nullptr);
        if (file)
            dlg.ParamsMemo->setPlainText(QStringLiteral("Version: %1").arg(vdk::VersionToStr(file->FileVersion())));
    }
    // The phrase files keep no start or expiry date, so those rows stay hidden.
    for (QWidget* w : {static_cast<QWidget*>(dlg.StartLbl), static_cast<QWidget*>(dlg.StartEdit),
                       static_cast<QWidget*>(dlg.ExpireLbl), static_cast<QWidget*>(dlg.ExpireEdit)})
        w->hide();
    dlg.Arrange();
}

void TFileCommands::StoreHiddenOptions(const THiddenDlg& dlg, TCustomVdkData* item)
{
    TCustomVdkFolder* folder = item->AsFolder();
    for (size_t i = 0; i < std::size(HiddenOptions); ++i) {
        const bool value = dlg.HiddenChecks[i]->isChecked();
        if ((folder->*HiddenOptions[i].Get)() != value)
            (folder->*HiddenOptions[i].Set)(value);
    }
}

void TFileCommands::FolderPropsActExecute(TCustomVdkData* selected)
{
    if (!selected || !selected->IsFolder())
        return;
    const bool hidden = HiddenMode && HiddenMode() && !selected->IsSQL();
    THiddenDlg dlg;
    dlg.ShowInFileManager = [this](const QString& path) {
        if (ShowInFolder)
            ShowInFolder(path);
    };
    FillProperties(dlg, selected, hidden);
    const int result = DialogService().ExecDialog(&dlg);
    if (result == vdkdlg::mrOk && hidden)
        StoreHiddenOptions(dlg, selected);
    // The path was clicked: the file is shown where it lies (a folder has no file of its own).
    auto* file = dynamic_cast<TCustomVdkFile*>(selected);
    if (result == vdkdlg::mrRetry && file && ShowInFolder) {
        const QString path = file->GetCurrentFile(true);
        if (QFileInfo::exists(path))
            ShowInFolder(path);
    }
}
