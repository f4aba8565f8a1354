// What plays a sound file for the program. It lives in a module of its own
// (the sound subfolder), loaded on the first sound: the audio libraries it
// brings (Qt Multimedia, PulseAudio and its codecs) are then not mapped by
// the many runs that never play one.
#pragma once

#include <QString>

class TSoundOutput {
public:
    virtual ~TSoundOutput() = default;
    // Starts the file without waiting for it; a sound still playing stops.
    // False when there is no audio output device to hear it on.
    virtual bool Play(const QString& absoluteFileName) = 0;
    virtual void Stop() = 0;
};

// The module's one entry point: a new output, owned by the caller.
using TCreateSoundOutput = TSoundOutput* (*)();
inline constexpr char CreateSoundOutputSymbol[] = "vdkCreateSoundOutput";
