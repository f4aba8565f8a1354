// What a phrase's form commands ask for, before any window exists: the
// options of each command, the fields they make (commands with the same label
// and kind share one field), and the text each answer becomes. The run-time
// form window is built from this and hands back the state of its fields.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vdkmacro {

enum TControlType : int {
    ctForm = -1,
    ctLabel = 0,
    ctSeparator = 1,
    ctEdit = 2,
    ctMemo = 3,
    ctCheckBox = 4,
    ctRadioGroup = 5,
    ctComboBox = 6,
};

// The options of one form command. Numbers are -1 when not given or not a number.
struct TFormOptions {
    QString Text, Def, Vals, Items, Hint, Link;
    int Width = -1, Height = -1, MaxChars = -1;
    bool Required = false, Single = false, Hidden = false, ReadOnly = false;
};

// Reads the options of one form command. A value in single quotes keeps option-like
// words ('Use -def here'); the quotes do not become part of it.
TFormOptions ParseFormOptions(const QString& params);

// "ctrl_" + the letters and digits of the text, leading digits moved to the end ("1. Name:" -> ctrl_Name1).
QString MakeControlName(const QString& text);

struct TFormControl {
    TControlType Type = ctLabel;
    QString Name;
    QString Label;        // the label text, with the required marker
    TFormOptions Options;
    QStringList Items;    // radio group and combo box
    bool Required = false;
};

// What the user left in a field.
struct TFormControlState {
    QString Text{};       // edit, memo (lines joined with CR LF), combo box
    bool Checked = false;
    int ItemIndex = -1;
};

class TFormDefinition {
public:
    // Adds one command's field (or, for ctForm, the form's own caption and width).
    void AddControl(TControlType type, const QString& params);

    int ControlCount() const { return int(fEntries.size()); }
    const QList<TFormControl>& Controls() const { return fControls; }
    // The field of entry i (several entries may share one).
    int ControlOfEntry(int entry) const;
    const QString& EntryParams(int entry) const { return fEntries.at(entry).Params; }

    QString Caption() const;
    int ClientWidth() const { return fClientWidth; } // -1: the form's own

    // The state a field starts with.
    TFormControlState InitialState(int control) const;
    // Entry i's answer from the states of all fields; empty outside the entries.
    QString GetValueByPos(int entry, const QList<TFormControlState>& states) const;
    // OK is allowed once every required field is filled.
    bool CheckRequired(const QList<TFormControlState>& states) const;
    static bool IsFilled(const TFormControl& control, const TFormControlState& state);

private:
    struct TEntry {
        int Control = -1;
        QString Params;   // the "-vals" text, or the link of a linked label
    };
    QList<TFormControl> fControls;
    QList<TEntry> fEntries;
    QString fCaption;
    int fClientWidth = -1;
};

} // namespace vdkmacro
