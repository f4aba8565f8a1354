/*
 * Replaces {#name args} commands in a text by their values, walking left to right in Scan, which
 * the five public calls share and whose mode decides how arguments are treated. The RTF and HTML
 * calls first turn their format's escapes or bytes into text that Scan can read. Scan sorts
 * commands with GetMacroKind: values run on the program-wide macro engine, insertions look up a
 * phrase or variable through fLookup. It calls itself for nested arguments and, in plain texts,
 * for inserted phrases, passing a depth that bounds the recursion.
 */
#include "expansion/ValueMacros.h"

#include "core/Ansi.h"
#include "core/TextHelpers.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "macros/MacroCommandTable.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"

#include <array>
#include <exception>

namespace vdk {

using namespace vdkmacro;

namespace {
// Scan counts these lengths into its positions, two characters for the opening mark and one for
// the closing mark, so marks of another length need that arithmetic changed too.
const QString kOpen = QStringLiteral("{#");
const QString kClose = QStringLiteral("}");
// Arguments nest at most as deep as the expansion loop goes.
constexpr int kMaxDepth = 20;

const std::array<const char16_t*, 37> kPreviewSafe = {
    u"asc", u"rnd", u"calc", u"adldap", u"insertclipboard", u"insert", u"datetime", u"date", u"time", u"env",
    u"textfile", u"length", u"substr", u"trim", u"trimleft", u"trimright", u"replace", u"pos", u"lowercase",
    u"uppercase", u"lowercasefirst", u"uppercasefirst", u"getlayout", u"autotext", u"prefix", u"postfix",
    u"vdkversion", u"os", u"decstr", u"lastchars", u"regexget", u"regexpos", u"regexrep", u"translate",
    u"langdetect"};
} // namespace

bool IsPreviewSafeMacro(const QString& name)
{
    for (const char16_t* n : kPreviewSafe)
        if (name.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TValueMacroExpander::Evaluate(const QString& name, const QString& args)
{
    // A command that fails gives an empty string and so vanishes from the text. The result is read
    // at once, because the engine is shared and the next command may replace it.
    TMacroEngine& engine = MacroEngine();
    return engine.ExecuteMacroCommand(name + QLatin1Char(' ') + args) ? engine.GetLastMacroResult() : QString();
}

bool TValueMacroExpander::InsertedText(const QString& args, TMode mode, QString& text)
{
    QString autotext = args;
    if (mode == TMode::Preview) {
        const qsizetype blank = autotext.indexOf(u' ');
        if (blank >= 0)
            autotext.truncate(blank);
    } else {
        // The option is eight characters long with its blank: in "sig -random" it is found at 3,
        // and removing 8 leaves "sig".
        const qsizetype at = autotext.indexOf(QStringLiteral(" -random"), 0, Qt::CaseInsensitive);
        if (at > 0)
            autotext.remove(at, 8);
    }
    // No match and several matches both fail, since nobody is asked here which one is meant; text
    // is then left as the caller passed it.
    const QList<TVdkData*> found = fLookup.FindAutotext(autotext.trimmed());
    if (found.size() != 1)
        return false;
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(found.front())) {
        // MayRunPhrase may tell the user about a refusal, so a preview does not call it.
        if (mode != TMode::Preview && !fLookup.MayRunPhrase(phrase))
            return false;
        text = phrase->GetPlainText(true);
        return true;
    }
    if (auto* variable = dynamic_cast<TVdkVariable*>(found.front())) {
        text = QString::number(variable->Value());
        if (mode != TMode::Preview) {
            try {
                text = variable->AsText();
            } catch (const std::exception&) {
                // The value stays, and is what is handed out.
            }
        }
        return true;
    }
    return false;
}

QString TValueMacroExpander::Scan(QString text, TMode mode, TVdkData* item, int depth)
{
    QString result;
    // Ends phrases that insert themselves: if the plain text of x is the letter a followed by an
    // insertion of x, one insertion of x in a plain text gives twenty a's, and the level after
    // that adds nothing.
    if (depth > kMaxDepth)
        return result;
    for (;;) {
        // Both positions are 1-based and 0 means not found. "Hi {#calc 1+2}!" gives E = 4 and F =
        // 14, so e = 3, f = 13 and inner is the 8 characters "calc 1+2".
        const int E = PosTextRange(text, kOpen, 1, int(text.size()));
        const int F = E > 0 ? FindMatchingClose(text, E, kOpen, kClose) : 0;
        if (E == 0 || F == 0) {
            // An opening mark without its closing one lands here too, and the rest of the text
            // stays as typed.
            result += text;
            return result;
        }
        const qsizetype e = E - 1, f = F - 1;
        const QString inner = text.mid(e + 2, f - e - 2);
        const qsizetype blank = inner.indexOf(u' ');
        const QString name = (blank < 0 ? inner : inner.left(blank)).toLower();
        QString args = blank < 0 ? QString() : inner.mid(blank + 1);
        const int kind = GetMacroKind(name);
        QString before = text.left(e);
        // Relies on the replacement in ExpandValueMacrosRTF: "x\{#calc 1+2\}" arrives as "x {#calc
        // 1+2}", and chopping "x " gives back "x". At the start of trimmed arguments there is
        // nothing to chop.
        if (mode == TMode::RTF && !before.isEmpty())
            before.chop(1); // the blank that took the place of the brace's backslash
        result += before;
        QString value;
        switch (mode) {
        case TMode::Plain:
            if (kind == mtValue)
                value = Evaluate(name, Scan(args, mode, item, depth + 1));
            else if (kind == mtInsert && InsertedText(args, mode, value))
                value = Scan(value, mode, item, depth + 1);
            else
                value.clear();
            break;
        case TMode::RTF:
            if (kind == mtValue) {
                args.replace(QStringLiteral("\\{"), QStringLiteral("{"));
                args.replace(QStringLiteral("\\}"), QStringLiteral("}"));
                value = Evaluate(name, Scan(args.trimmed(), mode, item, depth + 1));
            }
            break;
        case TMode::HTML:
            if (kind == mtValue) {
                // Commands get plain blanks and CR LF instead of markup; the source's own line
                // breaks were removed before the scan.
                args.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseInsensitive);
                args.replace(QStringLiteral("</br>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
                args.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
                value = Evaluate(name, Scan(args.trimmed(), mode, item, depth + 1));
            }
            break;
        // Arguments go to the command unexpanded and an inserted phrase is not scanned, so this
        // mode does not recurse.
        case TMode::Text:
            if (kind == mtValue)
                value = Evaluate(name, args);
            else if (kind == mtInsert)
                InsertedText(args, mode, value);
            break;
        case TMode::Preview:
            if (!IsPreviewSafeMacro(name)) {
                value = QLatin1Char('[') + name + QLatin1Char(']');
            } else if (name == u"autotext" || name == u"prefix" || name == u"postfix") {
                if (item)
                    value = name == u"autotext" ? item->LastExecAutotext()
                        : name == u"prefix"     ? item->LastExecPrefix()
                                                : item->LastExecPostfix();
                // A single NUL character counts as no text and must not reach the hint.
                if (value == QString(QChar(0)))
                    value.clear();
            } else if (kind == mtInsert) {
                if (!InsertedText(args, mode, value))
                    value = QLatin1Char('[') + name + QLatin1Char(']');
            } else {
                // A nested command that may not run becomes its bracketed name first, so the outer
                // command receives [foo] as its argument.
                value = Evaluate(name, Scan(args, mode, item, depth + 1));
            }
            break;
        }
        result += value;
        text = text.mid(f + 1);
    }
}

QString TValueMacroExpander::ExpandValueMacrosPlain(const QString& Text)
{
    return RestoreOutsideText(Scan(Text, TMode::Plain, nullptr, 0));
}

QString TValueMacroExpander::ExpandValueMacrosRTF(QString RTF)
{
    RTF.replace(QStringLiteral("\\{"), QStringLiteral(" {"));
    RTF.replace(QStringLiteral("\\}"), QStringLiteral("}"));
    return RestoreOutsideText(Scan(RTF, TMode::RTF, nullptr, 0));
}

QString TValueMacroExpander::ExpandValueMacrosHTML(QString HTML)
{
    HTML.remove(QLatin1Char('\r'));
    HTML.remove(QLatin1Char('\n'));
    // Decoding first lets commands work on characters: an é arrives as two characters, one per
    // byte, and would otherwise count as two.
    const QString decoded = QString::fromUtf8(TextToAnsi(HTML));
    return UTF8BytesStr(RestoreOutsideText(Scan(decoded, TMode::HTML, nullptr, 0)));
}

QString TValueMacroExpander::ExpandValueMacrosText(const QString& Text)
{
    // Returns what Scan gives, without the RestoreOutsideText step of the other calls.
    return Scan(Text, TMode::Text, nullptr, 0);
}

QString TValueMacroExpander::ExpandPreviewMacros(const QString& Text, TVdkData* Item)
{
    return RestoreOutsideText(Scan(Text, TMode::Preview, Item, 0));
}

} // namespace vdk
