#include "storage/PhraseStore.h"

#include "core/Exception.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "storage/LocalPhraseStore.h"

#include <QHash>

namespace {

QHash<int, TPhraseStoreMaker>& Makers()
{
    static QHash<int, TPhraseStoreMaker> makers;
    return makers;
}

// A kind whose transport this program does not have: it says so instead of
// pretending the file is empty, so that nothing is saved over the real copy.
class TUnavailableStore : public TPlainPhraseStore {
public:
    explicit TUnavailableStore(TStoreLocation where) : fWhere(std::move(where)) {}

    int Kind() const override { return fWhere.Kind; }
    QString Describe() const override { return {}; }
    TStoreContent Load() override { throw EVdkFileError(Why(QStringLiteral("cannot be loaded"))); }
    TDateTime Save(TArchive&) override { throw EVdkFileError(Why(QStringLiteral("cannot be saved"))); }
    bool CanSave() const override { return false; }
    TStoreCheck Check() override { return {}; }
    bool OnThisComputer() const override { return false; }
    bool MergesOnSave() const override { return false; }
    std::optional<TStoreContent> MergeSource(TDateTime) override { return std::nullopt; }

private:
    QString Why(const QString& what) const
    {
        static const char* const kinds[] = {"local", "phrase server", "URL", "FTP", "SQL", "cloud"};
        const char* kind = fWhere.Kind >= 0 && fWhere.Kind <= 5 ? kinds[fWhere.Kind] : "unknown";
        return QStringLiteral("Phrase files of the kind \"%1\" %2: not available yet.").arg(QLatin1String(kind), what);
    }

    TStoreLocation fWhere;
};

} // namespace

void RegisterPhraseStore(int kind, TPhraseStoreMaker maker) { Makers().insert(kind, std::move(maker)); }

std::unique_ptr<IPhraseStore> MakePhraseStore(const TStoreLocation& location)
{
    if (const auto found = Makers().constFind(location.Kind); found != Makers().cend() && *found)
        if (std::unique_ptr<IPhraseStore> store = (*found)(location))
            return store;
    if (location.Kind == vdkft::Local)
        return std::make_unique<TLocalPhraseStore>(location.Location);
    return std::make_unique<TUnavailableStore>(location);
}

QString StoreFailureText(TStoreFailure why, const QString& location)
{
    int text = 6763;
    switch (why) {
    case TStoreFailure::LoginRefused: text = 6760; break;
    case TStoreFailure::NotFound: text = 6761; break;
    case TStoreFailure::NotPhraseFile: text = 6762; break;
    case TStoreFailure::NoAnswer: text = 6763; break;
    }
    return FormatS(Translator().TranslateStr(text), {location});
}
