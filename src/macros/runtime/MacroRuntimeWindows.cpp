/*
 * Shows the macro windows one at a time and hands back the answer, or nothing when the user
 * cancels or no window can be shown. AskInput, AskDate and AskForm each fill a dialog, place it by
 * the caret or the saved position, and run it through Exec. Afterwards they copy the window
 * settings back into members and pass them to a callback, also after a cancel. fOpen marks the
 * span in which a second window is refused.
 */
#include "macros/runtime/MacroRuntimeWindows.h"

#include "controls/DialogFlags.h"
#include "controls/DialogService.h"
#include "controls/FormTranslator.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "macros/runtime/CalendarDialog.h"
#include "macros/runtime/Formular.h"
#include "macros/runtime/InputForm.h"
#include "platform/DesktopWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace vdkmacro {

namespace {

// The window manager may refuse a window that a background program raises; the
// platform layer asks for it the way a pager does.
void TakeFocus(QWidget* window)
{
    window->raise();
    window->activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (vdk::TDesktopWindows* desktop = vdk::DesktopWindows()) {
        const vdk::TWindowId id = window->winId();
        if (desktop->ActiveWindow() != id)
            desktop->Activate(id);
    }
}

void FocusWhenShown(QDialog* dialog)
{
    // ExecDialog blocks, so the call is queued for the event loop that runs inside it. With the
    // dialog as context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] { TakeFocus(dialog); });
}

} // namespace

TPlacementScreens TMacroRuntimeWindows::CurrentScreens() const
{
    if (Screens)
        return Screens();
    TPlacementScreens s;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Two screens of 1920 by 1080 side by side give a desktop of 3840 by 1080.
        s.Desktop = s.Desktop.united(screen->geometry());
        s.Monitors.append(screen->geometry());
        s.WorkAreas.append(screen->availableGeometry());
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        s.PrimaryWorkArea = primary->availableGeometry();
    // Style metrics need a QApplication; without one the title bar and frame heights keep their
    // defaults.
    if (QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s.CaptionHeight = app->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        s.FrameHeight = app->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    return s;
}

// With a size of 400 by 300, a title bar of 30 and a frame of 2, room is sought for 404 by 334.
// Without a CaretRect hook the caret is an empty rectangle. The callers tick the save-position box
// from usedSaved.
QPoint TMacroRuntimeWindows::Place(QSize size, QPoint saved, bool& usedSaved) const
{
    const QRect caret = CaretRect ? CaretRect() : QRect();
    const TPlacementScreens screens = CurrentScreens();
    // The rule places the whole window; the window manager adds its title bar and
    // frame around our size, which must fit on the screen too (the form's buttons
    // sit at its bottom).
    const QSize outer(size.width() + 2 * screens.FrameHeight,
                      size.height() + screens.CaptionHeight + 2 * screens.FrameHeight);
    return PlaceNearCaret(outer.width(), outer.height(), saved.x(), saved.y(), caret, screens, usedSaved);
}

bool TMacroRuntimeWindows::CanShow() const
{
    return !fOpen && qobject_cast<QApplication*>(QCoreApplication::instance())
        && !QGuiApplication::screens().isEmpty();
}

int TMacroRuntimeWindows::Exec(QDialog* dialog)
{
    fOpen = true;
    if (OnWindowShow)
        OnWindowShow();
    // Runs on every way out from here on, exceptions included. Locals die in reverse order, so the
    // transient parent is cleared first, then the wrapper is deleted, and last fOpen falls and
    // OnWindowHide is called.
    struct TAfter {
        TMacroRuntimeWindows& self;
        ~TAfter()
        {
            self.fOpen = false;
            if (self.OnWindowHide)
                self.OnWindowHide();
        }
    } after{*this};
    // The user's stay-on-top box decides, not the dialog service.
    dialog->setProperty(vdkdlg::kOwnStayOnTop, true);
    std::unique_ptr<QWindow> owner;
    const quintptr target = TargetWindow ? TargetWindow() : 0;
    if (target && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Forces the native window into being; until then windowHandle() may be null.
        dialog->winId();
        owner.reset(QWindow::fromWinId(WId(target)));
        if (owner && dialog->windowHandle())
            dialog->windowHandle()->setTransientParent(owner.get());
    }
    // The dialog belongs to the caller and outlives owner, so it must let go of the wrapper before
    // that is deleted.
    const auto unowned = qScopeGuard([&] {
        if (owner && dialog->windowHandle())
            dialog->windowHandle()->setTransientParent(nullptr);
    });
    FocusWhenShown(dialog);
    return DialogService().ExecDialog(dialog);
}

int TMacroRuntimeWindows::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    // The engine releases the keyboard around the box itself; only one macro
    // window at a time, as for the others.
    if (!CanShow())
        return idCancel;
    // This path does not go through Exec, so OnWindowShow and OnWindowHide are not called.
    fOpen = true;
    const int answer = DialogService().MessageBox(nullptr, text, caption, flags);
    fOpen = false;
    return answer;
}

std::optional<QString> TMacroRuntimeWindows::AskInput(const TInputWindowRequest& request)
{
    if (!CanShow()) {
        DebugLog().Add(QStringLiteral("Input window cannot be shown"), false, TLogger::General);
        return std::nullopt;
    }
    TInputForm form;
    TranslateForm(&form);
    form.SetPrompt(request.Caption);
    form.SetMode(request.Single);
    // Set after SetMode, so that a default with line breaks is flattened in single-line mode.
    form.InputMemo->setPlainText(request.Default);
    form.SetStayOnTop(InputStayOnTop);
    bool usedSaved = false;
    // Placed only now, as SetPrompt and SetMode change the window's height.
    form.move(Place(form.size(), SavedPosition, usedSaved));
    form.SavePosCheck->setChecked(usedSaved);
    const int result = Exec(&form);
    // Read before the result is tested, so a cancelled window still stores its settings. An
    // unticked box erases the saved position.
    InputStayOnTop = form.StayOnTop();
    SavedPosition = form.SavePosCheck->isChecked() ? form.pos() : QPoint(kNoPosition, kNoPosition);
    if (OnInputSettings)
        OnInputSettings(SavedPosition, InputStayOnTop);
    if (result != vdkdlg::mrOk)
        return std::nullopt;
    return form.Answer();
}

std::optional<TDateTime> TMacroRuntimeWindows::AskDate(const TCalendarWindowRequest& request)
{
    if (!CanShow()) {
        DebugLog().Add(QStringLiteral("Calendar window cannot be shown"), false, TLogger::General);
        return std::nullopt;
    }
    TCalendarDialog dialog(Locale ? Locale() : MacroEngine().Locale());
    TranslateForm(&dialog);
    dialog.setWindowTitle(request.Caption);
    dialog.SetSelectedDate(request.Date);
    dialog.SetShowManual(request.ShowManual);
    bool usedSaved = false;
    dialog.move(Place(dialog.size(), SavedPosition, usedSaved));
    dialog.SavePosCheck->setChecked(usedSaved);
    const int result = Exec(&dialog);
    // Unlike the input window, an unticked box keeps the position saved before.
    if (dialog.SavePosCheck->isChecked())
        SavedPosition = dialog.pos();
    // The position is shared with the input window. The calendar has no stay-on-top box, so that
    // setting is passed on unchanged.
    if (OnInputSettings)
        OnInputSettings(SavedPosition, InputStayOnTop);
    if (result != vdkdlg::mrOk)
        return std::nullopt;
    return dialog.SelectedDate();
}

std::optional<QStringList> TMacroRuntimeWindows::AskForm(const TFormDefinition& definition)
{
    if (!CanShow()) {
        DebugLog().Add(QStringLiteral("Form cannot be shown"), false, TLogger::General);
        return std::nullopt;
    }
    const TPlacementScreens screens = CurrentScreens();
    const QRect primary = screens.PrimaryWorkArea.isEmpty() ? screens.Desktop : screens.PrimaryWorkArea;
    // A work area 1040 high allows 895 for the fields; one of 200 would leave 55, so the floor of
    // 120 applies.
    const int maxClient = qMax(120, primary.height() - 25 - 120);
    TFormular form(definition, maxClient);
    TranslateForm(&form);
    form.setWindowTitle(definition.Caption());
    form.SetStayOnTop(FormStayOnTop);
    bool usedSaved = false;
    form.move(Place(form.size(), FormPosition, usedSaved));
    form.SavePosCheck->setChecked(usedSaved);
    const int result = Exec(&form);
    FormStayOnTop = form.StayOnTop();
    // Forms keep a position of their own, apart from the one the input and calendar windows share.
    FormPosition = form.SavePosCheck->isChecked() ? form.pos() : QPoint(kNoPosition, kNoPosition);
    if (OnFormSettings)
        OnFormSettings(FormPosition, FormStayOnTop);
    if (result != vdkdlg::mrOk)
        return std::nullopt;
    return form.Values();
}

} // namespace vdkmacro
