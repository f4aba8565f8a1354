// The user's clipboard around the program's pastes, over the fake desktop: what
// the user had copied is there again once the target has taken the phrase.
#include "app/ProgramWiring.h"

#include "data/VdkPhrase.h"
#include "richtext/RichTextConvert.h"
#include "shell/Settings.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"

#include "ProgramFixture.h"

#include <QBuffer>
#include <QImage>
#include <QDialog>
#include <QLineEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

// Encodes a solid red square. PNG is lossless, so a test can decode the picture again and compare
// size and pixel colour exactly.
QByteArray Png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image writer needs a device that is already open for writing; the bytes land in the
    // array the buffer was given.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the RTF with the program's own converter rather than a literal, so the phrase holds the
// kind of RTF the program itself writes.
QString Rtf(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return vdk::rtf::RichViewToRTF(doc);
}

TEST(ProgramClipboard, TheUsersClipboardComesBackAfterEveryPasteUnlessTurnedOff)
{
    // The rows keep only a pointer to these bytes, so they have to outlive the table.
    const QByteArray png = Png();
    struct TRow {
        const char* what;
        QString plain, rich;
        const QByteArray* picture;
        QString pastedFormat; // what the paste puts on the clipboard
        bool backupOff;
    };
    const TRow rows[] = {
        {"plain, long enough to be pasted", QString(800, u'x'), {}, nullptr, QStringLiteral("text/plain"), false},
        {"rich", QStringLiteral("Kind regards"), Rtf(QStringLiteral("Kind regards")), nullptr,
         QStringLiteral("text/rtf"), false},
        {"picture", {}, {}, &png, QStringLiteral("image/png"), false},
        {"rich, backup turned off", QStringLiteral("Kind regards"), Rtf(QStringLiteral("Kind regards")), nullptr,
         QStringLiteral("text/rtf"), true},
    };
    const TClipboardContent mine = {{QStringLiteral("text/plain"), QByteArrayLiteral("what I copied")}};
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets its own program and folders, so neither the backup setting nor the phrase
        // "zp" carries over to the next row.
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        if (r.backupOff)
            f.Program.MainWindow().Settings().SetValue(TCfgId::ClipboardBackup, false);
        auto* file = vdk::FileAt(
            f.Program.Library().Add(vdkdt::File, QStringLiteral("Clipboard"), QString(), true));
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("zp"), QString(), true));
        phrase->SetDataStream(r.plain, r.rich, QString(), r.picture, nullptr,
                              r.picture ? QStringLiteral(".png") : QString(), QString());
        // A row without a picture keeps the view mode the new phrase came with.
        if (r.picture)
            phrase->SetViewMode(2);
        // Called once the data and the view mode are in place, so that the paste type is worked
        // out from the finished phrase.
        phrase->UpdatePasteType();
        phrase->SetAutotext(QStringLiteral("zp"));
        // The user's copy has to be on the clipboard before the abbreviation is typed, since that
        // is the content the program is to bring back.
        f.Platform.Clipboard().Copy(mine);

        // The blank ends the abbreviation and so sets off the replacement.
        f.Platform.Type(QStringLiteral("zp "));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Clipboard().Formats().contains(r.pastedFormat); }))
            << qPrintable(f.Platform.Clipboard().Log.join(u',')) << qPrintable(f.Platform.Sink().Events.join(u','));
        // The target takes the paste; then the clipboard is the user's again.
        f.Platform.Clipboard().Fetch();
        if (r.backupOff) {
            // That something does not happen can only be shown by waiting it out. The short limit
            // keeps this row from costing the full default wait, as it runs to the end whenever
            // the test passes.
            EXPECT_FALSE(vdktest::waitFor([&] { return f.Platform.Clipboard().Content == mine; },
                                          std::chrono::milliseconds(300)));
        } else {
            EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Clipboard().Content == mine; }))
                << qPrintable(f.Platform.Clipboard().Formats().join(u','));
        }
        f.Program.Stop();
    }
}

// What a formatted phrase puts on the clipboard, so that a field that reads only
// HTML still gets it: a picture inside the HTML, and one page however the
// phrase's HTML came about.
TEST(ProgramClipboard, FormattedPhrasesGoOutInEveryFormTheyHave)
{
    const QByteArray png = Png();
    QTextDocument edited;
    // The bold word puts a tag between "Kind" and " regards". That is why this row looks for "
    // regards</p>" in the page, while the unformatted rich text can look for "Kind regards</p>" in
    // one piece.
    edited.setHtml(QStringLiteral("<p><b>Kind</b> regards</p>"));
    struct TRow {
        const char* what;
        QString plain, rich, html;
        const QByteArray* picture;
        // Compared as a list, so the order of the formats counts as well as which ones are there.
        QStringList formats;
        const char* inHtml;
    };
    const TRow rows[] = {
        {"picture", {}, {}, {}, &png, {"image/png", "text/html"}, "<img src=\"data:image/png;base64,"},
        {"rich text", QStringLiteral("Kind regards"), Rtf(QStringLiteral("Kind regards")), {}, nullptr,
         {"text/rtf", "text/html", "text/plain"}, "Kind regards</p>"},
        {"HTML from the editor", QStringLiteral("Kind regards"), {}, vdk::rtf::RichViewToHTML(edited), nullptr,
         {"text/rtf", "text/html", "text/plain"}, " regards</p>"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        auto* file = vdk::FileAt(
            f.Program.Library().Add(vdkdt::File, QStringLiteral("Clipboard"), QString(), true));
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("zp"), QString(), true));
        phrase->SetDataStream(r.plain, r.rich, r.html, r.picture, nullptr,
                              r.picture ? QStringLiteral(".png") : QString(), QString());
        // The view mode follows the one form the row fills in: 2 for the picture, 3 for the HTML,
        // 1 for the rich text.
        phrase->SetViewMode(r.picture ? 2 : !r.html.isEmpty() ? 3 : 1);
        phrase->UpdatePasteType();
        phrase->SetAutotext(QStringLiteral("zp"));

        f.Platform.Type(QStringLiteral("zp "));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Clipboard().Formats().contains("text/html"); }))
            << qPrintable(f.Platform.Clipboard().Log.join(u','));
        EXPECT_EQ(f.Platform.Clipboard().Formats(), r.formats);
        const QByteArray page = f.Platform.Clipboard().Data("text/html");
        EXPECT_TRUE(page.contains(r.inHtml)) << page.constData();
        // Lower case catches a tag in either spelling, and leaving off the closing bracket allows
        // for attributes. A page wrapped inside another page would count 2 here and for the body.
        EXPECT_EQ(page.toLower().count("<html"), 1) << page.constData();
        EXPECT_EQ(page.toLower().count("<body"), 1) << page.constData();
        if (r.picture) {
            // "base64," is 7 characters long, so this is the first character of the encoded
            // picture; the data then runs up to the quote that closes the attribute.
            const qsizetype at = page.indexOf("base64,") + 7;
            const QImage shown = QImage::fromData(QByteArray::fromBase64(page.mid(at, page.indexOf('"', at) - at)));
            EXPECT_EQ(shown.size(), QSize(8, 8));
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
        }
        f.Platform.Clipboard().Fetch();
        f.Program.Stop();
    }
}

// A new phrase made from the selection (the new-phrase hotkey) takes the
// selection through the clipboard: the user's clipboard comes back over it,
// whether the phrase is made or its question is left with Escape.
TEST(ProgramClipboard, TheUsersClipboardComesBackAfterANewPhraseFromTheSelection)
{
    constexpr TExShortcut kNewPhraseHotkey = 0x0C43; // Ctrl+Alt+C, the setting's default
    // Two formats, so bringing back the plain text alone would not pass the comparison at the end.
    const TClipboardContent mine = {{QStringLiteral("text/plain"), QByteArrayLiteral("what I copied")},
                                    {QStringLiteral("text/html"), QByteArrayLiteral("<b>what</b> I copied")}};
    const TClipboardContent selected = {{QStringLiteral("text/plain"), QByteArrayLiteral("Kind regards")}};
    const struct {
        const char* what;
        TFakeDialogAnswer answer;
        int made;
    } rows[] = {
        {"made", TFakeDialogAnswer::Button(vdkdlg::mrOk), 1},
        {"left with Escape", TFakeDialogAnswer::Cancel(), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        TCustomVdkFolder* main = f.Program.Library().MainFile()->AsFolder();
        // Counted before the hotkey, so the result is checked as a difference: one more when the
        // phrase is made, none after Escape.
        const int before = main->Count();
        f.Platform.Clipboard().Copy(mine);
        // The target copies its selection when it gets Ctrl+C.
        f.Platform.Sink().OnEvent = [&] {
            // 67 is the key code of C. Answering on that key alone puts the selection on the
            // clipboard at the moment the program asks for it, over the user's content.
            if (f.Platform.Sink().Events.last() == QStringLiteral("down 67 own"))
                f.Platform.Clipboard().Copy(selected);
        };
        QString asked;
        // The rows are const, so the answer is copied before this run's callback is added.
        TFakeDialogAnswer answer = r.answer;
        answer.Fill = [&asked](QDialog* dialog) {
            // If the dialog has no such field, the text stays empty and the comparison below fails
            // instead of the test crashing.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("DescEdit")))
                asked = edit->text();
        };
        // The answer is queued before the hotkey is pressed, so it is ready when the question
        // opens.
        f.Dialogs.Script(answer);
        ASSERT_TRUE(f.Platform.SystemHotkeys().Registered.contains(kNewPhraseHotkey));
        f.Platform.SystemHotkeys().Press(kNewPhraseHotkey);
        ASSERT_TRUE(vdktest::waitFor([&] { return !f.Dialogs.Calls().isEmpty(); }));
        // The question already offers the selected text as the description, which shows that the
        // selection was read and not the user's own copy.
        EXPECT_EQ(asked, QStringLiteral("Kind regards"));
        EXPECT_EQ(main->Count(), before + r.made);
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Clipboard().Content == mine; }))
            << qPrintable(f.Platform.Clipboard().Formats().join(u','));
        // The handler refers to objects of this run, so it is taken off before the program stops.
        f.Platform.Sink().OnEvent = nullptr;
        f.Program.Stop();
    }
}

} // namespace

// The clipboard history keeps what its options say: plain text only or every
// form, trimmed or as copied, and a description of at most the length the
// program makes descriptions of, whatever the popup's caption length.
TEST(ProgramClipboard, TheClipboardHistoryKeepsWhatItsOptionsSay)
{
    // 154 characters: 150 letters with two blanks on either side, longer than both description
    // limits and with something to trim.
    const QString text = QStringLiteral("  ") + QString(150, u'w') + QStringLiteral("  ");
    const struct {
        const char* what;
        bool plainOnly, trim;
    } rows[] = {{"every form, as copied", false, false}, {"plain text only, trimmed", true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        TVdkSettings& settings = f.Program.MainWindow().Settings();
        settings.SetValue(TCfgId::ClipPlain, r.plainOnly);
        settings.SetValue(TCfgId::ClipTrim, r.trim);
        // Set well below 128 so that a description cut to the popup's length would be noticed.
        settings.SetValue(TCfgId::maxPopupDescLength, 40);
        // The history is switched on after its options are set, so the first copy is already taken
        // under them.
        settings.SetdoClipCache(true);
        TCustomVdkFolder* history = nullptr;
        // The history is found by its type and not by a position or name; other files in the
        // library are passed over.
        for (int i = 0; i < f.Program.Library().Count(); ++i)
            if (auto* special = vdk::FileAt<TExtendedFile>(f.Program.Library().Child(i));
                special && special->ExType() == vdkext::Clipboard)
                history = special->RootFolder();
        ASSERT_NE(history, nullptr);
        // The HTML form gives the plain-only row something to leave out.
        f.Platform.Clipboard().Copy({{QStringLiteral("text/plain"), text.toUtf8()},
                                     {QStringLiteral("text/html"), QByteArrayLiteral("<b>www</b>")}});
        ASSERT_TRUE(vdktest::waitFor([&] { return history->Count() == 1; }));
        auto* item = static_cast<TVdkPhrase*>(history->Child(0));
        EXPECT_EQ(item->PlainText(), r.trim ? text.trimmed() : text);
        EXPECT_EQ(item->HTMLText().isEmpty(), r.plainOnly) << qPrintable(item->HTMLText());
        EXPECT_EQ(settings.maxDescLength(), 128);
        // Cut first, then trimmed. The trimmed row gives 128 letters; the text as copied gives two
        // blanks and 126 letters, of which 126 remain.
        EXPECT_EQ(item->Description(), (r.trim ? text.trimmed() : text).left(128).trimmed());
        f.Program.Stop();
    }
}
