#include "storage/MacroTrust.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "data/CustomVdkFolder.h"
#include "data/GuardedMacros.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

// A trust file larger than this was not written by the program.
constexpr qint64 kMaxTrustFileBytes = qint64(16) << 20;

void CollectMacros(TCustomVdkFolder* folder, QStringList& found, QSet<QString>& seen)
{
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(child)) {
            for (const QString& text : TMacroTrust::PhraseTexts(*phrase))
                for (const QString& macro : vdkdata::GuardedMacros(text))
                    if (!seen.contains(macro)) {
                        seen.insert(macro);
                        found.append(macro);
                    }
        } else if (TCustomVdkFolder* sub = child->AsFolder()) {
            CollectMacros(sub, found, seen);
        }
    }
}

} // namespace

TMacroTrust::TMacroTrust(QString path) : fPath(std::move(path))
{
    Read();
}

void TMacroTrust::SetPath(const QString& path)
{
    if (path == fPath)
        return;
    fPath = path;
    const QHash<QString, QSet<QByteArray>> meanwhile = std::exchange(fTrusted, {});
    Read();
    for (auto it = meanwhile.begin(); it != meanwhile.end(); ++it)
        fTrusted[it.key()].unite(it.value());
    if (!meanwhile.isEmpty())
        Write(nullptr);
}

QString TMacroTrust::FileKey(const TCustomVdkFile& file)
{
    return QStringLiteral("%1:%2").arg(file.VdkFileType()).arg(file.KindLocation(file.VdkFileType()));
}

QStringList TMacroTrust::PhraseTexts(TVdkPhrase& phrase)
{
    QStringList texts{phrase.GetPlainText(true)};
    if (const QString rich = phrase.RichText(); !rich.isEmpty())
        texts.append(rich);
    if (const QString html = phrase.StoredHTMLText(); !html.isEmpty())
        texts.append(html);
    return texts;
}

QStringList TMacroTrust::FileMacros(TCustomVdkFile& file)
{
    QStringList found;
    QSet<QString> seen;
    CollectMacros(file.RootFolder(), found, seen);
    return found;
}

QStringList TMacroTrust::Untrusted(TVdkPhrase& phrase) const
{
    const TCustomVdkFile* file = vdk::FileOf(&phrase);
    const QString key = file ? FileKey(*file) : QString();
    QStringList untrusted;
    for (const QString& text : PhraseTexts(phrase))
        for (const QString& macro : vdkdata::GuardedMacros(text))
            if ((!file || !IsTrusted(key, macro)) && !untrusted.contains(macro))
                untrusted.append(macro);
    return untrusted;
}

bool TMacroTrust::IsTrusted(const QString& fileKey, const QString& macro) const
{
    const auto it = fTrusted.constFind(fileKey);
    return it != fTrusted.constEnd() && it->contains(Digest(macro));
}

bool TMacroTrust::Trust(const QString& fileKey, const QStringList& macros, QString* error)
{
    QSet<QByteArray>& trusted = fTrusted[fileKey];
    const qsizetype before = trusted.size();
    for (const QString& macro : macros)
        trusted.insert(Digest(macro));
    if (trusted.size() == before)
        return true;
    return Write(error);
}

QByteArray TMacroTrust::Digest(const QString& macro)
{
    return QCryptographicHash::hash(macro.toUtf8(), QCryptographicHash::Sha256);
}

void TMacroTrust::Read()
{
    if (fPath.isEmpty())
        return;
    QFile file(fPath);
    if (!file.exists())
        return;
    // Unreadable or damaged: nothing is trusted, and the log says why.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTrustFileBytes) {
        DebugLog().Add(QStringLiteral("Trusted macros: %1 cannot be read; nothing is trusted").arg(fPath), true,
                       TLogger::Exceptions);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        DebugLog().Add(QStringLiteral("Trusted macros: %1 is damaged (%2); nothing is trusted")
                           .arg(fPath, parseError.errorString()),
                       true, TLogger::Exceptions);
        return;
    }
    const QJsonObject files = doc.object().value(QLatin1String("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        QSet<QByteArray>& trusted = fTrusted[it.key()];
        for (const QJsonValue& digest : it.value().toArray()) {
            const QByteArray bytes = QByteArray::fromHex(digest.toString().toLatin1());
            if (bytes.size() == 32)
                trusted.insert(bytes);
        }
    }
}

bool TMacroTrust::Write(QString* error) const
{
    if (fPath.isEmpty())
        return true;
    QJsonObject files;
    for (auto it = fTrusted.begin(); it != fTrusted.end(); ++it) {
        QJsonArray digests;
        for (const QByteArray& digest : it.value())
            digests.append(QString::fromLatin1(digest.toHex()));
        files.insert(it.key(), digests);
    }
    QJsonObject root;
    root.insert(QLatin1String("files"), files);
    try {
        vdk::SaveFileAtomic(fPath, QJsonDocument(root).toJson(QJsonDocument::Compact));
        return true;
    } catch (const EVdkException& e) {
        if (error)
            *error = e.Message();
        DebugLog().Add(QStringLiteral("Trusted macros could not be kept: ") + e.Message(), true, TLogger::Exceptions);
        return false;
    }
}
