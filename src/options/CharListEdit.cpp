/*
 * Converts a character list between codes and bracketed names by scanning from left to right: at
 * each position a matching table entry is replaced as a whole, and a character that starts none is
 * copied. Both directions read kNamed, so an entry added there works both ways.
 */
#include "options/CharListEdit.h"

#include "core/Translator.h"

#include <array>

namespace vdkopt {

namespace {

struct TNamedChar {
    const char* Code; // as the setting stores it
    int Name;         // interface text of its shown name
};

// Longer codes first, so that "#10" is never read as "#1" and "0".
constexpr std::array<TNamedChar, 5> kNamed{{
    {"#10", 6103}, {"#13", 6104}, {"#0", 6101}, {"#9", 6102}, {" ", 6105}}};

QString Shown(const TNamedChar& c) { return u'[' + Translator().TranslateStr(c.Name) + u']'; }

} // namespace

QString CharListShown(const QString& stored)
{
    QString shown;
    for (qsizetype i = 0; i < stored.size();) {
        const TNamedChar* named = nullptr;
        for (const TNamedChar& c : kNamed)
            if (stored.mid(i).startsWith(QLatin1String(c.Code))) {
                named = &c;
                break;
            }
        if (named) {
            shown += Shown(*named);
            // Skips the whole code: "#10#9" advances by 3, then by 2.
            i += qsizetype(qstrlen(named->Code));
        } else {
            shown += stored.at(i++);
        }
    }
    return shown;
}

QString CharListStored(const QString& shown)
{
    QString stored;
    for (qsizetype i = 0; i < shown.size();) {
        const TNamedChar* named = nullptr;
        // Names follow the interface language, so the text must be read back in the language it
        // was shown in. Case is ignored, and a bracket without a known name stays as typed.
        if (shown.at(i) == u'[')
            for (const TNamedChar& c : kNamed)
                if (shown.mid(i).startsWith(Shown(c), Qt::CaseInsensitive)) {
                    named = &c;
                    break;
                }
        if (named) {
            stored += QLatin1String(named->Code);
            i += Shown(*named).size();
        } else {
            stored += shown.at(i++);
        }
    }
    return stored;
}

} // namespace vdkopt

TCharListEdit::TCharListEdit(QWidget* parent) : QLineEdit(parent)
{
    setToolTip(Translator().TranslateStr(6106));
}
