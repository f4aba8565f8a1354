// The program's event sounds: WAV files played without waiting, through the
// desktop's audio output. Without one (no sound server, a headless machine)
// nothing is heard and nothing fails. The audio libraries load with the first
// sound, not at start.
#pragma once

#include <QString>

#include <memory>

class TSoundOutput;

class TSoundPlayer {
public:
    TSoundPlayer();
    ~TSoundPlayer();
    TSoundPlayer(const TSoundPlayer&) = delete;
    TSoundPlayer& operator=(const TSoundPlayer&) = delete;

    // "beep" is the desktop's warning beep; a file that does not exist plays
    // nothing; an empty name stops a sound still playing. False when a file
    // cannot be heard: it does not exist, or no audio output device does.
    bool Play(const QString& fileName);
    // The file the last Play started (empty: none or stopped).
    QString Playing() const { return fPlaying; }

private:
    std::unique_ptr<TSoundOutput> fOutput;
    bool fOutputFailed = false;
    QString fPlaying;
};
