#include "options/SoundOutput.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

class TQtSoundOutput : public TSoundOutput {
public:
    void Play(const QString& absoluteFileName) override
    {
        fEffect.stop();
        fEffect.setSource(QUrl::fromLocalFile(absoluteFileName));
        fEffect.play();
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
