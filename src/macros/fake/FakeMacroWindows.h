// Macro windows that answer from a script and record what they were asked.
// An empty script answers as a cancelled window.
#pragma once

#include "macros/FormDefinition.h"
#include "macros/MacroWindows.h"

#include <QList>
#include <functional>

namespace vdkmacro {

class TFakeMacroWindows : public IMacroWindows {
public:
    QList<std::optional<QString>> Inputs;
    QList<std::optional<TDateTime>> Dates;
    QList<std::optional<QStringList>> Forms;
    QList<TInputWindowRequest> AskedInput;
    QList<TCalendarWindowRequest> AskedDate;
    QList<TFormDefinition> AskedForm;
    // Called as each window would show; tests look at the world from there.
    std::function<void()> OnAsk;

    std::optional<QString> AskInput(const TInputWindowRequest& r) override
    {
        AskedInput.append(r);
        if (OnAsk)
            OnAsk();
        return Inputs.isEmpty() ? std::nullopt : Inputs.takeFirst();
    }
    std::optional<TDateTime> AskDate(const TCalendarWindowRequest& r) override
    {
        AskedDate.append(r);
        if (OnAsk)
            OnAsk();
        return Dates.isEmpty() ? std::nullopt : Dates.takeFirst();
    }
    std::optional<QStringList> AskForm(const TFormDefinition& f) override
    {
        AskedForm.append(f);
        if (OnAsk)
            OnAsk();
        return Forms.isEmpty() ? std::nullopt : Forms.takeFirst();
    }
};

} // namespace vdkmacro
