/*
 * Checks how word processor documents are recognised and converted to pictures and HTML. The
 * recognition tests feed bytes to the sniffer and to the choice among offered clipboard formats.
 * The TDocumentWork tests use a fake converter that counts its calls, to show what is kept and
 * what is converted anew. The TSofficeConverter tests run real processes: small shell scripts for
 * the failures, and the installed office for the results, skipped where it is missing.
 */
#include "DocumentFiles.h"
#include "core/Archive.h"
#include "platform/DocumentConverter.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "platform/linux/SofficeConverter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace vdk;

namespace {

// The page picture needs both programs, so having LibreOffice alone is not enough for the real
// test.
bool HaveOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// A stand-in for soffice, made executable in dir.
QString Script(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("soffice"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    // Closed before it is run: this writes out the buffered text, and Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Tells whether a process has ended. A zombie counts as gone: it has finished, and only its parent
// has yet to collect it.
bool ProcessGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program name in parentheses may itself contain a parenthesis, so the last one is
    // searched. The state letter follows after a space: in "123 (sleep) Z 1" it is at close + 2.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(DocumentKinds, AreToldByTheirBytes)
{
    // The "other zip" row is a bare local file header, 4 signature bytes and 26 zero bytes,
    // followed by a name. It shows that a zip signature alone does not make a document.
    const struct {
        const char* name;
        QByteArray bytes;
        TDocKind kind;
    } rows[] = {
        {"binary document", QByteArray::fromHex("d0cf11e0a1b11ae1") + "rest", TDocKind::Doc},
        {"rtf", "{\\rtf1\\ansi hello}", TDocKind::Rtf},
        {"docx", vdktest::MakeDocx(QStringLiteral("a"), QStringLiteral("b")), TDocKind::Docx},
        {"odt", vdktest::MakeOdt(QStringLiteral("a"), QStringLiteral("b")), TDocKind::Odt},
        {"other zip", QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "notes.txt", TDocKind::None},
        {"empty", QByteArray(), TDocKind::None},
        {"text", "hello", TDocKind::None},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SniffDocument(r.bytes), r.kind) << r.name;
        // An extension exists for exactly the recognised kinds; None has an empty one.
        EXPECT_EQ(DocumentExtension(r.kind).isEmpty(), r.kind == TDocKind::None) << r.name;
    }
}

// What a clipboard or a drag offers of a word processor's own: LibreOffice
// puts a selection there as an OpenDocument package under a type of its own.
// Only a text document, told by its bytes, counts, and only while a word
// processor can show and insert it.
TEST(DocumentKinds, AnOfferedDocumentIsToldByItsBytes)
{
    const QString embedSource =
        QStringLiteral("application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"");
    const QByteArray odt = vdktest::MakeOdt(QStringLiteral("Kind"), QStringLiteral("regards"));
    const QByteArray docx = vdktest::MakeDocx(QStringLiteral("Kind"), QStringLiteral("regards"));
    // A spreadsheet shares the package form of a text document. SniffDocument reports Odt for it,
    // so OfferedDocument has to look further before accepting it.
    TArchive sheetPackage;
    sheetPackage.Add("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    sheetPackage.Add("content.xml", "<office:document-content/>");
    const QByteArray sheet = sheetPackage.ToBytes();
    ASSERT_EQ(SniffDocument(sheet), TDocKind::Odt) << "the sniffer alone takes it for a text";
    const struct {
        const char* what;
        QList<QPair<QString, QByteArray>> offered;
        bool installed;
        QByteArray expected;
    } rows[] = {
        {"a writer's selection", {{QStringLiteral("text/plain;charset=utf-8"), "Kind regards"}, {embedSource, odt}},
         true, odt},
        {"a document file's own type",
         {{QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"), docx}}, true,
         docx},
        {"a spreadsheet's selection", {{embedSource, sheet}}, true, {}},
        {"no document under the type", {{embedSource, "Kind regards"}}, true, {}},
        {"text only", {{QStringLiteral("text/plain"), "Kind regards"}}, true, {}},
        {"no word processor", {{embedSource, odt}}, false, {}},
    };
    TFakeDocumentConverter converter;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        converter.Installed = r.installed;
        QStringList formats;
        for (const auto& [format, bytes] : r.offered)
            formats << format;
        // The formats are passed as names, and the bytes are fetched through the callback, as from
        // a clipboard. The result is the document's bytes unchanged, or empty if nothing fits.
        const QByteArray found = OfferedDocument(formats, [&](const QString& format) {
            for (const auto& [f, bytes] : r.offered)
                if (f == format)
                    return bytes;
            return QByteArray();
        });
        EXPECT_EQ(found, r.expected);
    }
    EXPECT_FALSE(IsWordProcessorDocument(sheet));
    EXPECT_TRUE(IsWordProcessorDocument(odt));
}

TEST(DocumentWork, KeepsPreviewsAndConversionsByTheDocumentsHash)
{
    // Not handed to TDocumentWork, yet its calls are counted below: constructing it is enough to
    // put it in place.
    TFakeDocumentConverter converter;
    TDocumentWork work;
    const QByteArray doc = vdktest::MakeDocx(QStringLiteral("Bold"), QStringLiteral("words"));
    QImage first;
    work.Preview(doc, [&first](const QImage& image, const TConversion&) { first = image; });
    QDeadlineTimer deadline(10000);
    // The first preview is delivered through the event loop, so events have to be processed here.
    // The deadline keeps a missing answer from hanging the test.
    while (first.isNull() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(converter.CallCount(), 1);
    EXPECT_EQ(converter.Calls.first().InputExt, QStringLiteral("docx"));
    // Shown again: at once, with no second conversion.
    QImage again;
    // No events are processed between this call and the check, so the kept picture must be
    // delivered before Preview returns.
    work.Preview(doc, [&again](const QImage& image, const TConversion&) { again = image; });
    EXPECT_FALSE(again.isNull());
    EXPECT_EQ(converter.CallCount(), 1);

    EXPECT_TRUE(work.ConvertWaiting(doc, QStringLiteral("docx"), QStringLiteral("html"), true).Ok());
    EXPECT_TRUE(work.ConvertWaiting(doc, QStringLiteral("docx"), QStringLiteral("html"), true).Ok());
    // One call for the preview and one for the HTML. The second HTML request is the same in
    // document and formats and must be answered from what was kept.
    EXPECT_EQ(converter.CallCount(), 2);
}

TEST(DocumentWork, WithoutAConverterSaysSo)
{
    TDocumentWork work;
    // The previous converter is remembered and put back at the end, so later tests find what was
    // there before.
    TDocumentConverter* previous = SetDocumentConverter(nullptr);
    TConversion answer;
    bool called = false;
    work.Preview(vdktest::MakeOdt(QStringLiteral("a"), QStringLiteral("b")),
                 [&](const QImage&, const TConversion& result) { answer = result, called = true; });
    // Without a converter the callback runs before Preview returns; the test processes no events.
    EXPECT_TRUE(called);
    EXPECT_EQ(answer.Error, ceNoConverter);
    EXPECT_EQ(work.ConvertWaiting("x", QStringLiteral("txt"), QStringLiteral("odt")).Error, ceNoConverter);
    EXPECT_FALSE(ConversionMessage(answer).isEmpty());
    SetDocumentConverter(previous);
}

TEST(SofficeConverter, AMissingProgramIsReportedAsNoConverter)
{
    TSofficeConverter converter(QStringLiteral("/nonexistent/soffice"));
    EXPECT_FALSE(converter.Available());
    EXPECT_EQ(converter.Convert("x", QStringLiteral("txt"), QStringLiteral("odt"), 1000).Error, ceNoConverter);
}

TEST(SofficeConverter, OneThatHangsIsStoppedWithWhatItStartedAtItsTimeout)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    // The script starts a long sleep, writes down its process id and waits for it. Ending the
    // shell alone would leave the sleep running, which is what the check on the child finds out.
    TSofficeConverter converter(Script(dir, "sleep 60 &\necho $! > '" + pidFile.toUtf8() + "'\nwait\n"));
    const TConversion result = converter.Convert("x", QStringLiteral("txt"), QStringLiteral("odt"), 1500);
    EXPECT_EQ(result.Error, ceTimeout);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // The child may take a moment to disappear. Left alone it would sleep for 60 seconds, so being
    // gone within these 5 means that it was stopped.
    QDeadlineTimer deadline(5000);
    while (!ProcessGone(child) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(ProcessGone(child));
}

TEST(SofficeConverter, ANoisyFailureWritesNothingAndIsAFailure)
{
    QTemporaryDir dir;
    // The script exits with 0 but produces no file. The exit code is thus no proof of success, and
    // the text on standard error has to reach Detail.
    TSofficeConverter converter(Script(dir, "echo 'Error: no export filter' >&2\nexit 0\n"));
    const TConversion result = converter.Convert("x", QStringLiteral("txt"), QStringLiteral("odt"), 10000);
    EXPECT_EQ(result.Error, ceFailed);
    EXPECT_TRUE(result.Detail.contains(QStringLiteral("no export filter"))) << result.Detail.toStdString();
}

TEST(SofficeConverter, GivesThePagePictureAndHtmlOfRealDocuments)
{
    if (!HaveOffice())
        GTEST_SKIP() << "LibreOffice or pdftoppm is not installed";
    TSofficeConverter converter;
    const struct {
        const char* ext;
        QByteArray doc;
    } rows[] = {
        {"docx", vdktest::MakeDocx(QStringLiteral("Bold"), QStringLiteral("and plain"))},
        {"odt", vdktest::MakeOdt(QStringLiteral("Bold"), QStringLiteral("and plain"))},
    };
    for (const auto& r : rows) {
        // A real office can take long to start, hence two minutes for each conversion.
        const TConversion page = converter.Convert(r.doc, QLatin1String(r.ext), QStringLiteral("png"), 120000);
        ASSERT_TRUE(page.Ok()) << r.ext << ": " << page.Detail.toStdString();
        const QImage image = QImage::fromData(page.Data, "PNG");
        EXPECT_FALSE(image.isNull()) << r.ext;
        EXPECT_GT(image.height(), image.width()) << r.ext << ": a portrait page";
    }
    // The part after the colon names the export filter that soffice is to use for the extension
    // before it.
    const TConversion html =
        converter.Convert(rows[0].doc, QStringLiteral("docx"), QStringLiteral("html:HTML (StarWriter)"), 120000);
    ASSERT_TRUE(html.Ok()) << html.Detail.toStdString();
    // Either tag is accepted, since both mark the word as bold; what matters is that the
    // formatting survives the conversion.
    EXPECT_TRUE(html.Data.contains("<b>Bold</b>") || html.Data.contains("<strong>Bold</strong>")) << html.Data.data();
}
