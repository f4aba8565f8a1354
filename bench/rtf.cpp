// Reads and writes a generated 5 MB RTF document of the kind rich phrases
// hold: paragraphs of about 250 characters in two fonts, with a bold, italic
// or coloured stretch now and then, code-page and Unicode characters and a
// hyperlink in one paragraph of five; runs of formatting average about 120
// characters.
// Counters: read_MBps (goal >= 50) and write_MBps, both over the RTF's size.
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

// A lower bound: the generator stops at the first document whose RTF reaches it, so the real size
// can be larger and is reported as doc_MB.
constexpr qsizetype kTargetBytes = 5 * 1000 * 1000;

// The RTF size is known only after writing, so the text grows by passes of 20000 insertions and is
// written out whole after each. The counter i runs on across passes and nothing is random, so each
// run times the same content.
QByteArray MakeDocument()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    const QString words[] = {QStringLiteral("Dear customer, thank you for your message. "),
                             QStringLiteral("Grüße aus Köln — naïve café. "), QStringLiteral("Привет, мир! "),
                             QStringLiteral("漢字 and more text follows here. "), QStringLiteral("Best regards, "),
                             QStringLiteral("the support team of the example company. ")};
    int i = 0;
    QByteArray rtf;
    while (true) {
        for (int p = 0; p < 20000; ++p, ++i) {
            QTextCharFormat f;
            f.setFontFamilies({i % 3 ? QStringLiteral("Arial") : QStringLiteral("Times New Roman")});
            f.setFontPointSize(10 + i % 4);
            f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(i % 7 == 0);
            // The blue part varies with i to give many distinct colours: i = 88 gives 264 % 256 =
            // 8.
            if (i % 11 == 0)
                f.setForeground(QColor(200, 0, (i * 3) % 256));
            if (i % 29 == 0) {
                f.setAnchor(true);
                f.setAnchorHref(QStringLiteral("https://example.com/page%1").arg(i));
            }
            // The offsets 0, 1 and 3 pick three different fragments: i = 4 takes words 4, 5 and 1.
            c.insertText(words[i % 6] + words[(i + 1) % 6] + words[(i + 3) % 6], f);
            if (i % 2 == 1)
                c.insertBlock();
        }
        rtf = vdk::rtf::WriteRtf(doc);
        if (rtf.size() >= kTargetBytes)
            return rtf;
    }
}

// Built on the first call and then shared by both benchmarks, which call it before their timed
// loops so that generation is not measured.
const QByteArray& Document()
{
    static const QByteArray rtf = MakeDocument();
    return rtf;
}

void BM_RtfRead(benchmark::State& state)
{
    const QByteArray& rtf = Document();
    for (auto _ : state) {
        // The clock covers constructing the document and reading into it. It is read again before
        // doc goes out of scope, so the destruction is left out.
        const auto start = std::chrono::steady_clock::now();
        QTextDocument doc;
        const auto result = vdk::rtf::ReadRtf(rtf, doc);
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["doc_MB"] = double(rtf.size()) / 1e6;
}
BENCHMARK(BM_RtfRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RtfWrite(benchmark::State& state)
{
    const QByteArray& rtf = Document();
    QTextDocument doc;
    vdk::rtf::ReadRtf(rtf, doc);
    qsizetype size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray out = vdk::rtf::WriteRtf(doc);
        size = out.size();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The rate uses the size of the RTF written here, which need not equal that of the RTF read
    // in.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_RtfWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin on construction. The 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
