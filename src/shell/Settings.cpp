/*
 * Keeps the program's options in one array of variants indexed by key and carries each change to
 * the parts that use it. SetValue checks and stores a value, runs the key's side effects, calls
 * the hook of its target and then tells the subscribers if the value differs. While loading, hooks
 * are only marked as due and EndLoading runs them once per target. Batches likewise gather changed
 * keys for one call to the subscribers. Some methods write the array directly and so bypass parts
 * of this path.
 */
#include "shell/Settings.h"

#include "controls/VdkDialogs.h"
#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "macros/MacroFunctions.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

// The hint keys must stay consecutive from here and in the order of HintFlags: a key's distance
// from this one is its index there.
constexpr int kHintFirst = int(TCfgId::ShowInsertDlg);

bool IsHintKey(TCfgId id)
{
    return int(id) >= kHintFirst && int(id) < kHintFirst + vdkdlg::HintCount;
}

// The program hotkey a key holds, or -1.
int ProgramHotkeyOf(TCfgId id)
{
    switch (id) {
    case TCfgId::NewPhraseHotkey: return IProgramHotkeys::NewPhrase;
    case TCfgId::LastPhraseHotkey: return IProgramHotkeys::LastPhrase;
    case TCfgId::OpenSetHotkey: return IProgramHotkeys::OpenSettings;
    case TCfgId::EnDisHotkey: return IProgramHotkeys::EnableDisable;
    case TCfgId::TrayPopupHotkey: return IProgramHotkeys::TrayPopup;
    default: return -1;
    }
}

// The class library's comma text: items joined by ",", quoted with '"' (inner
// quotes doubled) when they hold a blank, a comma, a quote or nothing.
QString ToDelimitedText(const QStringList& items)
{
    QStringList parts;
    for (const QString& item : items) {
        // An empty item needs its quotes to be seen as an item at all. The items "a b" and c
        // become "a b",c in the text.
        const bool quote = item.isEmpty() || item.contains(QLatin1Char(' ')) || item.contains(QLatin1Char(','))
                           || item.contains(QLatin1Char('"'));
        parts << (quote ? QLatin1Char('"') + QString(item).replace(QLatin1String("\""), QLatin1String("\"\""))
                              + QLatin1Char('"')
                        : item);
    }
    return parts.join(QLatin1Char(','));
}

// Blanks outside quotes separate items just as commas do: a b,"c ""d""" gives the three items a, b
// and c "d". A quote that is never closed runs to the end of the text.
QStringList FromDelimitedText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            // This may read nothing, when two commas meet: a,,b gives an empty middle item. The
            // loop still advances, because the comma is consumed below.
            while (i < n && text.at(i) != QLatin1Char(',') && text.at(i).unicode() > ' ')
                item += text.at(i++);
        }
        items << item;
        skipBlanks();
        // A comma at the very end adds no empty item, since the loop finds no text after it.
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            skipBlanks();
        }
    }
    return items;
}

} // namespace

TVdkSettings::TVdkSettings(TSettingsEnvironment env)
    : fEnv(std::move(env)), fValues(size_t(kConfigKeyCount))
{
    // The defaults are written without side effects or hooks. The order of the keys matters,
    // because a computed default may read the value of an earlier key.
    for (const TConfigKey& key : vdkcfg::ConfigKeys())
        fValues[size_t(key.Id)] = DefaultValue(key.Id);
    RebuildAppMethods();
    // Both lists are parsed here because later writes parse them again only when the text differs
    // from the stored one.
    vdk::ParseAppList(AllowedGlobalApps(), fAllowedList);
    vdk::ParseAppList(DeclinedGlobalApps(), fDeclinedList);
}

TDateTime TVdkSettings::Now() const
{
    return fEnv.Now ? fEnv.Now() : vdk::NowLocal();
}

// Only keys flagged cfDynDefault are computed; they depend on the clock, the screen, a folder or
// another key's present value.
QVariant TVdkSettings::DefaultValue(TCfgId id) const
{
    const TConfigKey& key = vdkcfg::Key(id);
    if (!(key.Flags & cfDynDefault))
        return key.Default;
    switch (id) {
    case TCfgId::BackupPath:
        return fEnv.PhraseDataFolder;
    case TCfgId::lastDate:
    case TCfgId::StatsDate:
        return Now();
    case TCfgId::NextUpdate:
        // Dates count in days, so 120 hours are 5 days from now.
        return Now() + 120.0 / 24.0;
    case TCfgId::MainLeft:
        // Centres a window of 750 by 570 on the primary screen: on a screen of 1920 by 1080
        // starting at 0,0 this gives left 585 and, below, top 255.
        return fEnv.PrimaryScreen.left() + (fEnv.PrimaryScreen.width() - 750) / 2;
    case TCfgId::MainTop:
        return fEnv.PrimaryScreen.top() + (fEnv.PrimaryScreen.height() - 570) / 2;
    case TCfgId::CCFolderHK: // the General key read before it
        return Value(TCfgId::ClipCacheHK);
    case TCfgId::LFFolderHK:
        return Value(TCfgId::LastUsedHK);
    default:
        return key.Default;
    }
}

// Tests a value against its key's kind and limits without storing it. Converted may be null and is
// written only on success, so a refused value leaves it as it was.
bool TVdkSettings::Fits(TCfgId id, const QVariant& value, QVariant* converted)
{
    const TConfigKey& key = vdkcfg::Key(id);
    QVariant v;
    switch (key.Kind) {
    case TCfgKind::Bool:
        if (!value.canConvert<bool>())
            return false;
        v = value.toBool();
        break;
    case TCfgKind::Int:
    case TCfgKind::Hotkey: {
        bool ok = false;
        // Read as 64 bits so that a number too large for int is refused instead of being cut down
        // to a wrong one.
        const qint64 n = value.toLongLong(&ok);
        if (!ok || n < INT_MIN || n > INT_MAX)
            return false;
        if (key.HasRange() && (n < key.Min || n > key.Max))
            return false;
        if ((key.Flags & cfNonNegative) && n < 0)
            return false;
        v = int(n);
        break;
    }
    case TCfgKind::Colour: {
        bool ok = false;
        qint64 n = value.toLongLong(&ok);
        if (!ok || n < INT_MIN || n > qint64(UINT_MAX))
            return false;
        // The same 32 bits read as unsigned: -1 becomes 4294967295.
        if (n < 0)
            n += qint64(UINT_MAX) + 1; // stored as a signed number
        v = QVariant::fromValue(quint32(n));
        break;
    }
    case TCfgKind::Float:
    case TCfgKind::Date: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Infinity and not-a-number convert without an error, so they have to be refused
        // separately.
        if (!ok || !std::isfinite(d))
            return false;
        v = d;
        break;
    }
    default:
        if (!value.canConvert<QString>())
            return false;
        v = value.toString();
        break;
    }
    if (converted)
        *converted = v;
    return true;
}

// Stores a value without side effects, hooks or a direct call to the subscribers; an open batch
// still records the key. A refused value changes nothing.
bool TVdkSettings::StoreValue(TCfgId id, const QVariant& value)
{
    QVariant v;
    if (!Fits(id, value, &v))
        return false;
    switch (id) {
    case TCfgId::AllowedGlobalApps:
        v = v.toString().toLower();
        break;
    case TCfgId::CharsBefore:
    case TCfgId::CharsAfter:
    case TCfgId::SentenceDelimiters:
        // Going to characters and back gives one spelling: a real tab and a typed #9 are both
        // stored as #9.
        v = CharsToEditForm(EditFormToChars(v.toString()));
        break;
    default:
        break;
    }
    // Compared before the assignment below, which overwrites the old value.
    if (fBatchDepth > 0 && fValues[size_t(id)] != v)
        fBatchChanged.Insert(id);
    fValues[size_t(id)] = v;
    return true;
}

// The side effects and the target's hook run even when the value is equal to the old one; only the
// subscribers depend on a difference. False means that the value was refused and nothing ran.
bool TVdkSettings::SetValue(TCfgId id, const QVariant& value)
{
    // Copied before storing, since both the side effects and the final comparison need it.
    const QVariant old = fValues[size_t(id)];
    if (!StoreValue(id, value))
        return false;
    ApplySideEffects(id, old);
    Notify(vdkcfg::Key(id).Target, id);
    if (fValues[size_t(id)] != old)
        Changed(id);
    return true;
}

void TVdkSettings::Changed(TCfgId id)
{
    if (fBatchDepth > 0) {
        fBatchChanged.Insert(id);
        return;
    }
    TCfgIdSet one;
    one.Insert(id);
    // A subscriber may subscribe or leave while it hears: the list is copied.
    const auto subscribers = fSubscribers;
    for (const auto& s : subscribers)
        s.second(*this, one);
}

// The number returned is the one Unsubscribe takes; numbers are not reused when a subscriber
// leaves.
int TVdkSettings::Subscribe(TSettingsChanged onChanged)
{
    fSubscribers.emplace_back(fNextSubscription, std::move(onChanged));
    return fNextSubscription++;
}

void TVdkSettings::Unsubscribe(int subscription)
{
    // An unknown number removes nothing. A subscriber that leaves during a round can still be
    // called in that round, which runs over a copy.
    std::erase_if(fSubscribers, [subscription](const auto& s) { return s.first == subscription; });
}

void TVdkSettings::BeginChanges()
{
    ++fBatchDepth;
}

// Only the outermost end tells the subscribers and returns the keys; an inner end, or one without
// a begin, returns an empty set. A key changed and then set back is still in the set, as keys are
// recorded at each write.
TCfgIdSet TVdkSettings::EndChanges()
{
    if (fBatchDepth == 0 || --fBatchDepth > 0)
        return {};
    // Emptied before the calls, so that a batch opened by a subscriber starts with a set of its
    // own.
    const TCfgIdSet changed = std::exchange(fBatchChanged, {});
    if (!changed.Empty()) {
        const auto subscribers = fSubscribers;
        for (const auto& s : subscribers)
            s.second(*this, changed);
    }
    return changed;
}

// Keeps a plain pointer: the settings must outlive the batch.
TSettingsChangeBatch::TSettingsChangeBatch(TVdkSettings& settings) : fSettings(&settings)
{
    settings.BeginChanges();
}

TSettingsChangeBatch::~TSettingsChangeBatch()
{
    End();
}

TCfgIdSet TSettingsChangeBatch::End()
{
    // Clearing the pointer makes End work once: after an explicit End the destructor finds null
    // and does not close an outer batch.
    TVdkSettings* settings = std::exchange(fSettings, nullptr);
    return settings ? settings->EndChanges() : TCfgIdSet();
}

// Runs after the new value is in the array and reads it from there. Hint, hotkey and proxy keys
// are handled first and return, so a case for one of them in the switch would not be reached.
void TVdkSettings::ApplySideEffects(TCfgId id, const QVariant& old)
{
    const QVariant now = fValues[size_t(id)];
    const bool changed = now != old;
    if (IsHintKey(id)) {
        DialogState().HintFlags[size_t(int(id) - kHintFirst)] = now.toBool();
        return;
    }
    if (const int which = ProgramHotkeyOf(id); which >= 0) {
        // Handed over again even when equal: the handler registers it anew.
        HandProgramHotkey(id, which);
        return;
    }
    // Proxy settings act together, so a write to one key hands over the whole group.
    if (vdkcfg::Key(id).Flags & cfProxy) {
        ApplyProxy();
        return;
    }
    switch (id) {
    case TCfgId::Language:
        ApplyLanguage();
        break;
    case TCfgId::NoWarnings:
        DialogState().NoWarnings = now.toBool();
        break;
    case TCfgId::doIgnoreCaps:
        if (fEnv.HookThreadKnown && fEnv.PostHookMessage)
            fEnv.PostHookMessage(kHookMsgIgnoreCaps, now.toBool() ? 1 : 0);
        break;
    case TCfgId::BlockEnter:
        if (fEnv.PostHookMessage)
            fEnv.PostHookMessage(kHookMsgBlockEnter, now.toBool() ? 1 : 0);
        break;
    case TCfgId::maxPopupDescLength:
        // This also runs during a load, so a maxDescLength written earlier is lost and one written
        // later stays.
        fValues[size_t(TCfgId::maxDescLength)] = 128;
        break;
    case TCfgId::MaxPopupItems:
        // Loading leaves the stored number of suggestions alone: both keys are
        // kept, and the user's own MaxSuggestCount survives a restart.
        if (!fLoading)
            fValues[size_t(TCfgId::MaximumAutolearnResults)] = now;
        // Called here because SetValue notifies only the target of the key that was written.
        Notify(TSettingsTarget::AutoLearn, TCfgId::MaximumAutolearnResults);
        break;
    case TCfgId::AllowedGlobalApps:
        if (changed)
            vdk::ParseAppList(now.toString(), fAllowedList);
        break;
    case TCfgId::DeclinedGlobalApps:
        if (changed)
            vdk::ParseAppList(now.toString(), fDeclinedList);
        break;
    case TCfgId::AppMethods:
        RebuildAppMethods();
        break;
    case TCfgId::DoStatistics:
        // Each write of false clears the counters, even when statistics were already off.
        if (!now.toBool())
            ResetStatistics();
        break;
    case TCfgId::LastNewPhraseFocusedControl:
        // Asks for a save at once, but not while loading, when the value has just come from
        // storage.
        if (!fLoading && fEnv.SaveRequested)
            fEnv.SaveRequested();
        break;
    default:
        break;
    }
}

// During a load the target is only marked. The key is dropped then, and EndLoading passes Count in
// its place.
void TVdkSettings::Notify(TSettingsTarget target, TCfgId id)
{
    if (target == TSettingsTarget::None)
        return;
    const size_t t = size_t(target);
    if (fLoading) {
        fDirty[t] = true;
        return;
    }
    if (fHooks[t])
        fHooks[t](*this, id);
}

// Runs the new hook at once with Count, which names no single key, so it must take over its whole
// group. A part attached after loading thus still gets the loaded values. An empty function
// removes the hook.
void TVdkSettings::Attach(TSettingsTarget target, TSettingsApply apply)
{
    if (target == TSettingsTarget::None || target == TSettingsTarget::Count)
        return;
    fHooks[size_t(target)] = std::move(apply);
    if (fHooks[size_t(target)])
        fHooks[size_t(target)](*this, TCfgId::Count);
}

void TVdkSettings::Detach(TSettingsTarget target)
{
    if (target != TSettingsTarget::Count)
        fHooks[size_t(target)] = nullptr;
}

void TVdkSettings::AttachHotkeys(IProgramHotkeys* hotkeys)
{
    fHotkeys = hotkeys;
    // Hands over the present codes, so the order of loading and attaching does not matter. With
    // null nothing is handed over, and later changes are only stored.
    for (TCfgId id : {TCfgId::NewPhraseHotkey, TCfgId::LastPhraseHotkey, TCfgId::OpenSetHotkey,
                      TCfgId::EnDisHotkey, TCfgId::TrayPopupHotkey})
        HandProgramHotkey(id, ProgramHotkeyOf(id));
}

void TVdkSettings::HandProgramHotkey(TCfgId id, int which)
{
    if (!fHotkeys)
        return;
    const int code = Value(id).toInt();
    // A code that could not be registered stays stored and is only logged. Code 0 is handed on as
    // well, but its failure is not logged.
    if (!fHotkeys->SetProgramHotkey(IProgramHotkeys::TWhich(which), code) && code != 0)
        DebugLog().Add(QStringLiteral("Hotkey %1 (%2) could not be registered").arg(code).arg(vdkcfg::Key(id).Name),
                       true, TLogger::Exceptions);
}

void TVdkSettings::BeginLoading()
{
    // A load is one batch of changes.
    if (!fLoading)
        BeginChanges();
    fLoading = true;
    // A second begin during a load opens no further batch, yet it forgets the targets marked so
    // far.
    fDirty.fill(false);
}

void TVdkSettings::EndLoading()
{
    // Cleared first, so that a hook which changes a setting reaches other hooks directly instead
    // of just marking them.
    const bool wasLoading = std::exchange(fLoading, false);
    for (size_t t = 0; t < fDirty.size(); ++t) {
        // One call per marked target, however many of its keys were loaded. All hooks run before
        // the subscribers, who hear from EndChanges.
        if (fDirty[t] && fHooks[t])
            fHooks[t](*this, TCfgId::Count);
        fDirty[t] = false;
    }
    // Without this test, an end with no matching begin would close someone else's batch.
    if (wasLoading)
        EndChanges();
}

// The flag lives outside the value array, so there is no key to name and the hook gets Count.
void TVdkSettings::SetdoNoSettings(bool value)
{
    fNoSettings = value;
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

void TVdkSettings::SetdoNoEdit(bool value)
{
    fNoEdit = value;
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

// Returns the earlier switch so that a caller can put it back. The pointer is only kept, not
// deleted here; null is allowed.
TSpecialFileSwitch* TVdkSettings::SetSpecialFiles(TSpecialFileSwitch* files)
{
    TSpecialFileSwitch* previous = fSpecialFiles;
    fSpecialFiles = files;
    return previous;
}

// Without a switch the request is dropped. The setters below pass 0 for SetdoClipCache, 1 for
// SetDoLastUsed, 2 for SetDoCorrectFolder and 3 for SetDoLastSentence.
void TVdkSettings::SetSpecialFileActive(int kind, bool value)
{
    if (fSpecialFiles)
        fSpecialFiles->SetSpecialFileActive(kind, value);
}

void TVdkSettings::SetdoClipCache(bool value)
{
    SetSpecialFileActive(0, value);
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

void TVdkSettings::SetDoLastUsed(bool value)
{
    SetSpecialFileActive(1, value);
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

void TVdkSettings::SetDoLastSentence(bool value)
{
    SetSpecialFileActive(3, value);
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

void TVdkSettings::SetDoCorrectFolder(bool value)
{
    SetSpecialFileActive(2, value);
    Notify(TSettingsTarget::Library, TCfgId::Count);
    Notify(TSettingsTarget::AutoLearn, TCfgId::Count);
}

// An empty text gives Qt's default application font.
QFont TVdkSettings::PopupFont() const
{
    QFont font;
    if (!PopupFontText().isEmpty())
        vdkmacro::TextToFont(font, PopupFontText());
    return font;
}

void TVdkSettings::SetPopupFont(const QFont& font)
{
    SetPopupFontText(vdkmacro::FontToText(font));
}

void TVdkSettings::SetdoMonitor(bool value)
{
    fMonitor = value;
    Notify(TSettingsTarget::AutoLearn, TCfgId::Count);
}

// Stores nothing: only switching off has an effect, which is to delete the vdkfloats folder with
// all it holds. A load or a shutdown must not trigger that, hence the early return.
void TVdkSettings::SetDoToolPopups(bool value)
{
    if (value || fLoading || fClosing)
        return;
    // Only below a real, absolute data folder: an empty folder would make the
    // path relative to wherever the program was started.
    const QString base = fEnv.UserDataFolder;
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) {
        QDir floats(QDir(base).filePath(QStringLiteral("vdkfloats")));
        if (floats.exists() && !floats.removeRecursively())
            DebugLog().Add(QStringLiteral("Could not remove %1").arg(floats.path()), true, TLogger::Exceptions);
    }
    Notify(TSettingsTarget::Library, TCfgId::Count);
}

void TVdkSettings::SetCommandLineProxy(int mode, const QString& host, int port, const QString& user,
                                       const QString& password)
{
    // From here on ApplyProxy does nothing, so loaded or edited proxy settings cannot replace
    // these. The stored keys keep their own values.
    fProxyLoaded = true;
    vdk::ProxyMode = mode;
    vdk::ProxyHost = host;
    vdk::ProxyPort = port;
    vdk::ProxyUser = user;
    vdk::ProxyPassword = password;
    vdk::UpdateProxySettings();
}

void TVdkSettings::ApplyProxy() const
{
    if (fProxyLoaded)
        return;
    vdk::ProxyMode = ProxyMode();
    vdk::ProxyHost = ProxyServer();
    vdk::ProxyPort = ProxyPort();
    vdk::ProxyUser = ProxyUsername();
    vdk::ProxyPassword = ProxyPassword();
    vdk::UpdateProxySettings();
}

namespace {

// Windows primary language numbers of the languages the translator may offer.
int PrimaryLanguageId(QLocale::Language language)
{
    static const QHash<int, int> ids = {
        {QLocale::Arabic, 0x01},    {QLocale::Bulgarian, 0x02}, {QLocale::Catalan, 0x03},
        {QLocale::Chinese, 0x04},   {QLocale::Czech, 0x05},     {QLocale::Danish, 0x06},
        {QLocale::German, 0x07},    {QLocale::Greek, 0x08},     {QLocale::English, 0x09},
        {QLocale::Spanish, 0x0A},   {QLocale::Finnish, 0x0B},   {QLocale::French, 0x0C},
        {QLocale::Hebrew, 0x0D},    {QLocale::Hungarian, 0x0E}, {QLocale::Icelandic, 0x0F},
        {QLocale::Italian, 0x10},   {QLocale::Japanese, 0x11},  {QLocale::Korean, 0x12},
        {QLocale::Dutch, 0x13},     {QLocale::NorwegianBokmal, 0x14}, {QLocale::Polish, 0x15},
        {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18}, {QLocale::Russian, 0x19},
        {QLocale::Croatian, 0x1A},  {QLocale::Slovak, 0x1B},    {QLocale::Swedish, 0x1D},
        {QLocale::Turkish, 0x1F},   {QLocale::Ukrainian, 0x22}, {QLocale::Slovenian, 0x24},
    };
    // A language missing from the table counts as English, 9.
    return ids.value(int(language), 9);
}

} // namespace

// A stored 0 follows the system language, while n selects the translator's entry n - 1: 3 selects
// index 2. If the translator lacks the system language, its first entry is taken.
void TVdkSettings::ApplyLanguage()
{
    TFTLanguage& translator = Translator();
    const int value = Language();
    if (value <= 0) {
        int index = translator.IndexOfLangID(PrimaryLanguageId(QLocale::system().language()));
        translator.SetCurrentLanguage(index < 0 ? 0 : index);
        fDefaultLanguage = true;
    } else {
        translator.SetCurrentLanguage(value - 1);
        fDefaultLanguage = false;
    }
}

// Brings values that live elsewhere at run time back into the array. It writes directly, so no
// hook or subscriber is called.
void TVdkSettings::CollectRuntimeValues()
{
    const TVdkDialogState& dialogs = DialogState();
    for (int i = 0; i < vdkdlg::HintCount; ++i)
        fValues[size_t(kHintFirst + i)] = dialogs.HintFlags[size_t(i)];
    fValues[size_t(TCfgId::NoWarnings)] = dialogs.NoWarnings;
    const int current = Translator().CurrentLanguage();
    // Keeps following the system: storing the present index would tie the user to today's system
    // language.
    if (fDefaultLanguage)
        fValues[size_t(TCfgId::Language)] = 0;
    else if (current >= 0)
        fValues[size_t(TCfgId::Language)] = current + 1;
    fValues[size_t(TCfgId::ShowDetails)] = !SimpleMode();
}

// Entries are parted by colons, each with a program and a number around a bar. So
// Edit.exe|1:calc.exe|x gives edit.exe with 1 and calc.exe with 2, the method used when the number
// cannot be read.
void TVdkSettings::RebuildAppMethods()
{
    fAppMethodList.clear();
    TSplitResult pieces;
    vdk::SplitStr(AppMethods(), pieces, QStringLiteral(":"));
    for (const QString& piece : std::as_const(pieces)) {
        const qsizetype bar = piece.indexOf(QLatin1Char('|'));
        int method = 2;
        QString program;
        if (bar >= 0) {
            program = piece.left(bar).trimmed().toLower();
            bool ok = false;
            const int n = piece.mid(bar + 1).toInt(&ok);
            if (ok)
                method = n;
        }
        fAppMethodList.append({program, method});
    }
}

// The four counters are written directly, so the statistics hook is called once and not once per
// counter.
void TVdkSettings::ResetStatistics()
{
    for (TCfgId id : {TCfgId::todayPhrases, TCfgId::todayChars, TCfgId::totalPhrases, TCfgId::totalChars})
        fValues[size_t(id)] = 0;
    Notify(TSettingsTarget::Statistics, TCfgId::Count);
}

// One entry without a program name, in either list, is enough for true.
bool TVdkSettings::GlobalHasOnlyTitleAppRestrictions() const
{
    for (const vdk::TAppList* list : {&fAllowedList, &fDeclinedList})
        for (const vdk::TAppEntry& entry : *list)
            if (entry.Program.isEmpty())
                return true;
    return false;
}

// Makes four control characters visible for editing: a tab followed by x becomes #9x. Other
// characters pass unchanged.
QString TVdkSettings::CharsToEditForm(const QString& chars)
{
    QString out;
    for (QChar c : chars) {
        switch (c.unicode()) {
        case 0: out += QLatin1String("#0"); break;
        case 9: out += QLatin1String("#9"); break;
        case 10: out += QLatin1String("#10"); break;
        case 13: out += QLatin1String("#13"); break;
        default: out += c; break;
        }
    }
    return out;
}

// The reverse of CharsToEditForm: a#13#10 becomes three characters. A typed #9 always means a tab.
QString TVdkSettings::EditFormToChars(const QString& editForm)
{
    QString s = editForm;
    s.replace(QLatin1String("#10"), QString(QChar(10)));
    s.replace(QLatin1String("#13"), QString(QChar(13)));
    s.replace(QLatin1String("#9"), QString(QChar(9)));
    s.replace(QLatin1String("#0"), QString(QChar(0)));
    return s;
}

bool TVdkSettings::DoSound(int index) const
{
    if (index < 0 || index > 4)
        return false;
    // Keys of neighbouring sounds lie two ids apart, so index 3 is DoSound0 + 6. New keys must not
    // break this spacing, on which the sound file methods rely too.
    return fValues[size_t(int(TCfgId::DoSound0) + 2 * index)].toBool();
}

void TVdkSettings::SetDoSound(int index, bool value)
{
    if (index >= 0 && index <= 4)
        SetValue(TCfgId(int(TCfgId::DoSound0) + 2 * index), value);
}

QString TVdkSettings::GetSoundFile(int index) const
{
    if (index < 0 || index > 4)
        return QString();
    return fValues[size_t(int(TCfgId::SoundFile0) + 2 * index)].toString();
}

void TVdkSettings::SetSoundFile(int index, const QString& value)
{
    if (index >= 0 && index <= 4)
        SetValue(TCfgId(int(TCfgId::SoundFile0) + 2 * index), value);
}

// One digit per type, non-zero meaning on: 1010 gives on, off, on, off. Missing digits leave their
// types off and those after the fourth are ignored.
std::array<bool, 4> TVdkSettings::SearchTypes() const
{
    std::array<bool, 4> types{};
    const QString where = SearchWhere();
    for (int i = 0; i < 4 && i < where.size(); ++i) {
        bool ok = false;
        const int n = QString(where.at(i)).toInt(&ok);
        if (!ok) {
            DebugLog().Add(QStringLiteral("'%1' is not a valid integer value\r\nErrorCode: #23").arg(where.at(i)),
                           true, TLogger::Exceptions);
            // The bad character keeps its place: its type stays off and the following ones do not
            // shift.
            continue;
        }
        types[size_t(i)] = n != 0;
    }
    return types;
}

// Joins both stored lists into one, the ignored texts first with tag 0 and the single blocks after
// them with tag 1.
QList<QPair<QString, int>> TVdkSettings::GetAutoLearnBlockLists() const
{
    QList<QPair<QString, int>> list;
    for (const QString& s : FromDelimitedText(AutoLearnIgnoreList()))
        list.append({s, 0});
    for (const QString& s : FromDelimitedText(AutoLearnSingleBlockList()))
        list.append({s, 1});
    return list;
}

void TVdkSettings::SetAutoLearnBlockLists(const QList<QPair<QString, int>>& list)
{
    QStringList ignore, block;
    // Any tag other than 1 goes to the ignore list, so no entry is dropped.
    for (const auto& [text, tag] : list)
        (tag == 1 ? block : ignore) << text;
    SetAutoLearnIgnoreList(ToDelimitedText(ignore));
    SetAutoLearnSingleBlockList(ToDelimitedText(block));
}

QRect TVdkSettings::MainWindowBounds(const QRect& desktop, double dpiScale, const QRect& current) const
{
    if (doMaximize())
        return current;
    // The stored size is raised to a minimum that grows with the scale: at 1.5 it is 1140 by 825.
    const int width = std::max(MainWidth(), int(760 * dpiScale));
    const int height = std::max(MainHeight(), int(550 * dpiScale));
    QRect r(current.left(), current.top(), width, height);
    // Each axis takes its stored position only if the whole window fits there. On a desktop from 0
    // to 1920, a width of 800 with a stored left of 1200 would end at 2000, so the current left
    // stays.
    if (MainLeft() >= desktop.left() && MainLeft() + width <= desktop.left() + desktop.width())
        r.moveLeft(MainLeft());
    if (MainTop() >= desktop.top() && MainTop() + height <= desktop.top() + desktop.height())
        r.moveTop(MainTop());
    return r;
}

int TVdkSettings::TreePanelWidth(int windowWidth, double dpiScale) const
{
    // SplX is a percentage of the window width, rounded up before scaling: 25 percent of 1001
    // gives 251, and at 1.5 the result is 376.
    return int(std::ceil(windowWidth * SplX() / 100.0) * dpiScale);
}
