// Bulk edits of one field of every selected item (the description, the plain
// phrase text or the autotext): trimming, case, inserting and deleting
// characters, generating from another field, and deleting phrases by the
// length of a field. Each item is edited once, however it was reached;
// items that may not change are skipped and counted.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class TCustomVdkData;
class TPhraseEditor;

namespace vdkbulk {

// The field of a bulk edit.
constexpr int fdDescription = 0, fdPhraseText = 1, fdAutotext = 2;

// Mode 0 both sides, 1 leading, 2 trailing; characters up to the blank are white space.
QString TrimByMode(const QString& text, int mode);
// The whole text, or with first only its first character, to upper or lower case.
QString ChangeCase(const QString& text, bool upper, bool first);
// Position 1: before the text; -1: after it.
QString InsertText(const QString& value, const QString& text, int position);
// Position 1: the first count characters go; -1: the last ones, unless the
// value is shorter than count (then it stays).
QString DeleteChars(const QString& value, int count, int position);
// Each "|"-separated alternative edited, joined again; an empty autotext stays empty.
QString EditAlternatives(const QString& autotext, const std::function<QString(const QString&)>& edit);
// An abbreviation built from Source (leading characters of each word or of
// the whole text, then trailing ones), appended to Old or used alone.
QString BuildAbbreviation(const QString& source, const QString& old, int prefixLen, int suffixLen, int mode,
                          bool append, bool multiOld);
// The field's length in From..To; for an autotext any alternative's length,
// and no autotext at all when From is 0 or less.
bool LengthInRange(const QString& value, bool autotext, int from, int to);

// The items a bulk edit reaches, each once, in the order the walk meets
// them: a folder's children come first when Recurse is set or the folder is
// itself selected, then the folder (when folders is set).
QList<TCustomVdkData*> CollectTargets(const QList<TCustomVdkData*>& selected, bool recurse, bool folders);

} // namespace vdkbulk

class TBulkEdits : public QObject {
public:
    explicit TBulkEdits(TPhraseEditor& editor);

    // The "Extended functions" submenu with its three field submenus.
    QMenu* BuildMenu(QWidget* parent);

    void DoTrimText(int field, int trimMode);
    void DoCaseText(int field, bool upper, bool first);
    void DoInsertText(int field, int position);
    void DoDeleteText(int field, int position);
    void DoGenerateText(int field);
    void DoGenerateTextSelected(int field, bool doRecurse, bool doMultipleRecurse);
    void DoDeletePhraseLengthMinMax(int field);
    // Asks to generate autotexts when the item has none.
    void CheckRefineAutotexts(TCustomVdkData* item);

    // Items skipped because they may not change, in the last command.
    int LastSkipped = 0;
    // Items changed or deleted by the last command.
    int LastChanged = 0;

private:
    struct TGenerate {
        int Field = 0, Source = -1, First = 0, Last = 0, Mode = 0;
        bool Append = true;
    };
    bool AskGenerate(int field, const QString& description, TGenerate& generate);
    bool Generate(TCustomVdkData* item, const TGenerate& generate);
    // The confirmation with the subfolder box; false unless Yes.
    bool Confirm(bool& recurse);
    // Runs edit on every target under the wait window with expansion off;
    // edit answers whether it changed the item.
    void Run(const QList<TCustomVdkData*>& targets, const std::function<bool(TCustomVdkData*)>& edit);
    bool EditField(TCustomVdkData* item, int field, const std::function<QString(const QString&)>& edit,
                   bool autotextWhenEmpty = false);
    void Report();
    QString Text(int id) const;

    TPhraseEditor& fEditor;
};
