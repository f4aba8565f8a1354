// The rules every macro parameter dialog shares, as plain functions: reading
// options out of an existing parameter text, escaping what the user typed so
// that the written macro means it, and stacking controls top to bottom.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vdkmacro {

// How one option's value is taken.
enum class TOptionValue {
    Trimmed, // behind the keyword and one separator, control characters trimmed; cut at the keyword
    Raw,     // behind the keyword and one separator, unchanged; cut at the character in front of it
    Flag,    // the keyword alone; cut at the keyword
};

struct TDialogOption {
    QString Keyword; // lower case; a leading or trailing blank takes part in the comparison
    TOptionValue Value = TOptionValue::Trimmed;
};

struct TDialogOptionsRead {
    QString Rest;       // the text in front of the first option
    QStringList Values; // per keyword; the leftmost occurrence's value
    QList<bool> Found;

    bool Has(int k) const { return Found.value(k); }
    const QString& Value(int k) const { return Values[k]; }
};

// Reads options from the end of `text` to its start. Keywords inside nested
// macros ("{#" ... "}") are passed over; `skipInsideMacro` also passes over
// positions that an unclosed "{#" in front of them encloses. A keyword whose
// last character is a blank takes its value right behind it. With
// `singleQuotes`, a value in single quotes keeps the option words inside it and
// loses the quotes, as the run-time form reads it.
TDialogOptionsRead ReadDialogOptions(const QString& text, const QList<TDialogOption>& options,
                                     bool skipInsideMacro = false, bool singleQuotes = false);

// The option words of the run-time form, each with its leading blank.
extern const QStringList FormOptionKeywords;
// A form element's value, in single quotes when the run-time form would
// otherwise read an option word or a quote inside it as the end of the value.
QString QuoteFormValue(const QString& value);

// The value as a whole number, or `fallback`.
int OptionNumber(const QString& value, int fallback);

// What the user typed, made safe to stand in a macro's parameter text: nested
// macros the user wrote stay macros, while a "}" that closes nothing and a "{#"
// that is never closed are escaped the way the expansion reads them back as
// plain characters.
QString EscapeMacroValue(const QString& value);
// The reverse, for filling a control from a parameter text; texts written
// before values were escaped read unchanged.
QString UnescapeMacroValue(const QString& value);

// The kinds of rows of a macro dialog, for the gaps between them.
struct TStackRow {
    enum TRole { Tip, Label, Field, Buttons };
};

// The gap below a row, at 96 dots per inch scaled by `scale`: a tip 18, a
// label 6 (it belongs to the field below), a field 12; 12 below the buttons
// to the window's edge.
int RowGap(TStackRow::TRole role, double scale);

} // namespace vdkmacro
