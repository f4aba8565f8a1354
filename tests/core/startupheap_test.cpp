#include "core/StartupHeap.h"
#include "core/SystemHelpers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool HugePagesOffOnThisMachine()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return !mode.open(QIODevice::ReadOnly) || mode.readAll().contains("[never]");
}

// The kernel's own answer from /proc/self/smaps: may the mapping holding
// Address be backed by huge pages?
bool HugePagesEligible(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = quint64(reinterpret_cast<std::uintptr_t>(address));
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool okFrom = false;
        bool okTo = false;
        const quint64 from = dash > 0 ? line.left(dash).toULongLong(&okFrom, 16) : 0;
        const quint64 to = space > dash ? line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16) : 0;
        if (okFrom && okTo)
            inside = at >= from && at < to;
        else if (inside && line.startsWith("THPeligible:"))
            return line.mid(12).trimmed() == "1";
    }
    return false;
}

qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

// The heap grown for start-up takes no memory until it is used, the small
// blocks start-up makes land on memory that may be backed by huge pages, and
// after start-up the heap is an ordinary one again.
TEST(StartupHeap, SmallBlocksLandOnHugePageMemoryThatIsTakenOnlyWhenUsed)
{
    if (vdk::kCheckedBuild)
        GTEST_SKIP() << "a checked build has its own allocator";
    if (HugePagesOffOnThisMachine())
        GTEST_SKIP() << "huge pages are off on this machine";
    const qint64 before = ResidentKiB();
    vdk::PrepareStartupHeap(std::size_t(32) << 20);
    EXPECT_LT(ResidentKiB() - before, 2 * 1024) << "the heap's room is taken before it is used";

    std::vector<char*> blocks;
    bool onHugePages = false;
    for (int i = 0; i < 256 && !onHugePages; ++i) {
        char* block = static_cast<char*>(std::malloc(16 * 1024));
        ASSERT_NE(block, nullptr);
        std::memset(block, i, 16 * 1024);
        blocks.push_back(block);
        onHugePages = HugePagesEligible(block);
    }
    EXPECT_TRUE(onHugePages) << "4 MiB of small blocks and none of them may be on huge pages";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i][16 * 1024 - 1], char(i)) << "block " << i;
    for (char* block : blocks)
        std::free(block);
    vdk::EndStartupHeap();
}
