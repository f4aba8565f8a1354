/*
 * Gives the macro dialogs a default view of the desktop and of command results, and hands out the
 * one host in use. A host set through SetMacroDialogHost takes the place of the static default in
 * later calls of MacroDialogHost. The pointer is kept without ownership, so the host must stay
 * alive until it is replaced.
 */
#include "macros/dialogs/MacroDialogHost.h"

#include "macros/MacroEngine.h"
#include "platform/DesktopWindows.h"
#include "platform/SyntheticInput.h"

namespace vdkmacro {

QStringList TMacroDialogHost::WindowTitles()
{
    QStringList titles;
    vdk::TDesktopWindows* desktop = vdk::DesktopWindows();
    if (!desktop)
        return titles;
    for (vdk::TWindowId window : desktop->Stacking()) {
        const QString title = desktop->WindowTitle(window);
        if (!title.isEmpty() && !titles.contains(title))
            titles.append(title);
    }
    return titles;
}

QList<QPair<QString, QString>> TMacroDialogHost::KeyboardLayouts()
{
    QList<QPair<QString, QString>> layouts;
    vdk::TDesktopWindows* desktop = vdk::DesktopWindows();
    if (!desktop)
        return layouts;
    // A group whose layout comes back as zero is left out of the list.
    for (const QString& group : desktop->KeyboardGroupNames())
        if (const quint32 layout = vdk::KeyboardLayoutOfGroup(group))
            layouts.append({vdk::LayoutToText(layout), group});
    return layouts;
}

QString TMacroDialogHost::Preview(const QString& command, const QString& params)
{
    // A previewing engine of its own, so that previews leave no state behind in the program's.
    TMacroEngine engine(TMacroServices::System());
    engine.SetSystem(MacroEngine().System());
    // Refusal and a nonzero last error both give an empty text, so a caller cannot tell failure
    // from an empty result.
    if (!engine.ExecuteMacroCommand(command + QLatin1Char(' ') + params) || engine.GetLastMacroError() != 0)
        return {};
    return engine.GetLastMacroResult();
}

namespace {
TMacroDialogHost*& Current()
{
    static TMacroDialogHost* host = nullptr;
    return host;
}
} // namespace

TMacroDialogHost& MacroDialogHost()
{
    static TMacroDialogHost fallback;
    return Current() ? *Current() : fallback;
}

TMacroDialogHost* SetMacroDialogHost(TMacroDialogHost* host)
{
    TMacroDialogHost* before = Current();
    Current() = host;
    return before;
}

} // namespace vdkmacro
