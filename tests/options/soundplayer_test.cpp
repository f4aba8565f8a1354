// Event sounds load the audio libraries with the first sound that has a file
// to play, and only then.
#include "options/SoundPlayer.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Searches the process's own memory map, where Linux lists mapped files by path, so a loaded
// library is found by part of its name. A map that can't be opened also counts as not loaded.
bool Mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(SoundPlayer, LoadsTheAudioLibrariesWithTheFirstSoundOnly)
{
    vdktest::TempDir dir;
    dir.write(QStringLiteral("ding.wav"), vdktest::silentWav());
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
    // The rows depend on their order: once mapped, the libraries stay, so the empty name gives
    // false in the first row but true after the first wav.
    for (const TCase& c : cases) {
        player.Play(c.File);
        EXPECT_EQ(Mapped("libQt6Multimedia"), c.Loaded) << c.File.toStdString();
        EXPECT_EQ(player.Playing(), c.Playing) << c.File.toStdString();
    }
}
