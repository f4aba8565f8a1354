// The phrase editor frame: which page a phrase opens in, what saving writes
// back, the conversions between the pages, linked files, and macro editing in
// the plain-text memo.
#include "editors/DataFrames.h"
#include "editors/FormatToolBar.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/SynVdkMacrosSyn.h"
#include "editors/ViewCommands.h"

#include "controls/ControlTexts.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Ansi.h"
#include "core/PhraseXMLWriter.h"
#include "data/VdkPhrase.h"
#include "platform/fake/FakeShellLauncher.h"
#include "richtext/RichTextConvert.h"

#include "FrameFixture.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QMouseEvent>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string_view>

using namespace vdkphrase;
using vdkctl::TranslateStr;

namespace {

// Encodes the same 4 by 3 red image on each call. Tests store one call's result and compare it
// with a fresh call, which works because the encoder gives the same bytes for the same pixels.
// Anything random or time-dependent put into the image would break those comparisons.
QByteArray PngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the bytes under the temporary folder and returns the full path. The file is flushed and
// closed when the QFile goes out of scope, so a caller can read it at once. Opening with WriteOnly
// truncates, so a second call with the same name replaces the content.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Answers the macro dialogs from a script and records what they were asked.
class ScriptedHost : public TDefaultPhraseFrameHost {
public:
    // One entry per dialog, in the form "command:params". MacroClick(3) leaves "3:", because there
    // are no options yet. A reader must split at the first colon, since the params may hold colons
    // of their own.
    QStringList Asked;
    // What the next macro dialog returns. An empty string stands for a cancelled dialog, and the
    // memo must then stay as it was.
    QString Answer = QStringLiteral("{#date}");
    QString SelectedAutotext;
    // Starts at a value that none of the tests expects as a page, so a match with a page number
    // shows that the frame really called UpdatePhrasePopup.
    int PopupMode = -2;
    QString ShowMacroDialog(int command, const QString& params) override
    {
        // The command number goes in first and the params last, so a percent sign inside the
        // params is not taken for a place marker.
        Asked << QStringLiteral("%1:%2").arg(command).arg(params);
        return Answer;
    }
    void SelectItemByAutotext(const QString& autotext) override { SelectedAutotext = autotext; }
    void UpdatePhrasePopup(int mode, TCustomVdkData*) override { PopupMode = mode; }
    void ToggleGutter() override { ++GutterToggles; }
    int GutterToggles = 0;
};

class PhraseFrameTest : public ::testing::Test {
protected:
    PhraseFrameTest()
    {
        fPanel.setLayout(new QVBoxLayout);
        fFrames = std::make_unique<TDataFrames>(&fPanel, &fWindow, &fWindow);
        fFrames->SetSimpleMode(false);
        fFrame = static_cast<TPhraseFrame*>(fFrames->Frame(vdkdt::Phrase));
        // The frame keeps a plain pointer to this member, so fHost has to outlive the frame. The
        // order of the members below takes care of that.
        fFrame->Host = &fHost;
        fPhrase = NewPhrase(QStringLiteral("greeting"));
    }
    // Appends behind the last child, so phrases stay in the order they were made. The cast is
    // unchecked and holds because the same call asks for the type vdkdt::Phrase.
    TVdkPhrase* NewPhrase(const QString& desc)
    {
        return static_cast<TVdkPhrase*>(
            fLib.Folder->InsertNew(fLib.Folder->LastChild(), vdkdt::Phrase, desc, QString(), true));
    }
    void Show(TVdkPhrase* p) { fFrames->ShowItemFrame(p, vdkframe::ltFull); }
    // Replaces the whole content in one call. An empty picture or document is passed as a null
    // pointer, so "none" is told apart from "present", and the ".png" extension goes along only
    // with a picture. No file name is set; a test that needs one has to call SetDataStream itself.
    void SetContent(TVdkPhrase* p, const QString& plain, const QString& rtf, const QString& html,
                    const QByteArray& picture = {}, const QByteArray& document = {})
    {
        p->SetDataStream(plain, rtf, html, picture.isEmpty() ? nullptr : &picture,
                         document.isEmpty() ? nullptr : &document, picture.isEmpty() ? QString() : QStringLiteral(".png"),
                         QString());
    }
    // The first setPosition moves anchor and caret together, the second moves the caret alone, so
    // the caret ends at "to". textCursor() returns a copy, which is why the changed cursor has to
    // be set back. With from equal to "to" nothing is selected, which is how Caret works.
    void Select(int from, int to)
    {
        QTextCursor c = fFrame->Memo->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        fFrame->Memo->setTextCursor(c);
    }
    void Caret(int at) { Select(at, at); }
    // Line breaks come back as a single "\n", whatever the phrase stores. Expected memo texts and
    // caret positions must therefore count a stored "\r\n" as one character.
    QString MemoText() const { return fFrame->Memo->toPlainText(); }

    // Members are destroyed in reverse order: fFrames goes first, while the panel, host, window
    // and library it was built on still exist. Keep fFrames below them. The two raw pointers at
    // the end are borrowed and are not deleted here.
    TFakeDialogService fDialogs;
    FrameLibrary fLib;
    RecordingWindow fWindow;
    ScriptedHost fHost;
    QWidget fPanel;
    std::unique_ptr<TDataFrames> fFrames;
    TPhraseFrame* fFrame = nullptr;
    TVdkPhrase* fPhrase = nullptr;
};

// Reads as "Hello bold world". The single space after \b ends the control word and is no text; of
// the two spaces after \b0 the first ends the word and the second is the blank before "world". The
// bold letters are characters 6 to 9.
const QString kRtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b bold\\b0  world\\par}");

} // namespace

TEST(PhraseContent, PageChosenForAPhrase)
{
    struct Row {
        const char* name;
        // In order: the stored page number, where -1 leaves the page to the content, then whether
        // there is a document, HTML, rich text and a picture.
        TContentFacts facts;
        bool source;
        int page;
        int caption;
    };
    // With -1 a document wins over HTML and rich text, and rich text wins over a picture. A stored
    // page is kept even where richer content exists, as in row six, but a stored 4 without a
    // document stream falls back to the plain page. A stored 5 opens as ordinary HTML; the source
    // page appears only when the second argument asks for it.
    const Row rows[] = {
        {"chosen, empty", {-1, false, false, false, false}, false, pgPlain, 151},
        {"chosen, rich and picture", {-1, false, false, true, true}, false, pgRich, 152},
        {"chosen, picture only", {-1, false, false, false, true}, false, pgPicture, 153},
        {"chosen, document first", {-1, true, true, true, false}, false, pgDocument, 155},
        {"document without stream", {4, false, false, false, false}, false, pgPlain, 151},
        {"stored plain with rich", {0, false, false, true, true}, false, pgPlain, 151},
        {"HTML as source", {3, false, true, false, false}, true, pgHTMLSource, 158},
        {"stored source page", {5, false, true, false, false}, false, pgHTML, 158},
    };
    for (const Row& r : rows) {
        const int page = ShownPage(r.facts, r.source);
        EXPECT_EQ(page, r.page) << r.name;
        EXPECT_EQ(PageCaptionId(page, r.facts), r.caption) << r.name;
    }
    // The source page is a way of looking at HTML and not a format, so it is stored as the HTML
    // page.
    EXPECT_EQ(StoredModeOfPage(pgHTMLSource), pgHTML);
}

TEST(PhraseContent, LinkedFilesAndCountLabel)
{
    QTemporaryDir dir;
    const QString png = WriteFile(dir, QStringLiteral("pic.png"), PngBytes());
    const QString txt = WriteFile(dir, QStringLiteral("t.txt"), "x");
    struct Row {
        QString text;
        QString image, textFile;
    };
    // A link counts only when it is the whole text: a trailing full stop or a leading word turns
    // it back into ordinary text. The command ignores case, blanks around the path are dropped,
    // and a file that does not exist gives an empty result. Both functions run on each row, so
    // each also has to reject the other's command.
    const Row rows[] = {
        {QStringLiteral("{#imgfile %1}").arg(png), png, {}},
        {QStringLiteral("{#IMGFILE  %1 }").arg(png), png, {}},
        {QStringLiteral("{#imgfile %1}.").arg(png), {}, {}},
        {QStringLiteral("{#imgfile %1}").arg(dir.filePath(QStringLiteral("gone.png"))), {}, {}},
        {QStringLiteral("{#textfile %1}").arg(txt), {}, txt},
        {QStringLiteral("see {#textfile %1}").arg(txt), {}, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetLinkedImageFile(r.text), r.image) << r.text.toStdString();
        EXPECT_EQ(GetLinkedTextFile(r.text), r.textFile) << r.text.toStdString();
    }

    // "ab cd" has two words and five characters, or four once the blank is left out. Mode 1 counts
    // with blanks and mode 2 without. Mode 0 or an empty text leaves the bare caption.
    const QString caption = TranslateStr(151);
    EXPECT_EQ(CountLabelText(caption, 1, QStringLiteral("ab cd")), caption + QStringLiteral(" (2 words, 5 characters)"));
    EXPECT_EQ(CountLabelText(caption, 2, QStringLiteral("ab cd")),
              caption + QStringLiteral(" (2 words, 4 characters without blanks)"));
    EXPECT_EQ(CountLabelText(caption, 1, QString()), caption);
    EXPECT_EQ(CountLabelText(caption, 0, QStringLiteral("ab cd")), caption);
}

TEST(PhraseContent, PlainTextBecomesRealRtfAndEscapedHtml)
{
    // The sample mixes what either format must escape: the angle bracket and ampersand for HTML,
    // the braces and backslash for RTF, umlauts, and a check mark that fits no single-byte Western
    // code page. Its last line break does not come back from the RTF.
    const QString plain = QStringLiteral("a<b & {c}\\ Grüße ✓\r\nline two\r\n");
    const QString rtf = PlainTextToStoredRtf(plain);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1"))) << rtf.toStdString();
    EXPECT_EQ(vdk::rtf::RtfToPlainText(rtf), QStringLiteral("a<b & {c}\\ Grüße ✓\r\nline two"));

    const QString html = PlainTextToStoredHtml(plain);
    // Stored as UTF-8 bytes, one per character.
    EXPECT_TRUE(vdk::TextToAnsiExact(html).has_value());
    const QString page = StoredHtmlToText(html);
    EXPECT_TRUE(page.contains(QStringLiteral("a&lt;b &amp; {c}\\ Grüße ✓<br>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("line two"))) << page.toStdString();
    // As a byte, the "ü" here would be 0xFC, which cannot occur in UTF-8. Text that does not
    // decode is handed back unchanged, so HTML stored as ordinary characters stays readable.
    EXPECT_EQ(StoredHtmlToText(QStringLiteral("ünicode")), QStringLiteral("ünicode"));
    // The two helpers pull in opposite directions: LinesWithCRLF ends the last line with a break
    // too, while CleanPlainText takes one final break away.
    EXPECT_EQ(LinesWithCRLF(QStringLiteral("a\nb")), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(CleanPlainText(QStringLiteral("a\r\n")), QStringLiteral("a"));
}

TEST(PhraseContent, MacroTextRules)
{
    struct Brace {
        const char* text;
        int caret;
        bool close;
    };
    // A brace is wanted only when the caret stands right behind an opening brace that nothing
    // closes. In "x {#a} {" the complete macro cancels itself out and the brace at 7 is open. In
    // "{ {#b}}" the last brace already closes the first one, so nothing is added.
    const Brace braces[] = {
        {"{", 1, true}, {"ab {", 4, true}, {"{}", 1, false}, {"x {#a} {", 8, true},
        {"", 0, false}, {"a", 1, false},   {"{ {#b}}", 1, false},
    };
    for (const Brace& b : braces)
        EXPECT_EQ(NeedsClosingBrace(QString::fromUtf8(b.text), b.caret), b.close) << b.text << " at " << b.caret;
    // The result is the number of macros still open: two opened and one closed give 1. The flag
    // decides whether the count may fall below zero, so "}}" gives 0 without it and -2 with it.
    EXPECT_EQ(CountMacroNesting(QStringLiteral("{#a {#b}"), false), 1);
    EXPECT_EQ(CountMacroNesting(QStringLiteral("}}"), false), 0);
    EXPECT_EQ(CountMacroNesting(QStringLiteral("}}"), true), -2);

    struct Option {
        const char* text;
        int q;
        bool insert, path;
    };
    // q is a character position. In the first row 20 is the "b" of "abc"; in the "-workdir" row 17
    // is the closing brace, so a position just behind the path still counts. The third row guards
    // against taking insertfile for insert, and "{#URL" shows that case is ignored and that a path
    // needs no option name. Positions behind the closing brace belong to neither kind.
    const Option options[] = {
        {"{#insert -autotext abc}", 20, true, false},
        {"{#insert abc}", 11, true, false},
        {"{#insertfile -file /tmp/a.txt}", 22, false, true},
        {"{#run -workdir /x}", 17, false, true},
        {"{#date} abc", 10, false, false},
        {"{#insert x} abc", 14, false, false},
        {"{#URL /a}", 8, false, true},
    };
    for (const Option& o : options) {
        EXPECT_EQ(IsInsertOptionAt(QString::fromUtf8(o.text), o.q), o.insert) << o.text;
        EXPECT_EQ(IsPathOptionAt(QString::fromUtf8(o.text), o.q), o.path) << o.text;
    }
    // A quoted value ends at its closing quote, so blanks inside survive and the "-x" behind it is
    // dropped. An unquoted one is trimmed and loses a leading "/select,".
    EXPECT_EQ(PathOfOptionValue(QStringLiteral("\"/tmp/a b.txt\" -x")), QStringLiteral("/tmp/a b.txt"));
    EXPECT_EQ(PathOfOptionValue(QStringLiteral(" /select,/tmp/f ")), QStringLiteral("/tmp/f"));

    struct Step {
        int from;
        TFontStep step;
        int to;
    };
    // Sizes stay between 4 and 72: 72 does not grow and 4 does not shrink. Default gives 10
    // whatever the starting size.
    const Step steps[] = {{70, TFontStep::Bigger, 72}, {72, TFontStep::Bigger, 72}, {6, TFontStep::Smaller, 4},
                          {4, TFontStep::Smaller, 4},  {30, TFontStep::Default, 10}};
    for (const Step& s : steps)
        EXPECT_EQ(StepFontSize(s.from, s.step), s.to) << s.from;
}

TEST(PhraseContent, MenusFollowThePage)
{
    // A format item is left out on the page it would lead to, so the plain page offers RTF and
    // HTML but not plain. Gutter and syntax belong to the plain editor, inserting pictures and
    // links to the rich one.
    const TPhraseMenuState plain = PhraseMenuState(pgPlain, true, true, false);
    EXPECT_TRUE(plain.Format && !plain.FormatPlain && plain.FormatRTF && plain.FormatHTML);
    EXPECT_TRUE(plain.Gutter && plain.Syntax && plain.ViewFont && plain.Macro && !plain.InsImg);
    EXPECT_EQ(plain.MacroKinds, 1);
    const TPhraseMenuState rich = PhraseMenuState(pgRich, true, true, false);
    EXPECT_TRUE(rich.InsImg && rich.InsLink && rich.Macro && !rich.Gutter);
    EXPECT_EQ(rich.MacroKinds, 2);
    // A picture has no text to format, so its page loses the whole format menu.
    EXPECT_FALSE(PhraseMenuState(pgPicture, true, true, false).Format);
    EXPECT_FALSE(PhraseMenuState(pgPlain, false, true, false).Macro);
    EXPECT_FALSE(PhraseMenuState(pgHTML, true, true, true).FormatHTML);
    EXPECT_TRUE(PhraseMenuState(pgHTMLSource, true, true, false).ViewSource);
    // The Word item is on for a plain page, but off on the document page itself and off again when
    // the last argument is true.
    EXPECT_TRUE(PhraseMenuState(pgPlain, true, true, false).FormatWord);
    EXPECT_FALSE(PhraseMenuState(pgDocument, true, true, false).FormatWord);
    EXPECT_FALSE(PhraseMenuState(pgPlain, true, true, true).FormatWord);
}

TEST_F(PhraseFrameTest, FrameSitsInSlotFourAndShowsEachPage)
{
    EXPECT_EQ(fFrame->objectName(), QStringLiteral("DataFrame4"));
    struct Row {
        const char* name;
        QString plain, rtf, html;
        QByteArray picture, document;
        int page;
        QWidget* TPhraseFrame::*editor;
    };
    const QString html = vdk::UTF8BytesStr(QStringLiteral("<html><body><b>Grüße</b></body></html>"));
    // The checks right after the loop read the page left by the last row, so the document row has
    // to stay last. The HTML is held as UTF-8 bytes, one per character, which is the form phrases
    // store it in.
    const Row rows[] = {
        {"plain", QStringLiteral("Hi {#date}"), {}, {}, {}, {}, pgPlain, nullptr},
        {"rich", QStringLiteral("Hello bold world"), kRtf, {}, {}, {}, pgRich, nullptr},
        {"picture", {}, {}, {}, PngBytes(), {}, pgPicture, nullptr},
        {"html", QStringLiteral("Grüße"), {}, html, {}, {}, pgHTML, nullptr},
        {"document", {}, {}, {}, {}, QByteArray("\xd0\xcf\x11\xe0 stream", 12), pgDocument, nullptr},
    };
    for (const Row& r : rows) {
        TVdkPhrase* p = NewPhrase(QString::fromUtf8(r.name));
        SetContent(p, r.plain, r.rtf, r.html, r.picture, r.document);
        Show(p);
        EXPECT_EQ(fFrame->ViewMode(), r.page) << r.name;
        EXPECT_EQ(fFrame->ViewControl->currentIndex(), r.page) << r.name;
        // Showing a phrase also has to tell the host which page is up, so that the menu outside
        // the frame follows it.
        EXPECT_EQ(fHost.PopupMode, r.page) << r.name;
        // Only the start of the label is compared, because a word and character count may follow
        // the caption. The picture's caption number is written out, since PageCaptionId gets empty
        // facts here and they name no picture.
        EXPECT_TRUE(fFrame->ContentLbl->text().startsWith(TranslateStr(r.page == pgPicture ? 153 : PageCaptionId(r.page, {}))))
            << r.name;
    }
    // A document page offers the conversions out of it, not the one into it.
    EXPECT_TRUE(fFrame->PlainAct->isVisible());
    EXPECT_FALSE(fFrame->WordAct->isVisible());
    TVdkPhrase* rich = NewPhrase(QStringLiteral("rich again"));
    SetContent(rich, QStringLiteral("Hello bold world"), kRtf, {});
    Show(rich);
    EXPECT_EQ(fFrame->RichMemo->toPlainText(), QStringLiteral("Hello bold world"));
    QTextCursor c(fFrame->RichMemo->document());
    // A cursor without a selection reports the format of the character before it, so position 8
    // tests the "o" of "bold".
    c.setPosition(8);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(fFrame->PlainAct->isVisible());
}

TEST_F(PhraseFrameTest, SavingWritesEditsAndViewingDropsNothing)
{
    // A phrase that was only looked at keeps every content, whatever its page:
    // as read from a file, with rich text, a picture and its kind left to the content.
    SetContent(fPhrase, {}, {}, {}, PngBytes());
    // Tags are fed in as the file reader would do it, which puts text and rich text beside the
    // picture already set. The assertions below make sure that both are there; without them the
    // test could pass with nothing left to lose.
    fPhrase->OnDataTag(QStringLiteral("text"), EncodeXMLValue(QStringLiteral("Hello bold world")));
    fPhrase->OnDataTag(QStringLiteral("rtf"), EncodeXMLValue(kRtf));
    // 255 in the file reads back as -1 from StoredViewMode, so the content picks the page. With
    // both rich text and a picture present that is the rich page, and saving must leave the -1
    // alone.
    fPhrase->OnDataTag(QStringLiteral("viewmode"), QStringLiteral("255"));
    ASSERT_EQ(fPhrase->RichText(), kRtf);
    ASSERT_TRUE(fPhrase->Metafile());
    Show(fPhrase);
    ASSERT_EQ(fFrame->ViewMode(), pgRich);
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_TRUE(fPhrase->Metafile());
    EXPECT_EQ(fPhrase->RichText(), kRtf);
    EXPECT_EQ(fPhrase->StoredViewMode(), -1);

    // A plain page over rich content writes nothing of the memo.
    fPhrase->OnDataTag(QStringLiteral("viewmode"), QStringLiteral("0"));
    // The phrase has to be shown again, because the page is picked when it is shown and not when
    // the tag changes.
    Show(fPhrase);
    ASSERT_EQ(fFrame->ViewMode(), pgPlain);
    fFrame->Memo->setPlainText(QStringLiteral("typed"));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(fPhrase->RichText(), kRtf);

    EXPECT_TRUE(fPhrase->Metafile());

    // Editing the rich page stores RTF and its text; the picture goes with the edit.
    fPhrase->OnDataTag(QStringLiteral("viewmode"), QStringLiteral("255"));
    Show(fPhrase);
    // This cursor works on the document directly. The insertion counts as an edit just as typing
    // does, and the save below relies on that to write the page back.
    QTextCursor c(fFrame->RichMemo->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral(" more"));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(fPhrase->PlainText(), QStringLiteral("Hello bold world more"));
    EXPECT_TRUE(fPhrase->RichText().startsWith(QStringLiteral("{\\rtf1")));
    // A final \par would come back as a line break that the text does not have, so it is cut
    // before storing.
    EXPECT_FALSE(fPhrase->RichText().endsWith(QStringLiteral("\\par}")));
    EXPECT_FALSE(fPhrase->Metafile());
    EXPECT_EQ(fPhrase->ViewMode(), 1);

    // A plain phrase: the memo text less its last line break.
    TVdkPhrase* plain = NewPhrase(QStringLiteral("plain"));
    Show(plain);
    // Only the last break is removed, and the inner one is saved as a bare "\n". Conversions and
    // file imports, in contrast, store "\r\n".
    fFrame->Memo->setPlainText(QStringLiteral("one\ntwo\n"));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(plain->PlainText(), QStringLiteral("one\ntwo"));
}

TEST_F(PhraseFrameTest, APhraseChangedElsewhereWhileShownKeepsTheChangeUnlessThePageWasEdited)
{
    // Something else (a capture, a bulk edit, a change read from a shared
    // database) sets the text of the phrase on show; then the page is left.
    struct TRow {
        const char* Name;
        QString Shown, Typed; // Typed empty: the page is left as shown
        QString Expected;
    };
    // The first two rows must keep the outside change, whether the page was empty or not, since
    // comparing the memo with the phrase would find a difference in both. Only the third row
    // touches the memo, and there the user's text wins.
    const TRow rows[] = {
        {"empty page left as shown", QString(), QString(), QStringLiteral("from elsewhere")},
        {"text page left as shown", QStringLiteral("old"), QString(), QStringLiteral("from elsewhere")},
        {"page edited", QStringLiteral("old"), QStringLiteral("typed"), QStringLiteral("typed")},
    };
    for (const TRow& r : rows) {
        TVdkPhrase* p = NewPhrase(QLatin1String(r.Name));
        SetContent(p, r.Shown, {}, {});
        Show(p);
        ASSERT_EQ(fFrame->ViewMode(), pgPlain) << r.Name;
        // The phrase changes behind the page: it is not shown again, so the test does not refresh
        // the memo before the page is left.
        SetContent(p, QStringLiteral("from elsewhere"), {}, {});
        if (!r.Typed.isEmpty())
            fFrame->Memo->setPlainText(r.Typed);
        fFrames->SaveVisibleFrame(false, false);
        EXPECT_EQ(p->PlainText().toStdString(), r.Expected.toStdString()) << r.Name;
        // A second leaving writes nothing again either.
        SetContent(p, QStringLiteral("later"), {}, {});
        // Matters most for the edited row: the first save must also clear the edited state, or
        // "typed" would be written a second time and overwrite "later".
        fFrames->SaveVisibleFrame(false, false);
        EXPECT_EQ(p->PlainText().toStdString(), "later") << r.Name;
    }
}

TEST_F(PhraseFrameTest, NewPhraseTextFollowsItsDescription)
{
    // This description together with an empty text is what makes the frame treat the phrase as
    // new, as the assertion below confirms.
    TVdkPhrase* p = NewPhrase(TranslateStr(1001));
    SetContent(p, QString(), {}, {});
    Show(p);
    ASSERT_TRUE(fFrame->WasNew());
    fFrame->DescEdit->setText(QStringLiteral("Regards"));
    // QLineEdit sends textEdited for user input only and not for setText, so the signal is raised
    // by hand.
    emit fFrame->DescEdit->textEdited(QStringLiteral("Regards"));
    EXPECT_EQ(MemoText(), QStringLiteral("Regards"));
    EXPECT_TRUE(fFrame->WasNew());
    // Real key events are needed here, since it is typing in the memo that ends the new state.
    // From then on the text belongs to the user and the description no longer replaces it.
    QTest::keyClicks(fFrame->Memo, QStringLiteral("!"));
    EXPECT_FALSE(fFrame->WasNew());
    emit fFrame->DescEdit->textEdited(QStringLiteral("Other"));
    EXPECT_NE(MemoText(), QStringLiteral("Other"));
}

// A new phrase switched to another format before its text is typed starts
// that format empty: its description is no part of its text.
TEST_F(PhraseFrameTest, ANewPhraseSwitchedToAnotherFormatBeforeTypingStartsEmpty)
{
    // While a phrase is new the memo shows its description, so a conversion that simply read the
    // memo would carry "Regards" into the new format. Each row calls one conversion through a
    // member pointer and names the page it must land on.
    const struct {
        const char* name;
        void (TPhraseFrame::*convert)();
        TPhraseViewMode page;
    } rows[] = {{"HTML", &TPhraseFrame::HTMLActExecute, pgHTML}, {"rich text", &TPhraseFrame::RTFActExecute, pgRich}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TVdkPhrase* p = NewPhrase(TranslateStr(1001));
        SetContent(p, QString(), {}, {});
        Show(p);
        fFrame->DescEdit->setText(QStringLiteral("Regards"));
        emit fFrame->DescEdit->textEdited(QStringLiteral("Regards"));
        (fFrame->*r.convert)();
        ASSERT_EQ(fFrame->ViewMode(), r.page);
        fFrames->SaveVisibleFrame(false, false);
        EXPECT_EQ(p->Description(), QStringLiteral("Regards"));
        // Trimmed because converting an empty text may still leave a line break behind.
        EXPECT_EQ(p->PlainText().trimmed(), QString());
        EXPECT_FALSE(p->StoredHTMLText().contains("Regards"));
        EXPECT_FALSE(p->RichText().contains("Regards"));
    }
}

TEST_F(PhraseFrameTest, ConversionTablePerPage)
{
    const QString html = vdk::UTF8BytesStr(QStringLiteral("<html><body><p>Grüße <b>x</b></p></body></html>"));
    enum Act { ToPlain, ToRTF, ToHTML };
    struct Row {
        const char* name;
        QString plain, rtf, html;
        QByteArray picture;
        bool source;
        Act act;
        bool asks;
        int mode;
        QString plainAfter;
        bool rtfAfter, htmlAfter, pictureAfter;
    };
    // A question comes up where content would be dropped. Plain text loses nothing and asks
    // nothing; rich text to HTML does not ask either, as the RTF is kept next to the HTML. Going
    // to plain drops the RTF, HTML or picture, and going to RTF drops the HTML or picture, so
    // those rows ask. Text converted from the plain page gains a final "\r\n".
    const Row rows[] = {
        {"plain to RTF", QStringLiteral("a {b}\r\nc"), {}, {}, {}, false, ToRTF, false, 1,
         QStringLiteral("a {b}\r\nc\r\n"), true, false, false},
        {"plain to HTML", QStringLiteral("a<b"), {}, {}, {}, false, ToHTML, false, 3, QStringLiteral("a<b\r\n"), false,
         true, false},
        {"rich to plain", QStringLiteral("Hello bold world"), kRtf, {}, {}, false, ToPlain, true, 0,
         QStringLiteral("Hello bold world"), false, false, false},
        {"rich to HTML", QStringLiteral("Hello bold world"), kRtf, {}, {}, false, ToHTML, false, 3,
         QStringLiteral("Hello bold world"), true, true, false},
        {"picture to plain", {}, {}, {}, PngBytes(), false, ToPlain, true, 0, {}, false, false, false},
        {"picture to RTF", {}, {}, {}, PngBytes(), false, ToRTF, true, 1, {}, false, false, false},
        {"HTML to plain", QStringLiteral("Grüße x"), {}, html, {}, false, ToPlain, true, 0, QStringLiteral("Grüße x"),
         false, false, false},
        {"HTML with RTF to RTF keeps the RTF", QStringLiteral("Hello bold world"), kRtf, html, {}, false, ToRTF, true, 1,
         QStringLiteral("Hello bold world"), true, false, false},
        {"HTML source to RTF", QStringLiteral("Grüße x"), {}, html, {}, true, ToRTF, true, 1, QStringLiteral("Grüße x"),
         true, false, false},
    };
    for (const Row& r : rows) {
        TVdkPhrase* p = NewPhrase(QString::fromUtf8(r.name));
        SetContent(p, r.plain, r.rtf, r.html, r.picture);
        // The source switch belongs to the frame and outlives a phrase, so it is reset before each
        // row. Otherwise a row placed behind the HTML source row would open in the wrong page.
        fFrame->SetShowHTMLSource(false);
        Show(p);
        if (r.source)
            fFrame->SetShowHTMLSource(true);
        // The fake keeps the calls of all rows, so the check below works on the difference.
        const int asked = int(fDialogs.Calls().size());
        if (r.asks) {
            // Declined first: nothing changes.
            fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));
            // Two branches are enough here, because none of the rows that ask converts to HTML.
            r.act == ToPlain ? fFrame->PlainActExecute() : fFrame->RTFActExecute();
            EXPECT_EQ(p->PlainText(), r.plain) << r.name;
            fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
        }
        switch (r.act) {
        case ToPlain: fFrame->PlainActExecute(); break;
        case ToRTF: fFrame->RTFActExecute(); break;
        case ToHTML: fFrame->HTMLActExecute(); break;
        }
        // Two dialogs are the declined and the accepted attempt. For the other rows 0 catches a
        // question that should not come up.
        EXPECT_EQ(int(fDialogs.Calls().size()) - asked, r.asks ? 2 : 0) << r.name;
        EXPECT_EQ(p->StoredViewMode(), r.mode) << r.name;
        EXPECT_EQ(fFrame->ViewMode(), r.mode) << r.name;
        EXPECT_EQ(p->PlainText(), r.plainAfter) << r.name;
        EXPECT_EQ(!p->RichText().isEmpty(), r.rtfAfter) << r.name;
        if (r.rtfAfter) {
            EXPECT_TRUE(p->RichText().startsWith(QStringLiteral("{\\rtf1"))) << r.name;
        }
        EXPECT_EQ(!p->StoredHTMLText().isEmpty(), r.htmlAfter) << r.name;
        EXPECT_EQ(p->Metafile(), r.pictureAfter) << r.name;
    }
    // Kept RTF stays exactly as stored.
    TVdkPhrase* both = NewPhrase(QStringLiteral("both"));
    // The question comes up because the HTML is dropped. The existing RTF is then taken over
    // character for character rather than rebuilt from the page, which a rewrite by the editor
    // would not match.
    SetContent(both, QStringLiteral("Hello bold world"), kRtf, html);
    Show(both);
    fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    fFrame->RTFActExecute();
    EXPECT_EQ(both->RichText(), kRtf);
}

// Ctrl+B, Ctrl+I and Ctrl+U format the selection of the rich page, as its
// buttons do, and a second press takes the formatting off again.
TEST_F(PhraseFrameTest, FormattingKeysOfTheRichAndHtmlPages)
{
    const struct {
        const char* page;
        QString rtf, html;
        // Picks the editor of the page under test. The HTML entry names its return type because a
        // lambda turns into this function pointer only if the return types are the same.
        QTextEdit* (*memo)(TPhraseFrame&);
    } pages[] = {
        {"rich", kRtf, {}, [](TPhraseFrame& f) { return f.RichMemo; }},
        {"HTML", {}, vdk::UTF8BytesStr(QStringLiteral("<html><body><p>Hello bold world</p></body></html>")),
         [](TPhraseFrame& f) -> QTextEdit* { return f.HTML; }},
    };
    // Key sequences reach shortcuts only in an active window with the focus in the right editor,
    // so the test shows the panel and waits before pressing anything.
    fPanel.show();
    fPanel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fPanel));
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        SetContent(fPhrase, QStringLiteral("Hello bold world"), page.rtf, page.html);
        Show(fPhrase);
        QTextEdit* memo = page.memo(*fFrame);
        ASSERT_TRUE(memo->isVisible());
        memo->setFocus();
        struct Row {
            const char* name;
            QKeySequence::StandardKey key;
            bool (*set)(const QTextCharFormat&);
        };
        const Row rows[] = {
            {"bold", QKeySequence::Bold, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
            {"italic", QKeySequence::Italic, [](const QTextCharFormat& f) { return f.fontItalic(); }},
            {"underline", QKeySequence::Underline, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
        };
        // Reads the format of the character before position 3, well inside "Hello". It uses a
        // cursor of its own, so the selection in the editor is not disturbed between the two key
        // presses.
        const auto formatOfHello = [memo] {
            QTextCursor c(memo->document());
            c.setPosition(3);
            return c.charFormat();
        };
        for (const Row& r : rows) {
            QTextCursor hello(memo->document());
            hello.setPosition(0);
            hello.setPosition(5, QTextCursor::KeepAnchor);
            memo->setTextCursor(hello);
            // The selection is not renewed between the presses, so the first one must leave it in
            // place; the second then finds the formatting already set and takes it off.
            QTest::keySequence(memo, QKeySequence(r.key));
            EXPECT_TRUE(r.set(formatOfHello())) << r.name;
            QTest::keySequence(memo, QKeySequence(r.key));
            EXPECT_FALSE(r.set(formatOfHello())) << r.name;
        }
    }
}

// A link put in with the link button ends where it was put in: text typed at
// its edges, and a list started after it, are no part of it; text typed inside
// it is.
TEST_F(PhraseFrameTest, TextTypedAtALinksEdgeStaysOutsideIt)
{
    fPanel.show();
    fPanel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fPanel));
    const QString href = QStringLiteral("https://a.example");
    struct Row {
        const char* name;
        const char* before; // the paragraph the link is put at the end of
        // Typed after the link goes in: \n Enter, * the bullet button, < Left, ^ Home.
        const char* keys;
        QString text, linked;
    };
    // In the third row two steps left from the end put the caret between "p" and "l", so the X
    // becomes part of the link. In the others the typed text borders on the link from behind, from
    // the next paragraph or from the front, and the linked part must stay exactly the address.
    const Row rows[] = {
        {"after the link", "Go:", " and more", QStringLiteral("Go:https://a.example and more"), href},
        {"a list after the link", "Go:", "\n*one\ntwo", QStringLiteral("Go:https://a.example\none\ntwo"), href},
        {"inside the link", "Go:", "<<X", QStringLiteral("Go:https://a.exampXle"), QStringLiteral("https://a.exampXle")},
        {"before a link that opens the paragraph", "", "^> ", QStringLiteral("> https://a.example"), href},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TVdkPhrase* p = NewPhrase(QString::fromUtf8(r.name));
        SetContent(p, QString::fromUtf8(r.before), {},
                   vdk::UTF8BytesStr(QStringLiteral("<html><body><p>%1</p></body></html>").arg(QString::fromUtf8(r.before))));
        Show(p);
        ASSERT_EQ(fFrame->ViewMode(), pgHTML);
        QTextEdit* view = fFrame->HTML;
        view->setFocus();
        view->moveCursor(QTextCursor::End);
        // With nothing selected, the answer serves as both the target and the visible text of the
        // link.
        fDialogs.Script(TFakeDialogAnswer::Ok(href));
        fFrame->HTMLToolBar->LinkBtn->trigger();
        for (const char* k = r.keys; *k; ++k) {
            switch (*k) {
            case '\n': QTest::keyClick(view, Qt::Key_Return); break;
            case '*': fFrame->HTMLToolBar->UnOrderBtn->trigger(); break;
            case '<': QTest::keyClick(view, Qt::Key_Left); break;
            case '^': QTest::keyClick(view, Qt::Key_Home); break;
            default: QTest::keyClick(view, *k); break;
            }
        }
        EXPECT_EQ(view->toPlainText(), r.text);
        // A fragment is a run of equally formatted characters, so one link may be split into
        // several. Joining the linked ones over all paragraphs gives the whole linked text and
        // shows up anything that spilled onto a neighbour.
        QString linked;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    linked += it.fragment().text();
        EXPECT_EQ(linked, r.linked);
        fFrames->SaveVisibleFrame(false, false);
        // Exactly one href in the stored page shows that the link was neither split in two nor
        // repeated on the list items.
        EXPECT_EQ(StoredHtmlToText(p->StoredHTMLText()).count(QStringLiteral("href=")), 1);
    }
}

TEST_F(PhraseFrameTest, ConversionsRefusedWhereTheyWouldLoseContent)
{
    // A read-only phrase keeps everything.
    SetContent(fPhrase, QStringLiteral("Hello bold world"), kRtf, {});
    Show(fPhrase);
    // The flag is set while the phrase is on show, so the phrase is shown again to make the frame
    // update its actions.
    fLib.File->SetReadOnly(true);
    fFrames->ShowItemFrame(fPhrase, vdkframe::ltFull);
    EXPECT_FALSE(fFrame->PlainAct->isVisible());
    // A Yes is waiting, so the content cannot have survived merely because the question was
    // declined. The conversions are called directly as well: hiding the actions is not enough, the
    // methods have to refuse by themselves.
    fDialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    fFrame->PlainActExecute();
    fFrame->HTMLActExecute();
    EXPECT_EQ(fPhrase->RichText(), kRtf);
    EXPECT_EQ(fPhrase->ViewMode(), 1);
    fLib.File->SetReadOnly(false);

    // A document, with no word processor to read it: nothing is converted.
    TVdkPhrase* doc = NewPhrase(QStringLiteral("doc"));
    // The length of 9 takes in the closing zero byte of the literal, so the comparison at the end
    // also shows that a stream with a zero byte comes through whole.
    const QByteArray stream("\xd0\xcf\x11\xe0 doc", 9);
    SetContent(doc, {}, {}, {}, {}, stream);
    Show(doc);
    ASSERT_EQ(fFrame->ViewMode(), pgDocument);
    fFrame->PlainActExecute();
    fFrame->RTFActExecute();
    fFrame->HTMLActExecute();
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(doc->OLEStream(), stream);
    EXPECT_EQ(doc->ViewMode(), 4);
}

TEST_F(PhraseFrameTest, LinkedFilesImportWithAndWithoutByteOrderMark)
{
    QTemporaryDir dir;
    struct Row {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The first literal is split before the "e", which would otherwise be read as another hex
    // digit. The second needs its length of 12, as its first zero byte would end it. Without a
    // mark, bytes that are no valid UTF-8 are read in the legacy code page, where 0x80 is the euro
    // sign. Single "\n" breaks become "\r\n", and the last line gets one too.
    const Row rows[] = {
        {"utf8 bom", QByteArray("\xef\xbb\xbfGr\xc3\xbc\xc3\x9f" "e\nzwei"), QStringLiteral("Grüße\r\nzwei\r\n")},
        {"utf16le bom", QByteArray("\xff\xfeG\0\xfc\0\r\0\n\0x\0", 12), QStringLiteral("Gü\r\nx\r\n")},
        {"legacy code page", QByteArray("Gr\xfc\xdf\x80"), QStringLiteral("Grüß€\r\n")},
    };
    for (const Row& r : rows) {
        // The file names contain blanks, so the link must take everything up to the closing brace
        // as the path, without quotes.
        const QString path = WriteFile(dir, QString::fromUtf8(r.name) + QStringLiteral(".txt"), r.bytes);
        TVdkPhrase* p = NewPhrase(QString::fromUtf8(r.name));
        SetContent(p, QStringLiteral("{#textfile %1}").arg(path), {}, {});
        Show(p);
        // Opening the menu is where the import items are matched to the text, so this comes before
        // looking at them.
        fFrame->PhrasePopupPopup();
        EXPECT_TRUE(fFrame->ImportTextItem->isVisible()) << r.name;
        EXPECT_FALSE(fFrame->ImportImgItem->isVisible()) << r.name;
        fFrame->ImportTextItem->trigger();
        EXPECT_EQ(p->PlainText(), r.text) << r.name;
    }

    const QString png = WriteFile(dir, QStringLiteral("pic.png"), PngBytes());
    SetContent(fPhrase, QStringLiteral("{#imgfile %1}").arg(png), {}, {});
    Show(fPhrase);
    ASSERT_TRUE(fFrame->ImportImgItem->isVisible());
    fFrame->ImportImgItem->trigger();
    // The import stores the bytes of the file as they are, without encoding them again, and
    // remembers where they came from. The link text gives way to the picture page.
    EXPECT_EQ(fPhrase->StoredViewMode(), 2);
    EXPECT_EQ(fPhrase->GraphicStream(), PngBytes());
    EXPECT_EQ(fPhrase->ImageFileName(), png);
    EXPECT_EQ(fFrame->ViewMode(), pgPicture);
}

TEST_F(PhraseFrameTest, PictureBecomesAFileLinkOnlyWhereTheUserSays)
{
    QTemporaryDir dir;
    // The content is no picture on purpose: if one of the refused names led to a write into the
    // stored file, the text would be gone.
    const QString stored = WriteFile(dir, QStringLiteral("stored.png"), "keep me");
    const QByteArray picture = PngBytes();
    // SetDataStream is called directly because SetContent sets no file name, and the stored name
    // is what the save dialog has to propose.
    fPhrase->SetDataStream(QString(), QString(), QString(), &picture, nullptr,
                           QStringLiteral(".png"), stored);
    Show(fPhrase);
    ASSERT_EQ(fFrame->ViewMode(), pgPicture);

    // Cancelled, relative or climbing names write nothing, even where the stored name exists.
    fDialogs.Script(TFakeDialogAnswer::Cancel());
    fFrame->Changetoabitmapfilelink1Click();
    fDialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("pic.png")));
    fFrame->Changetoabitmapfilelink1Click();
    fDialogs.Script(TFakeDialogAnswer::Ok(dir.path() + QStringLiteral("/sub/../x.png")));
    fFrame->Changetoabitmapfilelink1Click();
    // Guards the two first() calls below, which need a list that is not empty.
    ASSERT_GE(fDialogs.Calls().size(), 1);
    EXPECT_EQ(fDialogs.Calls().first().Kind, QStringLiteral("SaveFileName"));
    EXPECT_EQ(fDialogs.Calls().first().Text, stored);
    QFile kept(stored);
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(fPhrase->Metafile());

    const QString target = dir.filePath(QStringLiteral("linked.png"));
    fDialogs.Script(TFakeDialogAnswer::Ok(target));
    fFrame->Changetoabitmapfilelink1Click();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), PngBytes());
    // The result is a link that GetLinkedImageFile would accept, so the picture can be imported
    // again later. The embedded copy is gone, and the phrase opens as plain text.
    EXPECT_EQ(fPhrase->PlainText(), QStringLiteral("{#imgfile %1}").arg(target));
    EXPECT_FALSE(fPhrase->Metafile());
    EXPECT_EQ(fFrame->ViewMode(), pgPlain);
}

TEST_F(PhraseFrameTest, MacroInsertionAtTheCaretAndAroundASelection)
{
    SetContent(fPhrase, QStringLiteral("Hello world"), {}, {});
    Show(fPhrase);
    struct Row {
        const char* name;
        int from, to;
        QString answer;
        QString text;
        int caret;
    };
    // "{#date}" has seven characters, so the caret goes from 5 to 12. With "world" selected the
    // macro goes in front of the selection, at 6, and does not replace it; the caret ends at 13.
    // An empty answer moves nothing.
    const Row rows[] = {
        {"at the caret", 5, 5, QStringLiteral("{#date}"), QStringLiteral("Hello{#date} world"), 12},
        {"selection kept", 6, 11, QStringLiteral("{#time}"), QStringLiteral("Hello {#time}world"), 13},
        {"cancelled", 3, 3, QString(), QStringLiteral("Hello world"), 3},
    };
    for (const Row& r : rows) {
        // Setting the text also clears the undo history, so the single undo below can take back
        // nothing but the macro. The cancelled row has nothing to undo and must come out the same.
        fFrame->Memo->setPlainText(QStringLiteral("Hello world"));
        Select(r.from, r.to);
        fHost.Answer = r.answer;
        fFrame->MacroClick(3);
        EXPECT_EQ(MemoText(), r.text) << r.name;
        EXPECT_EQ(fFrame->Memo->textCursor().position(), r.caret) << r.name;
        // One edit: one undo takes it back.
        fFrame->Memo->undo();
        EXPECT_EQ(MemoText(), QStringLiteral("Hello world")) << r.name;
    }
    EXPECT_EQ(fHost.Asked.first(), QStringLiteral("3:"));

    // The frame's "Insert Macro" menu holds the program's macro menu; a pick inserts through its dialog.
    fFrame->Memo->setPlainText(QStringLiteral("Hello world"));
    Caret(0);
    fFrame->PhrasePopupPopup();
    // The menu is filled when the popup opens, so it is checked only after that call.
    ASSERT_FALSE(fFrame->MacroItem->isEmpty());
    QAction* first = nullptr;
    // The search goes down into the submenus. Entries that open a submenu, separators and entries
    // whose number lies outside 0 to 87 are passed over, which leaves the first one that stands
    // for a macro.
    for (QAction* a : fFrame->MacroItem->findChildren<QAction*>())
        if (!a->menu() && !a->isSeparator() && a->data().toInt() >= 0 && a->data().toInt() < 88 && !first)
            first = a;
    ASSERT_NE(first, nullptr);
    fHost.Answer = QStringLiteral("{#picked}");
    first->trigger();
    EXPECT_EQ(MemoText(), QStringLiteral("{#picked}Hello world"));

    // The rich page puts the macro in as text.
    TVdkPhrase* rich = NewPhrase(QStringLiteral("rich"));
    SetContent(rich, QStringLiteral("Hello bold world"), kRtf, {});
    Show(rich);
    QTextCursor c = fFrame->RichMemo->textCursor();
    c.setPosition(5);
    fFrame->RichMemo->setTextCursor(c);
    fHost.Answer = QStringLiteral("{#date}");
    fFrame->MacroClick(3);
    EXPECT_EQ(fFrame->RichMemo->toPlainText(), QStringLiteral("Hello{#date} bold world"));

    // Abbreviations dropped on the memo become an insert macro of the first one.
    Show(fPhrase);
    fFrame->Memo->setPlainText(QStringLiteral("x"));
    Caret(1);
    fFrame->InsertAutotext(QStringLiteral("ab|cd"), false);
    EXPECT_EQ(MemoText(), QStringLiteral("x{#insert ab}"));
}

TEST_F(PhraseFrameTest, CommentsAndClosingBraces)
{
    Show(fPhrase);
    fFrame->Memo->setPlainText(QStringLiteral("abcdef"));
    Select(1, 4);
    // The markers enclose "bcd" and the caret lands behind the closing one: "a(*bcd*)" is eight
    // characters long. Both markers form one edit, so a single undo removes the pair.
    fFrame->CommentActExecute();
    EXPECT_EQ(MemoText(), QStringLiteral("a(*bcd*)ef"));
    EXPECT_EQ(fFrame->Memo->textCursor().position(), 8);
    fFrame->Memo->undo();
    EXPECT_EQ(MemoText(), QStringLiteral("abcdef"));
    // Brings the comment back, because the next part needs one to remove.
    fFrame->Memo->redo();

    Caret(4);
    // Opening the menu looks for a comment around the caret and sets InComment. It has to run
    // before the uncomment action, which then removes both markers and leaves the caret at 1,
    // where the comment began.
    fFrame->PhrasePopupPopup();
    EXPECT_TRUE(fFrame->InComment);
    EXPECT_TRUE(fFrame->UncommentAct->isVisible());
    fFrame->UncommentActExecute();
    EXPECT_EQ(MemoText(), QStringLiteral("abcdef"));
    EXPECT_EQ(fFrame->Memo->textCursor().position(), 1);

    // "{#" typed gets its "}" behind the caret, unless a "}" is waiting for it.
    struct Row {
        QString before;
        int caret;
        QString after;
        int caretAfter;
    };
    // Both rows end alike. In the second the brace is already there, so putting in another would
    // give "x {#}}".
    const Row rows[] = {
        {QStringLiteral("x "), 2, QStringLiteral("x {#}"), 4},
        {QStringLiteral("x }"), 2, QStringLiteral("x {#}"), 4},
    };
    for (const Row& r : rows) {
        fFrame->Memo->setPlainText(r.before);
        Caret(r.caret);
        fFrame->Memo->setFocus();
        QTest::keyClicks(fFrame->Memo, QStringLiteral("{#"));
        EXPECT_EQ(MemoText(), r.after) << r.before.toStdString();
        EXPECT_EQ(fFrame->Memo->textCursor().position(), r.caretAfter) << r.before.toStdString();
    }

    // A macro typed out in full keeps one "}" each: the typed "}" steps over the
    // brace put in; a "}" the editor did not put in is typed as it stands ("<" is Backspace).
    struct Typed {
        const char* before;
        int caret;
        const char* typed;
        const char* after;
    };
    // In the second row the nested macros close with the braces put in, and the one surplus "}" at
    // the end is typed as it stands. In the third the brace behind the caret was there before, so
    // the typed one is added. In the fourth, deleting "ab" does not make the editor forget its own
    // brace, and the "}" steps over it.
    const Typed typed[] = {
        {"", 0, "K1 {#frobnicate x} K2", "K1 {#frobnicate x} K2"},
        {"", 0, "{#upper {#date}} and {#x}}", "{#upper {#date}} and {#x}}"},
        {"a {#x} b", 5, "}", "a {#x}} b"},
        {"", 0, "{#ab<<}", "{#}"},
    };
    for (const Typed& t : typed) {
        fFrame->Memo->setPlainText(QString::fromUtf8(t.before));
        Caret(t.caret);
        fFrame->Memo->setFocus();
        for (const char c : std::string_view(t.typed)) {
            if (c == '<')
                QTest::keyClick(fFrame->Memo, Qt::Key_Backspace);
            else
                QTest::keyClicks(fFrame->Memo, QString(QLatin1Char(c)));
        }
        EXPECT_EQ(MemoText(), QString::fromUtf8(t.after)) << t.typed;
    }
}

// The mouse resting on a macro the expansion cannot run says what is wrong with it.
TEST_F(PhraseFrameTest, AMacroThatCannotRunSaysWhyUnderTheMouse)
{
    Show(fPhrase);
    fFrame->Memo->setPlainText(QStringLiteral("K1 {#frobnicate x} {#date} {#upper b"));
    // The macro colouring runs from the event loop, and the hints depend on what it finds.
    QCoreApplication::processEvents();
    // The point lies two pixels right of the position and at half the line height, so it falls
    // inside the character that follows the position.
    const auto hintAt = [this](int position) {
        QTextCursor c(fFrame->Memo->document());
        c.setPosition(position);
        const QRect r = fFrame->Memo->cursorRect(c);
        return fFrame->MemoHintAt(QPoint(r.left() + 2, r.center().y()));
    };
    // Position 6 is in "frobnicate", a command that is not known. Position 30 is in "upper", whose
    // macro has no closing brace. The two faults have texts of their own, and "date" at 21 must
    // not get the first of them.
    EXPECT_EQ(hintAt(6), TranslateStr(6801));
    EXPECT_EQ(hintAt(30), TranslateStr(6800));
    EXPECT_NE(hintAt(21), TranslateStr(6801)) << "a known command";
}

TEST_F(PhraseFrameTest, HighlighterFindsTheMacroUnderTheCaret)
{
    SetContent(fPhrase, QStringLiteral("Dear {#uppercase x y} and {#date}\r\nplain"), {}, {});
    Show(fPhrase);
    struct Row {
        int caret;
        bool inMacro;
        const char* found;
    };
    // Position 8 is in "uppercase" and 30 in "date". The line break counts as one position, so 38
    // is in "plain" on the second line. The text found is the inside of the macro, without its
    // braces and the "#".
    const Row rows[] = {{2, false, ""}, {8, true, "uppercase x y"}, {30, true, "date"}, {38, false, ""}};
    for (const Row& r : rows) {
        Caret(r.caret);
        // IsInMacro also fills SelMacroText, so it has to be called before that field is read.
        EXPECT_EQ(fFrame->IsInMacro(), r.inMacro) << r.caret;
        if (r.inMacro) {
            EXPECT_EQ(fFrame->SelMacroText, QString::fromUtf8(r.found)) << r.caret;
        }
    }
    // Editing the macro replaces it in place, with its options handed to the dialog.
    Caret(8);
    ASSERT_TRUE(fFrame->IsInMacro());
    fHost.Answer = QStringLiteral("{#lowercase z}");
    fFrame->EditMacro();
    ASSERT_FALSE(fHost.Asked.isEmpty());
    // The dialog gets the options alone, without the command name: "x y" out of "{#uppercase x
    // y}".
    EXPECT_EQ(fHost.Asked.last().section(u':', 1), QStringLiteral("x y"));
    EXPECT_EQ(MemoText(), QStringLiteral("Dear {#lowercase z} and {#date}\nplain"));
    EXPECT_EQ(fFrame->Memo->textCursor().position(), 8);

    // The highlighter colours what the caret test reports.
    const QTextBlock block = fFrame->Memo->document()->firstBlock();
    // Position 0 is plain text, 7 is the first letter of the command name and 5 the opening brace,
    // so the three checks cover three kinds of token.
    EXPECT_EQ(fFrame->Highlighter->TokenAt(block, 0)->FriendlyName, QStringLiteral("Identifier"));
    EXPECT_EQ(fFrame->Highlighter->TokenAt(block, 7)->FriendlyName, QStringLiteral("Reserved Word"));
    EXPECT_EQ(fFrame->Highlighter->TokenAt(block, 5)->FriendlyName, QStringLiteral("Macro"));
}

TEST_F(PhraseFrameTest, DoubleClickedValuesJumpOrShowNeverRun)
{
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("a.txt"), "x");
    // Has to exist before the first call below, so that the launches end up in its list.
    vdk::TFakeShellLauncher shell;
    fFrame->OpenPathInExplorer(QStringLiteral("\"%1\"").arg(file));
    fFrame->OpenPathInExplorer(dir.path());
    fFrame->OpenPathInExplorer(QStringLiteral("rm -rf ~"));
    fFrame->OpenPathInExplorer(QStringLiteral("https://example.org"));
    // Of the four values only two reach the shell: the file, shown in its folder rather than
    // opened, and the folder, which is opened. The command line and the web address each end in a
    // message instead, which makes the two dialogs counted below.
    ASSERT_EQ(shell.Calls.size(), 2);
    EXPECT_EQ(shell.Calls[0].Kind, QStringLiteral("folder"));
    EXPECT_EQ(shell.Calls[1].Kind, QStringLiteral("open"));
    EXPECT_EQ(fDialogs.Calls().size(), 2);

    // A double click on an abbreviation value jumps on the release.
    SetContent(fPhrase, QStringLiteral("{#insert -autotext sig}"), {}, {});
    Show(fPhrase);
    fFrame->show();
    fFrame->resize(500, 400);
    // Position 20 is the "i" of "sig", inside the value of the option. The frame was shown and
    // sized first, as the rectangle depends on the layout.
    const QRect at = fFrame->Memo->cursorRect([&] {
        QTextCursor c(fFrame->Memo->document());
        c.setPosition(20);
        return c;
    }());
    // The order is that of a real double click. The press notes that the mouse is on an
    // abbreviation, the double click alone does not jump yet, and the release does.
    fFrame->MemoMouseDown(at.center());
    EXPECT_TRUE(fFrame->InAutotext);
    fFrame->MemoDblClick();
    EXPECT_TRUE(fHost.SelectedAutotext.isEmpty());
    fFrame->MemoMouseUp();
    EXPECT_EQ(fHost.SelectedAutotext, QStringLiteral("sig"));
}

// A resting mouse gets the hint of what lies under it; a double click in the
// gutter toggles the gutter, and the next press in the text forgets the gutter.
TEST_F(PhraseFrameTest, HintsWaitForARestingMouseAndTheGutterToggles)
{
    SetContent(fPhrase, QStringLiteral("{#insert -autotext sig} plain"), {}, {});
    Show(fPhrase);
    fPanel.resize(600, 400);
    fPanel.show();
    QCoreApplication::processEvents(); // the macro colouring waits for the event loop
    const auto at = [&](int position) {
        QTextCursor c(fFrame->Memo->document());
        c.setPosition(position);
        return fFrame->Memo->cursorRect(c).center();
    };
    struct Row {
        int position;
        bool hint;
    };
    // The rows build on each other. 0 lies before the macro, 4 in the command name, 20 in the
    // option's value and 26 in "plain". As the timer is running after the third row, the last one
    // also shows that leaving the macro stops it and resets the cursor shape.
    const Row rows[] = {{0, false}, {4, true}, {20, true}, {26, false}};
    for (const Row& r : rows) {
        fFrame->MemoMouseMove(at(r.position));
        EXPECT_EQ(fFrame->HintTimer->isActive(), r.hint) << r.position;
        EXPECT_EQ(fFrame->Memo->viewport()->cursor().shape(), r.hint ? Qt::PointingHandCursor : Qt::IBeamCursor)
            << r.position;
    }

    fFrame->Memo->SetGutterVisible(true);
    QWidget* gutter = fFrame->Memo->Gutter();
    // Qt sends a press before a double click, so both are sent, and the count of 1 shows that the
    // press alone does not toggle.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
        QMouseEvent e(type, QPointF(2, 4), gutter->mapToGlobal(QPointF(2, 4)), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(gutter, &e);
    }
    EXPECT_EQ(fHost.GutterToggles, 1);
    // The press in the text has to clear InGutter. If it did not, this double click would still be
    // taken for one in the gutter and raise the count to 2.
    fFrame->MemoMouseDown(at(26));
    fFrame->MemoDblClick();
    EXPECT_FALSE(fFrame->InGutter);
    EXPECT_EQ(fHost.GutterToggles, 1);
}

TEST_F(PhraseFrameTest, EditorViewCommandRules)
{
    using namespace vdkview;
    struct Row {
        TAccessCommand command;
        vdkperm::TPermLists lists;
    };
    // The whole set of lists is compared, so besides the one named in a row the others must stay
    // empty.
    const Row rows[] = {
        {TAccessCommand::All, {.WU = QStringLiteral("*")}},
        {TAccessCommand::OnlyMe, {.WU = QStringLiteral("ann")}},
        {TAccessCommand::OnlyMyGroup, {.WG = QStringLiteral("staff,dev")}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AccessWriteLists(r.command, QStringLiteral("ann"), QStringLiteral("staff,dev")), r.lists);

    // "All" covers every subfolder's rights: nothing is ever forced.
    EXPECT_FALSE(NeedForce(TAccessCommand::All, fLib.Folder, QStringLiteral("ann"), {}, {},
                           AccessWriteLists(TAccessCommand::All, QStringLiteral("ann"), {})));

    EXPECT_EQ(HelpKeyword(5), QStringLiteral("var"));
    EXPECT_EQ(HelpKeyword(4), QStringLiteral("edit"));

    Show(fPhrase);
    // Items are mapped to actions of the phrase frame. A format without an action gives null, and
    // so does a frame of another type, so a caller has to check the result.
    EXPECT_EQ(FormatItemAction(fFrame, TFormatItem::RTF), fFrame->RTFAct);
    EXPECT_EQ(FormatItemAction(fFrame, TFormatItem::Image), nullptr);
    EXPECT_EQ(FormatItemAction(fFrame, TFormatItem::Word), fFrame->WordAct);
    EXPECT_EQ(FormatItemAction(fFrames->Frame(vdkdt::Folder), TFormatItem::Plain), nullptr);

    // Shortcuts: restored as saved, twice; never from fewer saved than actions.
    QAction a, b;
    a.setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    b.setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    TActionHotkeys hotkeys;
    // Nothing has been saved yet, so this first call must leave the shortcuts as they are.
    // Disabling then saves and clears them, and enabling a second time must not wipe what the
    // first one restored.
    hotkeys.Enable({&a, &b}, true);
    EXPECT_EQ(a.shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    hotkeys.Enable({&a, &b}, false);
    EXPECT_TRUE(a.shortcut().isEmpty() && b.shortcut().isEmpty());
    hotkeys.Enable({&a, &b}, true);
    hotkeys.Enable({&a, &b}, true);
    EXPECT_EQ(b.shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    QAction c;
    // Two shortcuts are saved but three actions come in, so there is nothing to give to the third.
    hotkeys.Enable({&a, &b, &c}, true);
    EXPECT_TRUE(c.shortcut().isEmpty());
}

TEST_F(PhraseFrameTest, HtmlViewHintsAndNoRemoteLoads)
{
    const QString png = QString::fromLatin1(PngBytes().toBase64());
    // One link, one picture carried in the page itself and one on a remote server. The size of 40
    // by 30 makes the tiny picture large enough to point at.
    const QString page = QStringLiteral("<html><body><p><a href=\"https://example.org/x\">link</a> "
                                        "<img src=\"data:image/png;base64,%1\" width=\"40\" height=\"30\"> "
                                        "<img src=\"https://example.org/track.png\"></p></body></html>")
                             .arg(png);
    SetContent(fPhrase, QStringLiteral("link"), {}, vdk::UTF8BytesStr(page));
    Show(fPhrase);
    ASSERT_EQ(fFrame->ViewMode(), pgHTML);
    fPanel.resize(700, 700);
    fPanel.show();
    QCoreApplication::processEvents();
    const auto pointAt = [&](int position) {
        QTextCursor c(fFrame->HTML->document());
        c.setPosition(position);
        return fFrame->HTML->cursorRect(c).center() + QPoint(2, 0);
    };
    EXPECT_EQ(fFrame->HtmlHintAt(pointAt(1)), QStringLiteral("https://example.org/x"));
    // "link" takes positions 0 to 3 and the blank 4, so the picture stands at 5. Ten more pixels
    // to the right lie well inside its width of 40.
    const QString picture = fFrame->HtmlHintAt(pointAt(5) + QPoint(10, 0));
    EXPECT_TRUE(picture.startsWith(QStringLiteral("data:image/png;base64,"))) << picture.toStdString();
    EXPECT_TRUE(picture.endsWith(TranslateStr(2932)));
    // Only embedded pictures and local files load; a remote one never does.
    EXPECT_FALSE(fFrame->HTML->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.org/track.png")))
                     .isValid());
    QTemporaryDir dir;
    // The counterpart to the refusal above: a picture on the local disk still loads, so the remote
    // one was not turned away because loading fails in general.
    const QString local = WriteFile(dir, QStringLiteral("p.png"), PngBytes());
    EXPECT_TRUE(fFrame->HTML->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isValid());
    // Right click shows the frame's own menu.
    EXPECT_EQ(fFrame->HTML->contextMenuPolicy(), Qt::CustomContextMenu);
    // Viewing leaves the stored page as it was.
    fFrames->SaveVisibleFrame(false, false);
    // QTextEdit writes HTML of its own making, so this comparison would fail if a page that was
    // only viewed were saved back from the editor.
    EXPECT_EQ(StoredHtmlToText(fPhrase->StoredHTMLText()), page);
}
