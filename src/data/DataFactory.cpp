#include "data/DataFactory.h"

#include "core/Exception.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkFolder.h"

#include <QHash>

namespace vdkdata {

namespace {

QHash<TVdkDataType, TDataCreator>& Creators()
{
    static QHash<TVdkDataType, TDataCreator> creators = [] {
        QHash<TVdkDataType, TDataCreator> c;
        c.insert(vdkdt::Folder, [](TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                                   const QString& nDesc, const QString& nOwner) -> TCustomVdkData* {
            return new TVdkFolder(pMain, pFile, pData, nDesc, nOwner);
        });
        return c;
    }();
    return creators;
}

} // namespace

void RegisterDataClass(TVdkDataType code, TDataCreator creator)
{
    if (creator)
        Creators().insert(code, std::move(creator));
    else
        Creators().remove(code);
}

TCustomVdkData* CreateData(TVdkDataType code, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                           const QString& nDesc, const QString& nOwner)
{
    if (code == vdkdt::MainFile)
        throw EVdkDataError(Translator().TranslateStr(900));
    const auto it = Creators().constFind(code);
    if (it == Creators().constEnd())
        return nullptr;
    return (*it)(pMain, pFile, pData, nDesc, nOwner);
}

TVdkDataType DataTypeOfElement(const QString& name)
{
    static const QHash<QString, TVdkDataType> codes = {
        {QStringLiteral("file"), vdkdt::File},          {QStringLiteral("folder"), vdkdt::Folder},
        {QStringLiteral("phrase"), vdkdt::Phrase},      {QStringLiteral("variable"), vdkdt::Variable},
        {QStringLiteral("separator"), vdkdt::Separator},
    };
    return codes.value(name, 0);
}

} // namespace vdkdata
