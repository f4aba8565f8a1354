/*
 * Edits a phrase's list of declined applications, adding an entry to keep the phrase out of a
 * program and removing entries to let it back in. ExcludeFromApp gets the choice from a dialog,
 * RuleEntry joins it into one entry and DeclineInApp merges that into the list. Every change first
 * needs the consent of CheckCanChange.
 */
#include "shell/PhraseAppRules.h"

#include "controls/AppRestrictDlg.h"
#include "controls/DialogService.h"
#include "controls/FormTranslator.h"
#include "data/TriggerRules.h"
#include "data/VdkData.h"

#include <QCheckBox>
#include <QFileInfo>

namespace vdkrules {

QString RuleEntry(const QString& program, const QString& titlePattern)
{
    // The pattern brings its own leading space. With an empty program, trimming removes it, so
    // only the quoted title remains.
    return (program + titlePattern).trimmed();
}

bool DeclineInApp(TVdkData& phrase, const QString& entry)
{
    if (entry.trimmed().isEmpty() || !phrase.CheckCanChange(false, false))
        return false;
    phrase.SetDeclinedApps(vdkdata::MergeAppLists(phrase.DeclinedApps(), entry));
    phrase.SetAppsEnabled(true);
    return true;
}

bool AllowInApp(TVdkData& phrase, const QString& program, const QString& title)
{
    if (program.isEmpty() || !phrase.CheckCanChange(false, false))
        return false;
    vdk::TAppList list;
    vdk::ParseAppList(phrase.DeclinedApps(), list);
    // An entry that names a program goes on the name alone, whatever titles it lists. One without
    // a program goes as a whole as soon as one of its patterns matches the title.
    list.removeIf([&](const vdk::TAppEntry& e) {
        if (!e.Program.isEmpty())
            return vdk::SameAppName(e.Program, program);
        for (const QString& pattern : e.Titles)
            if (vdk::MatchesWildcard(pattern, title))
                return true;
        return false;
    });
    phrase.SetDeclinedApps(vdk::AppListToText(list));
    // The rules stay on while either list still has text, as the allowed list needs them too.
    phrase.SetAppsEnabled(!phrase.AllowedApps().isEmpty() || !phrase.DeclinedApps().isEmpty());
    return true;
}

} // namespace vdkrules

TPhraseAppRules::TPhraseAppRules(QWidget* dialogParent) : fParent(dialogParent) {}

TPhraseAppRules::~TPhraseAppRules()
{
    delete fDialog;
}

TAppRestrictDlg& TPhraseAppRules::Dialog()
{
    if (!fDialog) {
        fDialog = new TAppRestrictDlg(fParent);
        TranslateForm(fDialog);
    }
    return *fDialog;
}

bool TPhraseAppRules::ExcludeFromApp(TVdkData* phrase, const QString& appExe, const QString& appName,
                                     const QString& title)
{
    // Only the file name in lower case is kept: C:/Tools/Editor.EXE becomes editor.exe.
    const QString program = QFileInfo(appExe).fileName().toLower();
    if (!phrase || program.isEmpty() || !phrase->CheckCanChange(false, false))
        return false;
    TAppRestrictDlg& dialog = Dialog();
    // The dialog is reused, so boxes ticked for the previous phrase must be cleared before the new
    // values go in.
    dialog.NoAppCheck->setChecked(false);
    dialog.PartialCheck->setChecked(false);
    dialog.SetAppExe(program);
    dialog.SetAppName(appName.isEmpty() ? program : appName);
    dialog.SetAppTitle(title);
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return false;
    // Read back from the dialog instead of using program, because the user may have chosen every
    // program there.
    return vdkrules::DeclineInApp(*phrase, vdkrules::RuleEntry(dialog.AppExe(), dialog.AppTitle()));
}
