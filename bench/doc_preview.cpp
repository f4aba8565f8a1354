// Time to the first page picture of a 5-page .docx made here: cold (a new
// converter with a new profile, nothing kept), warm (the converter's profile
// made, the document not seen before) and cached (the same document shown
// again). Needs soffice and pdftoppm on PATH.
// Counters: ms per preview; goal for cached <= 20 ms.
#include "core/Archive.h"
#include "platform/DocumentConverter.h"
#include "platform/linux/SofficeConverter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

// Builds a minimal .docx in memory: a zip of three parts, with no styles or settings. The seed is
// printed at the start of every paragraph ("Section 7.0" to "Section 7.4" for seed 7), so another
// seed gives a document with other content, which a store of earlier previews cannot already hold.
QByteArray FivePages(int seed)
{
    TArchive zip;
    zip.Add("[Content_Types].xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
    zip.Add("_rels/.rels",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    QByteArray body;
    for (int page = 0; page < 5; ++page) {
        // The break goes before pages 1 to 4 only, so four breaks make five pages; one after the
        // last page would add an empty sixth.
        if (page > 0)
            body += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
        for (int p = 0; p < 12; ++p)
            body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Section " + QByteArray::number(seed) + "." + QByteArray::number(page)
                    + R"(</w:t></w:r><w:r><w:t xml:space="preserve"> Dear customer, thank you for your message. We will answer within two working days. Best regards, the support team.</w:t></w:r></w:p>)";
    }
    // This name must stay the same as the Override in [Content_Types].xml and the Target in
    // _rels/.rels, which is how a reader finds the main part.
    zip.Add("word/document.xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
                + body + "</w:body></w:document>");
    return zip.ToBytes();
}

// Asks for the page picture and waits for it; its size, or an empty size on failure.
QSize PreviewOnce(vdk::TDocumentWork& work, const QByteArray& doc)
{
    // A null image is also an answer, so done is kept apart from got: it ends the wait on failure
    // too, and the null image then becomes the empty size.
    QImage got;
    bool done = false;
    work.Preview(doc, [&](const QImage& image, const vdk::TConversion&) { got = image, done = true; });
    // Gives up after three minutes. The wait runs this thread's event loop so that an answer
    // delivered through it can arrive; if Preview has answered before returning, the loop is not
    // entered at all.
    QDeadlineTimer deadline(180000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the frame does with it: fit it into the page.
    return got.isNull() ? QSize() : got.scaled(600, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation).size();
}

bool HaveOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Each round has its own converter and its own TDocumentWork, both made before the clock starts,
// and a new seed (1, then 2), so nothing carries over within these objects. Building the document
// is inside the timed span here.
void BM_PreviewCold(benchmark::State& state)
{
    if (!HaveOffice()) {
        state.SkipWithError("soffice or pdftoppm is not installed");
        return;
    }
    int seed = 0;
    for (auto _ : state) {
        vdk::TSofficeConverter converter;
        vdk::TDocumentConverter* previous = vdk::SetDocumentConverter(&converter);
        {
            // The inner block destroys work while converter is still the installed one; only then
            // is the previous converter put back, and converter itself goes last.
            vdk::TDocumentWork work;
            const auto start = std::chrono::steady_clock::now();
            const QSize size = PreviewOnce(work, FivePages(++seed));
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (size.isEmpty())
                state.SkipWithError("no page picture");
        }
        vdk::SetDocumentConverter(previous);
    }
}

void BM_PreviewWarm(benchmark::State& state)
{
    if (!HaveOffice()) {
        state.SkipWithError("soffice or pdftoppm is not installed");
        return;
    }
    vdk::TSofficeConverter converter;
    vdk::TDocumentConverter* previous = vdk::SetDocumentConverter(&converter);
    {
        vdk::TDocumentWork work;
        // Untimed first preview, which leaves the profile made for the measured rounds. They use
        // seeds 1001, 1002 and 1003, so none repeats this document.
        PreviewOnce(work, FivePages(1000));
        int seed = 1000;
        for (auto _ : state) {
            // Built before the clock starts, so only the preview is timed.
            const QByteArray doc = FivePages(++seed);
            const auto start = std::chrono::steady_clock::now();
            const QSize size = PreviewOnce(work, doc);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (size.isEmpty())
                state.SkipWithError("no page picture");
        }
    }
    vdk::SetDocumentConverter(previous);
}

void BM_PreviewCached(benchmark::State& state)
{
    if (!HaveOffice()) {
        state.SkipWithError("soffice or pdftoppm is not installed");
        return;
    }
    vdk::TSofficeConverter converter;
    vdk::TDocumentConverter* previous = vdk::SetDocumentConverter(&converter);
    {
        vdk::TDocumentWork work;
        const QByteArray doc = FivePages(7);
        // This untimed preview is the one that converts; the rounds below ask the same work for
        // the same bytes again. Their time still includes scaling the picture in PreviewOnce.
        if (PreviewOnce(work, doc).isEmpty())
            state.SkipWithError("no page picture");
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(PreviewOnce(work, doc));
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    vdk::SetDocumentConverter(previous);
}

} // namespace

// UseManualTime reports the seconds passed to SetIterationTime, which leaves set-up and teardown
// out. The counts are fixed, few where each round runs a conversion and 200 for the short cached
// case.
BENCHMARK(BM_PreviewCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PreviewWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv)
{
    // Must come before the QGuiApplication, which reads the variable when constructed. A platform
    // already chosen in the environment is kept; otherwise offscreen lets the benchmark run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed before benchmark::Initialize, so Qt takes its own options out of argc and argv
    // first. It must outlive the benchmarks, since PreviewOnce depends on its event processing.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
