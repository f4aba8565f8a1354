/*
 * Maps a data type code to the function that builds its node, through one table indexed by the
 * code itself. Registration stores a pointer and creation loads it, both atomically, so threads
 * may do either at once without a lock.
 */
#include "data/DataFactory.h"

#include "core/Exception.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkFolder.h"

#include <QHash>

#include <array>
#include <atomic>

namespace vdkdata {

namespace {

TCustomVdkData* CreateFolder(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                             const QString& nDesc, const QString& nOwner)
{
    return new TVdkFolder(pMain, pFile, pData, nDesc, nOwner);
}

// Slots start empty (C++20 atomics are value-initialised); folders have theirs from the start.
struct TCreatorTable {
    // Relaxed is enough here: initialisation of the function-local static finishes before another
    // thread can reach the table.
    TCreatorTable() { Slots[vdkdt::Folder].store(&CreateFolder, std::memory_order_relaxed); }
    // One slot for each value of the 8-bit code, so indexing needs no range check.
    std::array<std::atomic<TDataCreator>, 256> Slots;
};

std::array<std::atomic<TDataCreator>, 256>& Creators()
{
    static TCreatorTable creators;
    return creators.Slots;
}

} // namespace

void RegisterDataClass(TVdkDataType code, TDataCreator creator)
{
    Creators()[code].store(creator, std::memory_order_release);
}

TCustomVdkData* CreateData(TVdkDataType code, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                           const QString& nDesc, const QString& nOwner)
{
    // Tested before the lookup, so a creator registered for the root's code is still not called.
    if (code == vdkdt::MainFile)
        throw EVdkDataError(Translator().TranslateStr(900));
    const TDataCreator creator = Creators()[code].load(std::memory_order_acquire);
    return creator ? creator(pMain, pFile, pData, nDesc, nOwner) : nullptr;
}

TVdkDataType DataTypeOfElement(const QString& name)
{
    static const QHash<QString, TVdkDataType> codes = {
        {QStringLiteral("file"), vdkdt::File},          {QStringLiteral("folder"), vdkdt::Folder},
        {QStringLiteral("phrase"), vdkdt::Phrase},      {QStringLiteral("variable"), vdkdt::Variable},
        {QStringLiteral("separator"), vdkdt::Separator},
    };
    // The match is case-sensitive: "folder" gives 3, "Folder" gives 0.
    return codes.value(name, 0);
}

} // namespace vdkdata
