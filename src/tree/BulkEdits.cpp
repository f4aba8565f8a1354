/*
 * Applies text edits to one field of many tree nodes at once. BuildMenu makes a submenu per field
 * whose actions call the Do methods; these ask for their input, let Confirm settle the go-ahead
 * and the recursion, gather nodes with CollectTargets and hand Run a function for one node, often
 * EditField around one of the plain string helpers. Run does the looping, counts changed and
 * refused nodes, stops on a cancel and reports at the end.
 */
#include "tree/BulkEdits.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/GenAtextDlg.h"
#include "controls/RemPhDlg.h"
#include "controls/StdSpinEdit.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QStringList>

namespace vdkbulk {

// Mode 0 trims both ends, 1 the start, 2 the end; another value changes nothing. Characters up to
// code 32 go, so tabs and line breaks too, but a no-break space stays. Mode 1 turns "  a " into "a
// ".
QString TrimByMode(const QString& text, int mode)
{
    qsizetype start = 0, end = text.size();
    if (mode == 0 || mode == 1)
        while (start < end && text[start].unicode() <= u' ')
            ++start;
    if (mode == 0 || mode == 2)
        while (end > start && text[end - 1].unicode() <= u' ')
            --end;
    return text.mid(start, end - start);
}

QString ChangeCase(const QString& text, bool upper, bool first)
{
    if (!first)
        return upper ? text.toUpper() : text.toLower();
    if (text.isEmpty())
        return text;
    // A surrogate pair is one character.
    const qsizetype len = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    const QString head = text.left(len);
    // The rest of the text keeps its case: "hELLO" becomes "HELLO". The result can be longer than
    // the text, as Qt turns a leading sharp s into "SS".
    return (upper ? head.toUpper() : head.toLower()) + text.mid(len);
}

QString InsertText(const QString& value, const QString& text, int position)
{
    return position == 1 ? text + value : value + text;
}

// The two ends treat short text differently: with count 5, "abc" becomes empty when cut from the
// front (position 1) but comes back unchanged when cut from the end.
QString DeleteChars(const QString& value, int count, int position)
{
    if (count <= 0)
        return value;
    if (position == 1)
        return value.mid(count);
    if (value.size() < count)
        return value;
    return value.left(value.size() - count);
}

// Autotext holds alternatives separated by "|", and edit sees them one at a time: removing the
// first character from "abc|xy" gives "bc|y". For empty autotext edit isn't called at all.
QString EditAlternatives(const QString& autotext, const std::function<QString(const QString&)>& edit)
{
    if (autotext.isEmpty())
        return autotext;
    QStringList list = autotext.split(u'|');
    for (QString& alternative : list)
        alternative = edit(alternative);
    return list.join(u'|');
}

QString BuildAbbreviation(const QString& source, const QString& old, int prefixLen, int suffixLen, int mode,
                          bool append, bool multiOld)
{
    const QString result = vdkctl::GenerateAbbreviation(source, prefixLen, mode == 0, suffixLen);
    if (!append)
        return result;
    // Appending "x" to "a|b" gives "ax|bx". Empty autotext is handled apart, since
    // EditAlternatives would return it empty and lose the result.
    if (multiOld)
        return old.isEmpty() ? result : EditAlternatives(old, [&](const QString& a) { return a + result; });
    return old + result;
}

// Both bounds count as inside. For autotext one fitting alternative is enough: "ab|abcdef" with 5
// to 10 matches through its second part. Empty autotext fits when from is 0 or less.
bool LengthInRange(const QString& value, bool autotext, int from, int to)
{
    if (!autotext)
        return value.size() >= from && value.size() <= to;
    if (value.isEmpty())
        return from <= 0;
    for (const QString& alternative : value.split(u'|'))
        if (alternative.size() >= from && alternative.size() <= to)
            return true;
    return false;
}

// Flattens the selection into a list that is complete before an edit starts, so deleting nodes
// later doesn't disturb the walk. Take a selected folder A holding phrase p and subfolder B with
// phrase q, and folders on: without recurse the result is p, B, A; with recurse it is p, q, B, A.
QList<TCustomVdkData*> CollectTargets(const QList<TCustomVdkData*>& selected, bool recurse, bool folders)
{
    QList<TCustomVdkData*> out;
    QSet<TCustomVdkData*> seen;
    const QSet<TCustomVdkData*> chosen(selected.begin(), selected.end());
    std::function<void(TCustomVdkData*)> visit = [&](TCustomVdkData* item) {
        // A node selected together with its folder is reached twice but must be listed once, or an
        // insert would be applied double.
        if (seen.contains(item))
            return;
        seen.insert(item);
        if (TCustomVdkFolder* folder = item->AsFolder()) {
            if (recurse || chosen.contains(item))
                for (int i = 0; i < folder->Count(); ++i)
                    visit(folder->Child(i));
            if (folders)
                out.append(item);
            return;
        }
        out.append(item);
    };
    for (TCustomVdkData* item : selected)
        visit(item);
    return out;
}

} // namespace vdkbulk

using namespace vdkbulk;

namespace {

struct TMenuEntry {
    const char* name;
    int text; // its caption; "%s" stands for the field's word
    int fields; // bit n: offered for field n
    std::function<void(TBulkEdits&, int field)> run;
};

} // namespace

TBulkEdits::TBulkEdits(TPhraseEditor& editor)
    : QObject(&editor)
    , fEditor(editor)
{
}

QString TBulkEdits::Text(int id) const
{
    return Translator().TranslateStr(id);
}

QMenu* TBulkEdits::BuildMenu(QWidget* parent)
{
    auto* menu = new QMenu(Text(6471), parent);
    menu->setObjectName(QStringLiteral("Extendedfunctions1"));
    menu->setProperty("vdkTag", 6471);
    static constexpr int fieldNames[] = {6472, 6473, 6474};
    static constexpr int fieldWords[] = {6475, 6476, 6477};
    // 7 sets bits 0 to 2, so an entry shows in all three submenus; 4 is 1 << 2, so ExtClear shows
    // in the third alone. The field number is added to the names below, as in ExtTrimLeft1, which
    // keeps them distinct.
    const TMenuEntry entries[] = {
        {"ExtGen", 6478, 7, [](TBulkEdits& b, int f) { b.DoGenerateText(f); }},
        {"ExtInsBefore", 6479, 7, [](TBulkEdits& b, int f) { b.DoInsertText(f, 1); }},
        {"ExtInsAfter", 6480, 7, [](TBulkEdits& b, int f) { b.DoInsertText(f, -1); }},
        {"ExtTrimLeft", 6481, 7, [](TBulkEdits& b, int f) { b.DoTrimText(f, 1); }},
        {"ExtTrimRight", 6482, 7, [](TBulkEdits& b, int f) { b.DoTrimText(f, 2); }},
        {"ExtFirstUp", 6483, 7, [](TBulkEdits& b, int f) { b.DoCaseText(f, true, true); }},
        {"ExtFirstLow", 6484, 7, [](TBulkEdits& b, int f) { b.DoCaseText(f, false, true); }},
        {"ExtUp", 6485, 7, [](TBulkEdits& b, int f) { b.DoCaseText(f, true, false); }},
        {"ExtLow", 6486, 7, [](TBulkEdits& b, int f) { b.DoCaseText(f, false, false); }},
        {"ExtDelFirst", 6487, 7, [](TBulkEdits& b, int f) { b.DoDeleteText(f, 1); }},
        {"ExtDelLast", 6488, 7, [](TBulkEdits& b, int f) { b.DoDeleteText(f, -1); }},
        {"ExtClear", 6489, 4, [](TBulkEdits& b, int) { b.DoDeleteText(fdAutotext, 0); }},
        {"ExtDelPhMax", 6490, 7,
         [](TBulkEdits& b, int f) { b.DoDeletePhraseLengthMinMax(f); }},
    };
    for (int field = 0; field < 3; ++field) {
        QMenu* sub = menu->addMenu(Text(fieldNames[field]));
        sub->setObjectName(QStringLiteral("ExtField%1").arg(field));
        sub->setProperty("vdkTag", fieldNames[field]);
        for (const TMenuEntry& entry : entries) {
            if (!(entry.fields & (1 << field)))
                continue;
            const bool autotextFirst = field == fdAutotext && QLatin1String(entry.name) == QLatin1String("ExtDelFirst");
            const QString caption = autotextFirst ? Text(6491)
                                                  : Text(entry.text).replace(QLatin1String("%s"), Text(fieldWords[field]));
            QAction* action = sub->addAction(caption);
            action->setObjectName(QLatin1String(entry.name) + QString::number(field));
            // Made of translated parts: a tag would put the bare "%s" back.
            action->setProperty("vdkComposed", true);
            // run is copied into the handler because entries is gone once this function returns.
            connect(action, &QAction::triggered, this, [this, run = entry.run, field] { run(*this, field); });
        }
    }
    return menu;
}

// recurse is set from the check box whatever the answer, so it counts only when the result is
// true. Without a LastSelected item even a yes gives false.
bool TBulkEdits::Confirm(bool& recurse)
{
    const TCheckBoxResult answer = ShowCheckBoxMessage(fEditor.Host().EditorWindow(), Text(840), Text(843), Text(2371),
                                                       vdkdlg::YesNo, vdkdlg::dbNo, false);
    recurse = answer.Checked;
    return answer.ModalResult == vdkdlg::mrYes && fEditor.LastSelected;
}

// Calls edit before returning, which is why the callers' lambdas may capture locals by reference.
// edit returns whether the node changed; nodes that refuse changes are counted as skipped and
// don't reach it.
void TBulkEdits::Run(const QList<TCustomVdkData*>& targets, const std::function<bool(TCustomVdkData*)>& edit)
{
    LastSkipped = LastChanged = 0;
    fEditor.SaveVisibleFrame(false, true);
    IPhraseEditorHost& host = fEditor.Host();
    {
        host.SetExpansionEnabled(false);
        TRootUpdate update(&fEditor.Library());
        fEditor.ShowWaitForm(Text(2949), 0);
        // A destructor does the undoing, so leaving the block by an exception also hides the wait
        // form and allows expansion again. Declared after update, end is destroyed before it.
        struct TEnd {
            TPhraseEditor& editor;
            IPhraseEditorHost& host;
            ~TEnd()
            {
                editor.HideWaitForm();
                host.SetExpansionEnabled(true);
            }
        } end{fEditor, host};
        for (TCustomVdkData* item : targets) {
            if (!item->CheckCanChange(false, false))
                ++LastSkipped;
            else if (edit(item))
                ++LastChanged;
            fEditor.StepWaitProgress(0);
            // Tested after the node is done: edits made so far stay, and the remaining nodes are
            // counted neither as changed nor as skipped.
            if (fEditor.WaitCancelled)
                break;
        }
    }
    // Outside the block, so the update and the wait form have ended by now. LastSelected can be
    // null here, as DoGenerateTextSelected doesn't go through Confirm.
    if (fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
    Report();
}

void TBulkEdits::Report()
{
    if (LastSkipped > 0)
        DialogService().MessageBox(fEditor.Host().EditorWindow(),
                                   vdkctl::FormatText(Text(3331), {QString::number(LastSkipped)}), Text(837),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

// Runs edit on one field and returns whether the value changed. A node whose type lacks the field
// keeps its data and gives false. autotextWhenEmpty lets edit see an empty autotext: inserting "x"
// then gives "x", where without it the autotext stays empty.
bool TBulkEdits::EditField(TCustomVdkData* item, int field, const std::function<QString(const QString&)>& edit,
                           bool autotextWhenEmpty)
{
    bool changed = false;
    switch (field) {
    case fdDescription:
        if (dynamic_cast<TVdkData*>(item)) {
            const QString value = edit(item->Description());
            changed = value != item->Description();
            item->SetDescription(value);
        }
        break;
    case fdPhraseText:
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(item); phrase && phrase->ViewMode() <= 0) {
            const QString old = phrase->GetPlainText(false);
            const QString value = edit(old);
            if (value != old) {
                phrase->SetDataStream(value, QString(), QString(), nullptr, nullptr, QString(), QString());
                changed = true;
            }
        }
        break;
    case fdAutotext:
        if (auto* data = dynamic_cast<TVdkData*>(item)) {
            const QString old = data->Autotext();
            const QString value = old.isEmpty() && autotextWhenEmpty ? edit(old) : EditAlternatives(old, edit);
            if (value != old) {
                data->SetAutotext(value);
                changed = true;
            }
        }
        break;
    default:
        break;
    }
    // Reached for unchanged nodes as well, so it's no sign that the value differs.
    item->NoticeChanged();
    return changed;
}

void TBulkEdits::DoTrimText(int field, int trimMode)
{
    bool recurse = false;
    if (!Confirm(recurse))
        return;
    Run(CollectTargets(fEditor.SelectedItems(), recurse, field != fdPhraseText), [&](TCustomVdkData* item) {
        return EditField(item, field, [trimMode](const QString& s) { return TrimByMode(s, trimMode); });
    });
}

void TBulkEdits::DoCaseText(int field, bool upper, bool first)
{
    bool recurse = false;
    if (!Confirm(recurse))
        return;
    Run(CollectTargets(fEditor.SelectedItems(), recurse, field != fdPhraseText), [&](TCustomVdkData* item) {
        return EditField(item, field, [=](const QString& s) { return ChangeCase(s, upper, first); });
    });
}

void TBulkEdits::DoInsertText(int field, int position)
{
    const std::optional<QString> text = DialogService().InputText(Text(280), QString(), QString());
    // Cancelling gives no value and empty input nothing to insert; both end here before the
    // confirmation appears.
    if (!text || text->isEmpty())
        return;
    bool recurse = false;
    if (!Confirm(recurse))
        return;
    const QString insert = *text;
    Run(CollectTargets(fEditor.SelectedItems(), recurse, field != fdPhraseText), [&](TCustomVdkData* item) {
        return EditField(
            item, field, [&](const QString& s) { return InsertText(s, insert, position); }, true);
    });
}

void TBulkEdits::DoDeleteText(int field, int position)
{
    int count = 0;
    if (position != 0) {
        const std::optional<QString> answer = DialogService().InputText(Text(845), Text(842), QStringLiteral("5"));
        bool ok = false;
        // Cancelled input leaves ok false, and "abc" or "0" fail the test below as well, so
        // DeleteChars gets a count of at least 1.
        count = answer ? answer->trimmed().toInt(&ok) : 0;
        if (!ok || count <= 0)
            return;
    }
    bool recurse = false;
    if (!Confirm(recurse))
        return;
    // Folders are left out here for any field, so a folder's own description keeps its characters.
    Run(CollectTargets(fEditor.SelectedItems(), recurse, false), [&](TCustomVdkData* item) {
        if (position != 0)
            return EditField(item, field, [=](const QString& s) { return DeleteChars(s, count, position); });
        return EditField(item, field, [](const QString&) { return QString(); }, false);
    });
}

bool TBulkEdits::AskGenerate(int field, const QString& description, TGenerate& generate)
{
    TGenAtextDlg dialog(fEditor.Host().EditorWindow());
    dialog.CurrentDescription = description;
    dialog.SetMode(field);
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return false;
    generate.Field = field;
    generate.Source = dialog.Source();
    generate.First = dialog.FirstEdit->Position();
    generate.Last = dialog.LastEdit->Position();
    generate.Mode = dialog.ModeCombo->currentIndex();
    generate.Append = dialog.AppendRadio->isChecked();
    return true;
}

bool TBulkEdits::Generate(TCustomVdkData* item, const TGenerate& g)
{
    auto* data = dynamic_cast<TVdkData*>(item);
    auto* phrase = dynamic_cast<TVdkPhrase*>(item);
    if (!data)
        return false;
    const auto value = [&](int field) {
        if (field == fdDescription)
            return item->Description();
        if (field == fdAutotext)
            return data->Autotext();
        return phrase ? phrase->GetPlainText(false) : QString();
    };
    const QString from = value(g.Source);
    // A node with an empty source field stays as it is, so it can't lose its target text to an
    // abbreviation made from nothing.
    if (from.isEmpty())
        return false;
    const QString result = BuildAbbreviation(from, value(g.Field), g.First, g.Last, g.Mode, g.Append,
                                             g.Field == fdAutotext);
    return EditField(item, g.Field, [&](const QString&) { return result; }, true);
}

void TBulkEdits::DoGenerateText(int field)
{
    TGenerate g;
    if (!AskGenerate(field, fEditor.LastSelected ? fEditor.LastSelected->Description() : QString(), g))
        return;
    bool recurse = false;
    // One of the two lengths is enough: First 3 with Last 0 goes ahead, 0 with 0 does not.
    if (!Confirm(recurse) || g.Source < 0 || (g.First < 1 && g.Last < 1))
        return;
    Run(CollectTargets(fEditor.SelectedItems(), recurse, field != fdPhraseText),
        [&](TCustomVdkData* item) { return Generate(item, g); });
}

// Goes without Confirm, so OK in the dialog starts the edit at once.
void TBulkEdits::DoGenerateTextSelected(int field, bool doRecurse, bool doMultipleRecurse)
{
    TGenerate g;
    if (!AskGenerate(field, QString(), g) || g.Source < 0 || (g.First < 1 && g.Last < 1))
        return;
    const QList<TCustomVdkData*> selected = fEditor.SelectedItems();
    // Folders of the list view are entered only when asked for every level.
    const bool enter = doMultipleRecurse || (doRecurse && fEditor.ViewMode() == TTreeViewMode::tvmNormal);
    // doRecurse alone reaches one level below the selected folders, doMultipleRecurse every level.
    // When folders aren't entered, the selected ones are still targets themselves.
    const QList<TCustomVdkData*> targets = enter ? CollectTargets(selected, doMultipleRecurse, true) : selected;
    Run(targets, [&](TCustomVdkData* item) { return Generate(item, g); });
}

void TBulkEdits::CheckRefineAutotexts(TCustomVdkData* item)
{
    auto* data = dynamic_cast<TVdkData*>(item);
    if (!data || !data->Autotext().isEmpty())
        return;
    // A yes runs on the editor's selection; item serves just for the test above. With both flags
    // false no folder is entered.
    if (DialogService().MessageBox(fEditor.Host().EditorWindow(), Text(2061), Text(840),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
        == vdkdlg::IDYES)
        DoGenerateTextSelected(fdAutotext, false, false);
}

void TBulkEdits::DoDeletePhraseLengthMinMax(int field)
{
    TRemPhDlg dialog(fEditor.Host().EditorWindow());
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return;
    bool recurse = false;
    if (!Confirm(recurse))
        return;
    const int from = dialog.FromEdit->Position(), to = dialog.ToEdit->Position();
    Run(CollectTargets(fEditor.SelectedItems(), recurse, false), [&](TCustomVdkData* item) {
        auto* phrase = dynamic_cast<TVdkPhrase*>(item);
        if (!phrase)
            return false;
        // The range is inclusive, and for autotext a single fitting alternative deletes the phrase
        // together with its other alternatives.
        bool match = false;
        if (field == fdDescription)
            match = LengthInRange(phrase->Description(), false, from, to);
        else if (field == fdPhraseText)
            match = phrase->ViewMode() <= 0 && LengthInRange(phrase->GetPlainText(false), false, from, to);
        else
            match = LengthInRange(phrase->Autotext(), true, from, to);
        if (!match) {
            phrase->NoticeChanged();
            return false;
        }
        // Neither this function nor Run uses the node after this call. The result feeds
        // LastChanged, so a delete that returns false isn't counted.
        return phrase->Delete(false);
    });
}
