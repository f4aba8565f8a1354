#include "core/Logger.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// Stands in for the shell's log viewer.
class TFakeLogView : public QObject, public ILogView {
public:
    QList<QPair<QString, int>> Messages;
    void AddMsg(const QString& line, int category) override { Messages.append({line, category}); }
    void ShowView() override {}
    void HideView() override {}
    quintptr ViewHandle() const override { return 0; }
    QObject* ViewObject() override { return this; }
};

const QList<QPair<QString, int>>& ViewedLines(const TLogger& log)
{
    return static_cast<TFakeLogView*>(log.LogViewer())->Messages;
}

} // namespace

TEST(Logger, WritesBomThenOneCrLfLinePerEntry)
{
    vdktest::TempDir dir;
    TLogger log;
    log.SetFileName(dir.file("sub/folder/log.txt"));
    ASSERT_EQ(log.FileName(), dir.file("sub/folder/log.txt")) << "missing folders are created";

    log.Add(QStringLiteral("x"), false, TLogger::General);
    log.Add(QStringLiteral("x"), false, TLogger::NoMark);
    log.Add(QStringLiteral("x"), false, TLogger::Keys);
    log.Add(QStringLiteral("Grüße"), false, TLogger::Windows);
    log.Flush();
    EXPECT_EQ(dir.read("sub/folder/log.txt"), kBom + "x\r\nx\r\n[3] x\r\n[10] Gr\xC3\xBC\xC3\x9F" "e\r\n");

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log.FileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Logger, TimeStampSitsBetweenMarkAndText)
{
    vdktest::TempDir dir;
    TLogger log;
    log.SetFileName(dir.file("log.txt"));
    log.Add(QStringLiteral("x"), true, TLogger::Keys);
    log.Add(QStringLiteral("y"), true, TLogger::General);
    log.Flush();
    const QString text = QString::fromUtf8(dir.read("log.txt").mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[3] (") + today + QLatin1Char(' '))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(") x"))) << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\(.+\\) y$")).match(lines[1]).hasMatch()) << lines[1].toStdString();
}

TEST(Logger, SettingTheNameEmptiesAnExistingFile)
{
    vdktest::TempDir dir;
    dir.write("log.txt", kBom + "old line\r\n");
    TLogger log;
    log.SetFileName(dir.file("log.txt"));
    EXPECT_EQ(dir.read("log.txt"), QByteArray());
    log.Add(QStringLiteral("new"));
    log.Flush();
    EXPECT_EQ(dir.read("log.txt"), kBom + "new\r\n");
}

TEST(Logger, UnusableFolderTurnsLoggingOff)
{
    vdktest::TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    TLogger log;
    log.SetFileName(dir.file("blocker/log.txt"));
    EXPECT_TRUE(log.FileName().isEmpty());
    log.Add(QStringLiteral("lost"));
    EXPECT_EQ(dir.read("blocker"), QByteArray("a file where a folder should be"));
}

TEST(Logger, InactiveOrNamelessLoggerWritesNothing)
{
    vdktest::TempDir dir;
    TLogger log;
    log.SetViewFactory([] { return new TFakeLogView; });
    log.ShowViewer();
    log.Add(QStringLiteral("no file yet"));
    log.SetFileName(dir.file("log.txt"));
    log.SetActive(false);
    log.Add(QStringLiteral("inactive"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("log.txt")));
    ASSERT_NE(log.LogViewer(), nullptr);
    EXPECT_TRUE(ViewedLines(log).isEmpty());

    log.SetActive(true);
    log.Add(QStringLiteral("on"), false, TLogger::Data);
    log.Flush();
    EXPECT_EQ(dir.read("log.txt"), kBom + "[1] on\r\n");
    ASSERT_EQ(ViewedLines(log).size(), 1);
    EXPECT_EQ(ViewedLines(log).first(), qMakePair(QStringLiteral("[1] on"), 1));
    log.HideViewer();
}

TEST(Logger, ConcurrentAddsGiveWholeLinesAndOneBom)
{
    vdktest::TempDir dir;
    TLogger log;
    log.SetFileName(dir.file("log.txt"));
    log.SetViewFactory([] { return new TFakeLogView; });
    log.ShowViewer();
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.Add(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('z')), false, t % 3);
        });
    }
    for (auto& th : threads)
        th.join();

    log.Flush();
    const QByteArray bytes = dir.read("log.txt");
    ASSERT_TRUE(bytes.startsWith(kBom));
    EXPECT_EQ(bytes.count(kBom), 1);
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    const QRegularExpression whole(QStringLiteral("^(\\[[12]\\] )?thread \\d line \\d+ z{40}\r$"));
    for (int i = 0; i < kThreads * kLines; ++i)
        ASSERT_TRUE(whole.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].constData();

    // Lines from worker threads reach the viewer on this (the GUI) thread.
    EXPECT_TRUE(vdktest::waitFor([&] { return ViewedLines(log).size() == kThreads * kLines; }));
    log.HideViewer();
}

TEST(Logger, GlobalAccessorCanBePointedAtATestInstance)
{
    vdktest::TempDir dir;
    TLogger mine;
    mine.SetFileName(dir.file("log.txt"));
    TLogger* previous = SetDebugLog(&mine);
    DebugLog().Add(QStringLiteral("via accessor"), false, TLogger::Exceptions);
    EXPECT_EQ(&DebugLog(), &mine);
    SetDebugLog(previous);
    EXPECT_NE(&DebugLog(), &mine);
    mine.Flush();
    EXPECT_EQ(dir.read("log.txt"), kBom + "[8] via accessor\r\n");
}

// A log file that cannot be written yet (a pipe nobody reads) must not hold up
// the caller: a writing Add would block in open() until a reader comes.
TEST(Logger, AddReturnsWhileTheFileIsNotWritable)
{
    vdktest::TempDir dir;
    const QString fifo = dir.file("log.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    int reader = -1;
    {
        TLogger log;
        log.SetFileName(fifo);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i)
            log.Add(QStringLiteral("line %1").arg(i), true, TLogger::Keys);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        log.Flush();
        char buffer[65536];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
    }
    ::close(reader);
    EXPECT_TRUE(received.startsWith(kBom));
    EXPECT_EQ(received.count("\r\n"), 50);
    EXPECT_TRUE(received.contains(") line 49\r\n")) << received.constData();
}
