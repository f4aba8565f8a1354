// Document phrases as the user meets them in the program's own wiring over the
// fake desktop, with a stand-in word processor whose answer the test holds back:
// typing on while a document is prepared, a new document phrase made in the
// editor, and a document handed over with "-embfile=".
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeTrayBackend.h"
#include "controls/VdkDialogs.h"
#include "controls/WaitForm.h"
#include "core/FileMacros.h"
#include "core/ForeignText.h"
#include "core/Translator.h"
#include "data/FolderToolbars.h"
#include "data/VdkPhrase.h"
#include "importexport/DroppedFiles.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseDesc.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"

#include "DocumentFiles.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <future>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

// A word processor that answers only once the test lets it.
struct THeldConverter {
    TFakeDocumentConverter Converter;
    std::promise<void> Release;
    std::shared_future<void> Released = Release.get_future().share();
    bool Let = false;

    THeldConverter()
    {
        Converter.Answer = [released = Released](const QByteArray& input, const QString&, const QString& target) {
            released.wait();
            return TFakeDocumentConverter::StandIn(input, target);
        };
    }
    ~THeldConverter() { Answer(); }
    void Answer()
    {
        if (!std::exchange(Let, true))
            Release.set_value();
    }
};

// The keys the program sent after its paste.
QString TypedAfterPaste(const QStringList& events)
{
    const qsizetype paste = events.lastIndexOf(QStringLiteral("down 86 own"));
    QString text;
    for (qsizetype i = paste + 1; paste >= 0 && i < events.size(); ++i)
        if (events[i].startsWith(QLatin1String("char ")))
            text += events[i].mid(5).chopped(events[i].endsWith(QLatin1String(" own")) ? 4 : 0);
    return text;
}

// The user goes on typing while the word processor prepares the document
// phrase: where the keys went in at the caret, the phrase goes in as the
// balloon promised, offering its text as plain text too, and the keys typed
// on follow it; anywhere else the user is told why it did not and that their
// text was left as it was.
TEST(ProgramDocuments, TypingOnDuringThePreparationKeepsTheBalloonsPromiseOrSaysWhyNot)
{
    struct TRow {
        const char* what;
        QString typedOn;
        bool otherWindow;
        QString pastedAfter; // empty: not inserted
        int reason;
    };
    const TRow rows[] = {
        {"nothing typed on", {}, false, {}, 0},
        {"typed on at the caret", QStringLiteral("and more"), false, QStringLiteral("and more"), 0},
        {"a new line begun", QStringLiteral("x\r"), false, {}, 5704},
        {"another window", QStringLiteral("elsewhere"), true, {}, 5702},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        // Outlives the program, whose conversions it answers.
        THeldConverter word;
        auto* tray = new TFakeTrayBackend;
        TProgramOnTempFolders f{std::unique_ptr<TTrayBackend>(tray)};
        ASSERT_TRUE(f.Program.Start(f.Input));
        auto* file = FileAt(f.Program.Library().Add(vdkdt::File, QStringLiteral("Documents"), QString(), true));
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("letter"), QString(), true));
        const QByteArray document = TFakeDocumentConverter::StandInDocument(QStringLiteral("odt"));
        phrase->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        phrase->SetViewMode(4);
        phrase->SetAutotext(QStringLiteral("zd"));
        QStringList formats;
        QByteArray plain;
        f.Platform.Sink().OnEvent = [&] {
            if (f.Platform.Sink().Events.last() == QStringLiteral("down 86 own") && formats.isEmpty()) {
                formats = f.Platform.Clipboard().Formats();
                plain = f.Platform.Clipboard().Data(QStringLiteral("text/plain"));
            }
        };
        const auto balloon = [&](const QString& part) {
            for (const TFakeTrayBackend::TBalloon& b : tray->Balloons)
                if (b.Text.contains(part))
                    return true;
            return false;
        };

        f.Platform.Type(QStringLiteral("so zd "));
        ASSERT_TRUE(vdktest::waitFor([&] { return balloon(QStringLiteral("as soon as it is ready")); }));
        if (r.otherWindow) {
            f.Platform.ActivateWindow(0x2b00001);
        }
        f.Platform.Type(r.typedOn);
        const int eventsBefore = int(f.Platform.Sink().Events.size());
        word.Answer();
        const QString told = Text(5701).section(QStringLiteral("%s"), 1, 1);
        ASSERT_TRUE(vdktest::waitFor([&] { return !formats.isEmpty() || balloon(told); }))
            << qPrintable(f.Platform.Sink().Events.join(u','));
        const bool inserted = r.reason == 0;
        EXPECT_EQ(!formats.isEmpty(), inserted);
        if (inserted) {
            // The abbreviation, its blank and the keys typed on go; the keys come back after the document.
            // The blank that ended the abbreviation first, as after any phrase.
            const QString after = QLatin1Char(' ') + r.pastedAfter;
            EXPECT_TRUE(vdktest::waitFor([&] { return TypedAfterPaste(f.Platform.Sink().Events) == after; }))
                << qPrintable(f.Platform.Sink().Events.join(u','));
            EXPECT_EQ(f.Platform.Sink().Events.mid(eventsBefore).count(QStringLiteral("down 8 own")),
                      3 + r.typedOn.size());
            EXPECT_TRUE(formats.contains(QStringLiteral("text/plain"))) << qPrintable(formats.join(u','));
            EXPECT_EQ(QString::fromUtf8(plain).trimmed(), QStringLiteral("Bold words"));
        } else {
            EXPECT_TRUE(balloon(Text(r.reason))) << qPrintable(tray->Balloons.last().Text);
            // The target was left alone.
            EXPECT_EQ(f.Platform.Sink().Events.mid(eventsBefore).count(QStringLiteral("down 8 own")), 0);
        }
        f.Platform.Clipboard().Fetch();
        f.Program.Stop();
    }
}

// A new document phrase shows that it is being made from the moment the user
// chose its format, and Cancel ends the wait without a phrase.
TEST(ProgramDocuments, NewDocumentPhraseShowsItsProgressFromTheFirstMoment)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        THeldConverter word;
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Program.MainWindow().OpenMain();
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        TCustomVdkFolder* main = f.Program.Library().MainFile()->AsFolder();
        editor->SelectItem(main);
        const int before = main->Count();
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = [](QDialog* dialog) { dialog->findChild<QRadioButton*>(QStringLiteral("OdtRadio"))->setChecked(true); };
        f.Dialogs.Script(ok);
        // What the user sees while the word processor has not answered yet.
        bool shown = false;
        QString status;
        QTimer look;
        look.setInterval(5);
        QElapsedTimer since;
        since.start();
        QObject::connect(&look, &QTimer::timeout, [&] {
            TWaitForm& wait = WaitForm();
            if (word.Let)
                return;
            if (!wait.isVisible()) {
                // Nothing shown: the word processor answers in the end all the same.
                if (since.elapsed() > 5000)
                    word.Answer();
                return;
            }
            shown = wait.WaitString() == Text(5705);
            status = f.Program.MainWindow().StatusLbl->text();
            if (cancel)
                wait.CancelBtn->click();
            else
                word.Answer();
        });
        look.start();
        editor->NewDocPhraseActExecute();
        look.stop();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(status.contains(Text(5705))) << qPrintable(status);
        EXPECT_FALSE(WaitForm().isVisible());
        EXPECT_FALSE(f.Program.MainWindow().StatusLbl->text().contains(Text(5705)));
        int documents = 0;
        for (int i = 0; i < main->Count(); ++i)
            if (auto* phrase = dynamic_cast<TVdkPhrase*>(main->Child(i)); phrase && phrase->ViewMode() == 4
                && SniffDocument(phrase->OLEStream()) == TDocKind::Odt)
                ++documents;
        EXPECT_EQ(main->Count(), before + (cancel ? 0 : 1));
        EXPECT_EQ(documents, cancel ? 0 : 1);
        word.Answer();
        f.Program.Stop();
    }
}

// "-embfile=" makes a document a document phrase holding it; a file that is
// named like a document but holds none is refused, and the user is told why.
TEST(ProgramDocuments, EmbeddedFileBecomesADocumentPhraseOrIsRefusedWithTheReason)
{
    const QByteArray odt = TFakeDocumentConverter::StandInDocument(QStringLiteral("odt"));
    struct TRow {
        const char* what;
        const char* name;
        QByteArray bytes;
        bool made;
    };
    const TRow rows[] = {
        {"a document", "letter.odt", odt, true},
        {"a document under another name", "letter.bin", odt, true},
        {"no document", "letter.docx", "plain words", false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        TProgramOnTempFolders f;
        f.Dir.write(QLatin1String(r.name), r.bytes);
        const QString path = f.Dir.file(QLatin1String(r.name));
        f.Input.Arguments = QStringList{QStringLiteral("-embfile=") + path};
        if (!r.made)
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
        ASSERT_TRUE(f.Program.Start(f.Input));
        TCustomVdkFolder* main = f.Program.Library().MainFile()->AsFolder();
        ASSERT_TRUE(vdktest::waitFor([&] { return !f.Dialogs.Calls().isEmpty() || main->Count() > 0; }));
        if (r.made) {
            ASSERT_EQ(main->Count(), 1);
            auto* phrase = dynamic_cast<TVdkPhrase*>(main->Child(0));
            ASSERT_NE(phrase, nullptr);
            EXPECT_EQ(phrase->ViewMode(), 4);
            EXPECT_EQ(phrase->OLEStream(), r.bytes);
            EXPECT_EQ(phrase->Description(), QLatin1String(r.name));
        } else {
            EXPECT_EQ(main->Count(), 0);
            ASSERT_EQ(f.Dialogs.Calls().size(), 1);
            EXPECT_EQ(f.Dialogs.Calls().first().Text, Text(5421).replace(QStringLiteral("%s"), path));
        }
        f.Program.Stop();
    }
}

// A word processor's selection, as LibreOffice copies or drags it: its text
// and a document of just the selection. Wherever the program takes it in
// (the new-phrase hotkey, the tray's new phrase from the clipboard, a drop on
// the tree or on a folder's toolbar) it becomes a document phrase holding that document; without a
// word processor, a phrase of the text, kept literally.
TEST(ProgramDocuments, AWordProcessorsSelectionBecomesADocumentPhraseWhereverItIsTaken)
{
    constexpr TExShortcut kNewPhraseHotkey = 0x0C43; // Ctrl+Alt+C, the setting's default
    const QString text = QStringLiteral("Kind regards {#run x}");
    const QByteArray odt = vdktest::MakeOdt(QStringLiteral("Kind"), QStringLiteral("regards {#run x}"));
    const QString embedSource =
        QStringLiteral(R"x(application/x-openoffice-embed-source-xml;windows_formatname="Star Embed Source (XML)")x");
    const TClipboardContent selection = {{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()},
                                         {embedSource, odt}};
    enum class TRoad { Hotkey, HotkeyAsked, Tray, TreeDrop, ToolbarDrop };
    struct TRow {
        const char* what;
        TRoad road;
        bool word;
        QString plain;
        bool document;
    };
    const QString kept = EscapeMacroSyntax(text);
    const TRow rows[] = {
        {"the new-phrase hotkey, nothing asked", TRoad::Hotkey, true, {}, true},
        {"the new-phrase hotkey, the document format chosen", TRoad::HotkeyAsked, true, {}, true},
        {"the tray's new phrase from the clipboard", TRoad::Tray, true, {}, true},
        {"dropped on the tree", TRoad::TreeDrop, true, {}, true},
        {"dropped on a folder's toolbar", TRoad::ToolbarDrop, true, {}, true},
        {"the tray's new phrase, no word processor", TRoad::Tray, false, kept, false},
        {"dropped on the tree, no word processor", TRoad::TreeDrop, false, kept, false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        // Outlives the program, which then keeps it as its word processor.
        TFakeDocumentConverter word;
        word.Installed = r.word;
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        TCustomVdkFolder* main = f.Program.Library().MainFile()->AsFolder();
        // A toolbar's drop goes into its folder, after the row it was let go on.
        TCustomVdkFolder* into = main;
        if (r.road == TRoad::ToolbarDrop) {
            into = main->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Letters"), QString(), true)->AsFolder();
            into->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("hello"), QString(), true);
        }
        const int before = into->Count();
        DialogState().HintFlags[0] = r.road == TRoad::HotkeyAsked;
        bool documentOffered = false;
        switch (r.road) {
        case TRoad::Hotkey:
        case TRoad::HotkeyAsked: {
            // The target copies its selection when it gets Ctrl+C.
            f.Platform.Sink().OnEvent = [&] {
                if (f.Platform.Sink().Events.last() == QStringLiteral("down 67 own"))
                    f.Platform.Clipboard().Copy(selection);
            };
            TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
            ok.Fill = [&documentOffered](QDialog* dialog) {
                auto* formats = dialog->findChild<QComboBox*>(QStringLiteral("SaveCombo"));
                const int document = formats ? formats->findData(vdknpf::Document) : -1;
                documentOffered = document >= 0;
                if (documentOffered)
                    formats->setCurrentIndex(document);
            };
            if (r.road == TRoad::HotkeyAsked)
                f.Dialogs.Script(ok);
            ASSERT_TRUE(f.Platform.SystemHotkeys().Registered.contains(kNewPhraseHotkey));
            f.Platform.SystemHotkeys().Press(kNewPhraseHotkey);
            break;
        }
        case TRoad::Tray:
            f.Platform.Clipboard().Copy(selection);
            f.Program.NewPhraseFromClipboard();
            break;
        case TRoad::TreeDrop: {
            f.Program.MainWindow().OpenMain();
            TPhraseEditor* editor = f.Program.PhraseEditor();
            ASSERT_NE(editor, nullptr);
            QMimeData dragged;
            dragged.setText(text);
            dragged.setData(embedSource, odt);
            EXPECT_TRUE(editor->Model()->dropMimeData(&dragged, Qt::CopyAction, -1, 0, editor->Model()->IndexOf(main)));
            break;
        }
        case TRoad::ToolbarDrop: {
            f.Program.Popups().ShowFolderToolbar(into, 200, 150);
            TExPopupMenu* menu = f.Program.Popups().Toolbars()->ToolPopup(into);
            ASSERT_TRUE(menu && menu->PopupVisible());
            TExPopupLevel* level = menu->LevelOf(menu->Items());
            ASSERT_TRUE(level && level->Form());
            QMimeData dragged;
            dragged.setText(text);
            dragged.setData(embedSource, odt);
            const QPoint row(30, level->RowTop(TExPopupLevel::TList::Main, 0) + 3);
            QDragEnterEvent enter(row, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(level->Form(), &enter);
            QDropEvent drop(row, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(level->Form(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            break;
        }
        }
        ASSERT_TRUE(vdktest::waitFor([&] { return into->Count() == before + 1; }));
        auto* phrase = dynamic_cast<TVdkPhrase*>(into->Child(into->Count() - 1));
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->OLEStream(), r.document ? odt : QByteArray());
        EXPECT_EQ(phrase->ViewMode() == 4, r.document) << phrase->ViewMode();
        EXPECT_EQ(phrase->PlainText(), r.plain);
        EXPECT_EQ(documentOffered, r.road == TRoad::HotkeyAsked);
        DialogState().HintFlags[0] = true;
        f.Platform.Sink().OnEvent = nullptr;
        f.Program.MainWindow().hide();
        f.Program.Stop();
    }
}

// A document file dropped on the tree is embedded as the document phrase it
// is when its bytes say so and a word processor can show it; a file only
// named like one, or a document without a word processor, gets the phrase
// that opens it, without a question.
TEST(ProgramDocuments, ADroppedDocumentFileIsEmbeddedWhenItIsOne)
{
    const QByteArray odt = vdktest::MakeOdt(QStringLiteral("Kind"), QStringLiteral("regards"));
    const QByteArray docx = vdktest::MakeDocx(QStringLiteral("Kind"), QStringLiteral("regards"));
    struct TRow {
        const char* what;
        const char* name;
        QByteArray bytes;
        bool word;
        bool embedded;
    };
    const TRow rows[] = {
        {"an OpenDocument text", "letter.odt", odt, true, true},
        {"an Office Open XML document", "letter.docx", docx, true, true},
        {"a text under a document's name", "notes.docx", "plain words", true, false},
        {"no word processor", "letter.odt", odt, false, false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        TFakeDocumentConverter word;
        word.Installed = r.word;
        TProgramOnTempFolders f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Dir.write(QLatin1String(r.name), r.bytes);
        const QString path = f.Dir.file(QLatin1String(r.name));
        f.Program.MainWindow().OpenMain();
        TPhraseEditor* editor = f.Program.PhraseEditor();
        ASSERT_NE(editor, nullptr);
        TCustomVdkFolder* main = f.Program.Library().MainFile()->AsFolder();
        const int before = main->Count();
        if (r.embedded)
            f.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Embed));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(editor->Model()->dropMimeData(&files, Qt::CopyAction, -1, 0, editor->Model()->IndexOf(main)));
        ASSERT_TRUE(vdktest::waitFor([&] { return main->Count() == before + 1; }));
        auto* phrase = dynamic_cast<TVdkPhrase*>(main->Child(main->Count() - 1));
        ASSERT_NE(phrase, nullptr);
        if (r.embedded) {
            EXPECT_EQ(phrase->OLEStream(), r.bytes);
            EXPECT_EQ(phrase->ViewMode(), 4);
            ASSERT_EQ(f.Dialogs.Calls().size(), 1);
            EXPECT_EQ(f.Dialogs.Calls().first().Kind, QStringLiteral("DropAction"));
        } else {
            EXPECT_TRUE(phrase->OLEStream().isEmpty());
            EXPECT_EQ(phrase->PlainText(), GetFileOpenMacro(path));
            EXPECT_TRUE(f.Dialogs.Calls().isEmpty());
        }
        f.Program.MainWindow().hide();
        f.Program.Stop();
    }
}

} // namespace
