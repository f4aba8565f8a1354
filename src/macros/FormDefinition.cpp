/*
 * Turns form commands into a list of fields and, later, the fields' states into the text each
 * command yields. AddControl parses a command's options, then sets the form's caption and width or
 * adds an entry that points to a new or an already matching field. InitialState gives a field its
 * starting state, and GetValueByPos maps a state back to text through the entry's own values.
 * Entry numbers and field numbers part once two commands share a field, so ControlOfEntry
 * translates between them.
 */
#include "macros/FormDefinition.h"

#include "core/Translator.h"
#include "macros/OptionScan.h"

namespace vdkmacro {

namespace {

// Index into FormKeywords and into the values and found lists of ParseFormOptions, so both orders
// must stay the same.
enum TFormKey { kText, kDef, kVals, kItems, kWidth, kHeight, kRequired, kSingle, kHidden, kReadOnly, kMaxChars, kHint, kLink, kKeyCount };

const QStringList& FormKeywords()
{
    // Each keyword carries its leading blank, so a hyphenated word such as "semi-hidden" is not
    // taken for -hidden.
    static const QStringList keys = {
        QStringLiteral(" -text"),     QStringLiteral(" -def"),      QStringLiteral(" -vals"),
        QStringLiteral(" -items"),    QStringLiteral(" -width"),    QStringLiteral(" -height"),
        QStringLiteral(" -required"), QStringLiteral(" -single"),   QStringLiteral(" -hidden"),
        QStringLiteral(" -readonly"), QStringLiteral(" -maxchars"), QStringLiteral(" -hint"),
        QStringLiteral(" -link")};
    return keys;
}

int IntOr(const QString& value, int fallback)
{
    int v = 0;
    return TextToInt(value, v) ? v : fallback;
}

// Whether a quoted value starts left of `at`: a keyword, its separating blank and a quote.
bool OpensQuoteBefore(const QString& t, qsizetype at)
{
    for (qsizetype q = 0; q < at; ++q)
        for (const QString& key : FormKeywords()) {
            const qsizetype open = q + key.size() + 1;
            if (open < at && t.at(open) == u'\''
                && QStringView(t).mid(q, key.size()).compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
    return false;
}

// Empty parts are dropped: "a||b" gives two items, and b has index 1.
QStringList SplitItems(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

// Scans from right to left, so a value ends where the option found before it began, and the text
// is cut there. With "-def a -def b", b is stored first and then replaced by a: the leftmost of
// repeated options counts. In "-text 'Use -def here'" the inner -def is passed over, and -text
// then takes the whole quoted value.
TFormOptions ParseFormOptions(const QString& params)
{
    const QStringList& keys = FormKeywords();
    QString t = QLatin1Char(' ') + params;
    QStringList values(kKeyCount);
    QList<bool> found(kKeyCount, false);
    qsizetype pending = -1; // the closing quote of a quoted value, while one is open
    for (qsizetype p = t.size(); p >= 1; --p) {
        const qsizetype at = p - 1;
        if (at >= t.size())
            continue;
        if (t.at(at) == u'\'') {
            if (pending < 0) {
                pending = at;
            } else if (at == pending - 1) {
                // Two quotes in a row stand for one.
                t.remove(pending, 1);
                pending = -1;
            }
            // An opening quote changes nothing here; the keyword to its left recognises it and
            // removes the pair.
            continue;
        }
        for (qsizetype k = 0; k < kKeyCount; ++k) {
            const QString& key = keys[k];
            if (at + key.size() > t.size() || QStringView(t).mid(at, key.size()).compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (pending >= 0) {
                const qsizetype open = at + key.size() + 1;
                if (open < pending && t.at(open) == u'\'') {
                    // The closing quote goes first; removing the opening one first would shift
                    // `pending` by one.
                    t.remove(pending, 1);
                    t.remove(open, 1);
                    pending = -1;
                } else if (OpensQuoteBefore(t, at)) {
                    continue; // inside a quoted value
                } else {
                    // No quoted value opens further left: the pending quote was an
                    // apostrophe ("Customer's name"), not the end of a quoted value.
                    pending = -1;
                }
            }
            values[k] = t.mid(at + key.size() + 1);
            found[k] = true;
            t.truncate(at);
            break;
        }
    }
    TFormOptions o;
    o.Text = TrimControl(values[kText]);
    o.Def = values[kDef];
    o.Vals = values[kVals];
    o.Items = values[kItems];
    o.Width = IntOr(values[kWidth], -1);
    o.Height = IntOr(values[kHeight], -1);
    o.MaxChars = IntOr(values[kMaxChars], -1);
    o.Hint = TrimControl(values[kHint]);
    o.Link = TrimControl(values[kLink]);
    o.Required = found[kRequired];
    o.Single = found[kSingle];
    o.Hidden = found[kHidden];
    o.ReadOnly = found[kReadOnly];
    return o;
}

// Labels that differ only in blanks or punctuation get the same name: "First name" and
// "Firstname:" both give ctrl_Firstname. Digits after a letter stay in place, so "Room 12" gives
// ctrl_Room12.
QString MakeControlName(const QString& text)
{
    QString name, leadingDigits;
    bool other = false;
    for (const QChar c : text) {
        if (!c.isLetterOrNumber())
            continue;
        if (!other && c.isDigit()) {
            leadingDigits += c;
            continue;
        }
        other = true;
        name += c;
    }
    return QStringLiteral("ctrl_") + name + leadingDigits;
}

void TFormDefinition::AddControl(TControlType type, const QString& params)
{
    TFormOptions o = ParseFormOptions(params);
    if (type == ctForm) {
        // A form command adds no entry, so it does not shift entry numbers. A width of 249 or less
        // leaves the earlier width as it is.
        fCaption = o.Text.left(64);
        if (o.Width > 249)
            fClientWidth = o.Width;
        return;
    }
    // Done before the search below, so a single-line memo can share the field of an edit box.
    if (type == ctMemo && o.Single)
        type = ctEdit;
    TEntry entry;
    entry.Params = o.Vals;
    QString label = o.Text.left(256);
    if (o.Required)
        label += QLatin1Char(' ') + Translator().TranslateStr(1691);
    const QString name = MakeControlName(label);
    // Labels and separators are never shared. A later command that finds its field keeps only its
    // own -vals text; the field's default, items and other options stay those of the first
    // command.
    if (type >= ctEdit) {
        for (qsizetype i = 0; i < fControls.size(); ++i) {
            if (fControls[i].Type == type && fControls[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
                entry.Control = int(i);
                fEntries.append(entry);
                return;
            }
        }
    }
    TFormControl c;
    c.Type = type;
    c.Name = name;
    c.Label = label;
    c.Required = o.Required;
    if (type == ctRadioGroup || type == ctComboBox)
        c.Items = SplitItems(o.Items);
    if (type == ctLabel && !o.Link.isEmpty()) {
        if (o.Text.isEmpty())
            o.Text = o.Link;
        entry.Params = o.Link;
    }
    c.Options = o;
    entry.Control = int(fControls.size());
    fControls.append(c);
    fEntries.append(entry);
}

int TFormDefinition::ControlOfEntry(int entry) const
{
    return entry >= 0 && entry < fEntries.size() ? fEntries[entry].Control : -1;
}

QString TFormDefinition::Caption() const
{
    return fCaption.isEmpty() ? Translator().TranslateStr(1690) : fCaption;
}

TFormControlState TFormDefinition::InitialState(int control) const
{
    TFormControlState s;
    const TFormControl& c = fControls.at(control);
    const TFormOptions& o = c.Options;
    const auto limited = [&o](const QString& text) { return o.MaxChars > 0 ? text.left(o.MaxChars) : text; };
    switch (c.Type) {
    case ctEdit: s.Text = limited(o.Def); break;
    case ctMemo: s.Text = o.Def; break;
    case ctCheckBox: s.Checked = o.Def.compare(u"true", Qt::CaseInsensitive) == 0; break;
    // A radio group's default is a zero-based item number, while a combo box's default is compared
    // with the item texts, including case.
    case ctRadioGroup: s.ItemIndex = IntOr(o.Def, -1); break;
    case ctComboBox:
        s.ItemIndex = int(c.Items.indexOf(o.Def));
        s.Text = o.ReadOnly ? (s.ItemIndex >= 0 ? c.Items[s.ItemIndex] : QString()) : limited(o.Def);
        break;
    default: break;
    }
    // With three items, a default of 3 or -5 ends up as -1.
    if (c.Type == ctRadioGroup && (s.ItemIndex < -1 || s.ItemIndex >= c.Items.size()))
        s.ItemIndex = -1;
    return s;
}

QString TFormDefinition::GetValueByPos(int entry, const QList<TFormControlState>& states) const
{
    const int control = ControlOfEntry(entry);
    if (control < 0 || control >= states.size())
        return {};
    const TFormControl& c = fControls.at(control);
    const TFormControlState& s = states.at(control);
    // The values come from the entry, not the field, so two commands that share a check box can
    // turn the same tick into different texts.
    const QStringList values = SplitItems(fEntries[entry].Params);
    const auto byIndex = [&values](int index) { return index >= 0 && index < values.size() ? values[index] : QString(); };
    switch (c.Type) {
    case ctEdit:
    case ctMemo: return s.Text;
    case ctCheckBox:
        // With more than two values the last two count: "a|b|c" gives b when checked and c when
        // not.
        if (values.size() >= 2)
            return s.Checked ? values[values.size() - 2] : values.last();
        if (values.size() == 1)
            return s.Checked ? values[0] : QString();
        return s.Checked ? QStringLiteral("yes") : QStringLiteral("no");
    case ctRadioGroup: return byIndex(s.ItemIndex);
    case ctComboBox: {
        const QString v = byIndex(s.ItemIndex);
        // An index of -1, or one past the end of the values, falls back to the text in the box.
        return v.isEmpty() ? s.Text : v;
    }
    default: return {};
    }
}

bool TFormDefinition::IsFilled(const TFormControl& control, const TFormControlState& state)
{
    switch (control.Type) {
    case ctEdit:
    case ctMemo:
    case ctComboBox: return !state.Text.isEmpty();
    case ctCheckBox: return state.Checked;
    // A radio group lands here too, so it counts as filled even with an ItemIndex of -1.
    default: return true;
    }
}

bool TFormDefinition::CheckRequired(const QList<TFormControlState>& states) const
{
    for (qsizetype i = 0; i < fControls.size() && i < states.size(); ++i)
        if (fControls[i].Required && !IsFilled(fControls[i], states[i]))
            return false;
    return true;
}

} // namespace vdkmacro
