#include "data/DataSettings.h"

#include <atomic>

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
// Read by the start-up read-ahead's worker as it builds nodes while the main
// thread sets up the shell's settings object.
std::atomic<const TDataSettings*> gSettings{nullptr};
}

const TDataSettings& DataSettings()
{
    static const TDefaultDataSettings defaults;
    const TDataSettings* settings = gSettings.load(std::memory_order_acquire);
    return settings ? *settings : defaults;
}

const TDataSettings* SetDataSettings(const TDataSettings* settings)
{
    return gSettings.exchange(settings, std::memory_order_acq_rel);
}

TDataFlags& DataFlags()
{
    static TDataFlags flags;
    return flags;
}

} // namespace vdkdata
