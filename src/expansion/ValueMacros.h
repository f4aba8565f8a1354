// Single-pass expansion of value macros inside rich-text, HTML and plain texts
// that go out in one piece, in form-element arguments and in popup previews:
// value commands are replaced by their results, everything that would act,
// wait or output by itself is dropped (in previews shown by its name).
#pragma once

#include <QList>
#include <QString>

class TCustomVdkPhrase;
class TVdkData;

namespace vdk {

// Command names a preview may evaluate.
bool IsPreviewSafeMacro(const QString& name);

// Where the value commands look abbreviations up: the phrase library.
class IAutotextLookup {
public:
    virtual ~IAutotextLookup() = default;
    virtual QList<TVdkData*> FindAutotext(const QString& autotext) = 0;
    // Whether the phrase's macros that act outside the text may run (those of
    // a file from elsewhere only once the user trusted them); when they may
    // not, the user has been told why, and the phrase is left out.
    virtual bool MayRunPhrase(TCustomVdkPhrase* phrase)
    {
        (void)phrase;
        return true;
    }
};

class TValueMacroExpander {
public:
    explicit TValueMacroExpander(IAutotextLookup& lookup) : fLookup(lookup) {}

    QString ExpandValueMacrosPlain(const QString& Text);
    QString ExpandValueMacrosRTF(QString RTF);
    // HTML holding its UTF-8 bytes one per character, in and out.
    QString ExpandValueMacrosHTML(QString HTML);
    // Arguments of a form element.
    QString ExpandValueMacrosText(const QString& Text);
    // The hint of a popup item; Item gives the texts of "autotext", "prefix" and "postfix".
    QString ExpandPreviewMacros(const QString& Text, TVdkData* Item);

private:
    enum class TMode { Plain, RTF, HTML, Text, Preview };
    QString Scan(QString text, TMode mode, TVdkData* item, int depth);
    QString Evaluate(const QString& name, const QString& args);
    // The text of the single phrase an insertion names; false when there is none.
    bool InsertedText(const QString& args, TMode mode, QString& text);

    IAutotextLookup& fLookup;
};

} // namespace vdk
