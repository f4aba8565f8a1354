// The rule that keeps one phrase out of a program: an entry of the phrase's
// declined application list, made with the application restriction dialog
// (the program, or every program, and a window title matched exactly or in
// part). The tray's remembered-phrase item and the popups' "do not execute in
// this program" items both come here.
#pragma once

#include <QString>

class TAppRestrictDlg;
class QWidget;
class TVdkData;

namespace vdkrules {

// A declined-list entry: the program followed by the dialog's title pattern
// (" \"title\"" or " \"*title*\""); an empty program stands for every program.
QString RuleEntry(const QString& program, const QString& titlePattern);
// Adds the entry to the phrase's declined list and turns its application rules
// on; false when the phrase may not be changed.
bool DeclineInApp(TVdkData& phrase, const QString& entry);
// Lets the phrase into the program's window again: the program's entries, and
// the every-program entries whose title pattern matches the window's title,
// leave the declined list.
bool AllowInApp(TVdkData& phrase, const QString& program, const QString& title);

} // namespace vdkrules

class TPhraseAppRules {
public:
    explicit TPhraseAppRules(QWidget* dialogParent = nullptr);
    ~TPhraseAppRules();

    // Asks in the application restriction dialog how the phrase is kept out of
    // the program (appExe: its executable, appName: what the user calls it,
    // title: its window's caption) and stores the answer. False: cancelled or
    // the phrase may not be changed.
    bool ExcludeFromApp(TVdkData* phrase, const QString& appExe, const QString& appName, const QString& title);
    // The dialog, made on first use and kept.
    TAppRestrictDlg& Dialog();

private:
    QWidget* fParent;
    TAppRestrictDlg* fDialog = nullptr;
};
