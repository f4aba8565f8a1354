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
