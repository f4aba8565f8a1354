// What every node asks of the library root: the current user, the views,
// the trigger registries, bulk-update brackets and the root's events. The
// library root implements it; nodes find it through their ParentMainFile.
#pragma once

#include "core/HotkeyCode.h"

#include <QList>
#include <QString>
#include <functional>

class TCustomVdkData;
class TVdkData;
class TExMenuItem;
class TDataObserver;

// The root's events that the nodes fire, each only when set.
struct TDataEvents {
    std::function<void(TCustomVdkData* node)> OnDataUpdated;
    std::function<void(TCustomVdkData* node)> OnDeleteNode;
    std::function<void(TCustomVdkData* node)> OnFreeData;
    std::function<void(TExMenuItem* item, TCustomVdkData* node)> OnPopupItemClick;
    std::function<void(TExMenuItem* item, TCustomVdkData* node, Qt::KeyboardModifiers shift, int x, int y)>
        OnPopupItemRightClick;
    // A phrase's popup hint is built; the handler may change it.
    std::function<void(TCustomVdkData* node, QString& hint)> OnPopupItemHint;
    // Error numbers of 0 or below are plain data lines.
    std::function<void(const QString& message, int errNum)> OnLog;
};

class TVdkRootServices {
public:
    virtual ~TVdkRootServices() = default;

    virtual QString UserName() const = 0;
    virtual QString WorkDomain() const = 0;
    virtual QString UserGroups() const = 0; // comma-separated

    // Each answers whether the node was entered.
    virtual bool RegisterAutotext(const QString& autotext, TVdkData* node) = 0;
    virtual void UnRegisterAutotext(const QString& autotext, TVdkData* node) = 0;
    virtual bool RegisterRegExp(const QString& pattern, TVdkData* node) = 0;
    virtual void UnRegisterRegExp(const QString& pattern, TVdkData* node) = 0;
    virtual bool RegisterHotkey(TExShortcut hotkey, TVdkData* node) = 0;
    virtual void UnRegisterHotkey(TExShortcut hotkey, TVdkData* node) = 0;

    // A file about to load tells how many nodes it holds, so that the
    // registries make room once instead of growing step by step.
    virtual void PlanTriggers(size_t) {}
    // Whether a phrase file's element may become a node here; a tree built
    // away from the library (the start-up read-ahead) makes no file objects.
    virtual bool AcceptsFileNodes() { return true; }
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual bool Updating() const = 0;
    virtual bool ToolbarsVisible() const = 0;

    TDataEvents& Events() { return fEvents; }
    const QList<TDataObserver*>& Observers() const { return fObservers; }
    void AddObserver(TDataObserver* observer);
    void RemoveObserver(TDataObserver* observer);

private:
    TDataEvents fEvents;
    QList<TDataObserver*> fObservers;
};

// One BeginUpdate/EndUpdate bracket; a null root does nothing.
class TRootUpdate {
public:
    explicit TRootUpdate(TVdkRootServices* root) : fRoot(root) { if (fRoot) fRoot->BeginUpdate(); }
    ~TRootUpdate() { if (fRoot) fRoot->EndUpdate(); }
    TRootUpdate(const TRootUpdate&) = delete;
    TRootUpdate& operator=(const TRootUpdate&) = delete;

private:
    TVdkRootServices* fRoot;
};

namespace vdkdata {

// The logged-on user as the rights checks know him: login name, workgroup
// or domain, and his groups (comma-separated). The library root asks once.
struct TUserIdentity {
    QString UserName, WorkDomain, UserGroups;
};
TUserIdentity CurrentUserIdentity();

} // namespace vdkdata
