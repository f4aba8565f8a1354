#include "storage/FilePassword.h"

#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/Scrambler.h"

namespace vdk {

namespace {
QString Key() { return BuiltInKey(TBuiltInKey::PhraseFilePassword); }
} // namespace

QString EncryptFilePassword(const QString& password)
{
    if (password.isEmpty())
        return {};
    return EncodeXMLValue(ScrambleStr(password, Key()).toLatin1());
}

QString DecryptFilePassword(const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return {};
    const QByteArray scrambled = QByteArray::fromBase64(stored.toLatin1());
    try {
        return UnscrambleStr(QString::fromLatin1(scrambled), Key());
    } catch (const EVdkException&) {
        return {};
    }
}

bool FilePasswordMatches(const QString& stored, const QString& entered)
{
    const QString plain = DecryptFilePassword(stored);
    return !plain.isEmpty() && plain == entered;
}

} // namespace vdk

bool MustAskFilePassword(const TPasswordAskModes& modes, const QString& oldStored, const QString& stored,
                         bool checkOnStart)
{
    if (stored.isEmpty())
        return false;
    const bool wanted = modes.AskForPassword || (modes.AskIfNotSame && stored != oldStored);
    return wanted && (!modes.AskIfOnStart || checkOnStart);
}

TPasswordMerge DecidePasswordMerge(const TPasswordSettings& loaded, const TPasswordSettings& stored,
                                   TDateTime syncedDate, TDateTime loadedFileDate)
{
    // Dates as the files write them: values that differ beyond that are the same date.
    const auto text = [](TDateTime d) { return QString::number(d, 'g', 15); };
    // A file's time comes from a coarser clock than the password's date, and
    // may even lie before it: the date known from the last load or save tells
    // for certain whether this copy changed its own password since.
    const bool changedHere = syncedDate >= 0 ? text(loaded.Date) != text(syncedDate) : loaded.Date >= loadedFileDate;
    if (text(loaded.Date) == text(stored.Date) || changedHere)
        return TPasswordMerge::Keep;
    if (!loaded.Stored.isEmpty() && stored.Stored.isEmpty())
        return TPasswordMerge::AskRemoval;
    // Line breaks inside a stored form do not make another password.
    const auto form = [](QString stored) { return stored.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); };
    if (form(loaded.Stored) == form(stored.Stored))
        return TPasswordMerge::TakeSettings;
    return TPasswordMerge::AskChange;
}
