// Colours the macro language in the plain-text editors of phrases: macros get
// a background by command group, nested macros of a group graded shades,
// names bold, option keywords italic, values dark blue, comments green; what
// the expansion cannot run (an unclosed "{#", an unknown name) is underlined
// in red whether or not it is coloured. The
// attributes' friendly names are fixed: the phrase editor asks which one lies
// under the caret or the mouse.
#pragma once

#include "editors/MacroTokenizer.h"
#include "macros/MacroFunctions.h"

#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <map>
#include <vector>

struct TMacroAttribute {
    QString StorageName;
    QString FriendlyName;
    QTextCharFormat Format;
};

class TSynVdkMacrosSyn : public QSyntaxHighlighter {
public:
    explicit TSynVdkMacrosSyn(QTextDocument* document = nullptr);
    // The base's destructor clears the document's formats, which reports a change:
    // by then this part of the object is gone and must not hear it.
    ~TSynVdkMacrosSyn() override;

    static QString GetLanguageName() { return QStringLiteral("Vondraskellin Macros"); }
    static QString GetSampleSource();

    // Index 0 comment, 1 identifier, 2 keyword, 3 string, 4 white space; null for others.
    const TMacroAttribute* GetDefaultAttribute(int Index) const;
    const TMacroAttribute& TokenAttribute(TtkTokenKind kind, int index) const;
    const std::vector<TMacroAttribute>& Attributes() const { return fAttributes; }

    // The token under a column of a block and its attribute; column past the
    // end of the text counts as its last character.
    const TMacroAttribute* TokenAt(const QTextBlock& block, int column, TtkTokenKind* kind = nullptr) const;
    // Off: the text keeps its plain look; the tokens are still known for TokenAt.
    void SetColoring(bool on);
    // The text number saying what is wrong with the macro at a position of the document; 0 for none.
    int MistakeAt(int position);

protected:
    void highlightBlock(const QString& text) override;

private:
    TTokenState StateBefore(const QTextBlock& block) const;
    // Finds the mistakes again after a change; the blocks whose marks changed
    // (a "}" typed at the end closes an "{#" far above) are coloured again.
    void UpdateMistakes();
    int StateId(const TTokenState& state);

    // Families of 50 (macro, key, params, values) at 0, 50, 100, 150; then text, comment.
    std::vector<TMacroAttribute> fAttributes;
    std::map<TTokenState, int> fStateIds;
    bool fColoring = true;
    QList<vdkmacro::TMacroMistake> fMistakes;
    QMetaObject::Connection fContentsChange;
    bool fMistakesKnown = false;
};
