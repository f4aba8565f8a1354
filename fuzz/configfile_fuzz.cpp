// Feeds arbitrary bytes to the configuration loader as the user's config.xml:
// the XML store, then every setting read from it. Whatever loads is saved and
// loaded again. Any crash, sanitizer report or hang is a fault, and so is a
// saved file that reads back with a bad value the original did not have.
#include "controls/FakeDialogService.h"
#include "shell/ConfigFile.h"
#include "shell/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* gDir = nullptr;

struct TLoaded {
    std::unique_ptr<TVdkSettings> Settings;
    std::unique_ptr<TConfigFile> Config;
};

TLoaded load()
{
    TLoaded loaded;
    TSettingsEnvironment env;
    env.Now = [] { return 46000.5; };
    env.PhraseDataFolder = gDir->filePath(QStringLiteral("phrases/"));
    env.UserDataFolder = gDir->filePath(QStringLiteral("user"));
    env.PrimaryScreen = QRect(0, 0, 1220, 800);
    loaded.Settings = std::make_unique<TVdkSettings>(env);
    loaded.Config = std::make_unique<TConfigFile>(*loaded.Settings);
    loaded.Config->UserDataFolder = gDir->filePath(QStringLiteral("user"));
    loaded.Config->ComputerId = QStringLiteral("a1b2c3d4");
    loaded.Config->ResetKeysHeld = [] { return false; };
    loaded.Config->LoadConfiguration(true);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    gDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFakeDialogService dialogs; // every question is cancelled
    QDir(gDir->path()).removeRecursively();
    QDir().mkpath(gDir->filePath(QStringLiteral("user")));
    {
        QFile file(gDir->filePath(QStringLiteral("user/config.xml")));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QStringList badBefore;
    {
        TLoaded first = load();
        badBefore = first.Config->BadKeys();
        if (!first.Config->SaveConfiguration())
            return 0;
    }
    TLoaded again = load();
    for (const QString& key : again.Config->BadKeys())
        if (!badBefore.contains(key))
            __builtin_trap();
    return 0;
}
