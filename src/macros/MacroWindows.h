// The windows a running macro asks the user with: the input window, the
// calendar and the run-time form. The macro language stays headless and asks
// through this seam; the program shows Qt windows, tests answer from a script.
#pragma once

#include "core/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vdkmacro {

class TFormDefinition;

struct TInputWindowRequest {
    QString Caption{};    // the prompt, never empty
    QString Default{};
    bool Single = false;  // one line: typed and pasted line breaks disappear
};

struct TCalendarWindowRequest {
    QString Caption{};
    TDateTime Date = 0;
    bool ShowManual = false; // a field for typing the date
};

class IMacroWindows {
public:
    virtual ~IMacroWindows() = default;
    // The typed answer (line breaks as CR LF); nullopt when cancelled or not shown.
    virtual std::optional<QString> AskInput(const TInputWindowRequest& request) = 0;
    // The chosen date; nullopt when cancelled or not shown.
    virtual std::optional<TDateTime> AskDate(const TCalendarWindowRequest& request) = 0;
    // Per entry of the form its value; nullopt when cancelled or not shown.
    virtual std::optional<QStringList> AskForm(const TFormDefinition& form) = 0;
};

} // namespace vdkmacro
