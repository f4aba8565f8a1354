/*
 * Splits a macro's argument text into main text and option values by walking it from its end to
 * its start. ScanOptions does the work for the setvar, insert, setphrase and message box parsers,
 * which fill in the rules and then address the result by keyword index, so the order of a keyword
 * list matters. ParseExplodeOptions runs a loop of its own and then splits the text left over into
 * words.
 */
#include "macros/OptionScan.h"

#include "macros/MacroServices.h"

namespace vdkmacro {

// Code 32 and below covers the blank, tab and line breaks; a no-break space (160) stays.
QString TrimControlLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= 32)
        ++i;
    return text.mid(i);
}

QString TrimControlRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].unicode() <= 32)
        --n;
    return text.left(n);
}

QString TrimControl(const QString& text)
{
    return TrimControlRight(TrimControlLeft(text));
}

// On failure, which includes empty text and numbers outside the range of int, value keeps what the
// caller put there.
bool TextToInt(const QString& text, int& value)
{
    bool ok = false;
    const int v = TrimControl(text).toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

TOptionScanResult ScanOptions(const QString& text, const TOptionScanRules& rules)
{
    const auto count = rules.Keywords.size();
    TOptionScanResult r;
    r.Values = QStringList(count, QString());
    r.Found = QList<bool>(count, false);
    r.Position = QList<qsizetype>(count, 0);
    QString t = text;
    const Qt::CaseSensitivity cs = rules.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // p is the 1-based position and t the text not yet claimed, so a value ends where the option
    // to its right began. With the setvar keywords, "-var x -value 5" matches "-value" at p = 8,
    // takes "5" and leaves "-var x "; at p = 1 "-var" then gets "x".
    for (qsizetype p = text.size(); p >= 1; --p) {
        for (qsizetype k = 0; k < count; ++k) {
            const QString& key = rules.Keywords[k];
            const qsizetype at = p - 1;
            if (at + key.size() > t.size())
                continue;
            if (QStringView(t).mid(at, key.size()).compare(key, cs) != 0)
                continue;
            if (rules.WholeWord
                && ((at > 0 && !t.at(at - 1).isSpace())
                    || (at + key.size() < t.size() && !t.at(at + key.size()).isSpace())))
                continue;
            // Without this rule a match further left overwrites the earlier one, so the leftmost
            // gives value and position.
            if (rules.RightmostWins && r.Found[k])
                continue;
            QString value = t.mid(at + key.size() + (rules.ValueRightBehind ? 0 : 1));
            switch (rules.Trim) {
            case TOptionTrim::Both: value = TrimControl(value); break;
            case TOptionTrim::End: value = TrimControlRight(value); break;
            case TOptionTrim::None: break;
            }
            r.Values[k] = value;
            r.Found[k] = true;
            r.Position[k] = p;
            if (rules.OnMatch)
                rules.OnMatch(k, value);
            // After the cut no further non-empty keyword fits at this position, so of two that
            // match here the earlier in the list wins.
            t.truncate(rules.CutBeforeKeyword && at > 0 ? at - 1 : at);
            if (rules.OneMatchPerPosition)
                break;
        }
    }
    r.MainText = t;
    return r;
}

TWordsAr ParseSetVarOptions(const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-var"), QStringLiteral("-value"), QStringLiteral("-inc")};
    return ScanOptions(args, rules).Values;
}

// The leading blank belongs to each keyword: "sig -item 2" leaves "sig" without a trailing blank,
// and an option at the very start of the text is not recognised.
TWordsAr ParseInsertOptions(const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral(" -random"), QStringLiteral(" -inherit"), QStringLiteral(" -html"),
                     QStringLiteral(" -item")};
    const TOptionScanResult r = ScanOptions(args, rules);
    TWordsAr words;
    words << r.MainText << (r.Found[0] ? QStringLiteral("1") : QString())
          << (r.Found[1] ? QStringLiteral("1") : QString())
          << (r.Found[2] ? QStringLiteral("1") : QString()) << r.Values[3];
    return words;
}

// Blanks and line breaks inside the values survive; only one separator on each side of a keyword
// goes. "-folder A -content x" yields "A" and "x".
TWordsAr ParseSetPhraseOptions(const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-folder"), QStringLiteral("-description"), QStringLiteral("-content"),
                     QStringLiteral("-autotext")};
    rules.Trim = TOptionTrim::None;
    rules.CutBeforeKeyword = true;
    rules.OneMatchPerPosition = true;
    return ScanOptions(args, rules).Values;
}

TWordsAr ParseExplodeOptions(const QString& args, QString& folder)
{
    folder.clear();
    const QStringList keys = {QStringLiteral("-delim "), QStringLiteral("-folder ")};
    QString t = args;
    QString values[2];
    bool found[2] = {false, false};
    bool first = true;
    for (qsizetype p = args.size(); p >= 1; --p) {
        for (int k = 0; k < 2; ++k) {
            const qsizetype at = p - 1;
            if (found[k] || at + keys[k].size() > t.size())
                continue;
            if (QStringView(t).mid(at, keys[k].size()).compare(keys[k], Qt::CaseInsensitive) != 0)
                continue;
            QString value = t.mid(at + keys[k].size());
            // Every option but the rightmost ends with the blank that stood in front of the next one.
            if (!first && !value.isEmpty())
                value.chop(1);
            first = false;
            values[k] = value;
            found[k] = true;
            t.truncate(at);
        }
    }
    folder = TrimControlRight(values[1]);
    TWordsAr words;
    const QString& delim = values[0];
    // No delimiter means no words, though folder is already set.
    if (delim.isEmpty())
        return words;
    // Split at every delimiter character, last word first, empty words skipped.
    qsizetype end = t.size();
    // The extra pass at -1 emits the first word, and i < 0 is tested first so that t[-1] is not
    // read. With the delimiter ",", "a,,b" gives "b" and then "a".
    for (qsizetype i = t.size() - 1; i >= -1; --i) {
        if (i < 0 || delim.contains(t[i])) {
            if (end - i - 1 > 0)
                words << t.mid(i + 1, end - i - 1);
            end = i;
        }
    }
    return words;
}

TMsgBoxOptions ParseMsgBoxOptions(const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-head"), QStringLiteral("-text"), QStringLiteral("-yes"),
                     QStringLiteral("-no"), QStringLiteral("-ok"), QStringLiteral("-cancel"),
                     QStringLiteral("-defaultno"), QStringLiteral("-defaultcancel")};
    const TOptionScanResult r = ScanOptions(args, rules);
    TMsgBoxOptions o;
    o.Head = r.Values[0];
    o.Text = r.Values[1];
    o.Yes = r.Values[2];
    o.No = r.Values[3];
    o.Ok = r.Values[4];
    o.Cancel = r.Values[5];
    o.CancelGiven = r.Found[5];
    o.DefaultNo = r.Found[6];
    o.DefaultCancel = r.Found[7];
    // Yes and No count by their captions, Cancel by its mere presence. The default is a button
    // position, so Cancel is third beside Yes and No but second beside OK; a default naming an
    // absent button is ignored.
    if (!o.Yes.isEmpty() || !o.No.isEmpty()) {
        if (o.CancelGiven) {
            o.Flags = mbYesNoCancel;
            if (o.DefaultNo)
                o.Flags |= mbDefButton2;
            else if (o.DefaultCancel)
                o.Flags |= mbDefButton3;
        } else {
            o.Flags = mbYesNo;
            if (o.DefaultNo)
                o.Flags |= mbDefButton2;
        }
    } else if (o.CancelGiven) {
        o.Flags = mbOkCancel;
        if (o.DefaultCancel)
            o.Flags |= mbDefButton2;
    } else {
        o.Flags = mbOk;
    }
    return o;
}

} // namespace vdkmacro
