// Folders opened as floating toolbars: each listed folder's content shown in a
// small window of its own that stays on the desktop, rebuilt when the folder
// changes, shown or hidden with the program's windows and by application, and
// its place kept across restarts in the desktop layout file "vdkdesktop.xml"
// (for a database phrase file, in its database).
#pragma once

#include "core/XMLConfigFile.h"
#include "data/DataObserver.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>

class TCustomVdkData;
class TCustomVdkFolder;
class TExMenuItem;
class TExPopupMenu;
class QMimeData;

namespace vdkdata {

// Where a new toolbar goes: below the lowest of the others, in the next column
// when the monitor has no room below. caption is the caption allowance, border
// the frame width; the rectangles are the open toolbars' windows.
QPoint NextFreeFloatPos(const QList<QRect>& toolbars, const QRect& primary, int caption, int border);

} // namespace vdkdata

class TFolderToolbars : public TDataObserver {
public:
    // Reads the layout file; a damaged one is kept aside and an empty layout used.
    explicit TFolderToolbars(const QString& desktopFile);
    ~TFolderToolbars() override;
    TFolderToolbars(const TFolderToolbars&) = delete;
    TFolderToolbars& operator=(const TFolderToolbars&) = delete;

    TXMLConfigFile& DesktopConfig() { return fDesktop; }

    // The current location of the phrase file a folder belongs to (its local
    // path, server, URL...); toolbars of files without one are not stored.
    std::function<QString(TCustomVdkData* file)> FileLocation;
    // The monitors (primary first); the screens unless a test gives its own.
    std::function<QList<QRect>()> Monitors;
    // The popup settings a new toolbar takes; set by the program.
    std::function<void(TExPopupMenu&)> ApplyPopupSettings;
    int DefaultCaptionLength = 96;
    int DefaultMaxItems = 20;

    // The root's toolbar events, each fired only when set.
    std::function<void(TCustomVdkFolder*)> OnToolRestricted;
    std::function<void(TCustomVdkFolder*, bool& canClose)> OnToolbarCanClose;
    std::function<void(TCustomVdkFolder*)> OnShowInAppClick;
    std::function<void(TCustomVdkFolder*)> OnHideInAppClick;
    std::function<void(TCustomVdkFolder*)> OnEditAppsClick;
    std::function<void(TCustomVdkFolder*)> OnEditPhraseClick;
    std::function<void(const QString&)> OnLog;
    // Something was dropped on a toolbar: on the row of Item, or on the
    // toolbar itself (null). Unset, the toolbar takes no drop.
    std::function<void(TCustomVdkFolder* toolbar, TCustomVdkData* item, const QMimeData* data,
                       Qt::DropAction& effect)>
        OnToolDrop;
    // A row dragged away: true when the handler started an outgoing drag of
    // the row's item. Unset or false, the row is dragged as a folder would be.
    std::function<bool(TCustomVdkData* item)> OnItemDragStart;

    // A folder's toolbar. Its place is kept in the layout file, or for a folder
    // of a database file in the database, for the file's current user.
    QString GetDesktopSection(TCustomVdkFolder* folder) const;
    void LoadToolbarState(TCustomVdkFolder* folder);
    void SetUserToolbarPos(TCustomVdkFolder* folder);
    // Writes the layout file; an error is logged and the toolbars stay as they are.
    void SaveDesktopFile();
    void CreateToolbar(TCustomVdkFolder* folder, int x, int y);
    void BuildToolbar(TCustomVdkFolder* folder);
    void RemoveToolbar(TCustomVdkFolder* folder);
    void CloseToolbar(TCustomVdkFolder* folder);
    TExPopupMenu* ToolPopup(TCustomVdkFolder* folder) const;
    // Every open toolbar's menu, as settings change.
    void ForEachToolPopup(const std::function<void(TExPopupMenu&)>& apply) const;

    // The list of toolbars.
    const QList<TCustomVdkFolder*>& Toolbars() const { return fToolbars; }
    void AddToolbar(TCustomVdkFolder* folder);
    void DeleteToolbar(TCustomVdkFolder* folder);
    bool ToolbarsVisible() const { return fToolbarsVisible; }
    void ShowFloatingPopups();
    void HideFloatingPopups();
    void HideFloatingSubPopups();
    void RemoveFloatingPopups();
    void UpdateToolbars(bool force);
    void UpdateToolbarStrings();
    void UpdateFloatsAppVisibility();
    bool IsToolPopup(quintptr handle) const;
    QPoint NextFreeFloatPos() const;
    // A phrase file finished loading: its folders' stored toolbars open again.
    void RestoreToolbars(TCustomVdkFolder* file);

    // TDataObserver: a folder going away takes its toolbar with it.
    void NodeFreed(TCustomVdkData* node) override;

private:
    // A file that keeps rows keeps its toolbars per user beside them, not in the layout file.
    bool LoadSharedToolbarState(TCustomVdkFolder* folder);
    void SaveSharedToolbarState(TCustomVdkFolder* folder);
    void ToolbarHide(TCustomVdkFolder* folder, int reason);
    void ToolbarMove(TCustomVdkFolder* folder);
    void RememberWindow(TCustomVdkFolder* folder);
    void SetTitleTexts(TExPopupMenu& menu) const;
    void log(const QString& text) const;
    QRect PrimaryMonitor() const;
    QRect DesktopRect() const;

    TXMLConfigFile fDesktop;
    QList<TCustomVdkFolder*> fToolbars;
    QHash<TCustomVdkFolder*, TExPopupMenu*> fMenus;
    bool fToolbarsVisible = true;
};
