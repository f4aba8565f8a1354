#include "options/SoundPlayer.h"

#include "core/OptionalLibrary.h"
#include "core/PathHelpers.h"
#include "options/SoundOutput.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// The sound module beside the program or where it is installed, else where the build put it.
TSoundOutput* CreateOutput()
{
    const QString fileName = QStringLiteral("vondraskellin-sound.so");
    const QString own = vdk::HelperFile(QCoreApplication::applicationDirPath(), fileName);
    QStringList names{own.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName : own};
#ifdef VDK_SOUND_MODULE
    names << QStringLiteral(VDK_SOUND_MODULE);
#endif
    static TOptionalLibrary module(names);
    TCreateSoundOutput create = nullptr;
    if (!module.Load() || !module.Resolve(create, CreateSoundOutputSymbol)) {
        qWarning("No sounds: %s", qPrintable(module.Error()));
        return nullptr;
    }
    return create();
}

} // namespace

TSoundPlayer::TSoundPlayer() = default;

TSoundPlayer::~TSoundPlayer() = default;

bool TSoundPlayer::Play(const QString& fileName)
{
    if (fOutput)
        fOutput->Stop();
    fPlaying.clear();
    if (fileName.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0) {
        QApplication::beep();
        return true;
    }
    if (fileName.isEmpty())
        return true;
    if (!QFileInfo(fileName).isFile())
        return false;
    if (!fOutput && !fOutputFailed) {
        fOutput.reset(CreateOutput());
        fOutputFailed = !fOutput;
    }
    if (!fOutput)
        return false;
    // Handed to the output even without a device: one may come while it runs.
    const bool heard = fOutput->Play(QFileInfo(fileName).absoluteFilePath());
    fPlaying = fileName;
    return heard;
}
