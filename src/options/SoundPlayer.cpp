#include "options/SoundPlayer.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

TSoundPlayer::TSoundPlayer() = default;

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::Play(const QString& fileName)
{
    if (fEffect)
        fEffect->stop();
    fPlaying.clear();
    if (fileName.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0) {
        QApplication::beep();
        return;
    }
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // Made on first use: a run that plays nothing never opens the audio output.
    if (!fEffect)
        fEffect = std::make_unique<QSoundEffect>();
    fEffect->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    fEffect->play();
    fPlaying = fileName;
}
