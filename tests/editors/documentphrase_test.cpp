// Document phrases in the phrase frame: the page picture, the commands that
// need the word processor and what they do when it is missing or fails, and a
// document edited in a scripted "word processor" coming back into the phrase.
#include "DocumentFiles.h"
#include "FrameFixture.h"
#include "controls/ControlTexts.h"
#include "controls/FakeDialogService.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "platform/linux/SofficeConverter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vdkphrase;
using vdk::TConversion;
using vdkctl::TranslateStr;

namespace {

// Runs the event loop until the condition holds, so that work finishing in the background can be
// delivered to the frames. The condition is tested before the deadline, so one that already holds
// succeeds even when ms is 0. On a timeout the result is false and the caller has to assert on it.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Without the flag to wait for more events this returns as soon as nothing is pending. The
        // 20 ms only cap a busy queue, so the deadline is looked at again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Gives each test its own document work, a panel with the frames in expert mode and fDoc, a phrase
// holding a docx. Tests show a phrase, run a command of the phrase frame, and then look at the
// stored bytes, the view mode and the recorded messages.
class DocumentPhraseTest : public ::testing::Test {
protected:
    DocumentPhraseTest()
    {
        fPanel.setLayout(new QVBoxLayout);
        fPanel.resize(600, 500);
        fFrames = std::make_unique<TDataFrames>(&fPanel, &fWindow, &fWindow);
        fFrames->SetSimpleMode(false);
        fFrame = static_cast<TPhraseFrame*>(fFrames->Frame(vdkdt::Phrase));
        fDoc = NewDocument(QStringLiteral("letter"), fDocx);
    }
    TVdkPhrase* NewPhrase(const QString& desc)
    {
        return static_cast<TVdkPhrase*>(
            fLib.Folder->InsertNew(fLib.Folder->LastChild(), vdkdt::Phrase, desc, QString(), true));
    }
    // Makes a phrase that holds only the given bytes and no text. DataModified is cleared last, so
    // a later true must come from the action under test and not from this setup.
    TVdkPhrase* NewDocument(const QString& desc, const QByteArray& bytes)
    {
        TVdkPhrase* p = NewPhrase(desc);
        p->SetDataStream(QString(), QString(), QString(), nullptr, &bytes, QString(), QString());
        p->SetViewMode(pgDocument);
        p->DataModified = false;
        return p;
    }
    void Show(TVdkPhrase* p) { fFrames->ShowItemFrame(p, vdkframe::ltFull); }
    // The last conversion other than a page picture, which runs beside the commands.
    vdk::TFakeDocumentConverter::TCall LastConversion()
    {
        fWork.ClearCache();
        // Searches from the newest call backwards. The index is signed, so with an empty list it
        // starts at -1 and the loop is skipped.
        for (qsizetype i = converter.Calls.size() - 1; i >= 0; --i)
            if (converter.Calls.at(i).Target != QLatin1String("png"))
                return converter.Calls.at(i);
        // With no match the caller gets an empty call, so its comparisons fail instead of reading
        // outside the list.
        return {};
    }
    // Keeps only the message boxes from the dialog record. Messages of earlier steps stay in it,
    // which is why tests in a loop compare the count before and after a command.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TFakeDialogCall& call : fDialogs.Calls())
            if (call.Kind == QLatin1String("ExMessage"))
                texts << call.Text;
        return texts;
    }

    // The reference bytes: a document counts as untouched when its stream still equals these.
    const QByteArray fDocx = vdktest::MakeDocx(QStringLiteral("Bold"), QStringLiteral("words"));
    // Before the work, which may still use it while it ends.
    vdk::TFakeDocumentConverter converter;
    vdk::TDocumentWork fWork;
    // The member initialiser installs the work before the constructor body builds the frames, and
    // keeps the one it replaces for the destructor.
    vdk::TDocumentWork* fPreviousWork = vdk::SetDocumentWork(&fWork);
    TFakeDialogService fDialogs;
    FrameLibrary fLib;
    RecordingWindow fWindow;
    QWidget fPanel;
    // Declared after the library, the window and the panel, so the frames are destroyed before the
    // objects they were given.
    std::unique_ptr<TDataFrames> fFrames;
    TPhraseFrame* fFrame = nullptr;
    TVdkPhrase* fDoc = nullptr;

    // Runs before the members are destroyed, so the global pointer no longer leads to fWork when
    // fWork goes away.
    ~DocumentPhraseTest() override { vdk::SetDocumentWork(fPreviousWork); }
};

// The picture arrives some time after the phrase is shown, so the test has to wait for it. A call
// count that is still 1 after leaving and returning shows that the picture was kept. Equal bytes
// and a clear DataModified show that looking at a document does not count as a change.
TEST_F(DocumentPhraseTest, ShowsTheFirstPageOnceMadeAndAtOnceWhenShownAgain)
{
    // Shown for real, so that the layout gives the page a size the picture can be fitted to.
    fPanel.show();
    Show(fDoc);
    ASSERT_EQ(fFrame->ViewMode(), pgDocument);
    ASSERT_TRUE(WaitFor([&] { return !fFrame->DocumentPreview().isNull(); }));
    EXPECT_FALSE(fFrame->OleContainer->pixmap().isNull());
    EXPECT_EQ(converter.Calls.first().Target, QStringLiteral("png"));

    // At its own size the picture is as made; fitted it lies inside the page.
    fFrame->SetDocumentFit(false);
    EXPECT_EQ(fFrame->OleContainer->pixmap().size(), fFrame->DocumentPreview().size());
    fFrame->SetDocumentFit(true);
    const QSize room = fFrame->OlePage->viewport()->size();
    EXPECT_LE(fFrame->OleContainer->pixmap().width(), room.width());
    EXPECT_LE(fFrame->OleContainer->pixmap().height(), room.height());

    Show(NewPhrase(QStringLiteral("other")));
    Show(fDoc);
    EXPECT_FALSE(fFrame->OleContainer->pixmap().isNull());
    EXPECT_EQ(converter.CallCount(), 1);
    EXPECT_EQ(fDoc->OLEStream(), fDocx);
    EXPECT_FALSE(fDoc->DataModified);
}

// Each command has to add exactly one message and leave both the bytes and the view mode as they
// were. PATH and the converter are global to the program, so the old values are kept and put back
// at the end.
TEST_F(DocumentPhraseTest, WithoutTheWordProcessorEachCommandSaysSoAndKeepsTheDocument)
{
    // The real converter, on a PATH that has no soffice.
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyBin.path().toUtf8());
    // Created after PATH was changed, so the empty directory applies whether the program is looked
    // up now or at the time of use.
    vdk::TSofficeConverter office;
    vdk::TDocumentConverter* previous = vdk::SetDocumentConverter(&office);
    TVdkPhrase* plain = NewPhrase(QStringLiteral("plain"));
    // Converting to a document starts from text, so that row needs a phrase without one; the null
    // bytes leave it with "Hello" alone.
    plain->SetDataStream(QStringLiteral("Hello"), QString(), QString(), nullptr, nullptr, QString(), QString());
    const QString missing = TranslateStr(5400);
    const struct {
        const char* name;
        TVdkPhrase* phrase;
        std::function<void(TPhraseFrame*)> command;
    } rows[] = {
        {"to plain text", fDoc, [](TPhraseFrame* f) { f->PlainActExecute(); }},
        {"to RTF", fDoc, [](TPhraseFrame* f) { f->RTFActExecute(); }},
        {"to HTML", fDoc, [](TPhraseFrame* f) { f->HTMLActExecute(); }},
        {"to a document", plain, [](TPhraseFrame* f) { f->WordActExecute(); }},
    };
    for (const auto& r : rows) {
        Show(r.phrase);
        const QByteArray before = r.phrase->OLEStream();
        const int mode = r.phrase->ViewMode();
        const qsizetype asked = Messages().size();
        r.command(fFrame);
        ASSERT_EQ(Messages().size(), asked + 1) << r.name;
        EXPECT_EQ(Messages().last(), missing) << r.name;
        EXPECT_EQ(r.phrase->OLEStream(), before) << r.name;
        EXPECT_EQ(r.phrase->ViewMode(), mode) << r.name;
    }
    // Here no command is run: the page itself has to show the message in place of the picture.
    Show(fDoc);
    EXPECT_TRUE(fFrame->OleContainer->text().contains(missing));
    EXPECT_EQ(fDoc->OLEStream(), fDocx);
    vdk::SetDocumentConverter(previous);
    qputenv("PATH", path);
}

// The third row is the subtle one: the conversion reports success, but its HTML holds nothing
// except a space. It must be treated like the two errors, or the document would be replaced by an
// empty text. Two commands run per row, hence two more messages.
TEST_F(DocumentPhraseTest, AFailedOrEmptyConversionNeverReplacesTheDocument)
{
    const struct {
        const char* name;
        TConversion answer;
    } rows[] = {
        {"timed out", {vdk::ceTimeout, {}, QStringLiteral("stopped")}},
        {"failed", {vdk::ceFailed, {}, QStringLiteral("broken")}},
        {"empty html", {vdk::ceNone, "<html><body><p> </p></body></html>", {}}},
    };
    for (const auto& r : rows) {
        // Cleared so that a result kept from the row before cannot take the place of this row's
        // answer.
        fWork.ClearCache();
        // Page pictures still succeed, so the messages counted below come from the two commands
        // alone.
        converter.Answer = [&r](const QByteArray&, const QString&, const QString& target) {
            return target == QLatin1String("png") ? vdk::TFakeDocumentConverter::StandIn({}, target) : r.answer;
        };
        Show(fDoc);
        const qsizetype asked = Messages().size();
        fFrame->PlainActExecute();
        fFrame->HTMLActExecute();
        EXPECT_EQ(Messages().size(), asked + 2) << r.name;
        EXPECT_EQ(fDoc->OLEStream(), fDocx) << r.name;
        EXPECT_EQ(fDoc->ViewMode(), pgDocument) << r.name;
    }
}

// Goes from docx to HTML and back with the same phrase. The first step has to fill the HTML, RTF
// and plain text together and drop the document; the second has to build a new document from that
// HTML, with the bold text still in it.
TEST_F(DocumentPhraseTest, ConvertsToAndFromDocuments)
{
    Show(fDoc);
    fFrame->HTMLActExecute();
    EXPECT_EQ(fDoc->ViewMode(), pgHTML);
    EXPECT_TRUE(StoredHtmlToText(fDoc->HTMLText()).contains(QStringLiteral("<b>Bold</b>")));
    EXPECT_TRUE(fDoc->RichText().contains(QStringLiteral("\\b")));
    EXPECT_TRUE(fDoc->PlainText().startsWith(QStringLiteral("Bold words")));
    EXPECT_FALSE(fDoc->HasOLE());

    // And back: the phrase's HTML goes to the word processor, a document comes back.
    fFrame->WordActExecute();
    const auto made = LastConversion();
    EXPECT_EQ(made.InputExt, QStringLiteral("html"));
    EXPECT_TRUE(made.Input.contains("<b>Bold</b>"));
    // Only the beginning is compared, because the target may carry more after the format.
    EXPECT_TRUE(made.Target.startsWith(QStringLiteral("docx")));
    EXPECT_EQ(fDoc->ViewMode(), pgDocument);
    // Looks into the bytes themselves, since the view mode alone would not prove that a docx was
    // stored.
    EXPECT_EQ(vdk::SniffDocument(fDoc->OLEStream()), vdk::TDocKind::Docx);

    // A second phrase with an ODT shows that the converter is told the kind of the stored document
    // and not always docx.
    TVdkPhrase* doc = NewDocument(QStringLiteral("odt"), vdktest::MakeOdt(QStringLiteral("Bold"), QStringLiteral("w")));
    Show(doc);
    fFrame->PlainActExecute();
    EXPECT_EQ(LastConversion().InputExt, QStringLiteral("odt"));
    EXPECT_EQ(doc->ViewMode(), pgPlain);
    EXPECT_TRUE(doc->PlainText().startsWith(QStringLiteral("Bold words")));
}

// The rows share fDoc, so their order matters: the two refused files must leave the docx in place,
// and only the last row replaces it.
TEST_F(DocumentPhraseTest, LoadsADocumentFileAndRefusesOtherFiles)
{
    QTemporaryDir dir;
    const QByteArray odt = vdktest::MakeOdt(QStringLiteral("Loaded"), QStringLiteral("file"));
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray expected;
    } rows[] = {
        {"not a document", "just text", fDocx},
        {"empty", QByteArray(), fDocx},
        {"odt", odt, odt},
    };
    for (const auto& r : rows) {
        // The row names serve as file names and have no extension, so a file can only be accepted
        // for its content.
        const QString path = dir.filePath(QLatin1String(r.name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(r.bytes);
        file.close();
        Show(fDoc);
        // The path has to be queued before the command, which opens the file dialog and takes the
        // answer from the queue.
        fDialogs.Script(TFakeDialogAnswer::Ok(path));
        fFrame->Loadfromfile1Click();
        EXPECT_EQ(fDoc->OLEStream(), r.expected) << r.name;
        EXPECT_EQ(fDoc->ViewMode(), pgDocument) << r.name;
    }
    // One message for each refused file and none for the ODT.
    EXPECT_EQ(Messages().size(), 2);
}

// The "word processor" is a script: it copies the file the test prepared over
// the document it is asked to open, as a user's save would.
class EditRoundTrip : public DocumentPhraseTest {
protected:
    // Writes a shell script and returns its path; inside it "$1" is the document to open. A second
    // call overwrites the first script, so a test has one program at a time.
    QString Program(const QByteArray& body)
    {
        const QString path = fDir.filePath(QStringLiteral("wordprocessor"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body);
        // Closed before it is run: the text must have reached the file, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QTemporaryDir fDir;
};

// EditOLE returns while the editing goes on, so the test first sees the frame in its editing state
// and then waits for the new bytes. The phrase must end up modified and still be a document.
TEST_F(EditRoundTrip, ASaveInTheWordProcessorComesBackIntoThePhrase)
{
    const QByteArray edited = vdktest::MakeDocx(QStringLiteral("Edited"), QStringLiteral("text"));
    const QString source = fDir.filePath(QStringLiteral("edited.docx"));
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write(edited);
    file.close();
    const QString opened = fDir.filePath(QStringLiteral("opened"));
    // The script notes the rights of the file it was given, then writes the new document beside it
    // and renames it over the old one. A watch tied only to the original file would miss such a
    // save, because the path then leads to a different file.
    vdk::TXdgDocumentOpener opener(Program("ls -l \"$1\" > '" + opened.toUtf8() + "'\ncp '" + source.toUtf8()
                                           + "' \"$1.part\" && mv \"$1.part\" \"$1\"\n"));
    vdk::TDocumentOpener* previous = vdk::SetDocumentOpener(&opener);
    Show(fDoc);
    fFrame->EditOLE();
    EXPECT_TRUE(fFrame->OLEEditing());
    ASSERT_TRUE(WaitFor([&] { return fDoc->OLEStream() == edited; }));
    EXPECT_TRUE(fDoc->DataModified);
    EXPECT_EQ(fDoc->ViewMode(), pgDocument);
    // The private copy was readable by its owner alone.
    QFile listing(opened);
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    // The listing starts with the file type and nine rights: reading and writing for the owner,
    // nothing for group and others.
    EXPECT_TRUE(listing.readAll().startsWith("-rw-------"));
    EXPECT_TRUE(Messages().isEmpty());
    vdk::SetDocumentOpener(previous);
}

// The first script cuts the file to zero bytes, the second leaves the text "hello" in it. Each
// case has its own reason in the message, and neither may touch the stored docx or mark the phrase
// as modified.
TEST_F(EditRoundTrip, ASaveThatIsNoDocumentIsReportedAndTheOldOneKept)
{
    const struct {
        const char* name;
        QByteArray script;
        QString reason;
    } rows[] = {
        {"emptied", ": > \"$1\"\n", TranslateStr(5413)},
        {"text written", "echo hello > \"$1\"\n", TranslateStr(5414)},
    };
    for (const auto& r : rows) {
        vdk::TXdgDocumentOpener opener(Program(r.script));
        vdk::TDocumentOpener* previous = vdk::SetDocumentOpener(&opener);
        // A new phrase per row keeps the editing begun in one row apart from the next.
        TVdkPhrase* doc = NewDocument(QLatin1String(r.name), fDocx);
        Show(doc);
        const qsizetype asked = Messages().size();
        fFrame->EditOLE();
        // The save is noticed later, through the event loop, so the message has to be waited for.
        ASSERT_TRUE(WaitFor([&] { return Messages().size() > asked; })) << r.name;
        EXPECT_TRUE(Messages().last().contains(r.reason)) << r.name;
        EXPECT_EQ(doc->OLEStream(), fDocx) << r.name;
        EXPECT_FALSE(doc->DataModified) << r.name;
        // Put back within the round, because the opener is local to it.
        vdk::SetDocumentOpener(previous);
    }
}

} // namespace
