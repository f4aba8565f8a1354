/*
 * Checks how phrases travel to the clipboard and back, and how the user's own content survives an
 * insertion. The first tests cover the pure text functions: the HTML page with its offset header,
 * and the extraction of fragment and body. The later ones mostly drive the services or the viewer
 * through a fake clipboard. Their usual sequence is save, set the phrase, signal the target's read
 * with Fetch(), restore; where the restore has to wait, timers deliver that read from inside the
 * blocking call.
 */
#include "expansion/ClipboardUtils.h"
#include "expansion/ClipboardViewer.h"
#include "core/Exception.h"
#include "platform/fake/FakeClipboard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>

using namespace vdk;

namespace {

// QBuffer writes straight into the array it is given, so bytes holds the whole encoded picture
// once save() returns.
QByteArray png(Qt::GlobalColor color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a user's clipboard may hold after copying from a browser or an office program.
TClipboardContent userContent()
{
    // The last entry is an unfamiliar type whose data starts with a zero byte: a save that handled
    // only text and pictures, or stopped at a zero, would fail the comparisons. Its length is
    // passed explicitly because the literal would otherwise count as empty.
    return {
        {"text/plain", "user text"},
        {"text/html", "<b>user</b>"},
        {"text/rtf", "{\\rtf1 user}"},
        {"image/png", png(Qt::red)},
        {"application/x-other-program", QByteArray("\x00\x01\x02", 3)},
    };
}

// The clipboard must be declared before the services, which are built with it, since members are
// constructed in declaration order. The 2000 ms limits leave ample room for timers set at 20 or 30
// ms.
struct Fixture {
    TFakeClipboard clipboard;
    TClipboardServices services{clipboard};
    Fixture()
    {
        services.RestoreDelayMs = 0;
        services.RestoreFetchTimeoutMs = 2000;
        services.WaitTimeoutMs = 2000;
    }
};

} // namespace

TEST(ClipboardUtils, HtmlHeaderOffsetsMatchTheText)
{
    // Offsets count bytes, not characters: the third fragment is 5 characters but 7 bytes long.
    // Its literal is split before the "e" because a hex escape would otherwise swallow that letter
    // as another digit.
    for (const QByteArray& fragment : {QByteArray("0123456789"), QByteArray(), QByteArray("gr\xC3\xBC\xC3\x9F" "e"),
                                       QByteArray(5000, 'x')}) {
        const QByteArray html = BuildClipboardHtml(fragment);
        // Returns the eight digits that follow a header name. The colon belongs to the name, so
        // the StartFragment comment inside the page cannot match.
        const auto field = [&](const char* name) {
            const qsizetype at = html.indexOf(name) + qsizetype(strlen(name));
            return html.mid(at, 8);
        };
        const qsizetype L = fragment.size();
        EXPECT_EQ(field("StartHTML:"), "00000097");
        EXPECT_EQ(field("EndHTML:").toInt(), html.size()) << L;
        // The start offsets are the same for every fragment, because the header numbers have a
        // fixed width and the text before the fragment does not vary. Only the two end offsets
        // grow with the fragment.
        EXPECT_EQ(field("StartFragment:"), "00000269");
        EXPECT_EQ(field("EndFragment:").toInt(), 269 + L) << L;
        EXPECT_TRUE(html.mid(97).startsWith("<!DOCTYPE HTML PUBLIC")) << L;
        EXPECT_TRUE(html.mid(159).startsWith("<html><head>")) << L;
        EXPECT_EQ(html.mid(269, L), fragment);
        EXPECT_EQ(ClipboardHtmlPage(fragment), html.mid(97));
    }
    // Ten bytes starting at 269 end at 279, and the 32 bytes that close the page bring the total
    // to 311.
    const QByteArray ten = BuildClipboardHtml("0123456789");
    EXPECT_TRUE(ten.contains("EndHTML:00000311\r\n"));
    EXPECT_TRUE(ten.contains("EndFragment:00000279\r\n"));
}

// Phrases made by an editor hold a whole page: it goes out as that one page,
// marked around its body, never as a page inside another page.
TEST(ClipboardUtils, AWholePageStaysOnePage)
{
    struct Row {
        const char* what;
        QByteArray in, fragment;
        bool ownPage; // wrapped into the program's small page
    };
    // When a page has marks of its own they win over the body: the "marks of its own" row yields
    // only "x" although "y" follows in the same body. Rows with ownPage false must keep their own
    // page instead of gaining the program's doctype.
    const Row rows[] = {
        {"editor page", "<!DOCTYPE HTML><html><head><meta charset=\"utf-8\" /><style>p{}</style></head>"
                        "<body style=\" font-size:9pt;\"><p>hi</p></body></html>",
         "<p>hi</p>", false},
        {"capitals, no charset", "<HTML><BODY>x</BODY></HTML>", "x", false},
        {"head without charset", "<html><head><title>t</title></head><body>x</body></html>", "x", false},
        {"body never closed", "<body>x", "x", false},
        {"marks of its own", "<html><body><!--StartFragment-->x<!--EndFragment-->y</body></html>", "x", false},
        {"a table body is no page body", "<table><tbody><tr><td>x</td></tr></tbody></table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>", true},
        {"plain fragment", "<b>x</b>", "<b>x</b>", true},
    };
    // Lower-casing first makes the capitals row count like the others. Searching for "<body" with
    // its bracket keeps "<tbody" from being counted as a page body.
    const auto count = [](const QByteArray& text, const char* what) { return text.toLower().count(what); };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QByteArray html = BuildClipboardHtml(r.in);
        const auto field = [&](const char* name) {
            return html.mid(html.indexOf(name) + qsizetype(strlen(name)), 8).toLongLong();
        };
        EXPECT_EQ(field("StartHTML:"), 97);
        EXPECT_EQ(field("EndHTML:"), html.size());
        EXPECT_EQ(html.mid(field("StartFragment:"), field("EndFragment:") - field("StartFragment:")), r.fragment);
        const QByteArray page = ClipboardHtmlPage(r.in);
        EXPECT_EQ(page, html.mid(97));
        EXPECT_EQ(page.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional"), r.ownPage);
        EXPECT_LE(count(page, "<html"), 1);
        EXPECT_EQ(count(page, "<body"), 1);
        EXPECT_EQ(count(page, "<head"), 1);
        EXPECT_EQ(count(page, "charset"), 1);
        // A charset named after the body has begun would come too late for the text, so the
        // declaration has to stand before it, also in pages that arrive without one.
        EXPECT_LT(page.toLower().indexOf("charset"), page.toLower().indexOf("<body"));
        EXPECT_EQ(ExtractHtmlFragment(QString::fromUtf8(page)), QString::fromUtf8(r.fragment));
    }
}

TEST(ClipboardUtils, FragmentAndBodyExtraction)
{
    struct Row { const char* in; const char* fragment; };
    // The markers are matched in either case, and a missing end marker means everything up to the
    // end. In the Word row the result starts at the html tag: the meta tag before it and the
    // markers are dropped, but the tags between stay.
    const Row rows[] = {
        {"Version:1.0\r\n<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>", "<b>x</b>"},
        {"<HTML><!--STARTFRAGMENT-->a<!--ENDFRAGMENT-->", "a"},
        {"<meta content=Word.Document><html><body><!--StartFragment-->w<!--EndFragment-->",
         "<html><body>w"},
        // Other programs' text/html carries no markers: the whole text is the fragment.
        {"<meta charset=utf-8><i>plain page</i>", "<meta charset=utf-8><i>plain page</i>"},
        {"<!--StartFragment-->open end", "open end"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExtractHtmlFragment(QString::fromUtf8(r.in)), QString::fromUtf8(r.fragment)) << r.in;

    struct BodyRow { QString in; QString out; };
    // In the first row C3 BC becomes "ü" and C3 9F becomes "ß". Byte 9F is held as U+0178, its
    // Windows-1252 character, so a plain Latin-1 conversion back to bytes would fail here.
    const BodyRow bodies[] = {
        // UTF-8 bytes held one per character are decoded.
        {QString::fromUtf8("<html><BODY>Gr\u00C3\u00BC\u00C3\u0178e</BODY></html>"), QString::fromUtf8("Grüße")},
        {"<body>plain</body>", "plain"},
        {"no body tags", "no body tags"},
        // Bytes that are not UTF-8 stay as they were.
        {QString::fromUtf8("<body>caf\u00E9</body>"), QString::fromUtf8("caf\u00E9")},
        // Real Unicode text is left alone.
        {QString::fromUtf8("<body>\u4E2D\u6587</body>"), QString::fromUtf8("\u4E2D\u6587")},
    };
    for (const BodyRow& r : bodies) {
        QString html = r.in;
        // The body replaces the text in place, so the test works on a copy and keeps the row for
        // the failure message.
        ExtractHtmlBody(html);
        EXPECT_EQ(html, r.out) << r.in.toStdString();
    }
}

TEST(ClipboardUtils, FormatRegistration)
{
    EXPECT_EQ(ClipboardFormats().RTF, "text/rtf");
    EXPECT_EQ(ClipboardFormats().HTML, "text/html");
    EXPECT_EQ(ClipboardFormats().XML, "application/xml");
    EXPECT_EQ(ClipboardFormats().Ping, "application/x-vondraskellin-clipboard-ping");
    try {
        RegisterClipboardFormat("Unknown Format");
        FAIL() << "no error";
    } catch (const EVdkClbError& e) {
        EXPECT_EQ(e.Message(), "Could not register clipboard format!");
    }
}

TEST(ClipboardUtils, PhraseFormsGoOutAndComeBack)
{
    Fixture f;
    // Phrase HTML holds its UTF-8 bytes one per character.
    const QString html = QString::fromUtf8("<b>gr\u00C3\u00BC\u00C3\u0178e</b>");
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(f.services.SetDataToClipboard(QString::fromUtf8("grüße ✓"), "{\\rtf1 x}", html, picture));
    // The comparison includes the order: picture first, then RTF, HTML and plain text last.
    EXPECT_EQ(f.clipboard.Formats(), (QStringList{"image/png", "text/rtf", "text/html", "text/plain"}));
    EXPECT_EQ(f.clipboard.Data("text/plain"), QString::fromUtf8("grüße ✓").toUtf8());
    const QByteArray page = f.clipboard.Data("text/html");
    EXPECT_TRUE(page.startsWith("<!DOCTYPE")) << page.constData();
    EXPECT_TRUE(page.contains("<b>gr\xC3\xBC\xC3\x9F" "e</b>")) << page.constData();

    QString plain, rtf, htmlBack, ext;
    QByteArray pictureBack;
    f.services.GetDataFromClipboard(plain, rtf, htmlBack, ext, true, true, &pictureBack);
    EXPECT_EQ(plain, QString::fromUtf8("grüße ✓"));
    EXPECT_EQ(rtf, "{\\rtf1 x}");
    // The clipboard carried real UTF-8, yet reading it gives back the form with one character per
    // byte, so the phrase's HTML survives the round trip unchanged.
    EXPECT_EQ(htmlBack, html);
    EXPECT_EQ(ext, ".png");
    EXPECT_EQ(QImage::fromData(pictureBack).pixelColor(0, 0), QColor(Qt::blue));

    // Without formats only the text is read.
    f.services.GetDataFromClipboard(plain, rtf, htmlBack, ext, false, true, &pictureBack);
    EXPECT_EQ(plain, QString::fromUtf8("grüße ✓"));
    // These variables still hold the values of the previous read, so this also proves that the
    // call clears the outputs it does not fill.
    EXPECT_TRUE(rtf.isEmpty() && htmlBack.isEmpty() && ext.isEmpty() && pictureBack.isEmpty());

    // With no text, RTF, HTML or picture there is nothing to offer, and the call reports failure.
    EXPECT_FALSE(f.services.SetDataToClipboard({}, {}, {}));

    // A picture alone also goes out inside HTML, for fields that take no bare picture.
    ASSERT_TRUE(f.services.SetDataToClipboard({}, {}, {}, picture));
    EXPECT_EQ(f.clipboard.Formats(), (QStringList{"image/png", "text/html"}));
    f.services.GetDataFromClipboard(plain, rtf, htmlBack, ext, true, true, &pictureBack);
    const QString prefix = QStringLiteral("<img src=\"data:image/png;base64,");
    ASSERT_TRUE(htmlBack.startsWith(prefix)) << htmlBack.toStdString();
    // The base64 data runs up to the quote that closes the src attribute. Decoded, it must equal
    // the bare picture byte for byte.
    const QByteArray inHtml = QByteArray::fromBase64(htmlBack.mid(prefix.size()).section(u'"', 0, 0).toLatin1());
    EXPECT_EQ(inHtml, f.clipboard.Data("image/png"));
    EXPECT_TRUE(htmlBack.endsWith(QStringLiteral("width=\"2\" height=\"2\">"))) << htmlBack.toStdString();
}

TEST(ClipboardUtils, ReadsOtherProgramsForms)
{
    struct Row {
        const char* name;
        TClipboardContent content;
        bool saveMeta;
        QString plain, rtf, html, ext;
    };
    // Builds little-endian UTF-16 behind its byte order mark: "é" is U+00E9 and goes in as E9 00.
    // The row expects it back as C3 A9, its two UTF-8 bytes, held in two characters.
    QByteArray utf16Html("\xFF\xFE", 2);
    for (QChar c : QString::fromUtf8("<i>é</i>"))
        utf16Html.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::green);
        image.save(&buffer, "JPEG");
    }
    // With SaveMeta on, a metafile wins over a bitmap; with it off, the bitmap wins, but a
    // metafile that is the only content is still taken. JPEG data comes back under the extension
    // ".png".
    const Row rows[] = {
        {"browser UTF-16 html", {{"text/plain;charset=utf-8", "é"}, {"text/html", utf16Html}}, true,
         QString::fromUtf8("é"), "", QString::fromUtf8("<i>\u00C3\u00A9</i>"), ""},
        {"rtf without text is not taken", {{"application/rtf", "{\\rtf1}"}}, true, "", "", "", ""},
        {"metafile preferred", {{"text/plain", "t"}, {"text/rtf", "{r}"}, {"image/x-emf", "EMF"}, {"image/png", png(Qt::red)}},
         true, "t", "{r}", "", ".emf"},
        {"bitmap without SaveMeta", {{"text/plain", "t"}, {"text/rtf", "{r}"}, {"image/x-wmf", "WMF"}, {"image/bmp", "BM"}},
         false, "t", "{r}", "", ".bmp"},
        {"metafile when nothing formatted", {{"image/x-wmf", "WMF"}}, false, "", "", "", ".wmf"},
        {"other pictures become PNG", {{"image/jpeg", jpeg}}, true, "", "", "", ".png"},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.clipboard.Copy(r.content);
        f.services.SaveMeta = r.saveMeta;
        QString plain, rtf, html, ext;
        QByteArray picture;
        f.services.GetDataFromClipboard(plain, rtf, html, ext, true, true, &picture);
        EXPECT_EQ(plain, r.plain) << r.name;
        EXPECT_EQ(rtf, r.rtf) << r.name;
        EXPECT_EQ(html, r.html) << r.name;
        EXPECT_EQ(ext, r.ext) << r.name;
        // Picture data and extension must come together: neither may be set without the other.
        EXPECT_EQ(picture.isEmpty(), r.ext.isEmpty()) << r.name;
    }

    QMimeData dropped;
    dropped.setData("text/plain", "drop");
    dropped.setData("text/html", "<!--StartFragment-->d<!--EndFragment-->");
    QString plain, rtf, html;
    TClipboardServices::GetDataFromDataObject(&dropped, plain, rtf, html, true);
    EXPECT_EQ(plain, "drop");
    EXPECT_EQ(html, "d");
}

TEST(ClipboardUtils, HeldClipboardIsWaitedForThenGivenUp)
{
    Fixture f;
    f.services.WaitTimeoutMs = 100;
    f.clipboard.Held = true;
    // The clipboard stays held for the whole 100 ms, so the call gives up, returns false and
    // leaves the content untouched.
    EXPECT_FALSE(f.services.SetDataToClipboard("x", {}, {}));
    EXPECT_TRUE(f.clipboard.Content.isEmpty());

    // Released while we wait: events are served during the wait.
    f.services.WaitTimeoutMs = 5000;
    QTimer::singleShot(20, [&] { f.clipboard.Held = false; });
    EXPECT_TRUE(f.services.SetDataToClipboard("x", {}, {}));
    EXPECT_EQ(f.clipboard.Data("text/plain"), "x");
}

TEST(ClipboardUtils, SaveAndRestoreKeepEveryFormat)
{
    Fixture f;
    f.clipboard.Copy(userContent());
    // The argument false leaves the decision to ClipboardBackup. Later tests pass true, which
    // saves even though the fixture never turns that setting on.
    f.services.SaveClipboard(false); // backup off: nothing saved
    EXPECT_FALSE(f.services.HasSavedClipboard());

    f.services.ClipboardBackup = true;
    f.services.SaveClipboard(false);
    ASSERT_EQ(f.services.SavedClipboard().size(), userContent().size());
    // Handed over before the phrase goes on the clipboard, to come back should the program be killed.
    EXPECT_EQ(f.clipboard.KeptOnExit, userContent());
    ASSERT_TRUE(f.services.SetDataToClipboard("phrase", {}, "<b>phrase</b>"));

    // The restore waits until the target fetched the phrase.
    TClipboardContent atFetch;
    // Set before the restore because that call blocks; the timer fires while it serves events. The
    // copy taken at that moment has two formats, plain text and HTML, which shows the phrase was
    // still in place when the target read it.
    QTimer::singleShot(30, [&] {
        atFetch = f.clipboard.Content;
        f.clipboard.Fetch();
    });
    f.services.RestoreClipboard(false);
    EXPECT_EQ(atFetch.size(), 2);
    EXPECT_EQ(f.clipboard.Content, userContent());
    EXPECT_FALSE(f.services.HasSavedClipboard());
}

TEST(ClipboardUtils, RestoreLeavesNewerContentAlone)
{
    Fixture f;
    f.clipboard.Copy(userContent());
    f.services.SaveClipboard(true);
    ASSERT_TRUE(f.services.SetDataToClipboard("phrase", {}, {}));
    // The phrase counts as read before the restore begins, so what decides the outcome is the
    // newer copy, not a missing fetch.
    f.clipboard.Fetch();
    const TClipboardContent newer = {{"text/plain", "copied meanwhile"}};
    f.clipboard.Copy(newer);
    f.services.RestoreClipboard(true);
    EXPECT_EQ(f.clipboard.Content, newer);
    EXPECT_FALSE(f.services.HasSavedClipboard());
    EXPECT_TRUE(f.clipboard.KeptOnExit.isEmpty()) << "the newer copy is not the program's to replace";

    // Saved but nothing of ours written: the user's content stays untouched.
    f.services.SaveClipboard(true);
    // Comparing the change count instead of the content also catches a restore that needlessly
    // writes the same data again.
    const quint64 changes = f.clipboard.ChangeCount();
    f.services.RestoreClipboard(true);
    EXPECT_EQ(f.clipboard.ChangeCount(), changes);
}

TEST(ClipboardUtils, RestoreThatCannotWriteKeepsTheSavedContent)
{
    Fixture f;
    // Kept short because the first restore has to run into this limit while the clipboard is held.
    f.services.WaitTimeoutMs = 50;
    f.clipboard.Copy(userContent());
    f.services.SaveClipboard(true);
    ASSERT_TRUE(f.services.SetDataToClipboard("phrase", {}, {}));
    f.clipboard.Fetch();
    f.clipboard.Held = true;
    f.services.RestoreClipboard(true);
    // A failed write must not discard the saved content, since it is the only copy left once the
    // phrase has replaced it. The second restore then succeeds from the same save.
    EXPECT_TRUE(f.services.HasSavedClipboard());
    f.clipboard.Held = false;
    f.services.RestoreClipboard(true);
    EXPECT_EQ(f.clipboard.Content, userContent());

    // An empty clipboard is restored as empty.
    f.clipboard.Copy({});
    f.services.SaveClipboard(true);
    ASSERT_TRUE(f.services.SetDataToClipboard("phrase", {}, {}));
    f.clipboard.Fetch();
    f.services.RestoreClipboard(true);
    EXPECT_TRUE(f.clipboard.Content.isEmpty());
}

TEST(ClipboardViewer, OneNoticePerBurstAndNoneForThePing)
{
    TFakeClipboard clipboard;
    TClipboardViewer viewer(clipboard);
    int notices = 0;
    viewer.OnClipboardChanged = [&](TClipboardViewer* sender) {
        EXPECT_EQ(sender, &viewer);
        ++notices;
    };
    clipboard.Copy({{"text/plain", "a"}}); // not connected yet
    EXPECT_FALSE(viewer.ChangePending());

    viewer.SetConnected(true);
    // Two copies without serving events in between form one burst. The notice arrives while
    // waitFor runs, and a single one covers both changes.
    clipboard.Copy({{"text/plain", "a"}});
    clipboard.Copy({{"text/plain", "b"}});
    EXPECT_TRUE(vdktest::waitFor([&] { return notices > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(viewer.ChangePending());

    // The ping format marks a change the viewer must ignore, even with text beside it.
    // ChangePending() answers at once, so there is no need to wait for a notice that should not
    // come.
    clipboard.Copy({{"text/plain", "b"}, {ClipboardFormats().Ping, "1"}});
    EXPECT_FALSE(viewer.ChangePending());

    viewer.Reconnect();
    EXPECT_TRUE(viewer.Connected());
    viewer.SetConnected(false);
    clipboard.Copy({{"text/plain", "c"}});
    EXPECT_FALSE(viewer.ChangePending());
    EXPECT_EQ(notices, 1);
}

TEST(ClipboardUtils, InsertionDuringARestoreWaitKeepsTheUsersContent)
{
    Fixture f;
    f.clipboard.Copy(userContent());
    f.services.SaveClipboard(true);
    ASSERT_TRUE(f.services.SetDataToClipboard("first phrase", {}, {}));
    // The target has not fetched the first phrase yet when the user's next
    // abbreviation inserts a second one from inside the wait.
    bool nestedDone = false;
    QTimer::singleShot(20, [&] {
        // The clipboard now holds the first phrase, while the outer save still has the user's
        // content. This save must not replace that with the phrase, or "first phrase" would be
        // restored in the end.
        f.services.SaveClipboard(true);
        // A failed ASSERT here leaves only the lambda, not the test, which is why nestedDone is
        // checked afterwards.
        ASSERT_TRUE(f.services.SetDataToClipboard("second phrase", {}, {}));
        QTimer::singleShot(20, [&] { f.clipboard.Fetch(); });
        f.services.RestoreClipboard(true);
        nestedDone = true;
    });
    // The inner restore has already put the user's content back by the time this outer call
    // resumes. It must then leave the clipboard as it is and end with nothing saved.
    f.services.RestoreClipboard(true);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(f.clipboard.Content, userContent());
    EXPECT_FALSE(f.services.HasSavedClipboard());
}

// A target may read the clipboard more than once for one paste: every read
// gets the phrase, and the user's content comes back once the target has
// asked for nothing for the quiet time; whether the restore waits or runs later.
TEST(ClipboardUtils, RestoreWaitsUntilTheTargetStopsAsking)
{
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later" : "waiting");
        Fixture f;
        // Much longer than the 20 ms between two reads, so each read falls inside the quiet time
        // that the one before it started.
        f.services.RestoreQuietMs = 150;
        f.clipboard.Copy(userContent());
        f.services.SaveClipboard(true);
        ASSERT_TRUE(f.services.SetDataToClipboard("phrase", {}, {}));
        // Three reads 20 ms apart, the first 20 ms after the paste keys.
        QStringList reads;
        // A std::function, because the lambda schedules itself by name. The timers copy it, but
        // the references it holds require this scope to outlive the last read.
        std::function<void()> read = [&] {
            reads << QString::fromUtf8(f.clipboard.Data("text/plain"));
            f.clipboard.Fetch();
            if (reads.size() < 3)
                QTimer::singleShot(20, read);
        };
        QTimer::singleShot(20, read);
        QElapsedTimer since;
        since.start();
        if (later) {
            f.services.RestoreClipboardLater(true);
            // The deferred form returns with the restore still pending, so the test must serve
            // events until it is done; the blocking form below does that itself.
            EXPECT_TRUE(f.services.RestorePending());
            ASSERT_TRUE(vdktest::waitFor([&] { return !f.services.RestorePending(); }, std::chrono::seconds(5)));
        } else {
            f.services.RestoreClipboard(true);
        }
        // A restore that came after the first fetch would show up here as "user text" in a later
        // read.
        EXPECT_EQ(reads, QStringList(3, QStringLiteral("phrase")));
        // The third read comes at about 60 ms and the quiet time counts from there, giving at
        // least 210 ms. Counting from the first read would end near 170.
        EXPECT_GE(since.elapsed(), 60 + 150);
        EXPECT_EQ(f.clipboard.Content, userContent());
        EXPECT_FALSE(f.services.HasSavedClipboard());
    }
}
