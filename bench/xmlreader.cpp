// Reads a generated 50 MB phrase document (UTF-16LE with byte-order mark, the
// form phrase files store) with the event-driven reader, and in the same run
// lets QXmlStreamReader merely tokenize the same bytes.
// Counters: reader_MBps, qt_MBps, and ratio = reader time / Qt time (goal <= 1.5).
#include "core/PhraseXMLReader.h"
#include "core/PhraseXMLWriter.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Counted in bytes, decimal millions. MakeDocument tests it between folders, so the finished
// document runs over by up to one folder.
constexpr qsizetype kTargetBytes = 50 * 1000 * 1000;

// A phrase file as the program writes it: declaration, root, header, folders of
// phrases with their common elements and Base64 texts of assorted lengths.
QByteArray MakeDocument()
{
    // Phrase files name UTF-8 here; QXmlStreamReader refuses that over UTF-16
    // bytes, and our reader ignores the declaration.
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n");
    doc += WriteXMLTag(QStringLiteral("phrases"), QString(), true, false);
    doc += WriteXMLTag(QStringLiteral("min_ver"), QStringLiteral("9.0.84"));
    doc += WriteXMLTag(QStringLiteral("nextid"), QStringLiteral("100000"));
    doc += WriteXMLTag(QStringLiteral("username"), QStringLiteral("writer"), true, true, true);
    const QString words = QString::fromUtf16(
        u"Dear customer, thank you for your message. Grüße aus Köln — naïve café, 漢字 and more text follows here. ");
    // Folders and phrases share one counter. The number is raised while the id element is written,
    // so the name after it holds the next value: the first folder has id 1 and is called "Folder
    // 2".
    int id = 1;
    // The string counts UTF-16 units of two bytes each, so the size is doubled to compare it with
    // a byte target.
    while (doc.size() * 2 < kTargetBytes) {
        doc += WriteXMLTag(QStringLiteral("folder"), QString(), true, false);
        doc += WriteXMLTag(QStringLiteral("id"), QString::number(id++));
        doc += WriteXMLTag(QStringLiteral("name"), QStringLiteral("Folder %1").arg(id), true, true, true);
        for (int p = 0; p < 50; ++p) {
            doc += WriteXMLTag(QStringLiteral("phrase"), QString(), true, false);
            doc += WriteXMLTag(QStringLiteral("id"), QString::number(id++));
            doc += WriteXMLTag(QStringLiteral("createdate"), QStringLiteral("46369,4375"));
            doc += WriteXMLTag(QStringLiteral("modified"), QStringLiteral("46370,5"));
            doc += WriteXMLTag(QStringLiteral("description"), QStringLiteral("Phrase %1").arg(id), true, true, true);
            doc += WriteXMLTag(QStringLiteral("autotext"), QStringLiteral("ab%1").arg(id), true, true, true);
            // The repeat count runs through 1, 8, 3, 10 and so on for p = 0, 1, 2, 3. As 7 and 12
            // share no factor, twelve phrases in a row cover each length from 1 to 12 once.
            doc += WriteXMLTag(QStringLiteral("text"), words.repeated(1 + (p * 7) % 12), true, true, true);
            doc += WriteXMLTag(QStringLiteral("phrase"), QString(), false, true);
        }
        doc += WriteXMLTag(QStringLiteral("folder"), QString(), false, true);
    }
    doc += WriteXMLTag(QStringLiteral("phrases"), QString(), false, true);

    QByteArray bytes("\xFF\xFE");
    // The units are copied in the machine's own byte order, which agrees with the little-endian
    // mark above on a little-endian host.
    bytes.append(reinterpret_cast<const char*>(doc.utf16()), doc.size() * 2);
    return bytes;
}

const QByteArray& Document()
{
    // Built on the first call and kept, so later runs parse the same bytes. The benchmark calls
    // this before its loop, which keeps the building out of the timings.
    static const QByteArray document = MakeDocument();
    return document;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_PhraseXMLReaderVsQXmlStreamReader(benchmark::State& state)
{
    const QByteArray& bytes = Document();
    double readerSeconds = 0, qtSeconds = 0;
    for (auto _ : state) {
        qint64 dataCalls = 0;
        auto start = std::chrono::steady_clock::now();
        {
            // The buffer shares the document's bytes instead of copying them, so the time measured
            // is that of parsing.
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const TXMLParseResult result =
                ParseXMLStream(buffer, [](PXMLTag) {}, [&](const QString&, const QString&) { ++dataCalls; });
            benchmark::DoNotOptimize(result);
        }
        const double reader = Seconds(std::chrono::steady_clock::now() - start);

        qint64 tokens = 0;
        start = std::chrono::steady_clock::now();
        {
            QXmlStreamReader xml(bytes);
            while (!xml.atEnd()) {
                xml.readNext();
                ++tokens;
            }
            // The loop above also ends on an error. A tokenizer that stopped early would give too
            // short a time and spoil the ratio, so the run is dropped.
            if (xml.hasError()) {
                state.SkipWithError(qPrintable(QStringLiteral("QXmlStreamReader: ") + xml.errorString()));
                return;
            }
        }
        const double qt = Seconds(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(dataCalls);
        benchmark::DoNotOptimize(tokens);
        // Just the reader's time is reported for the iteration; the Qt pass in the same loop shows
        // up in the counters alone.
        state.SetIterationTime(reader);
        readerSeconds += reader;
        qtSeconds += qt;
    }
    // The bytes of all iterations together, to match the summed seconds: five passes over 50 MB
    // are 250 MB, and 2 seconds in the reader then give 125 MB/s.
    const double mb = double(bytes.size()) / 1e6 * double(state.iterations());
    state.counters["reader_MBps"] = mb / readerSeconds;
    state.counters["qt_MBps"] = mb / qtSeconds;
    state.counters["ratio"] = readerSeconds / qtSeconds;
    state.counters["doc_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PhraseXMLReaderVsQXmlStreamReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
