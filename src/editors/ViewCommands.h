// The editor window's smaller commands as plain rules: the access-write lists
// of the "Access writes" submenu, the font steps of the plain-text memos, the
// help keyword, the saving and restoring of action shortcuts while a hotkey
// edit has the focus, and what the Format menu runs for the frame shown.
#pragma once

#include "editors/PermissionRows.h"

#include <QKeySequence>
#include <QList>

class QAction;
class TCustomVdkFolder;
class TEditorFrame;

namespace vdkview {

enum class TAccessCommand { All, OnlyMe, OnlyMyGroup };
// The six lists the command gives a folder.
vdkperm::TPermLists AccessWriteLists(TAccessCommand command, const QString& user, const QString& groups);
// Whether the lists leave out someone a subfolder of the folder lets write, so they must be forced down.
bool NeedForce(TAccessCommand command, const TCustomVdkFolder* folder, const QString& user, const QString& domain,
               const QString& groups, const vdkperm::TPermLists& lists);

// The help page of the editor window for the item kind shown.
QString HelpKeyword(int dataType);

// The Format menu's items; the item runs the conversion of the frame shown, if it has one.
enum class TFormatItem { Plain, RTF, HTML, Word, Image };
// The frame's action that the item runs; nullptr: nothing happens.
QAction* FormatItemAction(TEditorFrame* shownFrame, TFormatItem item);

// The shortcuts of a window's actions, kept while they are switched off.
class TActionHotkeys {
public:
    // Off: each action's shortcut is kept by its index and removed. On: they
    // come back, but only when as many were kept as there are actions.
    void Enable(const QList<QAction*>& actions, bool value);
    int Saved() const { return int(fSaved.size()); }

private:
    QList<QKeySequence> fSaved;
};

} // namespace vdkview
