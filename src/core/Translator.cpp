/*
 * Serves interface texts by number from a string table that may hold several languages. SetSource
 * parses string 0 into a language list; a lookup then adds the current language's base to the text
 * number, reads that string, cuts it and resolves its line-break and program-name marks. Language
 * data sits in a State that is replaced whole, so a lookup works on one consistent snapshot while
 * another thread switches table or language. A std::exception from the table ends in a report and
 * an empty or fallback text.
 */
#include "core/Translator.h"

#include "core/Logger.h"
#include "lang/LangTexts.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <exception>
#include <limits>

namespace {

const QString kAppName = QStringLiteral("%appname%");
const QString kReadError = QStringLiteral("Error reading from language DLL.");

class TBuiltinLanguageLibrary : public TLanguageLibrary {
public:
    QString String(qint64 id) const override
    {
        if (id == 0)
            return QStringLiteral("English|0:9;");
        // Ids arrive as 64-bit sums; without this check the cast below could wrap a large one onto
        // another text's number.
        if (id < 0 || id > std::numeric_limits<int>::max())
            return {};
        return vdklang::Text(int(id));
    }
};

std::mutex gAppTitleLock;
QString gAppTitle = QStringLiteral("Vondraskellin");

// False while no application object exists, so errors reported before then reach only the log.
bool OnMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A decimal integer, as the language list writes its bases and numbers.
bool ParseDecimal(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

std::shared_ptr<const TLanguageLibrary> BuiltinLanguageLibrary()
{
    static const auto library = std::make_shared<const TBuiltinLanguageLibrary>();
    return library;
}

// Without a source the object starts with no languages and reports nothing, unlike SetSource with
// null. OnError cannot be set yet, so errors met here go to the log alone.
TFTLanguage::TFTLanguage(std::shared_ptr<const TLanguageLibrary> source)
    : fState(std::make_shared<const State>())
{
    if (source)
        SetSource(std::move(source));
}

void TFTLanguage::SetSource(std::shared_ptr<const TLanguageLibrary> source)
{
    auto state = std::make_shared<State>();
    state->source = std::move(source);
    if (!state->source) {
        Publish(state);
        ReportError(QStringLiteral("Source Dll not Found!"));
        return;
    }

    QString list;
    try {
        list = state->source->String(0).left(MaxTextLength);
    } catch (const std::exception&) {
        Publish(state);
        ReportError(kReadError);
        return;
    }

    // Each entry is Name|Base:Number; taken by the first "|", ":" and ";" left.
    QStringList badBases;
    // For "English|0:9;" the marks sit at 7, 9 and 11, giving base "0" and number "9"; the entry
    // is then cut off and the loop goes on with the remainder. An unfinished entry at the end is
    // dropped.
    QString rest = list;
    for (;;) {
        const auto bar = rest.indexOf(QLatin1Char('|'));
        const auto colon = rest.indexOf(QLatin1Char(':'));
        const auto semi = rest.indexOf(QLatin1Char(';'));
        if (bar < 0 || colon < 0 || semi < 0)
            break;
        Language lang;
        lang.name = rest.left(bar);
        // Marks in the wrong order would give a negative length; clamped to 0 it yields an empty
        // text, which fails to parse.
        if (!ParseDecimal(rest.mid(bar + 1, std::max<qsizetype>(0, colon - bar - 1)), lang.base)) {
            lang.base = 0;
            badBases << lang.name;
        }
        // The failed parse has already stored 0, so the default must be put back. Unlike a bad
        // base, this is not reported.
        if (!ParseDecimal(rest.mid(colon + 1, std::max<qsizetype>(0, semi - colon - 1)), lang.number))
            lang.number = 9;
        state->languages.push_back(lang);
        rest.remove(0, semi + 1);
    }
    // Lookups test current only for being negative before they index languages with it, so it must
    // be -1 whenever that list is empty.
    state->current = list.isEmpty() ? -1 : 0;
    if (state->languages.empty())
        state->current = -1;
    // Published before reporting, so an OnError handler that queries the translator sees the new
    // table.
    Publish(state);
    for (qsizetype i = 0; i < badBases.size(); ++i)
        ReportError(QStringLiteral("Error reading languages."));
}

std::shared_ptr<const TLanguageLibrary> TFTLanguage::Source() const
{
    return Snapshot()->source;
}

int TFTLanguage::LanguageCount() const
{
    return int(Snapshot()->languages.size());
}

QString TFTLanguage::LanguageById(int index) const
{
    const auto state = Snapshot();
    if (index < 0 || index >= int(state->languages.size()))
        return {};
    return state->languages[size_t(index)].name;
}

int TFTLanguage::IndexOfLangID(int langId) const
{
    const auto state = Snapshot();
    for (size_t i = 0; i < state->languages.size(); ++i)
        if (state->languages[i].number == langId)
            return int(i);
    return -1;
}

int TFTLanguage::CurrentLanguage() const
{
    return Snapshot()->current;
}

void TFTLanguage::SetCurrentLanguage(int index)
{
    const auto state = Snapshot();
    if (index < 0 || index >= int(state->languages.size()))
        return;
    // Changes a copy, since other threads may still be reading the old state.
    auto next = std::make_shared<State>(*state);
    next->current = index;
    Publish(next);
}

QString TFTLanguage::CurLanguageName() const
{
    const auto state = Snapshot();
    return state->current < 0 ? QString() : state->languages[size_t(state->current)].name;
}

int TFTLanguage::CurLanguageID() const
{
    const auto state = Snapshot();
    return state->current < 0 ? 9 : state->languages[size_t(state->current)].number;
}

QString TFTLanguage::CurLanguageIDStr() const
{
    return QStringLiteral("%1").arg(uint(CurLanguageID()), 2, 16, QLatin1Char('0')).toUpper();
}

QString TFTLanguage::TranslateStr(int Id) const
{
    const auto state = Snapshot();
    if (Id < 0 || state->current < 0)
        return {};
    try {
        return Resolve(ReadText(*state, Id));
    } catch (const std::exception&) {
        ReportError(kReadError);
        return {};
    }
}

QString TFTLanguage::GetCaption(int Index, const QString& OldCaption) const
{
    QString caption;
    try {
        caption = CaptionOf(*Snapshot(), Index);
    } catch (const std::exception&) {
        ReportError(kReadError);
    }
    return caption.isEmpty() ? OldCaption : caption;
}

QString TFTLanguage::CleanText(int Index) const
{
    try {
        return RemoveAccelerators(CaptionOf(*Snapshot(), Index));
    } catch (const std::exception&) {
        ReportError(kReadError);
        return {};
    }
}

QString TFTLanguage::ConvertLineBreaks(const QString& text)
{
    static const QString mark = QStringLiteral("#13");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // In "##13" the first "#" is copied on its own; the mark then matches at index 1 and adds
        // "13", which makes "#13".
        if (text.mid(i, 3) == mark) {
            if (i > 0 && text[i - 1] == QLatin1Char('#'))
                out += QLatin1String("13"); // the "#" before it was copied already
            else
                out += QLatin1Char('\r');
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

QString TFTLanguage::DisplayText(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // CR LF pairs go first; otherwise each would end up as two line breaks.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString TFTLanguage::RemoveAccelerators(const QString& text)
{
    QString out = text;
    // "A&&B": the "&" at 2 is removed, the one at 1 is skipped, and "A&B" remains. Going backwards
    // keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('&'))
            continue;
        out.remove(i, 1);
        if (i > 0 && out[i - 1] == QLatin1Char('&'))
            --i; // "&&": the remaining "&" is a literal one
    }
    return out;
}

std::shared_ptr<const TFTLanguage::State> TFTLanguage::Snapshot() const
{
    std::lock_guard lock(fLock);
    // The returned pointer keeps the state and its string table alive even if SetSource replaces
    // them during a lookup.
    return fState;
}

void TFTLanguage::Publish(std::shared_ptr<const State> state)
{
    std::lock_guard lock(fLock);
    fState = std::move(state);
}

QString TFTLanguage::ReadText(const State& state, qint64 n)
{
    if (!state.source || state.current < 0 || n < 0)
        return {};
    // n is 64-bit, so a large base plus a large text number cannot overflow.
    const qint64 id = state.languages[size_t(state.current)].base + n;
    if (id < 0)
        return {};
    return state.source->String(id).left(MaxTextLength);
}

QString TFTLanguage::Resolve(const QString& text) const
{
    // Line breaks are converted before the title goes in, so a "#13" inside the title stays as it
    // is.
    QString out = ConvertLineBreaks(text);
    if (out.contains(kAppName))
        out.replace(kAppName, AppTitle());
    return out;
}

QString TFTLanguage::CaptionOf(const State& state, int index) const
{
    if (index < 0)
        return {};
    QString text = ReadText(state, index);
    // Cut before resolving, so the program title cannot introduce a hint mark.
    const auto hint = text.indexOf(HintMark);
    if (hint >= 0)
        text.truncate(hint);
    return Resolve(text);
}

void TFTLanguage::ReportReadError() const
{
    ReportError(kReadError);
}

void TFTLanguage::ReportError(const QString& message) const
{
    // The callers hold no lock here, so OnError may call back into the translator.
    DebugLog().Add(QStringLiteral("Translator: ") + message, true, TLogger::UI);
    if (OnError && OnMainThread())
        OnError(message);
}

void TFTLanguage::AddExclusion(QObject* Value)
{
    if (Value)
        fExclusions.append(QPointer<QObject>(Value));
}

// A destroyed object's entry turns null, so a new object at the same address is not taken for it.
bool TFTLanguage::IsListedExclusion(const QObject* object) const
{
    for (const auto& p : fExclusions)
        if (p == object)
            return true;
    return false;
}

namespace {
std::atomic<TFTLanguage*> gTranslatorOverride{nullptr};
}

TFTLanguage& Translator()
{
    if (auto* t = gTranslatorOverride.load())
        return *t;
    static TFTLanguage builtin(BuiltinLanguageLibrary());
    return builtin;
}

// Ownership stays with the caller, who must keep the instance alive while it is set. The result is
// null if the built-in one was in use, so passing it back restores the earlier choice.
TFTLanguage* SetTranslator(TFTLanguage* translator)
{
    return gTranslatorOverride.exchange(translator);
}

QString AppTitle()
{
    std::lock_guard lock(gAppTitleLock);
    return gAppTitle;
}

void SetAppTitle(const QString& title)
{
    std::lock_guard lock(gAppTitleLock);
    gAppTitle = title;
}
