/*
 * Keeps the floating toolbars that show a folder's content in a popup menu of its own, and
 * remembers their places between runs. fToolbars lists the folders that have a toolbar and fMenus
 * holds their windows; a folder can be listed before its window is built. Place, size and
 * visibility travel through the folder's own fields: they are loaded into them, applied by
 * BuildToolbar, read back by RememberWindow and saved from there. A database file's folders are
 * saved through its row listener, the others in the desktop layout, where SetUserToolbarPos must
 * be followed by SaveDesktopFile. A folder must be reported to NodeFreed before it goes, because
 * the menus' handlers hold plain pointers to it.
 */
#include "data/FolderToolbars.h"

#include "controls/ExPopupMenu.h"
#include "core/Exception.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataTypes.h"
#include "data/NodeRowListener.h"
#include "data/PhraseFileSide.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"

#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace vdkdata {

// Puts a new toolbar under the lowest one, or at the top of a next column when less than 200
// pixels remain below. With a 1920x1080 monitor, caption 12 and border 4, a toolbar at (10, 20) of
// 200x300 gives (10, 333). If it were 900 high, y would be 933, and 1080 < 1133 leads to (215, 0).
QPoint NextFreeFloatPos(const QList<QRect>& toolbars, const QRect& primary, int caption, int border)
{
    int x = 0, y = 0, x2 = 0;
    for (const QRect& t : toolbars) {
        const int bottom = t.height() + t.top() + caption + 1;
        const int right = t.width() + t.left() + border + 1;
        if (y < bottom) {
            y = bottom;
            x = t.left();
        }
        // Remembers a right edge as the next column, provided that at least 100 pixels of the
        // monitor remain beside it. QRect::right() is the last pixel inside, hence the + 1.
        if (x < right && right < primary.right() + 1 - 100)
            x2 = right;
    }
    if (primary.bottom() + 1 < y + 200) {
        y = 0;
        x = x2;
    }
    // Also reached with an empty monitor rectangle, which contains no point.
    if (!primary.contains(QPoint(x, y)))
        return {0, 0};
    return {x, y};
}

} // namespace vdkdata

TFolderToolbars::TFolderToolbars(const QString& desktopFile)
    : fDesktop(desktopFile, TXMLConfigFile::DesktopHeader)
{
    // The default source of the monitor rectangles. The primary screen is put first because
    // PrimaryMonitor takes the first entry; the other screens follow without repeating it.
    Monitors = [] {
        QList<QRect> monitors;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            monitors << primary->geometry();
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary)
                monitors << s->geometry();
        return monitors;
    };
}

// OnHide is cleared before each delete, so that a menu closing on its way out cannot call
// ToolbarHide on an object that is being destroyed. The stored places are not touched, and the
// toolbars can be restored later.
TFolderToolbars::~TFolderToolbars()
{
    for (TExPopupMenu* menu : std::as_const(fMenus)) {
        menu->OnHide = nullptr;
        delete menu;
    }
}

void TFolderToolbars::log(const QString& text) const
{
    DebugLog().Add(text, true, TLogger::Popups);
    if (OnLog)
        OnLog(text);
}

QRect TFolderToolbars::PrimaryMonitor() const
{
    const QList<QRect> monitors = Monitors ? Monitors() : QList<QRect>();
    return monitors.isEmpty() ? QRect() : monitors.first();
}

// The rectangle around all monitors. Without monitors it is null and contains no point, so
// CreateToolbar then falls back to (0, 0).
QRect TFolderToolbars::DesktopRect() const
{
    QRect all;
    for (const QRect& r : Monitors ? Monitors() : QList<QRect>())
        all = all.united(r);
    return all;
}

// The path of a folder's entry in the layout file. The file's location goes in as an MD5 hash, so
// its characters cannot disturb the path, and a file with another location gets entries of its
// own. An empty result means that the folder has no place to be stored in, and callers then
// neither read nor write.
QString TFolderToolbars::GetDesktopSection(TCustomVdkFolder* folder) const
{
    TCustomVdkData* file = folder ? folder->ParentFile() : nullptr;
    if (!file || !FileLocation)
        return {};
    const QString location = FileLocation(file);
    if (location.isEmpty())
        return {};
    return QStringLiteral("desktop/file_%1/folder_%2").arg(vdk::MD5Hex(location)).arg(folder->ID());
}

namespace {

// A database file keeps its toolbars in the database, per user, never in the
// layout file: not even while its connection is closed.
bool InDatabaseFile(TCustomVdkFolder* folder)
{
    const TPhraseFileSide* file = folder->FileSide();
    return file && file->KeepsRows();
}

// Null both for a file that is not in a database and for a database file without a connection.
// Callers that must tell the two apart ask InDatabaseFile first.
INodeRowListener* DatabaseOf(TCustomVdkFolder* folder)
{
    return InDatabaseFile(folder) ? folder->FileSide()->RowListener() : nullptr;
}

} // namespace

// False when there is no connection or the read fails; the folder's fields then keep what they
// had, which for LoadToolbarState are the defaults. A successful read that finds no entry returns
// true and leaves the toolbar hidden.
bool TFolderToolbars::LoadSharedToolbarState(TCustomVdkFolder* folder)
{
    INodeRowListener* store = DatabaseOf(folder);
    if (!store)
        return false;
    bool found = false;
    TFloatPlace place;
    QString message;
    if (!store->LoadFloat(*folder, found, place, message)) {
        DebugLog().Add(QStringLiteral("Failed to load float settings: %1: %2").arg(folder->ID()).arg(message), true,
                       TLogger::Exceptions);
        return false;
    }
    folder->showToolbar = found;
    if (found) {
        folder->toolX = place.X;
        folder->toolY = place.Y;
        folder->toolW = place.Width;
        folder->toolH = place.Height;
    }
    return true;
}

// A visible toolbar is stored and a hidden one has its entry deleted, so an entry in the database
// means a toolbar to show. A missing connection is logged like a failed save.
void TFolderToolbars::SaveSharedToolbarState(TCustomVdkFolder* folder)
{
    INodeRowListener* store = DatabaseOf(folder);
    QString message;
    bool saved = false;
    if (!store)
        message = QStringLiteral("the database is not connected");
    else if (folder->showToolbar)
        saved = store->StoreFloat(*folder, {folder->toolX, folder->toolY, folder->toolW, folder->toolH}, message);
    else
        saved = store->DeleteFloat(*folder, message);
    if (!saved)
        DebugLog().Add(QStringLiteral("Failed to save float settings: %1: %2").arg(folder->ID()).arg(message), true,
                       TLogger::Exceptions);
}

// The defaults are set first because several paths leave early: no section, no stored entry or no
// database connection all mean a hidden toolbar of default size.
void TFolderToolbars::LoadToolbarState(TCustomVdkFolder* folder)
{
    folder->toolX = folder->toolY = 0;
    folder->toolW = DefaultCaptionLength;
    folder->toolH = DefaultMaxItems;
    folder->showToolbar = false;
    if (InDatabaseFile(folder)) {
        LoadSharedToolbarState(folder);
        return;
    }
    const QString section = GetDesktopSection(folder);
    if (section.isEmpty() || !fDesktop.PathExists(section))
        return;
    // A value that is missing or is not a number gives the default, so one damaged entry does not
    // spoil the others.
    const auto read = [&](const char* name, int def) {
        bool ok = false;
        const int v = fDesktop.SelectXPath(section + QLatin1Char('/') + QLatin1String(name)).toInt(&ok);
        return ok ? v : def;
    };
    folder->toolX = read("x", 0);
    folder->toolY = read("y", 0);
    folder->toolW = read("w", DefaultCaptionLength);
    folder->toolH = read("h", DefaultMaxItems);
    const QString visible = fDesktop.SelectXPath(section + QStringLiteral("/visible")).trimmed();
    // SetUserToolbarPos writes "-1"; "1" and "true" in any case are accepted as well.
    folder->showToolbar = visible == QLatin1String("-1") || visible.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                          || visible == QLatin1String("1");
}

// Saves the folder's fields as they are, not the window's state, so RememberWindow must run first
// when the window was moved. With showToolbar false the entry is removed instead. Errors of the
// layout are logged and go no further, so the toolbar action that led here can finish.
void TFolderToolbars::SetUserToolbarPos(TCustomVdkFolder* folder)
{
    if (InDatabaseFile(folder)) {
        SaveSharedToolbarState(folder);
        return;
    }
    try {
        const QString section = GetDesktopSection(folder);
        if (section.isEmpty())
            return;
        if (folder->showToolbar) {
            // Creates the nodes of the path that do not exist yet, before values are written under
            // them.
            fDesktop.ForceNodes(section);
            fDesktop.WriteValue(section, QStringLiteral("x"), QString::number(folder->toolX));
            fDesktop.WriteValue(section, QStringLiteral("y"), QString::number(folder->toolY));
            fDesktop.WriteValue(section, QStringLiteral("w"), QString::number(folder->toolW));
            fDesktop.WriteValue(section, QStringLiteral("h"), QString::number(folder->toolH));
            fDesktop.WriteValue(section, QStringLiteral("visible"), QStringLiteral("-1"));
        } else {
            // Splits the path into the parent and the folder's own node:
            // "desktop/file_ab/folder_7" becomes "desktop/file_ab" and "folder_7".
            const int slash = int(section.lastIndexOf(QLatin1Char('/')));
            fDesktop.DeleteNode(section.left(slash), section.mid(slash + 1));
        }
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Error in SetUserToolbarPos -> %1").arg(QString::fromUtf8(e.what())), true,
                       TLogger::Data);
    }
}

void TFolderToolbars::SaveDesktopFile()
{
    try {
        fDesktop.UpdateFile();
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Error saving the desktop layout: %1").arg(QString::fromUtf8(e.what())), true,
                       TLogger::Data);
    }
}

// Makes a toolbar of the folder at the given point, replacing the one it may have. The old window
// is taken out before BuildToolbar runs, so its collapsed state is not carried over and the new
// toolbar starts expanded.
void TFolderToolbars::CreateToolbar(TCustomVdkFolder* folder, int x, int y)
{
    if (!folder)
        return;
    if (TExPopupMenu* old = fMenus.take(folder)) {
        old->OnHide = nullptr;
        delete old;
    }
    // A point outside the desktop moves the toolbar to (0, 0) as a whole; the coordinates are not
    // corrected one by one.
    const bool inside = DesktopRect().contains(QPoint(x, y));
    folder->toolX = inside ? x : 0;
    folder->toolY = inside ? y : 0;
    // A size from an earlier toolbar of this folder is kept; only a missing or negative one is
    // replaced.
    if (folder->toolW <= 0)
        folder->toolW = DefaultCaptionLength;
    if (folder->toolH <= 0)
        folder->toolH = DefaultMaxItems;
    // Must be set before SetUserToolbarPos, which would otherwise delete the entry instead of
    // writing it.
    folder->showToolbar = true;
    BuildToolbar(folder);
    SetUserToolbarPos(folder);
    SaveDesktopFile();
    // The toolbar was made while all toolbars are hidden. If the folder turns out not to be
    // visible for the application when they are shown, ShowFloatingPopups uses this mark to tell
    // the owner once.
    if (!fToolbarsVisible && folder->AppVisibility())
        folder->toolFirstShow = true;
}

// Copies the window's place and size into the folder's fields, without saving them. The place is
// taken only from a window that is on screen; a hidden one leaves the last known place.
void TFolderToolbars::RememberWindow(TCustomVdkFolder* folder)
{
    TExPopupMenu* menu = fMenus.value(folder);
    if (!menu)
        return;
    if (menu->PopupVisible() && menu->Items()->WndHandle()) {
        folder->toolX = menu->Items()->Left();
        folder->toolY = menu->Items()->Top();
    }
    folder->toolW = menu->MaxCaptionLength();
    folder->toolH = menu->MaxItems;
}

// Shared by BuildToolbar and UpdateToolbarStrings, so that new translations reach open toolbars
// without building them again.
void TFolderToolbars::SetTitleTexts(TExPopupMenu& menu) const
{
    using namespace vdkpopup;
    menu.SetToolTitleMenuText(ttRevert, Translator().TranslateStr(2775));
    menu.SetToolTitleMenuText(ttCollapse, Translator().TranslateStr(2866));
    menu.SetToolTitleMenuText(ttResetSearch, Translator().TranslateStr(2867));
    menu.SetToolTitleMenuText(ttEdit, Translator().TranslateStr(2870));
    menu.SetToolTitleMenuText(ttEditApps, Translator().TranslateStr(2869));
}

// Builds the folder's window anew from its current content and fields, and lists the folder if it
// is not listed yet. Whether the old window was collapsed is carried over to the new one.
void TFolderToolbars::BuildToolbar(TCustomVdkFolder* folder)
{
    folder->needUpdate = false;
    bool collapsed = false;
    if (TExPopupMenu* old = fMenus.take(folder)) {
        if (old->PopupVisible())
            RememberWindow(folder);
        collapsed = old->Items()->Collapsed();
        // Without its handler the old menu cannot report this hide to ToolbarHide. It is deleted
        // through the event loop because the call may come from one of its own events.
        old->OnHide = nullptr;
        old->deleteLater();
        old->Hide(-1);
    }
    auto* menu = new TExPopupMenu;
    menu->setObjectName(QStringLiteral("ToolPopup"));
    menu->Monitors = Monitors;
    if (ApplyPopupSettings)
        ApplyPopupSettings(*menu);
    menu->ResizeHintH = Translator().TranslateStr(2241);
    menu->ResizeHintHmax = Translator().TranslateStr(2242);
    menu->ResizeHintV = Translator().TranslateStr(2243);
    menu->ResizeHintVmax = Translator().TranslateStr(2244);
    menu->CanResize = true;
    fMenus.insert(folder, menu);

    menu->OnDragStart = [this](TExPopupMenu*, TExMenuItem* item, int, int, TExPopupDragType& type) {
        // Folders leave a toolbar to become toolbars of their own; the owner
        // may carry a phrase's content out to another program.
        auto* node = item ? static_cast<TCustomVdkData*>(item->Data) : nullptr;
        // An item drag starts only when the owner's handler accepts the node; without a handler or
        // a node the drag counts as a folder drag.
        type = node && OnItemDragStart && OnItemDragStart(node) ? TExPopupDragType::pdtItem
                                                                : TExPopupDragType::pdtFolder;
    };
    menu->OnDragEnd = [this](TExPopupMenu*, TExMenuItem* item, int x, int y, TExPopupDragType& type) {
        if (type != TExPopupDragType::pdtFolder || !item)
            return;
        // The type is cleared for any item dragged as a folder, but only a node that is a folder
        // becomes a toolbar.
        type = TExPopupDragType::pdtNone;
        auto* node = static_cast<TCustomVdkData*>(item->Data);
        if (TCustomVdkFolder* f = node ? node->AsFolder() : nullptr)
            CreateToolbar(f, x, y);
    };
    menu->OnDrop = [this, folder](TExPopupMenu*, TExMenuItem* item, const QMimeData* data, Qt::KeyboardModifiers,
                                  QPoint, Qt::DropAction& effect) {
        // Without a handler the drop is declined, so the drag source does not take the data as
        // delivered.
        if (!OnToolDrop) {
            effect = Qt::IgnoreAction;
            return;
        }
        OnToolDrop(folder, item ? static_cast<TCustomVdkData*>(item->Data) : nullptr, data, effect);
    };
    menu->OnToolbarMove = [this, folder](TExMenuItem*) { ToolbarMove(folder); };
    // The text the quick search looks through besides the captions: a phrase's plain text or a
    // variable's value in decimal, such as "42". Other nodes give an empty text.
    menu->OnQuickSearch = [](TExPopupMenu*, TExMenuItem* item, QString& text) {
        auto* node = item ? static_cast<TCustomVdkData*>(item->Data) : nullptr;
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(node))
            text = phrase->PlainText();
        else if (auto* variable = dynamic_cast<TVdkVariable*>(node))
            text = QString::number(variable->Value());
        else
            text.clear();
    };
    menu->OnSubMenuPopup = [](TExPopupMenu*, TExMenuItem* item) {
        auto* node = item ? static_cast<TCustomVdkData*>(item->Data) : nullptr;
        TCustomVdkFolder* f = node ? node->AsFolder() : nullptr;
        // The count is tested because StaticItem(1) is the second static item and exists only when
        // there are at least two.
        if (f && !f->IsPhraseFile() && f->ShowInsertMenu() && item->StaticCount() > 1)
            item->StaticItem(1)->SetMenuText(Translator().TranslateStr(712));
    };

    folder->NewFolderMenu(menu->Items(), QString(), QString(), true);

    menu->SetToolbarMode(true);
    menu->ToolbarHint = folder->GetDataPath(QStringLiteral(" \u00BB "));
    // A toolbar stays open after a choice and when another window becomes active, unlike an
    // ordinary popup menu.
    menu->HideOnSelect = false;
    menu->HideOnDeactivate = false;
    menu->SetMaxCaptionLength(folder->toolW > 0 ? folder->toolW : DefaultCaptionLength);
    menu->MaxItems = folder->toolH > 0 ? folder->toolH : DefaultMaxItems;

    // Ties an owner's event to this folder. The returned handler refers to the member itself and
    // not to a copy, so an event assigned after the toolbar was built is called too.
    const auto fire = [folder](const std::function<void(TCustomVdkFolder*)>& event) {
        return [folder, &event](TExPopupMenu*) {
            if (event)
                event(folder);
        };
    };
    menu->OnShowInAppMenuClick = fire(OnShowInAppClick);
    menu->OnHideInAppMenuClick = fire(OnHideInAppClick);
    menu->OnEditAppsMenuClick = fire(OnEditAppsClick);
    menu->OnEditMenuClick = fire(OnEditPhraseClick);
    menu->OnHide = [this, folder](TExPopupMenu*, THideReason reason) { ToolbarHide(folder, reason); };
    // Without an owner's handler canClose keeps the value the menu gave it.
    menu->OnToolbarCanClose = [this, folder](TExMenuItem*, bool& canClose) {
        if (OnToolbarCanClose)
            OnToolbarCanClose(folder, canClose);
    };
    menu->ToolCaption = QStringLiteral("  ") + folder->Description();
    menu->Items()->SetCollapsed(collapsed);
    // A toolbar that may not be shown now is still built in full; ShowFloatingPopups or
    // UpdateFloatsAppVisibility opens it later.
    if (fToolbarsVisible && folder->AppVisibility())
        menu->Popup(folder->toolX, folder->toolY);
    SetTitleTexts(*menu);
    menu->SetToolTitleMenuVisible(vdkpopup::ttEdit, folder->CheckCanChange(false, false));
    menu->SetToolTitleMenuChecked(vdkpopup::ttEditApps, folder->AppsEnabled());
    AddToolbar(folder);
}

// Reason 2 ends the toolbar: it leaves the list, loses its window and its stored place. For other
// reasons the window only disappears for a while, so its place and size are noted for the next
// time.
void TFolderToolbars::ToolbarHide(TCustomVdkFolder* folder, int reason)
{
    if (reason == 2) {
        RemoveToolbar(folder);
        // Cleared before the save, since this is what makes SetUserToolbarPos remove the entry.
        folder->showToolbar = false;
        SetUserToolbarPos(folder);
        SaveDesktopFile();
        return;
    }
    RememberWindow(folder);
}

void TFolderToolbars::ToolbarMove(TCustomVdkFolder* folder)
{
    // The window's new place must be in the folder's fields first, because the save and the
    // repositioning below both read it from there.
    RememberWindow(folder);
    SetUserToolbarPos(folder);
    SaveDesktopFile();
    if (TExPopupMenu* menu = fMenus.value(folder); menu && fToolbarsVisible)
        menu->SetPopupPosition(QPoint(folder->toolX, folder->toolY));
}

// Takes the folder off the list and drops its window, but leaves showToolbar and the stored place
// to the caller. The folder is marked as modified only when there was a window.
void TFolderToolbars::RemoveToolbar(TCustomVdkFolder* folder)
{
    DeleteToolbar(folder);
    if (TExPopupMenu* menu = fMenus.take(folder)) {
        // With the handler still set, the Hide below could come back through ToolbarHide.
        menu->OnHide = nullptr;
        // The menu may be in the middle of its own hide: it goes once that returns.
        menu->Hide(-1);
        menu->deleteLater();
        folder->DoModified();
    }
}

// Ends a toolbar at the program's request, with the same lasting effect as a hide with reason 2:
// it will not be restored.
void TFolderToolbars::CloseToolbar(TCustomVdkFolder* folder)
{
    RemoveToolbar(folder);
    folder->showToolbar = false;
    SetUserToolbarPos(folder);
    SaveDesktopFile();
}

// The function given must not build or remove toolbars, because fMenus is being walked while it
// runs.
void TFolderToolbars::ForEachToolPopup(const std::function<void(TExPopupMenu&)>& apply) const
{
    for (TExPopupMenu* menu : std::as_const(fMenus))
        if (menu)
            apply(*menu);
}

TExPopupMenu* TFolderToolbars::ToolPopup(TCustomVdkFolder* folder) const
{
    return fMenus.value(folder);
}

// Only lists the folder, once; the window is made by BuildToolbar, or by the next UpdateToolbars,
// which finds that it is missing.
void TFolderToolbars::AddToolbar(TCustomVdkFolder* folder)
{
    if (!folder || fToolbars.contains(folder))
        return;
    log(QStringLiteral("AddToolbar: ") + folder->Description());
    fToolbars.append(folder);
}

// Only takes the folder off the list. The window stays in fMenus until the caller takes it out.
void TFolderToolbars::DeleteToolbar(TCustomVdkFolder* folder)
{
    if (!fToolbars.contains(folder))
        return;
    log(QStringLiteral("DeleteToolbar: ") + folder->Description());
    fToolbars.removeAll(folder);
}

// Opens the listed toolbars whose folders are visible for the current application; those already
// open are left where they are.
void TFolderToolbars::ShowFloatingPopups()
{
    log(QStringLiteral("ShowFloatingPopups"));
    fToolbarsVisible = true;
    for (TCustomVdkFolder* folder : std::as_const(fToolbars)) {
        TExPopupMenu* menu = fMenus.value(folder);
        if (!menu)
            continue;
        if (folder->AppVisibility()) {
            if (!menu->PopupVisible())
                menu->Popup(folder->toolX, folder->toolY);
        } else if (folder->toolFirstShow && OnToolRestricted) {
            // Cleared before the call, so the owner is told only once for each toolbar made while
            // they were hidden.
            folder->toolFirstShow = false;
            OnToolRestricted(folder);
        }
    }
}

// The windows and the list are kept, so ShowFloatingPopups can bring the toolbars back. With the
// flag off, toolbars built in the meantime stay closed.
void TFolderToolbars::HideFloatingPopups()
{
    log(QStringLiteral("HideFloatingPopups"));
    fToolbarsVisible = false;
    for (TCustomVdkFolder* folder : std::as_const(fToolbars))
        if (TExPopupMenu* menu = fMenus.value(folder))
            menu->Hide(3);
}

void TFolderToolbars::HideFloatingSubPopups()
{
    for (TExPopupMenu* menu : std::as_const(fMenus))
        menu->Hide(0);
}

// Ends all toolbars for good, their stored places included. It walks a copy, since each
// ToolbarHide takes its folder off fToolbars.
void TFolderToolbars::RemoveFloatingPopups()
{
    log(QStringLiteral("RemoveFloatingPopups"));
    const QList<TCustomVdkFolder*> list = fToolbars;
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        ToolbarHide(*it, 2);
}

// Builds the toolbars that are marked, that have no window yet or, with force, all of them. The
// copy keeps the walk independent of the list, which BuildToolbar can extend through AddToolbar.
void TFolderToolbars::UpdateToolbars(bool force)
{
    log(QStringLiteral("UpdateToolbars"));
    const QList<TCustomVdkFolder*> list = fToolbars;
    for (TCustomVdkFolder* folder : list)
        if (force || folder->needUpdate || !fMenus.contains(folder))
            BuildToolbar(folder);
}

void TFolderToolbars::UpdateToolbarStrings()
{
    for (TExPopupMenu* menu : std::as_const(fMenus))
        SetTitleTexts(*menu);
}

// Brings the toolbars in line with the current application: it sets which items show in each and
// opens or hides the windows themselves.
void TFolderToolbars::UpdateFloatsAppVisibility()
{
    std::function<void(TExMenuItem*)> showByApp = [&](TExMenuItem* level) {
        for (TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu()) {
            // Items without a phrase node, such as those the menu adds itself, keep their
            // visibility and are not searched further down.
            auto* data = dynamic_cast<TVdkData*>(static_cast<TCustomVdkData*>(c->Data));
            if (!data)
                continue;
            c->SetItemVisible(data->AppVisibility());
            showByApp(c);
        }
    };
    for (TCustomVdkFolder* folder : std::as_const(fToolbars)) {
        TExPopupMenu* menu = fMenus.value(folder);
        if (!menu)
            continue;
        if (folder->AppVisibility()) {
            // The update bracket lets the menu take all changes together. The filters are reset
            // first, so that the visibility set next is not mixed with an earlier search.
            menu->BeginUpdate();
            menu->ResetAllFilters();
            showByApp(menu->Items());
            menu->EndUpdate();
            menu->SetToolTitleMenuText(vdkpopup::ttEditApps, Translator().TranslateStr(2869));
            if (!menu->PopupVisible() && fToolbarsVisible)
                menu->Popup(folder->toolX, folder->toolY);
        } else {
            menu->Hide(3);
        }
    }
}

// Zero is excluded because a menu whose window does not exist yet may have no handle, and would
// then match.
bool TFolderToolbars::IsToolPopup(quintptr handle) const
{
    for (TExPopupMenu* menu : std::as_const(fMenus))
        if (handle != 0 && menu->Items()->WndHandle() == handle)
            return true;
    return false;
}

QPoint TFolderToolbars::NextFreeFloatPos() const
{
    QList<QRect> windows;
    for (TCustomVdkFolder* folder : fToolbars) {
        TExPopupMenu* menu = fMenus.value(folder);
        // A toolbar without a window gets QSize(), which is -1 by -1. With caption 12 and border 4
        // it then reaches just 12 pixels below and 4 to the right of its stored place.
        const QSize size = menu ? QSize(menu->Items()->Width(), menu->Items()->Height()) : QSize();
        windows << QRect(QPoint(folder->toolX, folder->toolY), size);
    }
    // Our toolbars draw their own caption inside the window.
    return vdkdata::NextFreeFloatPos(windows, PrimaryMonitor(), 12, 4);
}

// Loads the stored state of every folder below the file, lists those with a toolbar and builds
// their windows at the end. The file itself gets none.
void TFolderToolbars::RestoreToolbars(TCustomVdkFolder* file)
{
    if (!file)
        return;
    // Parents first, siblings in order; a stack of its own, for trees of any depth.
    std::vector<TCustomVdkFolder*> stack;
    const auto pushSubfolders = [&stack](TCustomVdkFolder* folder) {
        // Pushed from last to first, so that the first subfolder is popped first; its own
        // subfolders then go on top of its later siblings.
        for (int i = folder->Count() - 1; i >= 0; --i)
            if (TCustomVdkFolder* sub = folder->Child(i)->AsFolder())
                stack.push_back(sub);
    };
    pushSubfolders(file);
    while (!stack.empty()) {
        TCustomVdkFolder* folder = stack.back();
        stack.pop_back();
        LoadToolbarState(folder);
        if (folder->showToolbar) {
            // Makes UpdateToolbars build the toolbar again even when the folder already has a
            // window, so that the loaded place and size take effect.
            folder->needUpdate = true;
            AddToolbar(folder);
        }
        pushSubfolders(folder);
    }
    UpdateToolbars(false);
}

// Must be called while the folder is still whole, because saving and logging read its fields, its
// file and its description. A node without a toolbar is merely compared by address and ignored.
void TFolderToolbars::NodeFreed(TCustomVdkData* node)
{
    TCustomVdkFolder* folder = nullptr;
    for (TCustomVdkFolder* f : std::as_const(fToolbars))
        if (f == node)
            folder = f;
    if (!folder)
        return;
    // A folder the user deleted loses its stored place; one freed because its
    // file closes keeps it, to open again when the file is loaded anew.
    if (!folder->showToolbar) {
        SetUserToolbarPos(folder);
        SaveDesktopFile();
    }
    DeleteToolbar(folder);
    if (TExPopupMenu* menu = fMenus.take(folder)) {
        // The menu's other handlers still hold the folder's pointer, so the window is unhooked and
        // hidden now, and deleted once control is back in the event loop.
        menu->OnHide = nullptr;
        menu->Hide(-1);
        menu->deleteLater();
    }
}
