/*
 * Holds the text rules behind autotext triggers: splitting alternatives, writing control
 * characters in readable form, recognising a character set as a mode, and comparing application
 * lists. Most functions work on their arguments alone; recognising the standard sets also reads
 * the data settings. The list functions parse both texts into entries, match them by program and
 * then by title, and write the result back as text, so a difference is simply two subtractions in
 * opposite directions.
 */
#include "data/TriggerRules.h"

#include "core/TextHelpers.h"
#include "data/DataSettings.h"

namespace vdkdata {

const QString AutotextLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
const QString AutotextDigits = QStringLiteral("0123456789");

namespace {
// The fixed English names of the keys, as the hotkey texts write them.
const QString TabName = QStringLiteral("Tab");
const QString EnterName = QStringLiteral("Enter");
} // namespace

QString FirstAutotext(const QString& text)
{
    const qsizetype bar = text.indexOf(u'|');
    return bar < 0 ? text : text.left(bar);
}

QStringList SplitAutotext(const QString& value)
{
    // Splitting an empty text would give one empty entry, hence the check. Empty parts inside a
    // text are kept: "a||b" gives three entries.
    if (value.isEmpty())
        return {};
    return value.split(u'|');
}

QString EscapeChars(const QString& chars)
{
    QString out;
    for (QChar c : chars) {
        switch (c.unicode()) {
        case 0: out += QStringLiteral("#0"); break;
        case 9: out += QStringLiteral("#9"); break;
        case 10: out += QStringLiteral("#10"); break;
        case 13: out += QStringLiteral("#13"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeChars(const QString& text)
{
    QString s = text;
    // No code is the start of another and no replacement brings in a new "#", so the order of
    // these four steps does not matter.
    s.replace(QStringLiteral("#0"), QString(QChar(0)));
    s.replace(QStringLiteral("#9"), QStringLiteral("\t"));
    s.replace(QStringLiteral("#10"), QStringLiteral("\n"));
    s.replace(QStringLiteral("#13"), QStringLiteral("\r"));
    return s;
}

QString CharsToDisplayText(const QString& chars)
{
    QString s = chars;
    s.replace(QChar(0), QStringLiteral("#0"));
    // The spaces keep the name apart from its neighbours: a full stop followed by a tab shows as
    // ". Tab ".
    s.replace(QChar(9), u' ' + TabName + u' ');
    s.replace(QChar(10), QStringLiteral("#10"));
    s.replace(QChar(13), u' ' + EnterName + u' ');
    return s;
}

QString CharsToNameList(const QString& chars)
{
    QStringList names;
    for (QChar c : chars) {
        switch (c.unicode()) {
        case 13: names << EnterName; break;
        case 9: names << TabName; break;
        case 0: names << QStringLiteral("#0"); break;
        case 10: names << QStringLiteral("#10"); break;
        default: names << QString(c);
        }
    }
    return names.join(QStringLiteral(", "));
}

TAutotextCharsMode DetectCharsMode(QString& text, bool isLeft)
{
    // The names are replaced in the caller's own string, so after the call it holds the real
    // characters, which the comparisons below rely on.
    text.replace(QStringLiteral("Enter"), QStringLiteral("\r"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("Tab"), QStringLiteral("\t"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("Space"), QStringLiteral(" "), Qt::CaseInsensitive);
    text.replace(QStringLiteral("Leezeichen"), QStringLiteral(" "), Qt::CaseInsensitive);
    const TDataSettings& settings = DataSettings();
    if (text.isEmpty())
        return 0;
    // The standard set is tested before the fixed ones: if the settings make it just ".", the
    // answer is 2 and not 8. The letters below must match in order as well.
    if (text == (isLeft ? settings.StandardLeftChars() : settings.StandardRightChars()))
        return 2;
    if (text == AutotextLetters)
        return 3;
    if (text == u"0123456789" || text == u"1234567890" || text == u"9876543210")
        return 4;
    // This asks whether the text is a part of CR LF, so CR, LF and CR LF match but LF CR does not.
    // An empty text would match too, which is why it is answered first.
    if (QStringLiteral("\r\n").contains(text))
        return 5;
    if (text == u"\t")
        return 6;
    if (text == u" ")
        return 7;
    if (text == u".")
        return 8;
    if (text == u",")
        return 9;
    return 10;
}

int GetSimpleAutotextMode(int leftMode, int rightMode, bool autoPaste, bool removeChar, bool caseSensitive)
{
    if (removeChar || caseSensitive)
        return 3;
    // Boundary modes 2 and 2 with pasting give 1; modes 1 and 0 give 0 with pasting and 2 without.
    // Anything else, such as 2 and 2 without pasting, is 3.
    if (leftMode == 2 && rightMode == 2 && autoPaste)
        return 1;
    if (leftMode == 1 && rightMode == 0)
        return autoPaste ? 0 : 2;
    return 3;
}

namespace {
bool SameTitle(const QString& a, const QString& b)
{
    return vdk::CompareTextInvariant(a, b) == 0;
}
} // namespace

QString SubtractAppList(const QString& a, const QString& b)
{
    vdk::TAppList la, lb;
    vdk::ParseAppList(a, la);
    vdk::ParseAppList(b, lb);
    // With nothing to subtract, the first list comes back as it was written, not parsed and
    // rebuilt.
    if (lb.isEmpty())
        return a;
    // Going backwards keeps the indexes still to be visited valid when an entry is removed.
    for (qsizetype i = la.size() - 1; i >= 0; --i) {
        const int j = vdk::IndexOfApp(lb, la[i].Program);
        if (j < 0)
            continue;
        const vdk::TAppEntry& eb = lb[j];
        vdk::TAppEntry& ea = la[i];
        // An entry without titles in the second list takes the whole program away. With titles,
        // only those go: X and Y less X leaves Y, and the entry is dropped once its last title is
        // gone. An entry of the first list without titles stays whole.
        if (eb.Titles.isEmpty()) {
            la.removeAt(i);
        } else if (!ea.Titles.isEmpty()) {
            for (const QString& t : eb.Titles)
                for (qsizetype k = 0; k < ea.Titles.size(); ++k)
                    if (SameTitle(ea.Titles[k], t)) {
                        ea.Titles.removeAt(k);
                        break;
                    }
            if (ea.Titles.isEmpty())
                la.removeAt(i);
        }
        // Each entry of the second list is used up by one match. The references taken above must
        // not be used after the removals.
        lb.removeAt(j);
    }
    return vdk::AppListToText(la);
}

QString MergeAppLists(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    vdk::TAppList la, lb;
    vdk::ParseAppList(a, la);
    vdk::ParseAppList(b, lb);
    for (const vdk::TAppEntry& eb : lb) {
        // The search covers entries appended earlier in this loop, so a program the second list
        // names twice can be joined with its first entry.
        const int i = vdk::IndexOfApp(la, eb.Program);
        if (i < 0) {
            la.append(eb);
        } else if (la[i].Titles.isEmpty()) {
            la[i].Titles = eb.Titles;
        } else {
            for (const QString& t : eb.Titles) {
                bool found = false;
                for (const QString& have : la[i].Titles)
                    found = found || SameTitle(have, t);
                if (!found)
                    la[i].Titles.append(t);
            }
        }
    }
    return vdk::AppListToText(la);
}

void DiffAppLists(const QString& oldList, const QString& newList, QString& added, QString& removed)
{
    // Old A and B against new B and C gives C as added and A as removed. The first result is
    // written before the second subtraction reads the inputs, so it must not be the same string as
    // either list.
    added = SubtractAppList(newList, oldList);
    removed = SubtractAppList(oldList, newList);
}

} // namespace vdkdata
