// Event sounds load the audio libraries with the first sound that has a file
// to play, and only then.
#include "options/SoundPlayer.h"

#include "TestSupport.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

bool Mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A tenth of a second of silence, 8 kHz mono 16-bit.
QByteArray SilentWav()
{
    const quint32 samples = 800;
    QByteArray wav;
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples * 2);
    wav.append(QByteArray(int(samples * 2), '\0'));
    return wav;
}

} // namespace

TEST(SoundPlayer, LoadsTheAudioLibrariesWithTheFirstSoundOnly)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("ding.wav"), SilentWav());
    const QString wav = dir.file(QStringLiteral("ding.wav"));
    ASSERT_FALSE(Mapped("libQt6Multimedia")) << "linked into the program instead of loaded";

    TSoundPlayer player;
    struct TCase {
        QString File;
        bool Loaded;
        QString Playing;
    } const cases[] = {
        {QString(), false, QString()},
        {dir.file(QStringLiteral("missing.wav")), false, QString()},
        {QStringLiteral("beep"), false, QString()},
        {wav, true, wav},
        {QString(), true, QString()},
        {wav, true, wav},
    };
    for (const TCase& c : cases) {
        player.Play(c.File);
        EXPECT_EQ(Mapped("libQt6Multimedia"), c.Loaded) << c.File.toStdString();
        EXPECT_EQ(player.Playing(), c.Playing) << c.File.toStdString();
    }
}
