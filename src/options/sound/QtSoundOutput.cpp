/*
 * Plays sound files through one reused QSoundEffect, so a new sound cuts off the one before; the
 * exported factory with C linkage creates the player.
 */
#include "options/SoundOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

class TQtSoundOutput : public TSoundOutput {
public:
    bool Play(const QString& absoluteFileName) override
    {
        fEffect.stop();
        // Without an output device the earlier sound is still stopped.
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        fEffect.setSource(QUrl::fromLocalFile(absoluteFileName));
        fEffect.play();
        return true;
    }
    void Stop() override { fEffect.stop(); }

private:
    QSoundEffect fEffect;
};

} // namespace

extern "C" Q_DECL_EXPORT TSoundOutput* vdkCreateSoundOutput()
{
    return new TQtSoundOutput;
}
