/*
 * Turns a storage location into the store that serves it, and a load failure into a translated
 * sentence. The maker registered for the kind is tried first; a fallback store takes the location
 * otherwise, so callers need no null check. The fallback raises EVdkFileError from Load and Save,
 * while its other methods answer without raising.
 */
#include "storage/PhraseStore.h"

#include "core/Exception.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "storage/StorageKinds.h"

namespace {

// A kind whose transport this program does not have: it says so instead of
// pretending the file is empty, so that nothing is saved over the real copy.
class TUnavailableStore : public TPlainPhraseStore {
public:
    explicit TUnavailableStore(TStoreLocation where) : fWhere(std::move(where)) {}

    int Kind() const override { return fWhere.Kind; }
    // Empty because the location can hold login data, which this text must never show.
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
        const TStorageKind* kind = FindStorageKind(fWhere.Kind);
        const QString name = kind && !kind->Name.isEmpty() ? kind->Name : QStringLiteral("unknown");
        // Both values go into one arg call, so a "%2" inside a kind's name is not replaced in
        // turn.
        return QStringLiteral("Phrase files of the kind \"%1\" %2: not available yet.").arg(name, what);
    }

    TStoreLocation fWhere;
};

} // namespace

std::unique_ptr<IPhraseStore> MakePhraseStore(const TStoreLocation& location)
{
    // A kind may be listed without a maker, and a maker may return null: both end at the fallback.
    if (const TStorageKind* kind = FindStorageKind(location.Kind); kind && kind->Maker)
        if (std::unique_ptr<IPhraseStore> store = kind->Maker(location))
            return store;
    return std::make_unique<TUnavailableStore>(location);
}

QString StoreFailureText(TStoreFailure why, const QString& location)
{
    // Also the text for a value no case matches.
    int text = 6763;
    switch (why) {
    case TStoreFailure::LoginRefused: text = 6760; break;
    case TStoreFailure::NotFound: text = 6761; break;
    case TStoreFailure::NotPhraseFile: text = 6762; break;
    case TStoreFailure::NoAnswer: text = 6763; break;
    }
    return FormatS(Translator().TranslateStr(text), {location});
}
