#include "data/DataSettings.h"

QString TDefaultDataSettings::StandardLeftChars() const
{
    // #0 stands for the start of the text. Built once: every node starts with a copy.
    static const QString chars = QString(QChar(0)) + QStringLiteral("\n\t\r \"'<{([/\\-_");
    return chars;
}

QString TDefaultDataSettings::StandardRightChars() const
{
    return QStringLiteral("\t\n\r \"'>}]).,?!/\\:;-_ ");
}

QString TDefaultDataSettings::RootUserName() const
{
    return QStringLiteral("Vondraskellin Root");
}

namespace vdkdata {

namespace {
const TDataSettings* gSettings = nullptr;
}

const TDataSettings& DataSettings()
{
    static const TDefaultDataSettings defaults;
    return gSettings ? *gSettings : defaults;
}

const TDataSettings* SetDataSettings(const TDataSettings* settings)
{
    const TDataSettings* previous = gSettings;
    gSettings = settings;
    return previous;
}

TDataFlags& DataFlags()
{
    static TDataFlags flags;
    return flags;
}

} // namespace vdkdata
