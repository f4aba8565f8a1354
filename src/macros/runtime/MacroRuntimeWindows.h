// The program's macro windows: the input window, the calendar and the run-time
// form, placed near the caret (or where the user saved them), shown modally
// through the dialog service, with the running insertion told around each so
// that the keyboard is the user's while a window waits and the target gets the
// focus back afterwards.
#pragma once

#include "macros/MacroFunctions.h"
#include "macros/MacroServices.h"
#include "macros/MacroWindows.h"

#include <QPoint>
#include <QRect>
#include <functional>

class QDialog;
class QWidget;

namespace vdkmacro {

class TMacroRuntimeWindows : public IMacroWindows, public IMacroDialogs {
public:
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    std::optional<QString> AskInput(const TInputWindowRequest& request) override;
    std::optional<TDateTime> AskDate(const TCalendarWindowRequest& request) override;
    std::optional<QStringList> AskForm(const TFormDefinition& form) override;

    // The caret of the target, in desktop pixels; unset: no caret known.
    std::function<QRect()> CaretRect;
    // The window the phrase goes to: each macro window is a dialog of it, which
    // window managers keep with it instead of giving it a screen of its own.
    // Unset or 0: none.
    std::function<quintptr()> TargetWindow;
    // The screens the windows are placed on; unset: Qt's screens.
    std::function<TPlacementScreens()> Screens;
    // Around every window: the keyboard goes to the user, and comes back with the
    // focus on the target.
    std::function<void()> OnWindowShow;
    std::function<void()> OnWindowHide;
    // The locale of the typed and shown dates; unset: the macro engine's.
    std::function<TMacroLocale()> Locale;

    // The input and calendar windows share one saved position; OnInputSettings
    // tells the configuration when it or the input window's stay-on-top choice changes.
    QPoint SavedPosition{kNoPosition, kNoPosition};
    bool InputStayOnTop = true;
    std::function<void(QPoint position, bool stayOnTop)> OnInputSettings;
    // The form's remembered position and stay-on-top choice; OnFormSettings tells the
    // configuration when they change.
    QPoint FormPosition{kNoPosition, kNoPosition};
    bool FormStayOnTop = true;
    std::function<void(QPoint position, bool stayOnTop)> OnFormSettings;

    // Where a window of that size goes: the saved point when it lies on the desktop, else near the caret.
    QPoint Place(QSize size, QPoint saved, bool& usedSaved) const;
    // False while a window cannot be shown (no screen, or one is open already).
    bool CanShow() const;

private:
    int Exec(QDialog* dialog);
    TPlacementScreens CurrentScreens() const;
    bool fOpen = false;
};

} // namespace vdkmacro
