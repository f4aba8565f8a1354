// Which pair wins when the keyring comes and goes between runs: a pair kept
// in the file while the keyring was away is newer than the keyring's, so it
// replaces it; a sign-out forgets the pair in both places.
#include "app/CloudTokenKeeper.h"
#include "platform/fake/FakeSecretStore.h"
#include "storage/CloudTokenFile.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using TPair = QPair<QString, QString>;

TEST(CloudTokenKeeper, PairKeptWhileTheKeyringWasAwayReplacesTheKeyringsOlderOne)
{
    vdktest::TempDir dir;
    const QString file = dir.file(QStringLiteral("cloud-token"));
    auto keyring = std::make_shared<vdk::TFakeSecretStore>();
    QStringList log;
    const auto keeper = [&] {
        return std::make_unique<TCloudTokenKeeper>(keyring, [file] { return file; },
                                                   [&log](const QString& line) { log << line; });
    };

    keeper()->Persist(QStringLiteral("first"), QStringLiteral("one"));
    ASSERT_FALSE(QFile::exists(file));

    keyring->Off = true; // a run on a desktop without its keyring
    keeper()->Persist(QStringLiteral("second"), QStringLiteral("two"));
    ASSERT_TRUE(QFile::exists(file));

    keyring->Off = false;
    EXPECT_EQ(keeper()->Load(), TPair(QStringLiteral("second"), QStringLiteral("two")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(keeper()->Load(), TPair(QStringLiteral("second"), QStringLiteral("two")));

    keeper()->Persist(QString(), QString());
    EXPECT_TRUE(keyring->Secrets.isEmpty());
    EXPECT_EQ(keeper()->Load(), TPair());
}

TEST(CloudTokenKeeper, RefusedKeyringLeavesTheFilePairInPlace)
{
    vdktest::TempDir dir;
    const QString file = dir.file(QStringLiteral("cloud-token"));
    ASSERT_TRUE(WriteCloudTokenFile(file, QStringLiteral("kept"), QStringLiteral("pair")));
    auto keyring = std::make_shared<vdk::TFakeSecretStore>();
    keyring->RefuseWrites = true;
    QStringList log;
    TCloudTokenKeeper keeper(keyring, [file] { return file; }, [&log](const QString& line) { log << line; });

    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(keeper.Load(), TPair(QStringLiteral("kept"), QStringLiteral("pair")));
    EXPECT_EQ(ReadCloudTokenFile(file), TPair(QStringLiteral("kept"), QStringLiteral("pair")));
    EXPECT_EQ(log.size(), 1) << "the fallback is said once";
}

} // namespace
