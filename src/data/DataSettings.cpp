#include "data/DataSettings.h"

#include <atomic>
#include <utility>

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

thread_local const TDataSettings* tThreadSettings = nullptr;

const TDataSettings& DefaultDataSettings()
{
    static const TDefaultDataSettings defaults;
    return defaults;
}

const TDataSettings& DataSettings()
{
    if (tThreadSettings)
        return *tThreadSettings;
    const TDataSettings* settings = gSettings.load(std::memory_order_acquire);
    return settings ? *settings : DefaultDataSettings();
}

TThreadDataSettings::TThreadDataSettings(const TDataSettings* settings)
    : fPrevious(std::exchange(tThreadSettings, settings))
{
}

TThreadDataSettings::~TThreadDataSettings()
{
    tThreadSettings = fPrevious;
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
