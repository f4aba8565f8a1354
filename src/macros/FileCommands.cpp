/*
 * Moves text, pictures and documents between files, the clipboard and a macro's result. Plain text
 * becomes the result directly; formatted content goes through PutOnClipboard, whose result is a
 * macro that pastes it. MacroInsertFile picks the handler by file extension, and office documents
 * pass through LibreOffice in PasteConverted. Text from outside is set with SetOutsideResult,
 * while the command's own paste and copy macros use SetResult so that they are carried out. The
 * file dialog and directory lookup follow the same rule for their values.
 */
#include "core/Ansi.h"
#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"
#include "platform/Clipboard.h"
#include "platform/ShellLauncher.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace vdkmacro {

namespace {

const QString kPasteMacro = QStringLiteral("{#CTRL -chars v}{#sleep 100}");
const QString kCopyMacro = QStringLiteral("{#CTRL -chars c}{#sleep 100}");
// A file larger than this is not read into a phrase.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kConvertTimeoutMs = 60'000;

// Takes the part from the last dot, with the dot and in lower case: "Report.DOCX" gives ".docx".
// Dots in folder names do not count, and a name without a dot gives an empty text. The extension
// lists in this code rely on that form.
QString Extension(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The text of bytes read from a file: by their byte-order mark, else UTF-8 when they
// are valid UTF-8, else the ANSI code page.
QString DecodeFileText(const QByteArray& bytes)
{
    // The mark itself is cut off, three bytes here and two for UTF-16, so that it does not end up
    // in the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // Stateless, because the whole content comes in one call and no later bytes can complete a
    // character. Plain ASCII is valid UTF-8 and takes this path as well.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? vdk::AnsiToText(bytes) : text;
}

// The file's lines, each followed by CR LF. False when it cannot be read.
bool ReadFileLines(TMacroEngine& engine, const QString& fileName, QString& text)
{
    QFile file(fileName);
    // Checked before the content is loaded into memory. A missing file reports size 0, passes here
    // and fails at open.
    if (file.size() > kMaxFileBytes) {
        engine.Fail(meNone, QStringLiteral("\"%1\" is too large to insert.").arg(fileName));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        engine.Fail(meNone, QStringLiteral("\"%1\" cannot be read.").arg(fileName));
        return false;
    }
    const QString all = DecodeFileText(file.readAll());
    // CR LF stands first in the expression so that it counts as one break, not two.
    QStringList lines = all.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The lines are joined again with uniform breaks: "a\n\nb" becomes "a", an empty line and "b",
    // each ended by CR LF. An empty file gives an empty text and still succeeds.
    text.clear();
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return true;
}

// Replaces the clipboard's content and leaves the paste macro as the command's result. A missing
// clipboard and a Write that returns 0 are reported alike.
bool PutOnClipboard(TMacroEngine& engine, const vdk::TClipboardContent& content)
{
    vdk::TClipboard* clipboard = engine.System().Clipboard;
    if (!clipboard || clipboard->Write(content) == 0)
        return engine.Fail(meNone, QStringLiteral("The clipboard cannot be written."));
    // Must be SetResult: as an outside text the macro would be inserted literally instead of
    // pasting.
    engine.SetResult(kPasteMacro);
    return true;
}

// A text of outside origin as a value, unless the user lets inserted files expand their macros.
void SetFileResult(TMacroEngine& engine, const QString& text)
{
    if (engine.System().Settings.ExpandFileMacros)
        engine.SetResult(text);
    else
        engine.SetOutsideResult(text);
}

// Office documents go through LibreOffice, converted to HTML, which goes on the clipboard.
bool PasteConverted(TMacroEngine& engine, const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return engine.Fail(meNone, QStringLiteral("\"%1\" does not exist.").arg(fileName));
    // The launcher may be absent; office then stays empty and the command ends with the same
    // message as when neither program name is found.
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    QString office = launcher ? launcher->FindProgram(QStringLiteral("soffice")) : QString();
    if (office.isEmpty() && launcher)
        office = launcher->FindProgram(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        return engine.Fail(meNone, QStringLiteral("LibreOffice is not installed; \"%1\" cannot be inserted.").arg(fileName));
    // The folder is deleted with its content when this object goes out of scope, so the HTML has
    // to be read before the function returns.
    QTemporaryDir out;
    if (!out.isValid())
        return engine.Fail(meNone, QStringLiteral("No temporary folder for the conversion."));
    // Waits for the conversion, for at most kConvertTimeoutMs; the callback lets a canceled macro
    // end the wait earlier.
    const vdk::TRunResult run = launcher->Run(
        office,
        {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("html"), QStringLiteral("--outdir"),
         out.path(), QFileInfo(fileName).absoluteFilePath()},
        {}, kConvertTimeoutMs, [&engine] { return engine.Canceled(); });
    // The converter keeps the name up to the last dot: "report.v2.docx" becomes "report.v2.html",
    // which is why completeBaseName is used and not baseName.
    QFile html(QDir(out.path()).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".html")));
    // Opening the output is part of the test, so a run that ends without writing the file counts
    // as failed.
    if (!run.Started || run.TimedOut || run.Canceled || !html.open(QIODevice::ReadOnly)) {
        DebugLog().Add(QStringLiteral("Macro %1: LibreOffice did not convert the document").arg(engine.CurrentCommandName()),
                       false, TLogger::Exceptions);
        return engine.Fail(meNone, QStringLiteral("\"%1\" could not be converted.").arg(fileName));
    }
    return PutOnClipboard(engine, {{QStringLiteral("text/html"), html.readAll()}});
}

// Expects the form that Extension returns, lower case with the dot.
bool IsWordDocument(const QString& ext)
{
    static const QStringList kWord = {QStringLiteral(".doc"),  QStringLiteral(".docx"), QStringLiteral(".docm"),
                                      QStringLiteral(".dot"),  QStringLiteral(".dotx"), QStringLiteral(".odt"),
                                      QStringLiteral(".rtf"),  QStringLiteral(".wpd")};
    return kWord.contains(ext);
}

bool MacroSpreadsheet(TMacroEngine& engine, const QString& args)
{
    return PasteConverted(engine, args.trimmed());
}

} // namespace

bool MacroClipboard(TMacroEngine& engine, const QString& args)
{
    // Only the exact text "-copy" copies; any other argument, or none, pastes.
    engine.SetResult(args == u"-copy" ? kCopyMacro : kPasteMacro);
    return true;
}

bool MacroInsertClipboard(TMacroEngine& engine, const QString&)
{
    QString text;
    // A missing or busy clipboard is no error: the text stays empty and the command succeeds.
    if (vdk::TClipboard* clipboard = engine.System().Clipboard; clipboard && !clipboard->Busy()) {
        const QStringList formats = clipboard->Formats();
        // The format that names its charset is preferred; for bare "text/plain" the encoding has
        // to be worked out from the bytes.
        if (formats.contains(QStringLiteral("text/plain;charset=utf-8")))
            text = QString::fromUtf8(clipboard->Data(QStringLiteral("text/plain;charset=utf-8")));
        else if (formats.contains(QStringLiteral("text/plain")))
            text = DecodeFileText(clipboard->Data(QStringLiteral("text/plain")));
    }
    engine.SetOutsideResult(text);
    return true;
}

bool MacroSetClipboard(TMacroEngine& engine, const QString& args)
{
    QString text = args;
    // Completes lone CR or LF characters to CR LF and leaves whole pairs alone. Running backward
    // keeps the positions still to be visited unchanged by an insertion: in "a\nb" the CR goes in
    // at 1, and the loop goes on at 0.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            text.insert(i, QLatin1Char('\r'));
        else if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))
            text.insert(i + 1, QLatin1Char('\n'));
    }
    vdk::TClipboard* clipboard = engine.System().Clipboard;
    // Both formats carry the same UTF-8 bytes, so programs that ask for either one find the text.
    if (clipboard)
        clipboard->Write({{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()},
                          {QStringLiteral("text/plain"), text.toUtf8()}});
    engine.SetResult({});
    return true;
}

bool MacroTextFile(TMacroEngine& engine, const QString& args)
{
    QString text;
    // ReadFileLines has already reported the reason through Fail.
    if (!ReadFileLines(engine, args.trimmed(), text))
        return false;
    SetFileResult(engine, text);
    return true;
}

bool MacroImgFile(TMacroEngine& engine, const QString& args)
{
    // Emptied first, so each failure below leaves an empty result.
    engine.SetResult({});
    const QString fileName = args.trimmed();
    const QString ext = Extension(fileName);
    static const QStringList kPictures = {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                          QStringLiteral(".png"), QStringLiteral(".gif")};
    if (!kPictures.contains(ext))
        return engine.Fail(meNone, QStringLiteral("\"%1\" is not a picture this command inserts.").arg(fileName));
    QImage image;
    if (!image.load(fileName))
        return engine.Fail(meNone, QStringLiteral("\"%1\" cannot be read as a picture.").arg(fileName));
    // Whatever format the file had, the clipboard receives PNG, so one format serves all accepted
    // pictures.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return PutOnClipboard(engine, {{QStringLiteral("image/png"), png}});
}

bool MacroRtfFile(TMacroEngine& engine, const QString& args)
{
    QString text;
    if (!ReadFileLines(engine, args.trimmed(), text))
        return false;
    return PutOnClipboard(engine, {{QStringLiteral("text/rtf"), text.toUtf8()}});
}

bool MacroHtmlFile(TMacroEngine& engine, const QString& args)
{
    QString text;
    if (!ReadFileLines(engine, args.trimmed(), text))
        return false;
    return PutOnClipboard(engine, {{QStringLiteral("text/html"), text.toUtf8()}});
}

bool MacroWordFile(TMacroEngine& engine, const QString& args)
{
    // Stays the result when the file exists but is no word-processor document, which counts as
    // success.
    engine.SetResult({});
    const QString fileName = args.trimmed();
    if (!QFileInfo(fileName).isFile())
        return engine.Fail(meNone, QStringLiteral("\"%1\" does not exist.").arg(fileName));
    // Only word-processor documents are inserted; anything else inserts nothing.
    if (!IsWordDocument(Extension(fileName)))
        return true;
    return PasteConverted(engine, fileName);
}

bool MacroInsertFile(TMacroEngine& engine, const QString& args)
{
    // Only the extension decides; the content is not examined. The handlers receive the untrimmed
    // args and trim them themselves.
    const QString ext = Extension(args.trimmed());
    static const QStringList kImages = {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                        QStringLiteral(".gif"), QStringLiteral(".tif"), QStringLiteral(".tiff"),
                                        QStringLiteral(".png")};
    if (kImages.contains(ext))
        return MacroImgFile(engine, args);
    // Every word-processor document, LibreOffice's own included, is inserted
    // as the document it is; read as text it would be its container's bytes.
    if (ext != u".rtf" && IsWordDocument(ext))
        return MacroWordFile(engine, args);
    if (ext == u".xls" || ext == u".xlsx")
        return MacroSpreadsheet(engine, args);
    // IsWordDocument accepts .rtf too, so the test above leaves it out explicitly; it reaches the
    // clipboard as RTF without needing LibreOffice.
    if (ext == u".rtf")
        return MacroRtfFile(engine, args);
    if (ext == u".htm" || ext == u".html")
        return MacroHtmlFile(engine, args);
    // Everything else is read as text, including a name without an extension.
    return MacroTextFile(engine, args);
}

bool MacroOpenDlg(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    // Values below is indexed in this order: title, default extension, filter.
    rules.Keywords = {QStringLiteral("-title"), QStringLiteral("-defext"), QStringLiteral("-filter")};
    rules.OneMatchPerPosition = true;
    const TOptionScanResult r = ScanOptions(args, rules);
    const auto& ask = engine.System().OpenFileName;
    // The two hooks enclose the dialog and are each optional; nothing between them returns early,
    // so a show is followed by its hide.
    if (engine.OnMacroWindowShow)
        engine.OnMacroWindowShow();
    const QString path = ask ? ask(r.Values[0], r.Values[1], r.Values[2]) : QString();
    if (engine.OnMacroWindowHide)
        engine.OnMacroWindowHide();
    // Without a dialog function the path is empty, and the command still succeeds.
    engine.SetOutsideResult(path);
    return true;
}

bool MacroAdLdap(TMacroEngine& engine, const QString& args)
{
    engine.SetResult({});
    if (args.isEmpty())
        return true;
    // "mail -user x1" splits into the attribute "mail" and the user "x1"; the 7 below is the
    // length of " -user " with both blanks. Without that option the user is passed on as an empty
    // text.
    const qsizetype at = args.indexOf(QLatin1String(" -user "));
    const QString attribute = (at < 0 ? args : args.left(at)).trimmed();
    const QString user = at < 0 ? QString() : args.mid(at + 7).trimmed();
    IMacroDirectory* directory = engine.System().Directory;
    if (!directory)
        return engine.Fail(meDirectoryFailed, QStringLiteral("No directory is configured."));
    QString value, error;
    // The directory supplies its own error text, which becomes the command's message.
    if (!directory->UserAttribute(attribute, user, value, error))
        return engine.Fail(meDirectoryFailed, error);
    engine.SetOutsideResult(value);
    return true;
}

} // namespace vdkmacro
